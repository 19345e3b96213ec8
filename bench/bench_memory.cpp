// The program's memory with both register windows open, at township size (100,000 persons and 30,000
// households unless --persons N --households N say otherwise). The program runs as a process of its own
// in a data folder holding the register: it logs in through its login window, opens 户档案管理 and
// 人档案管理 from its menu, and tells the most memory it held; then again after a day's use of the
// person window (every column sorted, the register scrolled through). Beside it, in the same run, a
// process that only reads every row of both registers through the engine into a list, as a bare reader
// holds them. Each is started afresh five times; prints the medians.
#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/qorvaleapp.h"
#include "benchdata.h"
#include "data/database.h"
#include "data/passwordhash.h"
#include "data/persons.h"
#include "data/schema.h"
#include "widgets/dbgrid.h"

namespace {

const QString kPassword = QStringLiteral("bench-admin");

// The most memory this process held, in MB, as the system counts it.
double Peak() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

int program(int argc, char** argv, const QString& folder) {
  QorvaleApp app(argc, argv);
  return StartProgram(app, folder, [&](QWidget* login) {
    login->show();
    login->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(kPassword);
    login->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    // The menu is there once the login went through.
    int opened = 0;
    for (const char* window : {"N6", "N8"}) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* action = top->findChild<QAction*>(QLatin1String(window)); action && action->isEnabled()) {
          action->trigger();
          ++opened;
          break;
        }
      app.processEvents();
    }
    if (opened != 2) return 1;
    std::printf("%.1f\n", Peak());
    // A day's use of the person window: every column sorted by a click on its title, and the
    // register scrolled through from top to bottom.
    DBGrid* grid = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->inherits("Trglf")) grid = top->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
    if (!grid) return 1;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      Q_EMIT grid->horizontalHeader()->sectionClicked(c);
      app.processEvents();
    }
    QScrollBar* bar = grid->verticalScrollBar();
    for (int i = 0; i <= 300; ++i) {
      bar->setValue(int(qint64(bar->maximum()) * i / 300));
      grid->viewport()->repaint();
    }
    std::printf("%.1f\n", Peak());
    return 0;
  });
}

int reader(const QString& folder) {
  Database db(folder + QStringLiteral("/mysj.dw"));
  QList<QVariantList> persons = db.rows(QStringLiteral("SELECT * FROM 人表")), households = db.rows(QStringLiteral("SELECT * FROM 户表"));
  std::printf("%.1f\n", Peak());
  return persons.isEmpty() || households.isEmpty() ? 1 : 0;
}

// The figures the process printed, one a line; none when it failed.
QList<double> Run(const QString& self, const QStringList& args) {
  QProcess p;
  p.start(self, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    p.kill();
    std::fprintf(stderr, "run failed: %s\n", qPrintable(p.readAllStandardError()));
    return {};
  }
  QList<double> figures;
  for (const QByteArray& line : p.readAllStandardOutput().trimmed().split('\n')) figures.append(line.toDouble());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 2 && qstrcmp(argv[1], "--program") == 0) return program(argc, argv, QString::fromLocal8Bit(argv[2]));
  if (argc > 2 && qstrcmp(argv[1], "--reader") == 0) {
    QCoreApplication app(argc, argv);
    return reader(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  const RegisterSize size = RegisterSizeFrom(argc, argv);
  QTemporaryDir dir;
  CreateDatabase(dir.filePath(QStringLiteral("mysj.dw")), {{QStringLiteral("管理员"), PasswordHash(kPassword)}},
                 [&](Database& db) {
                   FillRegister(db, size.households, size.persons);
                   // This school year's advance done, as in a register in use: no window waits on its message.
                   AdvanceSchoolYear(db, QDate::currentDate());
                 });
  const QString self = QCoreApplication::applicationFilePath();
  QList<double> program, used, reference;
  for (int i = 0; i < 5; ++i) {
    const QList<double> read = Run(self, {QStringLiteral("--reader"), dir.path()});
    const QList<double> ran = Run(self, {QStringLiteral("--program"), dir.path()});
    if (read.size() != 1 || ran.size() != 2) return 1;
    reference.append(read.at(0));
    program.append(ran.at(0));
    used.append(ran.at(1));
  }
  auto print = [](const char* what, const QList<double>& figures) {
    std::printf("%-56s median %6.1f MB (min %6.1f, max %6.1f)\n", what, Median(figures), *std::min_element(figures.begin(), figures.end()),
                *std::max_element(figures.begin(), figures.end()));
  };
  print("the program with both register windows open", program);
  print("… then every person column sorted, the register scrolled", used);
  std::printf("every row of both registers read into a list  median %6.1f MB\n", Median(reference));
  return 0;
}
