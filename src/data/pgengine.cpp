// The PostgreSQL engine, in one place: the connection to a village's schema through libpq, statements
// with typed values, the catalogue and the dialect, and the server's errors in the user's words.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <libpq-fe.h>

#include "data/collation.h"
#include "data/database.h"
#include "data/engine.h"
#include "data/error.h"
#include "data/passwordhash.h"
#include "data/persons.h"
#include "data/pgconnection.h"
#include "data/photos.h"
#include "data/schema.h"
#include "data/serversettings.h"

namespace {

// The savepoint under which a batch of a bulk insert is stored.
const QString kBulkPoint = QStringLiteral("qv_bulk");

// The type numbers of the server's built-in types that the program reads or binds.
enum Oid : unsigned {
  kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
};

// The hidden key of a table without a key of its own; no window, import or export shows it.
const QString kHiddenKey = QStringLiteral("qv_key");

// A statement that only reads: a SELECT, or one copied out (see PgCopyStatement), that calls none of
// the village's functions (they write).
bool OnlyReads(const QByteArray& sql) {
  QByteArray s = sql.trimmed().toUpper();
  // The plan of a select, carried out to be measured, reads as the select does.
  if (s.startsWith("EXPLAIN (")) s = s.mid(s.indexOf(')') + 1).trimmed();
  return (s.startsWith("SELECT") || (s.startsWith("COPY (SELECT") && s.endsWith(") TO STDOUT"))) && !sql.contains("qv_") &&
         !sql.contains("setval") && !sql.contains("nextval") && !sql.contains("txid_current");
}

// A failed result (or, without one, the connection's last error) in the user's words.
Error ResultError(PGconn* connection, const PGresult* r) {
  const QString text = QString::fromUtf8(r && PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                                                                                              : PQerrorMessage(connection))
                           .trimmed();
  return Error(ServerMessage(QByteArray(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr), text));
}

// A value stored as NULL: none, or a null text, as on the file engine (an empty text is a text).
bool IsNone(const QVariant& v) {
  return v.isNull() || (v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull());
}

// A whole number as the server writes it. Keys come in their hundreds of thousands in a bulk read:
// the usual ones are read digit by digit, anything else as the library reads it.
qint64 WholeNumber(QByteArrayView t) {
  const bool negative = t.startsWith('-');
  const qsizetype digits = t.size() - negative;
  if (digits < 1 || digits > 18) return t.toLongLong();
  qint64 n = 0;
  for (qsizetype i = negative; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return t.toLongLong();
    n = n * 10 + (t[i] - '0');
  }
  return negative ? -n : n;
}

// `?` placeholders as the server numbers them ($1, $2, …), those inside quotes left alone.
QByteArray Numbered(const QString& sql) {
  QString out;
  out.reserve(sql.size() + 16);
  QChar quote;
  int n = 0;
  for (QChar c : sql) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('?')) {
      out += QLatin1Char('$') + QString::number(++n);
      continue;
    }
    out += c;
  }
  return out.toUtf8();
}

class Postgres;

class PgStatement final : public Statement {
 public:
  PgStatement(Postgres& engine, PGconn* const& connection, const QString& sql) : PgStatement(engine, connection, Numbered(sql)) {}
  // With the server's own numbered placeholders.
  PgStatement(Postgres& engine, PGconn* const& connection, QByteArray sql) : engine_(engine), connection_(connection), sql_(std::move(sql)) {}
  ~PgStatement() override { PQclear(result_); }

