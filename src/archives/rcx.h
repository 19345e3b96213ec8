#pragma once

#include <optional>

#include "data/conditions.h"
#include "widgets/form.h"

class DataSet;
class QCloseEvent;
class QRadioButton;

namespace Ui {
class Trcxf;
}

// The person query: finds persons by any combination of their attributes, shows and exports them, and
// counts them by one attribute at a time in a bar chart, under the conditions of the last query.
class Trcxf : public Form {
  Q_OBJECT

 public:
  explicit Trcxf(const AppContext& ctx);
  ~Trcxf() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void FormShow() override;

 private Q_SLOTS:
  void Button4Click();
  void Button6Click();

 private:
  // The statistic of a radio button: the column it counts, its caption and its series colour.
  void RadioButtonClick(int button);
  void resetBoxes();

  Ui::Trcxf* ui;
  DataSet* persons;
  // The conditions of the last query (all persons before the first), kept for the statistics.
  Conditions stored;
  QList<QRadioButton*> radios;
  // A township's view: the first statistic counts by village.
  std::optional<bool> byVillage;
};
