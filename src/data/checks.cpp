/*
 * Reads all persons and households into memory, compares them there and returns the findings. The
 * pass over the persons finds invalid and shared numbers, missing households and pupils over age,
 * and gathers the heads by household number. The pass over the households uses those heads, so it
 * must come second. In between, persons are referred to by their index in the list, which must
 * therefore keep its order once the first pass has begun.
 */
#include "data/checks.h"

#include <algorithm>
#include <vector>

#include <QHash>
#include <QSet>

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

// The school statuses of pupils, from the kindergarten to the last grade of a senior or vocational
// school, as the engine hands them over.
QSet<QByteArray> PupilStatuses() {
  // Starts at index 1, so the first school status does not count as a pupil's. Were 高中三年级 missing
  // from the list, indexOf would give -1 and the set would stay empty, with nobody checked for
  // age.
  QSet<QByteArray> out;
  const QStringList& all = SchoolStatuses();
  for (qsizetype i = 1; i <= all.indexOf(QStringLiteral("高中三年级")); ++i) out.insert(all.at(i).toUtf8());
  return out;
}

struct Person {
  qint64 key;
  QString group, number, name, identity;
  bool head;
  QString school;  // a pupil's grade; empty for anybody else
};

struct Household {
  QString group, number, name, identity;
};

QString Text(const Statement& q, int column) { return QString::fromUtf8(q.text(column)); }

// Household-number order, then person-number order: the same on every engine.
void SortByHousehold(QList<Finding>& findings) {
  // Numbers compare as text, so "10" comes before "9". A household's findings all have person -1,
  // and the stable sort keeps those with the same number in the order they were found.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.number != b.number ? a.number < b.number : a.person < b.person;
  });
}

}  // namespace

const QStringList& FindingKinds() {
  // Must stay in the order in which CheckRegister joins its lists.
  static const QStringList kinds = {kInvalid, kShared, kNoHousehold, kNoHead, kHeads, kHeadFields, kOverAge};
  return kinds;
}

// Must name exactly the kinds that CheckRegister makes with personFinding; the others carry no
// person's key.
bool IsPersonFinding(const QString& kind) {
  return kind == kInvalid || kind == kShared || kind == kNoHousehold || kind == kOverAge;
}