  void bind(const QVariantList& values) override;
  bool next() override { return result_ && ++row_ < PQntuples(result_); }
  int columnCount() const override { return result_ ? PQnfields(result_) : 0; }
  QString columnName(int column) const override { return QString::fromUtf8(PQfname(result_, column)); }
  bool isNull(int column) const override { return PQgetisnull(result_, row_, column); }
  bool isText(int column) const override {
    switch (PQftype(result_, column)) {
      case kInt2: case kInt4: case kInt8: case kFloat4: case kFloat8: case kNumeric: case kBool: return false;
      default: return !isNull(column);
    }
  }
  qint64 integer(int column) const override { return WholeNumber(text(column)); }
  double number(int column) const override { return text(column).toDouble(); }
  QByteArrayView text(int column) const override { return QByteArrayView(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column)); }
  QVariant value(int column) const override {
    if (isNull(column)) return QVariant(QMetaType::fromType<QString>());
    switch (PQftype(result_, column)) {
      case kInt2: case kInt4: case kInt8: return qlonglong(integer(column));
      case kFloat4: case kFloat8: return number(column);
      // A sum of whole numbers comes as a numeric without a point.
      case kNumeric: {
        const QByteArrayView b = text(column);
        if (b.contains('.') || b.contains('e') || b.contains('E')) return b.toDouble();
        return b.toLongLong();
      }
      case kBool: return *PQgetvalue(result_, row_, column) == 't';
      case kBytea: {
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row_, column)), &length);
        const QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(length));
        PQfreemem(raw);
        return out;
      }
      default: return QString::fromUtf8(text(column));
    }
  }
  int changes() const override { return result_ ? QByteArray(PQcmdTuples(result_)).toInt() : 0; }

 private:
  Postgres& engine_;
  PGconn* const& connection_;
  QByteArray sql_;
  PGresult* result_ = nullptr;
  int row_ = -1;
};

// A select copied out (COPY (…) TO STDOUT), the server's bulk way out, which costs a fraction of
// sending the same rows one by one: the rows are read as they come, each value a text or none, and the
// columns are not named. It takes no bound values.
class PgCopyStatement final : public Statement {
 public:
  PgCopyStatement(Postgres& engine, PGconn* const& connection, const QString& sql)
      : engine_(engine), connection_(connection), sql_("COPY (" + Numbered(sql) + ") TO STDOUT") {}
  // A copy left before its end is read to its end: nothing else may go to the connection before.
  ~PgCopyStatement() override {
    try {
      while (next()) {
      }
    } catch (const Error&) {
      // The copy failed; the connection takes statements again.
    }
  }

  void bind(const QVariantList& values) override;
  bool next() override {
    if (!copying_) return false;
    PQfreemem(line_);
    line_ = nullptr;
    const int size = PQgetCopyData(connection_, &line_, 0);
    if (size >= 0) {
      split(size);
      return true;
    }
    copying_ = false;
    std::optional<Error> failure;
    if (size == -2) failure = ResultError(connection_, nullptr);
    while (PGresult* r = PQgetResult(connection_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK && !failure) failure = ResultError(connection_, r);
      PQclear(r);
    }
    if (failure) throw *failure;
    return false;
  }
  int columnCount() const override { return int(fields_.size()); }
  QString columnName(int) const override { return {}; }
  bool isNull(int column) const override { return fields_.at(column).null; }
  bool isText(int column) const override { return !isNull(column); }
  qint64 integer(int column) const override { return WholeNumber(text(column)); }
  double number(int column) const override { return text(column).toDouble(); }
  QByteArrayView text(int column) const override {
    const Field& f = fields_.at(column);
    return QByteArrayView((f.unescaped ? unescaped_.constData() : line_) + f.offset, f.size);
  }
  QVariant value(int column) const override {
    return isNull(column) ? QVariant(QMetaType::fromType<QString>()) : QVariant(QString::fromUtf8(text(column)));
  }
  int changes() const override { return 0; }

 private:
  struct Field {
    bool null, unescaped;
    qsizetype offset, size;
  };
  // The fields of the row, tab-separated: \N for none, and within a value a backslash before a
  // backslash or before the letter of a control character (b, f, n, r, t, v), as the server writes them.
  void split(int size) {
    fields_.clear();
    unescaped_.clear();
    if (size > 0 && line_[size - 1] == '\n') --size;
    // One pass over the bytes of each field: a row's fields are a few bytes, shorter than a library
    // search would need to pay off.
    for (qsizetype start = 0;;) {
      qsizetype end = start;
      bool escaped = false;
      for (; end < size && line_[end] != '\t'; ++end) escaped = escaped || line_[end] == '\\';
      const bool tab = end < size;
      const QByteArrayView raw(line_ + start, end - start);
      if (escaped && raw == "\\N") {
        fields_.push_back({true, false, 0, 0});
      } else if (!escaped) {
        fields_.push_back({false, false, start, raw.size()});
      } else {
        static const QByteArrayView letters("b\bf\fn\nr\rt\tv\v");
        const qsizetype from = unescaped_.size();
        for (qsizetype i = 0; i < raw.size(); ++i) {
          char c = raw[i];
          if (c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
            if (const qsizetype k = letters.indexOf(c); k >= 0 && k % 2 == 0) c = letters[k + 1];
          }
          unescaped_.append(c);
        }
        fields_.push_back({false, true, from, unescaped_.size() - from});
      }
      if (!tab) break;
      start = end + 1;
    }
  }

