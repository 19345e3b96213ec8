/*
 * Runs the ledger window: it books income and spending, deletes bookings, and shows the list with
 * totals, a balance and a pie chart by kind. Amounts are whole fen, and spending is booked with a
 * minus sign. FormShow puts the window back to all bookings, and each booking, deletion or refused
 * input ends there. Button1Click instead narrows the list, totals and chart to the chosen kind and
 * period, leaving the balance label alone.
 */
#include "admin/cw.h"

#include <QSignalBlocker>

#include "data/clock.h"
#include "data/dataset.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/keyfilters.h"
#include "widgets/piechart.h"
#include "ui_cw.h"

namespace {

const QString kNoKindTitle = QStringLiteral("请在资金明细选择收或支情况，否则系统无法显示比例图！");

// "收入：a   支出：b"; an absent total leaves its number out.
QString bothTotals(const LedgerTotals& t) {
  // Absent is not the same as zero: a total of 0 still prints a number.
  return QStringLiteral("收入：") + (t.income ? FenText(*t.income) : QString()) + QStringLiteral("   支出：") +
         (t.spending ? FenText(*t.spending) : QString());
}

}  // namespace

Tcwf::Tcwf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tcwf) {
  ui->setupUi(this);
  fixSize();
  ui->ComboBox3->addItems({QStringLiteral("全部"), QStringLiteral("时间段")});
  // The order matters: Button1Click uses the index as the kind, 0 for both, 1 for income and 2 for
  // spending.
  ui->ComboBox4->addItems({QStringLiteral("全部"), QStringLiteral("收入"), QStringLiteral("支出")});
  ui->ComboBox1->addItems({"原始资金", "上级拨款", "集体经济收入", "捐赠", "其它"});
  ui->ComboBox2->addItems({"支付人工工资", "环境卫生整治", "治理河道", "政策宣传", "基础建设", "慰问困难群众", "慰问党员", "电费",
                           "水费", "通讯费", "购买工具", "购买机械", "购买车辆", "购买建筑材料", "购买办公设备", "购买劳保用品",
                           "购买耗材", "交纳税款", "支付差费", "支付交通费", "支付通讯费", "支付公关费用", "其它"});
  for (QComboBox* box : {ui->ComboBox1, ui->ComboBox2}) {
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCurrentIndex(0);
    KeyFilter::attach(box, KeyFilter::Mode::AllButBackspace);
  }
  KeyFilter::attach(ui->Edit1, KeyFilter::Mode::Amount);
  KeyFilter::attach(ui->Edit3, KeyFilter::Mode::Amount);

  bookings = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(bookings);
  ui->DBGrid1->setColumns({{QStringLiteral("类型"), QStringLiteral("资金来源/用途"), 115, {}, false},
                           {QStringLiteral("金额"), QStringLiteral("金额"), 63, {}, false},
                           // Wide enough for a whole day (yyyy-MM-dd).
                           {QStringLiteral("时间"), QStringLiteral("时间"), 84, {}, false, Qt::AlignHCenter},
                           {QStringLiteral("备注"), QStringLiteral("备注"), 339, {}, false}});
  ui->DBGrid1->setColouring(DBGrid::Colouring::Funds);
  ui->DBGrid1->setTitleSort(true);
  ui->DBChart1->setDialogs(ctx.dialogs);

  // Connected only now because filling ComboBox3 and ComboBox4 above already changes their index,
  // and Button1Click needs the data set to exist.
  connect(ui->Button1, &QPushButton::clicked, this, &Tcwf::Button1Click);
  connect(ui->ComboBox3, &QComboBox::currentIndexChanged, this, &Tcwf::Button1Click);
  connect(ui->ComboBox4, &QComboBox::currentIndexChanged, this, &Tcwf::Button1Click);
  connect(ui->DateTimePicker1, &QDateEdit::dateChanged, this, &Tcwf::Button1Click);
  connect(ui->DateTimePicker2, &QDateEdit::dateChanged, this, &Tcwf::Button1Click);
  connect(ui->SpeedButton1, &QPushButton::clicked, this, &Tcwf::SpeedButton1Click);
  connect(ui->SpeedButton2, &QPushButton::clicked, this, &Tcwf::SpeedButton2Click);
  connect(ui->SpeedButton7, &QPushButton::clicked, this, &Tcwf::SpeedButton7Click);
  connect(ui->SpeedButton4, &QPushButton::clicked, this, &Tcwf::SpeedButton4Click);
}

Tcwf::~Tcwf() { delete ui; }

// Every booking newest first, the period back to the last seven days, the totals and the balance.
// The view selectors keep what they show.
void Tcwf::FormShow() {
  bookings->close();
  bookings->setTable(QStringLiteral("zj"), {}, {QStringLiteral("id"), true});
  bookings->open();
  {
    // Without the blockers, each changed date would run Button1Click and replace the full list
    // opened above with the selectors' view. On 10 March the pickers end up at 3 March and 10
    // March.
    const QSignalBlocker a(ui->DateTimePicker1), b(ui->DateTimePicker2);
    const QDate today = ctx.clock->today();
    ui->DateTimePicker2->setDate(today);
    ui->DateTimePicker1->setDate(today.addDays(-7));
  }
  ui->DBChart1->setTitle(QStringLiteral("请在\"资金明细\"选择收或支情况，否则系统无法显示比例图！"));
  ui->DBChart1->hidePie();
  // No period is passed, so the totals and the balance cover the whole ledger whatever the
  // selectors show.
  const LedgerTotals all = TotalsOf(*ctx.db);
  ui->Label11->setText(bothTotals(all));
  showBalance(all.balance());
}

