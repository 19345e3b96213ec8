#pragma once

#include "widgets/form.h"

class QLineEdit;

namespace Ui {
class Tyhglf;
}

// Sets the password of either role: one page per role, the new password typed twice.
class Tyhglf : public Form {
  Q_OBJECT

 public:
  explicit Tyhglf(const AppContext& ctx);
  ~Tyhglf() override;

 private Q_SLOTS:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  void change(QLineEdit* first, QLineEdit* again, const QString& role, const QString& done);

  Ui::Tyhglf* ui;
};
