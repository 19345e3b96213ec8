#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Database;

// The register's check of itself: faults that typing and importing let in, found without changing
// anything.

// One fault: its kind (one of FindingKinds), the household it concerns and, for a person, the person.
struct Finding {
  QString kind;
  QString group, number;  // 社号 and 户号
  qint64 person = -1;     // 人号; -1 for a fault of a household
  QString name, identity;
  QString detail;
};

// The kinds in the order the check lists them.
const QStringList& FindingKinds();
// The kinds of a person's fault; the others are a household's.
bool IsPersonFinding(const QString& kind);

// Every fault of the registers 人表 and 户表, kind by kind, each kind in household-number order (the
// persons sharing a number one after the other, the numbers in order):
// invalid identity numbers; one identity number on several persons; persons whose 户号 names no
// household; households with no head or more than one; a household's head name or number that
// disagrees with its head's row; pupils whose age by identity number is over 20 on `today`.
QList<Finding> CheckRegister(Database& db, const QDate& today);
