// Many clerks at once on one village of a PostgreSQL server (a running one, named by the folder of its
// socket; tools/pgcluster starts a local one): CLERKS processes of this program for SECONDS seconds,
// half of them logged in as the village's 管理员 and half as its 一般用户, mixing lookups, edits of the
// same ten households, spendings against one balance, new households with numbers that collide,
// imports of small person sheets, memos and the school-year advance. It prints operations per second
// and the median and 95th-percentile time of each kind, then checks what the register holds at the end
// against what the clerks were told: no edit lost without a refusal, no overdraft, no household number
// twice, the advance applied once, every row accounted for. The exit code is 1 when a check fails.
//   bench_clerks --server SOCKET_FOLDER [CLERKS] [SECONDS]   (the account qorvale_test, its password in
//                                                            $QORVALE_TEST_PG_PASSWORD or qorvale-test-owner)
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include "benchdata.h"
#include "data/database.h"
#include "data/error.h"
#include "data/households.h"
#include "data/ledger.h"
#include "data/memos.h"
#include "data/persons.h"
#include "data/provisioning.h"
#include "data/serversettings.h"
#include "exchange/excelimport.h"
#include "exchange/xlswriter.h"

namespace {

// Shared by the parent, which creates the village with them, and the clerk processes, which log in
// with them; being compiled in, they need not go on a clerk's command line.
const QString kAdmin = QStringLiteral("bench-admin"), kUser = QStringLiteral("bench-user");
// Booked once as 10,000.00 yuan before the clerks start. The final balance has to be this amount
// less every spending a clerk was told had gone through.
constexpr qint64 kIncome = 1000000;  // fen: 10,000 yuan
constexpr int kHot = 10;             // households every clerk edits

// One clerk: operations until the deadline, each line of `out` one operation or one thing told.
int clerk(const ServerSettings& village, int number, qint64 until, const QString& out, const QString& sheet) {
  QFile file(out);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  // Declared after `file`, so it is destroyed first and flushes its buffer while the file is still
  // open.
  QTextStream log(&file);
  const bool admin = number % 2 == 0;
  Database db(village);
  if (!db.logIn(admin ? QStringLiteral("管理员") : QStringLiteral("一般用户"), admin ? kAdmin : kUser)) return 1;
  // Each clerk gets a seed of its own, 1 for clerk 0 and 7920 for clerk 1, so the clerks draw
  // different sequences and a clerk draws the same one in every run. How far it gets still depends
  // on the server's speed.
  std::mt19937 rng(number * 7919 + 1);
  // Only the households H0 to H9 are wanted: the ones added during the run begin with N. The row
  // keys are kept because updateRow and the parent's tally both go by key.
  const QList<QVariantList> hot = db.rows(QStringLiteral("SELECT %1 FROM 户表 WHERE 户号 LIKE 'H%' ORDER BY 户号").arg(db.rowKey(QStringLiteral("户表"))));
  const QDate today = QDate::currentDate();
  // Runs one operation and logs "op NAME MILLISECONDS RESULT". What the operation itself logs
  // ("edited", "spent" and so on) comes before that line and is written only after the call has
  // succeeded, so a refusal or an Error leaves no claim for the parent to count.
  auto timed = [&](const char* what, const std::function<QString()>& op) {
    QElapsedTimer t;
    t.start();
    QString result;
    try {
      result = op();
    } catch (const Error& e) {
      // The parent reads one record per line, so a line break inside the message would cut it in
      // two.
      result = QStringLiteral("error ") + QString(e.text()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    log << "op " << what << ' ' << t.nsecsElapsed() / 1e6 << ' ' << result << '\n';
  };
  // The deadline is looked at only between operations; one begun just before it still runs to its
  // end and is logged.
  while (QDateTime::currentMSecsSinceEpoch() < until) {
    // One draw from 0 to 99 picks the operation. A 一般用户 does 80% lookups, 10% advances and 10%
    // memos; a 管理员 does 35% lookups, 25% edits, 20% spendings, 10% new households, 5% imports and
    // 5% advances.
    const int roll = int(rng() % 100);
    if (!admin) {
      if (roll < 80) {
        // The result is the number of persons found, so the outcomes printed for lookups are a
        // tally of row counts, not "ok".
        timed("lookup", [&] { return QString::number(db.rows(QStringLiteral("SELECT * FROM 人表 WHERE 户号 = ?"), {QString::number(100000 + rng() % 3000)}).size()); });
      } else if (roll < 90) {
        // Clerks of both kinds race to advance the same year. Each logs how many pupils its own
        // call moved, and the parent adds these up.
        timed("advance", [&] { const int moved = AdvanceSchoolYear(db, today); log << "moved " << moved << '\n'; return QStringLiteral("ok"); });
      } else {
        timed("memo", [&] { AddMemo(db, QStringLiteral("一般用户"), QStringLiteral("记%1").arg(rng()), QStringLiteral("内容"), today.toString(Qt::ISODate)); return QStringLiteral("ok"); });
      }
      continue;
    }
    if (roll < 35) {
      timed("lookup", [&] { return QString::number(db.rows(QStringLiteral("SELECT * FROM 人表 WHERE 户号 = ?"), {QString::number(100000 + rng() % 3000)}).size()); });
    } else if (roll < 60) {
      timed("edit", [&] {
        // The value read here goes back to updateRow as the old value beside the new one. If two
        // clerks both read 4 and both were told their write of 5 succeeded, the row would hold 5
        // against 6 reported edits, and the parent's check would fail.
        const qint64 key = hot.at(int(rng() % hot.size())).value(0).toLongLong();
        const QVariant before = db.value(QStringLiteral("SELECT 地亩数 FROM 户表 WHERE %1 = ?").arg(db.rowKey(QStringLiteral("户表"))), {key});
        if (!db.updateRow(QStringLiteral("户表"), key, {{QStringLiteral("地亩数"), before.toDouble() + 1}}, {{QStringLiteral("地亩数"), before}}))
          return QStringLiteral("refused");
        log << "edited " << key << '\n';
        return QStringLiteral("ok");
      });
    } else if (roll < 80) {
      timed("spend", [&] {
        // Between 1.00 and 50.99 yuan, about 26 on average, so some 385 accepted spendings use up
        // the 10,000 yuan. A long enough run therefore also reaches the point where spendings must
        // be refused.
        const qint64 fen = 100 + qint64(rng() % 5000);
        if (!AddBooking(db, -fen, QStringLiteral("电费"), {}, today)) return QStringLiteral("refused");
        log << "spent " << fen << '\n';
        return QStringLiteral("ok");
      });
    } else if (roll < 90) {
      timed("household", [&] {
        // Only 300 numbers, N0 to N299, are shared by all clerks, so collisions are frequent and
        // become the rule as the run goes on.
        const QString no = QStringLiteral("N%1").arg(rng() % 300);
        QVariantList values(15);
        values[0] = QStringLiteral("九社");
        values[1] = no;
        if (!AddHousehold(db, values)) return QStringLiteral("refused");
        log << "added " << no << '\n';
        return QStringLiteral("ok");
      });
    } else if (roll < 95) {
      timed("import", [&] {
        // If ImportSheet throws, no "imported" line is written; rows left behind by a failed
        // import would then show up as a wrong number of persons at the end.
        int imported = 0;
        ImportSheet(db, sheet, QStringLiteral("人表"), db.columns(QStringLiteral("人表")), ImportMapping::Persons, today, &imported);
        log << "imported " << imported << '\n';
        return QStringLiteral("ok");
      });
    } else {
      timed("advance", [&] { const int moved = AdvanceSchoolYear(db, today); log << "moved " << moved << '\n'; return QStringLiteral("ok"); });
    }
  }
  return 0;
}

// Takes the list by value because it sorts it. The index is p times the size, rounded down and
// capped at the last element: of 10 values, p = 0.95 gives index 9, the largest, and p = 0.5 gives
// index 5, the upper of the two middle ones. An empty list gives 0.
double percentile(QList<double> values, double p) {
  if (values.isEmpty()) return 0;
  std::sort(values.begin(), values.end());
  return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * values.size())));
}

}  // namespace

