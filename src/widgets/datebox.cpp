/*
 * Keeps the date as the text of one line edit, so typing, the calendar and setDate all meet there
 * and a change of that text emits dateChanged. Parsing waits until value() is called, so
 * half-typed text may stand in the box meanwhile. The calendar is a popup built anew for each
 * opening, and the picked day goes back through setDate.
 */
#include "widgets/datebox.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include "data/convert.h"

DateBox::DateBox(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  button_->setArrowType(Qt::DownArrow);
  button_->setToolTip(QStringLiteral("选择日期"));
  button_->setFocusPolicy(Qt::NoFocus);
  edit_->setPlaceholderText(QStringLiteral("年-月-日"));
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &DateBox::showCalendar);
  connect(edit_, &QLineEdit::textChanged, this, &DateBox::dateChanged);
}

void DateBox::setDate(const QDate& day) { edit_->setText(day.isValid() ? StoredDate(day) : QString()); }

bool DateBox::isEmpty() const { return edit_->text().trimmed().isEmpty(); }

QVariant DateBox::value(const QString& field) const { return DateFromText(edit_->text(), field); }

QString DateBox::text() const { return edit_->text(); }

bool DateBox::eventFilter(QObject* watched, QEvent* event) {
  // A date is one value: Delete and Backspace take it away whole.
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      edit_->clear();
      // True stops the key here; otherwise the line edit would handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DateBox::showCalendar() {
  calendar_ = new QCalendarWidget(this);
  calendar_->setWindowFlags(Qt::Popup);
  calendar_->setAttribute(Qt::WA_DeleteOnClose);
  calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
  calendar_->setFirstDayOfWeek(Qt::Monday);
  calendar_->setGridVisible(true);
  QDate shown;
  try {
    // The empty field name is harmless because an error thrown here is swallowed below. An empty
    // box gives an invalid date, so nothing is preselected.
    shown = QDate::fromString(value(QString()).toString(), QStringLiteral("yyyy-MM-dd"));
  } catch (...) {
    // Half-typed text: the calendar starts at today's month.
  }
  if (shown.isValid()) calendar_->setSelectedDate(shown);
  auto choose = [this](const QDate& day) {
    setDate(day);
    calendar_->close();
  };
  // A single mouse click emits clicked, the Enter key emits activated; both are needed to pick a
  // day by mouse or keyboard.
  connect(calendar_, &QCalendarWidget::clicked, this, choose);
  connect(calendar_, &QCalendarWidget::activated, this, choose);
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
}
