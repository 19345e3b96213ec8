#include "benchdata.h"

#include <sys/resource.h>

#include <QStringList>

#include "data/database.h"
#include "data/schema.h"

void MakeRegister(const QString& path, int households, int persons) {
  CreateDatabase(path);
  Database db(path);
  const QStringList groups = {"一社", "二社", "三社", "四社", "五社", "六社", "七社", "八社"};
  // One person in five is a pupil in a grade that moves on at the school year.
  const QStringList grades = {"小学一年级", "小学三年级", "中学八年级", "幼儿园中班", "高中一年级"};
  Transaction tx(db);
  QSqlQuery h = db.prepare(QStringLiteral("INSERT INTO 户表 VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  for (int i = 0; i < households; ++i)
    db.execute(h, {groups.at(i % groups.size()), QString::number(100000 + i), QStringLiteral("%1号").arg(i),
                   QStringLiteral("户主%1").arg(i), QStringLiteral("6321221980%1").arg(i % 100000000, 8, 10, QLatin1Char('0')),
                   QStringLiteral("TD%1").arg(i), 3.5, 1.0, 2.25, QStringLiteral("FC%1").arg(i), QStringLiteral("砖混"), 120.0,
                   QStringLiteral("一般户"), QStringLiteral("养牛"), QStringLiteral("20头")});
  QSqlQuery p = db.prepare(QStringLiteral(
      "INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 性别, 与户主关系, 文化程度, 政治面貌, 民族, 婚姻状况, 工作或学习单位, 现居住地, "
      "籍贯, 人员类型, 健康状况, 参保情况, 在校情况, 迁入类型, 迁入时间, 迁出类型, 迁出时间, 电话号码, 银行卡号, 备注, 更新时间) "
      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
  for (int i = 0; i < persons; ++i) {
    const int hh = i % households;
    db.execute(p, {groups.at(hh % groups.size()), QString::number(100000 + hh), QStringLiteral("村民%1").arg(i),
                   QStringLiteral("63212219%1").arg(i, 10, 10, QLatin1Char('0')), i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                   i < households ? QStringLiteral("户主") : QStringLiteral("子女"), QStringLiteral("初中"), QStringLiteral("群众"),
                   QStringLiteral("汉族"), QStringLiteral("已婚"), QStringLiteral("务农"), QStringLiteral("本村"), QStringLiteral("青海"),
                   QStringLiteral("一般人员"), QStringLiteral("健康"), QStringLiteral("本地参保"), i % 5 == 0 ? grades.at((i / 5) % grades.size()) : QStringLiteral("非在校学生"),
                   QStringLiteral("出生申报"), QStringLiteral("2010-05-06"), QString(), QVariant(),
                   QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("6228%1").arg(i, 15, 10, QLatin1Char('0')),
                   QString(), QStringLiteral("2025-03-01")});
  }
  tx.commit();
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}
