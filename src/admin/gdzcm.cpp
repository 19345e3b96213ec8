/*
 * Lists the capital table in a grid and opens the record and query windows. The data set made here
 * is shared with the record window, which moves its current record and reads it again after a
 * change. Opening a record means setting the mode first and showing the window second.
 */
#include "admin/gdzcm.h"

#include "admin/gdzc.h"
#include "admin/gdzccx.h"
#include "data/dataset.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/windows.h"
#include "ui_gdzcm.h"

Tgdzc_m::Tgdzc_m(const AppContext& ctx) : Form(ctx), ui(new Ui::Tgdzc_m) {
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
  // Opened on the first show only; later shows keep the data set and its current record, and just
  // size the columns again.
  if (!assets_->isOpen()) {
    assets_->setTable(QStringLiteral("capital"));
    assets_->open();
  }
  DBGridAutoSize(ui->DBGrid1, 5, 70);
}

// PermissionMatrix names this button and Button1, so managing and registering are disabled for the
// ordinary role while browsing stays open.
void Tgdzc_m::Button9Click() {
  showRecord(Tgdzc_r::Mode::Manage);
}

void Tgdzc_m::Button1Click() {
  showRecord(Tgdzc_r::Mode::Register);
}

void Tgdzc_m::Button2Click() {
  showRecord(Tgdzc_r::Mode::Browse);
}

void Tgdzc_m::Button3Click() { WindowAs<Tgdzc_c>(ctx.windows, "gdzc_c")->Show(); }

void Tgdzc_m::showRecord(Tgdzc_r::Mode mode) {
  Tgdzc_r* record = WindowAs<Tgdzc_r>(ctx.windows, "gdzc_r");
  // Must come before Show(): it takes over the grid's current record, or clears the fields for a
  // registration, so the window does not appear with its last contents.
  record->setMode(mode);
  record->Show();
}

void Tgdzc_m::Button6Click() { close(); }
