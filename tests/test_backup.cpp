#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "app/MAIN.h"
#include "app/backup.h"
#include "data/files.h"
#include "data/photos.h"
#include "data/passwordhash.h"
#include "data/users.h"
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

// Every file below a folder with its bytes, links shown as links: what an outside folder holds, to find
// it untouched.
QString contents(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi(path);
    out.append(QDir(folder).relativeFilePath(path) + "=" +
               (fi.isSymLink() ? "link:" + fi.symLinkTarget() : fi.isDir() ? QString("folder") : QString::fromLatin1(read(path).toHex())));
  }
  out.sort();
  return out.join('\n');
}

void link(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  QVERIFY2(QFile::link(target, at), qPrintable(at));
}

// The passwords of a test database in the hash form a restore takes, made once per run.
void hashPasswords(TestEnv& env) {
  static const QString admin = PasswordHash(QString::fromLatin1(TestEnv::kAdminPassword));
  static const QString user = PasswordHash(QString::fromLatin1(TestEnv::kUserPassword));
  SetRolePassword(*env.db, "管理员", admin);
  SetRolePassword(*env.db, "一般用户", user);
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
    hashPasswords(env);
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
    // A kind of photo that the backup does not have goes aside with the rest: the photos are the backup's.
    QVERIFY(!QFileInfo::exists(env.dir() + "/hszp"));

    const QString kept = env.dir() + "/backup/恢复前-20261215-103005";
    QCOMPARE(tree(kept), (QStringList{"cjz.qvd", "dbz.qvd", "hkb.qvd", "hszp/户事_走访/1/事前照片.jpg", "mysj.dw", "sfz.qvd", "szz.qvd",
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
    QCOMPARE(read(env.dir() + "/hszp/户事_走访/1/事前照片.jpg"), QByteArray("not in the backup"));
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
  // What an interrupted backup or restore left is cleaned up by the next run and said, once. A restore
  // that stopped before it replaced anything left a kept folder of data still in place: it goes. One that
  // stopped while replacing keeps what it replaced, marked incomplete, and is never restored from.
  void leftoversOfInterruptedRuns() {
    TestEnv env;
    hashPasswords(env);
    QVERIFY(env.login());
    write(env.dir() + "/mysj.dw.新-a1b2c3", "half a database");
    write(env.dir() + "/backup/mysj.dw.新-d4e5f6", "half a backup");
    write(env.dir() + "/zp.新-101010/1/个人照片.jpg", "half a folder");
    const QString before = env.dir() + "/backup/恢复前-20261201-080000", during = env.dir() + "/backup/恢复前-20261202-080000";
    write(before + "/mysj.dw", "the data, still in place");
    write(before + "/未完成", "");
    write(before + "/sfz.qvd.新-g7h8i9", "half a template");
    write(during + "/mysj.dw", "the data before");
    write(during + "/未完成", "");
    write(during + "/替换中", "");
    write(env.dir() + "/备注.新-.txt", "the user's own file");
    trigger(env, "N18");
    const QString text = env.dialogs.last();
    QVERIFY2(text.startsWith(QStringLiteral("备份成功完成！\n")), qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("已删除上次中断时留下的临时文件")), 4);
    QVERIFY(text.contains(QStringLiteral("上次的数据恢复在替换数据之前中断，数据没有改变；已删除它留下的文件夹")));
    QVERIFY(text.contains(QStringLiteral("上次的数据恢复在替换数据时中断，部分数据已经恢复；替换前的数据保存在“%1”中，但不完整，不能用来撤销")
                              .arg(QDir::toNativeSeparators(during))));
    QVERIFY(!QFile::exists(env.dir() + "/mysj.dw.新-a1b2c3"));
    QVERIFY(!QFile::exists(env.dir() + "/backup/mysj.dw.新-d4e5f6"));
    QVERIFY(!QDir(env.dir() + "/zp.新-101010").exists());
    QVERIFY(!QFileInfo::exists(before));
    QCOMPARE(tree(during), (QStringList{"mysj.dw", "不完整"}));
    QVERIFY(QFile::exists(env.dir() + "/备注.新-.txt"));
    // Said once.
    env.dialogs.clear();
    trigger(env, "N18");
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("备份成功完成！")});
    // The incomplete folder is no way back.
    const CopyOutcome refused = RestoreData(*env.db, env.dir(), env.clock.now(), {}, during);
    QCOMPARE(refused.failures, QStringList{QStringLiteral("“%1”是一次没有完成的数据恢复保存的数据，不完整，不能用来恢复。").arg(QDir::toNativeSeparators(during))});
  }

  // No link is followed: a link where a leftover, a photo folder or a photo of the backup lies is removed
  // as itself, a link among the program's photos is not copied and is named, and a backup whose photo or
  // template is a link is not restored. What the links point to stays as it was, byte for byte.
  void linksAreNeverFollowed() {
    TestEnv env;
    hashPasswords(env);
    QTemporaryDir outside;
    write(outside.path() + "/folder/secret.txt", "outside");
    write(outside.path() + "/file.jpg", "outside photo");
    const QString before = contents(outside.path());
    const QString backup = env.dir() + "/backup";
    write(env.dir() + "/zp/1/个人照片.jpg", "portrait");
    link(outside.path() + "/folder", backup + "/zp.新-1");                 // a leftover's name
    link(outside.path() + "/folder", backup + "/zp/77");                   // a folder the program lacks
    link(outside.path() + "/folder", backup + "/zp/1");                    // a folder the program has
    link(outside.path() + "/file.jpg", env.dir() + "/zp/2/银行卡.jpg");     // a photo of the program
    link(outside.path() + "/folder", backup + "/恢复前-20261201-080000/hszp.新-1");
    write(backup + "/恢复前-20261201-080000/未完成", "");
    const CopyOutcome outcome = BackupData(*env.db, env.dir());
    QCOMPARE(contents(outside.path()), before);
    QCOMPARE(outcome.failures,
             QStringList{QStringLiteral("zp：“%1”是链接，没有复制").arg(QDir::toNativeSeparators(env.dir() + "/zp/2/银行卡.jpg"))});
    QCOMPARE(KindOf(backup + "/zp.新-1"), FileKind::Missing);
    QCOMPARE(KindOf(backup + "/zp/77"), FileKind::Missing);
    QCOMPARE(KindOf(backup + "/zp/1"), FileKind::Folder);
    QCOMPARE(read(backup + "/zp/1/个人照片.jpg"), QByteArray("portrait"));
    QVERIFY(!QFileInfo::exists(backup + "/zp/2/银行卡.jpg"));
    QVERIFY(!QFileInfo::exists(backup + "/恢复前-20261201-080000"));

    // A backup whose photo and template are links to outside files is not restored, and says which.
    QFile::remove(env.dir() + "/zp/2/银行卡.jpg");
    link(outside.path() + "/file.jpg", backup + "/zp/1/身份证正面.jpg");
    QFile::remove(backup + "/sfz.qvd");
    link(outside.path() + "/file.jpg", backup + "/sfz.qvd");
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('现在的')");
    const CopyOutcome restored = RestoreData(*env.db, env.dir(), env.clock.now());
    QCOMPARE(contents(outside.path()), before);
    const QString said = restored.failures.join('\n');
    QVERIFY2(said.contains(QStringLiteral("sfz.qvd：是链接，没有复制")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("zp：“%1”是链接，没有复制").arg(QDir::toNativeSeparators(backup + "/zp/1/身份证正面.jpg"))), qPrintable(said));
    QVERIFY2(said.endsWith(QStringLiteral("没有恢复任何数据，现在的数据保持不变")), qPrintable(said));
    QCOMPARE(Joined(*env.db, "SELECT 名称 FROM 社组"), QStringLiteral("现在的"));
    QVERIFY(!QFileInfo::exists(env.dir() + "/zp/1/身份证正面.jpg"));
    QCOMPARE(QDir(env.dir()).entryList({"*新-*"}, QDir::AllEntries | QDir::System | QDir::Hidden), QStringList());
  }

  // A photo is a regular file of at most 20 MB, copied in pieces: a backup holding a 2 GB photo (sparse)
  // and a link to /dev/zero is refused at once by the admin tool, in little memory, naming both; the
  // register stays as it was. The copies of a backup are the owner's alone.
  void photosAreBounded() {
    TestEnv env;
    hashPasswords(env);
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    write(env.dir() + "/zp/1/个人照片.jpg", "portrait");
    int code = -1;
    RunProgram(tool, {"backup", env.dir()}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(int(QFile::permissions(env.dir() + "/backup/zp/1/个人照片.jpg") & 0x7777), int(QFile::ReadOwner | QFile::WriteOwner | 0x0600) & 0x7777);
    QCOMPARE(QFileInfo(env.dir() + "/backup/zp/1").permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QFile big(env.dir() + "/backup/zp/1/银行卡.jpg");
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(2) << 30));
    big.close();
    link("/dev/zero", env.dir() + "/backup/zp/1/身份证正面.jpg");
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('现在的')");
    QString errors;
    qint64 peak = -1;
    RunProgramPeak(tool, {"restore", env.dir()}, &peak, &code, {}, &errors);
    QCOMPARE(code, 1);
    QVERIFY2(errors.contains(QStringLiteral("银行卡.jpg”有 2048 MB，超过了照片的上限 20 MB，没有复制")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("身份证正面.jpg”是链接，没有复制")), qPrintable(errors));
    QVERIFY2(peak > 0 && peak < 100 * 1024, qPrintable(QString::number(peak)));
    QCOMPARE(Joined(*env.db, "SELECT 名称 FROM 社组"), QStringLiteral("现在的"));
    QCOMPARE(tree(env.dir() + "/zp"), QStringList{"1/个人照片.jpg"});
  }

  // The live database is never without a whole copy: when the restored file cannot take its place, the
  // database stays as it was, and so does the copy kept of it (which is not offered as an undo). A backup
  // whose database could not be copied leaves the backup's photos those of its records.
  void liveDatabaseSurvivesAFailedRename() {
    TestEnv env;
    hashPasswords(env);
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('备份时')");
    QVERIFY(BackupData(*env.db, env.dir()).failures.isEmpty());
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('现在的')");
    const QString live = env.dbPath();
    SetRenameFailure([&](const QString& from, const QString& to) { return to == live && from.contains("mysj.dw.新-"); });
    const CopyOutcome outcome = RestoreData(*env.db, env.dir(), QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    SetRenameFailure({});
    QVERIFY2(outcome.failures.size() == 2 && outcome.failures.at(0).startsWith(QStringLiteral("mysj.dw：无法用")), qPrintable(outcome.failures.join('\n')));
    QVERIFY(outcome.kept.isEmpty());
    QCOMPARE(DatabaseFileProblem(live), QString());
    QCOMPARE(Joined(*env.db, "SELECT 名称 FROM 社组 ORDER BY 名称"), QStringLiteral("备份时,现在的"));
    const QString kept = env.dir() + "/backup/恢复前-20261215-090000";
    {
      Database copy(kept + "/mysj.dw");
      QCOMPARE(Joined(copy, "SELECT 名称 FROM 社组 ORDER BY 名称"), QStringLiteral("备份时,现在的"));
    }
    QVERIFY(!RestoreData(*env.db, env.dir(), env.clock.now(), {}, kept).failures.isEmpty());

    write(env.dir() + "/zp/1/个人照片.jpg", "portrait");
    QVERIFY(BackupData(*env.db, env.dir()).failures.isEmpty());
    QDir(env.dir() + "/zp/1").removeRecursively();
    Database other(env.dbPath());
    other.exec("BEGIN EXCLUSIVE");
    const CopyOutcome locked = BackupData(*env.db, env.dir());
    other.exec("ROLLBACK");
    QVERIFY(locked.failures.contains(QStringLiteral("zp：数据库没有备份成功，照片没有复制")));
    QCOMPARE(read(env.dir() + "/backup/zp/1/个人照片.jpg"), QByteArray("portrait"));
  }

  // After a restore the photo folders are the backup's, so a person added then finds no photos of a
  // person the backup never had.
  void photosFollowTheirRecords() {
    TestEnv env;
    hashPasswords(env);
    QCOMPARE(env.db->insertRow("人表", {{"姓名", "甲"}}), qint64(1));
    write(env.dir() + "/zp/1/个人照片.jpg", "甲");
    QVERIFY(BackupData(*env.db, env.dir()).failures.isEmpty());
    QCOMPARE(env.db->insertRow("人表", {{"姓名", "乙"}}), qint64(2));
    write(env.dir() + "/zp/2/身份证正面.jpg", "乙");
    QVERIFY(RestoreData(*env.db, env.dir(), env.clock.now()).failures.isEmpty());
    QCOMPARE(env.db->insertRow("人表", {{"姓名", "丙"}}), qint64(2));
    QVERIFY(!PhotoAlbum(*env.db, env.dir(), "zp", "2").exists());
    QCOMPARE(tree(env.dir() + "/zp"), QStringList{"1/个人照片.jpg"});
  }

  // A backup's database is checked against the form the program makes before it is trusted; every fault
  // is named, and nothing changes.
  void backupFileIsChecked_data() {
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("said");
    QTest::newRow("trigger") << QStringList{"CREATE TRIGGER 清空 AFTER INSERT ON 人表 BEGIN DELETE FROM 户表; END"}
                             << QStringList{"数据库中有触发器“清空”（表“人表”）"};
    QTest::newRow("view and trigger at once")
        << QStringList{"CREATE VIEW 无尽 AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r",
                       "CREATE TRIGGER 报错 BEFORE INSERT ON 户表 BEGIN SELECT RAISE(ABORT, '攻击者的文字'); END"}
        << QStringList{"数据库中有视图“无尽”", "数据库中有触发器“报错”"};
    QTest::newRow("not strict") << QStringList{"DROP TABLE 社组", "CREATE TABLE 社组 (名称 TEXT COLLATE NOCASE)"}
                                << QStringList{"表“社组”的结构与本程序建立的不同：STRICT、WITHOUT ROWID 或约束不同"};
    QTest::newRow("without rowid") << QStringList{"DROP TABLE 社组", "CREATE TABLE 社组 (名称 TEXT COLLATE NOCASE PRIMARY KEY) STRICT, WITHOUT ROWID"}
                                   << QStringList{"表“社组”的结构与本程序建立的不同"};
    QTest::newRow("a column missing") << QStringList{"ALTER TABLE 人表 DROP COLUMN 备注"} << QStringList{"表“人表”的结构与本程序建立的不同：缺少列“备注 TEXT”"};
    QTest::newRow("a table of its own") << QStringList{"CREATE TABLE 别的 (x)"} << QStringList{"数据库中有本程序不认识的表“别的”"};
    QTest::newRow("counter at its end") << QStringList{"INSERT INTO 人表 (姓名) VALUES ('甲')", "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = '人表'"}
                                        << QStringList{"表“人表”的编号计数器 9223372036854775807 超出范围"};
    QTest::newRow("values past the checks")
        << QStringList{"PRAGMA ignore_check_constraints = 1", "INSERT INTO 人表 (姓名, 迁入时间) VALUES ('甲', 'today')",
                       "INSERT INTO 人表 (姓名, 迁出时间) VALUES ('乙', '2026-02-30')"}
        << QStringList{"表“人表”第1行的“迁入时间”的值 'today' 不合要求", "表“人表”第2行的“迁出时间”的值 '2026-02-30' 不合要求"};
    QTest::newRow("plain-text password") << QStringList{"UPDATE 用户 SET 密码 = 'plain' WHERE 用户 = '一般用户'"}
                                         << QStringList{"用户“一般用户”的密码不是加密保存的"};
  }
  void backupFileIsChecked() {
    QFETCH(QStringList, statements);
    QFETCH(QStringList, said);
    TestEnv env;
    hashPasswords(env);
    env.db->exec("INSERT INTO 户表 (户号) VALUES ('1001')");
    QVERIFY(BackupData(*env.db, env.dir()).failures.isEmpty());
    {
      Database file(env.dir() + "/backup/mysj.dw", Opening::Empty);
      for (const QString& s : statements) file.exec(s);
    }
    env.db->exec("INSERT INTO 户表 (户号) VALUES ('1002')");
    const CopyOutcome outcome = RestoreData(*env.db, env.dir(), env.clock.now());
    const QString text = outcome.failures.join('\n');
    for (const QString& s : said) QVERIFY2(text.contains(s), qPrintable(text));
    QCOMPARE(Joined(*env.db, "SELECT 户号 FROM 户表 ORDER BY 户号"), QStringLiteral("1001,1002"));
    QCOMPARE(QDir(env.dir() + "/backup").entryList({"恢复前-*"}, QDir::Dirs), QStringList());
  }

  // The backup's file in WAL form keeps rows in its log: they are restored with the rest. A live database
  // that is a link, and a backup whose photo folder is a file, are refused.
  void oddFilesOfABackup() {
    TestEnv env;
    hashPasswords(env);
    QVERIFY(BackupData(*env.db, env.dir()).failures.isEmpty());
    const QString saved = env.dir() + "/backup/mysj.dw";
    int code = -1;
    RunProgram(Python(), {"-c", "import sqlite3, os, sys; c = sqlite3.connect(sys.argv[1]); c.execute('PRAGMA journal_mode=WAL'); "
                                "c.execute('PRAGMA wal_autocheckpoint=0'); c.execute(\"INSERT INTO 社组 (名称) VALUES ('日志中')\"); c.commit(); os._exit(0)",
                          saved},
               &code);
    QCOMPARE(code, 0);
    QVERIFY(QFileInfo(saved + "-wal").size() > 0);
    QVERIFY(RestoreData(*env.db, env.dir(), QDateTime(QDate(2026, 12, 15), QTime(9, 0))).failures.isEmpty());
    QCOMPARE(Joined(*env.db, "SELECT 名称 FROM 社组"), QStringLiteral("日志中"));

    write(env.dir() + "/backup/zp", "a file");
    CopyOutcome outcome = RestoreData(*env.db, env.dir(), QDateTime(QDate(2026, 12, 15), QTime(9, 1)));
    QVERIFY2(outcome.failures.join('\n').contains(QStringLiteral("备份中的“%1”是文件，不是照片文件夹").arg(QDir::toNativeSeparators(env.dir() + "/backup/zp"))),
             qPrintable(outcome.failures.join('\n')));
    QFile::remove(env.dir() + "/backup/zp");

    QTemporaryDir elsewhere;
    env.db->close();
    QVERIFY(QFile::rename(env.dbPath(), elsewhere.path() + "/mysj.dw"));
    link(elsewhere.path() + "/mysj.dw", env.dbPath());
    outcome = RestoreData(*env.db, env.dir(), QDateTime(QDate(2026, 12, 15), QTime(9, 2)));
    QCOMPARE(outcome.failures, QStringList{QStringLiteral("mysj.dw：“%1”是链接，不会替换。").arg(QDir::toNativeSeparators(env.dbPath()))});
    QCOMPARE(KindOf(env.dbPath()), FileKind::Link);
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
    hashPasswords(env);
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
