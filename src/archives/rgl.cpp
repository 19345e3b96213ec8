#include "archives/rgl.h"

#include <QCloseEvent>

#include "admin/xgjl.h"
#include "archives/llzp.h"
#include "data/photos.h"
#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/households.h"
#include "data/identity.h"
#include "data/persons.h"
#include "exchange/excelimport.h"
#include "widgets/dbgrid.h"
#include "widgets/dialogs.h"
#include "widgets/identityquestion.h"
#include "widgets/photo.h"
#include "widgets/picklist.h"
#include "widgets/windows.h"
#include "ui_rgl.h"

namespace {

const QString kHead = QStringLiteral("户主");

QString fieldText(const QWidget* field) {
  if (auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->text();
  return static_cast<const QComboBox*>(field)->currentText();
}

void setFieldText(QWidget* field, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(field))
    edit->setText(text);
  else
    SetPickText(static_cast<QComboBox*>(field), text);
}
const QString kHeadExists = QStringLiteral("已有户主，请先修改原户主信息！");

}  // namespace

Trglf::Trglf(const AppContext& ctx) : Form(ctx), ui(new Ui::Trglf), path_(ctx.programDir) {
  ui->setupUi(this);
  fixSize();
  persons = new DataSet(*ctx.db, this);
  persons->setTable(QStringLiteral("人表"));
  ui->DBGrid1->setDataSet(persons);
  ui->DBGrid1->setColouring(DBGrid::Colouring::Standard);
  ui->DBGrid1->setTitleSort(true);
  ui->Image1->setScaledContents(false);

  MakePickList(ui->ComboBox13, {"男", "女"});
  // "户主" leads the list: without it no household could get its head through this window.
  MakePickList(ui->ComboBox1, {"户主", "夫妻", "子女", "儿媳", "父母", "孙子", "孙媳", "重孙", "兄弟", "女婿", "姐妹", "外孙", "其他"});
  MakePickList(ui->ComboBox2, {"文盲", "小学", "初中", "高中", "中专", "大专", "本科", "研究生", "博士生"});
  MakePickList(ui->ComboBox3, {"群众", "中共党员", "其他党派"});
  MakePickList(ui->ComboBox4, {"汉族", "土族", "藏族", "回族", "蒙古族", "撒拉族"});
  MakePickList(ui->ComboBox5, {"未婚", "已婚", "离异"});
  MakePickList(ui->ComboBox12, {"一般人员", "残疾人", "病人", "贫困人员", "低保人员", "特困人员", "优抚对象", "困境儿童", "退休人员",
                                "退伍人员", "孤儿"});
  MakePickList(ui->ComboBox7, {"健康", "大病", "重病", "慢病", "残疾一级", "残疾二级", "残疾三级", "残疾四级"});
  MakePickList(ui->ComboBox8, {"本地参保", "外地参保"});
  MakePickList(ui->ComboBox9, SchoolStatuses());
  MakePickList(ui->ComboBox10, {"出生申报", "嫁入迁入", "赘入迁入", "毕业迁入", "挂靠人员", "其他情况迁入"});
  MakePickList(ui->ComboBox11, {"死亡注销", "嫁出迁出", "赘出迁出", "入学迁出", "工作迁出"});
  MakePickList(ui->ComboBox6, {});
  fields = {{ui->Edit2, "户号"},          {ui->Edit3, "姓名"},        {ui->Edit4, "身份证号"},   {ui->ComboBox13, "性别"},
            {ui->ComboBox1, "与户主关系"}, {ui->ComboBox2, "文化程度"}, {ui->ComboBox3, "政治面貌"}, {ui->ComboBox4, "民族"},
            {ui->ComboBox5, "婚姻状况"},   {ui->Edit5, "工作或学习单位"}, {ui->Edit11, "现居住地"},   {ui->Edit6, "籍贯"},
            {ui->ComboBox12, "人员类型"},  {ui->ComboBox7, "健康状况"}, {ui->ComboBox8, "参保情况"}, {ui->ComboBox9, "在校情况"},
            {ui->ComboBox10, "迁入类型"},  {ui->Edit13, "电话号码"},    {ui->Edit1, "银行卡号"},     {ui->Edit7, "备注"}};
  clearFields(true);

  connect(ui->DBGrid1, &QTableView::clicked, this, &Trglf::DBGrid1CellClick);
  connect(ui->ComboBox1, &QComboBox::activated, this, &Trglf::ComboBox1Change);
  connect(ui->Button1, &QPushButton::clicked, this, &Trglf::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &Trglf::Button2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &Trglf::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &Trglf::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &Trglf::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &Trglf::Button6Click);
  connect(ui->Button19, &QPushButton::clicked, this, &Trglf::Button19Click);
  connect(ui->Button7, &QPushButton::clicked, this, &Trglf::Button7Click);
  connect(ui->Button8, &QPushButton::clicked, this, &Trglf::Button8Click);
  connect(ui->Button9, &QPushButton::clicked, this, &Trglf::Button9Click);
  connect(ui->Button10, &QPushButton::clicked, this, &Trglf::Button10Click);
  connect(ui->Button11, &QPushButton::clicked, this, &Trglf::Button11Click);
  connect(ui->Button13, &QPushButton::clicked, this, &Trglf::Button13Click);
  connect(ui->Button14, &QPushButton::clicked, this, &Trglf::Button14Click);
  connect(ui->Button15, &QPushButton::clicked, this, &Trglf::Button15Click);
  connect(ui->Button16, &QPushButton::clicked, this, &Trglf::Button16Click);
  connect(ui->Button17, &QPushButton::clicked, this, &Trglf::Button17Click);
  connect(ui->Button12, &QPushButton::clicked, this, &Trglf::Button12Click);
  connect(ui->Button20, &QPushButton::clicked, this, &Trglf::Button20Click);
  ui->Button12->setToolTip(QStringLiteral("双击打开！"));
}

