#pragma once

#include "widgets/form.h"

class PhotoAlbum;
class QCheckBox;

namespace Ui {
class Tllzpf;
}

// The document photos of one person: list, preview, delete, export, and the document sheets.
class Tllzpf : public Form {
  Q_OBJECT

 public:
  explicit Tllzpf(const AppContext& ctx);
  ~Tllzpf() override;

  // Opens the window's list on one person's photos. The person number (which names the photos, the
  // exported files and the working copies) and the phone number (for the identity and bank-card
  // sheets) are taken together and kept until the window is opened for another person.
  void setPerson(const QString& id, const QString& phone);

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
  PhotoAlbum album() const;

  Ui::Tllzpf* ui;
  QString id_;
  QString phone_;
};
