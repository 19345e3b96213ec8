#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its data: mysj.dw or qorvale.ini, the photo folders, backup/, the sheet
// templates and the working copies of sheets. Decided once at start-up, by the program and by the admin
// tool alike, from the first of:
//   --folder DIR among the arguments;
//   the environment's QORVALE_HOME;
//   the program's own folder, when it is writable and holds mysj.dw or qorvale.ini (a build folder, or a
//   copy of the program kept with its data);
//   the user's data folder: $XDG_DATA_HOME/qorvale, by default ~/.local/share/qorvale.
// The folder is made when missing, readable by its owner alone.
QString DataFolder(const QStringList& arguments);

// The arguments without --folder DIR.
QStringList WithoutFolder(const QStringList& arguments);

// True when the folder holds a register: the database file, or the settings naming a server.
bool HoldsRegister(const QString& folder);

// The five sheet templates, by file name.
const QStringList& SheetTemplates();

// Copies each of the sheet templates that the data folder lacks from the program's shared files (the
// program's own folder, or the share/qorvale of the system's data folders). Gives the templates that
// could be found nowhere.
QStringList ProvideTemplates(const QString& folder);
