#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "app/MAIN.h"
#include "app/backup.h"
#include "testsupport.h"

namespace {

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

QByteArray read(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QStringList tree(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

}  // namespace

// Backup and restore through the menu of the main window, as the administrator uses them.
class TestBackup : public QObject {
  Q_OBJECT

  static void trigger(TestEnv& env, const char* item) { env.forms->mainf->findChild<QAction*>(QString::fromLatin1(item))->trigger(); }

 private Q_SLOTS:
  // The first backup makes the folder; a second one replaces what the first left, photo folders
  // mirrored; a missing photo folder is skipped; the working directory never changes.
  void backupReplacesTheEarlierOne() {
    TestEnv env;
    QVERIFY(env.login());
    const QString cwd = QDir::currentPath();
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社')");
    write(env.dir() + "/zp/1/个人照片.jpg", "one");
    write(env.dir() + "/zp/2/银行卡.jpg", "two");
    write(env.dir() + "/rszp/人事_救助/1/事前照片.jpg", "event");
    trigger(env, "N18");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("备份成功完成！")});
    const QString backup = env.dir() + "/backup";
    QCOMPARE(tree(backup + "/zp"), (QStringList{"1/个人照片.jpg", "2/银行卡.jpg"}));
    QVERIFY(!QDir(backup + "/hszp").exists());
    for (const char* t : {"cjz.qvd", "dbz.qvd", "hkb.qvd", "sfz.qvd", "szz.qvd"}) QVERIFY2(QFile::exists(backup + "/" + t), t);
    {
      Database copy(backup + "/mysj.dw");
      QCOMPARE(copy.value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("一社"));
    }

    env.db->exec("INSERT INTO 社组 (名称) VALUES ('二社')");
    QFile::remove(env.dir() + "/zp/2/银行卡.jpg");
    QDir(env.dir() + "/zp/2").removeRecursively();
    write(env.dir() + "/zp/1/个人照片.jpg", "one, retaken");
    write(env.dir() + "/zp/3/身份证正面.jpg", "three");
    env.dialogs.clear();
    trigger(env, "N18");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("备份成功完成！")});
    QCOMPARE(tree(backup + "/zp"), (QStringList{"1/个人照片.jpg", "3/身份证正面.jpg"}));
    QVERIFY(!QDir(backup + "/zp/2").exists());
    QCOMPARE(read(backup + "/zp/1/个人照片.jpg"), QByteArray("one, retaken"));
    {
      Database copy(backup + "/mysj.dw");
      QCOMPARE(copy.value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("一社,二社"));
    }
    QCOMPARE(QDir::currentPath(), cwd);
  }

  // A restore brings the backup back and keeps the database it replaced, so that it can be undone;
  // the connection works on the restored database afterwards.
  void restoreIsUndoable() {
    TestEnv env;
    env.clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 30, 5)));
    QVERIFY(env.login());
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('备份时')");
    write(env.dir() + "/zp/1/个人照片.jpg", "backed up");
    trigger(env, "N18");
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('后来的')");
    write(env.dir() + "/zp/1/个人照片.jpg", "changed");
    write(env.dir() + "/zp/9/银行卡.jpg", "added later");
    env.dialogs.clear();
    trigger(env, "N19");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("数据恢复完成！")});
    QCOMPARE(env.db->value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("备份时"));
    QCOMPARE(read(env.dir() + "/zp/1/个人照片.jpg"), QByteArray("backed up"));
    QVERIFY(!QFile::exists(env.dir() + "/zp/9/银行卡.jpg"));
    Database before(env.dir() + "/backup/恢复前-20261215-103005.dw");
    QCOMPARE(before.value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("备份时,后来的"));
    // Nothing temporary is left beside the database.
    QCOMPARE(QDir(env.dir()).entryList({"*新-*"}, QDir::Files | QDir::Hidden), QStringList());
  }

  // A damaged backup is not restored: the database stays as it was and the message names the cause.
  void damagedBackupIsRefused() {
    TestEnv env;
    QVERIFY(env.login());
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('现在的')");
    write(env.dir() + "/backup/mysj.dw", QByteArray(8192, 'x'));
    trigger(env, "N19");
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QVERIFY2(env.dialogs.last().startsWith(QStringLiteral("以下项目没有恢复成功：\nmysj.dw：")), qPrintable(env.dialogs.last()));
    QCOMPARE(env.db->value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("现在的"));
  }

  // The photo folders are copied with a count of the files, which the window's progress dialog shows.
  void progressIsTold() {
    TestEnv env;
    for (int i = 0; i < 5; ++i) write(env.dir() + QStringLiteral("/hszp/户事_低保/%1/事前照片.jpg").arg(i), "x");
    QStringList told;
    QVERIFY(BackupData(*env.db, env.dir(), [&](const QString& item, int done, int total) {
      told.append(QStringLiteral("%1 %2/%3").arg(item).arg(done).arg(total));
    }).isEmpty());
    QCOMPARE(told, (QStringList{"hszp 1/5", "hszp 2/5", "hszp 3/5", "hszp 4/5", "hszp 5/5"}));
  }

  // The same without windows, for a scheduled backup: the exit code says whether it worked.
  void adminBackupAndRestore() {
    TestEnv env;
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社')");
    int code = -1;
    QVERIFY(RunProgram(tool, {"backup", env.dir()}, &code).contains(QStringLiteral("备份成功完成！")));
    QCOMPARE(code, 0);
    env.db->exec("DELETE FROM 社组");
    RunProgram(tool, {"restore", env.dir()}, &code);
    QCOMPARE(code, 0);
    env.db->close();
    QCOMPARE(env.db->value("SELECT count(*) FROM 社组").toInt(), 1);
    QFile::remove(env.dir() + "/backup/sfz.qvd");
    RunProgram(tool, {"restore", env.dir()}, &code);
    QCOMPARE(code, 1);
  }
};

QORVALE_TEST_MAIN(TestBackup)
#include "test_backup.moc"
