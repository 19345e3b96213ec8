/*
 * Maintains the household table through a grid and a set of edit boxes. A click on a row copies it
 * into the boxes and remembers its key and values in loaded and loadedValues; change and delete
 * act on that remembered household and not on the grid's current row. After an add, change or
 * delete the list is read again and the boxes are emptied, which also forgets the household, so
 * the next change or delete needs a fresh click. Listing a group or a single household works by
 * giving the data set new conditions and reading it again.
 */
#include "archives/hgl.h"

#include <QCloseEvent>

#include "admin/xgjl.h"
#include "archives/rgl.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/households.h"
#include "exchange/excelimport.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/grouplist.h"
#include "widgets/identityquestion.h"
#include "widgets/picklist.h"
#include "widgets/windows.h"
#include "ui_hgl.h"

namespace {

const QString kGroupNeeded = QStringLiteral("请选择社号或输入相关信息！");

}  // namespace

Thglf::Thglf(const AppContext& ctx) : Form(ctx), ui(new Ui::Thglf) {
  ui->setupUi(this);
  fixSize();
  households = new DataSet(*ctx.db, this);
  // Only names the table; FormShow opens it. Because the table is not set again there, a
  // restriction made by Button4Click or showHousehold outlasts closing the window.
  households->setTable(QStringLiteral("户表"));
  ui->DBGrid1->setDataSet(households);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);

  MakeGroupList(ui->ComboBox1, *ctx.db);
  MakePickList(ui->ComboBox2, {"砖混", "砖木", "土木"});
  MakePickList(ui->ComboBox3, {"一般户", "贫困户", "特困户", "低保户", "大病户", "重病户", "慢病户", "残疾户", "优抚户"});
  MakePickList(ui->ComboBox4, {"养牛", "养羊", "养猪", "家禽养殖", "其他养殖", "中药材养殖", "育苗"});
  // Starts empty: FormShow fills it with the table's field names, and Button5Click passes them to
  // the import.
  MakePickList(ui->ComboBox6, {});

  const QString headHint = QStringLiteral("户主信息请在人管理界面修改！系统会同步到户表中！");
  ui->Edit3->setToolTip(headHint);
  ui->Edit4->setToolTip(headHint);
  ui->Button2->setToolTip(headHint);
  ui->Button6->setToolTip(QStringLiteral("请先选择一天记录"));

  connect(ui->DBGrid1, &QTableView::clicked, this, &Thglf::DBGrid1CellClick);
  connect(ui->Button1, &QPushButton::clicked, this, &Thglf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Thglf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Thglf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Thglf::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &Thglf::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Thglf::Button6Click);
  connect(ui->Button7, &QPushButton::clicked, this, &Thglf::Button7Click);
}

Thglf::~Thglf() { delete ui; }

void Thglf::autoSize() { DBGridAutoSize(ui->DBGrid1, 5, 40); }

void Thglf::clearBoxes() {
  for (QLineEdit* e : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit8, ui->Edit9,
                       ui->Edit11, ui->Edit13})
    e->clear();
  for (QComboBox* c : {ui->ComboBox2, ui->ComboBox3, ui->ComboBox4}) SetPickText(c, QString());
  // With no key remembered, Button2Click and Button3Click refuse to act until a row is loaded
  // again.
  loaded = -1;
  loadedValues.clear();
}

void Thglf::FormShow() {
  // Must come first: the field names below are taken from the opened data set.
  households->open();
  // The columns as the grid read them: no statement of their own.
  ui->ComboBox6->clear();
  ui->ComboBox6->addItems(households->fieldNames());
  autoSize();
}

void Thglf::closeEvent(QCloseEvent* event) {
  // The group restriction stays for the next show; a title-click sort ends here.
  households->close();
  Form::closeEvent(event);
}

void Thglf::DBGrid1CellClick() {
  // An empty household number is taken to mean that no row is selected; the boxes and the
  // remembered household then stay as they were.
  if (households->currentText(QStringLiteral("户号")).isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("没选择任何项"));
    return;
  }
  auto text = [&](const char* column) { return households->currentText(QString::fromUtf8(column)).trimmed(); };
  SetPickText(ui->ComboBox1, text("社号"));
  ui->Edit1->setText(text("户号"));
  ui->Edit2->setText(text("门牌号"));
  ui->Edit3->setText(text("姓名"));
  SetPickText(ui->ComboBox3, text("家庭属性"));
  ui->Edit4->setText(text("身份证号"));
  ui->Edit5->setText(text("土地证编号"));
  ui->Edit6->setText(text("地亩数"));
  ui->Edit7->setText(text("退耕还林"));
  SetPickText(ui->ComboBox4, text("家庭产业"));
  ui->Edit8->setText(text("林地数"));
  ui->Edit9->setText(text("房屋产权证编号"));
  SetPickText(ui->ComboBox2, text("房屋结构"));
  ui->Edit11->setText(text("房屋面积"));
  ui->Edit13->setText(text("产业规模"));
  // Key and values come from the same row as the boxes. The values are taken from the data set and
  // not from the trimmed boxes, since they are later compared with what the table holds.
  loaded = households->currentKey();
  loadedValues = households->currentValues();
}

// "全部" is no group and neither is an empty box: either would become the household's 社号.
bool Thglf::groupChosen() const { return !ChosenGroup(ui->ComboBox1).isEmpty(); }

