/*
 * Finds households by the values in the boxes, lists them with their totals, exports the list and
 * charts counts by one attribute. Button4Click turns the boxes into conditions and keeps them in
 * stored; the grid, the totals and every later chart use that copy, so they describe the same
 * households although the boxes are emptied after each query. Closing the window drops the result
 * but not stored.
 */
#include "archives/hcx.h"

#include <QCloseEvent>
#include <QRadioButton>

#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/statistics.h"
#include "exchange/toexcel.h"
#include "widgets/dbgrid.h"
#include "widgets/grouplist.h"
#include "widgets/picklist.h"
#include "widgets/statchart.h"
#include "ui_hcx.h"

namespace {

// The statistics of the radio buttons 1 to 4: the column counted and the series colour.
const QList<std::pair<const char*, QColor>> kStatistics = {
    {"社号", QColor(255, 0, 0)}, {"家庭属性", QColor(0, 128, 0)}, {"家庭产业", QColor(0, 0, 255)}, {"房屋结构", QColor(128, 0, 128)}};

}  // namespace

Thcxf::Thcxf(const AppContext& ctx) : Form(ctx), ui(new Ui::Thcxf) {
  ui->setupUi(this);
  fixSize();
  households = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(households);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);
  const Qt::Alignment right = Qt::AlignRight;
  // Each entry begins with the field and its heading; they differ only for 姓名, which in this table
  // is the head of the household.
  ui->DBGrid1->setColumns({{"社号", "社号", 40, {}, false, right},
                           {"户号", "户号", 70, {}, false, right},
                           {"门牌号", "门牌号", 70, {}, false, right},
                           {"姓名", "户主姓名", 70, {}, false, right},
                           {"家庭属性", "家庭属性", 90, {}, false, right},
                           {"家庭产业", "家庭产业", 90, {}, false, right},
                           {"房屋结构", "房屋结构", 80, {}, false, {}},
                           {"房屋面积", "房屋面积", 70, {}, false, right},
                           {"地亩数", "地亩数", 70, {}, false, right},
                           {"退耕还林", "退耕还林", 70, {}, false, right},
                           {"林地数", "林地数", 70, {}, false, right}});
  ui->DBChart3->setDialogs(ctx.dialogs);

  MakeGroupList(ui->ComboBox1, *ctx.db);
  MakePickList(ui->ComboBox3, {"一般户", "贫困户", "特困户", "低保户", "大病户", "重病户", "慢病户", "残疾户", "优抚户"});
  MakePickList(ui->ComboBox4, {"养牛", "养羊", "养猪", "家禽养殖", "其他养殖", "中药材养殖", "育苗"});
  MakePickList(ui->ComboBox2, {"砖混", "砖木", "土木"});
  // There is nothing to export until a query has run: Button4Click enables the button and
  // closeEvent disables it again.
  ui->Button6->setEnabled(false);

  // A button's place in this list is also its index in kStatistics, so the two must keep the same
  // order.
  radios = {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3, ui->RadioButton4};
  for (int i = 0; i < radios.size(); ++i)
    // Only a button that becomes selected runs: choosing the selected one again does nothing.
    connect(radios.at(i), &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) RadioButtonClick(i);
    });
  connect(ui->Button4, &QPushButton::clicked, this, &Thcxf::Button4Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Thcxf::Button6Click);
}

Thcxf::~Thcxf() { delete ui; }

// Touches only the boxes; stored keeps the conditions of the last query.
void Thcxf::resetBoxes() {
  SetPickText(ui->ComboBox1, QStringLiteral("全部"));
  for (QComboBox* c : {ui->ComboBox3, ui->ComboBox4, ui->ComboBox2}) SetPickText(c, QString());
  ui->Edit3->clear();
}

void Thcxf::Button4Click() {
  Conditions c;
  c.addEqual(QStringLiteral("社号"), ChosenGroup(ui->ComboBox1));
  c.addEqual(QStringLiteral("姓名"), ui->Edit3->text());
  c.addEqual(QStringLiteral("家庭属性"), ui->ComboBox3->currentText());
  c.addEqual(QStringLiteral("家庭产业"), ui->ComboBox4->currentText());
  c.addEqual(QStringLiteral("房屋结构"), ui->ComboBox2->currentText());
  // Replaces the earlier conditions whole, so successive queries do not narrow one another.
  stored = c;

  households->close();
  households->setTable(QStringLiteral("户表"), stored);
  households->open();
  // The totals are reckoned from the database under the same conditions as the grid, not added up
  // from its rows.
  const HouseholdTotals t = TotalHouseholds(*ctx.db, stored);
  ui->Button6->setEnabled(true);
  ui->Label1->setText(QStringLiteral("合计记录：%1条\n\n合计土地面积：%2亩\n\n合计退耕还林面积：%3亩\n\n合计林地面积：%4亩")
                          .arg(t.count)
                          .arg(GeneralNumber(t.land), GeneralNumber(t.farmland), GeneralNumber(t.forest)));
  // Comes last, so that an exception from any step above leaves the boxes as they were filled in.
  resetBoxes();
}

void Thcxf::Button6Click() {
  // Every column of 户表, not only the eleven of the grid.
  ToExcel(this, ctx, QStringLiteral("HDC.xls"), *households, ExportTextColumns(QStringLiteral("户表"), households->fieldNames()));
}

// Whether the register is a township's view is known once logged in, at the first show.
void Thcxf::FormShow() {
  // Tests whether the question has been asked, not its answer: an optional holding false counts as
  // true here. The database is thus asked once per window, and a plain register keeps the button's
  // original text.
  if (byVillage) return;
  byVillage = CountsByVillage(*ctx.db, QStringLiteral("户表"));
  if (*byVillage) ui->RadioButton1->setText(QStringLiteral("按村统计"));
}

// Button 2, for instance, counts 家庭产业 in blue. Only button 0 can change its column: in a
// township's view it counts by kVillageColumn instead of 社号. The chart takes its title from the
// button's text, so it follows the renaming done in FormShow.
void Thcxf::RadioButtonClick(int button) {
  const auto& [column, colour] = kStatistics.at(button);
  ShowCount(ui->DBChart3, *ctx.db, QStringLiteral("户表"), button == 0 && byVillage.value_or(false) ? kVillageColumn : QString::fromUtf8(column), stored,
            radios.at(button)->text(), colour,
            button == 0);
}

void Thcxf::closeEvent(QCloseEvent* event) {
  // The conditions and the boxes stay for the next show; the result and the chart go.
  ui->Button6->setEnabled(false);
  // The export reads this data set, which is why its button is disabled along with closing it.
  households->close();
  ui->DBChart3->clearBars();
  ui->Label1->clear();
  Form::closeEvent(event);
}
