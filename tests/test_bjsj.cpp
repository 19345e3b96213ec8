#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "app/MAIN.h"
#include "data/eventtables.h"
#include "events/bjsj.h"
#include "exchange/sheetreader.h"
#include "exchange/xlswriter.h"
#include "exchange/zipfile.h"
#include "data/photos.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/picklist.h"

namespace {

// The event window opened from the main menu on two household tables, 户事_走访 with three events.
struct Window {
  TestEnv env;
  Tbjsjf* w;
  QComboBox *tables, *column, *op;
  QLineEdit* value;
  DBGrid* grid;
  DBNavigator* nav;
  QTemporaryDir pictures;
  explicit Window(const char* menu = "N14") {
    CreateEventTable(*env.db, kHouseholdEvents, "走访", {"社号", "姓名", "事项"});
    CreateEventTable(*env.db, kHouseholdEvents, "低保", {"姓名"});
    CreateEventTable(*env.db, kPersonEvents, "救助", {"姓名", "金额"});
    for (const char* row : {"一社|张三|9", "二社|李四|10", "一社|王五|走访慰问"}) {
      const QStringList v = QString::fromUtf8(row).split('|');
      env.db->exec("INSERT INTO 户事_走访 (社号, 姓名, 事项) VALUES (?, ?, ?)", {v[0], v[1], v[2]});
    }
    if (!env.login()) qFatal("login failed");
    w = env.forms->bjsjf;
    tables = w->findChild<QComboBox*>("ComboBox1");
    column = w->findChild<QComboBox*>("ComboBox2");
    op = w->findChild<QComboBox*>("ComboBox3");
    value = w->findChild<QLineEdit*>("Edit1");
    grid = w->findChild<DBGrid*>("DBGrid1");
    nav = w->findChild<DBNavigator*>("DBNavigator1");
    env.forms->mainf->findChild<QAction*>(menu)->trigger();
  }
  bool choose(const QString& table) { return ChooseItem(tables, table); }
  void button(DBNavigator::Button b) { QTest::mouseClick(nav->button(b), Qt::LeftButton); }
  // Opens the cell's editor with a double click, types the text over what it holds, and presses Enter.
  void typeInto(int row, int col, const QString& text) {
    const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QPointer<QWidget> editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    Retype(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid takes the text and closes the editor once the key press is over.
    QTRY_VERIFY(editor.isNull() || !editor->isVisible());
  }
  void query(const QString& col, const QString& oper, const QString& text) {
    if (!col.isEmpty()) QVERIFY(ChooseItem(column, col));
    if (!oper.isEmpty()) QVERIFY(ChooseItem(op, oper));
    Retype(value, text);
    press(w->findChild<QPushButton*>("Button1"));
  }
  QStringList shown(int col = 0) const {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out.append(grid->model()->index(r, col).data().toString());
    return out;
  }
  QStringList stored(const QString& sql) const {
    QStringList out;
    for (const QVariantList& r : env.db->rows(sql)) out.append(r.value(0).toString());
    return out;
  }
  QString picture(const QString& name, const char* format = "JPG") {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = pictures.filePath(name);
    image.save(path, format);
    return path;
  }
  void addPhoto(const char* button, const QString& file) {
    if (!file.isEmpty()) env.dialogs.files.enqueue(file);
    press(w->findChild<QPushButton*>(button));
  }
};

}  // namespace

class TestBjsj : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listsTheFamilyAndOpensTheChosenTable() {
    Window t;
    QCOMPARE(t.w->windowTitle(), QStringLiteral("编辑/查询户事件"));
    QCOMPARE(t.tables->currentText(), QStringLiteral("户事_低保"));
    QCOMPARE(t.tables->count(), 2);
    QCOMPARE(t.grid->model()->rowCount(), 0);
    QCOMPARE(t.column->count(), 0);
    QCOMPARE(t.op->currentText(), QStringLiteral("="));
    QCOMPARE(t.nav->button(DBNavigator::Post)->toolTip(), QStringLiteral("提交修改"));
    QVERIFY(t.choose("户事_走访"));
    QCOMPARE(PickItems(t.column), QStringList({"编号", "社号", "姓名", "事项"}));
    QCOMPARE(t.shown(2), QStringList({"张三", "李四", "王五"}));

