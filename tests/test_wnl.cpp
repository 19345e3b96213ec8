#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "app/lunar.h"
#include "app/wnl.h"
#include "testsupport.h"

// The perpetual calendar: the Chinese dates against published values, and the window as it is used.
class TestWnl : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void chineseDates_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<QStringList>("festivals");
    // Chinese New Year's day of 2020 to 2030.
    const QList<std::pair<QDate, const char*>> newYears = {
        {QDate(2020, 1, 25), "庚子年(鼠) 正月初一"}, {QDate(2021, 2, 12), "辛丑年(牛) 正月初一"},
        {QDate(2022, 2, 1), "壬寅年(虎) 正月初一"},  {QDate(2023, 1, 22), "癸卯年(兔) 正月初一"},
        {QDate(2024, 2, 10), "甲辰年(龙) 正月初一"}, {QDate(2025, 1, 29), "乙巳年(蛇) 正月初一"},
        {QDate(2026, 2, 17), "丙午年(马) 正月初一"}, {QDate(2027, 2, 6), "丁未年(羊) 正月初一"},
        {QDate(2028, 1, 26), "戊申年(猴) 正月初一"}, {QDate(2029, 2, 13), "己酉年(鸡) 正月初一"},
        {QDate(2030, 2, 3), "庚戌年(狗) 正月初一"}};
    for (const auto& [day, text] : newYears)
      QTest::addRow("new year %d", day.year()) << day << QString::fromUtf8(text) << QStringList{"春节"};
    // The leap months of 2020, 2023 and 2025 begin on these days.
    QTest::newRow("闰四月 2020") << QDate(2020, 5, 23) << "庚子年(鼠) 闰四月初一" << QStringList{};
    QTest::newRow("闰二月 2023") << QDate(2023, 3, 22) << "癸卯年(兔) 闰二月初一" << QStringList{};
    QTest::newRow("闰六月 2025") << QDate(2025, 7, 25) << "乙巳年(蛇) 闰六月初一" << QStringList{};
    // A 除夕 on the 29th of the twelfth month.
    QTest::newRow("除夕 on 廿九") << QDate(2025, 1, 28) << "甲辰年(龙) 腊月廿九" << QStringList{"除夕"};
    QTest::newRow("除夕 on 三十") << QDate(2024, 2, 9) << "癸卯年(兔) 腊月三十" << QStringList{"除夕"};
    // The festivals of 2024.
    QTest::newRow("元宵节") << QDate(2024, 2, 24) << "甲辰年(龙) 正月十五" << QStringList{"元宵节"};
    QTest::newRow("端午节") << QDate(2024, 6, 10) << "甲辰年(龙) 五月初五" << QStringList{"端午节"};
    QTest::newRow("七夕") << QDate(2024, 8, 10) << "甲辰年(龙) 七月初七" << QStringList{"七夕"};
    QTest::newRow("中秋节 and 国庆节") << QDate(2020, 10, 1) << "庚子年(鼠) 八月十五" << QStringList{"中秋节", "国庆节"};
    QTest::newRow("重阳节") << QDate(2024, 10, 11) << "甲辰年(龙) 九月初九" << QStringList{"重阳节"};
    QTest::newRow("元旦") << QDate(2024, 1, 1) << "癸卯年(兔) 冬月二十" << QStringList{"元旦"};
    QTest::newRow("劳动节") << QDate(2024, 5, 1) << "甲辰年(龙) 三月廿三" << QStringList{"劳动节"};
    // Before 1950 and after 2050.
    QTest::newRow("1949-10-01") << QDate(1949, 10, 1) << "己丑年(牛) 八月初十" << QStringList{"国庆节"};
    QTest::newRow("1900 new year") << QDate(1900, 1, 31) << "庚子年(鼠) 正月初一" << QStringList{"春节"};
    QTest::newRow("2050 new year") << QDate(2050, 1, 23) << "庚午年(马) 正月初一" << QStringList{"春节"};
    QTest::newRow("2051 new year") << QDate(2051, 2, 11) << "辛未年(羊) 正月初一" << QStringList{"春节"};
    // Before 1929 by Beijing's local time: new moons just after midnight at UTC+8 fall on the day before.
    QTest::newRow("1916 new year") << QDate(1916, 2, 3) << "丙辰年(龙) 正月初一" << QStringList{"春节"};
    QTest::newRow("1914 十月") << QDate(1914, 11, 17) << "甲寅年(虎) 十月初一" << QStringList{};
    QTest::newRow("1920 十月") << QDate(1920, 11, 10) << "庚申年(猴) 十月初一" << QStringList{};
  }
  void chineseDates() {
    QFETCH(QDate, day);
    QFETCH(QString, lunar);
    QFETCH(QStringList, festivals);
    const LunarCalendar calendar;
    QCOMPARE(calendar.fullText(day), lunar);
    QCOMPARE(calendar.festivals(day), festivals);
  }

  // From 1901 to 2099 every month has 29 or 30 days, and the months follow each other: the next month
  // number, or the leap month of the same number, and after the twelfth month the first of a new year.
  void monthsFollowEachOther() {
    const LunarCalendar calendar;
    LunarDate previous = calendar.at(QDate(1901, 1, 1));
    int length = previous.day;
    for (QDate d(1901, 1, 2); d.year() < 2100; d = d.addDays(1)) {
      const LunarDate now = calendar.at(d);
      if (now.day == 1) {
        QVERIFY2(length == 29 || length == 30, qPrintable(d.toString(Qt::ISODate)));
        const bool next = (now.month == previous.month % 12 + 1 && !now.leap) || (now.month == previous.month && now.leap && !previous.leap);
        QVERIFY2(next, qPrintable(d.toString(Qt::ISODate)));
        QCOMPARE(now.cycleYear, now.month == 1 && !now.leap ? previous.cycleYear % 60 + 1 : previous.cycleYear);
        length = 1;
      } else {
        QCOMPARE(now.day, previous.day + 1);
        ++length;
      }
      previous = now;
    }
  }

  void dayNames() {
    QCOMPARE(LunarDayName(1), QStringLiteral("初一"));
    QCOMPARE(LunarDayName(10), QStringLiteral("初十"));
    QCOMPARE(LunarDayName(11), QStringLiteral("十一"));
    QCOMPARE(LunarDayName(20), QStringLiteral("二十"));
    QCOMPARE(LunarDayName(21), QStringLiteral("廿一"));
    QCOMPARE(LunarDayName(30), QStringLiteral("三十"));
    // The first day of a month shows the month.
    QCOMPARE(LunarCellText({41, 2, true, 1}), QStringLiteral("闰二月"));
    QCOMPARE(LunarCellText({41, 1, false, 1}), QStringLiteral("正月"));
  }

  // The window: Monday first, today marked, the weekend in red, the buttons and a click on a day.
  void theWindow() {
    TestEnv env;
    env.clock.set(QDate(2024, 2, 10));
    QVERIFY(env.login());
    auto* w = env.forms->wnlf.get();
    w->Show();
    auto* grid = w->findChild<QTableWidget*>("Grid1");
    auto* year = w->findChild<QSpinBox*>("SpinEdit1");
    auto* monthList = w->findChild<QComboBox*>("ComboBox1");
    auto shown = [&] { return QStringLiteral("%1年%2").arg(year->value()).arg(monthList->currentText()); };
    auto* detail = w->findChild<QLabel*>("Label2");
    QCOMPARE(shown(), QStringLiteral("2024年2月"));
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("一"));
    // 1 February 2024 is a Thursday: the fourth cell of the first row.
    QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("1\n廿二"));
    // 10 February, today and 春节, a Saturday: marked, red, its month's name shown.
    QTableWidgetItem* today = grid->item(1, 5);
    QCOMPARE(today->text(), QStringLiteral("10\n正月"));
    QVERIFY(today->font().bold() && today->background().style() != Qt::NoBrush);
    QCOMPARE(today->foreground().color(), QColor(200, 0, 0));
    QVERIFY(detail->text().contains(QStringLiteral("甲辰年(龙) 正月初一")) && detail->text().contains(QStringLiteral("春节")));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 4)).center());
    QCOMPARE(w->chosen(), QDate(2024, 2, 9));
    QVERIFY(detail->text().contains(QStringLiteral("癸卯年(兔) 腊月三十")) && detail->text().contains(QStringLiteral("除夕")));
    press(w->findChild<QToolButton*>("SpeedButton3"));
    QCOMPARE(shown(), QStringLiteral("2024年3月"));
    press(w->findChild<QToolButton*>("SpeedButton4"));
    QCOMPARE(shown(), QStringLiteral("2025年3月"));
    press(w->findChild<QToolButton*>("SpeedButton1"));
    press(w->findChild<QToolButton*>("SpeedButton2"));
    QCOMPARE(shown(), QStringLiteral("2024年2月"));
    press(w->findChild<QToolButton*>("SpeedButton4"));
    press(w->findChild<QPushButton*>("Button1"));
    QCOMPARE(w->chosen(), QDate(2024, 2, 10));
    QCOMPARE(shown(), QStringLiteral("2024年2月"));

    // A far year typed, then a month picked: the same day there, the grid on that month.
    Retype(year, "1916");
    QTest::keyClick(year, Qt::Key_Return);
    QCOMPARE(w->chosen(), QDate(1916, 2, 10));
    QVERIFY(ChooseItem(monthList, "1月"));
    QCOMPARE(w->chosen(), QDate(1916, 1, 10));
    QCOMPARE(shown(), QStringLiteral("1916年1月"));
    // 1 January 1916 is a Saturday; its Chinese date shows in its cell.
    QCOMPARE(grid->item(0, 5)->text().section('\n', 0, 0), QStringLiteral("1"));
  }
};

QORVALE_TEST_MAIN(TestWnl)
#include "test_wnl.moc"
