#include "admin/MMXX.h"

#include "ui_MMXX.h"

Tmmxxf::Tmmxxf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tmmxxf) {
  ui->setupUi(this);
  fixSize();
}

Tmmxxf::~Tmmxxf() { delete ui; }
