#pragma once

#include <memory>

#include <QDate>
#include <QString>
#include <QStringList>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// A day of the Chinese calendar: the year's place in the sixty-year cycle (1 = 甲子), the month (1 to
// 12, the leap month carrying the number of the month before it), the day (1 to 30).
struct LunarDate {
  int cycleYear = 0;
  int month = 0;
  bool leap = false;
  int day = 0;
};

// Gregorian days as the Chinese calendar counts them: the year and the month (its number, and whether
// it is a leap month) by ICU's Chinese calendar, the first day of each month by the day of its new
// moon in Beijing. One object serves many days; it is not for several threads at once.
class LunarCalendar {
 public:
  LunarCalendar();
  ~LunarCalendar();
  LunarCalendar(const LunarCalendar&) = delete;
  LunarCalendar& operator=(const LunarCalendar&) = delete;

  LunarDate at(const QDate& day) const;
  // The traditional festivals of the day (春节, 元宵节, 端午节, 七夕, 中秋节, 重阳节, 除夕) and the public
  // Gregorian ones (元旦, 劳动节, 国庆节).
  QStringList festivals(const QDate& day) const;
  // "甲辰年(龙) 正月初一"
  QString fullText(const QDate& day) const;

 private:
  // ICU's own answer for the day.
  LunarDate icuAt(const QDate& day) const;

  std::unique_ptr<U_ICU_NAMESPACE::Calendar> gregorian_, chinese_;
};

// 初一 … 初十, 十一 … 二十, 廿一 … 三十.
QString LunarDayName(int day);
// 正月, 二月 … 十月, 冬月, 腊月; a leap month with 闰 before it.
QString LunarMonthName(int month, bool leap);
// The day as a month view shows it: the month's name on its first day, the day's name on the others.
QString LunarCellText(const LunarDate& date);
// 甲子 … 癸亥, and the zodiac animal of the year.
QString StemBranch(int cycleYear);
QString ZodiacAnimal(int cycleYear);
