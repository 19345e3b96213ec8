#include "common/form.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>

#include "app/MAIN.h"
#include "app/forms.h"

Form::Form(Forms& forms, const AppContext& ctx) : QWidget(nullptr), forms(forms), ctx(ctx) {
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
      if (forms.mainf.built()) {
        const QMenuBar* menu = forms.mainf->menuBar();
        // A window's position is that of its frame, title bar included.
        const int below = menu->mapToGlobal(QPoint(0, menu->height())).y() + 4;
        at.setY(qMax(at.y(), below));
      }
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
