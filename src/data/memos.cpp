/*
 * Lists, adds, changes and deletes the memos of a role in table bwl. The two Show functions point
 * a DataSet at a filtered view of the table. The writing functions each have two paths chosen by
 * checksLogin: a call to a server function, or direct SQL on the table. In the direct path the
 * role is part of each condition, so one role's call does not touch another's memos.
 */
#include "data/memos.h"

#include "data/database.h"
#include "data/dataset.h"

void ShowRoleMemos(DataSet& list, const QString& role) {
  Conditions c;
  c.addCompare(QStringLiteral("人员"), Conditions::Compare::Equal, role);
  // The list is closed before its table and conditions are replaced, and the new filter takes
  // effect with the open that follows.
  list.close();
  list.setTable(QStringLiteral("bwl"), c);
  list.open();
}

void ShowDayMemos(DataSet& list, const QString& role, const QString& day) {
  Conditions c;
  c.addCompare(QStringLiteral("人员"), Conditions::Compare::Equal, role);
  c.addCompare(QStringLiteral("日期"), Conditions::Compare::Equal, day);
  list.close();
  list.setTable(QStringLiteral("bwl"), c);
  list.open();
}

// Title and body are compared exactly (binary), as they were typed.
bool MemoExists(Database& db, const QString& role, const QString& title, const QString& body, const QString& day) {
  // Values bind by position, so each exactSql text has to contribute exactly one placeholder,
  // title before body.
  return db.value(QStringLiteral("SELECT count(*) FROM bwl WHERE 人员 = ? AND %1 AND %2 AND 日期 = ?")
                      .arg(db.exactSql(QStringLiteral("标题")), db.exactSql(QStringLiteral("内容"))),
                  {role, title, body, day})
             .toInt() > 0;
}

// On a server every account writes memos through the village's functions, which check that each
// account writes its own: the ordinary account holds no right on the table that would let it lock it.
bool AddMemo(Database& db, const QString& role, const QString& title, const QString& body, const QString& day) {
  if (db.checksLogin()) return db.value(QStringLiteral("SELECT qv_add_memo(?, ?, ?, ?)"), {role, title, body, day}).toBool();
  Transaction tx(db);
  // Locked before MemoExists looks; otherwise two PCs adding the same memo could both find none
  // and both insert it.
  db.lockForCheck(QStringLiteral("bwl"));
  if (MemoExists(db, role, title, body, day)) return false;
  db.exec(QStringLiteral("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES (?, ?, ?, ?)"), {title, body, day, role});
  tx.commit();
  return true;
}

bool ChangeMemo(Database& db, const QString& role, const QString& oldTitle, const QString& oldBody,
                const QString& oldDay, const QString& title, const QString& body) {
  if (db.checksLogin())
    return db.value(QStringLiteral("SELECT qv_change_memo(?, ?, ?, ?, ?, ?)"), {role, oldTitle, oldBody, oldDay, title, body}).toBool();
  // Memos of the role with identical old values are all changed together, since no row key is
  // used; the count of changed rows tells whether one was still there.
  return db.exec(QStringLiteral("UPDATE bwl SET 标题 = ?, 内容 = ? WHERE 人员 = ? AND %1 AND %2 AND 日期 = ?")
                     .arg(db.exactSql(QStringLiteral("标题")), db.exactSql(QStringLiteral("内容"))),
          {title, body, role, oldTitle, oldBody, oldDay}) > 0;
}

// A key that belongs to another role's memo deletes nothing in the direct path, and the caller is
// not told. The two statements take key and role in opposite order.
void DeleteMemo(Database& db, const QString& role, qint64 key) {
  if (db.checksLogin()) db.exec(QStringLiteral("SELECT qv_delete_memo(?, ?)"), {role, key});
  else db.exec(QStringLiteral("DELETE FROM bwl WHERE %1 = ? AND 人员 = ?").arg(db.rowKey(QStringLiteral("bwl"))), {key, role});
}
