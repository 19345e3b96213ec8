/*
 * Shows one asset record in a row of line edits and registers, changes, deletes or steps through
 * records. It owns no data set: the records and the current position belong to the grid window, so
 * a move here moves the grid too. setMode prepares the window before it is shown, and showdata
 * fills the fields and keeps a copy of the record's values. That copy goes with a change or
 * delete, so the database call can tell whether the row has altered since it was shown.
 */
#include "admin/gdzc.h"

#include "admin/gdzcm.h"
#include "data/assets.h"
#include "data/database.h"
#include "data/dataset.h"
#include "widgets/dialogs.h"
#include "widgets/windows.h"
#include "ui_gdzc.h"

Tgdzc_r::Tgdzc_r(const AppContext& ctx) : Form(ctx), ui(new Ui::Tgdzc_r) {
  ui->setupUi(this);
  fixSize();
  setWindowFlag(Qt::WindowMinimizeButtonHint);
  // While this window is open the grid window takes no input, so the user cannot move the shared
  // current record there under the fields being edited.
  setWindowModality(Qt::ApplicationModal);
  connect(ui->sbtn_first, &QPushButton::clicked, this, &Tgdzc_r::sbtn_firstClick);
  connect(ui->sbtn_prior, &QPushButton::clicked, this, &Tgdzc_r::sbtn_priorClick);
  connect(ui->sbtn_next, &QPushButton::clicked, this, &Tgdzc_r::sbtn_nextClick);
  connect(ui->sbtn_last, &QPushButton::clicked, this, &Tgdzc_r::sbtn_lastClick);
  connect(ui->sbtn_adding, &QPushButton::clicked, this, &Tgdzc_r::sbtn_addingClick);
  connect(ui->sbtn_refresh, &QPushButton::clicked, this, &Tgdzc_r::sbtn_refreshClick);
  connect(ui->sbtn_modify, &QPushButton::clicked, this, &Tgdzc_r::sbtn_modifyClick);
  connect(ui->sbtn_delete, &QPushButton::clicked, this, &Tgdzc_r::sbtn_deleteClick);
  connect(ui->sbtn_exit, &QPushButton::clicked, this, &Tgdzc_r::sbtn_exitClick);
}

Tgdzc_r::~Tgdzc_r() { delete ui; }

// Looked up through the window list at each call, so the record window keeps no pointer of its own
// to the grid window's data set.
DataSet* Tgdzc_r::assets() const { return WindowAs<Tgdzc_m>(ctx.windows, "gdzc_m")->assets(); }

// The edits come in the order of AssetFields(), and showdata and texts() rely on that order to
// pair an edit with its column. An edit name in AssetFields() must match a line edit of this form,
// because callers use the pointers without a null test.
QList<QLineEdit*> Tgdzc_r::fields() const {
  QList<QLineEdit*> out;
  for (const AssetField& f : AssetFields()) out.append(findChild<QLineEdit*>(f.edit));
  return out;
}

QStringList Tgdzc_r::texts() const {
  QStringList out;
  for (const QLineEdit* e : fields()) out.append(e->text());
  return out;
}

// The titles are indexed by the enum's value, so their order must follow Mode: Manage is 0,
// Register 1 and Browse 2. Register opens with empty fields; the other two modes load the grid's
// current record.
void Tgdzc_r::setMode(Mode mode) {
  static const char* const titles[] = {"固定资产管理", "固定资产登记", "固定资产浏览"};
  ui->Label1->setText(QString::fromUtf8(titles[int(mode)]));
  const bool moving = mode != Mode::Register;
  for (QPushButton* b : {ui->sbtn_prior, ui->sbtn_first, ui->sbtn_next, ui->sbtn_last}) b->setVisible(moving);
  ui->sbtn_modify->setVisible(mode == Mode::Manage);
  ui->sbtn_delete->setVisible(mode == Mode::Manage);
  ui->sbtn_adding->setVisible(mode == Mode::Register);
  ui->sbtn_refresh->setVisible(mode == Mode::Register);
  // The end marks belong to the previous use. Left set, they would make the first step jump to an
  // end instead of moving one record.
  atBeginning_ = atEnd_ = false;
  if (mode == Mode::Register) {
    for (QLineEdit* e : fields()) e->clear();
  } else {
    showdata();
  }
}

void Tgdzc_r::showdata() {
  const QList<QLineEdit*> edits = fields();
  for (int i = 0; i < edits.size(); ++i) edits.at(i)->setText(assets()->currentText(AssetFields().at(i).column));
  // Taken together with the fields, so that it describes the same record the user sees. Moving to
  // another record without coming through here would leave the next change or delete comparing
  // against the wrong row.
  shown_ = assets()->currentValues();
}

void Tgdzc_r::showPosition() {
  // recNo() counts from 0: the first of 12 records shows as "1/12".
  ui->lbl_position->setText(QStringLiteral("%1/%2").arg(assets()->recNo() + 1).arg(assets()->recordCount()));
}

// The buttons toward one end of the register and toward the other.
struct Tgdzc_r::Ends {
  QPushButton *one, *all, *backOne, *backAll;
  bool& there;
  bool& other;
};

// Lets jump and step be written once for both directions. The two marks are references, so setting
// e.there for a move to the first record sets atBeginning_ itself.
Tgdzc_r::Ends Tgdzc_r::ends(bool toFirst) {
  if (toFirst) return {ui->sbtn_prior, ui->sbtn_first, ui->sbtn_next, ui->sbtn_last, atBeginning_, atEnd_};
  return {ui->sbtn_next, ui->sbtn_last, ui->sbtn_prior, ui->sbtn_first, atEnd_, atBeginning_};
}

