#include "app/lunar.h"

#include <cmath>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "data/error.h"

namespace {

const QString kDigits = QStringLiteral("一二三四五六七八九十");

// The instant of the new moon of lunation k (k = 0: January 2000) as a Julian day in universal time,
// by Meeus' series (Astronomical Algorithms, ch. 49), good to well under a minute. ICU's own estimate
// can be several minutes off, which puts a month's first day on the wrong side of midnight in Beijing
// (in 2027 and 2030, for two).
double newMoon(double k) {
  const double rad = M_PI / 180;
  const double T = k / 1236.85, T2 = T * T, T3 = T2 * T, T4 = T3 * T;
  double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.000000150 * T3 + 0.00000000073 * T4;
  const double E = 1 - 0.002516 * T - 0.0000074 * T2;
  const double M = (2.5534 + 29.10535670 * k - 0.0000014 * T2 - 0.00000011 * T3) * rad;
  const double Mp = (201.5643 + 385.81693528 * k + 0.0107582 * T2 + 0.00001238 * T3 - 0.000000058 * T4) * rad;
  const double F = (160.7108 + 390.67050284 * k - 0.0016118 * T2 - 0.00000227 * T3 + 0.000000011 * T4) * rad;
  const double O = (124.7746 - 1.56375588 * k + 0.0020672 * T2 + 0.00000215 * T3) * rad;
  jde += -0.40720 * std::sin(Mp) + 0.17241 * E * std::sin(M) + 0.01608 * std::sin(2 * Mp) + 0.01039 * std::sin(2 * F) +
         0.00739 * E * std::sin(Mp - M) - 0.00514 * E * std::sin(Mp + M) + 0.00208 * E * E * std::sin(2 * M) -
         0.00111 * std::sin(Mp - 2 * F) - 0.00057 * std::sin(Mp + 2 * F) + 0.00056 * E * std::sin(2 * Mp + M) -
         0.00042 * std::sin(3 * Mp) + 0.00042 * E * std::sin(M + 2 * F) + 0.00038 * E * std::sin(M - 2 * F) -
         0.00024 * E * std::sin(2 * Mp - M) - 0.00017 * std::sin(O) - 0.00007 * std::sin(Mp + 2 * M) +
         0.00004 * std::sin(2 * Mp - 2 * F) + 0.00004 * std::sin(3 * M) + 0.00003 * std::sin(Mp + M - 2 * F) +
         0.00003 * std::sin(2 * Mp + 2 * F) - 0.00003 * std::sin(Mp + M + 2 * F) + 0.00003 * std::sin(Mp - M + 2 * F) -
         0.00002 * std::sin(Mp - M - 2 * F) - 0.00002 * std::sin(3 * Mp + M) + 0.00002 * std::sin(4 * Mp);
  static const double planets[14][3] = {
      {299.77, 0.107408, 0.000325}, {251.88, 0.016321, 0.000165}, {251.83, 26.651886, 0.000164}, {349.42, 36.412478, 0.000126},
      {84.66, 18.206239, 0.000110},  {141.74, 53.303771, 0.000062}, {207.14, 2.453732, 0.000060},  {154.84, 7.306860, 0.000056},
      {34.52, 27.261239, 0.000047},  {207.19, 0.121824, 0.000042},  {291.34, 1.844379, 0.000040},  {161.72, 24.198154, 0.000037},
      {239.56, 25.513099, 0.000035}, {331.55, 3.592518, 0.000023}};
  for (int i = 0; i < 14; ++i) {
    const double a = planets[i][0] + planets[i][1] * k - (i == 0 ? 0.009173 * T2 : 0);
    jde += planets[i][2] * std::sin(a * rad);
  }
  // Dynamical time to universal time (Espenak and Meeus' fit of ΔT, in seconds).
  const double year = 2000 + k / 12.3685, t = year - 2000;
  double deltaT;
  if (year < 1900) deltaT = -2.79 + 1.494119 * (year - 1860) - 0.0598939 * std::pow(year - 1860, 2);
  else if (year < 1920) deltaT = -2.79 + 1.494119 * (year - 1900) - 0.0598939 * std::pow(year - 1900, 2);
  else if (year < 1941) deltaT = 21.20 + 0.84493 * (year - 1920) - 0.076100 * std::pow(year - 1920, 2);
  else if (year < 1961) deltaT = 29.07 + 0.407 * (year - 1950) - std::pow(year - 1950, 2) / 233;
  else if (year < 1986) deltaT = 45.45 + 1.067 * (year - 1975) - std::pow(year - 1975, 2) / 260;
  else if (year < 2005) deltaT = 63.86 + 0.3345 * t - 0.060374 * t * t;
  else if (year < 2050) deltaT = 62.92 + 0.32217 * t + 0.005589 * t * t;
  else deltaT = -20 + 32 * std::pow((year - 1820) / 100, 2) - 0.5628 * (2150 - year);
  return jde - deltaT / 86400;
}

// The day in Beijing on which the new moon of lunation k falls: by the standard time UTC+8 from 1929
// on, before that by Beijing's local mean time, UTC+7:45:40 (116°25' east), by which the calendar was
// reckoned then.
QDate newMoonDay(double k) {
  const double moon = newMoon(k);
  constexpr double k1929 = 2425612.5;  // 1929-01-01 00:00 UTC
  const double offset = moon < k1929 ? (7 + 45.0 / 60 + 40.0 / 3600) / 24 : 8.0 / 24;
  return QDate::fromJulianDay(qint64(std::floor(moon + offset + 0.5)));
}

void check(UErrorCode status) {
  if (U_FAILURE(status)) throw Error(QStringLiteral("农历计算出错：%1").arg(QString::fromLatin1(u_errorName(status))));
}

}  // namespace

