/*
 * Lists the stored photos of one person and lets the user preview, delete or export them, or print
 * sheets made from them. setPerson has to run first, since the number it keeps selects the album,
 * names the exported files and names the sheets' working copies. The list works on one selected
 * photo, while the check boxes choose a sheet by fixed photo names, independent of the selection.
 * CheckBoxClick keeps the boxes in a consistent combination, and BitBtn4Click relies on that when
 * it turns them into a sheet, fills it and opens it.
 */
#include "archives/llzp.h"

#include <QCloseEvent>
#include <QDir>
#include <QSaveFile>

#include "data/error.h"
#include "data/photos.h"
#include "exchange/sheetfiller.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"
#include "widgets/photo.h"
#include "ui_llzp.h"

namespace {

// One kind of sheet: its template, the photos for the rows of its table, whether it has the phone
// line in row 6, and what is said when none of its photos is there.
struct SheetChoice {
  // Serves twice: as the name of the .qvd template and as the start of the working copy's name.
  QString name;  // the template's name without extension
  // Table row and stored photo name. The name must match the one the photo was saved under, or the
  // photo counts as absent.
  QList<std::pair<int, QString>> photos;
  bool phone;
  QString missing;
};

}  // namespace

Tllzpf::Tllzpf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tllzpf) {
  ui->setupUi(this);
  fixSize();
  ui->BitBtn4->setToolTip(QStringLiteral("请先选择好打印对象再打印！"));
  connect(ui->FileListBox1, &QListWidget::itemClicked, this, &Tllzpf::FileListBox1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &Tllzpf::SpeedButton2Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &Tllzpf::SpeedButton3Click);
  connect(ui->SpeedButton4, &QToolButton::clicked, this, &Tllzpf::SpeedButton4Click);
  connect(ui->BitBtn4, &QPushButton::clicked, this, &Tllzpf::BitBtn4Click);
  // clicked, unlike toggled, is not emitted by setChecked, so the boxes that CheckBoxClick changes
  // do not call it again.
  for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5, ui->CheckBox6, ui->CheckBox7,
                         ui->CheckBox8, ui->CheckBox9})
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
}

Tllzpf::~Tllzpf() { delete ui; }

// The number must be set before refreshList, because album() is built from id_.
void Tllzpf::setPerson(const QString& id, const QString& phone) {
  id_ = id;
  phone_ = phone;
  ui->Label1->setText(phone);
  refreshList();
}

// Built anew on each call, so it follows the current id_ and nothing has to be refreshed when the
// person changes.
PhotoAlbum Tllzpf::album() const { return PhotoAlbum(*ctx.db, ctx.programDir, QStringLiteral("zp"), id_); }

void Tllzpf::refreshList() {
  ui->FileListBox1->clear();
  ui->FileListBox1->addItems(album().names());
}

// The current item can remain after its selection is gone, so both are checked. An empty string
// means that no photo is chosen.
QString Tllzpf::selectedFile() const {
  const QListWidgetItem* item = ui->FileListBox1->currentItem();
  return item && item->isSelected() ? item->text() : QString();
}

void Tllzpf::closeEvent(QCloseEvent* event) {
  ui->Label1->clear();
  Form::closeEvent(event);
}

