#include "admin/gdzc.h"

#include "ui_gdzc.h"

Tgdzc_r::Tgdzc_r(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tgdzc_r) {
  ui->setupUi(this);
  fixSize();
}

Tgdzc_r::~Tgdzc_r() { delete ui; }
