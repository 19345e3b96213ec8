#include "events/cjsb.h"

#include "data/eventtables.h"
#include "widgets/dialogs.h"
#include "ui_cjsb.h"

Tcjsbf::Tcjsbf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tcjsbf) {
  ui->setupUi(this);
  fixSize();
  connect(ui->Button1, &QPushButton::clicked, this, &Tcjsbf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tcjsbf::Button2Click);
}

Tcjsbf::~Tcjsbf() { delete ui; }

QString Tcjsbf::prefix() const {
  return windowTitle() == QStringLiteral("创建/删除人事表") ? kPersonEvents : kHouseholdEvents;
}

void Tcjsbf::FormShow() { fillList(); }

void Tcjsbf::fillList() {
  ui->ComboBox1->clear();
  ui->ComboBox1->addItems(EventTables(*ctx.db, prefix()));
  ui->ComboBox1->setCurrentIndex(ui->ComboBox1->count() > 0 ? 0 : -1);
}

void Tcjsbf::Button1Click() {
  // Blanks alone are no name and no list.
  if (ui->Edit1->text().trimmed().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入表名称！"));
    return;
  }
  if (ui->Edit2->text().trimmed().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入表项！"));
    return;
  }
  // Blanks around the typed name are no part of it, as with the column names.
  CreateEventTable(*ctx.db, prefix(), ui->Edit1->text().trimmed(), SplitColumnList(ui->Edit2->text()));
  ctx.dialogs->message(this, QStringLiteral("成功建表！"));
  ui->Edit1->clear();
  ui->Edit2->clear();
  fillList();
}

void Tcjsbf::Button2Click() {
  const QString table = ui->ComboBox1->currentText().trimmed();
  if (table.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请选择要删除的表名！"));
    return;
  }
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定要删除吗？"), Dialogs::Buttons::OkCancel)) return;
  // The photo folders of the table's events stay where they are.
  if (!DropEventTable(*ctx.db, prefix(), table))
    ctx.dialogs->message(this, QStringLiteral("数据库中已经没有表“%1”，无法删除。").arg(table));
  fillList();
}
