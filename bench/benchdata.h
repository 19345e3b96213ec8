#pragma once

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "data/collation.h"
#include "data/serversettings.h"
#include "widgets/dialogs.h"

class Database;
struct sqlite3;

// Fills a new database at `path` with a township-sized register that looks like a village's:
// `households` households of 1 to 8 persons in eight groups, `persons` persons in all, with names
// drawn from common surnames and given-name characters (many repeats), identity numbers with real
// birth dates and check digits, a tenth of the persons pupils, and dates spread over decades.
void MakeRegister(const QString& path, int households, int persons);
// The same register written into a database that has the tables.
void FillRegister(Database& db, int households, int persons);
// The size of the register a benchmark fills, from its arguments "--persons N" and "--households N"
// (100,000 and 30,000 when left out), printed before anything else.
struct RegisterSize {
  int persons = 100000;
  int households = 30000;
};
RegisterSize RegisterSizeFrom(int argc, char** argv);

// A Chinese name as villages have them: a common surname (a few much more common than the rest) and
// one or two given-name characters.
QString RandomName(std::mt19937& rng);
// A day between the two, evenly drawn.
QDate RandomDay(std::mt19937& rng, const QDate& from, const QDate& to);

// Boxes that answer at once: no box may wait for a click in a benchmark.
class SilentDialogs : public Dialogs {
 public:
  void show(QWidget*, Kind, const QString&, const QString&) override {}
  bool ask(QWidget*, const QString&, const QString&, Buttons) override { return true; }
  int choose(QWidget*, const QString&, const QString&, const QStringList&) override { return 0; }
  QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
  QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// The middle value of some runs.
double Median(QList<double> values);
// The time of a step in milliseconds, the events it posted handled.
double ms(const std::function<void()>& fn);
// A village a benchmark makes on a server (`owner` names the server, the account that makes villages
// and the village's code): its schema and its two accounts are dropped when this goes, so that runs
// do not pile registers up on the server.
class BenchVillage {
 public:
  BenchVillage(ServerSettings owner, QString password) : owner_(std::move(owner)), password_(std::move(password)) {}
  ~BenchVillage();
  BenchVillage(const BenchVillage&) = delete;
  BenchVillage& operator=(const BenchVillage&) = delete;

 private:
  ServerSettings owner_;
  QString password_;
};

struct BenchRegister;
class SideBySide;
// The main of a benchmark that runs on each engine: the application, the registers BenchRegisters
// makes with `fill`, `measure` on each of them, then the figures side by side and the peak memory.
int RunOnEngines(int argc, char** argv, const std::function<void(Database&)>& fill,
                 const std::function<void(BenchRegister&, SideBySide&)>& measure);

// The registers a benchmark runs on, each filled alike by `fill`: the SQLite file `mysj.dw` in a folder
// of `tmp`, and, when the program's arguments hold "--server SOCKET_FOLDER", a new village on that
// PostgreSQL server (the account qorvale_test, its password in $QORVALE_TEST_PG_PASSWORD or
// qorvale-test-owner; tools/pgcluster starts a local one), logged in as its 管理员.
struct BenchRegister {
  QString name;    // "SQLite" or "PostgreSQL"
  QString folder;  // the program folder the windows are given
  std::shared_ptr<BenchVillage> village;  // on a server: dropped after `db` is closed
  std::unique_ptr<Database> db;
  ServerSettings owner;  // on a server: the village as the server's owner account reaches it
};
// On a server: a connection of the server's owner account to the register's village (its schema first
// in the search path); none on the file.
std::unique_ptr<Database> BenchSuperuser(const BenchRegister& reg);
std::vector<BenchRegister> BenchRegisters(const QString& tmp, const std::function<void(Database&)>& fill);

// The engine's own sorts in the Chinese order that the grid shows: on the file through a connection of
// its own that has the order as the collation 中文, on a server by the village's ICU collation 中文.
class ChineseOrder {
 public:
  explicit ChineseOrder(BenchRegister& reg);
  ~ChineseOrder();
  ChineseOrder(const ChineseOrder&) = delete;
  ChineseOrder& operator=(const ChineseOrder&) = delete;

  // A column in the order, for an ORDER BY.
  QString column(const QString& name) const;
  // The time of the engine's run of a select through all its rows, every value read.
  double select(const QString& sql);
  // Keeps the order of a column as the engine could: on the file a table of each row's key and ICU sort
  // key with an index of them in the order (an order the program measured and does not keep); on a server
  // the village's own index of the names in its collation, its table vacuumed as at rest. Returns the
  // select that reads the column in that order; `drop` removes what was made.
  QString keep(const QString& table, const QString& name, const QString& key);
  void drop();

 private:
  void exec(const char* sql);
  BenchRegister& reg_;
  sqlite3* file_ = nullptr;
  ChineseCollatorPtr collator_;
};

// The figures of a benchmark, engine by engine: each step's median, minimum and maximum beside the
// median of its reference runs (the engine doing the same work: the same select, an ORDER BY of the
// same column, the same UPDATE). Printed as one line a step, the engines side by side.
class SideBySide {
 public:
  // The engine the next figures are for.
  void engine(const QString& name) { engine_ = name; }
  void add(const QString& what, QList<double> runs, QList<double> reference);
  void print() const;

 private:
  struct Figure {
    double median, min, max, reference;
  };
  QString engine_;
  QStringList engines_, steps_;
  QHash<QString, QHash<QString, Figure>> figures_;  // by step, then engine
};

// The time of the engine's own run of a select through all its rows, the first value of each read.
double BareSelect(Database& db, const QString& sql, const QVariantList& params = {});

// The process's peak memory so far, in MB.
double PeakMegabytes();