LunarCalendar::LunarCalendar() {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* beijing = icu::TimeZone::createTimeZone("Asia/Shanghai");
  gregorian_.reset(new icu::GregorianCalendar(beijing->clone(), status));
  check(status);
  chinese_.reset(icu::Calendar::createInstance(beijing, icu::Locale("zh_CN@calendar=chinese"), status));
  check(status);
}

LunarCalendar::~LunarCalendar() = default;

LunarDate LunarCalendar::at(const QDate& day) const {
  // The month's first day: the day of the last new moon on or before the day, in Beijing.
  double k = std::floor((double(day.toJulianDay()) - 2451550.1) / 29.530588861);
  while (newMoonDay(k + 1) <= day) ++k;
  while (newMoonDay(k) > day) --k;
  const QDate first = newMoonDay(k);
  // ICU names the month (its number, whether it is a leap month) and the year, asked in the middle of
  // the month, far from the boundaries where its estimate of the new moon could err.
  LunarDate out = icuAt(first.addDays(14));
  out.day = int(first.daysTo(day)) + 1;
  return out;
}

LunarDate LunarCalendar::icuAt(const QDate& day) const {
  UErrorCode status = U_ZERO_ERROR;
  gregorian_->clear();
  // Noon, far from the midnight at which a Chinese day begins.
  gregorian_->set(day.year(), day.month() - 1, day.day(), 12, 0, 0);
  const UDate when = gregorian_->getTime(status);
  chinese_->setTime(when, status);
  LunarDate out;
  out.cycleYear = chinese_->get(UCAL_YEAR, status);
  out.month = chinese_->get(UCAL_MONTH, status) + 1;
  out.leap = chinese_->get(UCAL_IS_LEAP_MONTH, status) != 0;
  out.day = chinese_->get(UCAL_DATE, status);
  check(status);
  return out;
}

QStringList LunarCalendar::festivals(const QDate& day) const {
  QStringList out;
  const LunarDate d = at(day);
  if (!d.leap) {
    const int md = d.month * 100 + d.day;
    if (md == 101) out.append(QStringLiteral("春节"));
    if (md == 115) out.append(QStringLiteral("元宵节"));
    if (md == 505) out.append(QStringLiteral("端午节"));
    if (md == 707) out.append(QStringLiteral("七夕"));
    if (md == 815) out.append(QStringLiteral("中秋节"));
    if (md == 909) out.append(QStringLiteral("重阳节"));
  }
  // 除夕 is the last day of the year, the 29th or the 30th of the twelfth month.
  const LunarDate next = at(day.addDays(1));
  if (next.month == 1 && next.day == 1 && !next.leap) out.append(QStringLiteral("除夕"));
  if (day.month() == 1 && day.day() == 1) out.append(QStringLiteral("元旦"));
  if (day.month() == 5 && day.day() == 1) out.append(QStringLiteral("劳动节"));
  if (day.month() == 10 && day.day() == 1) out.append(QStringLiteral("国庆节"));
  return out;
}

QString LunarCalendar::fullText(const QDate& day) const {
  const LunarDate d = at(day);
  return QStringLiteral("%1年(%2) %3%4").arg(StemBranch(d.cycleYear), ZodiacAnimal(d.cycleYear), LunarMonthName(d.month, d.leap),
                                            LunarDayName(d.day));
}

QString LunarDayName(int day) {
  if (day < 1 || day > 30) return QString();
  if (day <= 10) return QStringLiteral("初") + kDigits.at(day - 1);
  if (day < 20) return QStringLiteral("十") + kDigits.at(day - 11);
  if (day == 20) return QStringLiteral("二十");
  if (day < 30) return QStringLiteral("廿") + kDigits.at(day - 21);
  return QStringLiteral("三十");
}

QString LunarMonthName(int month, bool leap) {
  static const QStringList names = {"正月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "冬月", "腊月"};
  if (month < 1 || month > 12) return QString();
  return (leap ? QStringLiteral("闰") : QString()) + names.at(month - 1);
}

QString LunarCellText(const LunarDate& date) { return date.day == 1 ? LunarMonthName(date.month, date.leap) : LunarDayName(date.day); }

QString StemBranch(int cycleYear) {
  static const QString stems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
  static const QString branches = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
  if (cycleYear < 1 || cycleYear > 60) return QString();
  return QString(stems.at((cycleYear - 1) % 10)) + branches.at((cycleYear - 1) % 12);
}

QString ZodiacAnimal(int cycleYear) {
  static const QString animals = QStringLiteral("鼠牛虎兔龙蛇马羊猴鸡狗猪");
  if (cycleYear < 1 || cycleYear > 60) return QString();
  return QString(animals.at((cycleYear - 1) % 12));
}
