#pragma once

#include <QWidget>

#include "widgets/context.h"

class QShowEvent;

// A window of the program other than the login and main windows: fixed size, on top of the other
// windows, centred when first shown. Closing hides it; its show handler runs each time it turns from
// hidden to visible.
class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(const AppContext& ctx);

  // Shows a hidden window (its show handler runs) or brings a visible one to the front.
  void Show();
  // Reads again what the window shows, as its show handler does.
  void reload() { FormShow(); }

 protected:
  // Called by the windows' constructors once their form is set up.
  void fixSize();
  void showEvent(QShowEvent* event) override;
  virtual void FormShow() {}

  AppContext ctx;

 private:
  bool placed_ = false;
};
