#pragma once

#include <QString>

class Database;
class DataSet;

// Table bwl: memos of each role. A memo is known by its values; the day is "yyyy-mm-dd" text.
void ShowRoleMemos(DataSet& list, const QString& role);
void ShowDayMemos(DataSet& list, const QString& role, const QString& day);
bool MemoExists(Database& db, const QString& role, const QString& title, const QString& body, const QString& day);
// Adds the memo unless the role has one of the same values (also one added by another PC a moment
// before); false when it did not.
bool AddMemo(Database& db, const QString& role, const QString& title, const QString& body, const QString& day);
// Changes title and body of the role's memos that hold the old title, body and day; false when none
// holds them any more (changed or deleted by another PC meanwhile).
bool ChangeMemo(Database& db, const QString& role, const QString& oldTitle, const QString& oldBody,
                const QString& oldDay, const QString& title, const QString& body);
// Deletes the role's memo of that key.
void DeleteMemo(Database& db, const QString& role, qint64 key);
