#include "events/bjsj.h"

#include "ui_bjsj.h"

Tbjsjf::Tbjsjf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tbjsjf) {
  ui->setupUi(this);
  fixSize();
}

Tbjsjf::~Tbjsjf() { delete ui; }
