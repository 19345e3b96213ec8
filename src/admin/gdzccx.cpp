#include "admin/gdzccx.h"

#include "ui_gdzccx.h"

Tgdzc_c::Tgdzc_c(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tgdzc_c) {
  ui->setupUi(this);
  fixSize();
}

Tgdzc_c::~Tgdzc_c() { delete ui; }
