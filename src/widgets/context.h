#pragma once

#include <QString>

class Clock;
class Database;
class Desktop;
class Dialogs;
class Windows;

// What every window and the start-up are given: the program folder (no trailing separator), the
// database, the seams to the outside, and the other windows.
struct AppContext {
  QString programDir;
  Database* db = nullptr;
  Dialogs* dialogs = nullptr;
  Desktop* desktop = nullptr;
  Clock* clock = nullptr;
  Windows* windows = nullptr;
};
