// Start-up to the login window, beside a bare Qt window with the same widgets (two labels, a pick
// list, a password box, two buttons) shown the same way. Each is a run of this program in a mode of its
// own, started afresh eleven times, the two modes in turn; the time is from the start of the process
// to the window being exposed, as the process's parent sees it. Prints the medians and their ratio.
#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include "app/qorvaleapp.h"
#include "data/schema.h"

namespace {

// Handles events until the window is on the screen, then ends the process.
int untilExposed(QApplication& app, QWidget* window) {
  window->show();
  while (!window->windowHandle() || !window->windowHandle()->isExposed()) app.processEvents(QEventLoop::WaitForMoreEvents, 10);
  app.processEvents();
  return 0;
}

int bare(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(330, 170);
  new QLabel(QStringLiteral("用户"), &w);
  auto* box = new QComboBox(&w);
  box->addItems({QStringLiteral("管理员"), QStringLiteral("一般用户")});
  new QLabel(QStringLiteral("密码"), &w);
  auto* password = new QLineEdit(&w);
  password->setEchoMode(QLineEdit::Password);
  new QPushButton(QStringLiteral("确定"), &w);
  new QPushButton(QStringLiteral("退出"), &w);
  return untilExposed(app, &w);
}

int program(int argc, char** argv, const QString& folder) {
  QorvaleApp app(argc, argv);
  return StartProgram(app, folder, [&](QWidget* login) { return untilExposed(app, login); });
}

double runMs(const QString& self, const QStringList& args) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(self, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    std::fprintf(stderr, "run failed: %s\n", qPrintable(p.readAllStandardError()));
    return -1;
  }
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1 && qstrcmp(argv[1], "--bare") == 0) return bare(argc, argv);
  if (argc > 2 && qstrcmp(argv[1], "--program") == 0) return program(argc, argv, QString::fromLocal8Bit(argv[2]));

  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  CreateDatabase(dir.filePath(QStringLiteral("mysj.dw")));
  const QString self = QCoreApplication::applicationFilePath();
  QList<double> program, reference;
  for (int i = 0; i < 11; ++i) {
    reference.append(runMs(self, {QStringLiteral("--bare")}));
    program.append(runMs(self, {QStringLiteral("--program"), dir.path()}));
  }
  std::sort(program.begin(), program.end());
  std::sort(reference.begin(), reference.end());
  const double p = program.at(program.size() / 2), r = reference.at(reference.size() / 2);
  std::printf("start-up to the login window        median %6.1f ms (min %5.1f, max %5.1f)\n", p, program.first(), program.last());
  std::printf("bare Qt window with the same widgets median %6.1f ms (min %5.1f, max %5.1f)\n", r, reference.first(), reference.last());
  std::printf("ratio %.2f\n", p / r);
  return 0;
}
