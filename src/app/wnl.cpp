/*
 * Shows a month as a grid of days and, beside it, the details of one chosen day. Cell clicks, the
 * four step buttons, the today button, the year box and the month box all end in choose, which
 * sets chosen_, refills the grid when the month differs from shownMonth, and then moves the
 * selection and rewrites the detail text. shownMonth is the first day of the month on display, and
 * dayAt and fillMonth count from it, so it must be set before they run.
 */
#include "app/wnl.h"

#include <QHeaderView>
#include <QLocale>
#include <QSignalBlocker>

#include "data/clock.h"
#include "ui_wnl.h"

namespace {

// Six rows are needed: a 31-day month starting on a Sunday has 6 leading days, 37 cells in all,
// and five rows hold 35.
constexpr int kWeeks = 6;
const QColor kWeekend(200, 0, 0);
const QColor kOtherMonth(160, 160, 160);
const QColor kToday(255, 236, 160);

}  // namespace

Twnlf::Twnlf(const AppContext& ctx) : Form(ctx), ui(new Ui::Twnlf) {
  ui->setupUi(this);
  fixSize();
  QTableWidget* grid = ui->Grid1;
  grid->setColumnCount(7);
  grid->setRowCount(kWeeks);
  // Monday first, as calendars in China are laid out.
  grid->setHorizontalHeaderLabels({"一", "二", "三", "四", "五", "六", "日"});
  for (int c = 5; c < 7; ++c) grid->horizontalHeaderItem(c)->setForeground(kWeekend);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The cells get their items once, here; fillMonth only rewrites them and relies on item(r, c)
  // never being null.
  for (int r = 0; r < kWeeks; ++r)
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      grid->setItem(r, c, item);
    }
  for (int m = 1; m <= 12; ++m) ui->ComboBox1->addItem(QStringLiteral("%1月").arg(m));
  connect(grid, &QTableWidget::cellClicked, this, &Twnlf::Grid1CellClick);
  // A year far away is typed or picked, not reached by dozens of clicks.
  connect(ui->SpinEdit1, &QSpinBox::valueChanged, this, [this](int year) { chooseMonth(year, chosen_.month()); });
  // activated fires only when the user picks an entry, not when fillMonth sets the index. Index 0
  // is January, hence the + 1.
  connect(ui->ComboBox1, &QComboBox::activated, this, [this](int index) { chooseMonth(chosen_.year(), index + 1); });
  connect(ui->SpeedButton1, &QToolButton::clicked, this, [this] { choose(chosen_.addYears(-1)); });
  // addMonths keeps the day where it can and otherwise takes the month's last: 31 May steps back
  // to 30 April.
  connect(ui->SpeedButton2, &QToolButton::clicked, this, [this] { choose(chosen_.addMonths(-1)); });
  connect(ui->SpeedButton3, &QToolButton::clicked, this, [this] { choose(chosen_.addMonths(1)); });
  connect(ui->SpeedButton4, &QToolButton::clicked, this, [this] { choose(chosen_.addYears(1)); });
  connect(ui->Button1, &QPushButton::clicked, this, [this] { choose(this->ctx.clock->today()); });
}

Twnlf::~Twnlf() { delete ui; }

// A null shownMonth equals no real month, so choose refills the grid even when today lies in the
// month shown before.
void Twnlf::FormShow() {
  // Today may have changed since the window was last shown.
  shownMonth = QDate();
  choose(ctx.clock->today());
}

// For a month starting on a Wednesday lead is 2: cell (0, 0) is two days before the 1st, and cell
// (1, 0) is 7 - 2 = 5 days after it, the 6th.
QDate Twnlf::dayAt(int row, int column) const {
  const int lead = shownMonth.dayOfWeek() - 1;  // days of the previous month in the first week
  return shownMonth.addDays(row * 7 + column - lead);
}

void Twnlf::chooseMonth(int year, int month) {
  const QDate first(year, month, 1);
  choose(QDate(year, month, qMin(chosen_.day(), first.daysInMonth())));
}

// A day outside the year box's range is ignored, leaving selection, grid and detail as they were.
void Twnlf::choose(const QDate& day) {
  // The Chinese calendar is reckoned for these years.
  if (!day.isValid() || day.year() < ui->SpinEdit1->minimum() || day.year() > ui->SpinEdit1->maximum()) return;
  chosen_ = day;
  const QDate month(day.year(), day.month(), 1);
  if (month != shownMonth) {
    shownMonth = month;
    fillMonth();
  }
  // The inverse of dayAt: the 15th of a month starting on a Wednesday gives 14 + 3 - 1 = 16, so
  // row 2, column 2.
  const int at = int(shownMonth.daysTo(day)) + shownMonth.dayOfWeek() - 1;
  ui->Grid1->setCurrentCell(at / 7, at % 7);
  showDetail();
}

void Twnlf::fillMonth() {
  {
    // Unblocked, setValue would emit valueChanged and run chooseMonth and choose again in the
    // middle of this fill.
    const QSignalBlocker year(ui->SpinEdit1), month(ui->ComboBox1);
    ui->SpinEdit1->setValue(shownMonth.year());
    ui->ComboBox1->setCurrentIndex(shownMonth.month() - 1);
  }
  const QDate today = ctx.clock->today();
  for (int r = 0; r < kWeeks; ++r)
    for (int c = 0; c < 7; ++c) {
      const QDate day = dayAt(r, c);
      QTableWidgetItem* item = ui->Grid1->item(r, c);
      item->setText(QStringLiteral("%1\n%2").arg(day.day()).arg(LunarCellText(lunar.at(day))));
      // Grey for a neighbouring month wins over weekend red.
      QColor ink = day.month() != shownMonth.month() ? kOtherMonth : (c >= 5 ? kWeekend : QColor(Qt::black));
      item->setForeground(ink);
      // The items are reused from month to month, so the empty brush, like the bold flag below,
      // also wipes an earlier today mark.
      item->setBackground(day == today ? QBrush(kToday) : QBrush());
      QFont f = item->font();
      f.setBold(day == today);
      item->setFont(f);
    }
}

void Twnlf::Grid1CellClick(int row, int column) { choose(dayAt(row, column)); }

void Twnlf::showDetail() {
  const QStringList festivals = lunar.festivals(chosen_);
  QString text = QStringLiteral("%1年%2月%3日 %4\n\n农历 %5")
                     .arg(chosen_.year())
                     .arg(chosen_.month())
                     .arg(chosen_.day())
                     .arg(QLocale(QLocale::Chinese, QLocale::China).dayName(chosen_.dayOfWeek()), lunar.fullText(chosen_));
  if (!festivals.isEmpty()) text += QStringLiteral("\n\n节日：") + festivals.join(QStringLiteral("、"));
  if (chosen_ == ctx.clock->today()) text += QStringLiteral("\n\n今天");
  ui->Label2->setText(text);
}
