#include "data/persons.h"

#include "data/convert.h"
#include "data/database.h"
#include "data/error.h"
#include "data/history.h"
#include "data/households.h"
#include "data/identity.h"

namespace {

// Before → after, for the grades that simply move on.
const QList<std::pair<QString, QString>>& succession() {
  static const QList<std::pair<QString, QString>> list = {
      {"幼儿园小班", "幼儿园中班"}, {"幼儿园中班", "幼儿园大班"}, {"幼儿园大班", "小学一年级"}, {"小学一年级", "小学二年级"},
      {"小学二年级", "小学三年级"}, {"小学三年级", "小学四年级"}, {"小学四年级", "小学五年级"}, {"小学五年级", "小学六年级"},
      {"小学六年级", "中学七年级"}, {"中学七年级", "中学八年级"}, {"中学八年级", "中学九年级"}, {"高中一年级", "高中二年级"},
      {"高中二年级", "高中三年级"}, {"高职一年级", "高职二年级"}, {"高职二年级", "高职三年级"}, {"大学一年级", "大学二年级"},
      {"大学二年级", "大学三年级"}};
  return list;
}

// 在校情况 compared as it is stored: the grades hold no Latin letters, so comparing without folding
// case finds the same rows and is twice as quick over a whole register.
QString plainGrade() { return QStringLiteral("CAST(在校情况 AS TEXT)"); }

}  // namespace

const QStringList& SchoolStatuses() {
  static const QStringList list = {"非在校学生", "幼儿园小班", "幼儿园中班", "幼儿园大班", "小学一年级", "小学二年级", "小学三年级",
                                   "小学四年级", "小学五年级", "小学六年级", "中学七年级", "中学八年级", "中学九年级", "高职一年级",
                                   "高职二年级", "高职三年级", "高中一年级", "高中二年级", "高中三年级", "大学一年级", "大学二年级",
                                   "大学三年级", "大学四年级", "硕士研究生", "博士生"};
  return list;
}

const QStringList& FinalGrades() {
  static const QStringList list = {"中学九年级", "高中三年级", "高职三年级", "大学三年级", "大学四年级", "硕士研究生", "博士生"};
  return list;
}

const QStringList& AgeOperators() {
  static const QStringList ops = {QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("<"), QStringLiteral("<="),
                                  QStringLiteral("=")};
  return ops;
}

bool HouseholdHasHead(Database& db, const QString& group, const QString& number, qint64 except) {
  return db.value(QStringLiteral("SELECT count(*) FROM 人表 WHERE 社号 = ? AND 户号 = ? AND 与户主关系 = '户主' AND %1 <> ?").arg(db.rowKey(QStringLiteral("人表"))),
                  {group, number, except})
             .toInt() > 0;
}

void AddPerson(Database& db, const QVariantMap& values) { db.insertRow(QStringLiteral("人表"), values); }

PersonSaved SavePerson(Database& db, qint64 key, const QString& typedNumber, QVariantMap values, bool head,
                       const QVariantMap& loaded) {
  const QString number = StoredNumber(typedNumber);
  for (const QString& column : {QStringLiteral("户号"), QStringLiteral("身份证号")})
    if (values.contains(column) && !values.value(column).isNull()) values[column] = StoredNumber(values.value(column).toString());
  Transaction tx(db);
  if (head) db.lockForCheck(QStringLiteral("人表"));
  // The household stays as it was found until the person is stored: no person is left without one.
  const std::optional<QString> group = HouseholdGroup(db, number, true);
  if (!group) return {PersonOutcome::NoHousehold};
  values[QStringLiteral("社号")] = *group;
  if (head && HouseholdHasHead(db, *group, number, key)) return {PersonOutcome::HeadExists};
  if (key < 0) AddPerson(db, values);
  else if (!db.updateRow(QStringLiteral("人表"), key, values, loaded)) return {PersonOutcome::ChangedMeanwhile};
  if (head)
    SetHouseholdHead(db, *group, number, values.value(QStringLiteral("姓名")).toString(), values.value(QStringLiteral("身份证号")).toString());
  tx.commit();
  return {PersonOutcome::Saved, head};
}

bool DeletePerson(Database& db, qint64 key, const QVariantMap& loaded) {
  return db.deleteRow(QStringLiteral("人表"), key, loaded);
}

QString SchoolYearUpdate(const QString& day, const QString& cutoff) {
  return SchoolYearSet(day) + QStringLiteral(" WHERE ") + SchoolYearPupils(cutoff);
}

QString SchoolYearSet(const QString& day) {
  // The grades are the program's own constants, written into the text.
  QString cases;
  for (const auto& [from, to] : succession()) cases += QStringLiteral(" WHEN '%1' THEN '%2'").arg(from, to);
  return QStringLiteral("UPDATE 人表 SET 在校情况 = CASE %1%2 END, 更新时间 = %3").arg(plainGrade(), cases, day);
}

QString SchoolYearPupils(const QString& cutoff) { return QStringLiteral("%1 AND 更新时间 < %2").arg(AdvancedPupilsSql(), cutoff); }

QString AdvancedPupilsSql() {
  QStringList before;
  for (const auto& step : succession()) before.append(QStringLiteral("'%1'").arg(step.first));
  return QStringLiteral("%1 IN (%2)").arg(plainGrade(), before.join(QStringLiteral(", ")));
}

QString SchoolYearDoneSql(const QString& day, const QString& cutoff) {
  return QStringLiteral("SELECT count(*) FROM 学年升级 WHERE 日期 <= %1 AND 日期 >= %2").arg(day, cutoff);
}

QString SchoolYearMarkSql(const QString& day) {
  return QStringLiteral("INSERT INTO 学年升级 (日期) VALUES (%1)").arg(day);
}

int AdvanceSchoolYear(Database& db, const QDate& today) {
  // On a server the village's function does it all: the ordinary role may not write 人表 itself.
  if (db.checksLogin()) {
    Transaction tx(db);
    const int moved = db.value(QStringLiteral("SELECT qv_advance_school_year(?)"), {today}).toInt();
    tx.commit();
    return moved;
  }
  const QVariantList both{StoredDate(today), StoredDate(QDate(today.year(), 9, 1))};
  // Every show after 1 September asks; once this school year's advance is done, one row answers.
  // Which pupils move is still decided row by row, so two PCs advancing at once move each pupil once.
  if (db.value(SchoolYearDoneSql(QStringLiteral("?"), QStringLiteral("?")), both).toInt() > 0) return 0;
  Transaction tx(db);
  // The keys of the pupils moved, for the history.
  const QList<qint64> moved = db.writeRows(SchoolYearSet(QStringLiteral("?")), QStringLiteral("人表"), SchoolYearPupils(QStringLiteral("?")), both);
  {
    const HistoryNote note(db, kSchoolYearNote);
    KeepBulk(db, QStringLiteral("人表"), QStringLiteral("修改"), moved);
  }
  db.exec(QStringLiteral("DELETE FROM 学年升级"));
  db.exec(SchoolYearMarkSql(QStringLiteral("?")), {StoredDate(today)});
  tx.commit();
  return int(moved.size());
}
