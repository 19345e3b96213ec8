// A township's view over its villages at its full size: VILLAGES villages of PERSONS persons each (30 of
// 33,334 by default, a million persons) on a PostgreSQL server (a running one, named by the folder of its
// socket; tools/pgcluster starts a local one), the township made over them, and what its account does
// most: a statistic by village, by sex, by nationality among women, the household totals, and the
// person query of the whole township. The median (min, max) of five runs of each, beside the server's
// bare SELECT of the same rows.
//   bench_township --server SOCKET_FOLDER [VILLAGES] [PERSONS]   (the account qorvale_test, its password
//                                         in $QORVALE_TEST_PG_PASSWORD or qorvale-test-owner)
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/forms.h"
#include "archives/rcx.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/conditions.h"
#include "data/database.h"
#include "data/provisioning.h"
#include "data/dataset.h"
#include "data/serversettings.h"
#include "data/statistics.h"
#include "widgets/dbgrid.h"
#include "widgets/desktop.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3 || args.at(1) != QStringLiteral("--server")) {
    std::fprintf(stderr, "usage: bench_township --server SOCKET_FOLDER [VILLAGES] [PERSONS]\n");
    return 2;
  }
  const int villages = args.size() > 3 ? args.at(3).toInt() : 30;
  const int persons = args.size() > 4 ? args.at(4).toInt() : 33334;
  const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
  ServerSettings owner;
  owner.host = args.at(2);
  owner.database = QStringLiteral("qorvale");
  owner.user = QStringLiteral("qorvale_test");
  const QString tag = QString::number(QCoreApplication::applicationPid());

  QElapsedTimer made;
  made.start();
  std::vector<std::unique_ptr<BenchVillage>> dropped;
  for (int v = 1; v <= villages; ++v) {
    owner.village = QStringLiteral("bt%1_%2").arg(tag).arg(v);
    dropped.push_back(std::make_unique<BenchVillage>(owner, password));
    CreateVillage(owner, password, QStringLiteral("bench-admin"), QStringLiteral("bench-user"),
                  [&](Database& db) { FillRegister(db, persons * 3 / 10, persons); }, QStringLiteral("第%1村").arg(v));
  }
  owner.village = QStringLiteral("bt%1_township").arg(tag);
  dropped.push_back(std::make_unique<BenchVillage>(owner, password));
  CreateTownship(owner, password, QStringLiteral("bench-admin"), QStringLiteral("bench-user"), QStringLiteral("试验镇"));
  std::printf("%d villages of %d persons made, township over them: %.1f s\n", villages, persons, made.elapsed() / 1000.0);

  ServerSettings township = owner;
  township.user.clear();
  Database db(township);
  if (!db.logIn(QStringLiteral("一般用户"), QStringLiteral("bench-user"))) return 1;
  {
    ServerSettings analyst = owner;
    Database all(analyst, Opening::Empty);
    all.logIn(QString(), password);
    all.exec(QStringLiteral("ANALYZE"));
  }
  std::printf("persons in the township: %s\n", qPrintable(db.value(QStringLiteral("SELECT count(*) FROM 人表")).toString()));

  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(QDate(2026, 6, 15));
  QTemporaryDir folder;
  Forms forms(AppContext{folder.path(), &db, &dialogs, &desktop, &clock});

  SideBySide figures;
  figures.engine(QStringLiteral("PostgreSQL"));
  const int runs = 5;
  auto measure = [&](const QString& what, const std::function<void()>& step, const QString& bare) {
    QList<double> times, reference;
    for (int r = 0; r < runs; ++r) {
      times.append(ms(step));
      reference.append(BareSelect(db, bare));
    }
    figures.add(what, times, reference);
  };
  Conditions women;
  women.addEqual(QStringLiteral("性别"), QStringLiteral("女"));
  measure(QStringLiteral("statistic by village (per-village totals)"), [&] { CountByColumn(db, QStringLiteral("人表"), kVillageColumn, {}); },
          QStringLiteral("SELECT 村 FROM 人表"));
  measure(QStringLiteral("statistic by sex"), [&] { CountByColumn(db, QStringLiteral("人表"), QStringLiteral("性别"), {}); },
          QStringLiteral("SELECT 性别 FROM 人表"));
  measure(QStringLiteral("statistic by nationality of the women"), [&] { CountByColumn(db, QStringLiteral("人表"), QStringLiteral("民族"), women); },
          QStringLiteral("SELECT 民族 FROM 人表 WHERE 性别 = '女'"));
  measure(QStringLiteral("household totals"), [&] { TotalHouseholds(db, {}); }, QStringLiteral("SELECT 地亩数, 退耕还林, 林地数 FROM 户表"));
  forms.rcxf->Show();
  measure(QStringLiteral("person query of the whole township"), [&] { forms.rcxf->findChild<QPushButton*>(QStringLiteral("Button4"))->click(); },
          QStringLiteral("SELECT qv_key FROM 人表"));
  figures.print();
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
