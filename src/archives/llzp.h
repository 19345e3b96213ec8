#pragma once

#include "common/form.h"

class QCheckBox;

namespace Ui {
class Tllzpf;
}

// The document photos of one person: list, preview, delete, export, and the document sheets.
class Tllzpf : public Form {
  Q_OBJECT

 public:
  Tllzpf(Forms& forms, const AppContext& ctx);
  ~Tllzpf() override;

  // The selected person's phone number, for the identity and bank-card sheets.
  void setPhone(const QString& phone);
  // Points the file list at a person's photo folder.
  void setFolder(const QString& folder);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private Q_SLOTS:
  void FileListBox1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void BitBtn4Click();
  void CheckBoxClick(QCheckBox* box);

 private:
  void refreshList();
  QString selectedFile() const;

  Ui::Tllzpf* ui;
  QString folder_;
};