// The order is the contract with AddHousehold and ChangeHousehold, which get the values without
// column names: a new box must go in at its column's place. It is not the order in which
// DBGrid1CellClick fills the boxes. 产业规模 stays text, while the four area figures go through
// NumberFromText.
QVariantList Thglf::boxValues() const {
  auto t = [](const QString& s) { return s.trimmed(); };
  return {t(ui->ComboBox1->currentText()), t(ui->Edit1->text()), t(ui->Edit2->text()), t(ui->Edit3->text()),
          t(ui->Edit4->text()), t(ui->Edit5->text()), NumberFromText(ui->Edit6->text(), QStringLiteral("地亩数")),
          NumberFromText(ui->Edit7->text(), QStringLiteral("退耕数")), NumberFromText(ui->Edit8->text(), QStringLiteral("林地数")),
          t(ui->Edit9->text()), t(ui->ComboBox2->currentText()), NumberFromText(ui->Edit11->text(), QStringLiteral("房屋面积")),
          t(ui->ComboBox3->currentText()), t(ui->ComboBox4->currentText()), t(ui->Edit13->text())};
}

// Group, head's name and household number are required. A household number that already exists
// adds nothing and leaves the boxes filled, so that the number can be corrected and the button
// pressed again.
void Thglf::Button1Click() {
  if (!groupChosen() || ui->Edit3->text().isEmpty() || ui->Edit1->text().isEmpty()) {
    ctx.dialogs->message(this, kGroupNeeded);
    return;
  }
  // Asked before anything is written; a refusal ends the add with the boxes untouched.
  if (!ConfirmIdentityNumber(this, ctx, ui->Edit4->text().trimmed())) return;
  if (!AddHousehold(*ctx.db, boxValues())) {
    ctx.dialogs->message(this, QStringLiteral("系统中已有此户号"));
    return;
  }
  households->requery();
  clearBoxes();
  autoSize();
}

void Thglf::Button2Click() {
  // A key alone is not enough: if the list has no rows, the change is refused too.
  if (loaded < 0 || households->recordCount() == 0) {
    ctx.dialogs->message(this, QStringLiteral("请先选择一条信息！"));
    return;
  }
  if (!groupChosen()) {
    ctx.dialogs->message(this, kGroupNeeded);
    return;
  }
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定修改？"),
                        QStringLiteral("确定要修改吗？\r\n户号将不做修改，如户号有误，请删除该户后重新添加！"),
                        Dialogs::Buttons::OkCancel))
    return;
  // Must run before clearBoxes, which resets both loaded and loadedValues. The result is false
  // when the row no longer holds the loaded values, say because another user saved it in the
  // meantime; the entries in the boxes are then not stored.
  const bool changed = ChangeHousehold(*ctx.db, loaded, boxValues(), loadedValues);
  households->requery();
  clearBoxes();
  // Told last, when the list behind the message already shows the rows as they are now.
  if (!changed) ctx.dialogs->message(this, kChangedMeanwhile);
}

void Thglf::Button3Click() {
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定要删除吗？"), Dialogs::Buttons::OkCancel)) return;
  // An empty name box counts as nothing selected, even when a household is loaded.
  if (ui->Edit3->text().isEmpty() || loaded < 0) {
    ctx.dialogs->message(this, QStringLiteral("没有选择要删除的信息或已经没有可以删除的信息了！"));
    return;
  }
  // The same rule as for a change: the household goes only if its row still matches loadedValues,
  // and both members are used before clearBoxes resets them.
  const bool deleted = DeleteHousehold(*ctx.db, loaded, loadedValues);
  households->requery();
  clearBoxes();
  autoSize();
  if (!deleted) ctx.dialogs->message(this, kChangedMeanwhile);
}

// Lists the group in the box, or every household for 全部, where setTable without conditions lifts
// an earlier restriction. The box is read first because it is set back to 全部 at the end; from then
// on it no longer tells which group is listed.
void Thglf::Button4Click() {
  const QString group = ui->ComboBox1->currentText();
  if (group != QStringLiteral("全部"))
    households->setTable(QStringLiteral("户表"), [&] {
      Conditions c;
      c.addEqual(QStringLiteral("社号"), group);
      return c;
    }());
  else
    households->setTable(QStringLiteral("户表"));
  households->requery();
  clearBoxes();
  SetPickText(ui->ComboBox1, QStringLiteral("全部"));
  autoSize();
}

// Replaces whatever restriction the list had, and the new one stays until another is set. The row
// is loaded at the end because clearBoxes and the reset of the group box would otherwise wipe what
// was just filled in.
void Thglf::showHousehold(const QString& number) {
  Conditions c;
  c.addEqual(QStringLiteral("户号"), number);
  households->setTable(QStringLiteral("户表"), c);
  households->requery();
  clearBoxes();
  SetPickText(ui->ComboBox1, QStringLiteral("全部"));
  autoSize();
  // With no match the boxes stay empty; without this test the click handler would report that
  // nothing is selected.
  if (households->recordCount() > 0) DBGrid1CellClick();
}

void Thglf::Button5Click() {
  ImportExcel(this, ctx, QStringLiteral("户表"), PickItems(ui->ComboBox6), ImportMapping::Households, households);
}

void Thglf::Button6Click() {
  const QString number = households->currentText(QStringLiteral("户号")).trimmed();
  Trglf* persons = WindowAs<Trglf>(ctx.windows, "rglf");
  persons->Show();
  // Passed after Show, so that nothing the person window does while being shown can overwrite the
  // number.
  persons->setHouseholdNumber(number);
}

void Thglf::Button7Click() {
  // Unlike change and delete, this follows the grid's current row: after moving with the keyboard
  // it shows the history of the row reached, not of the household in the boxes.
  if (households->currentKey() < 0) {
    ctx.dialogs->message(this, QStringLiteral("请先选择一户。"));
    return;
  }
  WindowAs<Txgjlf>(ctx.windows, "xgjlf")->showRecord(QStringLiteral("户表"), households->currentKey(),
                                                     QStringLiteral("户号 %1").arg(households->currentText(QStringLiteral("户号"))));
}
