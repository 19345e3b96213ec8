/*
 * Drives the person window and the photo window by mouse clicks, then checks what lands in the
 * photo album, which dialogs come up and which documents are handed to the desktop. The Photos
 * fixture seeds one household and one person, and the scripted dialogs and desktop in its TestEnv
 * answer the program and record what it asked. Pictures get in either through the window's buttons
 * or straight through the album, so a test can start from a state the buttons would not produce.
 * The same tests run with photos in a local folder or on a server, and branch on env.server where
 * the two differ.
 */
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "archives/llzp.h"
#include "archives/rgl.h"
#include "data/dataset.h"
#include "data/photos.h"
#include "exchange/zipfile.h"
#include "testsupport.h"
#include "widgets/dbgrid.h"

namespace {

// The format is read from the bytes alone, with no file name to go by, so a PNG stored under a
// .jpg name would be found out. The array is taken by value because QBuffer needs a modifiable
// one.
QByteArray FormatOf(QByteArray bytes) {
  QBuffer buffer(&bytes);
  return QImageReader(&buffer).format();
}

// A person (人号 1, phone 13800000000) in the person window, logged in as the administrator.
struct Photos {
  TestEnv env;
  Trglf* rglf;
  Tllzpf* llzpf;
  // Source pictures lie in a directory of their own, so making one does not yet put it among the
  // person's photos.
  QTemporaryDir pictures;
  Photos() {
    env.db->exec("INSERT INTO 户表 (社号, 户号) VALUES ('一社', '101')");
    env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 电话号码) VALUES ('一社', '101', '甲', '13800000000')");
    // A QVERIFY here would only return from the constructor and let the test go on with both
    // window pointers unset; qFatal ends the run instead.
    if (!env.login()) qFatal("login failed");
    rglf = env.forms->rglf;
    llzpf = env.forms->llzpf;
    rglf->Show();
  }
  QString folder() const { return env.dir() + "/zp/1"; }
  // The person's photos, in the folder or on the server.
  PhotoAlbum album() const { return PhotoAlbum(*env.db, env.dir(), "zp", "1"); }
  QByteArray stored(const QString& name) const { return album().read(name); }
  // A picture put among the person's photos by other means than the window.
  void put(const QString& name, const char* format = "JPG") const {
    // The format argument decides the bytes, not the extension in the name, so a .png or .bmp name
    // needs its format passed along.
    album().write(name, PictureBytes(QImage(80, 50, QImage::Format_RGB32), format));
  }
  void clickPerson() { ClickRow(rglf->findChild<DBGrid*>("DBGrid1"), 0); }
  QString picture(const QString& name, const char* format, Qt::GlobalColor color = Qt::red) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    const QString path = pictures.filePath(name);
    image.save(path, format);
    return path;
  }
  // Presses a photo button with the file the dialog answers.
  void add(const char* button, const QString& chosen) {
    // A null name queues nothing, which makes the file dialog count as cancelled. The answer has
    // to be queued before the press, since the dialog is asked for while the click is handled.
    if (!chosen.isNull()) env.dialogs.files.enqueue(chosen);
    press(rglf->findChild<QPushButton*>(button));
  }
  QStringList listed() {
    QStringList out;
    auto* list = llzpf->findChild<QListWidget*>("FileListBox1");
    for (int i = 0; i < list->count(); ++i) out.append(list->item(i)->text());
    return out;
  }
  void select(const QString& file) {
    auto* list = llzpf->findChild<QListWidget*>("FileListBox1");
    // The file must be in the list: value(0) gives null for an unknown name, and the item is used
    // below without a check.
    QListWidgetItem* item = list->findItems(file, Qt::MatchExactly).value(0);
    list->setCurrentItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }
  QCheckBox* box(int n) { return llzpf->findChild<QCheckBox*>(QString("CheckBox%1").arg(n)); }
  QList<int> checked() {
    QList<int> out;
    for (int n = 1; n <= 9; ++n)
      if (box(n)->isChecked()) out.append(n);
    return out;
  }
  void print() { press(llzpf->findChild<QPushButton*>("BitBtn4")); }
};

}  // namespace

