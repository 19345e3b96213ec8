#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QCollator>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <random>

#include "admin/cw.h"
#include "admin/gdzcm.h"
#include "app/forms.h"
#include "archives/rcx.h"
#include "archives/rgl.h"
#include "data/eventtables.h"
#include "data/conditions.h"
#include "data/dataset.h"
#include "data/error.h"
#include "events/bjsj.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/grouplist.h"
#include "widgets/keyfilters.h"

namespace {

// Types one character as a key press, as a keyboard would.
void type(QWidget* w, const QString& ch, int key = 0) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
  QCoreApplication::sendEvent(w, &press);
}

// Where the first sort of the data set by the column, freshly opened, differs from the collator's
// Chinese dictionary order of the rows as the engine holds them (empty values first, equal values in
// record order): the first row that differs, or nothing.
QString SortDiffers(Database& db, DataSet& ds, const QString& column, bool descending) {
  static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  QList<QVariantList> values = db.rows(QStringLiteral("SELECT 人号, %1 FROM 人表 ORDER BY 人号").arg(column));
  std::stable_sort(values.begin(), values.end(), [&](const QVariantList& x, const QVariantList& y) {
    const QVariant& first = descending ? y.at(1) : x.at(1);
    const QVariant& second = descending ? x.at(1) : y.at(1);
    if (first.isNull() != second.isNull()) return first.isNull();
    return !first.isNull() && collator.compare(first.toString(), second.toString()) < 0;
  });
  ds.close();
  ds.open();
  ds.setSort(QStringLiteral("%1 %2").arg(column, descending ? "DESC" : "ASC"));
  if (ds.recordCount() != values.size()) return QStringLiteral("%1 rows shown, %2 held").arg(ds.recordCount()).arg(values.size());
  for (int r = 0; r < values.size(); ++r)
    if (ds.key(r) != values.at(r).at(0).toLongLong())
      return QStringLiteral("%1 %2, %3 rows, row %4: “%5” where “%6” belongs")
          .arg(column).arg(descending).arg(values.size()).arg(r)
          .arg(ds.value(r, column).toString(), values.at(r).at(1).toString());
  return {};
}

}  // namespace

