/*
 * Builds one search condition from a chosen column, an operator and a typed value, and shows the
 * matching rows of the capital table in a grid. The column's position in the list decides the kind
 * of condition: text is matched by content, the purchase date by equality, and numbers by the
 * chosen operator. Choosing a column prepares the operator box, and the query then reads both.
 */
#include "admin/gdzccx.h"

#include <QLineEdit>

#include "data/conditions.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/dataset.h"
#include "widgets/dbgrid.h"
#include "widgets/dbnavigator.h"
#include "widgets/dialogs.h"
#include "ui_gdzccx.h"

namespace {

// The order carries meaning: positions 0 to 3 are searched as text, 5 as a date, and 4, 6 and 7 as
// numbers. Moving or inserting a column means changing compares() and the branches in
// sbtn_queryClick as well.
const QStringList kColumns = {"固定资产名称", "制造商", "固定资产型号", "固定资产编号", "单价", "购买时间", "已使用年限", "报销年限"};
const QStringList kOperators = {"=", "<", ">", "<=", ">=", "<>"};

// True for the number columns, which need an operator: 4 is 单价, 6 is 已使用年限 and 7 is 报销年限.
bool compares(int position) { return position == 4 || position == 6 || position == 7; }

}  // namespace

Tgdzc_c::Tgdzc_c(const AppContext& ctx) : Form(ctx), ui(new Ui::Tgdzc_c) {
  ui->setupUi(this);
  fixSize();
  setWindowFlag(Qt::WindowMinimizeButtonHint);
  setWindowModality(Qt::ApplicationModal);
  ui->cmb_search->addItems(kColumns);
  ui->cmb_search->setInsertPolicy(QComboBox::NoInsert);
  ui->cmb_search->setCurrentIndex(-1);
  ui->cmb_search->setEditText(kColumns.first());
  ui->cmb_bijiao->setEnabled(false);
  results = new DataSet(*ctx.db, this);
  ui->DBGrid1->setDataSet(results);
  ui->DBGrid1->setColouring(DBGrid::Colouring::None);
  ui->DBNavigator1->setDataSet(results, {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last});
  connect(ui->cmb_search, &QComboBox::activated, this, &Tgdzc_c::cmb_searchChange);
  // Typed text names no column of the list.
  connect(ui->cmb_search->lineEdit(), &QLineEdit::textEdited, this, [this] { position_ = -1; });
  connect(ui->edt_search, &QLineEdit::returnPressed, this, &Tgdzc_c::edt_searchKeyPress);
  connect(ui->sbtn_query, &QPushButton::clicked, this, &Tgdzc_c::sbtn_queryClick);
  connect(ui->sbtn_exit, &QPushButton::clicked, this, &Tgdzc_c::sbtn_exitClick);
}

Tgdzc_c::~Tgdzc_c() { delete ui; }

void Tgdzc_c::cmb_searchChange(int position) {
  position_ = position;
  QComboBox* op = ui->cmb_bijiao;
  op->clear();
  if (compares(position)) {
    op->setEditable(false);
    op->addItems(kOperators);
    // Nothing is preselected, so the user has to pick an operator; until then the query stops with
    // a message.
    op->setCurrentIndex(-1);
    op->setEnabled(true);
  } else {
    // The box must be editable before its text is set, since setEditText writes to the line edit
    // that an editable box has. The "=" is only displayed: text and date searches do not read it.
    op->setEditable(true);
    op->setEditText(QStringLiteral("="));
    op->setEnabled(false);
  }
}

void Tgdzc_c::edt_searchKeyPress() { sbtn_queryClick(); }

void Tgdzc_c::sbtn_queryClick() {
  if (ui->edt_search->text().isEmpty()) {
    ctx.dialogs->message(this, QStringLiteral("请输入条件！"));
    DBGridAutoSize(ui->DBGrid1, 5, 70);
    return;
  }
  if (position_ < 0) return;
  const QString column = kColumns.at(position_);
  const QString value = ui->edt_search->text().trimmed();
  Conditions c;
  if (position_ <= 3) {
    c.addContains(column, value);
  } else if (position_ == 5) {
    c.addCompare(QStringLiteral("购买时间"), Conditions::Compare::Equal, DateFromText(value, QStringLiteral("购买时间")));
  } else {
    // Only text found in kOperators reaches compareOf. An empty box gives no operator and ends in
    // the message below, with the previous results still in the grid.
    const std::optional<Conditions::Compare> how =
        kOperators.contains(ui->cmb_bijiao->currentText()) ? Conditions::compareOf(ui->cmb_bijiao->currentText()) : std::nullopt;
    if (!how) {
      ctx.dialogs->message(this, QStringLiteral("请选择比较符！"));
      return;
    }
    c.addCompare(column, *how, NumberFromText(value, column));
  }
  // The condition is complete by now, with its date or number converted, so the old results are
  // closed only once there is a new search to run.
  results->close();
  results->setTable(QStringLiteral("capital"), c);
  results->open();
  DBGridAutoSize(ui->DBGrid1, 5, 70);
}

void Tgdzc_c::sbtn_exitClick() { close(); }
