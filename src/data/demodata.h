#pragma once

#include <QDate>

class Database;

// Fills a new database with a small village: groups, households with their members and heads,
// pupils in several grades, ledger bookings, fixed assets and memos. `today` dates what is dated.
void AddDemoData(Database& db, const QDate& today);
