// The connection to a village's server: opened with the server's certificate checked, its answers told
// in the user's words.
#include "data/pgconnection.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include "data/database.h"
#include "data/error.h"
#include "data/serversettings.h"

// A server's error in the user's words, by its SQLSTATE, with the server's own text in brackets.
QString ServerMessage(const QByteArray& state, const QString& text) {
  struct Meaning {
    const char* state;  // a whole SQLSTATE, or its class of two characters
    const char* text;
  };
  static const Meaning meanings[] = {
      {"28P01", "密码不正确"},
      {"28", "服务器拒绝了登录，请检查用户和密码"},
      {"3F000", "服务器上没有这个村的数据，请检查 qorvale.ini 中的 village"},
      {"3D000", "服务器上没有这个数据库，请检查 qorvale.ini 中的 database"},
      {"42501", "没有权限进行此操作"},
      // A write into a view over several tables: the township's view over its villages.
      {"55000", "这些数据只能查看，不能修改"},
      {"55P03", "数据正被其他电脑使用，请稍后再试"},
      {"40001", "数据正被其他电脑同时修改，请再试一次"},
      {"40P01", "数据正被其他电脑同时修改，请再试一次"},
      {"53100", "服务器磁盘空间不足，数据没有保存。请联系服务器管理员"},
      {"53", "服务器资源不足，数据没有保存。请稍后再试"},
      {"57P01", "服务器已关闭，请稍后再试"},
      {"08", "与数据库服务器的连接中断，请检查网络后再试"},
      {"23", "数据不符合要求（类型、长度、日期格式或唯一性），没有保存"},
      {"22", "数据不符合要求（类型、长度或日期格式），没有保存"},
      {"25P02", "前面的操作已失败，本次操作没有保存"},
  };
  for (const Meaning& m : meanings)
    if (state.startsWith(m.state)) return QStringLiteral("%1（%2）").arg(QString::fromUtf8(m.text), text);
  return text;
}

namespace {

// Opens a connection with libpq's errors in their long form, which carries the server's SQLSTATE.
PGconn* opened(const QList<const char*>& keys, const QList<const char*>& values) {
  PGconn* c = PQconnectStartParams(keys.constData(), values.constData(), 0);
  if (!c) throw Error(QStringLiteral("无法连接到数据库服务器：内存不足"));
  PQsetErrorVerbosity(c, PQERRORS_VERBOSE);
  // The server's notices ("already exists, skipping") are not for the user.
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  // The steps wait a little for the line in between, for at most as long as connect_timeout says.
  const QDeadlineTimer patience(10000);
  for (PostgresPollingStatusType step = PGRES_POLLING_WRITING; step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED;) {
    if (patience.hasExpired()) {
      PQfinish(c);
      throw Error(QStringLiteral("无法连接到数据库服务器：10 秒内没有应答，请检查网络和 qorvale.ini 中的设置。"));
    }
    step = PQconnectPoll(c);
    if (step == PGRES_POLLING_READING || step == PGRES_POLLING_WRITING) QThread::usleep(200);
  }
  PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
  return c;
}

}  // namespace