  Postgres& engine_;
  PGconn* const& connection_;
  QByteArray sql_;
  bool copying_ = false;
  char* line_ = nullptr;
  QByteArray unescaped_;
  std::vector<Field> fields_;
};

// Rows stored a batch at a time, each batch one COPY under a savepoint, since a failed
// statement would abort the whole transaction on this server. A batch goes to the server without
// waiting for it to be stored: the server stores it while the program reads the next rows, and its
// outcome is read before the next batch is sent (or anything else). A batch that fails is rolled back
// and its rows go in one by one until the failing one; the rows before it are stored again and the
// failure is thrown with the transaction still usable; the rows after it are dropped.
class PgBulk final : public BulkWriter {
 public:
  PgBulk(Postgres& engine, QString table, const QStringList& columns);
  void add(const QVariantList& values) override {
    held_.append(values);
    if (held_.size() == batch_) send();
  }
  void finish() override {
    send();
    confirm();
  }
  int stored() const override { return stored_; }

 private:
  // Reads the outcome of the batch sent before, then sends the rows held.
  void send();
  // Reads the outcome of the batch sent; on a failure finds the failing row and throws.
  void confirm();
  // COPY's text form of `count` rows from `first`.
  QByteArray text(const QList<QVariantList>& rows, qsizetype first, qsizetype count) const;

  Postgres& engine_;
  QByteArray copy_;  // COPY table (columns) FROM STDIN
  int columns_;
  qsizetype batch_;
  QList<QVariantList> held_, sent_;
  int stored_ = 0;
};

class Postgres final : public Engine {
 public:
  Postgres(ServerSettings settings, Opening opening) : settings_(std::move(settings)), opening_(opening) {}
  ~Postgres() override { close(); }

