#include "admin/cw.h"

#include "ui_cw.h"

Tcwf::Tcwf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tcwf) {
  ui->setupUi(this);
  fixSize();
}

Tcwf::~Tcwf() { delete ui; }
