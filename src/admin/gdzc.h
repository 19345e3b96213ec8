#pragma once

#include <QVariantMap>

#include "widgets/form.h"

class DataSet;
class QLineEdit;
class QPushButton;

namespace Ui {
class Tgdzc_r;
}

// One fixed asset at a time, on the asset window's data set: registered, browsed or managed
// (modified and deleted), as the asset window's button opened it.
class Tgdzc_r : public Form {
  Q_OBJECT

 public:
  enum class Mode { Manage, Register, Browse };

  explicit Tgdzc_r(const AppContext& ctx);
  ~Tgdzc_r() override;

  // Sets the title and the buttons shown for the mode, and the fields it opens with. The buttons'
  // enabled states and the position label stay as the last use left them.
  void setMode(Mode mode);

 private Q_SLOTS:
  void sbtn_firstClick();
  void sbtn_priorClick();
  void sbtn_nextClick();
  void sbtn_lastClick();
  void sbtn_addingClick();
  void sbtn_refreshClick();
  void sbtn_modifyClick();
  void sbtn_deleteClick();
  void sbtn_exitClick();

 private:
  struct Ends;
  Ends ends(bool toFirst);
  void jump(bool toFirst);
  void step(bool back);
  DataSet* assets() const;
  // Copies the current record into the fourteen fields.
  void showdata();
  void showPosition();
  QList<QLineEdit*> fields() const;
  QStringList texts() const;

  Ui::Tgdzc_r* ui;
  // Whether a move was last tried before the first or after the last record, as a cursor's
  // beginning and end marks are set.
  bool atBeginning_ = false, atEnd_ = false;
  // The record's values as last shown: a change or delete acts only while the row still holds them.
  QVariantMap shown_;
};
