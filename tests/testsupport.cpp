/*
 * Gives the test programs a complete environment and helpers that act as a person at mouse and
 * keyboard would. The variable QORVALE_TEST_SERVER sets the mode: when it is empty, TestEnv works
 * on a database file in its temporary folder, otherwise on a village made for it on the server.
 * Message boxes and file dialogs end in ScriptedDialogs, which records what was shown and hands
 * out answers queued beforehand, so no test waits for a person. The forms hold plain pointers to
 * the database, dialogs, desktop and clock of their TestEnv, which therefore have to outlive them.
 */
#include "testsupport.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/DL.h"
#include "app/MAIN.h"
#include "data/error.h"
#include "data/provisioning.h"
#include "data/schema.h"
#include "data/users.h"

void ScriptedDialogs::show(QWidget*, Kind kind, const QString& title, const QString& text) {
  boxes.append({kind, title, text});
}

bool ScriptedDialogs::ask(QWidget*, const QString& title, const QString& text, Buttons) {
  boxes.append({Kind::Question, title, text});
  // With nothing queued the answer is yes, so a test that wants a no must queue it beforehand.
  // With one false queued, the first question gets no and the second yes.
  return answers.isEmpty() ? true : answers.dequeue();
}

int ScriptedDialogs::choose(QWidget*, const QString& title, const QString& text, const QStringList& offered) {
  boxes.append({Kind::Question, title, text});
  buttons = offered;
  return choices.isEmpty() ? 0 : choices.dequeue();
}

QString ScriptedDialogs::openFileName(QWidget*, const QString& title, const QString& filter) {
  fileDialogs.append(title + QLatin1Char('|') + filter);
  // Opening and saving draw from the same queue, so a test queues the names in the order in which
  // the dialogs will appear. An empty queue gives an empty name.
  return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString& title, const QString& suggested,
                                      const QString& filter) {
  fileDialogs.append(title + QLatin1Char('|') + filter + QLatin1Char('|') + suggested);
  return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Box& b : boxes) out.append(b.text);
  return out;
}

void MakeTestDatabase(const QString& path) {
  CreateDatabase(path, {{QStringLiteral("管理员"), QString::fromLatin1(TestEnv::kAdminPassword)},
                        {QStringLiteral("一般用户"), QString::fromLatin1(TestEnv::kUserPassword)}});
}

std::optional<ServerSettings> TestServer() {
  const QString folder = qEnvironmentVariable("QORVALE_TEST_SERVER");
  if (folder.isEmpty()) return std::nullopt;
  ServerSettings s;
  s.host = folder;
  s.database = QStringLiteral("qorvale");
  // A village of its own for every test environment of every test program.
  static int made = 0;
  // The process number keeps programs that run side by side apart, the counter the environments
  // within one: process 4711 makes t4711_1, then t4711_2. Each call names a new village, so the
  // result must be kept.
  s.village = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
  return s;
}

