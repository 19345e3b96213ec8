#include "events/cjsb.h"

#include "ui_cjsb.h"

Tcjsbf::Tcjsbf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tcjsbf) {
  ui->setupUi(this);
  fixSize();
}

Tcjsbf::~Tcjsbf() { delete ui; }
