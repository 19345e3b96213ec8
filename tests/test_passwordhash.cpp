/*
 * Checks how passwords are hashed and compared, for hashed and for plain stored values. A hash is
 * text split by $ into scheme, rounds, hex salt and hex digest. PasswordMatches accepts both kinds
 * of stored value, and IsPasswordHash tells them apart.
 */
#include <QProcess>

#include "data/passwordhash.h"
#include "testsupport.h"

class TestPasswordHash : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hashFormAndVerification() {
    const QString stored = PasswordHash(QStringLiteral("村委 Pass 1"));
    QVERIFY(IsPasswordHash(stored));
    // The round count is part of the stored text; the Python script below repeats 600000 and must
    // change with it.
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
    QVERIFY(PasswordMatches(stored, QStringLiteral("村委 Pass 1")));
    QVERIFY(!PasswordMatches(stored, QStringLiteral("村委 pass 1")));   // case counts
    QVERIFY(!PasswordMatches(stored, QStringLiteral("村委 Pass 1 ")));  // blanks count
    QVERIFY(!PasswordMatches(stored, QString()));
  }

  void newSaltEachTime() {
    const QString a = PasswordHash(QStringLiteral("same")), b = PasswordHash(QStringLiteral("same"));
    // Equal passwords give different texts, so two hashes cannot be compared directly;
    // PasswordMatches has to check the typed password.
    QVERIFY(a != b);
    QVERIFY(PasswordMatches(a, QStringLiteral("same")) && PasswordMatches(b, QStringLiteral("same")));
  }

  // The digest is the standard PBKDF2-HMAC-SHA-256: Python's implementation gives the same bytes.
  void digestAgreesWithPython() {
    const QString stored = PasswordHash(QStringLiteral("密码ABC"));
    const QStringList parts = stored.split(QLatin1Char('$'));
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import hashlib,sys;print(hashlib.pbkdf2_hmac('sha256','密码ABC'.encode(),"
                             "bytes.fromhex(sys.argv[1]),600000).hex())"),
              parts.at(2)});
    // Also false when python3 cannot be started, so this test needs it installed.
    QVERIFY(py.waitForFinished(60000));
    // Compared as text: both digests must be lower-case hex, and trimmed() drops the newline from
    // print.
    QCOMPARE(QString::fromLatin1(py.readAllStandardOutput()).trimmed(), parts.at(3));
  }

  void plainValuesCompareExactly_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same") << "abc123" << "abc123" << true;
    QTest::newRow("case") << "abc123" << "ABC123" << false;
    QTest::newRow("blank") << "abc123" << "abc123 " << false;
    // Has the prefix and four parts, yet counts as plain text and so matches only itself.
    QTest::newRow("almost hash form") << "pbkdf2-sha256$600000$00$11" << "pbkdf2-sha256$600000$00$11" << true;
    QTest::newRow("empty stored") << "" << "x" << false;
  }
  void plainValuesCompareExactly() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QVERIFY(!IsPasswordHash(stored));
    QCOMPARE(PasswordMatches(stored, typed), matches);
  }
};

QORVALE_TEST_MAIN(TestPasswordHash)
#include "test_passwordhash.moc"
