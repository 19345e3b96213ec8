/*
 * Builds a person query from the filter boxes, shows the result in a grid and charts counts by one
 * attribute. Button4Click turns the boxes into conditions, keeps them in stored, loads the grid
 * and then empties the boxes. From there on stored is the sole record of what was asked, and the
 * radio buttons count under it, not under what the boxes show. Export works on the open result, so
 * its button is enabled from a successful query until the window closes.
 */
#include "archives/rcx.h"

#include <QCloseEvent>
#include <QRadioButton>
#include <QRegularExpression>

#include "data/clock.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/statistics.h"
#include "data/error.h"
#include "data/persons.h"
#include "exchange/toexcel.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/grouplist.h"
#include "widgets/picklist.h"
#include "widgets/statchart.h"
#include "ui_rcx.h"

namespace {

// The column name is UTF-8 text and has to go through QString::fromUtf8 before use.
struct Statistic {
  const char* column;
  QColor colour;
};

// The statistics of the radio buttons 1 to 10, in order.
const QList<Statistic> kStatistics = {
    {"社号", QColor(255, 0, 0)},      {"性别", QColor(0, 128, 0)},     {"民族", QColor(255, 128, 0)},
    {"文化程度", QColor(0, 0, 255)},  {"政治面貌", QColor(128, 0, 128)}, {"婚姻状况", QColor(0, 128, 128)},
    {"人员类型", QColor(128, 0, 0)},  {"在校情况", QColor(0, 0, 128)},  {"健康状况", QColor(128, 128, 0)},
    {"参保情况", QColor(64, 64, 64)}};

}  // namespace

Trcxf::Trcxf(const AppContext& ctx) : Form(ctx), ui(new Ui::Trcxf) {
  ui->setupUi(this);
  fixSize();
  // The window is the parent and deletes the data set; the destructor has just ui to delete.
  persons = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(persons);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);
  ui->DBChart3->setDialogs(ctx.dialogs);

  MakeGroupList(ui->ComboBox1, *ctx.db);
  MakePickList(ui->ComboBox13, {"男", "女"});
  MakePickList(ui->ComboBox7, {"汉族", "土族", "藏族", "回族", "蒙古族", "撒拉族"});
  MakePickList(ui->ComboBox5, {"文盲", "小学", "初中", "高中", "中专", "大专", "本科", "研究生", "博士生"});
  MakePickList(ui->ComboBox6, {"群众", "中共党员", "其他党派"});
  MakePickList(ui->ComboBox8, {"未婚", "已婚"});
  MakePickList(ui->ComboBox14, {"一般人员", "残疾人", "病人", "贫困人员", "低保人员", "特困人员", "优抚对象", "困境儿童",
                                "退休人员", "退伍人员", "孤儿"});
  MakePickList(ui->ComboBox10, {"健康", "大病", "重病", "慢病", "残疾一级", "残疾二级", "残疾三级", "残疾四级"});
  MakePickList(ui->ComboBox9, SchoolStatuses());
  MakePickList(ui->ComboBox3, {"本地参保", "外地参保"});
  MakePickList(ui->ComboBox4, {"出生申报", "嫁入迁入", "赘入迁入", "毕业迁入", "挂靠人员", "其他情况迁入"});
  MakePickList(ui->ComboBox11, {"死亡注销", "嫁出迁出", "赘出迁出", "入学迁出", "工作迁出"});
  MakePickList(ui->ComboBox2, AgeOperators());
  resetBoxes();
  // Nothing has been queried yet, so there is no result to export.
  ui->Button6->setEnabled(false);

  // The position in this list is also the index into kStatistics, so both must keep the same order
  // and length.
  radios = {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4, ui->RadioButton5,
            ui->RadioButton6, ui->RadioButton7, ui->RadioButton8, ui->RadioButton9, ui->RadioButton10};
  for (int i = 0; i < radios.size(); ++i)
    // Only a button that becomes selected runs: choosing the selected one again does nothing.
    connect(radios.at(i), &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) RadioButtonClick(i);
    });
  connect(ui->Button4, &QPushButton::clicked, this, &Trcxf::Button4Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Trcxf::Button6Click);
}

Trcxf::~Trcxf() { delete ui; }

// Runs at construction and after each successful query. The group goes back to 全部 and the other
// boxes to empty, so the next query starts afresh and does not narrow the last one.
void Trcxf::resetBoxes() {
  for (QLineEdit* e : {ui->Edit2, ui->Edit1, ui->Edit3, ui->Edit5, ui->Edit4}) e->clear();
  SetPickText(ui->ComboBox1, QStringLiteral("全部"));
  for (QComboBox* c : {ui->ComboBox13, ui->ComboBox7, ui->ComboBox5, ui->ComboBox6, ui->ComboBox8, ui->ComboBox14,
                       ui->ComboBox10, ui->ComboBox9, ui->ComboBox3, ui->ComboBox4, ui->ComboBox11, ui->ComboBox2})
    SetPickText(c, QString());
}

