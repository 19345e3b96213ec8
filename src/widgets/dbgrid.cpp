/*
 * Draws a data set as a table and keeps the table's current row and the data set's cursor in step.
 * setDataSet connects both directions and has the column list applied again after a model reset;
 * that list decides which fields show and their titles, widths and order. Row colours come from a
 * delegate, which asks the grid for the data set and for a column's alignment. Two free functions
 * fit the column widths and sort on a title click, and both need an open data set.
 */
#include "widgets/dbgrid.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "data/dataset.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kMoneyGreen(192, 220, 192);
const QColor kSelection(128, 128, 192);

// Chooses the background and text colour of a cell by its row and leaves the actual drawing to the
// widget's style. The grid is its parent and must be the one it paints for.
class RowColours : public QStyledItemDelegate {
 public:
  RowColours(DBGrid* grid, DBGrid::Colouring colouring) : QStyledItemDelegate(grid), grid_(grid), colouring_(colouring) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // No alignment from the column list leaves the one initStyleOption filled in.
    if (const Qt::Alignment a = grid_->alignmentOf(index.column())) opt.displayAlignment = a | Qt::AlignVCenter;
    const QColor light = colouring_ == DBGrid::Colouring::Tooltip ? QToolTip::palette().color(QPalette::ToolTipBase) : kWhite;
    QColor text = opt.palette.color(QPalette::Text);
    // The amount is looked up by row, not by the cell's own column, so a negative one turns the
    // text of the whole row red.
    if (colouring_ == DBGrid::Colouring::Funds) {
      DataSet* ds = grid_->dataSet();
      // Every spending is red, also one of less than a yuan.
      if (ds && ds->value(index.row(), QStringLiteral("金额")).toDouble() < 0) text = QColor(255, 0, 0);
    }
    QColor background;
    if (opt.state & QStyle::State_Selected) {
      // Selection overrides the red set above: a selected spending is drawn in white.
      text = colouring_ == DBGrid::Colouring::Tooltip ? light : kWhite;
      background = kSelection;
    } else {
      // The record number is 1-based: odd rows light, even rows money green.
      background = (index.row() + 1) % 2 == 1 ? light : kMoneyGreen;
    }
    // The flags are cleared only after the selection was tested above. Left set, they would let
    // the style draw its own highlight and focus frame over the chosen background.
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_HasFocus;
    opt.backgroundBrush = background;
    opt.palette.setColor(QPalette::Text, text);
    opt.palette.setColor(QPalette::HighlightedText, text);
    const QWidget* view = opt.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
  }

 private:
  DBGrid* grid_;
  DBGrid::Colouring colouring_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  horizontalHeader()->setHighlightSections(false);
}

