/*
 * Puts the program's notices, questions and file choices on screen with QMessageBox and
 * QFileDialog, and returns once the user has answered. message and error only fill in the title
 * and kind and call the virtual show, so another implementation of the interface receives them
 * too. The boxes are stack objects, kept above other windows and widened before exec.
 */
#include "widgets/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

#include "widgets/apptitle.h"

void Dialogs::message(QWidget* parent, const QString& text) {
  show(parent, Kind::Message, kAppTitle, text);
}

void Dialogs::error(QWidget* parent, const QString& text) {
  show(parent, Kind::Error, kAppTitle, text);
}

void WidenForTitle(QMessageBox* box) {
  // A box as narrow as a short text cuts its own title in the title bar; the bar also holds the icon and
  // the close button.
  const int wanted = qMax(280, box->fontMetrics().horizontalAdvance(box->windowTitle()) + 160);
  // The box takes its size from its grid layout, so an empty item across a new bottom row forces
  // the width. A title of 100 pixels gets the minimum of 280, one of 200 gets 360.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1, grid->columnCount());
}

void QtDialogs::show(QWidget* parent, Kind kind, const QString& title, const QString& text) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (kind) {
    case Kind::Message: icon = QMessageBox::NoIcon; break;
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Error: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
  }
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  WidenForTitle(&box);
  box.exec();
}

bool QtDialogs::ask(QWidget* parent, const QString& title, const QString& text, Buttons buttons) {
  const auto set = buttons == Buttons::OkCancel ? (QMessageBox::Ok | QMessageBox::Cancel)
                                                : (QMessageBox::Yes | QMessageBox::No);
  QMessageBox box(QMessageBox::Question, title, text, set, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  WidenForTitle(&box);
  const int answer = box.exec();
  // One test serves both button sets; Escape counts as Cancel or No and so gives false.
  return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

int QtDialogs::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  QList<QAbstractButton*> made;
  for (int i = 0; i < buttons.size(); ++i)
    made.append(box.addButton(buttons.at(i), i + 1 < buttons.size() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
  // The list of buttons must not be empty, since first() and last() need an element.
  box.setDefaultButton(static_cast<QPushButton*>(made.first()));
  box.setEscapeButton(made.last());
  WidenForTitle(&box);
  box.exec();
  // The position in made equals the position in buttons. With three buttons, a clicked button not
  // found there gives -1, which becomes 2, the cancel button.
  const int chosen = int(made.indexOf(box.clickedButton()));
  return chosen < 0 ? int(buttons.size()) - 1 : chosen;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

// A relative suggested name is placed in the home folder, while an absolute path is kept as given.
QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                const QString& filter) {
  // The overwrite question is the caller's own box, so the dialog must not ask a second time.
  return QFileDialog::getSaveFileName(parent, title, QDir::home().filePath(suggested), filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}
