#include "app/qorvaleapp.h"

#include <optional>

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QTranslator>

#include "app/DL.h"
#include "app/ccsy.h"
#include "app/datafolder.h"
#include "app/forms.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/error.h"
#include "data/serversettings.h"
#include "widgets/apptitle.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"
#include "widgets/form.h"

namespace {

// Password boxes mask each character with "*".
class QorvaleStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

}  // namespace

// The pictures are compiled into the core library, which is static: its resources must be
// registered by hand.
static void initResources() { Q_INIT_RESOURCE(resources); }

QorvaleApp::QorvaleApp(int& argc, char** argv) : QApplication(argc, argv) {
  initResources();
  setApplicationName(kAppTitle);
  setWindowIcon(QIcon(QStringLiteral(":/qorvale.png")));
  setQuitOnLastWindowClosed(false);
  setStyle(new QorvaleStyle);
  // Qt's own Chinese texts, so that standard buttons and dialogs say 确定, 取消, 打开 …
  auto* qt = new QTranslator(this);
  if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(qt);
}

bool QorvaleApp::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const UnknownOutcome& e) {
    report(e.text());
    // What the window shows may no longer be what is stored.
    if (auto* form = qobject_cast<Form*>(activeWindow())) form->reload();
  } catch (const Error& e) {
    report(e.text());
  } catch (const std::exception& e) {
    report(QString::fromUtf8(e.what()));
  }
  return true;
}

void QorvaleApp::report(const QString& text) {
  if (dialogs_) dialogs_->error(activeWindow(), text);
}

int StartProgram(QorvaleApp& app, const QString& folder, const std::function<int(QWidget* login)>& run) {
  QtDialogs dialogs;
  Clock clock;
  app.setDialogs(&dialogs);
  const auto done = qScopeGuard([&] { app.setDialogs(nullptr); });
  // The sheet templates come from the program's shared files the first time.
  if (const QStringList missing = ProvideTemplates(folder); !missing.isEmpty())
    dialogs.error(nullptr, QStringLiteral("找不到打印用的模板 %1：打印证件时会出错。请重新安装本程序。").arg(missing.join(QStringLiteral("、"))));
  // A folder without a register: the first-run window makes one, or the program ends.
  if (!HoldsRegister(folder)) {
    Tccsyf first(folder, &dialogs, &clock);
    if (first.exec() != QDialog::Accepted) return 0;
  }
  // qorvale.ini in the data folder names a server; without it the register is the folder's file.
  std::optional<ServerSettings> server;
  try {
    server = ReadServerSettings(folder);
  } catch (const Error& e) {
    dialogs.error(nullptr, e.text());
    return 1;
  }
  Database db = server ? Database(*server) : Database(folder + QStringLiteral("/mysj.dw"));
  SystemDesktop desktop;
  Forms forms(AppContext{folder, &db, &dialogs, &desktop, &clock});
  return run(forms.dlf.get());
}
