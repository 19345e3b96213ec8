#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

// Every message box, question box, error box and file dialog of the program goes through this
// interface, so that tests can record the boxes and answer the questions.
class Dialogs {
 public:
  enum class Kind { Message, Information, Warning, Error, Question };
  enum class Buttons { OkCancel, YesNo };

  virtual ~Dialogs() = default;

  // A box with one OK button. Message is the plain notice titled with the application title.
  virtual void show(QWidget* parent, Kind kind, const QString& title, const QString& text) = 0;
  // A question box; true for OK or Yes.
  virtual bool ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) = 0;
  // A question with buttons of its own, the last of them the cancel button; gives the index of the
  // button chosen, the last one's when the box is closed otherwise.
  virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) = 0;
  // File dialogs; an empty result means the user cancelled.
  virtual QString openFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
  virtual QString saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                               const QString& filter) = 0;

  // The plain notice: application title, OK button.
  void message(QWidget* parent, const QString& text);
  // The application's standard error box for failures that a command did not expect.
  void error(QWidget* parent, const QString& text);
};

// The real boxes and dialogs.
class QtDialogs : public Dialogs {
 public:
  void show(QWidget* parent, Kind kind, const QString& title, const QString& text) override;
  bool ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override;
  int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) override;
  QString openFileName(QWidget* parent, const QString& title, const QString& filter) override;
  QString saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                       const QString& filter) override;
};

// Makes a message box at least as wide as its title bar needs to show the title whole.
void WidenForTitle(QMessageBox* box);
