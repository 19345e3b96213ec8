#pragma once

#include <QString>

#include "common/dialogs.h"

class Database;

// Fills a new database at `path` with a township-sized register: `households` households and
// `persons` persons spread over them, every column filled as the windows fill it.
void MakeRegister(const QString& path, int households, int persons);

// Boxes that answer at once: no box may wait for a click in a benchmark.
class SilentDialogs : public Dialogs {
 public:
  void show(QWidget*, Kind, const QString&, const QString&) override {}
  bool ask(QWidget*, const QString&, const QString&, Buttons) override { return true; }
  QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
  QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// The process's peak memory so far, in MB.
double PeakMegabytes();
