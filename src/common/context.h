#pragma once

#include <QString>

class Clock;
class Database;
class Desktop;
class Dialogs;

// What every window and the start-up are given: the program folder (no trailing separator), the
// database and the seams to the outside.
struct AppContext {
  QString programDir;
  Database* db = nullptr;
  Dialogs* dialogs = nullptr;
  Desktop* desktop = nullptr;
  Clock* clock = nullptr;
};