QList<Finding> CheckRegister(Database& db, const QDate& today) {
  static const QSet<QByteArray> pupils = PupilStatuses();
  static const QByteArray head = QByteArrayLiteral("户主");
  QList<Person> persons;
  {
    // The column indexes below, 0 to 6, follow the order of this SELECT.
    const auto q = db.prepare(QStringLiteral("SELECT 人号, 社号, 户号, 姓名, 身份证号, 与户主关系, 在校情况 FROM 人表"));
    q->bind({});
    while (q->next()) {
      const QByteArrayView school = q->text(6);
      // A head is a person whose relation is exactly 户主, byte for byte. The school status is
      // looked up without copying its bytes and becomes a QString just for pupils, which keeps the
      // loop cheap on a large register.
      persons.append({q->integer(0), Text(*q, 1), Text(*q, 2), Text(*q, 3), StoredNumber(Text(*q, 4)), q->text(5) == head,
                      pupils.contains(QByteArray::fromRawData(school.data(), school.size())) ? QString::fromUtf8(school) : QString()});
    }
  }
  QList<Household> households;
  {
    const auto q = db.prepare(QStringLiteral("SELECT 社号, 户号, 姓名, 身份证号 FROM 户表"));
    q->bind({});
    while (q->next()) households.append({Text(*q, 0), Text(*q, 1), Text(*q, 2), StoredNumber(Text(*q, 3))});
  }

  auto personFinding = [](const QString& kind, const Person& p, const QString& detail) {
    return Finding{kind, p.group, p.number, p.key, p.name, p.identity, detail};
  };
  QList<Finding> invalid, shared, homeless, overAge;
  // Every identity number packed with its person, to find the numbers several persons share; those
  // that do not pack (not a number at all) by their text.
  std::vector<std::pair<quint64, int>> packed;
  packed.reserve(persons.size());
  QHash<QString, QList<int>> unpacked;
  QHash<QString, QList<int>> heads;  // by household number
  QSet<QString> numbers;
  // Household numbers are compared by NumberKey here and in each lookup below; a lookup with the
  // raw text could miss its household.
  for (const Household& h : households) numbers.insert(NumberKey(h.number));
  for (int i = 0; i < persons.size(); ++i) {
    const Person& p = persons.at(i);
    // A person without an identity number is neither invalid nor a sharer, so blanks are not
    // reported as one shared number.
    if (!p.identity.isEmpty()) {
      const QString problem = IdentityProblem(p.identity, today);
      if (!problem.isEmpty()) invalid.append(personFinding(kInvalid, p, problem));
      if (const std::optional<quint64> n = PackedDigits(p.identity.toLatin1(), true)) packed.emplace_back(*n, i);
      else unpacked[NumberKey(p.identity)].append(i);
    }
    if (!numbers.contains(NumberKey(p.number)))
      homeless.append(personFinding(kNoHousehold, p, QStringLiteral("户表中没有户号“%1”").arg(p.number)));
    if (p.head) heads[NumberKey(p.number)].append(i);
    if (!p.school.isEmpty()) {
      // A number that gives no birth date yields no age and so no finding here. An age of exactly
      // 20 passes; 21 is reported.
      if (const std::optional<IdentityFacts> facts = ReadIdentity(p.identity, today)) {
        const int age = AgeOn(facts->birth, today);
        if (age > 20) overAge.append(personFinding(kOverAge, p, QStringLiteral("在校情况“%1”，按身份证号已%2岁").arg(p.school).arg(age)));
      }
    }
  }
  // A shared number's persons one after the other, the numbers in order.
  std::sort(packed.begin(), packed.end());
  QList<QList<int>> owners;
  // Each round takes one run of equal numbers, from i up to but not including j. In the example
  // above the first run is 0 to 2 and gives the owners 0 and 4; the run of B has length 1 and is
  // passed over.
  for (std::size_t i = 0; i < packed.size();) {
    std::size_t j = i + 1;
    while (j < packed.size() && packed[j].first == packed[i].first) ++j;
    if (j - i > 1) {
      owners.append(QList<int>());
      for (std::size_t k = i; k < j; ++k) owners.last().append(packed[k].second);
    }
    i = j;
  }
  // The others in the order of their texts, not of the hash.
  QStringList texts = unpacked.keys();
  std::sort(texts.begin(), texts.end());
  for (const QString& t : texts)
    if (unpacked.value(t).size() > 1) owners.append(unpacked.value(t));
  // The detail gives the size of the whole group, so two persons with one number both read
  // "2人使用此号".
  for (const QList<int>& same : owners)
    for (int i : same) shared.append(personFinding(kShared, persons.at(i), QStringLiteral("%1人使用此号").arg(same.size())));

  QList<Finding> noHead, twoHeads, headFields;
  for (const Household& h : households) {
    const QList<int> own = heads.value(NumberKey(h.number));
    // The fields that the three household findings share; kind and detail are filled in on the
    // appended copy.
    const Finding base{QString(), h.group, h.number, -1, h.name, h.identity, QString()};
    if (own.isEmpty()) {
      noHead.append(base);
      noHead.last().kind = kNoHead;
      noHead.last().detail = QStringLiteral("人表中此户没有与户主关系为“户主”的人");
      // Without a head, or with several, there is no single person to compare with, so these
      // households skip the comparison of name and number below.
      continue;
    }
    if (own.size() > 1) {
      QStringList names;
      for (int i : own) names.append(QStringLiteral("%1（人号%2）").arg(persons.at(i).name, QString::number(persons.at(i).key)));
      twoHeads.append(base);
      twoHeads.last().kind = kHeads;
      twoHeads.last().detail = QStringLiteral("户主：") + names.join(QStringLiteral("、"));
      continue;
    }
    const Person& p = persons.at(own.first());
    QStringList differ;
    // Names are compared without surrounding blanks and numbers by NumberKey, but the detail shows
    // both as they were read. One household with both faults gives one finding, its details
    // joined.
    if (h.name.trimmed() != p.name.trimmed()) differ.append(QStringLiteral("户表姓名“%1”，户主为“%2”").arg(h.name, p.name));
    if (NumberKey(h.identity) != NumberKey(p.identity))
      differ.append(QStringLiteral("户表身份证号“%1”，户主为“%2”").arg(h.identity, p.identity));
    if (!differ.isEmpty()) {
      headFields.append(base);
      headFields.last().kind = kHeadFields;
      headFields.last().detail = differ.join(QStringLiteral("；"));
    }
  }
  // The shared list is left out: sorting it by household would tear apart the persons who share a
  // number.
  for (QList<Finding>* list : {&invalid, &homeless, &noHead, &twoHeads, &headFields, &overAge}) SortByHousehold(*list);
  return invalid + shared + homeless + noHead + twoHeads + headFields + overAge;
}