void DBGrid::setDataSet(DataSet* dataSet) {
  dataSet_ = dataSet;
  // setModel gives the view a new selection model, so the connection to selectionModel() must come
  // after it.
  setModel(dataSet);
  connect(dataSet, &QAbstractItemModel::modelReset, this, &DBGrid::applyColumns);
  // The grid's current row and the data set's cursor are one.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
    if (now.isValid() && dataSet_) dataSet_->setCurrent(now.row());
  });
  connect(dataSet, &DataSet::currentChanged, this, [this](int row) {
    // A negative row means there is no current record, and the grid's selection is left alone.
    if (row < 0) return;
    // When the change began in the grid, its row already matches and only the selection is
    // renewed. This test keeps the two handlers from moving each other in turn.
    if (currentIndex().row() != row) {
      const int column = currentIndex().isValid() ? currentIndex().column() : 0;
      setCurrentIndex(model()->index(row, qMax(0, column)));
    }
    // The whole row is selected, the current cell stays where the click put it: selectRow would move
    // it to the first column, and what the user types next would go there.
    selectionModel()->select(model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

void DBGrid::setEditable(bool on) {
  setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                     : QAbstractItemView::NoEditTriggers);
}

void DBGrid::setColumns(const QList<Column>& columns) {
  columns_ = columns;
  applyColumns();
}

void DBGrid::applyColumns() {
  // With no column list, the fields keep the titles, widths and visibility they have.
  if (!dataSet_ || columns_.isEmpty()) return;
  const QStringList& fields = dataSet_->fieldNames();
  for (int c = 0; c < fields.size(); ++c) {
    auto it = std::find_if(columns_.begin(), columns_.end(), [&](const Column& col) { return col.field == fields.at(c); });
    // A field of the data set that the list does not name is hidden, not removed, so the logical
    // column numbers still match fieldNames().
    setColumnHidden(c, it == columns_.end());
    if (it == columns_.end()) continue;
    dataSet_->setTitle(c, it->title);
    dataSet_->setTitleStyle(c, it->titleColor, it->titleBold);
    setColumnWidth(c, it->width);
  }
  // The listed columns stand in the list's order.
  for (int i = 0; i < columns_.size(); ++i) {
    // moveSection takes visual positions, hence the conversion from the logical one. With fields
    // A, B, C and the list C, A, the first pass moves C from 2 to 0, giving C, A, B; the second
    // finds A already at 1. A listed field the data set lacks gives -1 and is skipped.
    const int logical = int(fields.indexOf(columns_.at(i).field));
    if (logical >= 0) horizontalHeader()->moveSection(horizontalHeader()->visualIndex(logical), i);
  }
}

Qt::Alignment DBGrid::alignmentOf(int column) const {
  if (!dataSet_ || column < 0 || column >= dataSet_->fieldNames().size()) return {};
  const QString& field = dataSet_->fieldNames().at(column);
  for (const Column& c : columns_)
    if (c.field == field) return c.alignment;
  return {};
}

void DBGrid::setColouring(Colouring colouring) {
  if (colouring == Colouring::None)
    setItemDelegate(new QStyledItemDelegate(this));
  else
    setItemDelegate(new RowColours(this, colouring));
}

void DBGrid::setTitleSort(bool on) {
  // Dropping the earlier connection first means that switching on twice still sorts once per
  // click.
  disconnect(titleClick_);
  if (on) titleClick_ = connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { DBGridTitleClick(this, c); });
}

bool DBGridAutoSize(DBGrid* grid, int offset, int constant) {
  DataSet* ds = grid->dataSet();
  if (!ds || !ds->isOpen()) return false;
  const QFontMetrics metrics(grid->font());
  for (int c = 0; c < ds->fieldNames().size(); ++c) {
    if (grid->isColumnHidden(c)) continue;
    // Only the current row is measured, so longer text in other rows can still be cut off.
    const int measured = metrics.horizontalAdvance(ds->currentText(ds->fieldNames().at(c)));
    // Never narrower than the title, so that the titles of an empty grid stay readable.
    QFont titleFont = grid->horizontalHeader()->font();
    // A sorted title turns bold, so the bold width is the one to leave room for.
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(ds->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    // A text of 60 pixels under a title of 48, with offset 4 and constant 10, gives a width of 74.
    grid->setColumnWidth(c, qMax(measured, title) + offset + constant);
  }
  grid->viewport()->update();
  return true;
}

void DBGridTitleClick(DBGrid* grid, int column) {
  DataSet* ds = grid->dataSet();
  if (!ds || !ds->isOpen() || column < 0 || column >= ds->fieldNames().size()) return;
  ds->resetTitleStyles();
  const QString field = ds->fieldNames().at(column);
  const QString ascending = field + QStringLiteral(" ASC");
  // The data set's sort text is the only memory of the last click. "X ASC" turns into "X DESC";
  // anything else, including "X DESC" or a sort on another column, starts at ascending.
  if (ds->sortText() != ascending) {
    ds->setSort(ascending);
    // The style is set after the sort, because a model reset during sorting would run applyColumns
    // and put the listed title colours back.
    ds->setTitleStyle(column, QColor(255, 0, 0), true);
  } else {
    ds->setSort(field + QStringLiteral(" DESC"));
    ds->setTitleStyle(column, QColor(0, 0, 255), true);
  }
}
