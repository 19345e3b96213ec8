/*
 * Runs the memo window for the logged-in role: a grid lists memos, a click copies one into the
 * title and text boxes, and the buttons add, change or delete. The list is refilled either for the
 * role or for the picked day, through one data set. Changing and deleting act on the memo
 * remembered at the last click, not on the grid's current row, so a click has to come first. The
 * remembered memo is forgotten whenever the boxes are emptied.
 */
#include "admin/MMXX.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSignalBlocker>

#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/memos.h"
#include "widgets/dialogs.h"
#include "widgets/windows.h"
#include "ui_MMXX.h"

Tmmxxf::Tmmxxf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tmmxxf) {
  ui->setupUi(this);
  fixSize();
  memos = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(memos);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Tooltip);
  ui->DBGrid1->setColumns({{QStringLiteral("标题"), QStringLiteral("标      题"), 200, QColor(255, 255, 0), true}});
  // The yellow title needs a dark ground to be legible.
  ui->DBGrid1->horizontalHeader()->setStyleSheet(
      QStringLiteral("QHeaderView::section { background-color: #000080; color: #ffff00; font-weight: bold; }"));
  connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &Tmmxxf::DateTimePicker1Change);
  connect(ui->DBGrid1, &QTableView::clicked, this, &Tmmxxf::DBGrid1CellClick);
  connect(ui->SpeedButton4, &QToolButton::clicked, this, &Tmmxxf::SpeedButton4Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &Tmmxxf::SpeedButton3Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &Tmmxxf::SpeedButton2Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &Tmmxxf::SpeedButton1Click);
}

Tmmxxf::~Tmmxxf() { delete ui; }

QString Tmmxxf::role() const { return ctx.windows->role(); }

// The picked date in its stored form; it both filters the day list and dates a new memo.
QString Tmmxxf::day() const { return StoredDate(ui->DateTimePicker1->date()); }

void Tmmxxf::showRoleList() { ShowRoleMemos(*memos, role()); }

void Tmmxxf::showDayList() { ShowDayMemos(*memos, role(), day()); }

void Tmmxxf::clearFields() {
  ui->RzEdit1->clear();
  ui->RichEdit1->clear();
  loaded = -1;
}

void Tmmxxf::FormShow() {
  {
    // Without the blocker, setDate could run DateTimePicker1Change, which fills the day list and
    // empties the boxes.
    const QSignalBlocker quiet(ui->DateTimePicker1);
    ui->DateTimePicker1->setDate(ctx.clock->today());
  }
  showRoleList();
}

void Tmmxxf::DateTimePicker1Change() {
  showDayList();
  clearFields();
}

// The row's values are kept apart from the boxes, so that typing there does not alter what
// ChangeMemo is given as the old memo.
void Tmmxxf::DBGrid1CellClick() {
  clearFields();
  loadedTitle = memos->currentText(QStringLiteral("标题"));
  loadedBody = memos->currentText(QStringLiteral("内容"));
  loadedDay = memos->currentText(QStringLiteral("日期"));
  ui->RzEdit1->setText(loadedTitle);
  ui->RichEdit1->setPlainText(loadedBody);
  loaded = memos->currentKey();
}

bool Tmmxxf::memoChosen() {
  if (loaded >= 0) return true;
  ctx.dialogs->message(this, QStringLiteral("请先选择一条信息！"));
  return false;
}

void Tmmxxf::SpeedButton4Click() {
  const QString title = ui->RzEdit1->text(), body = ui->RichEdit1->toPlainText();
  if (body.isEmpty() || title.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请填写备忘录相关信息！"));
    return;
  }
  if (!AddMemo(*ctx.db, role(), title, body, day()))
    ctx.dialogs->message(this, QStringLiteral("已经添加了相同内容，请勿重复添加！"));
  showRoleList();
  clearFields();
}

void Tmmxxf::SpeedButton3Click() {
  if (!memoChosen()) return;
  const QString title = ui->RzEdit1->text(), body = ui->RichEdit1->toPlainText();
  if (body.isEmpty() || title.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请填写备忘录相关信息！"));
    return;
  }
  // Only the role's own memos: a memo of the other role with the same values stays as it is.
  const bool changed = ChangeMemo(*ctx.db, role(), loadedTitle, loadedBody, loadedDay, title, body);
  // Refilled before the message below, so that a failed change is reported with the current rows
  // already behind it.
  showDayList();
  clearFields();
  if (!changed) ctx.dialogs->message(this, kChangedMeanwhile);
}

void Tmmxxf::SpeedButton2Click() {
  if (memos->recordCount() == 0) {
    ctx.dialogs->message(this, QStringLiteral("已经没有记录了！"));
  } else {
    if (!memoChosen()) return;
    // Takes the key from the last click, where ChangeMemo is given the old title, text and day.
    DeleteMemo(*ctx.db, role(), loaded);
  }
  showDayList();
  clearFields();
}

void Tmmxxf::SpeedButton1Click() { close(); }