Trglf::~Trglf() { delete ui; }

void Trglf::setHouseholdNumber(const QString& number) { ui->Edit2->setText(number); }

void Trglf::showPerson(const QString& number, qint64 key) {
  ui->Edit2->setText(number);
  Button4Click();
  for (int r = 0; r < persons->recordCount(); ++r)
    if (persons->key(r) == key) {
      persons->setCurrent(r);
      loadCurrent();
      return;
    }
}

void Trglf::autoSize() { DBGridAutoSize(ui->DBGrid1, 5, 40); }

void Trglf::clearFields(bool householdNumber) {
  for (const auto& [field, column] : fields)
    if (householdNumber || field != ui->Edit2) setFieldText(field, QString());
  SetPickText(ui->ComboBox11, QString());
  ui->Label16->clear();
  ui->DateTimePicker1->clear();
  ui->DateTimePicker2->clear();
  loaded = -1;
  loadedValues.clear();
}

void Trglf::requeryPersons(const Conditions& conditions) {
  persons->setTable(QStringLiteral("人表"), conditions);
  persons->requery();
}

// The household's own group and number decide whether it has a head, not the row the grid holds.
bool Trglf::headExists() const {
  const QString number = StoredNumber(ui->Edit2->text());
  const std::optional<QString> group = HouseholdGroup(*ctx.db, number);
  return group && HouseholdHasHead(*ctx.db, *group, number);
}

void Trglf::FormShow() {
  // The school-year check runs between the listing of the persons' keys and the reading of their rows:
  // the advance changes no key, and the rows shown carry the grades it leaves. On a server the keys
  // are then read before the advance rewrites the pages of 人表, which makes them slower to read.
  queryBy(ui->Edit2, QStringLiteral("户号"), [this] { checkSchoolYear(); });
  // The columns as the grid read them: no statement of their own.
  ui->ComboBox6->clear();
  ui->ComboBox6->addItems(persons->fieldNames());
}

void Trglf::closeEvent(QCloseEvent* event) {
  // A title-click sort ends here, as in the other registers; the next show lists the persons again.
  persons->close();
  Form::closeEvent(event);
}

void Trglf::checkSchoolYear() {
  const QDate today = ctx.clock->today();
  // Text comparison of yyyy-MM-dd is date order: from 2 September to 31 December, not on 1 September.
  if (StoredDate(today) > QStringLiteral("%1-09-01").arg(today.year())) {
    Button18Click();
    if (ui->Button2->isEnabled()) ui->Button19->setVisible(true);
  }
}

void Trglf::Button18Click() {
  const int moved = AdvanceSchoolYear(*ctx.db, ctx.clock->today());
  if (moved > 0) ctx.dialogs->message(this, QStringLiteral("系统自动更新在校学生信息%1条！").arg(moved));
}

void Trglf::Button19Click() {
  Conditions c;
  c.addIn(QStringLiteral("在校情况"), FinalGrades());
  requeryPersons(c);
  autoSize();
}