std::unique_ptr<Database> Superuser(const ServerSettings& village) {
  ServerSettings owner = village;
  owner.user = QStringLiteral("qorvale_test");
  auto db = std::make_unique<Database>(owner, Opening::Empty);
  if (!db->logIn(QString(), qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")))) qFatal("the test server refused its owner");
  return db;
}

// Vacuums as the owner until chineseOrder, asked through the caller's own connection, returns
// something. The deadline is looked at after the question, so at least one full attempt is made;
// false means that a minute passed without a result.
bool SettleNames(Database& db, const ServerSettings& village) {
  const auto owner = Superuser(village);
  const QDeadlineTimer deadline(60000);
  for (;;) {
    owner->exec(QStringLiteral("VACUUM 人表"));
    if (!db.chineseOrder(QStringLiteral("人表"), QStringLiteral("姓名")).isEmpty()) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(200);
  }
}

void DropTableBehind(TestEnv& env, const QString& table) {
  if (!env.server) {
    env.db->exec(QStringLiteral("DROP TABLE %1").arg(quoted(table)));
    return;
  }
  // The tests of other villages run alongside on the same server. A township that one of them makes
  // reads this village's registers through its views, which a drop may not break: the table is then
  // moved out of the village's sight under another name. And the server may end a deadlock with one
  // of them by refusing the drop: the other program tries again, as a person would.
  const auto owner = Superuser(*env.server);
  const QString name = quoted(env.server->village) + QLatin1Char('.') + quoted(table);
  for (int attempt = 1;; ++attempt) {
    try {
      // A view hangs on a table through its rewrite rule: pg_depend ties the rule to the table,
      // and ev_class is the relation the rule belongs to. Rules of the table itself are left out,
      // so true means that another relation reads it, and a plain DROP TABLE would be refused.
      // Views follow a table by its id, not its name, so they survive the rename.
      if (owner->value("SELECT EXISTS (SELECT 1 FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid WHERE d.refobjid = CAST(? AS regclass) "
                       "AND r.ev_class <> d.refobjid)",
                       {name})
              .toBool())
        owner->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(name, quoted(QStringLiteral("已删_") + table)));
      else
        owner->exec(QStringLiteral("DROP TABLE ") + name);
      return;
    } catch (const Error&) {
      // Each new attempt asks about views again, so one made between the question and the drop
      // leads to the rename next time. The third failure goes to the caller, after two pauses of
      // half a second.
      if (attempt == 3) throw;
      QThread::msleep(500);
    }
  }
}

TestEnv::TestEnv(bool withDatabase) {
  server = TestServer();
  if (server && withDatabase) {
    ServerSettings owner = *server;
    owner.user = QStringLiteral("qorvale_test");
    CreateVillage(owner, qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")),
                  QString::fromLatin1(kAdminPassword), QString::fromLatin1(kUserPassword));
    QFile ini(tmp.filePath(QStringLiteral("qorvale.ini")));
    if (ini.open(QIODevice::WriteOnly))
      ini.write(QStringLiteral("[server]\nhost=%1\ndatabase=%2\nvillage=%3\n").arg(server->host, server->database, server->village).toUtf8());
  } else if (withDatabase) {
    MakeTestDatabase(dbPath());
  }
  // The sheet templates lie in the program folder, as the build puts them beside the program.
  const QDir resources(QStringLiteral(QORVALE_RESOURCES));
  for (const QString& t : resources.entryList({QStringLiteral("*.qvd")})) QFile::copy(resources.filePath(t), tmp.filePath(t));
  // A fixed day keeps results independent of when the tests run; a test that needs another sets
  // the clock itself.
  clock.set(QDate(2026, 6, 15));
  // Only connectAgain() logs in. Without a database the forms get a connection to the server or
  // the file path on which nobody has logged in.
  db = withDatabase ? connectAgain() : server ? std::make_unique<Database>(*server) : std::make_unique<Database>(dbPath());
  forms = std::make_unique<Forms>(AppContext{tmp.path(), db.get(), &dialogs, &desktop, &clock});
  if (auto* app = qobject_cast<QorvaleApp*>(QCoreApplication::instance())) app->setDialogs(&dialogs);
}

std::unique_ptr<Database> TestEnv::connectAgain() const {
  if (!server) return std::make_unique<Database>(dbPath());
  auto db = std::make_unique<Database>(*server);
  // Logged in as the administrator, as a file is open to the test before any login.
  if (!db->logIn(QStringLiteral("管理员"), QString::fromLatin1(kAdminPassword))) qFatal("the test server refused the administrator");
  return db;
}

TestEnv::~TestEnv() {
  // The forms go first, because they still point to the database.
  forms.reset();
  db.reset();
}

bool TestEnv::login(const QString& role, const QString& password) {
  // An empty password stands for the role's usual one, so an empty entry can't be tried through
  // this method.
  const QString typed = !password.isEmpty() ? password
                        : role == QStringLiteral("管理员") ? QString::fromLatin1(kAdminPassword)
                                                           : QString::fromLatin1(kUserPassword);
  forms->dlf->show();
  forms->dlf->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setCurrentText(role);
  forms->dlf->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(typed);
  press(forms->dlf->findChild<QPushButton*>(QStringLiteral("Button1")));
  return forms->mainf->isVisible();
}

QString RunProgram(const QString& program, const QStringList& args, int* exitCode, int timeoutMs, const QByteArray& input,
                   QString* errors) {
  QProcess p;
  p.start(program, args);
  if (p.waitForStarted(10000)) {
    p.write(input);
    p.closeWriteChannel();
  }
  // The second waitForStarted only confirms that the process runs. A program that never started,
  // crashed or outlasted timeoutMs reports -1, and whatever it wrote until then is still returned.
  // After a timeout the destructor of p kills it.
  const bool finished = p.waitForStarted(10000) && p.waitForFinished(timeoutMs);
  if (exitCode) *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  if (errors) *errors = QString::fromUtf8(p.readAllStandardError());
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString RunProgramPeak(const QString& program, const QStringList& args, qint64* peakKb, int* exitCode, const QByteArray& input, QString* errors) {
  // The wrapper's own children are the program alone: their peak is the program's.
  static const QString wrapper = QStringLiteral(
      "import resource, subprocess, sys\n"
      "code = subprocess.run(sys.argv[1:]).returncode\n"
      "sys.stderr.write('\\nPEAK %d\\n' % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
      "sys.exit(code)\n");
  QString said;
  // Python's argv[0] is "-c", so argv[1:] is the program with its arguments. It inherits the
  // wrapper's input and output. If a signal ends it, the wrapper still exits normally: signal 11
  // gives 245, not -1.
  const QString out = RunProgram(Python(), QStringList{QStringLiteral("-c"), wrapper, program} + args, exitCode, 180000, input, &said);
  // The wrapper writes its line last, so the last match is its own even if the program printed the
  // same text. For "warn\nPEAK 20480\n" the match is at 4, the number starts 6 further on, and
  // errors gets "warn".
  const qsizetype at = said.lastIndexOf(QStringLiteral("\nPEAK "));
  *peakKb = at < 0 ? -1 : said.mid(at + 6).trimmed().toLongLong();
  if (errors) *errors = at < 0 ? said : said.left(at);
  return out;
}

QString Python() { return QStringLiteral("/usr/bin/python3"); }

QString LibreOfficeConvert(const QString& input, const QString& format, const QString& outDir) {
  // A profile of its own, so that tests running side by side do not share one.
  QTemporaryDir profile;
  int code = -1;
  RunProgram(QStringLiteral("soffice"),
             {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
              QStringLiteral("--headless"), QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, input},
             &code);
  // The format may name a filter after a colon, and only the part before it is the file's
  // extension.
  const QString ext = format.section(QLatin1Char(':'), 0, 0);
  const QString out = outDir + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QLatin1Char('.') + ext;
  return code == 0 && QFile::exists(out) ? out : QString();
}

QByteArray PictureBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  image.save(&out, format);
  return bytes;
}

QString FixtureDir() { return QStringLiteral(QORVALE_FIXTURES); }

QString Joined(Database& db, const QString& sql, const QVariantList& params) {
  QStringList out;
  for (const QVariantList& r : db.rows(sql, params)) out.append(r.value(0).toString());
  return out.join(QLatin1Char(','));
}

QVariantList FirstRow(Database& db, const QString& sql, const QVariantList& params) {
  QVariantList row = db.rows(sql, params).value(0);
  // A null from the database can still carry a type and then doesn't equal a plain QVariant().
  // Made plain, it can be compared with an expected list.
  for (QVariant& v : row)
    if (v.isNull()) v = QVariant();
  return row;
}

void ClickRow(QTableView* grid, int row) {
  grid->selectRow(row);
  // selectRow alone sends no click. visualRect counts from the viewport, so the viewport gets the
  // click, not the grid.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
}

bool ChooseItem(QComboBox* box, const QString& text) {
  // The person works in the box's window: it is the active one.
  box->window()->activateWindow();
  if (!QTest::qWaitForWindowActive(box->window(), 1000)) return false;
  // The arrow at the right end opens the list, also on a box that shows an editable line.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
  QAbstractItemView* view = box->view();
  if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) return false;
  const int row = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (row < 0) {
    box->hidePopup();
    return false;
  }
  const QModelIndex index = box->model()->index(row, box->modelColumn());
  // Scrolled first, since an item outside the visible part would leave no area to click.
  view->scrollTo(index);
  // The list ignores a release that comes within a double-click time of its opening.
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  // The person clicks the part of the item that the list shows.
  const QPoint at = view->visualRect(index).intersected(view->viewport()->rect()).center();
  QTest::mouseMove(view->viewport(), at);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  // True means that the list closed after the click; what the choice did is for the caller to
  // check.
  return QTest::qWaitFor([&] { return !view->isVisible(); }, 2000);
}

