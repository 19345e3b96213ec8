#include "admin/cz.h"

#include "ui_cz.h"

Tczf::Tczf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tczf) {
  ui->setupUi(this);
  fixSize();
}

Tczf::~Tczf() { delete ui; }
