#include "archives/rgl.h"

#include "ui_rgl.h"

Trglf::Trglf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Trglf) {
  ui->setupUi(this);
  fixSize();
}

Trglf::~Trglf() { delete ui; }
