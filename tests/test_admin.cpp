#include <QProcess>
#include <QRegularExpression>

#include "app/passwordhash.h"
#include "data/users.h"
#include "testsupport.h"

// The starter-database tool, run as a program.
class TestAdmin : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  static QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin"); }

  static int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
    QProcess p;
    p.start(tool(), args);
    p.waitForFinished(120000);
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

 private Q_SLOTS:
  void newDatabaseWithPrintedPasswords() {
    const QString path = tmp.filePath(QStringLiteral("a.dw"));
    QString out;
    QCOMPARE(run({QStringLiteral("newdb"), path}, &out), 0);
    const auto admin = QRegularExpression(QStringLiteral("管理员密码：(\\S+)")).match(out);
    const auto user = QRegularExpression(QStringLiteral("一般用户密码：(\\S+)")).match(out);
    QVERIFY2(admin.hasMatch() && user.hasMatch(), qPrintable(out));
    QVERIFY(admin.captured(1) != user.captured(1));
    Database db(path);
    const QString stored = RolePasswords(db, QStringLiteral("管理员")).value(0);
    QVERIFY(IsPasswordHash(stored) && PasswordMatches(stored, admin.captured(1)));
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("一般用户")).value(0), user.captured(1)));
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表")).toInt(), 0);
    QVERIFY(!stored.contains(admin.captured(1)));

    // Never over an existing file.
    QString err;
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(run({QStringLiteral("newdb"), path}, nullptr, &err) != 0);
    QVERIFY(err.contains(QStringLiteral("已经存在")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  void demoDataWithGivenPasswords() {
    const QString path = tmp.filePath(QStringLiteral("demo.dw"));
    QString out;
    QCOMPARE(run({QStringLiteral("newdb"), path, QStringLiteral("--admin-password"), QStringLiteral("a1"),
                  QStringLiteral("--user-password"), QStringLiteral("u1"), QStringLiteral("--demo")},
                 &out),
             0);
    QVERIFY(!out.contains(QStringLiteral("密码：")));
    Database db(path);
    QVERIFY(PasswordMatches(RolePasswords(db, QStringLiteral("管理员")).value(0), QStringLiteral("a1")));
    QVERIFY(db.value(QStringLiteral("SELECT count(*) FROM 社组")).toInt() >= 3);
    const int households = db.value(QStringLiteral("SELECT count(*) FROM 户表")).toInt();
    QVERIFY(households >= 24);
    // Every household has exactly one head, and 户表 holds the head's name and number.
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 户表 h JOIN 人表 p ON p.户号 = h.户号 AND p.与户主关系 = '户主' "
                                     "AND p.姓名 = h.姓名 AND p.身份证号 = h.身份证号")).toInt(),
             households);
    QVERIFY(db.value(QStringLiteral("SELECT count(DISTINCT 在校情况) FROM 人表 WHERE 在校情况 <> '非在校学生'")).toInt() >= 3);
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM 人表 WHERE length(身份证号) <> 18")).toInt(), 0);
    for (const char* t : {"zj", "capital", "bwl"})
      QVERIFY2(db.value(QStringLiteral("SELECT count(*) FROM %1").arg(QString::fromLatin1(t))).toInt() > 0, t);
  }

  void badArguments() {
    QCOMPARE(run({}), 2);
    QCOMPARE(run({QStringLiteral("newdb")}), 2);
    QCOMPARE(run({QStringLiteral("newdb"), tmp.filePath("x.dw"), QStringLiteral("--bogus")}), 2);
    QVERIFY(!QFile::exists(tmp.filePath("x.dw")));
  }
};

QORVALE_TEST_MAIN(TestAdmin)
#include "test_admin.moc"