void Tllzpf::FileListBox1Click() {
  const QString name = selectedFile();
  const QImage image = PhotoImage(album().read(name));
  if (image.isNull()) throw Error(QStringLiteral("无法读取照片“%1”：不是可以识别的图片。").arg(album().shown(name)));
  // Fits the photo inside the area without distortion: 4000×3000 in a 200×200 area becomes
  // 200×150.
  ui->Image1->setPixmap(QPixmap::fromImage(image.scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Tllzpf::SpeedButton2Click() {
  const QString name = selectedFile();
  if (name.isEmpty()) return;
  album().remove(name);
  refreshList();
}

// The copy goes to the user's home folder: the root of a drive is no place a user may write to.
void Tllzpf::SpeedButton3Click() {
  const QString name = selectedFile();
  if (name.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请先在列表中选择要导出的照片！"));
    return;
  }
  // Person 1024 with 银行卡.jpg gives 1024号的银行卡.jpg, so exports of different persons do not overwrite
  // each other.
  const QString target = QDir::home().filePath(id_ + QStringLiteral("号的") + name);
  const QByteArray bytes = album().read(name);
  // QSaveFile writes to a temporary file and puts it in place at commit. A failed or short write
  // therefore leaves an earlier export under this name intact.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw Error(QStringLiteral("无法导出照片到“%1”。").arg(QDir::toNativeSeparators(target)));
  ctx.dialogs->message(this, QStringLiteral("照片已经导出到%1了!").arg(QDir::toNativeSeparators(target)));
}

void Tllzpf::SpeedButton4Click() { close(); }

// Keeps at most one group ticked, except that identity and bank card may stand together because
// they share a sheet. With boxes 1, 2 and 3 ticked, a click on box 4 also ticks 5 and clears 1, 2
// and 3.
void Tllzpf::CheckBoxClick(QCheckBox* box) {
  const QList<QCheckBox*> identity = {ui->CheckBox1, ui->CheckBox2};
  const QList<QCheckBox*> bank = {ui->CheckBox3};
  const QList<QCheckBox*> allowance = {ui->CheckBox4, ui->CheckBox5};
  const QList<QCheckBox*> head = {ui->CheckBox6}, own = {ui->CheckBox7};
  const QList<QCheckBox*> disability = {ui->CheckBox8, ui->CheckBox9};
  auto clear = [](std::initializer_list<QList<QCheckBox*>> groups) {
    for (const auto& g : groups)
      for (QCheckBox* b : g) b->setChecked(false);
  };
  // The box has already changed when clicked arrives, so this is its new state; unticking one of a
  // pair unticks both.
  const bool on = box->isChecked();
  // A box of a pair takes its partner along.
  for (const auto& pair : {identity, allowance, disability})
    if (pair.contains(box))
      for (QCheckBox* b : pair) b->setChecked(on);
  if (identity.contains(box) || bank.contains(box)) clear({allowance, head, own, disability});
  else if (allowance.contains(box)) clear({identity, bank, head, own, disability});
  else if (box == ui->CheckBox6) clear({identity, bank, allowance, own, disability});
  else if (box == ui->CheckBox7) clear({identity, bank, allowance, head, disability});
  else if (disability.contains(box)) clear({identity, bank, allowance, head, own});
}

void Tllzpf::BitBtn4Click() {
  // Boxes 1, 4 and 8 each speak for their pair, whose two boxes CheckBoxClick keeps equal. The
  // combined case has to be tested before the single ones, or the bank card would be dropped from
  // the sheet.
  const bool identity = ui->CheckBox1->isChecked(), bank = ui->CheckBox3->isChecked();
  SheetChoice sheet;
  if (identity && bank)
    sheet = {QStringLiteral("sfz"), {{1, "身份证正面.jpg"}, {3, "身份证背面.jpg"}, {5, "银行卡.jpg"}}, true, "无身份证和银行卡！，无法打印！"};
  else if (identity)
    sheet = {QStringLiteral("sfz"), {{1, "身份证正面.jpg"}, {3, "身份证背面.jpg"}}, true, "无身份证！，无法打印！"};
  else if (bank)
    sheet = {QStringLiteral("sfz"), {{5, "银行卡.jpg"}}, true, "无银行卡！，无法打印！"};
  else if (ui->CheckBox4->isChecked())
    sheet = {QStringLiteral("dbz"), {{1, "低保证页一.jpg"}, {3, "低保证页二.jpg"}}, false, "无低保证！，无法打印！"};
  else if (ui->CheckBox6->isChecked())
    sheet = {QStringLiteral("hkb"), {{1, "户口本户主页.jpg"}}, false, "无户口本户主页！，无法打印！"};
  else if (ui->CheckBox7->isChecked())
    sheet = {QStringLiteral("hkb"), {{3, "户口本个人页.jpg"}}, false, "无户口本个人页！，无法打印！"};
  else if (ui->CheckBox8->isChecked())
    sheet = {QStringLiteral("cjz"), {{1, "残疾证页一.jpg"}, {3, "残疾证页二.jpg"}}, false, "无残疾证！，无法打印！"};
  else
    return;

  QList<SheetPicture> pictures;
  const PhotoAlbum photos = album();
  for (const auto& [row, file] : sheet.photos) {
    // An absent photo is skipped and the others keep their rows: with just the back of the
    // identity card stored, row 3 is filled and row 1 gets no picture. Only when all are absent
    // does the sheet's message appear.
    if (QByteArray bytes = photos.read(file); !bytes.isEmpty()) pictures.append({row, photos.shown(file), bytes});
  }
  if (pictures.isEmpty()) {
    ctx.dialogs->message(this, sheet.missing);
    return;
  }
  QList<SheetText> texts;
  if (sheet.phone) texts.append({6, QStringLiteral("电话号码：") + phone_});
  // The working copy is made afresh from the stored template every time, one per person, so that a
  // sheet still open in the word processor does not stop the next one.
  const QString working = ctx.programDir + QLatin1Char('/') + sheet.name + QLatin1Char('-') + id_ + QStringLiteral(".docx");
  // For person 1024 the identity sheet goes from sfz.qvd to sfz-1024.docx. It must be filled
  // before the document is opened.
  FillSheet(ctx.programDir + QLatin1Char('/') + sheet.name + QStringLiteral(".qvd"), working, pictures, texts);
  if (!ctx.desktop->openDocument(working))
    ctx.dialogs->show(this, Dialogs::Kind::Error, QStringLiteral("错误框"), QStringLiteral("连接WORD服务器失败，请确定您已经正确安装。"));
}
