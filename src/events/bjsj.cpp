#include "events/bjsj.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>

#include "data/conditions.h"
#include "data/database.h"
#include "data/editabledataset.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "exchange/excelimport.h"
#include "exchange/sheetfiller.h"
#include "exchange/toexcel.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/desktop.h"
#include "widgets/dialogs.h"
#include "widgets/photo.h"
#include "ui_bjsj.h"

namespace {

const QStringList kOperators = {"=", "包含", ">", ">=", "<", "<="};

// The three photos of an event: file, rows of the sheet (picture, caption), caption.
struct EventPhoto {
  const char* file;
  int row;
  const char* caption;
};
constexpr EventPhoto kPhotos[] = {{"事前照片.jpg", 1, "事前照片"}, {"事中照片.jpg", 3, "事中照片"}, {"事后照片.jpg", 5, "事后照片"}};

}  // namespace

Tbjsjf::Tbjsjf(const AppContext& ctx) : Form(ctx), ui(new Ui::Tbjsjf) {
  ui->setupUi(this);
  fixSize();
  events = new EditableDataSet(*ctx.db, this);
  events->setReadOnlyFields({QStringLiteral("编号")});
  events->setMaxLength(kEventTextLength);
  ui->DBGrid1->setDataSet(events);
  ui->DBGrid1->setEditable(true);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);
  QFont bold = ui->DBGrid1->horizontalHeader()->font();
  bold.setBold(true);
  ui->DBGrid1->horizontalHeader()->setFont(bold);
  // The fixed column at the left: the row marker, lime.
  ui->DBGrid1->verticalHeader()->show();
  ui->DBGrid1->verticalHeader()->setFixedWidth(12);
  ui->DBGrid1->verticalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: lime; }"));
  ui->DBNavigator1->setDataSet(events, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last,
                                        DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit, DBNavigator::Post,
                                        DBNavigator::Cancel});
  ui->DBNavigator1->setDeleteQuestion([this] {
    return this->ctx.dialogs->ask(this, QStringLiteral("确认"), QStringLiteral("删除记录吗？"), Dialogs::Buttons::OkCancel);
  });
  connect(events, &EditableDataSet::postFailed, this, [this](const QString& text) { this->ctx.dialogs->error(this, text); });
  ui->ComboBox3->addItems(kOperators);
  ui->ComboBox3->setCurrentIndex(0);
  connect(ui->ComboBox1, &QComboBox::activated, this, &Tbjsjf::ComboBox1Change);
  connect(ui->DBGrid1, &QTableView::clicked, this, &Tbjsjf::DBGrid1CellClick);
  connect(ui->Button1, &QPushButton::clicked, this, &Tbjsjf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Tbjsjf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Tbjsjf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Tbjsjf::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &Tbjsjf::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Tbjsjf::Button6Click);
  connect(ui->Button7, &QPushButton::clicked, this, &Tbjsjf::Button7Click);
}

Tbjsjf::~Tbjsjf() { delete ui; }

QString Tbjsjf::prefix() const {
  return windowTitle() == QStringLiteral("编辑/查询人事件") ? kPersonEvents : kHouseholdEvents;
}

void Tbjsjf::FormShow() {
  ui->ComboBox1->clear();
  ui->ComboBox1->addItems(EventTables(*ctx.db, prefix()));
  ui->ComboBox1->setCurrentIndex(ui->ComboBox1->count() > 0 ? 0 : -1);
}

// An edit left unposted goes with the table: nothing of it is stored.
void Tbjsjf::closeEvent(QCloseEvent* event) {
  events->close();
  events->setTable(QString());
  ui->ComboBox2->clear();
  ui->ComboBox1->clear();
  Form::closeEvent(event);
}

void Tbjsjf::openTable(const Conditions& conditions) {
  events->close();
  const QString table = events->table();
  events->setTable(table, conditions);
  events->open();
}

void Tbjsjf::ComboBox1Change() {
  events->close();
  // A table of the window's family by its name; whether it is still there, opening it tells: a table
  // another PC dropped has no columns.
  const QString table = ui->ComboBox1->currentText().trimmed();
  if (!table.isEmpty() && table.startsWith(prefix())) {
    events->setTable(table);
    events->open();
  }
  if (!events->isOpen() || events->fieldNames().isEmpty()) {
    events->close();
    // Nothing of the table shown before stays behind for 查询, 导入 or 导出 to act on.
    events->setTable(QString());
    ui->ComboBox2->clear();
    ctx.dialogs->message(this, QStringLiteral("数据库中已经没有事表“%1”，无法打开。").arg(table));
    return;
  }
  ui->ComboBox2->clear();
  ui->ComboBox2->addItems(events->fieldNames());
  ui->ComboBox2->setCurrentIndex(-1);
  DBGridAutoSize(ui->DBGrid1, 5, 80);
}

void Tbjsjf::DBGrid1CellClick() { eventNo_ = events->currentText(QStringLiteral("编号")).trimmed(); }

