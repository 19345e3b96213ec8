#include <QClipboard>
#include <QCryptographicHash>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>

#include "data/eventtables.h"
#include "data/dataset.h"
#include "data/error.h"
#include "exchange/excelimport.h"
#include "exchange/sheetreader.h"
#include "exchange/toexcel.h"
#include "exchange/xlswriter.h"
#include "data/checks.h"
#include "data/identity.h"
#include "testsupport.h"

namespace {

const QStringList kPersonColumns =
    QString("社号 户号 人号 姓名 身份证号 性别 与户主关系 文化程度 政治面貌 民族 婚姻状况 工作或学习单位 现居住地 籍贯 人员类型 "
            "健康状况 参保情况 在校情况 迁入类型 迁入时间 迁出类型 迁出时间 电话号码 银行卡号 备注 更新时间")
        .split(' ');

QByteArray digest(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A person row of 26 values; column 20 (迁入时间) as given.
QVariantList person(const QString& name, const QVariant& movedIn = QVariant()) {
  QVariantList r(26);
  r[0] = QStringLiteral("一社");
  r[1] = QStringLiteral("1001");
  r[2] = 999.0;
  r[3] = name;
  r[4] = QStringLiteral("632122199210022034");
  r[19] = movedIn;
  r[22] = QStringLiteral("13800000000");
  r[25] = QStringLiteral("2001-01-01");
  return r;
}

}  // namespace

class TestExchange : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  QString sheet(const QString& name, const QStringList& header, const QList<QVariantList>& rows) {
    const QString path = tmp.filePath(name);
    WriteXls(path, header, rows, {});
    return path;
  }

 private Q_SLOTS:
  // ---- export ----