  // Runs a statement with its values, once more on a connection re-opened when the line was lost
  // outside a transaction; throws Error in the user's words when the server refuses it.
  PGresult* run(PGconn* connection, const QByteArray& sql, const QVariantList& values) {
    if (!connection) throw Error(QStringLiteral("尚未登录数据库服务器。"));
    if (connection == main_) settleCopy();
    QList<QByteArray> texts(values.size());
    QList<const char*> pointers(values.size());
    QList<unsigned> types(values.size(), 0);
    QList<int> lengths(values.size(), 0), formats(values.size(), 0);
    for (int i = 0; i < values.size(); ++i) {
      const QVariant& v = values.at(i);
      if (IsNone(v)) {
        pointers[i] = nullptr;
        continue;
      }
      switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
          types[i] = kInt8;
          texts[i] = QByteArray::number(v.toLongLong());
          break;
        case QMetaType::Double:
          types[i] = kFloat8;
          texts[i] = QByteArray::number(v.toDouble(), 'g', 17);
          break;
        case QMetaType::Bool:
          types[i] = kBool;
          texts[i] = v.toBool() ? "t" : "f";
          break;
        // Bytes (a photo) go as they are, in the binary form.
        case QMetaType::QByteArray:
          types[i] = kBytea;
          texts[i] = v.toByteArray();
          lengths[i] = int(texts.at(i).size());
          formats[i] = 1;
          break;
        default:
          // Text goes untyped: the server takes it as the type of what it is compared with or stored in.
          texts[i] = v.toString().toUtf8();
      }
      pointers[i] = texts.at(i).constData();
    }
    if (connection == main_) ++sent_;
    for (int attempt = 0;; ++attempt) {
      // Only the program's connection holds transactions; the other one is read from another thread.
      const bool inside = connection == main_ && inTransaction();
      PGresult* result = PQexecParams(connection, sql.constData(), int(values.size()), types.constData(), pointers.constData(), lengths.constData(),
                                      formats.constData(), 0);
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_OUT) return result;
      const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
      const QString text = QString::fromUtf8(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : PQerrorMessage(connection)).trimmed();
      PQclear(result);
      if (PQstatus(connection) == CONNECTION_BAD) {
        // Only a read outside a transaction is sent again on a new line: a write may have been stored
        // before the line broke, and a transaction is gone with its line.
        if (attempt == 0 && !inside && OnlyReads(sql)) {
          PQreset(connection);
          if (PQstatus(connection) == CONNECTION_OK) continue;
        }
        if (!inside ? !OnlyReads(sql) : sql == "COMMIT") throw UnknownOutcome();
        throw Error(ServerMessage("08", text.isEmpty() ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : text));
      }
      throw Error(ServerMessage(state, text));
    }
  }

  // Sends a COPY … FROM STDIN with the data in its text form, and does not wait for the server to
  // store it: copyOutcome() tells how it ended.
  void startCopy(const QByteArray& sql, const QByteArray& data) {
    if (!main_) throw Error(QStringLiteral("尚未登录数据库服务器。"));
    settleCopy();
    ++sent_;
    PGresult* started = PQexec(main_, sql.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    copyFailure_.reset();
    if (!copying) copyFailure_ = resultError(started);
    PQclear(started);
    if (copying && (PQputCopyData(main_, data.constData(), int(data.size())) != 1 || PQputCopyEnd(main_, nullptr) != 1))
      copyFailure_ = resultError(nullptr);
    copying_ = copying;
  }
  // How the COPY sent last ended, once the server has stored it or refused it.
  std::optional<Error> copyOutcome() {
    settleCopy();
    std::optional<Error> out = std::move(copyFailure_);
    copyFailure_.reset();
    return out;
  }
  // Runs a COPY … FROM STDIN to its end; throws Error in the user's words.
  void copyIn(const QByteArray& sql, const QByteArray& data) {
    startCopy(sql, data);
    if (std::optional<Error> failure = copyOutcome()) throw *failure;
  }

  std::unique_ptr<Statement> prepare(const QString& sql) override { return std::make_unique<PgStatement>(*this, main_, sql); }
  // The second connection is opened at the login, with the first: the password is not kept.
  std::unique_ptr<Statement> prepareAlongside(const QString& sql) override { return std::make_unique<PgStatement>(*this, reader_, sql); }
  std::unique_ptr<Statement> prepareBulkRead(const QString& sql) override { return std::make_unique<PgCopyStatement>(*this, main_, sql); }
  std::unique_ptr<Statement> prepareBulkReadAlongside(const QString& sql) override { return std::make_unique<PgCopyStatement>(*this, reader_, sql); }
  qint64 insert(const QString& table, const QStringList& columns, const QVariantList& values) override {
    PgStatement q(*this, main_, InsertInto(table, columns) + QStringLiteral(" RETURNING ") + rowKey(table));
    q.bind(values);
    return q.next() ? q.integer(0) : -1;
  }
  std::unique_ptr<BulkWriter> bulkInsert(const QString& table, const QStringList& columns) override {
    return std::make_unique<PgBulk>(*this, table, columns);
  }
  QList<qint64> writeRows(const QString& write, const QString& key, const QString& condition, const QVariantList& values) override {
    PgStatement q(*this, main_, write + (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) + QStringLiteral(" RETURNING ") + key);
    q.bind(values);
    QList<qint64> keys;
    while (q.next()) keys.append(q.integer(0));
    return keys;
  }

  void begin() override { exec("BEGIN"); }
  void commit() override {
    settleCopy();
    // A transaction that a failed statement aborted is ended by COMMIT as a rollback: said as a failure.
    if (PQtransactionStatus(main_) == PQTRANS_INERROR) {
      exec("ROLLBACK");
      throw Error(ServerMessage("25P02", QStringLiteral("ROLLBACK")));
    }
    exec("COMMIT");
  }
  void rollback() override { exec("ROLLBACK"); }
  void savepoint(const QString& name) override { exec(QStringLiteral("SAVEPOINT %1").arg(quoted(name)).toUtf8()); }
  void release(const QString& name) override { exec(QStringLiteral("RELEASE SAVEPOINT %1").arg(quoted(name)).toUtf8()); }
  void rollbackTo(const QString& name) override { exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(quoted(name)).toUtf8()); }
  bool inTransaction() override {
    if (!main_) return false;
    settleCopy();
    const PGTransactionStatusType s = PQtransactionStatus(main_);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
  }

  QStringList tables() override {
    QStringList out;
    for (const QVariantList& r : rows("SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema() "
                                      "AND table_type = 'BASE TABLE' ORDER BY table_name::text COLLATE \"C\""))
      out.append(r.value(0).toString());
    return out;
  }
  QList<Column> catalogue(const QString& table) override {
    QList<Column> out;
    // The columns that information_schema.columns lists (those of the account's tables, and those it
    // has a right on), read from the server's catalogue itself: the view costs the server 2 ms, and
    // every window's opening of a table asks for its columns.
    for (const QVariantList& r : rows("SELECT a.attname::text, format_type(a.atttypid, NULL), CASE WHEN a.attidentity <> '' THEN 'YES' ELSE 'NO' END "
                                      "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                      "WHERE c.relnamespace = CAST(current_schema() AS regnamespace) AND c.relname = $1 AND c.relkind IN ('r', 'v', 'f', 'p') "
                                      "AND a.attnum > 0 AND NOT a.attisdropped "
                                      "AND (pg_has_role(c.relowner, 'USAGE') OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
                                      "ORDER BY a.attnum",
                                      {table})) {
      const QString name = r.value(0).toString(), type = r.value(1).toString();
      if (name == kHiddenKey) continue;
      ColumnKind kind = ColumnKind::Text;
      if (r.value(2).toString() == QStringLiteral("YES")) kind = ColumnKind::Key;
      else if (type == QStringLiteral("double precision") || type == QStringLiteral("bigint") || type == QStringLiteral("integer")) kind = ColumnKind::Number;
      else if (type == QStringLiteral("date")) kind = ColumnKind::Date;
      out.append({name, kind});
    }
    return out;
  }
  // An ordered read of a text column compares through lower() at every step, which costs more than
  // reading the column as it lies and sorting here: no index is read in order.
  bool indexLeadsWith(const QString&, const QString&) override { return false; }
  // An ICU collation of the village with the program's rules, and an index of the column's text in it
  // that holds the keys and values, which a first sort reads alone.
  QStringList chineseIndexSql(const QString& table, const QString& column, const QString& key) const override {
    return {QStringLiteral("CREATE COLLATION IF NOT EXISTS %1 (provider = icu, locale = '%2')").arg(quoted(QString::fromUtf16(kChineseCollation)), QLatin1String(kChineseIcuLocale)),
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 ((%3)) INCLUDE (%4, %5)")
                .arg(quoted(chineseIndex(table, column)), quoted(table), inChinese(column), quoted(key), quoted(column))};
  }
  QString chineseOrder(const QString& table, const QString& column) override {
    // The index's collation as made and as the server's ICU now has it, both of the program's version.
    const QString index = chineseIndex(table, column);
    const QList<QVariantList> found = rows(
        "SELECT c.collversion, pg_collation_actual_version(c.oid) "
        "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_collation c ON c.oid = x.indcollation[0] "
        "WHERE i.relname = $1 AND i.relnamespace = CAST(current_schema() AS regnamespace)",
        {index});
    const QString ours = ChineseCollationVersion();
    if (found.size() != 1 || found[0].value(0).toString() != ours || found[0].value(1).toString() != ours) return {};
    // The index is read alone while the table's rows are settled, the server's vacuum having passed
    // over their pages. Right after many writes (the school-year advance, an import) each row read
    // from it is looked up in the table too, which costs more than collating the names here. The
    // server's counts of changed rows do not tell: it clears the rows it passes over as it reads them,
    // and counts them gone while their pages wait for the vacuum. So the server reads the index's
    // first thousand entries as the sort would, and says how many it had to look up.
    const QString probe = QStringLiteral("EXPLAIN (ANALYZE, TIMING OFF, COSTS OFF, FORMAT JSON) SELECT %1, %2 FROM %3 ORDER BY %4 LIMIT 1000")
                              .arg(rowKey(table), quoted(column), quoted(table), inChinese(column));
    const QList<QVariantList> plan = rows(probe.toUtf8().constData());
    const QJsonArray plans = QJsonDocument::fromJson(plan.value(0).value(0).toString().toUtf8()).array();
    std::function<bool(const QJsonObject&)> settled = [&](const QJsonObject& node) {
      if (node.value(QStringLiteral("Node Type")).toString() == QStringLiteral("Index Only Scan") && node.value(QStringLiteral("Index Name")).toString() == index) {
        const double fetches = node.value(QStringLiteral("Heap Fetches")).toDouble(-1);
        return fetches >= 0 && fetches * 5 <= node.value(QStringLiteral("Actual Rows")).toDouble();
      }
      const QJsonArray below = node.value(QStringLiteral("Plans")).toArray();
      return std::any_of(below.begin(), below.end(), [&](const QJsonValue& v) { return settled(v.toObject()); });
    };
    if (plans.isEmpty() || !settled(plans.at(0).toObject().value(QStringLiteral("Plan")).toObject())) return {};
    return inChinese(column);
  }
  // The village's accounts own no table: its owner drops and makes the indexes again, of its own tables
  // only (see provisioning).
  QStringList dropIndexes(const QString& table) override {
    PQclear(run(main_, "SELECT qv_drop_indexes($1)", {table}));
    return {QStringLiteral("SELECT qv_build_indexes('%1')").arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''")))};
  }

  QString rowKey(const QString& table) const override { return quoted(keyColumn(table)); }
  // The name of the index that keeps a column in the Chinese order.
  static QString chineseIndex(const QString& table, const QString& column) { return table + QLatin1Char('_') + column + QStringLiteral("_中文"); }
  // The column's text (without citext's folding of letter case) in the Chinese order.
  static QString inChinese(const QString& column) {
    return QStringLiteral("CAST(%1 AS text) COLLATE %2").arg(quoted(column), quoted(QString::fromUtf16(kChineseCollation)));
  }
  // The table's numbered key, or its hidden one; read from the catalogue once for each table while the
  // connection lasts.
  QString keyColumn(const QString& table) const {
    auto it = keys_.constFind(table);
    if (it == keys_.constEnd()) {
      QString key = kHiddenKey;
      for (const Column& c : const_cast<Postgres*>(this)->catalogue(table))
        if (c.kind == ColumnKind::Key) key = c.name;
      it = keys_.insert(table, key);
    }
    return *it;
  }
  // The file engine's names too: a village written out as a file (its backup) must open there.
  QStringList reservedColumnNames() const override {
    return SqliteReservedNames() + QStringList{kHiddenKey, QStringLiteral("tableoid"), QStringLiteral("xmin"), QStringLiteral("cmin"), QStringLiteral("xmax"),
            QStringLiteral("cmax"), QStringLiteral("ctid")};
  }
  int nameBytes() const override { return 63; }
  QString columnSql(const QString& column, ColumnKind kind) const override {
    switch (kind) {
      case ColumnKind::Number: return column + QStringLiteral(" double precision");
      case ColumnKind::Date: return column + QStringLiteral(" date");
      // An identity never gives a number twice (photo folders bear it); BY DEFAULT lets a village moved
      // onto the server keep its numbers.
      case ColumnKind::Key:
      case ColumnKind::Entry: return column + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
      case ColumnKind::Text: break;
    }
    // citext in a database of the C collation: Latin letters compare in either case, nothing else folds.
    return column + QStringLiteral(" citext");
  }
  QString createTableSql(const QString& table, const QStringList& definitions, bool keyed) const override {
    QStringList all = definitions;
    // Last, so that an INSERT of the table's columns in order needs no name.
    if (!keyed) all.append(kHiddenKey + QStringLiteral(" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
    // Room left on every page: a row written again without a change to an indexed column stays on its
    // page and no index is written (the school-year advance rewrites a tenth of 人表 at once). The
    // server's autovacuum clears the old versions once 5% of a table's rows were rewritten, not 20%,
    // so that reading 人表 is as quick again a minute after the advance.
    return QStringLiteral("CREATE TABLE %1 (%2) WITH (fillfactor = 90, autovacuum_vacuum_scale_factor = 0.05)")
        .arg(table, all.join(QStringLiteral(", ")));
  }
  QString containsSql(const QString& column) const override {
    return QStringLiteral("strpos(lower(CAST(%1 AS text)), lower(CAST(? AS text))) > 0").arg(quoted(column));
  }
  // As text: a citext column would find a value that differs in the case of a Latin letter the same.
  QString sameSql(const QString& column) const override {
    return QStringLiteral("CAST(%1 AS text) IS NOT DISTINCT FROM CAST(? AS text)").arg(quoted(column));
  }
  QString exactSql(const QString& column) const override { return QStringLiteral("CAST(%1 AS text) = CAST(? AS text)").arg(quoted(column)); }
  QString digitsSql(const QString& expression, int count) const override {
    return QStringLiteral("%1 ~ '^[0-9]{%2}$'").arg(expression).arg(count);
  }
  QString sumSql(const QString& column) const override { return QStringLiteral("coalesce(sum(%1), 0)").arg(quoted(column)); }
  // round() of a double rounds halves to even here. Halves away from zero in double arithmetic, as the
  // file's engine rounds: the same fen from the same stored amount on both engines, and seven times
  // faster over a ledger than a detour through numeric.
  QString fenSql(const QString& column) const override {
    return QStringLiteral("CAST(sign(%1) * floor(abs(%1) * 100 + 0.5) AS bigint)").arg(quoted(column));
  }
  void readOneState() override { exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"); }
  // The sequence behind the table's numbered key, as pg_get_serial_sequence names it.
  QString keySequence(const QString& table) {
    const QString key = keyColumn(table);
    if (key == kHiddenKey) throw Error(QStringLiteral("表“%1”没有编号列。").arg(table));
    return rows("SELECT pg_get_serial_sequence($1, $2)", {quoted(table), key}).value(0).value(0).toString();
  }
  qint64 lastKey(const QString& table) override {
    return rows("SELECT coalesce(last_value, 0) FROM pg_sequences WHERE format('%I.%I', schemaname, sequencename) = $1", {keySequence(table)})
        .value(0)
        .value(0)
        .toLongLong();
  }
  void keepKeysAfter(const QString& table, qint64 last) override {
    // From `last` + 1 on, and never below a number the table holds or has given.
    const qint64 held = rows(QStringLiteral("SELECT coalesce(max(%1), 0) FROM %2").arg(rowKey(table), quoted(table)).toUtf8().constData())
                            .value(0)
                            .value(0)
                            .toLongLong();
    const qint64 after = qMax(qMax(last, held), lastKey(table));
    PQclear(run(main_, "SELECT setval($1, $2, $3)", {keySequence(table), qMax<qint64>(after, 1), after > 0}));
  }
  // KEY SHARE: a delete of the row waits, an ordinary change of it (a head's name written into the
  // household while another PC saves a member) does not, so that two saves never wait on each other.
  QString rowLockSql() const override { return QStringLiteral(" FOR KEY SHARE"); }
  // A village is made by the build that serves it; its schema has no version of its own yet.
  void markSchemaVersion() override {}
  void lockForCheck(const QString& table) override {
    exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoted(table)).toUtf8());
  }

  // A server account's password as the server keeps it, made here: the clear password never reaches
  // the server or its logs.
  QString serverPasswordHash(const QString& account, const QString& password) override {
    if (!main_) throw Error(QStringLiteral("尚未登录数据库服务器。"));
    const QByteArray user = account.toUtf8(), secret = password.toUtf8();
    char* hash = PQencryptPasswordConn(main_, secret.constData(), user.constData(), "scram-sha-256");
    if (!hash) throw Error(QStringLiteral("无法生成密码：%1").arg(QString::fromUtf8(PQerrorMessage(main_)).trimmed()));
    const QString out = QString::fromUtf8(hash);
    PQfreemem(hash);
    return out;
  }
  void setServerPassword(const QString& role, const QString& password) override {
    const QString account = settings_.serverRole(role);
    PQclear(run(main_, "SELECT qv_set_password($1, $2)", {account, serverPasswordHash(account, password)}));
    // A change past the program noted for this account is answered by it.
    PQclear(run(main_, "DELETE FROM qv_提醒 WHERE 账户 = $1", {account}));
  }

  bool checksLogin() const override { return true; }
  bool logIn(const QString& role, const QString& password) override {
    // A refused login leaves the connections there were. A village's login opens both connections the
    // windows read on, so that the password is needed no longer (a line lost later is opened again by
    // libpq from what the connection holds).
    PGconn* connection = nullptr;
    PGconn* second = nullptr;
    try {
      connection = OpenServerConnection(settings_, opening_, role, password);
      if (!role.isEmpty()) second = OpenServerConnection(settings_, opening_, role, password);
    } catch (const Error& e) {
      PQfinish(connection);
      if (e.text().startsWith(QStringLiteral("密码不正确"))) return false;
      throw;
    }
    close();
    main_ = connection;
    reader_ = second;
    return true;
  }

  void copyTo(const QString&) override {
    throw Error(QStringLiteral("服务器上的数据由服务器保存，本机不能用“数据备份”复制。"));
  }
  void close() override {
    PQfinish(reader_);
    PQfinish(main_);
    reader_ = main_ = nullptr;
    keys_.clear();
  }
  bool isOpen() const override { return main_ != nullptr; }
  qint64 statementsSent() const override { return sent_; }

 private:
  // Reads the results of a COPY sent and not yet waited for, keeping its failure for copyOutcome():
  // nothing else may go to the connection before.
  void settleCopy() {
    if (!copying_) return;
    copying_ = false;
    while (PGresult* r = PQgetResult(main_)) {
      if (PQresultStatus(r) != PGRES_COMMAND_OK && !copyFailure_) copyFailure_ = resultError(r);
      PQclear(r);
    }
  }
  Error resultError(const PGresult* r) const { return ResultError(main_, r); }

  void exec(const QByteArray& sql) { PQclear(run(main_, sql, {})); }
  // The rows of a statement written with the server's numbered placeholders.
  QList<QVariantList> rows(const char* sql, const QVariantList& values = {}) {
    PgStatement q(*this, main_, QByteArray(sql));
    return AllRows(q, values);
  }

  ServerSettings settings_;
  Opening opening_;
  PGconn* main_ = nullptr;
  PGconn* reader_ = nullptr;
  // A COPY sent whose results are not read yet, and how the last COPY failed.
  bool copying_ = false;
  std::optional<Error> copyFailure_;
  mutable QHash<QString, QString> keys_;
  qint64 sent_ = 0;
};

PgBulk::PgBulk(Postgres& engine, QString table, const QStringList& columns)
    : engine_(engine), columns_(int(columns.size())),
      batch_(1000) {
  QStringList names;
  for (const QString& c : columns) names.append(quoted(c));
  copy_ = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoted(table), names.join(QStringLiteral(", "))).toUtf8();
}