// Takes fen. The wording carries the sign, so a deficit is negated before printing: -250 is shown
// as an overspend of 250 fen, in red.
void Tcwf::showBalance(qint64 balance) {
  if (balance > 0) {
    ui->Label1->setText(QStringLiteral("目前结余%1元").arg(FenText(balance)));
    ui->Label1->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 0); font-weight: bold; color: rgb(0, 0, 0);"));
  } else {
    ui->Label1->setText(QStringLiteral("目前超支%1元").arg(FenText(-balance)));
    ui->Label1->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 0); font-weight: bold; color: rgb(255, 0, 0);"));
  }
}

// No value means no limit by date. The choice is recognised by its text, so the item added in the
// constructor and the one compared here must stay identical.
LedgerPeriod Tcwf::period() const {
  if (ui->ComboBox3->currentText() != QStringLiteral("时间段")) return std::nullopt;
  return std::make_pair(ui->DateTimePicker1->date(), ui->DateTimePicker2->date());
}

// One slot serves the button, both selectors and both date pickers, so any change there reloads
// the view. The list is sorted by 时间 here, but by id in FormShow.
void Tcwf::Button1Click() {
  // A combo box without a selection has index -1, which is treated as 0, both kinds.
  const int kind = qMax(0, ui->ComboBox4->currentIndex());  // 全部, 收入, 支出
  const LedgerPeriod days = period();
  bookings->close();
  bookings->setTable(QStringLiteral("zj"), ViewCondition(kind, days), {QStringLiteral("时间"), true});
  bookings->open();
  const LedgerTotals totals = TotalsOf(*ctx.db, days);
  // Income and spending together make no single pie, so the chart gives way to a hint and both
  // totals are shown.
  if (kind == 0) {
    ui->DBChart1->setTitle(kNoKindTitle);
    ui->DBChart1->hidePie();
    ui->Label11->setText(bothTotals(totals));
    return;
  }
  const bool spending = kind == 2;
  ui->DBChart1->setTitle(spending ? QStringLiteral("支出分析") : QStringLiteral("收入分析"));
  QList<PieChart::Slice> slices;
  // The slices are in yuan: 12345 fen becomes 123.45.
  for (const auto& [type, fen] : SumsByKind(*ctx.db, spending, days)) slices.append({type, double(fen) / 100.0});
  ui->DBChart1->showSlices(slices);
  // Stays empty when there is no total for the kind, and the label is then blank.
  const std::optional<qint64> total = spending ? totals.spending : totals.income;
  ui->Label11->setText(total ? FenText(*total) : QString());
}

// On missing input it has already shown the message and reset the view through FormShow, so
// callers just return. The input boxes keep their text.
bool Tcwf::filled(const QLineEdit* amount, const QComboBox* kind) {
  if (!amount->text().isEmpty() && !kind->currentText().isEmpty()) return true;
  ctx.dialogs->message(this, QStringLiteral("请填写全部信息！"));
  FormShow();
  return false;
}

void Tcwf::SpeedButton1Click() {
  if (!filled(ui->Edit1, ui->ComboBox1)) return;
  const qint64 fen = AmountFen(ui->Edit1->text());
  // A positive amount makes the booking income. It is dated by the clock's today, not by the date
  // pickers, which only choose the view.
  AddBooking(*ctx.db, fen, ui->ComboBox1->currentText().trimmed(), ui->Edit2->text().trimmed(), ctx.clock->today());
  ui->Edit1->clear();
  ui->Edit2->clear();
  FormShow();
}

void Tcwf::SpeedButton2Click() {
  if (!filled(ui->Edit3, ui->ComboBox2)) return;
  const qint64 fen = AmountFen(ui->Edit3->text());
  // Over all bookings, whatever the view shows, in the booking's own transaction.
  if (!AddBooking(*ctx.db, -fen, ui->ComboBox2->currentText().trimmed(), ui->Edit4->text().trimmed(), ctx.clock->today())) {
    ctx.dialogs->message(this, QStringLiteral("超出结余资金，无法出账！"));
    FormShow();
    return;
  }
  for (QLineEdit* e : {ui->Edit1, ui->Edit2, ui->Edit3, ui->Edit4}) e->clear();
  FormShow();
}

void Tcwf::SpeedButton7Click() {
  // A negative key means no current row; a row with an empty 类型 is refused in the same way.
  if (bookings->currentKey() < 0 || bookings->currentText(QStringLiteral("类型")).isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请选择要删除的条目！"));
    FormShow();
    return;
  }
  // Cancelling returns without FormShow, so a narrowed view stays as it was.
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定删除吗？"), Dialogs::Buttons::OkCancel)) return;
  DeleteBooking(*ctx.db, bookings->current(QStringLiteral("id")).toLongLong());
  FormShow();  // which shows the totals over all bookings
}

void Tcwf::SpeedButton4Click() { close(); }
