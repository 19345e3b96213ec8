/*
 * Turns a password into a salted PBKDF2 text and checks typed passwords against it. Hashing and
 * checking share one derivation, and the salt travels inside the stored text, so a check can
 * repeat the digest.
 */
#include "data/passwordhash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QRegularExpression>

#include "data/error.h"

namespace {

// The iteration count stands here, in kIterations and in the pattern of IsPasswordHash; changing
// one alone makes hashes stop matching or fall to the plain comparison.
const QString kMarker = QStringLiteral("pbkdf2-sha256$600000$");
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray digest(kDigestBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), utf8.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                        salt.size(), kIterations, EVP_sha256(), digest.size(),
                        reinterpret_cast<unsigned char*>(digest.data())) != 1) {
    throw Error(QStringLiteral("无法计算密码摘要。"));
  }
  return digest;
}

}  // namespace

QString PasswordHash(const QString& password) {
  QByteArray salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt.size()) != 1)
    throw Error(QStringLiteral("无法生成随机盐值。"));
  return kMarker + QString::fromLatin1(salt.toHex()) + QLatin1Char('$') +
         QString::fromLatin1(derive(password, salt).toHex());
}

bool IsPasswordHash(const QString& stored) {
  static const QRegularExpression form(QStringLiteral("^pbkdf2-sha256\\$600000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
  return form.match(stored).hasMatch();
}

bool PasswordMatches(const QString& stored, const QString& typed) {
  if (!IsPasswordHash(stored)) return stored == typed;
  // The form check above guarantees two parts after the marker, salt and digest, so at(0) and
  // at(1) exist.
  const QStringList parts = stored.mid(kMarker.size()).split(QLatin1Char('$'));
  const QByteArray salt = QByteArray::fromHex(parts.at(0).toLatin1());
  const QByteArray expected = QByteArray::fromHex(parts.at(1).toLatin1());
  const QByteArray actual = derive(typed, salt);
  // 64 hex digits decode to 32 bytes, so both buffers hold the kDigestBytes compared.
  return CRYPTO_memcmp(expected.constData(), actual.constData(), kDigestBytes) == 0;
}
