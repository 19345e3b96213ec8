#pragma once

#include <functional>
#include <optional>

#include <QList>

#include <QString>

// Where a shared register lives on a database server, as `qorvale.ini` in the program folder names it.
// It never holds a password: the login window asks for it.
struct ServerSettings {
  QString host;      // a host name, or the folder of the server's socket
  int port = 5432;
  QString database;
  QString village;   // the village's schema: lower-case Latin letters, digits and "_"
  QString sslmode;   // as libpq takes it (disable, require, verify-ca, verify-full); empty: libpq's default
  QString sslrootcert;  // the CA file that the server's certificate must come from
  // A server account to connect as whatever the role, for setting a village up (never from qorvale.ini).
  QString user;

  // The server roles of the village's two program roles, 管理员 and 一般用户.
  QString serverRole(const QString& role) const;
};

// The settings of `qorvale.ini` in the folder; none when there is no such file (the program then uses its
// SQLite file). Throws Error naming the line at fault: a missing or bad value, a password written there.
std::optional<ServerSettings> ReadServerSettings(const QString& folder);

// The text of `qorvale.ini` naming the settings' server and village (never an account or a password).
QString ServerIniText(const ServerSettings& settings);

// Writes qorvale.ini of the settings into the folder: whole under another name, then put in place. A
// link or a folder in its place is refused. Throws Error naming the file.
void WriteServerIni(const QString& folder, const ServerSettings& settings);

// Why a village code cannot name a village's schema; empty when it can.
QString VillageCodeProblem(const QString& code);
