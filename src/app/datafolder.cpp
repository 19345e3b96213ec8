/*
 * Decides which folder holds the program's data and supplies it with the sheet templates it lacks.
 * The command line is asked first, then the environment, the program's own folder and the user's
 * data location; the first that applies wins. Templates are looked for in a fixed order of shared
 * places and copied from there.
 */
#include "app/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "data/error.h"
#include "data/files.h"

namespace {

// The places the shared files may lie in, the program's own folder first (a build folder holds them
// there).
QStringList sharedFolders() {
  QStringList out = {QCoreApplication::applicationDirPath(), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/qorvale"))};
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    out.append(QDir(data).filePath(QStringLiteral("qorvale")));
  return out;
}

// For /a/b/c, mkpath makes /a/b as needed and MakeFolder then makes c within it. The result is
// absolute, so it does not depend on the current directory later.
QString made(const QString& folder) {
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  const QString parent = QFileInfo(path).absolutePath();
  QDir().mkpath(parent);
  MakeFolder(path, parent);
  return path;
}

}  // namespace

const QStringList& SheetTemplates() {
  static const QStringList names = {"cjz.qvd", "dbz.qvd", "hkb.qvd", "sfz.qvd", "szz.qvd"};
  return names;
}

QString DataFolder(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QStringLiteral("--folder"));
  // A --folder that comes last has no value after it and is passed over, so the next source is
  // tried.
  if (at >= 0 && at + 1 < arguments.size()) return made(arguments.at(at + 1));
  if (const QString home = qEnvironmentVariable("QORVALE_HOME"); !home.isEmpty()) return made(home);
  const QString own = QCoreApplication::applicationDirPath();
  if (QFileInfo(own).isWritable() && HoldsRegister(own)) return own;
  return made(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("qorvale")));
}

QStringList WithoutFolder(const QStringList& arguments) {
  QStringList out = arguments;
  const qsizetype at = out.indexOf(QStringLiteral("--folder"));
  // Removes the option and its value, but no more than is there: with three arguments and --folder
  // at index 2, qMin gives 1.
  if (at >= 0) out.remove(at, qMin<qsizetype>(2, out.size() - at));
  return out;
}

bool HoldsRegister(const QString& folder) {
  const QDir dir(folder);
  // Whatever is not Missing counts, so a link or a folder of that name also makes this true.
  return KindOf(dir.filePath(QStringLiteral("mysj.dw"))) != FileKind::Missing || KindOf(dir.filePath(QStringLiteral("qorvale.ini"))) != FileKind::Missing;
}

QStringList ProvideTemplates(const QString& folder) {
  QStringList missing;
  const QStringList shared = sharedFolders();
  for (const QString& t : SheetTemplates()) {
    const QString target = QDir(folder).filePath(t);
    if (KindOf(target) != FileKind::Missing) continue;
    bool found = false;
    for (const QString& place : shared) {
      const QString source = QDir(place).filePath(t);
      if (QDir::cleanPath(source) == QDir::cleanPath(target) || KindOf(source) != FileKind::File) continue;
      // A failed copy leaves found false, so the template is reported as missing and the others
      // still get their turn.
      try {
        CopyRegularFile(source, target);
        found = true;
      } catch (const Error&) {
      }
      break;
    }
    if (!found) missing.append(t);
  }
  return missing;
}