// The same program plays both parts. With --clerk it is one clerk and returns early; otherwise it
// sets up the village, starts the clerks as processes of itself, merges their logs and compares
// them with the register.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--server"));
  if (at < 0 || at + 1 >= args.size()) {
    std::fprintf(stderr, "usage: bench_clerks --server SOCKET_FOLDER [CLERKS] [SECONDS]\n");
    return 2;
  }
  ServerSettings village;
  village.host = args.at(at + 1);
  village.database = QStringLiteral("qorvale");
  // The five values after --clerk are read by position: number, village, deadline, log file,
  // sheet. Their order must match the list given to p->start below.
  if (const qsizetype c = args.indexOf(QStringLiteral("--clerk")); c >= 0) {
    village.village = args.at(c + 2);
    return clerk(village, args.at(c + 1).toInt(), args.at(c + 3).toLongLong(), args.at(c + 4), args.at(c + 5));
  }
  const int clerks = args.size() > at + 2 ? args.at(at + 2).toInt() : 20;
  const int seconds = args.size() > at + 3 ? args.at(at + 3).toInt() : 30;
  const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
  // The process id in the name keeps runs going on at the same time on one server apart.
  village.village = QStringLiteral("clerks%1").arg(QCoreApplication::applicationPid());
  ServerSettings owner = village;
  owner.user = QStringLiteral("qorvale_test");
  // Declared before `db`, so it is destroyed only after that connection is gone.
  const BenchVillage dropped(owner, password);
  CreateVillage(owner, password, kAdmin, kUser, [&](Database& db) {
    FillRegister(db, 3000, 10000);
    // The area starts at 0 and each edit adds 1, so at the end it must equal the number of edits
    // reported for that household.
    for (int i = 0; i < kHot; ++i) db.exec(QStringLiteral("INSERT INTO 户表 (社号, 户号, 地亩数) VALUES ('九社', ?, 0)"), {QStringLiteral("H%1").arg(i)});
    db.exec(QStringLiteral("INSERT INTO zj (金额, 类型, 时间) VALUES (?, '上级拨款', '2026-01-02')"), {double(kIncome) / 100});
  });
  Database db(village);
  db.logIn(QStringLiteral("管理员"), kAdmin);
  const QString key = db.rowKey(QStringLiteral("人表"));
  // The pupils the advance is to move once, with their grade before.
  QHash<qint64, QString> pupils;
  // Taken before any clerk starts, since the advance changes the grades. Run in 2026, it picks
  // those last updated before 2026-09-01.
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT %1, 在校情况 FROM 人表 WHERE %2 AND 更新时间 < ?")
                                           .arg(key, AdvancedPupilsSql()),
                                       {QStringLiteral("%1-09-01").arg(QDate::currentDate().year())}))
    pupils.insert(r.value(0).toLongLong(), r.value(1).toString());
  // Counted after the setup, so the hot households and the opening income are already in these
  // figures and only reported additions may come on top.
  const int personsBefore = db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt();
  const int householdsBefore = db.value(QStringLiteral("SELECT count(*) FROM 户表")).toInt();
  const int bookingsBefore = db.value(QStringLiteral("SELECT count(*) FROM zj")).toInt();

  QTemporaryDir dir;
  const QString sheet = dir.filePath(QStringLiteral("persons.xls"));
  {
    const QStringList columns = db.columns(QStringLiteral("人表"));
    QList<QVariantList> rows;
    // Twenty persons, two for each hot household. The cells are placed by column name and the rest
    // of the row stays null; every import of every clerk reads this one sheet.
    for (int i = 0; i < 20; ++i) {
      QVariantList row(columns.size());
      row[columns.indexOf(QStringLiteral("户号"))] = QStringLiteral("H%1").arg(i % kHot);
      row[columns.indexOf(QStringLiteral("姓名"))] = QStringLiteral("新%1").arg(i);
      rows.append(row);
    }
    WriteXls(sheet, columns, rows, {});
  }

  // One absolute time for all clerks, so they stop together however late each was started;
  // starting up and logging in use some of it.
  const qint64 until = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
  QList<QProcess*> running;
  QElapsedTimer wall;
  wall.start();
  for (int c = 0; c < clerks; ++c) {
    auto* p = new QProcess(&app);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--server"), village.host, QStringLiteral("--clerk"), QString::number(c), village.village, QString::number(until),
              dir.filePath(QStringLiteral("clerk%1.txt").arg(c)), sheet});
    running.append(p);
  }
  int crashed = 0;
  for (QProcess* p : running) {
    // Waiting for them in turn costs little, as all share one deadline; the two extra minutes are
    // for operations still under way. A clerk that could not open its log or log in exits with 1
    // and counts as crashed.
    p->waitForFinished(seconds * 1000 + 120000);
    if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) ++crashed;
  }
  const double elapsed = wall.elapsed() / 1000.0;

  QMap<QString, QList<double>> times;
  QMap<QString, QMap<QString, int>> results;
  QHash<qint64, int> edits;
  QMap<QString, QString> firstError;  // by operation, what its first failure said
  qint64 spent = 0;
  int spendings = 0, added = 0, imported = 0, moved = 0;
  for (int c = 0; c < clerks; ++c) {
    QFile f(dir.filePath(QStringLiteral("clerk%1.txt").arg(c)));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QTextStream in(&f);
    while (!in.atEnd()) {
      // "op spend 4.1 error some text" splits so that word 1 is the operation, 2 the time and 3
      // the outcome; the message is joined again from word 4 on.
      const QStringList w = in.readLine().split(QLatin1Char(' '));
      if (w.at(0) == QStringLiteral("op")) {
        times[w.at(1)].append(w.at(2).toDouble());
        results[w.at(1)][w.at(3)] += 1;
        if (w.at(3) == QStringLiteral("error") && !firstError.contains(w.at(1))) firstError.insert(w.at(1), w.mid(4).join(QLatin1Char(' ')));
      } else if (w.at(0) == QStringLiteral("edited")) {
        edits[w.at(1).toLongLong()] += 1;
      } else if (w.at(0) == QStringLiteral("spent")) {
        spent += w.at(1).toLongLong();
        ++spendings;
      } else if (w.at(0) == QStringLiteral("added")) {
        ++added;
      } else if (w.at(0) == QStringLiteral("imported")) {
        imported += w.at(1).toInt();
      } else if (w.at(0) == QStringLiteral("moved")) {
        moved += w.at(1).toInt();
      }
    }
  }

  std::printf("%d clerks for %.1f s on one village (10,000 persons, 3,000 households)%s\n", clerks, elapsed,
              crashed ? qPrintable(QStringLiteral("; %1 clerks did not end well").arg(crashed)) : "");
  std::printf("%-10s %8s %8s %9s %9s  %s\n", "operation", "count", "per s", "median ms", "p95 ms", "outcomes");
  int all = 0;
  for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
    QStringList said;
    for (auto r = results[it.key()].constBegin(); r != results[it.key()].constEnd(); ++r) said.append(QStringLiteral("%1 %2").arg(r.key()).arg(r.value()));
    all += int(it.value().size());
    std::printf("%-10s %8lld %8.1f %9.1f %9.1f  %s\n", qPrintable(it.key()), qlonglong(it.value().size()), it.value().size() / elapsed,
                percentile(it.value(), 0.5), percentile(it.value(), 0.95), qPrintable(said.join(QStringLiteral(", "))));
  }
  std::printf("all        %8d %8.1f\n", all, all / elapsed);
  for (auto it = firstError.constBegin(); it != firstError.constEnd(); ++it)
    std::printf("%s failed first with: %s\n", qPrintable(it.key()), qPrintable(it.value()));

  // What the register holds against what the clerks were told.
  QStringList failed;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT %1, 户号, 地亩数 FROM 户表 WHERE 户号 LIKE 'H%'").arg(db.rowKey(QStringLiteral("户表")))))
    if (r.value(2).toInt() != edits.value(r.value(0).toLongLong()))
      failed.append(QStringLiteral("户%1：%2次修改报告成功，地亩数为%3").arg(r.value(1).toString()).arg(edits.value(r.value(0).toLongLong())).arg(r.value(2).toInt()));
  const LedgerTotals totals = TotalsOf(db);
  // Either total may be absent, which counts as 0. With 4,100 fen spent the balance must be
  // 995,900.
  const qint64 balance = totals.income.value_or(0) - totals.spending.value_or(0);
  if (balance < 0) failed.append(QStringLiteral("透支：余额%1分").arg(balance));
  if (balance != kIncome - spent) failed.append(QStringLiteral("余额%1分，应为%2分").arg(balance).arg(kIncome - spent));
  // The sum alone would miss a wrong number of bookings whose amounts happen to add up, so the
  // rows are counted too.
  if (db.value(QStringLiteral("SELECT count(*) FROM zj")).toInt() != bookingsBefore + spendings) failed.append(QStringLiteral("支出笔数不符"));
  const QList<QVariantList> doubled = db.rows(QStringLiteral("SELECT 户号 FROM 户表 GROUP BY 户号 HAVING count(*) > 1"));
  if (!doubled.isEmpty()) failed.append(QStringLiteral("户号重复：%1个").arg(doubled.size()));
  // Fails both ways: when a household reported as added is missing, and when one was stored though
  // its clerk was not told so.
  if (db.value(QStringLiteral("SELECT count(*) FROM 户表")).toInt() != householdsBefore + added) failed.append(QStringLiteral("户数不符"));
  if (db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt() != personsBefore + imported) failed.append(QStringLiteral("人数不符"));
  // Had two clerks both advanced the same pupils, the sum would come out above the number of
  // pupils.
  if (moved != pupils.size()) failed.append(QStringLiteral("升级%1人，应为%2人").arg(moved).arg(pupils.size()));
  int wrong = 0;
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT %1, 在校情况 FROM 人表").arg(key))) {
    const auto it = pupils.constFind(r.value(0).toLongLong());
    // Each pupil noted at the start must now stand exactly one place further in SchoolStatuses,
    // say from index 3 to 4; staying put or moving two places both count as wrong. Persons not
    // noted, such as the imported ones, are passed over.
    if (it != pupils.constEnd() && SchoolStatuses().indexOf(r.value(1).toString()) != SchoolStatuses().indexOf(*it) + 1) ++wrong;
  }
  if (wrong) failed.append(QStringLiteral("%1名学生没有恰好升一级").arg(wrong));
  std::printf("checks: edits %d reported, spendings %d (%.2f yuan, balance %.2f yuan), households added %d, persons imported %d, pupils advanced %d of %lld\n",
              int(std::accumulate(edits.begin(), edits.end(), 0)), spendings, spent / 100.0, balance / 100.0, added, imported, moved,
              qlonglong(pupils.size()));
  std::printf("%s\n", failed.isEmpty() ? "all checks hold" : qPrintable(QStringLiteral("FAILED: ") + failed.join(QStringLiteral("; "))));
  // A crashed clerk alone makes the exit code 1, even when the line above says that all checks
  // hold.
  return failed.isEmpty() && crashed == 0 ? 0 : 1;
}
