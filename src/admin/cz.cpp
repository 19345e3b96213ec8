/*
 * Shows the 社组 table in a grid and adds or deletes one group at a time. The dialog holds no list
 * of its own: a change goes to the database through AddGroup or DeleteGroup, and the data set is
 * then read again so that the grid follows. Messages go through the context's dialogs.
 */
#include "admin/cz.h"

#include "data/dataset.h"
#include "data/groups.h"
#include "widgets/dialogs.h"
#include "ui_cz.h"

Tczf::Tczf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tczf) {
  ui->setupUi(this);
  fixSize();
  groups = new DataSet(*ctx.db, this);
  groups->setTable(QStringLiteral("社组"));
  ui->DBGrid2->setDataSet(groups);
  const QString hint = QStringLiteral("与使用生产资料有关的工作请尽量细分，如“施钾肥”，而不是“施肥”！");
  for (QWidget* w : {static_cast<QWidget*>(ui->GroupBox3), static_cast<QWidget*>(ui->Label6),
                     static_cast<QWidget*>(ui->Edit6), static_cast<QWidget*>(ui->Button5),
                     static_cast<QWidget*>(ui->Button6)})
    w->setToolTip(hint);
  connect(ui->Button5, &QPushButton::clicked, this, &Tczf::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Tczf::Button6Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Tczf::Button4Click);
}

Tczf::~Tczf() { delete ui; }

void Tczf::FormShow() { groups->requery(); }

void Tczf::Button5Click() {
  const QString name = ui->Edit6->text();
  // A name of blanks only would make a row that 删除 can never take away (its trimmed name is empty).
  if (name.trimmed().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入社组名称！"));
    return;
  }
  // False is taken to mean that the name exists. The typed text then stays in the box to be
  // corrected, while the requery brings the grid up to date with the stored names.
  if (!AddGroup(*ctx.db, name.trimmed())) {
    ctx.dialogs->message(this, QStringLiteral("已经有同名社组，请勿重复增加！"));
    groups->requery();
    return;
  }
  groups->requery();
  groups->first();
  ui->Edit6->clear();
}

void Tczf::Button6Click() {
  // An empty name stands for having no current row, so this test must come before currentKey() is
  // used for the delete.
  if (groups->currentText(QStringLiteral("名称")).trimmed().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("已经没有可删除的记录了！"));
    return;
  }
  DeleteGroup(*ctx.db, groups->currentKey());
  groups->requeryInPlace();
}

void Tczf::Button4Click() { close(); }
