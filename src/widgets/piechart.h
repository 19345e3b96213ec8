#pragma once

#include <QList>
#include <QString>

#include "widgets/chartview.h"

class QPieSeries;

// The pie of the funds window: one series, each slice labelled with its category and its share in
// percent, values shown as "#.#"; no legend; a title line as the only text outside the slices; no
// panning or zooming. The pie keeps a radius of 250 pixels where the chart is large enough.
class PieChart : public ChartView {
  Q_OBJECT

 public:
  struct Slice {
    QString label;
    double value;
  };

  explicit PieChart(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // Shows the slices (a value is the magnitude of its category's total) and the pie.
  void showSlices(const QList<Slice>& slices);
  void hidePie();
  bool pieShown() const;
  // The slices as the series holds them, and the text of each slice's mark.
  QList<Slice> slices() const;
  QStringList marks() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitPie();

  QPieSeries* series_;
};

// "#.#": at most one decimal, none when it is zero (50 gives "50", 33.333 gives "33.3").
QString OneDecimal(double value);
