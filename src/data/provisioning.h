#pragma once

#include <functional>

#include <QString>
#include <QStringList>

class Database;
struct ServerSettings;

// What a village or a township is on a server, and how one is made or brought up to date. Every object
// of a village (schema, tables, sequences, functions) belongs to its owner role `<village>_所有者`, which
// cannot log in; the two login accounts `<village>_管理员` and `<village>_一般用户` hold rights on rows
// only, never an object, so neither can change a column, add a trigger, rule, policy or cast, or turn
// row security off. The administrator makes and drops event tables and an import's indexes through
// functions that check the names they are given; the ordinary account writes its memos through such
// functions. Every function that runs with its owner's rights pins its search path (pg_temp last) and
// is executable only by the accounts that need it. The village accounts have time limits on statements,
// on waits for locks and on idle transactions, and no right to make temporary tables.

// The role through which the server's owner reads village tables (a move's check of identity numbers):
// it owns nothing and may only read 人表, so no object of a village can run code with the reader's
// rights.
inline const QString kVillageReader = QStringLiteral("qorvale_读取");

// Makes the village of the settings on the server, connected as `settings.user` (a superuser) with its
// password: its owner role, its schema with every table, and its two login accounts (管理员, 一般用户)
// with the given passwords, hashed here so that no clear password reaches the server; then whatever
// `fill` adds, with the owner's rights. All in one transaction: on any failure the server is left as
// it was. Refuses a village that is there already. `name`, the village's name as people call it, is
// kept with its schema (the township's view shows it).
void CreateVillage(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                   const QString& userPassword, const std::function<void(Database&)>& fill = {}, const QString& name = {});

// Makes the township `settings.village` (its code) named `name`, or brings an existing one up to the
// villages the server has now: accounts like a village's (passwords are used only when it is made)
// whose 人表, 户表 and 社组 are read-only views over every village of the server, with the village's
// name as the first column 村. The views belong to the township's owner role; its accounts may read
// them and have no right on any village. In one transaction. Gives the villages left out because they
// are still of an earlier build's form (see UpgradeVillage).
QStringList CreateTownship(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                           const QString& userPassword, const QString& name);

// Brings the village or township `settings.village`, made by an earlier build, to the form above, in
// one transaction; running it again changes nothing. A schema that holds what no build of the program
// made (a trigger, rule, policy, function, type or column type of its own) is refused, naming each, and
// left as it was. Gives what was done, a line each.
QStringList UpgradeVillage(const ServerSettings& settings, const QString& ownerPassword);