// Qt Test runs the private slots one by one. Each builds its own fixture, so no test depends on
// what another left behind.
class TestLlzp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void aPersonMustBeChosenFirst() {
    Photos p;
    p.add("Button8", p.picture("a.jpg", "JPG"));
    QCOMPARE(p.env.dialogs.texts(), QStringList{QStringLiteral("请先在表格中点击选择一个人，再添加照片！")});
    // No file dialog was asked for, so the refusal comes before the choice of a file; the queued
    // picture stays unused.
    QVERIFY(p.env.dialogs.fileDialogs.isEmpty());
    QVERIFY(!QDir(p.env.dir() + "/zp").exists());
    QVERIFY(!p.album().exists());
    press(p.rglf->findChild<QPushButton*>("Button12"));
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("此人还为添加任何照片信息！"));
  }

  void addingStoresAJpegUnderTheDocumentsName() {
    Photos p;
    p.clickPerson();
    const QString jpeg = p.picture("front.jpg", "JPG");
    // The button decides the stored name, not the chosen file: Button8 turns front.jpg into
    // 身份证正面.jpg, Button7 stores 个人照片.jpg and Button10 银行卡.jpg.
    p.add("Button8", jpeg);
    QCOMPARE(p.env.dialogs.fileDialogs.value(0),
             QStringLiteral("选择照片文件！|全部 (*.jpg *.jpeg *.bmp *.png);;JPEG 图像文件 (*.jpg);;JPEG 图像文件 (*.jpeg);;位图 (*.bmp);;PNG 图像文件 (*.png)"));
    QVERIFY(p.env.dialogs.boxes.isEmpty());
    QFile original(jpeg);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(p.stored("身份证正面.jpg"), original.readAll());  // a JPEG is kept as it was
    // A bitmap portrait is stored as a real JPEG and shows in the person window.
    p.add("Button7", p.picture("me.bmp", "BMP", Qt::blue));
    QCOMPARE(FormatOf(p.stored("个人照片.jpg")), QByteArray("jpeg"));
    QVERIFY(!p.rglf->findChild<QLabel*>("Image1")->pixmap().isNull());
    // The same document again replaces the earlier file.
    p.add("Button8", p.picture("other.png", "PNG", Qt::green));
    QCOMPARE(FormatOf(p.stored("身份证正面.jpg")), QByteArray("jpeg"));
    // The first picture was solid red, with next to no green; the replacement is solid green, 255
    // before encoding. JPEG is lossy, so the check is for more than 200 rather than an exact
    // value.
    QCOMPARE(QImage::fromData(p.stored("身份证正面.jpg")).pixelColor(5, 5).green() > 200, true);
  }

  void choosingAPictureOfTheFolderWritesNothing() {
    Photos p;
    if (p.env.server) QSKIP("只关乎本机的照片文件夹");
    p.clickPerson();
    p.add("Button8", p.picture("front.jpg", "JPG"));
    p.add("Button7", p.folder() + "/身份证正面.jpg");
    // The picture is shown as the portrait, but no copy is made under the portrait's name.
    QVERIFY(!QFile::exists(p.folder() + "/个人照片.jpg"));
    QVERIFY(!p.rglf->findChild<QLabel*>("Image1")->pixmap().isNull());
  }

  void cancelAndUnreadablePictures() {
    Photos p;
    p.clickPerson();
    p.add("Button10", QString());
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("没有选择照片文件！"));
    QCOMPARE(QDir(p.folder()).exists(), !p.env.server);  // the folder is there, empty
    QFile text(p.pictures.filePath("notes.jpg"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // The name ends in .jpg but the content is text, so this is refused for its content: the error
    // names the file and the album stays empty.
    p.add("Button10", text.fileName());
    QCOMPARE(p.env.dialogs.boxes.last().kind, Dialogs::Kind::Error);
    QVERIFY(p.env.dialogs.last().contains("notes.jpg"));
    QVERIFY(p.album().names().isEmpty());
    // An empty folder opens the photo window with an empty list; on a server no photo is no album.
    press(p.rglf->findChild<QPushButton*>("Button12"));
    if (p.env.server) {
      QCOMPARE(p.env.dialogs.last(), QStringLiteral("此人还为添加任何照片信息！"));
      return;
    }
    QVERIFY(p.llzpf->isVisible());
    QVERIFY(p.listed().isEmpty());
  }

  void theWindowListsPreviewsDeletesAndExports() {
    Photos p;
    p.clickPerson();
    p.add("Button8", p.picture("front.jpg", "JPG"));
    p.add("Button10", p.picture("bank.jpg", "JPG"));
    p.put("手放的.png", "PNG");
    p.put("手放的.bmp", "BMP");
    p.put("手放的.jpeg");
    press(p.rglf->findChild<QPushButton*>("Button12"));
    // The .png put above is not expected here, while the .bmp, .jpeg and .jpg files are.
    QCOMPARE(p.listed(), QStringList({"手放的.bmp", "手放的.jpeg", "身份证正面.jpg", "银行卡.jpg"}));
    // Export with nothing chosen says so and writes nothing.
    press(p.llzpf->findChild<QToolButton*>("SpeedButton3"));
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("请先在列表中选择要导出的照片！"));
    p.select("银行卡.jpg");
    QVERIFY(!p.llzpf->findChild<QLabel*>("Image1")->pixmap().isNull());
    QTemporaryDir home;
    const QByteArray realHome = qgetenv("HOME");
    // The export goes to the home directory, so HOME points to a temporary one for the press
    // alone. It is put back before any check, because a failing QVERIFY leaves the function at
    // once and later tests would inherit the wrong HOME.
    qputenv("HOME", home.path().toUtf8());
    press(p.llzpf->findChild<QToolButton*>("SpeedButton3"));
    qputenv("HOME", realHome);
    // The exported name is the person's number, 号的 and the stored name.
    const QString exported = home.path() + "/1号的银行卡.jpg";
    QVERIFY(QFile::exists(exported));
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("照片已经导出到%1了!").arg(QDir::toNativeSeparators(exported)));
    press(p.llzpf->findChild<QToolButton*>("SpeedButton2"));
    QVERIFY(p.stored("银行卡.jpg").isNull());
    QVERIFY(!p.stored("身份证正面.jpg").isNull());
    QVERIFY(!p.listed().contains("银行卡.jpg"));
    // Closing empties the phone line.
    QCOMPARE(p.llzpf->findChild<QLabel*>("Label1")->text(), QStringLiteral("13800000000"));
    press(p.llzpf->findChild<QToolButton*>("SpeedButton4"));
    QVERIFY(!p.llzpf->isVisible());
    QVERIFY(p.llzpf->findChild<QLabel*>("Label1")->text().isEmpty());
  }

  // Boxes 1 and 2, 4 and 5, and 8 and 9 switch as pairs, while 6 and 7 stand alone. Box 3 may join
  // 1 and 2; a choice from another group clears what was checked, so 4 after {1, 2, 3} leaves {4,
  // 5}.
  void choiceRule() {
    Photos p;
    // The click lands near the left edge, on the indicator, because a check box does not react to
    // the empty space right of its caption.
    auto click = [&](int n) { QTest::mouseClick(p.box(n), Qt::LeftButton, {}, QPoint(8, p.box(n)->height() / 2)); };
    click(1);
    QCOMPARE(p.checked(), QList<int>({1, 2}));
    click(3);
    QCOMPARE(p.checked(), QList<int>({1, 2, 3}));
    click(4);
    QCOMPARE(p.checked(), QList<int>({4, 5}));
    click(6);
    QCOMPARE(p.checked(), QList<int>({6}));
    click(7);
    QCOMPARE(p.checked(), QList<int>({7}));
    click(9);
    QCOMPARE(p.checked(), QList<int>({8, 9}));
    // Box 9 was the one clicked before; either box of a pair clears both.
    click(8);
    QCOMPARE(p.checked(), QList<int>{});
    click(2);
    click(2);  // unchecking one side unchecks both
    QCOMPARE(p.checked(), QList<int>{});
  }

  void sheetsAndTheirRefusals_data() {
    QTest::addColumn<QList<int>>("boxes");
    QTest::addColumn<QStringList>("photos");
    QTest::addColumn<QString>("message");      // empty: a sheet is made
    QTest::addColumn<QString>("sheet");
    // The table rows that should hold a picture, such as 1 for the identity card's front, 3 for
    // its back and 5 for the bank card. The test compares how many there are.
    QTest::addColumn<QList<int>>("filledRows");
    QTest::newRow("identity, none stored") << QList<int>{1} << QStringList{"银行卡.jpg"} << "无身份证！，无法打印！" << "" << QList<int>{};
    QTest::newRow("identity and bank, none") << QList<int>{1, 3} << QStringList{} << "无身份证和银行卡！，无法打印！" << "" << QList<int>{};
    QTest::newRow("bank, none") << QList<int>{3} << QStringList{"身份证正面.jpg"} << "无银行卡！，无法打印！" << "" << QList<int>{};
    QTest::newRow("allowance, none") << QList<int>{4} << QStringList{} << "无低保证！，无法打印！" << "" << QList<int>{};
    QTest::newRow("register head, none") << QList<int>{6} << QStringList{"户口本个人页.jpg"} << "无户口本户主页！，无法打印！" << "" << QList<int>{};
    QTest::newRow("register own, none") << QList<int>{7} << QStringList{} << "无户口本个人页！，无法打印！" << "" << QList<int>{};
    QTest::newRow("disability, none") << QList<int>{8} << QStringList{} << "无残疾证！，无法打印！" << "" << QList<int>{};
    // One side of a document is enough for a sheet; the refusal comes only when neither is stored.
    QTest::newRow("identity back only") << QList<int>{1} << QStringList{"身份证背面.jpg"} << "" << "sfz" << QList<int>{3};
    // The identity card is stored too but not checked, so it must stay off the sheet.
    QTest::newRow("bank only") << QList<int>{3} << QStringList{"银行卡.jpg", "身份证正面.jpg"} << "" << "sfz" << QList<int>{5};
    QTest::newRow("identity and bank") << QList<int>{1, 3} << QStringList{"身份证正面.jpg", "身份证背面.jpg", "银行卡.jpg"} << ""
                                       << "sfz" << QList<int>{1, 3, 5};
    QTest::newRow("allowance") << QList<int>{4} << QStringList{"低保证页一.jpg", "低保证页二.jpg"} << "" << "dbz" << QList<int>{1, 3};
    QTest::newRow("register own page") << QList<int>{7} << QStringList{"户口本个人页.jpg", "户口本户主页.jpg"} << "" << "hkb" << QList<int>{3};
    QTest::newRow("disability page two") << QList<int>{8} << QStringList{"残疾证页二.jpg"} << "" << "cjz" << QList<int>{3};
  }
  void sheetsAndTheirRefusals() {
    QFETCH(QList<int>, boxes);
    QFETCH(QStringList, photos);
    QFETCH(QString, message);
    QFETCH(QString, sheet);
    QFETCH(QList<int>, filledRows);
    Photos p;
    p.album().prepare();
    for (const QString& f : photos) p.put(f);
    p.llzpf->setPerson("1", "13800000000");
    for (int n : boxes) p.box(n)->setChecked(true);
    p.print();
    if (!message.isEmpty()) {
      QCOMPARE(p.env.dialogs.texts(), QStringList{message});
      QVERIFY(p.env.desktop.opened.isEmpty());
      return;
    }
    QVERIFY(p.env.dialogs.boxes.isEmpty());
    const QString working = p.env.dir() + "/" + sheet + "-1.docx";
    QCOMPARE(p.env.desktop.opened, QStringList{working});
    // A .docx is a zip archive with its text in word/document.xml, so the sheet can be checked
    // without a word processor.
    const ZipReader zip(working);
    const QString xml = QString::fromUtf8(zip.read("word/document.xml"));
    // Each picture row holds a picture; the phone line is on the card sheets only.
    QCOMPARE(xml.count("<pic:pic"), filledRows.size());
    QCOMPARE(xml.contains("电话号码：13800000000"), sheet == "sfz");
  }

  // The photo window keeps the person it was opened for, whatever row the person window shows later,
  // and a second opening for the same person prints the phone again.
  void photoWindowKeepsItsPerson() {
    Photos p;
    p.env.db->exec("INSERT INTO 人表 (社号, 户号, 姓名, 电话号码) VALUES ('一社', '101', '乙', '13900000000')");
    // 乙 was inserted after the person window was shown, so this press comes before the grid's
    // second row is used.
    press(p.rglf->findChild<QPushButton*>("Button4"));
    p.album().prepare();
    p.put("银行卡.jpg");
    auto* grid = p.rglf->findChild<DBGrid*>("DBGrid1");
    // The second round follows a close, which empties the phone line, so it shows that reopening
    // for the same person fills it again.
    for (int round = 0; round < 2; ++round) {
      p.clickPerson();
      press(p.rglf->findChild<QPushButton*>("Button12"));
      QVERIFY(p.llzpf->isVisible());
      ClickRow(grid, 1);  // 乙, whose number is 2
      // The box may still be checked from the first round, and another click would then clear it.
      if (!p.box(3)->isChecked()) QTest::mouseClick(p.box(3), Qt::LeftButton, {}, QPoint(8, p.box(3)->height() / 2));
      p.print();
      const QString working = p.env.dir() + "/sfz-1.docx";
      QCOMPARE(p.env.desktop.opened.value(round), working);
      const QString xml = QString::fromUtf8(ZipReader(working).read("word/document.xml"));
      QVERIFY(xml.contains("电话号码：13800000000"));
      p.select("银行卡.jpg");
      QTemporaryDir home;
      const QByteArray realHome = qgetenv("HOME");
      qputenv("HOME", home.path().toUtf8());
      press(p.llzpf->findChild<QToolButton*>("SpeedButton3"));
      qputenv("HOME", realHome);
      // The name starts with 1, the number of 甲, although the grid now stands on 乙.
      QVERIFY(QFile::exists(home.path() + "/1号的银行卡.jpg"));
      p.llzpf->close();
    }
  }

  void noWordProcessor() {
    Photos p;
    p.album().prepare();
    p.put("银行卡.jpg");
    p.llzpf->setPerson("1", "");
    p.box(3)->setChecked(true);
    // The bank card is stored and checked, so the sheet itself can be made and only the opening
    // fails.
    p.env.desktop.canOpen = false;
    p.print();
    QCOMPARE(p.env.dialogs.boxes.size(), 1);
    QCOMPARE(p.env.dialogs.boxes.at(0).kind, Dialogs::Kind::Error);
    QCOMPARE(p.env.dialogs.boxes.at(0).title, QStringLiteral("错误框"));
    QCOMPARE(p.env.dialogs.last(), QStringLiteral("连接WORD服务器失败，请确定您已经正确安装。"));
  }

  void nothingCheckedDoesNothing() {
    Photos p;
    // Printing with no box checked is silent, unlike an export with no photo chosen, which shows a
    // message.
    p.print();
    QVERIFY(p.env.dialogs.boxes.isEmpty() && p.env.desktop.opened.isEmpty());
  }

  void ordinaryUserCannotDelete() {
    // Photos logs in as the administrator, so this test takes a bare TestEnv to use the other
    // role.
    TestEnv env;
    QVERIFY(env.login(QStringLiteral("一般用户")));
    QVERIFY(!env.forms->llzpf->findChild<QToolButton*>("SpeedButton2")->isEnabled());
    QVERIFY(env.forms->llzpf->findChild<QToolButton*>("SpeedButton3")->isEnabled());
  }
};

QORVALE_TEST_MAIN(TestLlzp)
#include "test_llzp.moc"