void Tbjsjf::Button1Click() {
  if (events->table().isEmpty()) return;
  events->close();
  const QString value = ui->Edit1->text().trimmed();
  const QString column = ui->ComboBox2->currentIndex() >= 0 ? ui->ComboBox2->currentText().trimmed() : QString();
  const QString op = ui->ComboBox3->currentIndex() >= 0 ? ui->ComboBox3->currentText().trimmed() : QString();
  if (ui->Edit1->text().isEmpty()) {
    openTable({});
  } else if (events->fieldNames().contains(column) && kOperators.contains(op)) {
    // The value is bound as text, so every column compares as text; 包含 ignores the case of Latin
    // letters as the columns' comparisons do.
    Conditions c;
    if (op == QStringLiteral("包含")) c.addContains(column, value);
    else c.addCompare(column, *Conditions::compareOf(op), value);
    openTable(c);
  }
  // Without a column or an operator the table stays closed: the grid shows no rows.
  ui->Edit1->clear();
  ui->ComboBox2->setCurrentIndex(-1);
  ui->ComboBox3->setCurrentIndex(-1);
  DBGridAutoSize(ui->DBGrid1, 5, 80);
}

std::optional<PhotoAlbum> Tbjsjf::eventAlbum() const {
  const QString table = ui->ComboBox1->currentText().trimmed();
  QString kind;
  if (table.startsWith(QStringLiteral("户事"))) kind = QStringLiteral("hszp");
  else if (table.startsWith(QStringLiteral("人事"))) kind = QStringLiteral("rszp");
  // The table's name names a folder: one that could lead elsewhere is not used.
  if (kind.isEmpty() || !TableNameProblem(*ctx.db, table).isEmpty()) return std::nullopt;
  return PhotoAlbum(*ctx.db, ctx.programDir, kind, table + QLatin1Char('/') + eventNo_);
}

void Tbjsjf::addPhoto(const QString& name) {
  const std::optional<PhotoAlbum> album = eventAlbum();
  if (!album) return;
  // The folder is named by the event's number: without a clicked row there is none.
  if (eventNo_.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请先在表格中点击选择一个事件，再添加照片！"));
    return;
  }
  const QString chosen = ChoosePhotoFile(this, ctx, *album);
  if (chosen.isEmpty()) return;
  const Photo photo = ReadPhoto(chosen);
  // A file of the same name already in the event's folder: nothing is saved.
  if (!album->read(QFileInfo(chosen).fileName()).isNull()) return;
  album->write(name, StoredBytes(photo));
  ctx.dialogs->message(this, QStringLiteral("已保存照片！"));
}

void Tbjsjf::Button2Click() { addPhoto(QStringLiteral("事前照片.jpg")); }
void Tbjsjf::Button3Click() { addPhoto(QStringLiteral("事中照片.jpg")); }
void Tbjsjf::Button4Click() { addPhoto(QStringLiteral("事后照片.jpg")); }

void Tbjsjf::Button5Click() {
  if (eventNo_.isEmpty()) return;
  const std::optional<PhotoAlbum> album = eventAlbum();
  if (!album) return;
  QList<SheetPicture> pictures;
  QList<SheetText> captions;
  for (const EventPhoto& p : kPhotos) {
    const QString name = QString::fromUtf8(p.file);
    const QByteArray bytes = album->read(name);
    if (bytes.isEmpty()) continue;
    pictures.append({p.row, album->shown(name), bytes});
    captions.append({p.row + 1, QString::fromUtf8(p.caption)});
  }
  if (pictures.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("无此事件照片！，无法打印！"));
    return;
  }
  // The working copy is made afresh from the stored template, one per event, so that a sheet still
  // open in the word processor does not stop the next one.
  const QString table = ui->ComboBox1->currentText().trimmed();
  const QString working = ctx.programDir + QStringLiteral("/szz-%1-%2.docx").arg(table, eventNo_);
  FillSheet(ctx.programDir + QStringLiteral("/szz.qvd"), working, pictures, captions);
  if (!ctx.desktop->openDocument(working))
    ctx.dialogs->show(this, Dialogs::Kind::Error, QStringLiteral("错误框"), QStringLiteral("连接WORD服务器失败，请确定您已经正确安装。"));
}

void Tbjsjf::Button6Click() {
  if (!events->isOpen()) {
    ctx.dialogs->message(this, QStringLiteral("请先在“选择事表”中选择要导出的事表！"));
    return;
  }
  ToExcel(this, ctx, QStringLiteral("SDC.xls"), *events, ExportTextColumns(events->table(), events->fieldNames()));
}

void Tbjsjf::Button7Click() {
  if (events->table().isEmpty() || events->fieldNames().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请先在“选择事表”中选择要导入的事表！"));
    return;
  }
  ImportExcel(this, ctx, events->table(), events->fieldNames(), ImportMapping::Events, events);
}
