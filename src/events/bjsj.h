#pragma once

#include <optional>

#include "data/photos.h"
#include "widgets/form.h"

class Conditions;
class EditableDataSet;

namespace Ui {
class Tbjsjf;
}

// The records of one event table: edited in place in the grid, filtered, exported and imported, with
// the photos of each event and its photo sheet. The caption chosen in the main menu says the family.
class Tbjsjf : public Form {
  Q_OBJECT

 public:
  explicit Tbjsjf(const AppContext& ctx);
  ~Tbjsjf() override;

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent* event) override;

 private Q_SLOTS:
  void ComboBox1Change();
  void DBGrid1CellClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button7Click();

 private:
  QString prefix() const;
  void openTable(const Conditions& conditions);
  void addPhoto(const QString& name);
  // The selected event's photos; none when the listed table cannot have any.
  std::optional<PhotoAlbum> eventAlbum() const;

  Ui::Tbjsjf* ui;
  EditableDataSet* events;
  // The 编号 of the row last clicked, kept until the next click.
  QString eventNo_;
};