class TestGrid : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Widths: the current row's text, or the title where that is wider, plus the offset and the window's
  // constant.
  void autoSizeMeasuresTheCurrentRow_data() {
    QTest::addColumn<int>("constant");
    for (int c : {40, 70, 80}) QTest::addRow("constant %d", c) << c;
  }
  void autoSizeMeasuresTheCurrentRow() {
    QFETCH(int, constant);
    TestEnv env;
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('一社'), (''), ('一个很长很长的社组名称')");
    DataSet ds(*env.db);
    ds.setSql("SELECT 名称, 名称 AS 副本 FROM 社组");
    DBGrid grid;
    grid.setDataSet(&ds);
    QVERIFY(!DBGridAutoSize(&grid, 5, constant));  // never opened: failure
    ds.open();
    grid.setColumnWidth(0, 77);
    ds.close();
    QVERIFY(!DBGridAutoSize(&grid, 5, constant));  // closed: failure, nothing changed
    QCOMPARE(grid.columnWidth(0), 77);
    ds.open();
    grid.setColumnHidden(1, true);
    grid.setColumnWidth(1, 33);
    ds.setCurrent(2);
    QVERIFY(DBGridAutoSize(&grid, 5, constant));
    const QFontMetrics m(grid.font());
    QCOMPARE(grid.columnWidth(0), m.horizontalAdvance(QStringLiteral("一个很长很长的社组名称")) + 5 + constant);
    grid.setColumnHidden(1, false);
    QCOMPARE(grid.columnWidth(1), 33);  // hidden columns are left alone
    ds.setCurrent(1);                   // an empty value: the title's width
    QVERIFY(DBGridAutoSize(&grid, 5, constant));
    QFont bold = grid.horizontalHeader()->font();
    bold.setBold(true);
    QCOMPARE(grid.columnWidth(0), QFontMetrics(bold).horizontalAdvance(QStringLiteral("名称")) + 5 + constant);
  }

  void titleClickSortsInMemory() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (户号, 地亩数) VALUES ('3', 10), ('1', 2.5), ('2', NULL), ('10', 100)");
    DataSet ds(*env.db);
    ds.setTable("户表");
    DBGrid grid;
    grid.setDataSet(&ds);
    grid.setTitleSort(true);
    ds.open();
    grid.resize(800, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int acres = ds.fieldIndex("地亩数"), number = ds.fieldIndex("户号");
    QHeaderView* titles = grid.horizontalHeader();
    // Where a person clicks a column's title.
    auto at = [&](int f) {
      grid.scrollTo(ds.index(0, f));
      return QPoint(titles->sectionViewportPosition(f) + titles->sectionSize(f) / 2, titles->height() / 2);
    };
    auto clickTitle = [&](int f) { QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at(f)); };
    auto column = [&](int f) {
      QStringList out;
      for (int r = 0; r < ds.recordCount(); ++r) out.append(ds.data(ds.index(r, f), Qt::DisplayRole).toString());
      return out;
    };
    // The rows are not selected again: a row added behind the data set's back does not join them.
    env.db->exec("INSERT INTO 户表 (户号, 地亩数) VALUES ('0', 0)");
    clickTitle(acres);
    QCOMPARE(ds.sortText(), QStringLiteral("地亩数 ASC"));
    QCOMPARE(column(acres), QStringList({"", "2.5", "10", "100"}));
    QCOMPARE(ds.headerData(acres, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    QVERIFY(ds.headerData(acres, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    clickTitle(acres);
    QCOMPARE(ds.sortText(), QStringLiteral("地亩数 DESC"));
    QCOMPARE(column(acres), QStringList({"100", "10", "2.5", ""}));
    QCOMPARE(ds.headerData(acres, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    clickTitle(acres);
    QCOMPARE(ds.sortText(), QStringLiteral("地亩数 ASC"));
    // Another column starts ascending again; the first title goes back to normal.
    clickTitle(number);
    QCOMPARE(column(number), QStringList({"1", "10", "2", "3"}));
    QVERIFY(!ds.headerData(acres, Qt::Horizontal, Qt::ForegroundRole).isValid());
    QVERIFY(!ds.headerData(acres, Qt::Horizontal, Qt::FontRole).isValid());
    QCOMPARE(ds.recordCount(), 4);
    // Back to the first column: its ranks, let go meanwhile, are read again, of the rows shown only.
    clickTitle(acres);
    QCOMPARE(column(acres), QStringList({"", "2.5", "10", "100"}));
    clickTitle(acres);
    QCOMPARE(column(acres), QStringList({"100", "10", "2.5", ""}));
    // A closed data set ignores title clicks.
    const QPoint numberTitle = at(number);
    ds.close();
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, numberTitle);
    QVERIFY(ds.sortText().isEmpty());
  }

  void sortKeepsTheCursorOnItsRecordAndOrdersChineseText() {
    TestEnv env;
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('张'), ('阿'), ('王'), ('李')");
    DataSet ds(*env.db);
    ds.setTable("社组");
    ds.open();
    ds.setCurrent(2);  // 王
    ds.setSort("名称 ASC");
    QCOMPARE(ds.currentText("名称"), QStringLiteral("王"));
    QStringList names;
    for (int r = 0; r < ds.recordCount(); ++r) names.append(ds.value(r, 0).toString());
    QCOMPARE(names, QStringList({"阿", "李", "王", "张"}));  // pinyin order
  }

  // The first sort of a column gives exactly the collator's Chinese dictionary order, whether the
  // column is read from its index (姓名), from the table in two halves (备注, many texts), numbered as
  // few texts (性别), or holds digits and Latin letters only, of one case (电话号码) or of both
  // (身份证号), or texts that share a long beginning and differ only far in (银行卡号); equal values keep
  // their record order, in both directions; and so again once most records are gone, their keys far apart.
  // On a server the names come in the order of its index in its ICU collation, which must be the same.
  void sortMatchesTheCollatorOnGeneratedNames() {
    TestEnv env;
    const QString surnames = QString::fromUtf8("王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕苏卢蒋蔡贾丁魏薛叶阎余潘杜戴夏钟汪田任姜范方石姚谭");
    const QString given = QString::fromUtf8("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂文华建国红玉梅海燕林春生福德志成龙云峰斌辉鹏鑫宇浩婷雪琳晨阳凯佳欣怡子涵长乐重行");
    const QList<QVariant> odd = {"anna", "Anna", "ANNA", "Zoe", "zoe", "63212219900101001X", "63212219900101001x", "123", "",
                                 QVariant(), "王 芳", "李-四", "Ω", "é", "ａ"};
    std::mt19937 rng(18);
    QList<QVariant> names;
    for (int i = 0; i < 24000; ++i) {
      if (i % 40 == 0) {
        names.append(odd.at((i / 40) % odd.size()));
        continue;
      }
      QString n = surnames.at(int(rng() % surnames.size()));
      for (int k = 0; k < 1 + int(rng() % 2); ++k) n += given.at(int(rng() % given.size()));
      names.append(n);
    }
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名", "备注", "性别", "电话号码", "身份证号", "银行卡号"});
      for (int i = 0; i < names.size(); ++i) {
        const QString number = QString::number(rng() % 100000);
        const QString id = number + (i % 3 ? QString() : QStringLiteral("X"));
        // Card numbers alike in their first 17 digits but for a few, some the beginning of others.
        const QString card = QStringLiteral("62284800%1000000%2").arg(rng() % 4).arg(rng() % 300);
        q.add({names.at(i), names.at(i), names.at(i * 7 % 13 == 0 ? 1 : i % 3), id, i % 5 ? id : number + QStringLiteral("x"),
               i % 11 ? card : card.left(10 + i % 9)});
      }
      q.finish();
      tx.commit();
    }
    DataSet ds(*env.db);
    ds.setTable("人表");
    auto check = [&] {
      // On a server the register at rest, its autovacuum passed: the names are read in the order its
      // index keeps.
      if (env.server) {
        QVERIFY(SettleNames(*env.db, *env.server));
      }
      for (const char* column : {"姓名", "备注", "性别", "电话号码", "身份证号", "银行卡号"})
        for (bool descending : {false, true})
          if (const QString differs = SortDiffers(*env.db, ds, column, descending); !differs.isEmpty()) QFAIL(qPrintable(differs));
    };
    check();
    env.db->exec("DELETE FROM 人表 WHERE 人号 % 10 <> 3");
    check();
  }

  // Names written by another program, without this one (on the file Python's own SQLite module, on a
  // server the superuser's connection): added, changed and deleted rows, names with rare characters,
  // blanks and Latin letters and digits mixed, sort right at the next first sort.
  void namesAnotherProgramWroteSortRight() {
    TestEnv env;
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名"});
      for (const char* name : {"王芳", "李四", "张三", "阿强", "赵六", "钱七", "孙八", "周九", "吴十", "郑一"}) q.add({QString::fromUtf8(name)});
      // Enough others that a server reads the names from its index rather than sort so few itself.
      for (int i = 0; i < 3000; ++i) q.add({QString(QChar(0x4E00 + i * 7 % 20000))});
      q.finish();
      tx.commit();
    }
    DataSet ds(*env.db);
    ds.setTable("人表");
    QCOMPARE(SortDiffers(*env.db, ds, "姓名", false), QString());
    const QStringList written = {
        "INSERT INTO 人表 (姓名) VALUES ('𠀀'), ('〇'), ('龘'), ('ǎ'), ('Ａ1'), ('a1'), ('1a'), ('A1'), ('  '), ('张三 '), ('Zhang三'), (''), (NULL), "
        "('制表\t符'), ('换\n行'), ('回\r车'), ('退\b格'), ('反斜\\杠'), ('\\N'), ('\\\\N'), ('\\x41'), ('\\101')",
        "UPDATE 人表 SET 姓名 = '啊' WHERE 姓名 = '赵六'",
        "UPDATE 人表 SET 姓名 = 'zz' WHERE 姓名 = '阿强'",
        "DELETE FROM 人表 WHERE 姓名 = '钱七'"};
    auto writeBehind = [&](const QStringList& statements) {
      if (env.server) {
        const auto owner = Superuser(*env.server);
        for (const QString& sql : statements) owner->exec(sql);
        return;
      }
      QString script = QStringLiteral("import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n");
      for (const QString& sql : statements) script += QStringLiteral("c.execute(%1)\n").arg(QString::fromUtf8(QJsonDocument(QJsonArray{sql}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
      script += QStringLiteral("c.commit()\n");
      int code = -1;
      QString errors;
      RunProgram(Python(), {QStringLiteral("-c"), script, env.dbPath()}, &code, 60000, {}, &errors);
      QVERIFY2(code == 0, qPrintable(errors));
    };
    writeBehind(written);
    for (bool descending : {false, true}) QCOMPARE(SortDiffers(*env.db, ds, "姓名", descending), QString());
    // On a server the names are collated here right after the writes, and read in the order of its
    // index once the register is at rest.
    if (env.server) {
      QVERIFY(SettleNames(*env.db, *env.server));
      for (bool descending : {false, true}) QCOMPARE(SortDiffers(*env.db, ds, "姓名", descending), QString());
    }
  }

  // On a server the names are read from the index of their order while the register is at rest, and
  // collated here right after writes spread over the table (as the school-year advance makes them),
  // whose rows the index alone cannot vouch for until the server's vacuum has passed, however few
  // rows the server counts as changed. Both ways give the same order.
  void theKeptOrderIsReadWhileTheRegisterIsAtRest() {
    TestEnv env;
    if (!env.server) QSKIP("只关乎数据库服务器");
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名"});
      for (int i = 0; i < 3000; ++i) q.add({QString(QChar(0x4E00 + i % 500)) + QString::number(i % 7)});
      q.finish();
      tx.commit();
    }
    const QString kept = QStringLiteral("CAST(\"姓名\" AS text) COLLATE \"中文\"");
    QVERIFY(SettleNames(*env.db, *env.server));
    QCOMPARE(env.db->chineseOrder("人表", "姓名"), kept);
    // A change to one person in twenty touches every page of the table, and few rows.
    env.db->exec("UPDATE 人表 SET 在校情况 = '小学一年级' WHERE 人号 % 20 = 0");
    QVERIFY(env.db->value("SELECT n_dead_tup FROM pg_stat_user_tables WHERE relid = CAST('人表' AS regclass)").toInt() < 1000);
    QCOMPARE(env.db->chineseOrder("人表", "姓名"), QString());
    DataSet ds(*env.db);
    ds.setTable("人表");
    for (bool descending : {false, true}) QCOMPARE(SortDiffers(*env.db, ds, "姓名", descending), QString());
    QVERIFY(SettleNames(*env.db, *env.server));
    QCOMPARE(env.db->chineseOrder("人表", "姓名"), kept);
    for (bool descending : {false, true}) QCOMPARE(SortDiffers(*env.db, ds, "姓名", descending), QString());
  }

  // A bulk read (on a server copied out) gives each text as it is stored, whatever characters it holds,
  // and none as none.
  void bulkReadGivesTheTextsAsStored() {
    TestEnv env;
    const QStringList names = {"制表\t符", "换\n行", "回\r车", "退\b格", "竖\v表", "换\f页", "反斜\\杠", "\\N", "\\\\N", "\\x41", "\\101", "", "末尾\\"};
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名"});
      for (const QString& name : names) q.add({name});
      q.add({QVariant()});
      q.finish();
      tx.commit();
    }
    const auto q = env.db->prepareBulkRead("SELECT 人号, 姓名 FROM 人表 ORDER BY 人号");
    q->bind({});
    QStringList got;
    qint64 last = 0;
    while (q->next()) {
      QVERIFY(q->integer(0) > last);
      last = q->integer(0);
      got.append(q->isNull(1) ? QStringLiteral("（无）") : QString::fromUtf8(q->text(1)));
    }
    QCOMPARE(got, names + QStringList{QStringLiteral("（无）")});
    // Whole numbers of every length, signs and the largest ones.
    const QList<qint64> numbers{-9223372036854775807LL, -123456789012345678LL, -5, 0, 7, 123456789012345678LL, 9223372036854775807LL};
    const auto n = env.db->prepareBulkRead(
        "SELECT column1 FROM (VALUES (-9223372036854775807), (-123456789012345678), (-5), (0), (7), (123456789012345678), (9223372036854775807)) AS v "
        "ORDER BY column1");
    n->bind({});
    QList<qint64> read;
    while (n->next()) read.append(n->integer(0));
    QCOMPARE(read, numbers);
    // One left after its first row leaves the connection free for the next statement.
    {
      const auto first = env.db->prepareBulkRead("SELECT 姓名 FROM 人表 ORDER BY 人号");
      first->bind({});
      QVERIFY(first->next());
    }
    QCOMPARE(env.db->value("SELECT count(*) FROM 人表").toInt(), names.size() + 1);
  }

  // The first sort of a large column read in two halves, on a table that vanished meanwhile: the
  // failure is reported, and the reader thread is joined first.
  void sortOfAVanishedTableFails() {
    TestEnv env;
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名"});
      for (int i = 0; i < 20000; ++i) q.add({QString::number(i)});
      q.finish();
      tx.commit();
    }
    DataSet ds(*env.db);
    ds.setTable("人表");
    ds.open();
    DropTableBehind(env, "人表");
    QVERIFY_THROWS_EXCEPTION(Error, ds.setSort("备注 ASC"));
  }

  // Rows read for the pages shown are kept up to a bound: scrolled through a large register, the rows
  // of pages shown long ago are let go and read again when shown again, with the same values.
  void rowsReadAreKeptWithinABound() {
    TestEnv env;
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "户表", {"户号", "门牌号"});
      for (int i = 0; i < 15000; ++i) q.add({QString::number(100000 + i), QStringLiteral("%1号").arg(i)});
      q.finish();
      tx.commit();
    }
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    ds.setSort(QStringLiteral("户号 DESC"));
    const int number = ds.fieldIndex("户号"), door = ds.fieldIndex("门牌号");
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r < ds.recordCount(); r += 97) {
        QCOMPARE(ds.value(r, number).toString(), QString::number(114999 - r));
        QCOMPARE(ds.data(ds.index(r, door), Qt::DisplayRole).toString(), QStringLiteral("%1号").arg(14999 - r));
      }
  }

  // A first sort inside a transaction ranks the rows as the transaction has them, on the engine's own
  // connection: a second one would not see the change, and on the file would wait for it to end.
  void sortInsideATransactionSeesItsWrites() {
    TestEnv env;
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"姓名", "备注"});
      for (int i = 0; i < 20000; ++i) q.add({QString::number(i), QStringLiteral("b%1").arg(i)});
      q.finish();
      tx.commit();
    }
    DataSet ds(*env.db);
    ds.setTable("人表");
    ds.open();
    Transaction tx(*env.db);
    env.db->exec("UPDATE 人表 SET 备注 = 'a' WHERE 姓名 = '19999'");
    ds.setSort("备注 ASC");
    QCOMPARE(ds.value(0, "姓名").toString(), QStringLiteral("19999"));
    QCOMPARE(ds.value(1, "姓名").toString(), QStringLiteral("0"));
  }

  // A first sort of a data set whose condition binds a value reads its rows with the value bound (a
  // bulk read takes none), whether the rows are read in two halves or at once.
  void sortOfAConditionWithValues() {
    TestEnv env;
    {
      Transaction tx(*env.db);
      BulkInsert q(*env.db, "人表", {"社号", "备注", "姓名"});
      for (int i = 0; i < 24000; ++i) q.add({i % 7 ? QStringLiteral("1") : QStringLiteral("2"), QStringLiteral("b%1").arg(23999 - i, 5, 10, QLatin1Char('0')), QString::number(i)});
      q.finish();
      tx.commit();
    }
    for (const QString& group : {QStringLiteral("1"), QStringLiteral("2")}) {
      Conditions c;
      c.addEqual("社号", group);
      DataSet ds(*env.db);
      ds.setTable("人表", c);
      ds.open();
      const int count = ds.recordCount();
      QCOMPARE(count, group == QStringLiteral("1") ? 20571 : 3429);
      ds.setSort("备注 ASC");
      QString previous;
      for (int r = 0; r < count; ++r) {
        const QString b = ds.value(r, "备注").toString();
        QVERIFY2(b > previous, qPrintable(b));
        previous = b;
      }
      QCOMPARE(ds.value(0, "姓名").toString(), group == QStringLiteral("1") ? QStringLiteral("23999") : QStringLiteral("23996"));
    }
  }

  // Each window's grid adds its own width to the measured text: 40 for the registers, 70 for the
  // person query and the assets, 80 for the event records, whose columns stay wide enough for a date
  // when the table is empty.
  void windowsAddTheirOwnWidth() {
    TestEnv env;
    env.db->exec("INSERT INTO 人表 (姓名, 户号) VALUES ('张三', '1001')");
    env.db->exec("INSERT INTO capital (固定资产名称) VALUES ('打印机')");
    CreateEventTable(*env.db, "户事_", "走访", {"日期"});
    QVERIFY(env.login());
    auto widthOf = [](DBGrid* grid, const QString& field) {
      const DataSet* ds = grid->dataSet();
      const int c = ds->fieldIndex(field);
      QFont title = grid->horizontalHeader()->font();
      title.setBold(true);
      const int text = qMax(grid->fontMetrics().horizontalAdvance(ds->currentText(field)),
                            QFontMetrics(title).horizontalAdvance(ds->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
      return grid->columnWidth(c) - text - 5;
    };
    auto* rgl = env.forms->rglf.get();
    rgl->Show();
    QCOMPARE(widthOf(rgl->findChild<DBGrid*>("DBGrid1"), "姓名"), 40);
    auto* rcx = env.forms->rcxf.get();
    rcx->Show();
    press(rcx->findChild<QPushButton*>("Button4"));
    QCOMPARE(widthOf(rcx->findChild<DBGrid*>("DBGrid1"), "姓名"), 70);
    auto* assets = env.forms->gdzc_m.get();
    assets->Show();
    QCOMPARE(widthOf(assets->findChild<DBGrid*>("DBGrid1"), "固定资产名称"), 70);
    auto* events = env.forms->bjsjf.get();
    events->Show();
    QVERIFY(ChooseItem(events->findChild<QComboBox*>("ComboBox1"), "户事_走访"));
    auto* grid = events->findChild<DBGrid*>("DBGrid1");
    QCOMPARE(widthOf(grid, "日期"), 80);
    QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance("2026-12-31") + 10);
  }

  // A pick list takes no dropped text: only choosing an item changes it.
  void pickListsRefuseDrops() {
    TestEnv env;
    QVERIFY(env.login());
    auto* cw = env.forms->cwf.get();
    cw->Show();
    auto* box = cw->findChild<QComboBox*>("ComboBox1");
    const QString before = box->currentText();
    QMimeData mime;
    mime.setText("随便写的");
    QWidget* target = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box;
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(!target->acceptDrops());
    QCOMPARE(box->currentText(), before);
  }

  // A table lists its rows in record order, although the engine could walk an index on a column.
  void tablesListInRecordOrder() {
    TestEnv env;
    env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('三社', '1'), ('一社', '2'), ('二社', '3')");
    DataSet ds(*env.db);
    ds.setTable("户表");
    ds.open();
    QStringList numbers;
    for (int r = 0; r < ds.recordCount(); ++r) numbers.append(ds.value(r, "户号").toString());
    QCOMPARE(numbers, QStringList({"1", "2", "3"}));
    ds.setSort("社号 ASC");  // pinyin: 二 (er), 三 (san), 一 (yi)
    numbers.clear();
    for (int r = 0; r < ds.recordCount(); ++r) numbers.append(ds.value(r, "户号").toString());
    QCOMPARE(numbers, QStringList({"3", "1", "2"}));
  }

  void rowColours() {
    TestEnv env;
    env.db->exec("INSERT INTO zj (金额, 类型, 时间) VALUES (100, '收入', '2020-01-01'), (-0.5, '零头', '2020-01-01'), "
                 "(-20, '支出', '2020-01-01'), (-30, '支出', '2020-01-01')");
    DataSet ds(*env.db);
    ds.setSql("SELECT 类型, 金额 FROM zj ORDER BY id");
    DBGrid grid;
    grid.resize(400, 300);
    grid.setDataSet(&ds);
    grid.setColouring(DBGrid::Colouring::Funds);
    ds.open();
    ds.setCurrent(3);
    grid.setColumnWidth(0, 150);
    auto background = [&](const QImage& img, int row) {
      const QRect r = grid.visualRect(ds.index(row, 0));
      return QColor(img.pixel(r.right() - 3, r.center().y()));
    };
    auto hasRed = [&](const QImage& img, int row) { return CellShowsRed(&grid, img, ds.index(row, 1)); };
    const QImage img = grid.viewport()->grab().toImage();
    QCOMPARE(background(img, 0), QColor(255, 255, 255));
    QCOMPARE(background(img, 1), QColor(192, 220, 192));
    QCOMPARE(background(img, 2), QColor(255, 255, 255));
    QCOMPARE(background(img, 3), QColor(128, 128, 192));  // selected
    QVERIFY(!hasRed(img, 0));
    QVERIFY(hasRed(img, 1));  // a spending of less than a yuan too
    QVERIFY(hasRed(img, 2));
    QVERIFY(!hasRed(img, 3));  // selected rows are white on the selection colour
  }

  void groupListRefillsOnEntry() {
    TestEnv env;
    QComboBox list;
    AttachGroupList(&list, *env.db);
    RefillGroupList(&list, *env.db);
    QCOMPARE(list.count(), 1);
    QCOMPARE(list.currentText(), QStringLiteral("全部"));
    env.db->exec("INSERT INTO 社组 (名称) VALUES ('二社'), ('一社'), ('二社')");
    // The focus that comes back from the box's own list or from another window refills nothing.
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
      QFocusEvent back(QEvent::FocusIn, reason);
      QCoreApplication::sendEvent(&list, &back);
      QCOMPARE(list.count(), 1);
    }
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&list, &tab);
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items.append(list.itemText(i));
    QCOMPARE(items, QStringList({"全部", "二社", "一社"}));
    list.setCurrentIndex(2);
    QTest::mousePress(&list, Qt::LeftButton);
    QCOMPARE(list.currentText(), QStringLiteral("全部"));
  }

  void keyFilters() {
    QComboBox pick;
    pick.addItems({"一般户", "贫困户"});
    KeyFilter::attach(&pick, KeyFilter::Mode::AllBlocked);
    type(&pick, QStringLiteral("贫"));
    QCOMPARE(pick.currentIndex(), 0);
    QTest::keyClick(&pick, Qt::Key_Down);
    QCOMPARE(pick.currentIndex(), 1);

    QComboBox kinds;
    kinds.setEditable(true);
    kinds.setEditText(QStringLiteral("原始资金"));
    KeyFilter::attach(&kinds, KeyFilter::Mode::AllButBackspace);
    kinds.lineEdit()->end(false);
    type(&kinds, QStringLiteral("x"), Qt::Key_X);
    QCOMPARE(kinds.currentText(), QStringLiteral("原始资金"));
    QTest::keyClick(&kinds, Qt::Key_Backspace);
    QCOMPARE(kinds.currentText(), QStringLiteral("原始资"));

    QLineEdit amount;
    KeyFilter::attach(&amount, KeyFilter::Mode::Amount);
    QTest::keyClicks(&amount, QStringLiteral("1a.2-.3e,"));
    QCOMPARE(amount.text(), QStringLiteral("1.2.3"));
    QTest::keyClick(&amount, Qt::Key_Backspace);
    QCOMPARE(amount.text(), QStringLiteral("1.2."));
    type(&amount, QStringLiteral("５"));  // full-width digits are not digits here
    QCOMPARE(amount.text(), QStringLiteral("1.2."));
  }
};

QORVALE_TEST_MAIN(TestGrid)
#include "test_grid.moc"