void TypeText(QWidget* box, const QString& text) {
  for (QChar c : text) {
    // ASCII goes in as key clicks, the rest as input method commits, the way Chinese text arrives:
    // in "a新" the first is a key, the second a commit. Both are delivered at once, so the order
    // holds.
    if (c.unicode() < 128) {
      QTest::keyClick(box, c.toLatin1());
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(QString(c));
      QCoreApplication::sendEvent(box, &commit);
    }
  }
}

bool ClickMenuItem(QWidget* mainWindow, const char* menu, const char* item) {
  QMenuBar* bar = mainWindow->findChild<QMenuBar*>();
  auto* list = mainWindow->findChild<QMenu*>(QString::fromLatin1(menu));
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(list->menuAction()).center());
  if (!QTest::qWaitFor([&] { return list->isVisible(); })) return false;
  QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(mainWindow->findChild<QAction*>(QString::fromLatin1(item))).center());
  return true;
}

void Retype(QWidget* box, const QString& text) {
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  TypeText(box, text);
}

void press(QAbstractButton* button) {
  // QVERIFY2 leaves only this function: the failure is recorded and the null button not clicked,
  // but the calling test runs on.
  QVERIFY2(button, "no such button");
  QTest::mouseClick(button, Qt::LeftButton);
}

bool CellShowsRed(QTableView* grid, const QImage& viewport, const QModelIndex& cell) {
  const QRect r = grid->visualRect(cell);
  for (int x = r.left(); x < r.right(); ++x)
    for (int y = r.top(); y < r.bottom(); ++y) {
      const QColor c(viewport.pixel(x, y));
      // One such pixel is enough, so thin red text counts. The limits are exclusive: (255, 0, 0)
      // passes, (200, 0, 0) doesn't.
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}