    // A table that another program dropped meanwhile is not opened.
    DropTableBehind(t.env, "户事_低保");
    QVERIFY(t.choose("户事_低保"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("数据库中已经没有事表“户事_低保”，无法打开。"));
    QCOMPARE(t.grid->model()->rowCount(), 0);

    // Closing empties both lists; the person family is listed from its own menu item.
    t.w->close();
    QCOMPARE(t.tables->count(), 0);
    t.env.forms->mainf->findChild<QAction*>("N16")->trigger();
    QCOMPARE(t.tables->currentText(), QStringLiteral("人事_救助"));
  }

  void editsInPlaceWithTheNavigator() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    t.button(DBNavigator::Insert);
    QCOMPARE(t.grid->model()->rowCount(), 4);
    t.typeInto(3, 2, "赵六");
    t.typeInto(3, 3, "修路");
    t.button(DBNavigator::Post);
    QCOMPARE(FirstRow(*t.env.db, "SELECT * FROM 户事_走访 WHERE 编号 = 4"), (QVariantList{4, QVariant(), "赵六", "修路"}));
    QCOMPARE(t.grid->currentIndex().row(), 3);

    // An edited row is written when the user leaves it for another row.
    t.typeInto(0, 3, "看望");
    QCOMPARE(t.stored("SELECT 事项 FROM 户事_走访 WHERE 编号 = 1"), QStringList{"9"});
    ClickRow(t.grid, 1);
    QCOMPARE(t.stored("SELECT 事项 FROM 户事_走访 WHERE 编号 = 1"), QStringList{"看望"});
    QVERIFY(t.env.dialogs.boxes.isEmpty());

    // Too long for its column: refused with the column's name, nothing stored, the row still in
    // editing until it is cancelled.
    t.typeInto(1, 3, QString(51, 'x'));
    QCOMPARE(t.shown(3).at(1), QString(51, 'x'));
    t.button(DBNavigator::Post);
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    QVERIFY(t.env.dialogs.last().startsWith("“事项”最多只能填50个字符"));
    QCOMPARE(t.stored("SELECT 事项 FROM 户事_走访 WHERE 编号 = 2"), QStringList{"10"});
    ClickRow(t.grid, 0);  // leaving it fails the same way, and the grid goes back to it
    QCOMPARE(t.env.dialogs.boxes.size(), 2);
    QTRY_COMPARE(t.grid->currentIndex().row(), 1);
    t.button(DBNavigator::Cancel);
    QCOMPARE(t.shown(3).at(1), QStringLiteral("10"));
    QVERIFY(!t.nav->button(DBNavigator::Post)->isEnabled());

    // Delete asks first.
    ClickRow(t.grid, 0);
    t.env.dialogs.answers.enqueue(false);
    t.button(DBNavigator::Delete);
    QCOMPARE(t.env.dialogs.boxes.last().text, QStringLiteral("删除记录吗？"));
    QCOMPARE(t.stored("SELECT count(*) FROM 户事_走访"), QStringList{"4"});
    t.button(DBNavigator::Delete);
    QCOMPARE(t.stored("SELECT 编号 FROM 户事_走访"), QStringList({"2", "3", "4"}));

    // An insert cancelled stores nothing.
    t.button(DBNavigator::Insert);
    t.typeInto(3, 2, "不要");
    t.button(DBNavigator::Cancel);
    QCOMPARE(t.grid->model()->rowCount(), 3);
    QCOMPARE(t.stored("SELECT count(*) FROM 户事_走访"), QStringList{"3"});

    // An edit not posted when the window closes is dropped whole.
    t.typeInto(0, 2, "改了");
    t.w->close();
    QCOMPARE(t.stored("SELECT 姓名 FROM 户事_走访 WHERE 编号 = 2"), QStringList{"李四"});
  }

