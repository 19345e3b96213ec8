#pragma once

#include <functional>

#include <QDate>
#include <QVariantMap>

#include "widgets/form.h"

class Conditions;
class PhotoAlbum;
class QCloseEvent;
class DataSet;
class QLineEdit;

namespace Ui {
class Trglf;
}

// The person register: add, change and delete persons under existing households, keep the household
// head in 户表, find persons by household or name, import a sheet, and once a school year move the
// pupils up a grade.
class Trglf : public Form {
  Q_OBJECT

 public:
  explicit Trglf(const AppContext& ctx);
  ~Trglf() override;

  // The household-number box, as the household window fills it.
  void setHouseholdNumber(const QString& number);
  // Lists the persons of the household and loads the person with the key into the fields, as a click
  // on the person's row does.
  void showPerson(const QString& number, qint64 key);
  // The program folder and the current person number (the 人号 last loaded by a click; empty before).
  const QString& path() const { return path_; }
  const QString& id() const { return id_; }

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent* event) override;

 private Q_SLOTS:
  void DBGrid1CellClick();
  void ComboBox1Change();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void Button19Click();
  void Button7Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void Button13Click();
  void Button14Click();
  void Button15Click();
  void Button16Click();
  void Button17Click();
  void Button12Click();
  void Button20Click();

 private:
  // The school-year check of every show: from 2 September, advance the pupils once.
  void checkSchoolYear();
  void Button18Click();
  // Empties every field (the household number only when asked), the dates included.
  void clearFields(bool householdNumber);
  // The fields as column values, as adding and changing write them.
  QVariantMap fieldValues() const;
  // The values to store: none, after saying so, when the household number is unknown. For a head the
  // household's record takes the head's name and number first.
  // Adds (key < 0) or changes the person from the fields; false, with the reason said, when it was not saved.
  bool save(qint64 key);
  // Whether the household typed in the box has a head already: said as soon as 户主 is chosen.
  bool headExists() const;
  // Loads the grid's current row into the fields.
  void loadCurrent();
  void showPortrait();
  // Stores the chosen picture as the current person's document photo of that name.
  void addPhoto(const QString& document);
  // The photos of the person loaded into the fields.
  PhotoAlbum album() const;
  void requeryPersons(const Conditions& conditions);
  // `beforeRows` runs when the persons' keys are listed and before any of their rows is read.
  void queryBy(const QLineEdit* field, const QString& column, const std::function<void()>& beforeRows = {});
  void autoSize();

  Ui::Trglf* ui;
  DataSet* persons;
  // The entry fields and the columns they hold, but for the move-out type and the two dates.
  QList<std::pair<QWidget*, const char*>> fields;
  QString path_;
  QString id_;
  // The phone number of that person, for the photo window.
  QString phone_;
  // The key of the person last loaded into the fields (-1: none): 修  改 and 删  除 act on it.
  qint64 loaded = -1;
  // Its values as they were loaded: a change or delete acts only while the row still holds them.
  QVariantMap loadedValues;
};
