#include "widgets/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "widgets/windows.h"

Form::Form(const AppContext& ctx) : QWidget(nullptr), ctx(ctx) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
}

void Form::fixSize() { setFixedSize(size()); }

void Form::Show() {
  if (!placed_) {
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Centred, but never over the main window's menu bar, so that every menu stays in reach.
      const QRect area = screen->availableGeometry();
      QPoint at = area.center() - rect().center();
      // A window's position is that of its frame, title bar included.
      if (const int menu = ctx.windows ? ctx.windows->menuBottom() : -1; menu >= 0) at.setY(qMax(at.y(), menu + 4));
      at.setX(qMax(at.x(), area.left()));
      move(at);
    }
  }
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored from the task bar is not shown anew.
  if (!event->spontaneous()) FormShow();
}