QByteArray PgBulk::text(const QList<QVariantList>& rows, qsizetype first, qsizetype count) const {
  // COPY's text form: a row a line, values apart by tabs, \N for none, and \, tab, line ends escaped.
  QByteArray data;
  for (qsizetype r = first; r < first + count; ++r) {
    const QVariantList& row = rows.at(r);
    for (int c = 0; c < columns_; ++c) {
      if (c > 0) data += '\t';
      const QVariant v = row.value(c);
      if (IsNone(v)) {
        data += "\\N";
        continue;
      }
      QByteArray text;
      switch (v.typeId()) {
        case QMetaType::Double: text = QByteArray::number(v.toDouble(), 'g', 17); break;
        case QMetaType::Bool: text = v.toBool() ? "t" : "f"; break;
        default: text = v.toString().toUtf8();
      }
      for (char ch : std::as_const(text)) {
        switch (ch) {
          case '\\': data += "\\\\"; break;
          case '\t': data += "\\t"; break;
          case '\n': data += "\\n"; break;
          case '\r': data += "\\r"; break;
          default: data += ch;
        }
      }
    }
    data += '\n';
  }
  return data;
}

void PgBulk::send() {
  confirm();
  if (held_.isEmpty()) return;
  engine_.savepoint(kBulkPoint);
  sent_ = std::move(held_);
  held_.clear();
  engine_.startCopy(copy_, text(sent_, 0, sent_.size()));
}

