/*
 * Lists history entries, shows the content of the current one line by line, exports the list and
 * undoes a single entry. What is listed depends on filter_, which is set either from the controls
 * or by showRecord for one record; query() then reopens the data set, whose row function reads
 * filter_. FormShow has to tell these two ways of opening apart, and recordAsked_ carries that
 * from showRecord to it. For roles other than 管理员, both ways limit the filter to the readable
 * tables.
 */
#include "admin/xgjl.h"

#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/eventtables.h"
#include "data/clock.h"
#include "exchange/toexcel.h"
#include "widgets/busycursor.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/windows.h"
#include "ui_xgjl.h"

namespace {

const QString kAll = QStringLiteral("全部");
const QString kTitle = QStringLiteral("修改记录");

}  // namespace

Txgjlf::Txgjlf(const AppContext& ctx) : Form(ctx), ui(new Ui::Txgjlf) {
  ui->setupUi(this);
  fixSize();
  setWindowFlag(Qt::WindowMinimizeButtonHint);
  ui->ComboBox2->addItems({kAll, QStringLiteral("管理员"), QStringLiteral("一般用户")});
  entries = new DataSet(*ctx.db, this);
  // The function captures the window, not a copy of the filter, so a new filter_ takes effect the
  // next time the data set is opened.
  entries->setRows(HistoryFields(), [this](Database& db) { return HistoryRows(db, filter_, kShown); });
  ui->DBGrid1->setDataSet(entries);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setColumns({{"编号", "编号", 60, {}, false, Qt::AlignRight},
                           {"修改时间", "修改时间", 140, {}, false, {}},
                           {"角色", "角色", 70, {}, false, {}},
                           {"账户", "账户", 90, {}, false, {}},
                           {"地点", "电脑或地址", 100, {}, false, {}},
                           {"表名", "表名", 80, {}, false, {}},
                           {"记录", "记录", 70, {}, false, {}},
                           {"摘要", "户号或姓名", 90, {}, false, {}},
                           {"操作", "操作", 50, {}, false, {}},
                           {"说明", "说明", 100, {}, false, {}},
                           {"条数", "条数", 50, {}, false, Qt::AlignRight},
                           {"内容", "内容", 400, {}, false, {}}});
  connect(ui->Button1, &QPushButton::clicked, this, &Txgjlf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Txgjlf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Txgjlf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Txgjlf::Button4Click);
  connect(ui->Edit3, &QLineEdit::returnPressed, this, &Txgjlf::Button1Click);
  connect(entries, &DataSet::currentChanged, this, &Txgjlf::DBGrid1CellClick);
}

Txgjlf::~Txgjlf() { delete ui; }

void Txgjlf::FormShow() {
  // The tables whose records keep a history, as they are now.
  const QString chosen = ui->ComboBox1->currentText();
  // Clearing loses the selection, so the chosen text was saved first. If that table is no longer
  // offered, findText gives -1 and qMax turns it into 0, which is 全部.
  ui->ComboBox1->clear();
  ui->ComboBox1->addItem(kAll);
  const QStringList tables = ctx.windows->role() == QStringLiteral("管理员")
                                 ? QStringList{"户表", "人表", "社组", "zj", "capital"} + AllEventTables(*ctx.db)
                                 : UserReadableTables();
  ui->ComboBox1->addItems(tables);
  ui->ComboBox1->setCurrentIndex(qMax(0, ui->ComboBox1->findText(chosen)));
  // Opened for one record, the window lists that record's entries; from the menu, what the filters say.
  if (recordAsked_) {
    // Cleared at once, so that it serves one show only and the next opening from the menu goes
    // back to the typed filters.
    recordAsked_ = false;
    query();
  } else {
    Button1Click();
  }
}

