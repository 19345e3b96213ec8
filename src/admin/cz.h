#pragma once

#include "widgets/form.h"

class DataSet;

namespace Ui {
class Tczf;
}

// The village groups: a list of names that the households, persons and query windows pick from.
class Tczf : public Form {
  Q_OBJECT

 public:
  explicit Tczf(const AppContext& ctx);
  ~Tczf() override;

 protected:
  void FormShow() override;

 private Q_SLOTS:
  void Button5Click();
  void Button6Click();
  void Button4Click();

 private:
  Ui::Tczf* ui;
  DataSet* groups;
};