PGconn* OpenServerConnection(const ServerSettings& settings, Opening opening, const QString& role, const QString& password) {
  const QString account = settings.user.isEmpty() ? settings.serverRole(role) : settings.user;
  // A password goes over a network only to a server whose certificate was checked against the CA file
  // named, bound to that TLS channel. A server on this PC is reached through its socket folder.
  const bool network = !settings.host.startsWith(QLatin1Char('/')) && !settings.host.startsWith(QLatin1Char('@'));
  if (network && ((settings.sslmode != QStringLiteral("verify-full") && settings.sslmode != QStringLiteral("verify-ca")) ||
                  settings.sslrootcert.isEmpty()))
    throw Error(QStringLiteral("连接服务器“%1”必须验证服务器的证书，密码没有发出。请在 qorvale.ini 的 [server] 中写上 sslmode=verify-full 和 "
                               "sslrootcert=<签发服务器证书的机构的证书文件>（管理工具用 --sslmode 和 --sslrootcert）；服务器在本机时，host 写它的套接字文件夹。")
                    .arg(settings.host));
  const QByteArray host = settings.host.toUtf8(), port = QByteArray::number(settings.port), database = settings.database.toUtf8(),
                   user = account.toUtf8(), secret = password.toUtf8(), sslmode = settings.sslmode.toUtf8(),
                   rootcert = settings.sslrootcert.toUtf8(),
                   options = QStringLiteral("-c search_path=%1,public -c lock_timeout=%2 -c DateStyle=ISO -c extra_float_digits=1")
                                 .arg(settings.village)
                                 .arg(Database::kBusyWaitMs)
                                 .toUtf8();
  QList<const char*> keys = {"host", "port", "dbname", "user", "password", "options", "client_encoding", "application_name", "connect_timeout"};
  QList<const char*> values = {host.constData(), port.constData(), database.constData(), user.constData(), secret.constData(),
                               options.constData(), "UTF8", "qorvale", "10"};
  if (!sslmode.isEmpty()) {
    keys.append("sslmode");
    values.append(sslmode.constData());
  }
  if (!rootcert.isEmpty()) {
    keys.append("sslrootcert");
    values.append(rootcert.constData());
  }
  if (network) {
    keys.append("channel_binding");
    values.append("require");
  }
  keys.append(nullptr);
  values.append(nullptr);
  PGconn* c = opened(keys, values);
  if (PQstatus(c) != CONNECTION_OK) {
    const QString text = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    PQfinish(c);
    // What the server refused is told by its SQLSTATE, whatever language its messages are in.
    // libpq writes it as "<severity>:  <SQLSTATE>: <message>", the severity in the server's language.
    static const QRegularExpression coded(QStringLiteral(":  ([0-9A-Z]{5}): "));
    const QByteArray state = coded.match(text).captured(1).toLatin1();
    if (state == "28P01") throw Error(ServerMessage(state, text));
    if (state == "28000") throw Error(QStringLiteral("服务器拒绝了村“%1”的%2账户登录，请检查 qorvale.ini 中的 village（%3）").arg(settings.village, role, text));
    if (state == "3D000") throw Error(ServerMessage(state, text));
    if (!state.isEmpty()) throw Error(ServerMessage(state, text));
    // No answer of the server's: the line, or TLS with the server's certificate checked, which says
    // which check failed (libpq's own words).
    if (text.contains(QStringLiteral("does not match host name")))
      throw Error(QStringLiteral("服务器证书上的名称与 qorvale.ini 中的 host（%1）不符，连接被拒绝：连到的可能不是村里的服务器（%2）").arg(settings.host, text));
    if (text.contains(QStringLiteral("certificate verify failed")))
      throw Error(QStringLiteral("服务器的证书不是 qorvale.ini 中 sslrootcert 指定的机构签发的，连接被拒绝（%1）").arg(text));
    if (text.contains(QStringLiteral("root certificate file")))
      throw Error(QStringLiteral("找不到或读不了 qorvale.ini 中 sslrootcert 指定的证书文件（%1）").arg(text));
    if (text.contains(QStringLiteral("does not support SSL")))
      throw Error(QStringLiteral("服务器不接受加密连接，而 qorvale.ini 要求加密（sslmode）（%1）").arg(text));
    throw Error(QStringLiteral("无法连接到数据库服务器“%1”，请检查网络和 qorvale.ini 中的设置（%2）").arg(settings.host, text));
  }
  // The rules of comparing and sorting that the registers rely on: a database of the C collation,
  // where citext folds Latin letters only.
  PGresult* setup = PQexec(c, "SELECT (SELECT datcollate FROM pg_database WHERE datname = current_database()), "
                              "EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'citext')");
  const bool read = PQresultStatus(setup) == PGRES_TUPLES_OK && PQntuples(setup) == 1;
  const QString collation = read ? QString::fromUtf8(PQgetvalue(setup, 0, 0)) : QString();
  const bool citext = read && *PQgetvalue(setup, 0, 1) == 't';
  PQclear(setup);
  if (read && collation != QStringLiteral("C") && collation != QStringLiteral("POSIX")) {
    PQfinish(c);
    throw Error(QStringLiteral("服务器上的数据库“%1”的排序规则是“%2”，本程序要求 C：请用 CREATE DATABASE … LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0 建库。")
                    .arg(settings.database, collation));
  }
  if (read && !citext && opening == Opening::Ours) {
    PQfinish(c);
    throw Error(QStringLiteral("服务器上的数据库“%1”没有安装 citext 扩展，请由服务器管理员执行 CREATE EXTENSION citext。").arg(settings.database));
  }
  if (opening == Opening::Empty) return c;
  // The village's schema must be there, hold the registers, and belong to the village's owner role
  // and keep the history of its records (a village of an earlier build belongs to its administrator's
  // account, or has no history, until it is upgraded).
  PGresult* r = PQexec(c, "SELECT current_schema() IS NOT NULL AND to_regclass('人表') IS NOT NULL, "
                          "(SELECT pg_get_userbyid(nspowner) = nspname || '_所有者' FROM pg_namespace WHERE nspname = current_schema()) "
                          "AND to_regclass('修改记录') IS NOT NULL");
  const bool answered = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  const bool ours = answered && *PQgetvalue(r, 0, 0) == 't', current = answered && *PQgetvalue(r, 0, 1) == 't';
  PQclear(r);
  if (!ours || !current) PQfinish(c);
  if (!ours) throw Error(QStringLiteral("服务器上没有村“%1”的数据，请检查 qorvale.ini 中的 village。").arg(settings.village));
  if (!current)
    throw Error(QStringLiteral("服务器上的村“%1”是早先版本建立的，须由服务器管理员运行 qorvale-admin upgrade-village 升级后才能使用。").arg(settings.village));
  return c;
}

