/*
 * Counts table rows by the values of a column and draws the counts as bars, each with two texts
 * above it. ShowCount runs the count and hands the result to showBars, which builds the series,
 * two hidden axes and the texts. The chart does not lay these texts out itself, so placeMarks sets
 * them over the bars after each build and whenever the plot area changes. The two mark lists and
 * categories_ hold one entry a bar in the same order, and must be filled and emptied together.
 */
#include "widgets/statchart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QGraphicsSimpleTextItem>
#include <QLinearGradient>
#include <QStackedBarSeries>
#include <QValueAxis>

#include "data/statistics.h"

namespace {

// The colours of the group statistic's bars, one after another.
const QList<QColor> kPalette = {QColor(255, 0, 0),   QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
                                QColor(255, 0, 255), QColor(0, 128, 128), QColor(128, 0, 0),   QColor(0, 255, 0),
                                QColor(128, 128, 0), QColor(0, 0, 128),   QColor(128, 0, 128), QColor(255, 128, 0),
                                QColor(0, 255, 255), QColor(128, 128, 128)};

}  // namespace

StatChart::StatChart(QWidget* parent) : ChartView(parent) {
  QChart* c = chart();
  QLinearGradient ground(0, 0, 0, 1);
  ground.setCoordinateMode(QGradient::ObjectBoundingMode);
  ground.setColorAt(0, QColor(255, 255, 255));
  ground.setColorAt(1, QColor(200, 220, 240));
  c->setBackgroundBrush(ground);
  title_ = new QGraphicsSimpleTextItem(c);
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(19);
  title_->setFont(font);
  title_->setPos(12, 6);
  title_->setText(QStringLiteral("统计"));
  // The wide top margin keeps the plot area below the title, a plain item that the chart's layout
  // does not allow for.
  c->setMargins(QMargins(10, 40, 10, 10));
  connect(c, &QChart::plotAreaChanged, this, &StatChart::placeMarks);
}

QString StatChart::title() const { return title_->text(); }

void StatChart::clearBars() {
  chart()->removeAllSeries();
  for (QAbstractAxis* a : chart()->axes()) chart()->removeAxis(a);
  qDeleteAll(countMarks_);
  qDeleteAll(categoryMarks_);
  countMarks_.clear();
  categoryMarks_.clear();
  categories_.clear();
}

void StatChart::showBars(const QString& title, const QList<Bar>& bars, const QColor& colour, bool eachOwnColour) {
  clearBars();
  title_->setText(title);
  QAbstractBarSeries* series;
  if (eachOwnColour) {
    // One set a bar, stacked on empty places, so that every bar has a colour of its own.
    series = new QStackedBarSeries;
    // Counts 5, 2 and 7 make the sets 5 0 0, 0 2 0 and 0 0 7: one set at most has height at each
    // place, so stacking does not raise any bar.
    for (int i = 0; i < bars.size(); ++i) {
      auto* set = new QBarSet(bars.at(i).category);
      for (int j = 0; j < bars.size(); ++j) set->append(i == j ? bars.at(i).count : 0);
      // From the fifteenth bar on the colours repeat.
      set->setColor(kPalette.at(i % kPalette.size()));
      series->append(set);
    }
  } else {
    series = new QBarSeries;
    auto* set = new QBarSet(title);
    for (const Bar& b : bars) set->append(b.count);
    set->setColor(colour);
    series->append(set);
  }
  series->setBarWidth(0.6);
  chart()->addSeries(series);
  auto* x = new QBarCategoryAxis;
  QStringList places;
  // Starting at 1 keeps the y range above zero when there are no bars or all counts are 0.
  double top = 1;
  for (int i = 0; i < bars.size(); ++i) {
    // The axis takes each category text only once, so numbers stand in for the texts and two equal
    // ones cannot lose a place.
    places.append(QString::number(i + 1));
    categories_.append(bars.at(i).category);
    top = qMax(top, bars.at(i).count);
  }
  x->append(places);
  auto* y = new QValueAxis;
  // Room above the highest bar for its two marks.
  y->setRange(0, top * 1.35);
  chart()->addAxis(x, Qt::AlignBottom);
  chart()->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  x->hide();
  y->hide();

  QFont categoryFont = font();
  categoryFont.setBold(eachOwnColour);
  categoryFont.setItalic(eachOwnColour);
  for (const Bar& b : bars) {
    auto* count = new QGraphicsSimpleTextItem(QString::number(b.count), chart());
    count->setBrush(Qt::black);
    countMarks_.append(count);
    auto* category = new QGraphicsSimpleTextItem(b.category, chart());
    category->setBrush(Qt::red);
    category->setFont(categoryFont);
    categoryMarks_.append(category);
  }
  // Called directly, since new bars need not change the plot area and so may bring no signal.
  placeMarks();
}

QList<StatChart::Bar> StatChart::bars() const {
  QList<Bar> out;
  // Sums all sets place by place, which suits both layouts: the zeros of the stacked sets add
  // nothing.
  for (int i = 0; i < categories_.size(); ++i) out.append({categories_.at(i), 0});
  for (QAbstractSeries* s : chart()->series())
    if (auto* series = qobject_cast<QAbstractBarSeries*>(s))
      for (QBarSet* set : series->barSets())
        for (int i = 0; i < set->count() && i < out.size(); ++i) out[i].count += set->at(i);
  return out;
}

void StatChart::placeMarks() {
  const QList<QAbstractSeries*> series = chart()->series();
  // The plot area can change while the chart is empty, and the mapping below needs a series.
  if (series.isEmpty()) return;
  const QList<Bar> values = bars();
  for (int i = 0; i < countMarks_.size() && i < values.size(); ++i) {
    // On the category axis the bar at index i is centred on x = i.
    const QPointF top = chart()->mapToPosition(QPointF(i, values.at(i).count), series.first());
    QGraphicsSimpleTextItem* count = countMarks_.at(i);
    QGraphicsSimpleTextItem* category = categoryMarks_.at(i);
    const QRectF c = count->boundingRect(), k = category->boundingRect();
    // Screen y grows downwards: with the bar's top at 200 and both texts 15 high, the count goes
    // to 183 and the category to 168, right above it.
    count->setPos(top.x() - c.width() / 2, top.y() - c.height() - 2);
    category->setPos(top.x() - k.width() / 2, top.y() - c.height() - k.height() - 2);
  }
}

void ShowCount(StatChart* chart, Database& db, const QString& table, const QString& column, const Conditions& conditions,
               const QString& caption, const QColor& colour, bool eachOwnColour) {
  // Done before the query, so that an exception from it cannot leave the previous statistic's bars
  // standing.
  chart->clearBars();
  QList<StatChart::Bar> bars;
  for (const auto& [value, count] : CountByColumn(db, table, column, conditions)) bars.append({value, count});
  chart->showBars(caption + QStringLiteral("(黑字为记录数，红字为类别)"), bars, colour, eachOwnColour);
}
