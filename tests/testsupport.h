#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "app/forms.h"
#include "app/qorvaleapp.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/serversettings.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"

class QAbstractButton;
class QComboBox;
class QImage;
class QModelIndex;
class QTableView;

// Records every box and answers questions and file dialogs from queues.
class ScriptedDialogs : public Dialogs {
 public:
  struct Box {
    Kind kind;
    QString title;
    QString text;
  };

  void show(QWidget* parent, Kind kind, const QString& title, const QString& text) override;
  bool ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override;
  int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override;
  QString openFileName(QWidget* parent, const QString& title, const QString& filter) override;
  QString saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                       const QString& filter) override;

  // The texts of the boxes shown so far, and clearing them.
  QStringList texts() const;
  QString last() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
  void clear() { boxes.clear(); }

  QList<Box> boxes;
  QQueue<bool> answers;     // for ask(); an empty queue answers yes
  QQueue<int> choices;      // for choose(): the button's index; an empty queue chooses the first
  QStringList buttons;      // the buttons of the last choose()
  QQueue<QString> files;    // for the file dialogs; an empty queue cancels
  QStringList fileDialogs;  // "title|filter|suggested" of each file dialog asked
};

class RecordingDesktop : public Desktop {
 public:
  bool openDocument(const QString& path) override {
    opened.append(path);
    return canOpen;
  }
  bool startProgram(const QString& name) override {
    started.append(name);
    return false;
  }
  QStringList opened, started;
  bool canOpen = true;
};

// A temporary program folder with a fresh database, the sheet templates and the whole window
// registry on it. The two
// roles' passwords are stored as plain text so that setting up costs no key derivation; the first
// login replaces them.
class TestEnv {
 public:
  static constexpr const char* kAdminPassword = "admin-Pass1";
  static constexpr const char* kUserPassword = "user-Pass2";

  explicit TestEnv(bool withDatabase = true);
  ~TestEnv();

  QString dir() const { return tmp.path(); }
  QString dbPath() const { return tmp.path() + QStringLiteral("/mysj.dw"); }
  // The register as the admin tool names it (the database file, or on a server the program folder with
  // qorvale.ini), and what the tool then reads from standard input (the administrator's password).
  QString registerArgument() const { return server ? dir() : dbPath(); }
  QByteArray adminInput() const { return server ? QByteArray(kAdminPassword) + '\n' : QByteArray(); }
  // Another PC's connection to the same register, set up as the administrator.
  std::unique_ptr<Database> connectAgain() const;
  // Logs in through the login window; true when the main window came up.
  bool login(const QString& role = QStringLiteral("管理员"), const QString& password = QString());

  QTemporaryDir tmp;
  std::optional<ServerSettings> server;  // the village on the test server, in a run on PostgreSQL
  ScriptedDialogs dialogs;
  RecordingDesktop desktop;
  Clock clock;
  std::unique_ptr<Database> db;
  std::unique_ptr<Forms> forms;
};

// Drops a table as another program would behind the program's back: the file's own connection, or on
// a server its superuser (the village's accounts own no table).
void DropTableBehind(TestEnv& env, const QString& table);

// The throwaway server of a run on PostgreSQL (the environment's QORVALE_TEST_SERVER names its socket
// folder), with a new village name at each call; none in a run on SQLite files.
std::optional<ServerSettings> TestServer();
// The test server's superuser, connected with the village's schema first in its search path.
std::unique_ptr<Database> Superuser(const ServerSettings& village);

// On a server: vacuums 人表 as its owner until the names are read from their index, as a register at
// rest is; the tests of other villages running alongside may hold back the rows' settling for a
// while. False when that took over a minute.
bool SettleNames(Database& db, const ServerSettings& village);

// Makes a database file at the path with both roles (plain-text passwords as above).
void MakeTestDatabase(const QString& path);

// Runs a program to its end; gives its standard output and sets the exit code (-1: did not run) and,
// when asked, its standard error.
QString RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr, int timeoutMs = 180000,
                   const QByteArray& input = {}, QString* errors = nullptr);
// Runs a program as RunProgram does and tells the most memory it held at once, in KiB (-1: unknown).
QString RunProgramPeak(const QString& program, const QStringList& args, qint64* peakKb, int* exitCode, const QByteArray& input = {},
                       QString* errors = nullptr);
// Debian's own Python, which has the packaged spreadsheet modules.
QString Python();
// Converts a file with LibreOffice headless ("csv", "xls", "xlsx", "pdf", …) into `outDir`; gives the
// path of the result, or an empty string when LibreOffice failed.
QString LibreOfficeConvert(const QString& input, const QString& format, const QString& outDir);
// The folder of the test fixtures and scripts.
// A picture as the bytes of a file of the format.
QByteArray PictureBytes(const QImage& image, const char* format = "JPG");
QString FixtureDir();

// The values of a select's first column, in the order the select gives them, joined by ",".
QString Joined(Database& db, const QString& sql, const QVariantList& params = {});

// The first row of a select, with every empty value as an invalid QVariant, for comparisons.
QVariantList FirstRow(Database& db, const QString& sql, const QVariantList& params = {});

// Clicks a grid row as a user would: the row becomes current, then the cell is clicked.
void ClickRow(QTableView* grid, int row);

// Chooses an item of a drop-down list as a user does: a mouse click on the box opens the list, and a
// click on the item chooses it. False when the list did not open, has no such item or stayed open;
// what the window made of the choice is for the caller to check.
bool ChooseItem(QComboBox* box, const QString& text);

// Chooses an item of the main window's menu as a clerk does: the menu opened by a click on the menu
// bar, then a click on the item. False when the menu did not open.
bool ClickMenuItem(QWidget* mainWindow, const char* menu, const char* item);

// Types text into a box as a user does: Latin text key by key, Chinese as an input method commits it.
void TypeText(QWidget* box, const QString& text);

// Replaces what a box holds as a user does: Ctrl+A, then typing.
void Retype(QWidget* box, const QString& text);

// Whether the cell, in a picture of the grid's viewport, shows red text.
bool CellShowsRed(QTableView* grid, const QImage& viewport, const QModelIndex& cell);

// Presses a button as a user would, so that an exception takes the application's error path.
void press(QAbstractButton* button);

// The main of a test executable: the application object is the program's own.
#define QORVALE_TEST_MAIN(TestObject)        \
  int main(int argc, char** argv) {          \
    QorvaleApp app(argc, argv);              \
    TestObject tc;                           \
    QTEST_SET_MAIN_SOURCE_PATH               \
    return QTest::qExec(&tc, argc, argv);    \
  }