// 最前 and 最后.
void Tgdzc_r::jump(bool toFirst) {
  Ends e = ends(toFirst);
  e.one->setEnabled(false);
  e.all->setEnabled(false);
  e.backOne->setEnabled(true);
  e.backAll->setEnabled(true);
  // With no records the button states have already changed, but the marks, fields and position
  // label stay as they are.
  if (assets()->recordCount() == 0) return;
  toFirst ? assets()->first() : assets()->last();
  e.there = true;
  e.other = false;
  showdata();
  showPosition();
}

// 前一个 and 后一个. A move past an end only marks that end and stays on its record; the next press
// there disables the buttons toward it.
void Tgdzc_r::step(bool back) {
  DataSet* a = assets();
  if (a->recordCount() == 0) return;
  Ends e = ends(back);
  if (!e.there) {
    // With three records, a step forward from record 1 gives 2 and moves there; from record 2 it
    // gives 3, which is outside the range, so the current record stays and the end is marked.
    const int to = a->recNo() + (back ? -1 : 1);
    if (to >= 0 && to < a->recordCount()) a->setCurrent(to);
    else e.there = true;
    e.other = false;
    e.backOne->setEnabled(true);
    e.backAll->setEnabled(true);
  }
  // Reached both when the mark was set earlier and when this same press has just set it. Going to
  // the end record again does no harm to the position in the second case.
  if (e.there) {
    back ? a->first() : a->last();
    e.one->setEnabled(false);
    e.all->setEnabled(false);
    e.backOne->setEnabled(true);
    e.backAll->setEnabled(true);
  }
  showdata();
  showPosition();
}

void Tgdzc_r::sbtn_firstClick() { jump(true); }
void Tgdzc_r::sbtn_priorClick() { step(true); }
void Tgdzc_r::sbtn_nextClick() { step(false); }
void Tgdzc_r::sbtn_lastClick() { jump(false); }

// Starts another registration: it empties the fields and enables sbtn_refresh again, which a
// successful save had disabled.
void Tgdzc_r::sbtn_addingClick() {
  for (QLineEdit* e : fields()) e->setEnabled(true);
  ui->sbtn_refresh->setEnabled(true);
  ui->sbtn_adding->setEnabled(true);
  ui->edt_capitalname->setFocus();
  for (QLineEdit* e : fields()) e->clear();
}

void Tgdzc_r::sbtn_refreshClick() {
  for (const QString& t : texts())
    if (t.trimmed().isEmpty()) {
      ctx.dialogs->message(this, QStringLiteral("请输入完整的信息"));
      return;
    }
  // Converted before anything changes: a date or number that cannot be read leaves nothing pending
  // and 保存 ready for the corrected text.
  // Stored before 保存 is disabled: a value the engine refuses leaves it ready for the correction.
  AddAsset(*ctx.db, AssetValues(texts()));
  // Stays disabled until sbtn_adding is pressed, so a second press cannot store the same text
  // twice.
  ui->sbtn_refresh->setEnabled(false);
  ui->sbtn_adding->setEnabled(true);
  ui->edt_capitalname->setFocus();
  // The data set must be read again before the move to the last record below, or it would not yet
  // hold the new row.
  assets()->requery();
  ctx.dialogs->message(this, QStringLiteral("资料添加成功!"));
  sbtn_lastClick();
}

void Tgdzc_r::sbtn_modifyClick() {
  const qint64 id = assets()->currentKey();
  if (id < 0) {
    ctx.dialogs->message(this, QStringLiteral("没有可修改的资产记录。"));
    return;
  }
  // False means that the row no longer held the values in shown_. The fields are then reloaded
  // from the data set, which replaces what the user typed.
  const bool changed = UpdateAsset(*ctx.db, id, AssetValues(texts()), shown_);
  assets()->requeryInPlace();
  // Read after the requery, so that a second change to the same record is compared with the values
  // just stored and not with those from before the first change.
  shown_ = assets()->currentValues();
  if (!changed) {
    showdata();
    showPosition();
    ctx.dialogs->message(this, kChangedMeanwhile);
    return;
  }
  ctx.dialogs->message(this, QStringLiteral("你已经修改成功!"));
}

// Deleting is the manager's: the mode is open to administrators only.
void Tgdzc_r::sbtn_deleteClick() {
  const qint64 id = assets()->currentKey();
  if (id < 0) return;
  const QString name = assets()->currentText(QStringLiteral("固定资产名称"));
  if (!ctx.dialogs->ask(this, QStringLiteral("你确定？"), QStringLiteral("确定要删除固定资产“%1”吗？").arg(name), Dialogs::Buttons::OkCancel))
    return;
  // Passes the values the user saw, so a row altered since then is kept and reported.
  const bool deleted = DeleteAsset(*ctx.db, id, shown_);
  assets()->requeryInPlace();
  // The deleted row is gone from the data set, so the fields and shown_ must move on to whatever
  // record is current now.
  showdata();
  if (!deleted) ctx.dialogs->message(this, kChangedMeanwhile);
  if (assets()->recordCount() > 0) showPosition();
  else ui->lbl_position->setText(QStringLiteral("无记录"));
}

void Tgdzc_r::sbtn_exitClick() { close(); }
