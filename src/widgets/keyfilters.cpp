#include "widgets/keyfilters.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

void KeyFilter::attach(QWidget* widget, Mode mode) {
  widget->installEventFilter(new KeyFilter(widget, mode));
  // A pick list takes no text dropped on it either; an amount is checked when it is read.
  if (mode != Mode::Amount) {
    widget->setAcceptDrops(false);
    if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit()) box->lineEdit()->setAcceptDrops(false);
  }
}

bool KeyFilter::passes(QChar c) const {
  const ushort code = c.unicode();
  if (code == 8) return mode_ != Mode::AllBlocked;
  if (mode_ == Mode::Amount) return c == QLatin1Char('.') || (code >= '0' && code <= '9');
  return false;
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::InputMethod) {
    // Text committed by an input method is typed text too.
    for (QChar c : static_cast<QInputMethodEvent*>(event)->commitString())
      if (!passes(c)) return true;
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Selecting and copying change nothing; in an amount field cutting, pasting and undoing are editing
  // too (what is pasted is checked when the amount is read).
  if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy)) return false;
  if (mode_ == Mode::Amount && (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo)))
    return false;
  switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return false;
    case Qt::Key_Backspace:
      return !passes(QChar(8));
    default:
      break;
  }
  const QString text = key->text();
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!passes(c)) return true;
  return false;
}
