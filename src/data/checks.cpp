#include "data/checks.h"

#include <algorithm>

#include <QHash>

#include "data/database.h"
#include "data/identity.h"
#include "data/persons.h"

namespace {

const QString kInvalid = QStringLiteral("身份证号无效");
const QString kShared = QStringLiteral("身份证号重复");
const QString kNoHousehold = QStringLiteral("户号无此户");
const QString kNoHead = QStringLiteral("户无户主");
const QString kHeads = QStringLiteral("户有多个户主");
const QString kHeadFields = QStringLiteral("户主信息不符");
const QString kOverAge = QStringLiteral("学生超龄");

// A pupil is at school from the kindergarten to the last grade of a senior or vocational school.
bool IsPupil(const QString& status) {
  const QStringList& all = SchoolStatuses();
  const qsizetype at = all.indexOf(status);
  return at > 0 && at <= all.indexOf(QStringLiteral("高中三年级"));
}

struct Person {
  qint64 key;
  QString group, number, name, identity, relation, school;
};

struct Household {
  QString group, number, name, identity;
};

QString Text(const Statement& q, int column) { return QString::fromUtf8(q.text(column)); }

// 户号 as the engine compares it: Latin letters regardless of case.
QString NumberKey(const QString& number) { return number.toLower(); }

}  // namespace

const QStringList& FindingKinds() {
  static const QStringList kinds = {kInvalid, kShared, kNoHousehold, kNoHead, kHeads, kHeadFields, kOverAge};
  return kinds;
}

bool IsPersonFinding(const QString& kind) {
  return kind == kInvalid || kind == kShared || kind == kNoHousehold || kind == kOverAge;
}

QList<Finding> CheckRegister(Database& db, const QDate& today) {
  QList<Person> persons;
  {
    const auto q = db.prepare(QStringLiteral("SELECT 人号, 社号, 户号, 姓名, 身份证号, 与户主关系, 在校情况 FROM 人表"));
    q->bind({});
    while (q->next())
      persons.append({q->integer(0), Text(*q, 1), Text(*q, 2), Text(*q, 3), Text(*q, 4).trimmed(), Text(*q, 5), Text(*q, 6)});
  }
  QList<Household> households;
  {
    const auto q = db.prepare(QStringLiteral("SELECT 社号, 户号, 姓名, 身份证号 FROM 户表"));
    q->bind({});
    while (q->next()) households.append({Text(*q, 0), Text(*q, 1), Text(*q, 2), Text(*q, 3).trimmed()});
  }
  // Household-number order, then person-number order: the same on every engine.
  std::sort(persons.begin(), persons.end(), [](const Person& a, const Person& b) {
    return a.number != b.number ? a.number < b.number : a.key < b.key;
  });
  std::sort(households.begin(), households.end(), [](const Household& a, const Household& b) { return a.number < b.number; });

  auto personFinding = [](const QString& kind, const Person& p, const QString& detail) {
    return Finding{kind, p.group, p.number, p.key, p.name, p.identity, detail};
  };
  QList<Finding> invalid, shared, homeless, overAge;
  QHash<QString, QList<int>> byIdentity;
  QHash<QString, QList<int>> heads;  // by household number
  QHash<QString, int> householdOf;
  for (int i = 0; i < households.size(); ++i) householdOf.insert(NumberKey(households.at(i).number), i);
  for (int i = 0; i < persons.size(); ++i) {
    const Person& p = persons.at(i);
    if (!p.identity.isEmpty()) {
      const QString problem = IdentityProblem(p.identity, today);
      if (!problem.isEmpty()) invalid.append(personFinding(kInvalid, p, problem));
      byIdentity[IdentityKey(p.identity)].append(i);
    }
    if (!householdOf.contains(NumberKey(p.number)))
      homeless.append(personFinding(kNoHousehold, p, QStringLiteral("户表中没有户号“%1”").arg(p.number)));
    if (p.relation == QStringLiteral("户主")) heads[NumberKey(p.number)].append(i);
    if (IsPupil(p.school)) {
      if (const std::optional<IdentityFacts> facts = ReadIdentity(p.identity, today)) {
        const int age = AgeOn(facts->birth, today);
        if (age > 20) overAge.append(personFinding(kOverAge, p, QStringLiteral("在校情况“%1”，按身份证号已%2岁").arg(p.school).arg(age)));
      }
    }
  }
  // A shared number's persons one after the other, the numbers in order.
  QStringList sharedNumbers;
  for (auto it = byIdentity.constBegin(); it != byIdentity.constEnd(); ++it)
    if (it.value().size() > 1) sharedNumbers.append(it.key());
  std::sort(sharedNumbers.begin(), sharedNumbers.end());
  for (const QString& n : sharedNumbers) {
    const QList<int>& owners = byIdentity.value(n);
    for (int i : owners) shared.append(personFinding(kShared, persons.at(i), QStringLiteral("%1人使用此号").arg(owners.size())));
  }

  QList<Finding> noHead, twoHeads, headFields;
  for (const Household& h : households) {
    const QList<int> own = heads.value(NumberKey(h.number));
    const Finding base{QString(), h.group, h.number, -1, h.name, h.identity, QString()};
    if (own.isEmpty()) {
      noHead.append(base);
      noHead.last().kind = kNoHead;
      noHead.last().detail = QStringLiteral("人表中此户没有与户主关系为“户主”的人");
      continue;
    }
    if (own.size() > 1) {
      QStringList names;
      for (int i : own) names.append(QStringLiteral("%1（人号%2）").arg(persons.at(i).name).arg(persons.at(i).key));
      twoHeads.append(base);
      twoHeads.last().kind = kHeads;
      twoHeads.last().detail = QStringLiteral("户主：") + names.join(QStringLiteral("、"));
      continue;
    }
    const Person& head = persons.at(own.first());
    QStringList differ;
    if (h.name.trimmed() != head.name.trimmed())
      differ.append(QStringLiteral("户表姓名“%1”，户主为“%2”").arg(h.name, head.name));
    if (IdentityKey(h.identity) != IdentityKey(head.identity))
      differ.append(QStringLiteral("户表身份证号“%1”，户主为“%2”").arg(h.identity, head.identity));
    if (!differ.isEmpty()) {
      headFields.append(base);
      headFields.last().kind = kHeadFields;
      headFields.last().detail = differ.join(QStringLiteral("；"));
    }
  }
  return invalid + shared + homeless + noHead + twoHeads + headFields + overAge;
}