void Trglf::DBGrid1CellClick() {
  if (persons->currentText(QStringLiteral("户号")).isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("没选择任何项"));
    return;
  }
  loadCurrent();
}

void Trglf::loadCurrent() {
  auto text = [&](const char* column) { return persons->currentText(QString::fromUtf8(column)).trimmed(); };
  for (const auto& [field, column] : fields) setFieldText(field, text(column));
  SetPickText(ui->ComboBox11, text("迁出类型"));
  ui->Label16->setText(text("人号"));
  ui->DateTimePicker1->setDate(QDate::fromString(text("迁入时间"), QStringLiteral("yyyy-MM-dd")));
  ui->DateTimePicker2->setDate(QDate::fromString(text("迁出时间"), QStringLiteral("yyyy-MM-dd")));
  id_ = text("人号");
  phone_ = text("电话号码");
  loaded = persons->currentKey();
  loadedValues = persons->currentValues();
  showPortrait();
}

void Trglf::showPortrait() {
  // Never the previous person's picture: a missing or unreadable portrait leaves the area empty.
  ui->Image1->clear();
  if (id_.isEmpty()) return;
  const QImage image = PhotoImage(album().read(QStringLiteral("个人照片.jpg")));
  if (image.isNull()) return;
  ui->Image1->setPixmap(QPixmap::fromImage(image.scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void Trglf::ComboBox1Change() {
  if (ui->ComboBox1->currentText() == kHead && headExists()) {
    ctx.dialogs->message(this, kHeadExists);
    clearFields(false);
  }
}

QVariantMap Trglf::fieldValues() const {
  QVariantMap v;
  for (const auto& [field, column] : fields) v[QString::fromUtf8(column)] = fieldText(field).trimmed();
  // A date only when its box holds one: an empty box leaves the record's date as it is.
  const QVariant in = ui->DateTimePicker1->value(QStringLiteral("迁入时间"));
  if (!in.isNull()) v[QStringLiteral("迁入时间")] = in;
  // The move-out columns only with a move-out type; otherwise they stay as they are.
  if (!ui->ComboBox11->currentText().isEmpty()) {
    v[QStringLiteral("迁出类型")] = ui->ComboBox11->currentText().trimmed();
    const QVariant out = ui->DateTimePicker2->value(QStringLiteral("迁出时间"));
    if (!out.isNull()) v[QStringLiteral("迁出时间")] = out;
  }
  v[QStringLiteral("更新时间")] = StoredDate(ctx.clock->today());
  return v;
}

bool Trglf::save(qint64 key) {
  // One transaction on the data side; what it came to is said once it is over.
  const PersonSaved saved = SavePerson(*ctx.db, key, ui->Edit2->text().trimmed(), fieldValues(), ui->ComboBox1->currentText() == kHead,
                                       key < 0 ? QVariantMap() : loadedValues);
  switch (saved.outcome) {
    case PersonOutcome::NoHousehold:
      ctx.dialogs->message(this, QStringLiteral("无此户号！"));
      return false;
    case PersonOutcome::HeadExists:
      ctx.dialogs->message(this, kHeadExists);
      return false;
    case PersonOutcome::ChangedMeanwhile:
      persons->requery();
      clearFields(true);
      autoSize();
      ctx.dialogs->message(this, kChangedMeanwhile);
      return false;
    case PersonOutcome::Saved:
      break;
  }
  // The head's name and number went into the household's own record too.
  if (saved.headWritten) ctx.dialogs->message(this, QStringLiteral("已自动修改户表中户主信息！"));
  return true;
}

void Trglf::Button1Click() {
  if (ui->ComboBox1->currentText() == kHead && headExists()) {
    ctx.dialogs->message(this, kHeadExists);
    clearFields(false);
    return;
  }
  if (ui->Edit2->text().isEmpty() || ui->Edit3->text().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入户号和姓名！"));
    return;
  }
  if (!ConfirmIdentityNumber(this, ctx, ui->Edit4->text().trimmed(), ui->ComboBox13->currentText())) return;
  if (!save(-1)) return;
  persons->requery();
  clearFields(false);
  autoSize();
}

void Trglf::Button2Click() {
  if (loaded < 0 || persons->recordCount() == 0) {
    ctx.dialogs->message(this, QStringLiteral("请先选择一条信息！"));
    return;
  }
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定要修改吗？"), Dialogs::Buttons::OkCancel)) return;
  // A number kept as it was stored is not asked about again.
  const QString identity = ui->Edit4->text().trimmed(), sex = ui->ComboBox13->currentText();
  if ((identity != loadedValues.value(QStringLiteral("身份证号")).toString().trimmed() ||
       sex != loadedValues.value(QStringLiteral("性别")).toString().trimmed()) &&
      !ConfirmIdentityNumber(this, ctx, identity, sex))
    return;
  // A head moved into another household, or a member made head, must not give a household two heads:
  // the save checks it in its transaction.
  if (!save(loaded)) return;
  persons->requery();
  clearFields(true);
  autoSize();
}

void Trglf::Button3Click() {
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定要删除吗？"), Dialogs::Buttons::OkCancel)) return;
  if (ui->Edit3->text().isEmpty() || loaded < 0) {
    ctx.dialogs->message(this, QStringLiteral("没有选择要删除的信息或已经没有可以删除的信息了！"));
    return;
  }
  if (ui->ComboBox1->currentText() == kHead) {
    ctx.dialogs->message(this, QStringLiteral("此人是户主，不能删除，请先将户主另指他人！"));
    return;
  }
  const bool deleted = DeletePerson(*ctx.db, loaded, loadedValues);
  persons->requery();
  clearFields(true);
  autoSize();
  if (!deleted) ctx.dialogs->message(this, kChangedMeanwhile);
}

// The typed value is compared as a value, never as part of the statement; an empty field shows all.
void Trglf::queryBy(const QLineEdit* field, const QString& column, const std::function<void()>& beforeRows) {
  Conditions c;
  c.addEqual(column, field->text());
  requeryPersons(c);
  if (beforeRows) beforeRows();
  clearFields(true);
  autoSize();
}

void Trglf::Button4Click() { queryBy(ui->Edit2, QStringLiteral("户号")); }
void Trglf::Button5Click() { queryBy(ui->Edit3, QStringLiteral("姓名")); }

void Trglf::Button6Click() {
  ImportExcel(this, ctx, QStringLiteral("人表"), PickItems(ui->ComboBox6), ImportMapping::Persons, persons);
}

void Trglf::addPhoto(const QString& document) {
  // The folder is named by the person number: without a chosen person there is none.
  if (id_.isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请先在表格中点击选择一个人，再添加照片！"));
    return;
  }
  const PhotoAlbum photos = album();
  const QString chosen = ChoosePhotoFile(this, ctx, photos);
  if (chosen.isEmpty()) return;
  const Photo photo = ReadPhoto(chosen);
  ui->Image1->setPixmap(QPixmap::fromImage(photo.image.scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // A picture that already lies in the person's folder is not written again.
  if (photos.holds(chosen)) return;
  photos.write(document, StoredBytes(photo));
}

void Trglf::Button7Click() { addPhoto(QStringLiteral("个人照片.jpg")); }
void Trglf::Button8Click() { addPhoto(QStringLiteral("身份证正面.jpg")); }
void Trglf::Button9Click() { addPhoto(QStringLiteral("身份证背面.jpg")); }
void Trglf::Button10Click() { addPhoto(QStringLiteral("银行卡.jpg")); }
void Trglf::Button11Click() { addPhoto(QStringLiteral("低保证页一.jpg")); }
void Trglf::Button14Click() { addPhoto(QStringLiteral("低保证页二.jpg")); }
void Trglf::Button13Click() { addPhoto(QStringLiteral("残疾证页一.jpg")); }
void Trglf::Button15Click() { addPhoto(QStringLiteral("残疾证页二.jpg")); }
void Trglf::Button16Click() { addPhoto(QStringLiteral("户口本户主页.jpg")); }
void Trglf::Button17Click() { addPhoto(QStringLiteral("户口本个人页.jpg")); }

PhotoAlbum Trglf::album() const { return PhotoAlbum(*ctx.db, path_, QStringLiteral("zp"), id_); }

void Trglf::Button12Click() {
  if (id_.isEmpty() || !album().exists()) {
    ctx.dialogs->message(this, QStringLiteral("此人还为添加任何照片信息！"));
    return;
  }
  Tllzpf* photos = WindowAs<Tllzpf>(ctx.windows, "llzpf");
  photos->setPerson(id_, phone_);
  photos->Show();
}

void Trglf::Button20Click() {
  if (persons->currentKey() < 0) {
    ctx.dialogs->message(this, QStringLiteral("请先选择一个人。"));
    return;
  }
  WindowAs<Txgjlf>(ctx.windows, "xgjlf")->showRecord(QStringLiteral("人表"), persons->currentKey(), persons->currentText(QStringLiteral("姓名")));
}