void PgBulk::confirm() {
  if (sent_.isEmpty()) return;
  const QList<QVariantList> rows = std::move(sent_);
  sent_.clear();
  if (!engine_.copyOutcome()) {
    engine_.release(kBulkPoint);
    stored_ += int(rows.size());
    return;
  }
  // Which row: one at a time from the savepoint on. The rows after it are not stored.
  held_.clear();
  engine_.rollbackTo(kBulkPoint);
  for (qsizetype r = 0; r < rows.size(); ++r) {
    try {
      engine_.copyIn(copy_, text(rows, r, 1));
    } catch (const Error&) {
      engine_.rollbackTo(kBulkPoint);
      if (r > 0) engine_.copyIn(copy_, text(rows, 0, r));
      engine_.release(kBulkPoint);
      stored_ += int(r);
      throw;
    }
  }
  engine_.release(kBulkPoint);
  stored_ += int(rows.size());
}

void PgCopyStatement::bind(const QVariantList& values) {
  while (next()) {
  }
  PQclear(engine_.run(connection_, sql_, values));
  copying_ = true;
}

void PgStatement::bind(const QVariantList& values) {
  PQclear(result_);
  result_ = nullptr;
  row_ = -1;
  result_ = engine_.run(connection_, sql_, values);
}

}  // namespace

std::unique_ptr<Engine> PostgresEngine(const ServerSettings& settings, Opening opening) {
  return std::make_unique<Postgres>(settings, opening);
}
