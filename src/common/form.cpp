#include "common/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

Form::Form(Forms& forms, const AppContext& ctx) : QWidget(nullptr), forms(forms), ctx(ctx) {
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
}

void Form::fixSize() { setFixedSize(size()); }

void Form::Show() {
  if (!placed_) {
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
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
