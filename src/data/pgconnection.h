#pragma once

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include "data/engine.h"

struct ServerSettings;

// A server's error in the user's words, by its SQLSTATE, with the server's own text in brackets.
QString ServerMessage(const QByteArray& state, const QString& text);

// A connection to the village of the settings as the program role (`role` 管理员 or 一般用户; empty for
// the account `settings.user`), with the password: only to a server whose certificate was checked
// when it is reached over a network, only to a database of the rules the registers rely on, and with
// Opening::Ours only to a village of today's form. Throws Error in the user's words; a wrong password
// is told as "密码不正确".
PGconn* OpenServerConnection(const ServerSettings& settings, Opening opening, const QString& role, const QString& password);
