// The person and household registers at township size (100,000 persons, 30,000 households): opening
// the register as the windows do, a query by household number and by name, a title-click sort, and
// the school-year advance of 20,000 pupils. Prints each step's time.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "benchdata.h"
#include "data/database.h"
#include "data/dataset.h"

#include <QSqlQuery>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mysj.dw"));
  MakeRegister(path, 30000, 100000);
  Database db(path);
  QElapsedTimer t;
  auto step = [&](const char* what, auto&& fn) {
    t.start();
    fn();
    std::printf("%-40s %8.1f ms\n", what, double(t.nsecsElapsed()) / 1e6);
  };
  step("select rowid (100,000)", [&] {
    QSqlQuery q = db.run(QStringLiteral("SELECT rowid FROM 人表"));
    QList<qint64> keys;
    while (q.next()) keys.append(q.value(0).toLongLong());
  });
  step("select rowid, 姓名 (100,000)", [&] {
    QSqlQuery q = db.run(QStringLiteral("SELECT rowid, 姓名 FROM 人表"));
    QList<qint64> keys;
    QStringList names;
    while (q.next()) { keys.append(q.value(0).toLongLong()); names.append(q.value(1).toString()); }
  });
  DataSet persons(db);
  step("open 人表 (100,000 rows)", [&] { persons.setTable(QStringLiteral("人表")); persons.open(); });
  step("sort 人表 by 姓名", [&] { persons.setSort(QStringLiteral("姓名 ASC")); });
  step("sort 人表 by 人号 DESC", [&] { persons.setSort(QStringLiteral("人号 DESC")); });
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