  // A click on a cell of another row makes that cell take the typing, not the row's first column.
  void typingGoesToTheClickedCell() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    QCOMPARE(t.grid->currentIndex().row(), 0);
    QTest::mouseClick(t.grid->viewport(), Qt::LeftButton, {}, t.grid->visualRect(t.grid->model()->index(1, 3)).center());
    QCOMPARE(t.grid->currentIndex(), t.grid->model()->index(1, 3));
    QTest::keyClick(t.grid, Qt::Key_A);
    QPointer<QWidget> editor = QApplication::focusWidget();
    QVERIFY(editor && editor != t.grid);
    QTest::keyClicks(editor, "bc");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(editor.isNull() || !editor->isVisible());
    QTest::mouseClick(t.grid->viewport(), Qt::LeftButton, {}, t.grid->visualRect(t.grid->model()->index(0, 2)).center());
    QCOMPARE(t.stored("SELECT 事项 FROM 户事_走访 WHERE 编号 = 2"), QStringList{"abc"});
    QVERIFY(t.env.dialogs.boxes.isEmpty());

    // A row that another program deleted while it was edited: nothing written, and the user is told.
    t.typeInto(0, 2, "改了");
    t.env.db->exec("DELETE FROM 户事_走访 WHERE 编号 = 1");
    t.button(DBNavigator::Post);
    QCOMPARE(t.env.dialogs.texts(), QStringList{"此记录已被其他电脑修改或删除，请重新选择后再修改。"});
    QCOMPARE(t.shown(), QStringList({"2", "3"}));
    QCOMPARE(t.stored("SELECT count(*) FROM 户事_走访"), QStringList{"2"});
    QVERIFY(!t.nav->button(DBNavigator::Post)->isEnabled());
    t.env.dialogs.clear();

