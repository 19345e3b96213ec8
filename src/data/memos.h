#pragma once

#include <QString>

class Database;
class DataSet;

// Table bwl: memos of each role. A memo is known by its values; the day is "yyyy-mm-dd" text.
void ShowRoleMemos(DataSet& list, const QString& role);
void ShowDayMemos(DataSet& list, const QString& role, const QString& day);
bool MemoExists(Database& db, const QString& role, const QString& title, const QString& body, const QString& day);
void AddMemo(Database& db, const QString& role, const QString& title, const QString& body, const QString& day);
// Changes title and body of the role's memos that hold the old title, body and day.
void ChangeMemo(Database& db, const QString& role, const QString& oldTitle, const QString& oldBody,
                const QString& oldDay, const QString& title, const QString& body);
void DeleteMemo(Database& db, qint64 rowid);
