#pragma once

#include <optional>

#include "data/conditions.h"
#include "widgets/form.h"

class DataSet;
class QCloseEvent;
class QRadioButton;

namespace Ui {
class Thcxf;
}

// The household query: finds households by group, head, category, industry and house structure,
// shows them with the totals of their areas, exports them, and counts them by one attribute at a time
// in a bar chart, under the conditions of the last query.
class Thcxf : public Form {
  Q_OBJECT

 public:
  explicit Thcxf(const AppContext& ctx);
  ~Thcxf() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void FormShow() override;

 private Q_SLOTS:
  void Button4Click();
  void Button6Click();

 private:
  void RadioButtonClick(int button);
  void resetBoxes();

  Ui::Thcxf* ui;
  DataSet* households;
  // The conditions of the last query (all households before the first), kept for the statistics.
  Conditions stored;
  QList<QRadioButton*> radios;
  // A township's view: the first statistic counts by village.
  std::optional<bool> byVillage;
};
