#include "archives/hcx.h"

#include "ui_hcx.h"

Thcxf::Thcxf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Thcxf) {
  ui->setupUi(this);
  fixSize();
}

Thcxf::~Thcxf() { delete ui; }
