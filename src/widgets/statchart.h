#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "widgets/chartview.h"

class Database;
struct Conditions;
class QGraphicsSimpleTextItem;

// The bar chart of the statistics windows: two-dimensional, no axes, no legend, a gradient ground and
// a title at the left ("统计" until the first statistic). Each bar carries its count in black and its
// category in red above it.
class StatChart : public ChartView {
  Q_OBJECT

 public:
  struct Bar {
    QString category;
    double count;
  };

  explicit StatChart(QWidget* parent = nullptr);

  // Shows these bars alone under the title: in one colour, or each bar in a colour of its own with its
  // category in bold italic.
  void showBars(const QString& title, const QList<Bar>& bars, const QColor& colour, bool eachOwnColour);
  // No bars; the title stays.
  void clearBars();
  QString title() const;
  // The bars as the chart's series hold them, in order.
  QList<Bar> bars() const;
  // The category marks as drawn, for checks.
  QList<QGraphicsSimpleTextItem*> categoryMarks() const { return categoryMarks_; }

 private:
  void placeMarks();

  QGraphicsSimpleTextItem* title_;
  QList<QGraphicsSimpleTextItem*> countMarks_, categoryMarks_;
  QStringList categories_;
};

// Counts the rows of the table that meet the conditions by the column and shows the counts in the
// chart under the caption and "(黑字为记录数，红字为类别)". A failure leaves the chart without bars.
void ShowCount(StatChart* chart, Database& db, const QString& table, const QString& column, const Conditions& conditions,
               const QString& caption, const QColor& colour, bool eachOwnColour);
