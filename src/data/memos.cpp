#include "data/memos.h"

#include "data/database.h"
#include "data/dataset.h"

void ShowRoleMemos(DataSet& list, const QString& role) {
  Conditions c;
  c.addCompare(QStringLiteral("人员"), Conditions::Compare::Equal, role);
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
  return db.value(QStringLiteral("SELECT count(*) FROM bwl WHERE 人员 = ? AND %1 AND %2 AND 日期 = ?")
                      .arg(db.exactSql(QStringLiteral("标题")), db.exactSql(QStringLiteral("内容"))),
                  {role, title, body, day})
             .toInt() > 0;
}

bool AddMemo(Database& db, const QString& role, const QString& title, const QString& body, const QString& day) {
  Transaction tx(db);
  db.lockForCheck(QStringLiteral("bwl"));
  if (MemoExists(db, role, title, body, day)) return false;
  db.exec(QStringLiteral("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES (?, ?, ?, ?)"), {title, body, day, role});
  tx.commit();
  return true;
}

bool ChangeMemo(Database& db, const QString& role, const QString& oldTitle, const QString& oldBody,
                const QString& oldDay, const QString& title, const QString& body) {
  return db.exec(QStringLiteral("UPDATE bwl SET 标题 = ?, 内容 = ? WHERE 人员 = ? AND %1 AND %2 AND 日期 = ?")
                     .arg(db.exactSql(QStringLiteral("标题")), db.exactSql(QStringLiteral("内容"))),
          {title, body, role, oldTitle, oldBody, oldDay}) > 0;
}

void DeleteMemo(Database& db, qint64 key) { db.exec(QStringLiteral("DELETE FROM bwl WHERE %1 = ?").arg(db.rowKey(QStringLiteral("bwl"))), {key}); }