  void exportNamesTheFile_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "abc" << "abc.xls";
    QTest::newRow("with .xls") << "abc.xls" << "abc.xls";
    QTest::newRow("upper case") << "abc.XLS" << "abc.XLS.xls";
  }
  void exportNamesTheFile() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (户号, 身份证号, 地亩数) VALUES ('1', '632122199210022034', 2.5)");
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    env.dialogs.files.enqueue(env.dir() + QLatin1Char('/') + typed);
    // The wait cursor shows while the file and the clipboard are written, and is gone before the box.
    bool busyWhileWriting = false;
    QObject watcher;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &watcher,
                     [&] { busyWhileWriting = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor; });
    ToExcel(nullptr, env.forms->ctx, QStringLiteral("HDC.xls"), ds, ExportTextColumns("户表", ds.fieldNames()));
    QVERIFY(busyWhileWriting);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(env.dialogs.fileDialogs, QStringList{QStringLiteral("导出到Excel文件|Excel文件(*.xls)|HDC.xls")});
    QVERIFY(QFile::exists(env.dir() + QLatin1Char('/') + written));
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Information);
    QCOMPARE(env.dialogs.boxes.at(0).title, QStringLiteral("系统提示"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("数据导出完毕！"));
  }

  // Every field in the data set's current order; the clipboard holds the same rows as text.
  void exportWritesTheDataSetAsShown() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号, 身份证号, 地亩数) VALUES ('一社', '2', '632122199210022034', 2.5), "
                 "('二社', '1', NULL, 10)");
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    ds.setSort("户号 ASC");
    const QString path = env.dir() + QStringLiteral("/h.xls");
    env.dialogs.files.enqueue(path);
    ToExcel(nullptr, env.forms->ctx, "HDC.xls", ds, ExportTextColumns("户表", ds.fieldNames()));
    const Sheet s = ReadSheet(path);
    QCOMPARE(s.columns(), 15);
    QCOMPARE(s.lastRow(), 3);
    QCOMPARE(s.cell(1, 2), QStringLiteral("户号"));
    QCOMPARE(s.cell(2, 2), QStringLiteral("1"));
    QCOMPARE(s.cell(3, 5), QStringLiteral("632122199210022034"));
    QCOMPARE(s.cell(3, 7), QStringLiteral("2.5"));
    QCOMPARE(ds.recNo(), 1);  // the cursor ends on the last row
    const QString clip = QGuiApplication::clipboard()->text();
    QVERIFY(clip.startsWith(QStringLiteral("社号\t户号\t门牌号\t")));
    QVERIFY(clip.contains(QStringLiteral("\r\n一社\t2\t\t\t632122199210022034\t\t2.5\t")));
    QVERIFY(clip.endsWith(QStringLiteral("\t\r\n")));
    // An empty result gives the header only.
    ds.close();
    ds.setSql("SELECT * FROM 户表 WHERE 1 = 0");
    ds.open();
    env.dialogs.files.enqueue(path);
    env.dialogs.answers.enqueue(true);
    ToExcel(nullptr, env.forms->ctx, "HDC.xls", ds, {});
    QCOMPARE(ReadSheet(path).lastRow(), 1);
  }

  void exportCancelAndOverwrite() {
    TestEnv env;
    DataSet ds(*env.db);
    ds.setTable("社组");
    ds.open();
    ToExcel(nullptr, env.forms->ctx, "SDC.xls", ds, {});  // cancelled dialog
    QVERIFY(env.dialogs.boxes.isEmpty());
    const QString path = env.dir() + QStringLiteral("/old.xls");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    env.dialogs.files.enqueue(path);
    env.dialogs.answers.enqueue(false);
    ToExcel(nullptr, env.forms->ctx, "SDC.xls", ds, {});
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).title, QStringLiteral("询问"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("该文件已经存在，要覆盖吗？"));
    QCOMPARE(QFileInfo(path).size(), 3);
    env.dialogs.files.enqueue(path);
    env.dialogs.answers.enqueue(true);
    ToExcel(nullptr, env.forms->ctx, "SDC.xls", ds, {});
    QCOMPARE(ReadSheet(path).cell(1, 1), QStringLiteral("名称"));
  }

  // A file that cannot be written is an error naming it, and no success is reported.
  void exportFailureIsReported() {
    TestEnv env;
    DataSet ds(*env.db);
    ds.setTable("社组");
    ds.open();
    const QString path = env.dir() + QStringLiteral("/no/such/folder/x.xls");
    env.dialogs.files.enqueue(path);
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [&] { ToExcel(nullptr, env.forms->ctx, "SDC.xls", ds, {}); });
    press(&button);
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QVERIFY(env.dialogs.last().contains(QStringLiteral("x.xls")));
  }

  void textColumnsOfEachCaller() {
    QCOMPARE(ExportTextColumns("人表", kPersonColumns), (QSet<int>{4, 22, 23}));
    const QStringList household = QString("社号 户号 门牌号 姓名 身份证号 土地证编号 地亩数 退耕还林 林地数 房屋产权证编号").split(' ');
    QCOMPARE(ExportTextColumns("户表", household), (QSet<int>{4, 5, 9}));
    QCOMPARE(ExportTextColumns("户事_修路", {"编号", "a", "b"}), (QSet<int>{0, 1, 2}));
    QCOMPARE(ExportTextColumns("社组", {"名称"}), QSet<int>{});
  }

  // ---- import ----

  // An exported person sheet imported again adds copies with new numbers and today's date, once the
  // clerk has chosen to import all although a number is in the register already.
  void personSheetRoundTrip() {
    TestEnv env;
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 迁入时间, 电话号码, 更新时间) VALUES "
                 "('一社', '1001', '张三', '632122199210022034', '2019-09-09', '13800000000', '2001-01-01'), "
                 "('一社', '1001', '李四', NULL, NULL, NULL, '2001-01-01')");
    DataSet ds(*env.db);
    ds.setTable("人表");
    ds.open();
    const QString path = env.dir() + QStringLiteral("/rDC.xls");
    env.dialogs.files.enqueue(path);
    ToExcel(nullptr, env.forms->ctx, "rDC.xls", ds, ExportTextColumns("人表", ds.fieldNames()));
    const QByteArray before = digest(path);
    env.dialogs.clear();
    env.dialogs.files.enqueue(path);
    env.dialogs.choices.enqueue(0);
    ImportExcel(nullptr, env.forms->ctx, "人表", env.db->columns("人表"), ImportMapping::Persons);
    QCOMPARE(env.dialogs.boxes.size(), 2);
    QCOMPARE(env.dialogs.boxes.at(0).title, QStringLiteral("发现重复"));
    QCOMPARE(env.dialogs.last(), QStringLiteral("导入完成！\n共导入2行；身份证号已在系统中的1行、在表中重复的0行照样导入了。"));
    QCOMPARE(env.dialogs.boxes.at(1).title, QStringLiteral("Qorvale"));
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表").toInt(), 4);
    const auto copies = env.db->rows("SELECT 人号, 姓名, 身份证号, 迁入时间, 电话号码, 更新时间 FROM 人表 WHERE 人号 > 2 ORDER BY 人号");
    QCOMPARE(copies.at(0), QVariantList({3, "张三", "632122199210022034", "2019-09-09", "13800000000", "2026-06-15"}));
    QCOMPARE(copies.at(1).value(1).toString(), QStringLiteral("李四"));
    // Empty cells are empty text, as an empty box is stored, so a query for empty values finds them.
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表 WHERE 人号 > 2 AND 电话号码 = ''").toInt(), 1);
    QCOMPARE(digest(path), before);  // the file is never changed
  }

  void headerMustSpellTheColumns_data() {
    QTest::addColumn<QStringList>("header");
    QStringList missing = kPersonColumns;
    missing.removeAt(2);
    QStringList extra = kPersonColumns;
    extra.append("多余");
    QStringList swapped = kPersonColumns;
    swapped.swapItemsAt(3, 4);
    QStringList spaced = kPersonColumns;
    spaced[0] = "社号 ";
    QTest::newRow("missing 人号") << missing;
    QTest::newRow("extra column") << extra;
    QTest::newRow("reordered") << swapped;
    QTest::newRow("blank in a name") << spaced;
  }
  void headerMustSpellTheColumns() {
    QFETCH(QStringList, header);
    TestEnv env;
    const QString path = sheet("h.xls", header, {QVariantList(header.size(), QStringLiteral("x"))});
    env.dialogs.files.enqueue(path);
    ImportExcel(nullptr, env.forms->ctx, "人表", env.db->columns("人表"), ImportMapping::Persons);
    QCOMPARE(env.dialogs.texts(), QStringList{QStringLiteral("要导入的表和系统中的数据库表项不一致，无法导入！")});
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表").toInt(), 0);
  }

  // A bad date in row 7 keeps rows 2 to 6 and names row 7 and its column.
  void failingRowEndsTheRun() {
    TestEnv env;
    QList<QVariantList> rows;
    for (int i = 2; i <= 8; ++i) {
      rows.append(person(QStringLiteral("人%1").arg(i), i == 7 ? QStringLiteral("2019-02-30") : QStringLiteral("2019.9.9")));
      rows.last()[4] = QString();  // no number shared, no question
    }
    const QString path = sheet("p.xls", kPersonColumns, rows);
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [&] {
      ImportExcel(nullptr, env.forms->ctx, "人表", env.db->columns("人表"), ImportMapping::Persons);
    });
    env.dialogs.files.enqueue(path);
    press(&button);
    QCOMPARE(env.dialogs.boxes.size(), 1);
    QCOMPARE(env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    const QString text = env.dialogs.last();
    QVERIFY2(text.contains(QStringLiteral("第7行")) && text.contains(QStringLiteral("第20列")) &&
                 text.contains(QStringLiteral("迁入时间")),
             qPrintable(text));
    QCOMPARE(Joined(*env.db, "SELECT 姓名 FROM 人表 ORDER BY 人号"), QStringLiteral("人2,人3,人4,人5,人6"));
    QCOMPARE(env.db->value("SELECT DISTINCT 迁入时间 FROM 人表").toString(), QStringLiteral("2019-09-09"));
    QVERIFY2(text.endsWith(QStringLiteral("已导入前5行，其余没有导入。")), qPrintable(text));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);  // the busy cursor is gone
  }

  // A row that the engine itself refuses, deep in a bulk of several batches (on a server the next batch
  // is being gathered when it fails): the rows before it stay and are counted, none after it is stored,
  // not even by the finish that an import calls after a failure, and the transaction goes on.
  void engineRefusesARowOfABulk() {
    TestEnv env;
    Transaction tx(*env.db);
    BulkInsert bulk(*env.db, "人表", {"姓名", "更新时间"});
    try {
      for (int i = 0; i < 3500; ++i) bulk.add({QString::number(i), i == 1500 ? QStringLiteral("2019-02-30") : QStringLiteral("2019-02-28")});
      bulk.finish();
      QFAIL("stored");
    } catch (const Error&) {
      bulk.finish();
    }
    QCOMPARE(bulk.stored(), 1500);
    env.db->exec("INSERT INTO 人表 (姓名) VALUES ('后来')");
    tx.commit();
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表").toInt(), 1501);
    QCOMPARE(Joined(*env.db, "SELECT max(CAST(姓名 AS integer)) FROM 人表 WHERE 姓名 <> '后来'"), QStringLiteral("1499"));
  }

  // Our own export of long texts and of numbers that other readers show in exponent form comes back
  // exactly as it was.
  void longTextsAndNumbersRoundTrip() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号, 门牌号, 地亩数, 林地数, 房屋面积) VALUES ('一社', '1', ?, 0.00001, 1e15, 630102199001011000)",
                 {QString(9000, QChar(0x6237))});
    env.db->exec("INSERT INTO 户表 (社号, 户号, 产业规模, 地亩数) VALUES ('一社', '2', ?, 12.5)", {QString(32767, QLatin1Char('x'))});
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    const QString path = env.dir() + QStringLiteral("/HDC.xls");
    env.dialogs.files.enqueue(path);
    ToExcel(nullptr, env.forms->ctx, "HDC.xls", ds, ExportTextColumns("户表", ds.fieldNames()));
    int count = -1;
    QVERIFY(ImportSheet(*env.db, path, "户表", env.db->columns("户表"), ImportMapping::Households, QDate(2020, 1, 1), &count));
    QCOMPARE(count, 2);
    QStringList columns;
    for (const QString& c : env.db->columns("户表")) columns.append(quoted(c));
    const QString inOrder = QStringLiteral("SELECT %1 FROM 户表 ORDER BY %2 LIMIT 2").arg(columns.join(','), env.db->rowKey("户表"));
    const auto original = env.db->rows(inOrder);
    const auto copies = env.db->rows(inOrder + " OFFSET 2");
    QCOMPARE(copies.size(), 2);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < original.at(r).size(); ++c) {
        const QVariant a = original.at(r).at(c), b = copies.at(r).at(c);
        // Empty values come back as empty text; every other value exactly.
        if (a.isNull()) QVERIFY(b.isNull() || b.toString().isEmpty());
        else QCOMPARE(b, a);
      }
  }

  // A disk that fills up during an import: the cause is said, and so is how many rows were kept, which
  // is what the table holds.
  void fullDiskDuringAnImport() {
    TestEnv env;
    if (env.server) QSKIP("磁盘写满由数据库文件的页数上限模拟，只关乎数据库文件");
    const QStringList header = env.db->columns("户表");
    QList<QVariantList> rows;
    for (int i = 0; i < 60; ++i) {
      QVariantList r(15);
      r[1] = QString::number(i);
      r[14] = QString(3000, QChar(0x4E00 + i));
      rows.append(r);
    }
    const QString file = sheet("full.xls", header, rows);
    env.db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(env.db->value("PRAGMA page_count").toInt() + 40));
    int count = -1;
    try {
      ImportSheet(*env.db, file, "户表", header, ImportMapping::Households, QDate(2020, 1, 1), &count);
      QFAIL("imported");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains(QStringLiteral("磁盘空间不足")), qPrintable(e.text()));
      const int kept = env.db->value("SELECT count(*) FROM 户表").toInt();
      QCOMPARE(count, kept);
      QVERIFY2(e.text().endsWith(kept > 0 ? QStringLiteral("已导入前%1行，其余没有导入。").arg(kept) : QStringLiteral("没有导入任何数据。")),
               qPrintable(e.text()));
      QVERIFY(kept < 60);
    }
  }

  // A value to the right of the header is no silent loss: the import stops there and says so.
  void cellsBeyondTheHeader() {
    TestEnv env;
    QStringList header = env.db->columns("户表");
    header.append(QString());
    QVariantList a(16), b(16);
    a[1] = QStringLiteral("1");
    b[1] = QStringLiteral("2");
    b[15] = QStringLiteral("多出来的");
    int count = -1;
    try {
      ImportSheet(*env.db, sheet("wide.xls", header, {a, b}), "户表", env.db->columns("户表"), ImportMapping::Households,
                  QDate(2020, 1, 1), &count);
      QFAIL("imported");
    } catch (const Error& e) {
      QVERIFY2(e.text().startsWith(QStringLiteral("第3行第16列在表头之外，有值“多出来的”")), qPrintable(e.text()));
      QVERIFY(e.text().endsWith(QStringLiteral("已导入前1行，其余没有导入。")));
    }
    QCOMPARE(count, 1);
    QCOMPARE(Joined(*env.db, "SELECT 户号 FROM 户表"), QStringLiteral("1"));
  }

  // Rows whose cells are all empty are skipped; a header-only sheet imports nothing and completes.
  void emptyRowsAndHeaderOnly() {
    TestEnv env;
    const QStringList header = env.db->columns("户表");
    QList<QVariantList> rows;
    QVariantList a(15), b(15);
    a[1] = QStringLiteral("1");
    a[6] = QStringLiteral("2.5");
    b[1] = QStringLiteral("2");
    rows << a << QVariantList(15) << b;
    rows[1][14] = QString();
    int count = -1;
    QVERIFY(ImportSheet(*env.db, sheet("h.xls", header, rows), "户表", header, ImportMapping::Households, QDate(2020, 1, 1), &count));
    QCOMPARE(count, 2);
    const auto stored = env.db->rows("SELECT 户号, 地亩数 FROM 户表");
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0), (QVariantList{"1", 2.5}));
    QCOMPARE(stored.at(1).at(0).toString(), QStringLiteral("2"));
    QVERIFY(stored.at(1).at(1).isNull());
    QVERIFY(ImportSheet(*env.db, sheet("empty.xls", header, {}), "户表", header, ImportMapping::Households, QDate(2020, 1, 1), &count));
    QCOMPARE(count, 0);
  }

  // Values only in the ignored columns (人号, 更新时间) make an empty row; 户号 is stored trimmed.
  // The indexes that an import into an empty table drops are made again.
  static void indexesAreBack(TestEnv& env) {
    if (env.server) {
      // Three, and the key's.
      QCOMPARE(env.db->value("SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = '人表'").toInt(), 4);
      return;
    }
    for (const char* column : {"户号", "姓名", "社号"}) QVERIFY2(env.db->indexLeadsWith("人表", column), column);
    QCOMPARE(env.db->value("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
  }

  void ignoredColumnsAndTrimmedHouseholdNumber() {
    TestEnv env;
    const QStringList header = env.db->columns("人表");
    QVariantList a(header.size()), b(header.size());
    a[header.indexOf("人号")] = 77.0;
    a[header.indexOf("更新时间")] = QStringLiteral("2001-01-01");
    b[header.indexOf("户号")] = QStringLiteral(" 1001 ");
    b[header.indexOf("姓名")] = QStringLiteral("王五");
    int count = -1;
    QVERIFY(ImportSheet(*env.db, sheet("p.xls", header, {a, b}), "人表", header, ImportMapping::Persons, QDate(2020, 1, 1), &count));
    QCOMPARE(count, 1);
    QCOMPARE(env.db->rows("SELECT 户号, 姓名 FROM 人表"), (QList<QVariantList>{{"1001", "王五"}}));
    indexesAreBack(env);
  }

  // One rule for identity numbers and 户号, whatever form a sheet gives them: blanks of every kind and
  // zero-width characters go, full-width digits and letters become half-width, x counts as X. The import
  // counts and skips exactly the rows the register check then finds shared, and stores the plain form.
  void numbersByOneRule_data() {
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("household");
    QTest::addColumn<QString>("stored");
    QTest::newRow("ASCII blanks") << " 632122199210022034 " << " 1001 " << "632122199210022034";
    QTest::newRow("no-break space") << QString("632122199210022034\u00a0") << QString("\u00a01001") << "632122199210022034";
    QTest::newRow("ideographic space") << QString("\u3000632122199210022034") << QString("1001\u3000") << "632122199210022034";
    QTest::newRow("zero-width space") << QString("63212219921\u200b0022034") << QString("\u200b1001") << "632122199210022034";
    QTest::newRow("full-width digits") << QString("６３２１２２１９９２１００２２０３４") << QString("１００１") << "632122199210022034";
    QTest::newRow("x and X") << "63010219900101123x" << "1001" << "63010219900101123x";
    QTest::newRow("full-width x") << QString("63010219900101123ｘ") << "1001" << "63010219900101123x";
    QTest::newRow("15 digits") << QString("\u3000６３２１２２９２１００２２０３") << "1001" << "632122921002203";
  }
  void numbersByOneRule() {
    QFETCH(QString, identity);
    QFETCH(QString, household);
    QFETCH(QString, stored);
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '1001')");
    // The register holds the number in its key's form: an x of the sheet meets an X there.
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号) VALUES ('一社', '1001', '在册', ?)", {NumberKey(stored)});
    const QStringList header = env.db->columns("人表");
    QVariantList row(header.size());
    row[header.indexOf("户号")] = household;
    row[header.indexOf("姓名")] = QStringLiteral("新来");
    row[header.indexOf("身份证号")] = identity;
    const QString file = sheet("forms.xls", header, {row});
    int count = -1;
    SheetDuplicates found;
    QVERIFY(ImportSheet(*env.db, file, "人表", header, ImportMapping::Persons, QDate(2026, 1, 1), &count, DuplicateRows::Skip, &found));
    QCOMPARE(found.inRegister, 1);
    QCOMPARE(count, 0);
    QVERIFY(ImportSheet(*env.db, file, "人表", header, ImportMapping::Persons, QDate(2026, 1, 1), &count, DuplicateRows::Import, &found));
    QCOMPARE(count, 1);
    QCOMPARE(FirstRow(*env.db, "SELECT 户号, 身份证号 FROM 人表 WHERE 姓名 = '新来'"), (QVariantList{"1001", stored}));
    QStringList shared;
    for (const Finding& f : CheckRegister(*env.db, QDate(2026, 1, 1)))
      if (f.kind == QStringLiteral("身份证号重复")) shared.append(f.name);
      else QVERIFY2(f.kind != QStringLiteral("户号无此户"), qPrintable(f.name));
    shared.sort();
    QCOMPARE(shared, (QStringList{"在册", "新来"}));
  }

  // An identity number typed as a number lost its last digits in the file: the import refuses it naming
  // the cell, and keeps the rows before it.
  void identityNumberTypedAsANumber() {
    TestEnv env;
    const QStringList header = env.db->columns("人表");
    QVariantList a(header.size()), b(header.size());
    a[header.indexOf("姓名")] = QStringLiteral("张三");
    a[header.indexOf("身份证号")] = QStringLiteral("63010219900101123X");
    b[header.indexOf("姓名")] = QStringLiteral("李四");
    b[header.indexOf("身份证号")] = 630102199001011234.0;
    int count = -1;
    try {
      ImportSheet(*env.db, sheet("id.xls", header, {a, b}), "人表", header, ImportMapping::Persons, QDate(2020, 1, 1), &count);
      QFAIL("imported");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains(QStringLiteral("第3行第%1列的单元格：数字630102199001011000超过15位").arg(header.indexOf("身份证号") + 1)),
               qPrintable(e.text()));
    }
    QCOMPARE(env.db->rows("SELECT 姓名 FROM 人表"), (QList<QVariantList>{{"张三"}}));
    // The indexes set aside while the empty table filled are back, whole.
    indexesAreBack(env);
    if (!env.server)
      QCOMPARE(env.db->value("SELECT 姓名 FROM 人表 INDEXED BY 人表_姓名 WHERE 姓名 = '张三'").toString(), QStringLiteral("张三"));
  }

  void eventMappingCutsNumbersOnly() {
    TestEnv env;
    CreateEventTable(*env.db, "户事_", "修路", {"金额", "日期", "说明"});
    const QStringList header = {"编号", "金额", "日期", "说明"};
    const QString path = sheet("e.xls", header,
                               {{77.0, 3.14159, QStringLiteral("2019.09.09"), QStringLiteral("修了路。很好")},
                                {78.0, QStringLiteral("1.5"), QStringLiteral("2020-1-1"), QStringLiteral("12.3456")}});
    QVERIFY(ImportSheet(*env.db, path, "户事_修路", header, ImportMapping::Events, QDate(2020, 1, 1)));
    QCOMPARE(env.db->rows("SELECT * FROM 户事_修路"),
             (QList<QVariantList>{{1, "3.14", "2019.09.09", "修了路。很好"}, {2, "1.5", "2020-1-1", "12.34"}}));
    // A value longer than the column holds names its row and column.
    const QString longer = sheet("long.xls", header, {{1.0, QString(51, QLatin1Char('x')), QString(), QString()}});
    try {
      ImportSheet(*env.db, longer, "户事_修路", header, ImportMapping::Events, QDate(2020, 1, 1));
      QFAIL("imported");
    } catch (const Error& e) {
      QVERIFY2(e.text().contains(QStringLiteral("第2行第2列")), qPrintable(e.text()));
    }
  }

  void getPriorStr_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cut");
    QTest::newRow("long decimal") << "3.14159" << "3.14";
    QTest::newRow("two dots") << "2019.09.09" << "2019.09";
    QTest::newRow("short decimal") << "1.5" << "1.5";
    QTest::newRow("no key") << "没有句点" << "没有句点";
    QTest::newRow("key at end") << "12." << "12.";
  }
  void getPriorStr() {
    QFETCH(QString, text);
    QFETCH(QString, cut);
    QCOMPARE(GetPriorStr(text, QStringLiteral(".")), cut);
  }

  void cancelledImportDoesNothing() {
    TestEnv env;
    ImportExcel(nullptr, env.forms->ctx, "户表", env.db->columns("户表"), ImportMapping::Households);
    QVERIFY(env.dialogs.boxes.isEmpty());
  }

  // ---- the command-line tool ----

  void adminExportAndImport() {
    TestEnv env;
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 更新时间) VALUES ('一社', '1001', '张三', '632122199210022034', '2001-01-01')");
    CreateEventTable(*env.db, "人事_", "救助", {"金额"});
    env.db->exec("INSERT INTO 人事_救助 (金额) VALUES ('500')");
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/qorvale-admin");
    const QString people = tmp.filePath("people.xls"), events = tmp.filePath("events.xls");
    int code = -1;
    RunProgram(tool, {"export", env.registerArgument(), "人表", people}, &code, 180000, env.adminInput());
    QCOMPARE(code, 0);
    RunProgram(tool, {"export", env.registerArgument(), "人事_救助", events}, &code, 180000, env.adminInput());
    QCOMPARE(code, 0);
    const QString out =
        RunProgram(tool, {"import", env.registerArgument(), "人表", people, "--duplicates", "import"}, &code, 180000, env.adminInput());
    QCOMPARE(code, 0);
    QVERIFY2(out.contains(QStringLiteral("导入完成！导入 1 行；身份证号已在系统中的1行、在表中重复的0行照样导入了。")), qPrintable(out));
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表 WHERE 身份证号 = '632122199210022034'").toInt(), 2);
    RunProgram(tool, {"import", env.registerArgument(), "人事_救助", events}, &code, 180000, env.adminInput());
    QCOMPARE(code, 0);
    QCOMPARE(Joined(*env.db, "SELECT 金额 FROM 人事_救助 ORDER BY 编号"), QStringLiteral("500,500"));
    // A sheet of another table, an unknown table, a missing database: refused.
    RunProgram(tool, {"import", env.registerArgument(), "户表", people}, &code, 180000, env.adminInput());
    QCOMPARE(code, 1);
    RunProgram(tool, {"import", env.registerArgument(), "社组", people}, &code, 180000, env.adminInput());
    QCOMPARE(code, 1);
    RunProgram(tool, {"export", tmp.filePath("none.dw"), "人表", tmp.filePath("x.xls")}, &code, 180000, env.adminInput());
    QCOMPARE(code, 1);
    QVERIFY(!QFile::exists(tmp.filePath("none.dw")));
    // The event export makes every column text.
    QCOMPARE(ReadSheet(events).cell(2, 1), QStringLiteral("1"));
  }
};

QORVALE_TEST_MAIN(TestExchange)
#include "test_exchange.moc"
