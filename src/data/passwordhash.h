#pragma once

#include <QString>

// The stored form of a role password: "pbkdf2-sha256$600000$" + 32 hex digits of a random 16-byte salt
// + "$" + 64 hex digits of the PBKDF2-HMAC-SHA-256 digest of the password's UTF-8 bytes.
QString PasswordHash(const QString& password);
// True when the stored text has exactly that structure.
bool IsPasswordHash(const QString& stored);
// Checks a typed password against a stored value: by its hash in constant time when the value is in
// hash form, else by exact comparison (a value written by other means, replaced after a login).
bool PasswordMatches(const QString& stored, const QString& typed);
