#pragma once

#include <QColor>
#include <QList>
#include <QTableView>

class DataSet;

// A read-only grid bound to a DataSet: whole-row selection, the grid's current row is the data set's
// cursor and the other way round, and the rows coloured as the window asks.
class DBGrid : public QTableView {
  Q_OBJECT

 public:
  enum class Colouring {
    None,      // the style's own colours
    Standard,  // white and money green by record number; white on the selection colour when selected
    Tooltip,   // the same with the tooltip background in place of white (memos)
    Funds      // standard, with red text on the rows whose 金额 is below zero (ledger)
  };

  // A column the grid shows when it has its own column list: the field, its title and width, and
  // the title's colour and weight.
  struct Column {
    QString field;
    QString title;
    int width;
    QColor titleColor;
    bool titleBold;
    Qt::Alignment alignment = {};  // of the cells; none: the style's own
  };

  explicit DBGrid(QWidget* parent = nullptr);

  void setDataSet(DataSet* dataSet);
  DataSet* dataSet() const { return dataSet_; }
  void setColouring(Colouring colouring);
  // Cells are edited in place: a double click, F2 or a typed character opens the cell's editor.
  void setEditable(bool on);
  // A click on a column title sorts the data set on that column (ascending, then descending).
  void setTitleSort(bool on);
  // Shows only these columns, whatever the data set holds; kept each time the data set reopens.
  void setColumns(const QList<Column>& columns);
  // The alignment its column list gives a column of the data set; none when it gives none.
  Qt::Alignment alignmentOf(int column) const;

 private:
  void applyColumns();

  DataSet* dataSet_ = nullptr;
  QMetaObject::Connection titleClick_;
  QList<Column> columns_;
};

// Sets each visible column to the width of its text in the current row, or of its title when that is
// wider, plus the offset and the window's constant. False, and nothing changed, when the grid has no open data set.
bool DBGridAutoSize(DBGrid* grid, int offset, int constant);

// The title-click sort: ascending with a red bold title, a second click descending with a blue bold
// title; the other titles go back to normal. Nothing happens while the data set is closed.
void DBGridTitleClick(DBGrid* grid, int column);
