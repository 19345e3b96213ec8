#include "archives/llzp.h"

#include "ui_llzp.h"

Tllzpf::Tllzpf(Forms& forms, const AppContext& ctx) : Form(forms, ctx), ui(new Ui::Tllzpf) {
  ui->setupUi(this);
  fixSize();
}

Tllzpf::~Tllzpf() { delete ui; }

void Tllzpf::setPhone(const QString& phone) { ui->Label1->setText(phone); }
