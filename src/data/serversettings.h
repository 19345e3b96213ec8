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

class Database;
// Makes the village of the settings on the server, connected as `settings.user` with its password: its
// schema with every table, and its two server roles (管理员, 一般用户) with the given passwords, hashed
// here so that no clear password reaches the server; then whatever `fill` adds. All in one
// transaction: on any failure the server is left as it was. Refuses a village that is there already.
// The account must be a superuser, or a member of the roles it makes. `name`, the village's name as
// people call it, is kept with its schema (the township's view shows it).
void CreateVillage(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                   const QString& userPassword, const std::function<void(Database&)>& fill = {}, const QString& name = {});

// Makes the township `settings.village` (its code) named `name`, or brings an existing one up to the
// villages the server has now: an account pair like a village's (see CreateVillage, whose rules it
// shares; passwords are used only when it is made) whose 人表, 户表 and 社组 are read-only views over every
// village of the server, with the village's name as the first column 村. Its accounts may read those
// views and write nothing of any village. In one transaction.
void CreateTownship(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                    const QString& userPassword, const QString& name);
