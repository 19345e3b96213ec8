#include "widgets/desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

bool SystemDesktop::openDocument(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool SystemDesktop::startProgram(const QString& name) {
  // The bare name: the system's search path decides where the program is found.
  return QProcess::startDetached(name, {});
}