    // Fifty characters fit, whatever the number of UTF-16 units each takes.
    const QString fifty = QString::fromUtf8("𠮷").repeated(50);
    t.typeInto(1, 3, fifty);
    t.button(DBNavigator::Post);
    QVERIFY2(t.env.dialogs.boxes.isEmpty(), qPrintable(t.env.dialogs.texts().join('|')));
    QCOMPARE(t.stored("SELECT 事项 FROM 户事_走访 WHERE 编号 = 3"), QStringList{fifty});
  }

  // A table dropped by another program: choosing it leaves no table behind for 查询, 导入 and 导出; one
  // dropped while it is shown is reported once, and the grid empties.
  void droppedTables() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    DropTableBehind(t.env, "户事_低保");
    QVERIFY(t.choose("户事_低保"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("数据库中已经没有事表“户事_低保”，无法打开。"));
    QCOMPARE(t.column->count(), 0);
    t.env.dialogs.clear();
    const QString file = t.pictures.filePath("in.xls");
    WriteXls(file, {"编号", "社号", "姓名", "事项"}, {{1, "三社", "丙", "x"}}, {});
    t.env.dialogs.files.enqueue(file);
    press(t.w->findChild<QPushButton*>("Button7"));
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请先在“选择事表”中选择要导入的事表！"});
    QCOMPARE(t.stored("SELECT count(*) FROM 户事_走访"), QStringList{"3"});
    t.env.dialogs.clear();
    press(t.w->findChild<QPushButton*>("Button6"));
    QCOMPARE(t.env.dialogs.texts(), QStringList{"请先在“选择事表”中选择要导出的事表！"});

    // Rows beyond the first few hundred are read when they come into sight.
    for (int i = 0; i < 500; ++i) t.env.db->exec("INSERT INTO 户事_走访 (姓名) VALUES (?)", {QString::number(i)});
    QVERIFY(t.choose("户事_走访"));
    t.env.dialogs.clear();
    DropTableBehind(t.env, "户事_走访");
    t.grid->setFocus();
    QTest::keyClick(t.grid, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i) {
      t.grid->viewport()->repaint();
      QCoreApplication::processEvents();
    }
    QCOMPARE(t.env.dialogs.boxes.size(), 1);
    QCOMPARE(t.env.dialogs.boxes.first().kind, Dialogs::Kind::Error);
    QCOMPARE(t.grid->model()->rowCount(), 0);
  }

  void filters_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("contains") << "事项" << "包含" << "慰问" << QStringList{"3"};
    QTest::newRow("equal is whole") << "事项" << "=" << "慰问" << QStringList{};
    QTest::newRow("text compares as text") << "事项" << ">" << "10" << QStringList({"1", "3"});
    QTest::newRow("value never read as SQL") << "姓名" << "=" << "x' OR '1'='1" << QStringList{};
    QTest::newRow("empty value shows all") << "" << "" << "" << QStringList({"1", "2", "3"});
    QTest::newRow("no column shows none") << "" << "=" << "张三" << QStringList{};
  }
  void filters() {
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QStringList, shown);
    Window t;
    QVERIFY(t.choose("户事_走访"));
    t.query(column, op, value);
    QCOMPARE(t.shown(), shown);
    QVERIFY(t.value->text().isEmpty());
    QCOMPARE(t.column->currentIndex(), -1);
    QCOMPARE(t.op->currentIndex(), -1);
  }

  // The export writes the filtered rows, every column as text; the import appends through the
  // shared procedure, the engine numbering the rows and numbers cut two places after the point.
  void exportAndImport() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    t.query("社号", "=", "一社");
    const QString path = t.pictures.filePath("SDC.xls");
    t.env.dialogs.files.enqueue(path);
    press(t.w->findChild<QPushButton*>("Button6"));
    QVERIFY(t.env.dialogs.fileDialogs.last().endsWith("|SDC.xls"));
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.lastRow(), 3);
    QCOMPARE(sheet.cell(3, 3), QStringLiteral("王五"));

    const QString bad = t.pictures.filePath("bad.xls");
    WriteXls(bad, {"社号", "姓名", "事项"}, {{"一社", "甲", "x"}}, {});
    t.env.dialogs.files.enqueue(bad);
    press(t.w->findChild<QPushButton*>("Button7"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("要导入的表和系统中的数据库表项不一致，无法导入！"));
    QCOMPARE(t.stored("SELECT count(*) FROM 户事_走访"), QStringList{"3"});

    const QString good = t.pictures.filePath("good.xls");
    WriteXls(good, {"编号", "社号", "姓名", "事项"}, {{1, "三社", "丙", 12.3456}, {2, "三社", "丁", "2019.09.09"},
                                                             {3, "四社", QString::fromUtf8("𠮷").repeated(50), ""}}, {});
    t.env.dialogs.files.enqueue(good);
    press(t.w->findChild<QPushButton*>("Button7"));
    // Only a decimal number is cut: a date written with full stops keeps its day.
    QCOMPARE(t.stored("SELECT 编号 || 事项 FROM 户事_走访 WHERE 社号 = '三社'"), QStringList({"412.34", "52019.09.09"}));
    QCOMPARE(t.stored("SELECT 姓名 FROM 户事_走访 WHERE 社号 = '四社'"), QStringList{QString::fromUtf8("𠮷").repeated(50)});
  }

  void photosGoToTheLastClickedEvent() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    t.addPhoto("Button2", t.picture("a.jpg"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("请先在表格中点击选择一个事件，再添加照片！"));
    QCOMPARE(t.env.dialogs.files.size(), 1);  // no file was asked for
    t.env.dialogs.files.clear();
    ClickRow(t.grid, 1);  // 编号 2
    t.env.dialogs.clear();
    t.addPhoto("Button2", t.picture("a.jpg"));
    const PhotoAlbum album(*t.env.db, t.env.dir(), "hszp", "户事_走访/2");
    QCOMPARE(t.env.dialogs.texts(), QStringList{"已保存照片！"});
    const QByteArray jpeg = [&] { QFile f(t.picture("a.jpg")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QCOMPARE(album.read("事前照片.jpg"), jpeg);  // a JPEG is kept as it was taken

    // Another source replaces it; a PNG is stored as a JPEG.
    t.addPhoto("Button2", t.picture("b.png", "PNG"));
    QByteArray replaced = album.read("事前照片.jpg");
    QBuffer buffer(&replaced);
    QCOMPARE(QImageReader(&buffer).format(), QByteArray("jpeg"));
    // A source named like a file already in the event's folder saves nothing and says nothing.
    t.env.dialogs.clear();
    t.addPhoto("Button4", t.picture("事前照片.jpg"));
    QVERIFY2(t.env.dialogs.boxes.isEmpty(), qPrintable(t.env.dialogs.texts().join('|')));
    QVERIFY(album.read("事后照片.jpg").isNull());
    // Cancelled: said so, the folders made all the same.
    t.addPhoto("Button3", QString());
    QCOMPARE(t.env.dialogs.texts(), QStringList{"没有选择照片文件！"});

    // Moving with the navigator or choosing another table keeps the clicked event.
    t.button(DBNavigator::Last);
    QVERIFY(t.choose("户事_低保"));
    t.env.dialogs.clear();
    t.addPhoto("Button4", t.picture("c.jpg"));
    QVERIFY(!PhotoAlbum(*t.env.db, t.env.dir(), "hszp", "户事_低保/2").read("事后照片.jpg").isNull());

    // Person events go to rszp.
    t.w->close();
    t.env.forms->mainf->findChild<QAction*>("N16")->trigger();
    QVERIFY(t.choose("人事_救助"));
    t.env.db->exec("INSERT INTO 人事_救助 (姓名) VALUES ('甲')");
    QVERIFY(t.choose("人事_救助"));
    ClickRow(t.grid, 0);
    t.addPhoto("Button3", t.picture("d.jpg"));
    QVERIFY(!PhotoAlbum(*t.env.db, t.env.dir(), "rszp", "人事_救助/1").read("事中照片.jpg").isNull());
  }

  void photoSheet() {
    Window t;
    QVERIFY(t.choose("户事_走访"));
    auto* print = t.w->findChild<QPushButton*>("Button5");
    press(print);  // no event clicked: nothing
    QVERIFY(t.env.dialogs.boxes.isEmpty());
    ClickRow(t.grid, 2);
    press(print);
    QCOMPARE(t.env.dialogs.texts(), QStringList{"无此事件照片！，无法打印！"});
    const PhotoAlbum album(*t.env.db, t.env.dir(), "hszp", "户事_走访/3");
    album.prepare();
    press(print);
    QCOMPARE(t.env.dialogs.boxes.size(), 2);
    QVERIFY(t.env.desktop.opened.isEmpty());

    album.write("事后照片.jpg", PictureBytes(QImage(80, 50, QImage::Format_RGB32)));
    t.env.dialogs.clear();
    press(print);
    QVERIFY(t.env.dialogs.boxes.isEmpty());
    const QString working = t.env.dir() + "/szz-户事_走访-3.docx";
    QCOMPARE(t.env.desktop.opened, QStringList{working});
    const QString xml = QString::fromUtf8(ZipReader(working).read("word/document.xml"));
    QCOMPARE(xml.count("<pic:pic"), 1);
    const QStringList rows = xml.split(QRegularExpression("<w:tr[ >]"));
    QCOMPARE(rows.size(), 7);  // before the table, then its six rows
    QVERIFY(rows.at(5).contains("<pic:pic"));
    QVERIFY(rows.at(6).contains(">事后照片<"));

    t.env.desktop.canOpen = false;
    press(print);
    QCOMPARE(t.env.dialogs.boxes.last().title, QStringLiteral("错误框"));
    QCOMPARE(t.env.dialogs.last(), QStringLiteral("连接WORD服务器失败，请确定您已经正确安装。"));
  }
};

QORVALE_TEST_MAIN(TestBjsj)
#include "test_bjsj.moc"
