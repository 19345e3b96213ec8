#pragma once

#include <QObject>

class QWidget;

// Filters the characters typed into a pick list or an entry field. Keys that type no character
// (arrows, Tab, Delete) are never touched, so a pick list can still be worked with the keyboard.
class KeyFilter : public QObject {
  Q_OBJECT

 public:
  enum class Mode {
    AllBlocked,        // pick lists: every typed character is discarded
    AllButBackspace,   // the ledger's lists: only Backspace passes
    Amount             // amount fields: digits, "." and Backspace pass
  };

  // Attaches the filter to the widget; the filter belongs to the widget.
  static void attach(QWidget* widget, Mode mode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyFilter(QObject* parent, Mode mode) : QObject(parent), mode_(mode) {}
  bool passes(QChar c) const;

  Mode mode_;
};
