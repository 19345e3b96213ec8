#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>

// "Today" and "now" for the whole program. Tests fix the time; the program uses the system clock.
class Clock {
 public:
  QDateTime now() const { return fixed_ ? *fixed_ : QDateTime::currentDateTime(); }
  QDate today() const { return now().date(); }
  void set(const QDateTime& when) { fixed_ = when; }
  void set(const QDate& day) { fixed_ = QDateTime(day, QTime(9, 0)); }

 private:
  std::optional<QDateTime> fixed_;
};
