#include "admin/gdzcm.h"

#include "admin/gdzc.h"
#include "admin/gdzccx.h"
#include "app/forms.h"
#include "common/dbgrid.h"
#include "common/dbnavigator.h"
#include "data/dataset.h"
#include "ui_gdzcm.h"

Tgdzc_m::Tgdzc_m(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tgdzc_m) {
  ui->setupUi(this);
  fixSize();
  setWindowFlag(Qt::WindowMinimizeButtonHint);
  assets_ = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(assets_);
  ui->DBGrid1->setColouring(DBGrid::Colouring::None);
  ui->DBNavigator1->setDataSet(assets_, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last});
  connect(ui->Button9, &QPushButton::clicked, this, &Tgdzc_m::Button9Click);
  connect(ui->Button1, &QPushButton::clicked, this, &Tgdzc_m::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tgdzc_m::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Tgdzc_m::Button3Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Tgdzc_m::Button6Click);
}

Tgdzc_m::~Tgdzc_m() { delete ui; }

void Tgdzc_m::FormShow() {
  if (!assets_->isOpen()) {
    assets_->setTable(QStringLiteral("capital"));
    assets_->open();
  }
  DBGridAutoSize(ui->DBGrid1, 5, 70);
}

void Tgdzc_m::Button9Click() {
  forms.gdzc_r->setMode(Tgdzc_r::Mode::Manage);
  forms.gdzc_r->Show();
}

void Tgdzc_m::Button1Click() {
  forms.gdzc_r->setMode(Tgdzc_r::Mode::Register);
  forms.gdzc_r->Show();
}

void Tgdzc_m::Button2Click() {
  forms.gdzc_r->setMode(Tgdzc_r::Mode::Browse);
  forms.gdzc_r->Show();
}

void Tgdzc_m::Button3Click() { forms.gdzc_c->Show(); }

void Tgdzc_m::Button6Click() { close(); }
