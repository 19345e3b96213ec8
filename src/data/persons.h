#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Database;

// Table 人表: persons. 人号 is numbered by the engine.

// The school-status list in its order; pupils move along it once a school year.
const QStringList& SchoolStatuses();

// True when the household (group and number) already has a person whose relation is "户主", other
// than the person with the key `except`.
bool HouseholdHasHead(Database& db, const QString& group, const QString& number, qint64 except = -1);
// Values by column name; columns not named stay empty.
void AddPerson(Database& db, const QVariantMap& values);

// What saving a person came to; a window says it once the transaction is over.
enum class PersonOutcome {
  Saved,
  NoHousehold,      // no household has the number
  HeadExists,       // a head was to be saved, and the household has another
  ChangedMeanwhile  // the person's row is no longer as it was loaded
};
struct PersonSaved {
  PersonOutcome outcome;
  bool headWritten = false;  // the head's name and number went into 户表 too
};
// Adds a person (key < 0) or changes one, in one transaction: the household found by its number
// gives the person its group; a head is refused when the household has another; a head's name and
// identity number are written into the household's record too; a change acts only while the row
// holds the values it was loaded with (`loaded`, field by field). Values by column name; columns not
// named stay as they are on changing.
PersonSaved SavePerson(Database& db, qint64 key, const QString& number, QVariantMap values, bool head,
                       const QVariantMap& loaded = {});
// Deletes the person while the row holds the values it was loaded with; false when it did not.
bool DeletePerson(Database& db, qint64 key, const QVariantMap& loaded);

// The age operators of the person query in their order (see Conditions::addAge).
const QStringList& AgeOperators();

// Moves every pupil whose record was last written before 1 September of today's year one grade up,
// with today as 更新时间, in one transaction; gives how many moved. The day of the advance is kept in
// 学年升级, so that the check of every later show that school year reads one row: a kept day between
// 1 September and today means done. A kept day after today (a PC whose clock ran ahead) does not.
int AdvanceSchoolYear(Database& db, const QDate& today);
// What the advance's entry in the history is noted with.
inline const QString kSchoolYearNote = QStringLiteral("在校情况升级");
// The advance as one UPDATE of 人表, with the SQL expressions of the day written as 更新时间 and of the
// 1 September before which records are advanced; and its two parts, the UPDATE … SET and its condition.
QString SchoolYearUpdate(const QString& day, const QString& cutoff);
QString SchoolYearSet(const QString& day);
QString SchoolYearPupils(const QString& cutoff);
// The condition on 人表 that picks the pupils the advance moves (their grade has a successor).
QString AdvancedPupilsSql();
// The count of kept advance days that mean this school year is done, and the statement that keeps the
// day (after the old one is deleted), with SQL expressions for the day and the 1 September.
QString SchoolYearDoneSql(const QString& day, const QString& cutoff);
QString SchoolYearMarkSql(const QString& day);
// The grades after which the program cannot know what comes next.
const QStringList& FinalGrades();
