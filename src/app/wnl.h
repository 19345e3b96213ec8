#pragma once

#include <QDate>

#include "app/lunar.h"
#include "widgets/form.h"

namespace Ui {
class Twnlf;
}

// The perpetual calendar: a month view, Monday first, in which each day shows its Gregorian day and
// its Chinese-calendar day, today marked and the weekend in red; buttons for the previous and next
// month and year and for today, a year to type or pick and a month to pick; beside it, the chosen day's full Chinese date with the year's stems
// and branches and its zodiac animal, and the festivals that fall on it.
class Twnlf : public Form {
  Q_OBJECT

 public:
  explicit Twnlf(const AppContext& ctx);
  ~Twnlf() override;

  // The day chosen and the first day of the month shown.
  QDate chosen() const { return chosen_; }
  void choose(const QDate& day);

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Grid1CellClick(int row, int column);

 private:
  // The day in a cell of the month shown.
  QDate dayAt(int row, int column) const;
  // The same day of another month, or its last day when the month is shorter.
  void chooseMonth(int year, int month);
  void fillMonth();
  void showDetail();

  Ui::Twnlf* ui;
  LunarCalendar lunar;
  QDate chosen_;
  QDate shownMonth;
};