// A choice of 全部 leaves its field as HistoryFilter made it. An empty date picker gives a null
// QDate, and a filled one is read from its ISO text.
HistoryFilter Txgjlf::typedFilter() const {
  HistoryFilter f;
  if (ui->ComboBox1->currentText() != kAll) f.table = ui->ComboBox1->currentText();
  if (ui->ComboBox2->currentText() != kAll) f.role = ui->ComboBox2->currentText();
  f.record = ui->Edit1->text().trimmed();
  f.place = ui->Edit2->text().trimmed();
  f.text = ui->Edit3->text().trimmed();
  f.from = ui->DateTimePicker1->isEmpty() ? QDate() : QDate::fromString(ui->DateTimePicker1->value(QStringLiteral("从")).toString(), Qt::ISODate);
  f.to = ui->DateTimePicker2->isEmpty() ? QDate() : QDate::fromString(ui->DateTimePicker2->value(QStringLiteral("到")).toString(), Qt::ISODate);
  // The ordinary role reads the history of the registers it may read, and no other.
  if (ctx.windows->role() != QStringLiteral("管理员")) f.readable = UserReadableTables();
  return f;
}

void Txgjlf::Button1Click() {
  // Replaces the whole filter, including the key that showRecord may have set, so a press here
  // leaves the single-record view; the caption is reset to match.
  filter_ = typedFilter();
  setWindowTitle(kTitle);
  query();
}

void Txgjlf::showRecord(const QString& table, qint64 key, const QString& label) {
  // Starts from a fresh filter, so that role, place, text or dates from an earlier search do not
  // hide entries of this record.
  filter_ = HistoryFilter();
  filter_.table = table;
  filter_.key = key;
  if (ctx.windows->role() != QStringLiteral("管理员")) filter_.readable = UserReadableTables();
  setWindowTitle(QStringLiteral("%1 — %2 %3").arg(kTitle, table, label));
  // Must be set before Show(). Without it FormShow would run Button1Click, which overwrites the
  // filter just built with the one from the controls.
  recordAsked_ = !isVisible();
  // A window already on screen is queried directly, and the flag stays false so that it cannot
  // affect a later opening.
  if (isVisible()) query();
  Show();
}

void Txgjlf::query() {
  {
    // The inner block ends the busy cursor as soon as the rows are read.
    BusyCursor busy;
    entries->close();
    entries->open();
  }
  const int n = entries->recordCount();
  // With kShown at 1000, 999 rows are reported as the full count, while 1000 rows are reported as
  // the newest 1000, since older ones may have been cut off.
  ui->Label8->setText(n == 0 ? QStringLiteral("没有符合条件的修改记录。")
                      : n < kShown ? QStringLiteral("共%1条，最新的在前。").arg(n)
                                   : QStringLiteral("显示最新的%1条，更早的请缩小条件查询。").arg(n));
  ui->Button2->setEnabled(n > 0);
  // Called directly so that the memo matches the new list even if reopening gives no
  // currentChanged signal, and is emptied when nothing was found.
  DBGrid1CellClick();
}

void Txgjlf::DBGrid1CellClick() {
  const QString lines = entries->currentText(QStringLiteral("内容"));
  // The entry keeps its changes in one string parted by "；", so "a；b" becomes two lines.
  ui->Memo1->setPlainText(lines.split(QStringLiteral("；")).join(QLatin1Char('\n')));
}

void Txgjlf::Button2Click() {
  // The record's key and the word naming it keep every digit as text cells.
  ToExcel(this, ctx, QStringLiteral("修改记录.xls"), *entries, {6, 7});
}

// PermissionMatrix names this button, so the login disables it for the ordinary role.
void Txgjlf::Button3Click() {
  // Without a readable number toLongLong gives 0, which the test below treats as no entry chosen.
  const qint64 number = entries->current(QStringLiteral("编号")).toLongLong();
  if (number <= 0) {
    ctx.dialogs->message(this, QStringLiteral("请先选择一条修改记录。"));
    return;
  }
  if (!ctx.dialogs->ask(this, QStringLiteral("撤销此修改"),
                        QStringLiteral("确定要撤销第%1条修改，把记录改回这次修改之前的值吗？").arg(number), Dialogs::Buttons::YesNo))
    return;
  // Uses the number read before the question, so the entry undone is the one the user confirmed.
  const UndoOutcome outcome = UndoEntry(*ctx.db, number, ctx.clock->today());
  // Runs whatever the outcome and keeps filter_, so a list opened for one record stays on that
  // record. The list is already up to date when the message appears.
  query();
  ctx.dialogs->message(this, UndoOutcomeText(outcome));
}

void Txgjlf::Button4Click() { close(); }
