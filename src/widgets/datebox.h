#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A date field that can be empty. It shows yyyy-MM-dd or nothing; the user types a date (yyyy-m-d,
// yyyy/m/d or yyyy.m.d), picks one from the calendar of its button, or clears it with Delete or
// Backspace. An empty box is no date: nothing invents today's date for a record that had none.
class DateBox : public QWidget {
  Q_OBJECT

 public:
  explicit DateBox(QWidget* parent = nullptr);

  // An invalid date empties the box.
  void setDate(const QDate& day);
  void clear() { setDate(QDate()); }
  bool isEmpty() const;
  // The stored form of the box's date (yyyy-MM-dd), or NULL when empty; typed text that is no date
  // throws an Error naming the field.
  QVariant value(const QString& field) const;
  QString text() const;
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* calendarButton() const { return button_; }
  // The calendar of the button while it is open; nullptr otherwise.
  QCalendarWidget* calendar() const { return calendar_; }

 Q_SIGNALS:
  void dateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCalendar();

  QLineEdit* edit_;
  QToolButton* button_;
  // Gone (null) once the calendar closes, and safe while the box itself is destroyed.
  QPointer<QCalendarWidget> calendar_;
};
