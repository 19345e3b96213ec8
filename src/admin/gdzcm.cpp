#include "admin/gdzcm.h"

#include "ui_gdzcm.h"

Tgdzc_m::Tgdzc_m(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tgdzc_m) {
  ui->setupUi(this);
  fixSize();
}

Tgdzc_m::~Tgdzc_m() { delete ui; }
