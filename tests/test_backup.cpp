#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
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
    // A copy takes its source's time, so that the next backup knows it unchanged and leaves it.
    const QDateTime taken(QDate(2020, 1, 2), QTime(3, 4, 5));
    {
      QFile event(env.dir() + "/rszp/人事_救助/1/事前照片.jpg");
      QVERIFY(event.open(QIODevice::ReadWrite) && event.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    trigger(env, "N18");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("备份成功完成！")});
    const QString backup = env.dir() + "/backup";
    QCOMPARE(QFileInfo(backup + "/rszp/人事_救助/1/事前照片.jpg").lastModified(), taken);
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

  // A restore asks first, brings the backup back, and keeps everything it replaced or removed laid out
  // as a backup: restoring from that folder undoes it exactly. The connection works on the restored
  // database afterwards.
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
    write(env.dir() + "/sfz.qvd", "template changed");
    write(env.dir() + "/hszp/户事_走访/1/事前照片.jpg", "not in the backup");

    // Cancelled: nothing changes.
    env.dialogs.clear();
    env.dialogs.answers.enqueue(false);
    trigger(env, "N19");
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.first().kind, Dialogs::Kind::Question);
    QCOMPARE(env.dialogs.boxes.first().title, QStringLiteral("你确定？"));
    QVERIFY(env.dialogs.last().contains(QStringLiteral("确定要恢复吗？")));
    QCOMPARE(env.db->value("SELECT count(*) FROM 社组").toInt(), 2);

    env.dialogs.clear();
    trigger(env, "N19");
    QCOMPARE(env.dialogs.texts().mid(1), QStringList{QStringLiteral("数据恢复完成！")});
    QCOMPARE(env.db->value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("备份时"));
    QCOMPARE(read(env.dir() + "/zp/1/个人照片.jpg"), QByteArray("backed up"));
    QVERIFY(!QFile::exists(env.dir() + "/zp/9/银行卡.jpg"));
    QVERIFY(read(env.dir() + "/sfz.qvd") != QByteArray("template changed"));
    // A kind of photo that the backup does not have stays as it is.
    QCOMPARE(read(env.dir() + "/hszp/户事_走访/1/事前照片.jpg"), QByteArray("not in the backup"));

    const QString kept = env.dir() + "/backup/恢复前-20261215-103005";
    QCOMPARE(tree(kept), (QStringList{"cjz.qvd", "dbz.qvd", "hkb.qvd", "mysj.dw", "sfz.qvd", "szz.qvd",
                                      "zp/1/个人照片.jpg", "zp/9/银行卡.jpg"}));
    QCOMPARE(read(kept + "/zp/1/个人照片.jpg"), QByteArray("changed"));
    QCOMPARE(read(kept + "/sfz.qvd"), QByteArray("template changed"));
    {
      Database before(kept + "/mysj.dw");
      QCOMPARE(before.value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("备份时,后来的"));
    }
    // Nothing temporary is left anywhere.
    QCOMPARE(QDir(env.dir()).entryList({"*新-*"}, QDir::Files | QDir::Dirs | QDir::Hidden), QStringList());

    // Restoring the kept folder undoes the restore.
    const CopyOutcome undone = RestoreData(*env.db, env.dir(), QDateTime(QDate(2026, 12, 15), QTime(11, 0)), {}, kept);
    QVERIFY2(undone.failures.isEmpty(), qPrintable(undone.failures.join('\n')));
    QCOMPARE(env.db->value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("备份时,后来的"));
    QCOMPARE(tree(env.dir() + "/zp"), (QStringList{"1/个人照片.jpg", "9/银行卡.jpg"}));
    QCOMPARE(read(env.dir() + "/zp/1/个人照片.jpg"), QByteArray("changed"));
    QCOMPARE(read(env.dir() + "/sfz.qvd"), QByteArray("template changed"));
  }

  // A backup that is not whole or not ours is refused before anything is touched: the database, the
  // templates and the photos taken since stay; the message names the backup's file and does not advise
  // a restore.
  void unusableBackupTouchesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged") << "damaged" << "不是数据库文件";
    QTest::newRow("another program's database") << "foreign" << "不是 Qorvale 的数据库";
    QTest::newRow("missing") << "missing" << "文件不存在";
    QTest::newRow("template missing") << "template" << "缺少 hkb.qvd";
  }
  void unusableBackupTouchesNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    QVERIFY(env.login());
    trigger(env, "N18");
    const QString saved = env.dir() + "/backup/mysj.dw";
    if (kind == "damaged") write(saved, QByteArray(8192, 'x'));
    if (kind == "missing") QFile::remove(saved);
    if (kind == "template") QFile::remove(env.dir() + "/backup/hkb.qvd");
    if (kind == "foreign") {
      QFile::remove(saved);
      write(saved, QByteArray());
      Database(saved, Opening::Empty).exec("CREATE TABLE t (x)");
    }
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('现在的')");
    write(env.dir() + "/zp/5/个人照片.jpg", "taken since");
    env.dialogs.clear();
    trigger(env, "N19");
    QCOMPARE(env.dialogs.boxes.size(), 2);
    QCOMPARE(env.dialogs.boxes.at(1).kind, Dialogs::Kind::Error);
    const QString text = env.dialogs.last();
    QVERIFY2(text.startsWith(QStringLiteral("以下项目没有恢复成功：\n")) && text.contains(reason), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(env.dir() + "/backup")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("数据恢复")), qPrintable(text));
    QCOMPARE(env.db->value("SELECT group_concat(名称) FROM 社组").toString(), QStringLiteral("现在的"));
    QCOMPARE(read(env.dir() + "/zp/5/个人照片.jpg"), QByteArray("taken since"));
    QCOMPARE(QDir(env.dir() + "/backup").entryList({"恢复前-*"}, QDir::Dirs | QDir::Files), QStringList());
  }

  // What an interrupted backup or restore left is cleaned up by the next run and said; the data a
  // restore had already replaced stays, and is named.
  void leftoversOfInterruptedRuns() {
    TestEnv env;
    QVERIFY(env.login());
    write(env.dir() + "/mysj.dw.新-a1b2c3", "half a database");
    write(env.dir() + "/backup/mysj.dw.新-d4e5f6", "half a backup");
    write(env.dir() + "/zp.新-101010/1/个人照片.jpg", "half a folder");
    write(env.dir() + "/backup/恢复前-20261201-080000/mysj.dw", "the data before");
    write(env.dir() + "/backup/恢复前-20261201-080000/未完成", "");
    write(env.dir() + "/backup/恢复前-20261201-080000/sfz.qvd.新-g7h8i9", "half a template");
    write(env.dir() + "/备注.新-.txt", "the user's own file");
    trigger(env, "N18");
    const QString text = env.dialogs.last();
    QVERIFY2(text.startsWith(QStringLiteral("备份成功完成！\n")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("已删除上次中断时留下的临时文件")), 4);
    QVERIFY(text.contains(QStringLiteral("上次的数据恢复没有完成")));
    QVERIFY(!QFile::exists(env.dir() + "/mysj.dw.新-a1b2c3"));
    QVERIFY(!QFile::exists(env.dir() + "/backup/mysj.dw.新-d4e5f6"));
    QVERIFY(!QDir(env.dir() + "/zp.新-101010").exists());
    QCOMPARE(tree(env.dir() + "/backup/恢复前-20261201-080000"), QStringList{"mysj.dw"});
    QVERIFY(QFile::exists(env.dir() + "/备注.新-.txt"));
    // Said once.
    env.dialogs.clear();
    trigger(env, "N18");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("备份成功完成！")});
  }

  // While the copy runs, a modal progress shows from the first step and every other window waits.
  void windowsWaitWhileItRuns() {
    TestEnv env;
    QVERIFY(env.login());
    write(env.dir() + "/zp/1/个人照片.jpg", "x");
    QString modal;
    QTimer::singleShot(0, [&] {
      if (QWidget* w = QApplication::activeModalWidget()) modal = w->windowTitle() + "|" + QString::number(w->windowModality());
    });
    trigger(env, "N18");
    QCOMPARE(modal, QStringLiteral("数据备份|%1").arg(int(Qt::ApplicationModal)));
  }

  // Another program holding the database locked: the copy waits a few seconds, then says so.
  void lockIsReportedAfterAWhile() {
    TestEnv env;
    QVERIFY(env.login());
    Database other(env.dbPath());
    other.exec("BEGIN EXCLUSIVE");
    other.exec("INSERT INTO 社组 (名称) VALUES ('锁住')");
    QElapsedTimer timer;
    timer.start();
    const CopyOutcome outcome = BackupData(*env.db, env.dir());
    QVERIFY(timer.elapsed() < 20000);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY2(outcome.failures.first().startsWith(QStringLiteral("mysj.dw：数据库正被其他程序使用")), qPrintable(outcome.failures.first()));
    other.exec("ROLLBACK");
  }

  // A backup onto a full disk says so once, with what was and was not copied.
  void fullDiskIsSaidOnce() {
    TestEnv env;
    const QString backup = env.dir() + "/backup";
    QVERIFY(QDir().mkpath(backup));
    int code = -1;
    RunProgram("mount", {"-t", "tmpfs", "-o", "size=200k", "tmpfs", backup}, &code);
    QVERIFY2(code == 0, "a small disk for the backup could not be mounted (the tests run as root)");
    for (int i = 0; i < 40; ++i) write(env.dir() + QStringLiteral("/zp/%1/个人照片.jpg").arg(i), QByteArray(16 * 1024, 'p'));
    write(env.dir() + "/rszp/人事_救助/1/事前照片.jpg", QByteArray(16 * 1024, 'q'));
    const CopyOutcome outcome = BackupData(*env.db, env.dir());
    RunProgram("umount", {backup}, &code);
    QVERIFY2(outcome.failures.size() == 2, qPrintable(outcome.failures.join('\n')));
    QVERIFY2(outcome.failures.at(0).contains(QRegularExpression("^zp：磁盘空间不足：已复制 \\d+ 个文件，\\d+ 个文件没有复制$")),
             qPrintable(outcome.failures.at(0)));
    QCOMPARE(outcome.failures.at(1), QStringLiteral("rszp：磁盘已满，没有复制"));
  }

  // The steps are told from the first one on, the photo folders with a count of the files.
  void progressIsTold() {
    TestEnv env;
    for (int i = 0; i < 5; ++i) write(env.dir() + QStringLiteral("/hszp/户事_低保/%1/事前照片.jpg").arg(i), "x");
    QStringList told;
    QVERIFY(BackupData(*env.db, env.dir(), [&](const QString& item, int done, int total) {
      told.append(QStringLiteral("%1 %2/%3").arg(item).arg(done).arg(total));
    }).failures.isEmpty());
    QCOMPARE(told.first(), QStringLiteral("mysj.dw 0/1"));
    QCOMPARE(told.mid(told.indexOf("hszp 0/5")), (QStringList{"hszp 0/5", "hszp 1/5", "hszp 2/5", "hszp 3/5", "hszp 4/5", "hszp 5/5"}));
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
