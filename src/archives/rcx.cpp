#include "archives/rcx.h"

#include "ui_rcx.h"

Trcxf::Trcxf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Trcxf) {
  ui->setupUi(this);
  fixSize();
}

Trcxf::~Trcxf() { delete ui; }
