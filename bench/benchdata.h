#pragma once

#include <functional>
#include <random>

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include "widgets/dialogs.h"

class Database;

// Fills a new database at `path` with a township-sized register that looks like a village's:
// `households` households of 1 to 8 persons in eight groups, `persons` persons in all, with names
// drawn from common surnames and given-name characters (many repeats), identity numbers with real
// birth dates and check digits, a tenth of the persons pupils, and dates spread over decades.
void MakeRegister(const QString& path, int households, int persons);
// The same register written into a database that has the tables.
void FillRegister(Database& db, int households, int persons);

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

// The time of a step in milliseconds, the events it posted handled.
double ms(const std::function<void()>& fn);
// Prints the median, minimum and maximum of the runs beside the median of the reference runs: the
// engine doing the same work (the same select, an ORDER BY of the same column, the same UPDATE).
void report(const char* what, QList<double> runs, QList<double> reference);

// The time of the engine's own run of a select through all its rows, the first value of each read.
double BareSelect(Database& db, const QString& sql, const QVariantList& params = {});

// The process's peak memory so far, in MB.
double PeakMegabytes();
