#pragma once

// What the SQLite engine and its check of files share: a raw connection of the engine's own, its
// failures in the user's words, and the online copy.
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include "data/database.h"
#include "data/error.h"

// Throws the engine's failure in the user's words (see the engine's messages).
[[noreturn]] void Fail(int code, const QString& text);
[[noreturn]] void Fail(sqlite3* handle, int code);

// A connection of the engine's own, closed with the object. `opened` is the result of the opening: the
// connection is usable when it is SQLITE_OK.
struct RawConnection {
  sqlite3* handle = nullptr;
  int opened;
  RawConnection(const QString& path, int flags) : opened(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, flags, nullptr)) {
    if (opened != SQLITE_OK) return;
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, Database::kBusyWaitMs);
    // A name in double quotes is a name, never a string: a missing column is an error, not its own name
    // read as a text. Functions named in a file's schema run only when they are harmless, and the
    // schema itself is written only by CREATE and DROP.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  }
  // Throws the opening's failure, if any.
  const RawConnection& usable() const {
    if (opened != SQLITE_OK) Fail(handle, opened);
    return *this;
  }
  ~RawConnection() { sqlite3_close(handle); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  // The first value of a statement's first row as text; the engine's result code.
  int first(const char* sql, QString* out) const {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW)
      *out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return rc;
  }
  void check() const {
    QString result;
    if (const int rc = first("PRAGMA integrity_check", &result); rc != SQLITE_ROW) Fail(handle, rc);
    if (result != QStringLiteral("ok")) Fail(SQLITE_CORRUPT, result);
  }
};

// Copies the database of `source` into the file `target` page by page, consistently while other
// programs write, and checks the copy.
void CopyDatabase(sqlite3* source, const QString& target);
