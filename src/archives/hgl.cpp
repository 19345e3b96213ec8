#include "archives/hgl.h"

#include "ui_hgl.h"

Thglf::Thglf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Thglf) {
  ui->setupUi(this);
  fixSize();
}

Thglf::~Thglf() { delete ui; }