void Trcxf::Button4Click() {
  const QString op = ui->ComboBox2->currentText(), age = ui->Edit4->text();
  // The age filter needs both halves; an operator without an age, or an age without an operator,
  // is ignored.
  const bool byAge = !op.isEmpty() && !age.isEmpty();
  // An age that is no whole number would only fail in the engine.
  static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,3}\\s*$"));
  // One to three digits with optional spaces around them: " 65 " passes and is trimmed to 65
  // below, while "6.5" and "1000" are refused. Leaving here keeps the boxes, the grid and the
  // stored conditions as they were.
  if (byAge && !whole.match(age).hasMatch()) {
    ctx.dialogs->message(this, QStringLiteral("年龄必须是整数，请重新输入！"));
    return;
  }
  // In this fixed order.
  Conditions c;
  c.addEqual(QStringLiteral("社号"), ChosenGroup(ui->ComboBox1));
  c.addEqual(QStringLiteral("户号"), ui->Edit2->text());
  c.addEqual(QStringLiteral("姓名"), ui->Edit1->text());
  if (byAge) {
    // The text is checked against the known operators before it is converted. An unknown one ends
    // in the error below, before anything of the last query is replaced.
    const std::optional<Conditions::Compare> how = AgeOperators().contains(op) ? Conditions::compareOf(op) : std::nullopt;
    if (!how) throw Error(QStringLiteral("无效的年龄比较“%1”。").arg(op));
    // Just the current year is handed over, not the day. The pattern above guarantees that toInt
    // succeeds.
    c.addAge(*how, ctx.clock->today().year(), age.trimmed().toInt());
  }
  c.addEqual(QStringLiteral("性别"), ui->ComboBox13->currentText());
  c.addEqual(QStringLiteral("民族"), ui->ComboBox7->currentText());
  c.addEqual(QStringLiteral("文化程度"), ui->ComboBox5->currentText());
  c.addEqual(QStringLiteral("政治面貌"), ui->ComboBox6->currentText());
  c.addEqual(QStringLiteral("婚姻状况"), ui->ComboBox8->currentText());
  c.addEqual(QStringLiteral("人员类型"), ui->ComboBox14->currentText());
  c.addEqual(QStringLiteral("健康状况"), ui->ComboBox10->currentText());
  c.addEqual(QStringLiteral("在校情况"), ui->ComboBox9->currentText());
  c.addEqual(QStringLiteral("参保情况"), ui->ComboBox3->currentText());
  c.addEqual(QStringLiteral("迁入类型"), ui->ComboBox4->currentText());
  // The year filters find the text anywhere in the date.
  if (!ui->Edit3->text().isEmpty()) c.addContains(QStringLiteral("迁入时间"), ui->Edit3->text().trimmed());
  c.addEqual(QStringLiteral("迁出类型"), ui->ComboBox11->currentText());
  if (!ui->Edit5->text().isEmpty()) c.addContains(QStringLiteral("迁出时间"), ui->Edit5->text().trimmed());
  // Assigned once all conditions are complete, so a refused age leaves the statistics on the
  // previous query.
  stored = c;

  // The result of an earlier query may still be open; it is closed before the new conditions are
  // set.
  persons->close();
  persons->setTable(QStringLiteral("人表"), stored);
  persons->open();
  DBGridAutoSize(ui->DBGrid1, 5, 70);
  resetBoxes();
  ui->Button6->setEnabled(true);
  ui->Label1->setText(QStringLiteral("合计：%1人").arg(persons->recordCount()));
}

// Exports the rows of the open data set, so it depends on the button being disabled whenever that
// set is closed.
void Trcxf::Button6Click() {
  ToExcel(this, ctx, QStringLiteral("rDC.xls"), *persons, ExportTextColumns(QStringLiteral("人表"), persons->fieldNames()));
}

// Whether the register is a township's view is known once logged in, at the first show.
void Trcxf::FormShow() {
  // Tests whether the answer is known, not whether it is yes: an optional holding false also
  // returns here, so the database is asked once per window.
  if (byVillage) return;
  byVillage = CountsByVillage(*ctx.db, QStringLiteral("人表"));
  // RadioButtonClick passes the button's text on to the chart, so the new wording appears there
  // too.
  if (*byVillage) ui->RadioButton1->setText(QStringLiteral("按村统计"));
}

// The index runs from 0 to 9. Button 0 normally counts 社号 but switches to the village column in a
// township's view; an answer not yet known counts as no.
void Trcxf::RadioButtonClick(int button) {
  const Statistic& s = kStatistics.at(button);
  const QString column = button == 0 && byVillage.value_or(false) ? kVillageColumn : QString::fromUtf8(s.column);
  // Counts under the conditions of the last query. A new query does not redraw the chart; that
  // takes the selection of another button.
  ShowCount(ui->DBChart3, *ctx.db, QStringLiteral("人表"), column, stored, radios.at(button)->text(), s.colour,
            button == 0);
}

void Trcxf::closeEvent(QCloseEvent* event) {
  // The conditions, the chart and the boxes stay for the next show.
  ui->Button6->setEnabled(false);
  // The rows go while stored remains, so after reopening the statistics still count under the last
  // query, but export needs a new one.
  persons->close();
  ui->Label1->clear();
  Form::closeEvent(event);
}
