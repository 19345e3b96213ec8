#pragma once

#include <optional>

#include <QByteArrayView>
#include <QDate>
#include <QString>

// Mainland resident identity numbers: 18 characters, the last a check character (ISO 7064 MOD 11-2,
// 0–9 or X), the birth date in characters 7–14 and the sex in character 17 (odd: male); the old 15-digit
// form holds the birth date as yymmdd of the 1900s in characters 7–12, the sex in character 15, and no
// check character. A lower-case x counts as X.

// What a sound number tells.
struct IdentityFacts {
  QDate birth;
  QString sex;  // 男 or 女
};

// The check character of the first 17 digits (the text may go on after them).
QChar IdentityCheckCharacter(QStringView digits);
// What is wrong with the number, as a sentence that names the field; empty when it is sound. A birth
// date after `today` is wrong.
QString IdentityProblem(const QString& number, const QDate& today);
// The birth date and sex of a sound number; none otherwise.
std::optional<IdentityFacts> ReadIdentity(const QString& number, const QDate& today);
// The sentence saying that a sound number's sex disagrees with the sex recorded; empty when they agree,
// when either is missing or when the number is not sound.
QString IdentitySexProblem(const QString& number, const QString& sex, const QDate& today);
// Full years of age on `today` of a person born on `birth`.
int AgeOn(const QDate& birth, const QDate& today);
// A 身份证号 or 户号 as it is stored, by whatever path it comes (a window, an import, the admin tool, a
// move onto a server): blanks of every kind around it dropped (ASCII, the no-break and the ideographic
// space), zero-width characters dropped wherever they are, full-width digits and letters made
// half-width.
QString StoredNumber(const QString& text);
// The key by which such numbers are told the same (duplicates, a household's members, the register
// check): the stored form regardless of Latin case, an identity number's x as X.
QString NumberKey(const QString& text);
// Up to 18 digits (the last may be X or x when allowed) as one integer, for comparing many numbers at
// once without an allocation each: the characters in base 11 after a leading 1, so that numbers of
// different lengths differ and x counts as X; none for any other text.
std::optional<quint64> PackedDigits(QByteArrayView text, bool lastMayBeX);
