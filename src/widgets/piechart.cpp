/*
 * Draws categories as a pie in one series, hidden until showSlices fills it. Each share is written
 * into the slice's label, from which slices() takes the category back. The pie's size is relative
 * to the plot area, so it is worked out anew after every fill and every resize.
 */
#include "widgets/piechart.h"

#include <cmath>

#include <QPieSeries>
#include <QPieSlice>

namespace {

constexpr double kRadius = 250;

}  // namespace

QString OneDecimal(double value) {
  // The decimals depend on the rounded value: 49.96 becomes 50 and prints as "50", not "50.0".
  const double rounded = std::round(value * 10) / 10;
  return QString::number(rounded, 'f', rounded == std::trunc(rounded) ? 0 : 1);
}

PieChart::PieChart(QWidget* parent) : ChartView(parent) {
  series_ = new QPieSeries;
  chart()->addSeries(series_);
  QFont font = chart()->titleFont();
  font.setBold(true);
  font.setPixelSize(13);
  chart()->setTitleFont(font);
  series_->setVisible(false);
}

void PieChart::setTitle(const QString& title) { chart()->setTitle(title); }

QString PieChart::title() const { return chart()->title(); }

void PieChart::showSlices(const QList<Slice>& slices) {
  series_->setVisible(false);
  series_->clear();
  double total = 0;
  for (const Slice& s : slices) total += std::abs(s.value);
  for (const Slice& s : slices) {
    auto* slice = series_->append(s.label, std::abs(s.value));
    // Shares are of the sum of magnitudes: 30 and -10 give 75 and 25. A total of zero gives 0
    // instead of a division by zero.
    const double share = total > 0 ? std::abs(s.value) / total * 100 : 0;
    slice->setLabel(QStringLiteral("%1 %2%").arg(s.label, OneDecimal(share)));
    slice->setLabelVisible(true);
    slice->setLabelPosition(QPieSlice::LabelOutside);
    // A light edge on each slice gives the pie some depth.
    slice->setBorderColor(QColor(255, 255, 255));
    slice->setBorderWidth(1.5);
  }
  fitPie();
  series_->setVisible(true);
}

void PieChart::hidePie() { series_->setVisible(false); }

bool PieChart::pieShown() const { return series_->isVisible(); }

QList<PieChart::Slice> PieChart::slices() const {
  QList<Slice> out;
  const QList<QPieSlice*> all = series_->slices();
  // Cuts at the last space, the one before the share, so "A B 25%" gives back "A B".
  for (const QPieSlice* s : all) out.append({s->label().left(s->label().lastIndexOf(QLatin1Char(' '))), s->value()});
  return out;
}

QStringList PieChart::marks() const {
  QStringList out;
  for (const QPieSlice* s : series_->slices()) out.append(s->label());
  return out;
}

void PieChart::resizeEvent(QResizeEvent* event) {
  ChartView::resizeEvent(event);
  fitPie();
}

void PieChart::fitPie() {
  // The pie size is a share of the plot area: 250 pixels of radius where that leaves room for the marks
  // around it, less in a smaller chart.
  const QRectF area = chart()->plotArea();
  const double side = qMin(area.width(), area.height());
  if (side <= 0) return;
  // The size sets the diameter: a side of 1250 gives 0.4, a radius of 250; a side of 800 is capped
  // at 0.45, a radius of 180.
  series_->setPieSize(qMin(0.45, 2 * kRadius / side));
}
