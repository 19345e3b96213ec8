#include "data/provisioning.h"

#include <optional>

#include <QRegularExpression>

#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/history.h"
#include "data/passwordhash.h"
#include "data/persons.h"
#include "data/photos.h"
#include "data/schema.h"
#include "data/serversettings.h"

namespace {

// The role that owns every village's password function: it may set the passwords of roles that are
// not superusers, and runs nothing but that function.
const QString kPasswordKeeper = QStringLiteral("qorvale_口令");

// The types a column of the program's tables has; a column of any other type was not made by it.
const QStringList kColumnTypes = {"citext", "text", "bigint", "integer", "double precision", "date", "bytea", "timestamp with time zone"};

// The tables of a village besides the event tables, and its functions; the policies with their tables.
const QStringList kTables = {"用户", "社组", "户表", "人表", "zj", "bwl", "capital", "学年升级", "照片", "照片旧版", "qv_提醒", "修改记录"};
const QStringList kFunctions = {"qv_advance_school_year", "qv_set_password", "qv_create_event_table", "qv_drop_event_table",
                                "qv_drop_indexes", "qv_build_indexes", "qv_add_memo", "qv_change_memo", "qv_delete_memo",
                                "qv_stored_password", "qv_report_password_change", "qv_keep_history", "qv_watch_table"};
// The policies with their tables, and the tables under row security.
const QList<std::pair<QString, QString>> kPolicies = {{"本人备忘", "bwl"}, {"管理员备忘", "bwl"}, {"人的照片", "照片"}, {"管理员照片", "照片"},
                                                      {"管理员读修改记录", "修改记录"}, {"一般用户读修改记录", "修改记录"}};
const QStringList kSecuredTables = {"bwl", "照片", "修改记录"};
// The triggers that keep the history, on each table whose records have one.
const QStringList kHistoryTriggers = {"qv_修改记录_增加", "qv_修改记录_修改", "qv_修改记录_删除"};

// A village's roles and its schema, by its code (lower-case Latin letters, digits and "_").
struct Village {
  explicit Village(const ServerSettings& s)
      : code(s.village), owner(s.serverRole(QStringLiteral("所有者"))), admin(s.serverRole(QStringLiteral("管理员"))),
        user(s.serverRole(QStringLiteral("一般用户"))) {}
  QString code, owner, admin, user;
};

// A statement made by the server's format(): %I for a name, %L for a text, so that no name or text can
// change what the statement does.
QString Formatted(Database& db, const QString& pattern, const QStringList& args) {
  QStringList holes;
  QVariantList values{pattern};
  for (const QString& a : args) {
    holes.append(QStringLiteral("CAST(? AS text)"));
    values.append(a);
  }
  return db.value(QStringLiteral("SELECT format(CAST(? AS text), %1)").arg(holes.join(QStringLiteral(", "))), values).toString();
}
void Run(Database& db, const QString& pattern, const QStringList& args) { db.exec(Formatted(db, pattern, args)); }

// A text as a literal inside a function's body; only for the program's own names and role names.
QString Literal(const QString& text) { return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// Texts as a list of literals, for an IN ( … ).
QString Literals(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) out.append(Literal(t));
  return out.join(QStringLiteral(", "));
}

bool RoleExists(Database& db, const QString& role) { return !db.rows(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role}).isEmpty(); }

// A making or upgrading: logged in as the server's superuser (only it may make roles that own what
// no login owns), in one transaction, alone on the server (the rights on the database and the shared
// roles are written by each, and two at once would collide).
struct Session {
  Session(const ServerSettings& settings, const QString& password) : db(settings, Opening::Empty), village(settings) {
    if (const QString problem = VillageCodeProblem(settings.village); !problem.isEmpty()) throw Error(problem + QStringLiteral("。"));
    if (!db.logIn(QString(), password)) throw Error(QStringLiteral("服务器拒绝了账户“%1”的密码。").arg(settings.user));
    if (!db.value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).toBool())
      throw Error(QStringLiteral("账户“%1”不是服务器的超级用户：村和乡镇汇总只能由超级用户建立和升级。").arg(settings.user));
    tx.emplace(db);
    // A making waits for another one to end, however long that takes on a server of many villages;
    // what it does after that waits for a lock no longer than any other write.
    db.exec(QStringLiteral("SET LOCAL lock_timeout = '10min'"));
    db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7355608, 1)"));
    db.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(Database::kBusyWaitMs));
  }
  Database db;
  const Village village;
  std::optional<Transaction> tx;
};

// What follows runs as the role, in the schema first.
void ActAs(Database& db, const QString& schema, const QString& role) {
  db.exec(QStringLiteral("SET LOCAL search_path = %1, public").arg(quoted(schema)));
  Run(db, QStringLiteral("SET LOCAL ROLE %I"), {role});
}

// The roles every village shares, made once, and kept to their form.
void MakeSharedRoles(Database& db) {
  for (const auto& [role, options] : {std::pair{kVillageReader, QStringLiteral("NOLOGIN NOINHERIT")},
                                      std::pair{kPasswordKeeper, QStringLiteral("NOLOGIN NOINHERIT CREATEROLE")}}) {
    Run(db, QStringLiteral("%1 ROLE %I ").arg(RoleExists(db, role) ? QStringLiteral("ALTER") : QStringLiteral("CREATE")) + options, {role});
  }
}

// The trigger function that keeps the history of a table's records, run by the server after each
// statement that adds, changes or deletes them, with the owner's rights: a write of one record is an
// entry with its values (the changed columns before and after for a change), a write of many records is
// one entry with their count and keys, into which the later statements of the same transaction, table,
// operation and note go (an import sends its rows in several batches). Its arguments are the table's key
// column and the column that names a record ('' for none).
QString HistoryFunction(const Village& v, const QString& header) {
  const QString s = quoted(v.code);
  // The keys of the rows of a transition table as ranges, "1-500,731".
  auto ranges = [](const QString& rows) {
    return QStringLiteral("EXECUTE format('SELECT string_agg(CASE WHEN lo = hi THEN lo::text ELSE lo || ''-'' || hi END, '','' ORDER BY lo) "
                          "FROM (SELECT min(v) lo, max(v) hi FROM (SELECT v, v - row_number() OVER (ORDER BY v) g "
                          "FROM (SELECT CAST(%I AS bigint) v FROM %1) x) y GROUP BY g) z', k) INTO keys; ")
        .arg(rows);
  };
  // The values a record holds, as an add or a delete names them.
  auto held = [](const QString& row) {
    return QStringLiteral("(SELECT jsonb_object_agg(e.key, e.value) FROM jsonb_each(%1) e WHERE e.value NOT IN ('null', '\"\"') AND e.key <> 'qv_key')").arg(row);
  };
  // A write of one record costs the server two queries: the count with the record's values, and the entry.
  return QStringLiteral(
             "CREATE OR REPLACE FUNCTION %1.qv_keep_history() RETURNS trigger %2"
             "DECLARE k text := TG_ARGV[0]; lab text := TG_ARGV[1]; n bigint; b jsonb; a jsonb; keys text; kept bigint; "
             "note text := coalesce(current_setting('qorvale.note', true), ''); "
             "op text := CASE TG_OP WHEN 'INSERT' THEN '增加' WHEN 'UPDATE' THEN '修改' ELSE '删除' END; bulk text; BEGIN "
             "IF TG_OP = 'DELETE' THEN SELECT (SELECT count(*) FROM 旧), to_jsonb(t) INTO n, b FROM 旧 t LIMIT 1; "
             "ELSIF TG_OP = 'INSERT' THEN SELECT (SELECT count(*) FROM 新), to_jsonb(t) INTO n, a FROM 新 t LIMIT 1; "
             "ELSE SELECT (SELECT count(*) FROM 新), to_jsonb(t), (SELECT to_jsonb(o) FROM 旧 o LIMIT 1) INTO n, a, b FROM 新 t LIMIT 1; END IF; "
             "IF n IS NULL THEN RETURN NULL; END IF; "
             // Rows of a write that a bulk entry of this transaction already counts go into it.
             "IF n > 1 OR note <> '' THEN "
             "bulk := 'qorvale.b' || md5(TG_TABLE_NAME || chr(31) || op || chr(31) || note); "
             "SELECT h.编号 INTO kept FROM %1.修改记录 h WHERE h.编号 = CAST(nullif(current_setting(bulk, true), '') AS bigint) AND h.事务 = txid_current(); "
             "END IF; "
             "IF n > 1 OR kept IS NOT NULL THEN "
             "IF TG_OP = 'DELETE' THEN %3ELSE %4END IF; "
             "IF kept IS NULL THEN "
             "INSERT INTO %1.修改记录 (修改时间, 角色, 账户, 地点, 表名, 记录, 摘要, 操作, 说明, 条数, 事务) "
             "VALUES (%5, %6, session_user, %7, TG_TABLE_NAME, keys, '', op, note, n, txid_current()) "
             "RETURNING 编号 INTO kept; PERFORM set_config(bulk, CAST(kept AS text), true); "
             "ELSE UPDATE %1.修改记录 SET 条数 = 条数 + n, 记录 = 记录 || ',' || keys WHERE 编号 = kept; END IF; "
             "RETURN NULL; END IF; "
             // A change keeps the columns it changed (none, and it is no entry), an add or a delete the values held.
             "INSERT INTO %1.修改记录 (修改时间, 角色, 账户, 地点, 表名, 记录, 摘要, 操作, 说明, 条数, 旧值, 新值, 事务) "
             "SELECT %5, %6, session_user, %7, TG_TABLE_NAME, coalesce(a, b) ->> k, CASE WHEN lab = '' THEN '' ELSE coalesce(coalesce(a, b) ->> lab, '') END, "
             "op, note, 1, CAST(d.ob AS text), CAST(d.oa AS text), txid_current() FROM ("
             "SELECT jsonb_object_agg(o.key, o.value) ob, jsonb_object_agg(o.key, a -> o.key) oa FROM jsonb_each(b) o "
             "WHERE TG_OP = 'UPDATE' AND (a -> o.key) IS DISTINCT FROM o.value AND NOT (o.value IN ('null', '\"\"') AND (a -> o.key) IN ('null', '\"\"')) "
             "AND o.key NOT IN ('更新时间', 'qv_key') HAVING count(*) > 0 "
             "UNION ALL SELECT %9, %8 WHERE TG_OP <> 'UPDATE') d; RETURN NULL; END $body$")
      .arg(s, header, ranges(QStringLiteral("旧")), ranges(QStringLiteral("新")), QStringLiteral("to_char(now(), 'YYYY-MM-DD HH24:MI:SS')"),
           QStringLiteral("CASE session_user WHEN %1 THEN '管理员' WHEN %2 THEN '一般用户' ELSE '服务器' END").arg(Literal(v.admin), Literal(v.user)),
           QStringLiteral("coalesce(host(inet_client_addr()), '本机')"), held(QStringLiteral("a")), held(QStringLiteral("b")));
}

// The functions through which the village's accounts do what their rights on rows do not allow. Each
// runs with the owner's rights, finds names in pg_catalog, the village and public (citext) only, never
// in the caller's temporary tables, and checks what it is given.
QStringList FunctionStatements(const Village& v, const QStringList& reserved, const QStringList& indexes) {
  const QString s = quoted(v.code);
  const QString header = QStringLiteral("LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1, public, pg_temp AS $body$ ").arg(s);
  // The program role of the caller's account; none for the server's owner, who may act as either.
  const QString caller = QStringLiteral("CASE session_user WHEN %1 THEN '管理员' WHEN %2 THEN '一般用户' END").arg(Literal(v.admin), Literal(v.user));
  const QString refuse = QStringLiteral("RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = ");
  const QString declareCaller = QStringLiteral("DECLARE who text := %1; ").arg(caller);
  const QString ownMemo = QStringLiteral("IF role IS NULL OR role NOT IN ('管理员', '一般用户') OR role <> coalesce(who, role) THEN %1'只能处理本人的备忘'; END IF; ")
                              .arg(refuse);
  const QString nsp = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = %1)").arg(Literal(v.code));
  const QString eventTable = QStringLiteral("(starts_with(name, %1) OR starts_with(name, %2))").arg(Literal(kHouseholdEvents), Literal(kPersonEvents));
  const QString cutoff = QStringLiteral("make_date(CAST(extract(year FROM day) AS integer), 9, 1)");
  // The indexes of the program's tables, made again after an import into an empty table.
  QString rebuild;
  static const QRegularExpression on(QStringLiteral(" ON (\\S+) \\("));
  for (const QString& index : indexes)
    rebuild += QStringLiteral("IF name = %1 THEN %2; END IF; ").arg(Literal(on.match(index).captured(1)), index);
  QStringList lowered;
  for (const QString& r : reserved) lowered.append(r.toLower());
  return {
      // The school-year advance, which the ordinary account may start without writing 人表. For any
      // account it is bound to what the person window does once a school year: the day may lie neither
      // after the server's date (which would stamp the future and skip the next year) nor before the
      // latest write of a pupil (which would move pupils again through the years already advanced).
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_advance_school_year(day date) RETURNS integer STRICT %2"
                     "DECLARE moved integer; latest date; BEGIN "
                     "IF day <= %3 THEN RETURN 0; END IF; "
                     "IF (%4) > 0 THEN RETURN 0; END IF; "
                     "IF session_user <> %5 THEN "
                     "IF day > current_date + 1 THEN RAISE EXCEPTION USING MESSAGE = '本机日期晚于服务器日期，在校情况没有升级。请核对本机日期。'; END IF; "
                     "SELECT max(更新时间) INTO latest FROM %1.人表 WHERE %6; "
                     "IF latest > day THEN RAISE EXCEPTION USING "
                     "MESSAGE = '本机日期早于人档案中学生记录最近的更新时间，在校情况没有升级。请核对本机日期。'; END IF; "
                     "END IF; PERFORM set_config('qorvale.note', %9, true); %7; GET DIAGNOSTICS moved = ROW_COUNT; "
                     "PERFORM set_config('qorvale.note', '', true); DELETE FROM %1.学年升级; %8; RETURN moved; END $body$")
          .arg(s, header, cutoff, SchoolYearDoneSql(QStringLiteral("day"), cutoff), Literal(v.admin), AdvancedPupilsSql(),
               SchoolYearUpdate(QStringLiteral("day"), cutoff), SchoolYearMarkSql(QStringLiteral("day")), Literal(kSchoolYearNote)),
      // An event table: a name with one of the two prefixes that no table of the village has in any
      // letter case, and columns of text that neither repeat nor take a name the engines keep.
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_create_event_table(name text, columns text) RETURNS void STRICT %2"
                     "DECLARE c text; seen text[] := ARRAY['编号']; defs text := '编号 bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY'; BEGIN "
                     "IF NOT %3 OR octet_length(name) > 63 OR name ~ '[[:cntrl:]]' OR name ~ '[].!`[/\\\\:*?\"<>|]' THEN "
                     "RAISE EXCEPTION USING ERRCODE = 'invalid_name', MESSAGE = format('表名“%s”不能使用', name); END IF; "
                     "IF EXISTS (SELECT 1 FROM pg_class WHERE relnamespace = %4 AND lower(relname) = lower(name)) THEN "
                     "RAISE EXCEPTION USING ERRCODE = 'duplicate_table', MESSAGE = format('已经有表“%s”', name); END IF; "
                     "IF columns <> '' THEN FOREACH c IN ARRAY string_to_array(columns, chr(31)) LOOP "
                     "IF c = '' OR octet_length(c) > 63 OR c ~ '[[:cntrl:]]' OR c ~ '[].!`[,]' OR lower(c) = ANY(ARRAY[%5]) OR lower(c) = ANY(seen) THEN "
                     "RAISE EXCEPTION USING ERRCODE = 'invalid_name', MESSAGE = format('表项“%s”不能使用', c); END IF; "
                     "seen := seen || lower(c); defs := defs || format(', %I citext CHECK (length(%I) <= %6)', c, c); END LOOP; END IF; "
                     "EXECUTE format('CREATE TABLE %1.%I (%s) WITH (fillfactor = 90, autovacuum_vacuum_scale_factor = 0.05)', name, defs); "
                     "PERFORM %1.qv_watch_table(name, '编号', ''); END $body$")
          .arg(s, header, eventTable, nsp, Literals(lowered), QString::number(kEventTextLength)),
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_drop_event_table(name text) RETURNS void STRICT %2BEGIN "
                     "IF NOT %3 OR NOT EXISTS (SELECT 1 FROM pg_class WHERE relnamespace = %4 AND relname = name AND relkind = 'r') THEN "
                     "RAISE EXCEPTION USING ERRCODE = 'undefined_table', MESSAGE = format('没有事件表“%s”', name); END IF; "
                     "EXECUTE format('DROP TABLE %1.%I', name); END $body$")
          .arg(s, header, eventTable, nsp),
      // An import into an empty table of the village: its indexes dropped, and the program's made again.
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_drop_indexes(name text) RETURNS void STRICT %2DECLARE i text; filled boolean; BEGIN "
                     "IF NOT EXISTS (SELECT 1 FROM pg_class WHERE relnamespace = %3 AND relname = name AND relkind = 'r') THEN "
                     "RAISE EXCEPTION USING ERRCODE = 'undefined_table', MESSAGE = format('没有表“%s”', name); END IF; "
                     "EXECUTE format('SELECT EXISTS (SELECT 1 FROM %1.%I)', name) INTO filled; IF filled THEN RETURN; END IF; "
                     "FOR i IN SELECT x.relname FROM pg_index n JOIN pg_class x ON x.oid = n.indexrelid JOIN pg_class t ON t.oid = n.indrelid "
                     "WHERE t.relnamespace = %3 AND t.relname = name AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = n.indexrelid) LOOP "
                     "EXECUTE format('DROP INDEX %1.%I', i); END LOOP; END $body$")
          .arg(s, header, nsp),
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_build_indexes(name text) RETURNS void STRICT %2BEGIN %3END $body$").arg(s, header, rebuild),
      // Memos: each account its own, added unless the same one is there, changed while it holds what
      // the window read.
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_add_memo(role text, title text, body text, day text) RETURNS boolean %2%4BEGIN %3"
                     "LOCK TABLE %1.bwl IN SHARE ROW EXCLUSIVE MODE; "
                     "IF EXISTS (SELECT 1 FROM %1.bwl WHERE 人员 = CAST(role AS citext) AND CAST(标题 AS text) = title AND CAST(内容 AS text) = body "
                     "AND 日期 = CAST(day AS citext)) THEN RETURN false; END IF; "
                     "INSERT INTO %1.bwl (标题, 内容, 日期, 人员) VALUES (title, body, day, role); RETURN true; END $body$")
          .arg(s, header, ownMemo, declareCaller),
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_change_memo(role text, old_title text, old_body text, old_day text, title text, body text) "
                     "RETURNS boolean %2%4n integer; BEGIN %3"
                     "UPDATE %1.bwl SET 标题 = title, 内容 = body WHERE 人员 = CAST(role AS citext) AND CAST(标题 AS text) = old_title "
                     "AND CAST(内容 AS text) = old_body AND 日期 = CAST(old_day AS citext); GET DIAGNOSTICS n = ROW_COUNT; RETURN n > 0; END $body$")
          .arg(s, header, ownMemo, declareCaller),
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_delete_memo(role text, memo bigint) RETURNS void %2%4BEGIN %3"
                     "DELETE FROM %1.bwl WHERE qv_key = memo AND 人员 = CAST(role AS citext); END $body$")
          .arg(s, header, ownMemo, declareCaller),
      // The stored form of the caller's own password, to tell at a login whether the server's password
      // was changed past the program; and the note of such a change, which the administrator is shown.
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_stored_password() RETURNS text %2%3BEGIN "
                     "RETURN (SELECT min(密码) FROM %1.用户 WHERE 用户 = CAST(who AS citext)); END $body$")
          .arg(s, header, declareCaller),
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_report_password_change() RETURNS void %2%3BEGIN "
                     "IF who IS NOT NULL THEN INSERT INTO %1.qv_提醒 (账户) VALUES (session_user) ON CONFLICT (账户) DO UPDATE SET 时间 = now(); END IF; "
                     "END $body$")
          .arg(s, header, declareCaller),
      HistoryFunction(v, header),
      // The three triggers of a table whose records keep a history, made by the owner alone.
      QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_watch_table(name text, key text, label text) RETURNS void LANGUAGE plpgsql STRICT "
                     "SET search_path = pg_catalog, %1, public, pg_temp AS $body$ BEGIN "
                     "EXECUTE format('CREATE OR REPLACE TRIGGER qv_修改记录_增加 AFTER INSERT ON %1.%I REFERENCING NEW TABLE AS 新 "
                     "FOR EACH STATEMENT EXECUTE FUNCTION %1.qv_keep_history(%L, %L)', name, key, label); "
                     "EXECUTE format('CREATE OR REPLACE TRIGGER qv_修改记录_修改 AFTER UPDATE ON %1.%I REFERENCING OLD TABLE AS 旧 NEW TABLE AS 新 "
                     "FOR EACH STATEMENT EXECUTE FUNCTION %1.qv_keep_history(%L, %L)', name, key, label); "
                     "EXECUTE format('CREATE OR REPLACE TRIGGER qv_修改记录_删除 AFTER DELETE ON %1.%I REFERENCING OLD TABLE AS 旧 "
                     "FOR EACH STATEMENT EXECUTE FUNCTION %1.qv_keep_history(%L, %L)', name, key, label); END $body$")
          .arg(s),
  };
}

// What a village's tables hold beyond the schema of a file: the photos, the note of a password
// changed past the program (each made when missing), and the row security of the memos and photos (its
// policies made anew).
QStringList ServerTableStatements(const Village& v) {
  const QString admin = quoted(v.admin), user = quoted(v.user);
  QStringList out = PhotoTableStatements() + QStringList{
      QStringLiteral("CREATE TABLE IF NOT EXISTS qv_提醒 (账户 text PRIMARY KEY, 时间 timestamptz NOT NULL DEFAULT now())"),
  };
  for (const QString& table : kSecuredTables) out.append(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(table));
  for (const auto& [policy, table] : kPolicies) out.append(QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(quoted(policy), table));
  return out + QStringList{
      QStringLiteral("CREATE POLICY 本人备忘 ON bwl FOR SELECT TO %1 USING (人员 = '一般用户')").arg(user),
      QStringLiteral("CREATE POLICY 管理员备忘 ON bwl TO %1 USING (true) WITH CHECK (true)").arg(admin),
      QStringLiteral("CREATE POLICY 人的照片 ON 照片 FOR SELECT TO %1 USING (类别 = 'zp')").arg(user),
      QStringLiteral("CREATE POLICY 管理员照片 ON 照片 TO %1 USING (true) WITH CHECK (true)").arg(admin),
      QStringLiteral("CREATE POLICY 管理员读修改记录 ON 修改记录 FOR SELECT TO %1 USING (true)").arg(admin),
      QStringLiteral("CREATE POLICY 一般用户读修改记录 ON 修改记录 FOR SELECT TO %1 USING (CAST(表名 AS text) IN (%2))").arg(user, Literals(UserReadableTables())),
  };
}

// The password function, owned by the keeper of passwords: the administrator sets the two accounts'
// passwords through it, those two only, and only to a hash.
void MakePasswordFunction(Database& db, const Village& v) {
  db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_set_password(account text, hash text) RETURNS void LANGUAGE plpgsql "
                         "STRICT SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $body$ BEGIN "
                         "IF account NOT IN (%2, %3) OR hash NOT LIKE 'SCRAM-SHA-256$%' THEN "
                         "RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = 'not an account of this village'; END IF; "
                         "EXECUTE format('ALTER ROLE %I PASSWORD %L', account, hash); END $body$")
              .arg(quoted(v.code), Literal(v.admin), Literal(v.user)));
  Run(db, QStringLiteral("ALTER FUNCTION %I.qv_set_password(text, text) OWNER TO %I"), {v.code, kPasswordKeeper});
}

// The rights of the permission matrix, and nothing else for any login account: made anew each time.
void ApplyRights(Database& db, const Village& v, bool township) {
  const QString s = quoted(v.code), admin = quoted(v.admin), user = quoted(v.user);
  // Whatever a login account or PUBLIC held on the schema before (an earlier build's grants, the
  // township's accounts of that time) is taken back.
  QStringList holders = {QStringLiteral("PUBLIC")};
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT DISTINCT quote_ident(r.rolname) FROM pg_roles r WHERE r.rolcanlogin AND NOT r.rolsuper")))
    holders.append(r.value(0).toString());
  const QString all = holders.join(QStringLiteral(", "));
  for (const char* kind : {"TABLES", "SEQUENCES", "FUNCTIONS"})
    db.exec(QStringLiteral("REVOKE ALL ON ALL %1 IN SCHEMA %2 FROM %3").arg(QLatin1String(kind), s, all));
  db.exec(QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM %2").arg(s, all));
  db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3").arg(s, admin, user));
  db.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, admin));
  db.exec(QStringLiteral("REVOKE INSERT, UPDATE ON %1.qv_提醒 FROM %2").arg(s, admin));
  // The history is the server's to write: the accounts read it, within their rights on the records.
  db.exec(QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON %1.修改记录 FROM %2").arg(s, admin));
  db.exec(QStringLiteral("GRANT SELECT ON %1.修改记录 TO %2").arg(s, user));
  db.exec(QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(s, admin));
  Run(db, QStringLiteral("REVOKE ALL ON SEQUENCE %s FROM %I"),
      {db.value(QStringLiteral("SELECT pg_get_serial_sequence(?, '编号')"), {QStringLiteral("%1.修改记录").arg(s)}).toString(), v.admin});
  db.exec(QStringLiteral("GRANT SELECT ON %1.社组, %1.户表, %1.人表, %1.capital, %1.bwl, %1.照片 TO %2").arg(s, user));
  // Event tables made later are the administrator's to write, as every table is.
  Run(db, QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %I IN SCHEMA %I GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %I"), {v.owner, v.code, v.admin});
  Run(db, QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %I IN SCHEMA %I GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO %I"), {v.owner, v.code, v.admin});
  Run(db, QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %I REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC"), {v.owner});
  if (township) {
    // The township's registers are views over the villages: read, never written.
    db.exec(QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON %1.人表, %1.户表, %1.社组 FROM %2").arg(s, admin));
  } else {
    Run(db, QStringLiteral("GRANT USAGE ON SCHEMA %I TO %I"), {v.code, kVillageReader});
    Run(db, QStringLiteral("GRANT SELECT ON %I.人表 TO %I"), {v.code, kVillageReader});
  }
  for (const char* f : {"qv_advance_school_year(date)", "qv_add_memo(text, text, text, text)", "qv_change_memo(text, text, text, text, text, text)",
                        "qv_delete_memo(text, bigint)", "qv_stored_password()", "qv_report_password_change()"})
    db.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2 TO %3, %4").arg(s, QLatin1String(f), admin, user));
  for (const char* f : {"qv_set_password(text, text)", "qv_create_event_table(text, text)", "qv_drop_event_table(text)", "qv_drop_indexes(text)",
                        "qv_build_indexes(text)"})
    db.exec(QStringLiteral("GRANT EXECUTE ON FUNCTION %1.%2 TO %3").arg(s, QLatin1String(f), admin));
  // Time limits: no statement, wait for a lock or open transaction left idle holds other PCs for long.
  for (const QString& account : {v.admin, v.user}) {
    Run(db, QStringLiteral("ALTER ROLE %I NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS"), {account});
    Run(db, QStringLiteral("ALTER ROLE %I SET statement_timeout = '10min'"), {account});
    Run(db, QStringLiteral("ALTER ROLE %I SET lock_timeout = '30s'"), {account});
    Run(db, QStringLiteral("ALTER ROLE %I SET idle_in_transaction_session_timeout = '2min'"), {account});
  }
  // No temporary tables or large objects for anyone but the server's owner, and no objects of anyone's
  // in public.
  for (const char* f : {"lo_create(oid)", "lo_creat(integer)", "lo_from_bytea(oid, bytea)"})
    db.exec(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.%1 FROM PUBLIC").arg(QLatin1String(f)));
  Run(db, QStringLiteral("REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC"), {db.value(QStringLiteral("SELECT current_database()")).toString()});
  db.exec(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
}

// As the owner: the triggers of the history on every table of the village whose records keep one.
void WatchTables(Database& db, const Village& v) {
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT relname::text FROM pg_class WHERE relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = ?) "
                                                      "AND relkind = 'r' ORDER BY 1"),
                                       {v.code})) {
    const QString table = r.value(0).toString();
    if (!KeepsHistory(table)) continue;
    QString key = QStringLiteral("qv_key");
    for (const Database::Column& c : db.catalogue(table))
      if (c.kind == Database::ColumnKind::Key) key = c.name;
    db.exec(QStringLiteral("SELECT %1.qv_watch_table(?, ?, ?)").arg(quoted(v.code)), {table, key, HistoryLabelColumn(table)});
  }
}

// The village's objects, made by its owner in its schema: the file's tables and indexes, the server's
// own tables and policies, and the functions.
void MakeObjects(Database& db, const Village& v, bool fresh, bool township = false) {
  ActAs(db, v.code, v.owner);
  QStringList indexes;
  for (const QString& statement : SchemaStatements(db.engine())) {
    if (statement.startsWith(QStringLiteral("CREATE INDEX"))) indexes.append(statement);
    if (fresh) db.exec(statement);
  }
  // A village of an earlier build gets the tables and indexes added since, as a file does (a
  // township's registers are views, without indexes).
  if (!fresh)
    for (const QString& statement : UpgradeStatements(db.engine()))
      if (!township || !statement.startsWith(QStringLiteral("CREATE INDEX"))) db.exec(statement);
  for (const QString& statement : ServerTableStatements(v)) db.exec(statement);
  for (const QString& statement : FunctionStatements(v, db.reservedColumnNames() + QStringList{QStringLiteral("编号")}, indexes)) db.exec(statement);
  WatchTables(db, v);
  db.exec(QStringLiteral("RESET ROLE"));
  MakePasswordFunction(db, v);
}

// A login account of a new village with its password, hashed here.
void MakeAccount(Database& db, const QString& account, const QString& password) {
  if (RoleExists(db, account)) throw Error(QStringLiteral("服务器上已经有账户“%1”，不会覆盖。").arg(account));
  Run(db, QStringLiteral("CREATE ROLE %I LOGIN NOINHERIT"), {account});
  Run(db, QStringLiteral("ALTER ROLE %I PASSWORD %L"), {account, db.engine().serverPasswordHash(account, password)});
}

// Inside a transaction: a new village's roles, schema and objects, with both passwords in 用户 in the
// file's form, so that a copy of the village as a file (its backup) opens with them.
void MakeVillage(Database& db, const Village& v, const QString& adminPassword, const QString& userPassword, const QString& name) {
  if (!db.rows(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {v.code}).isEmpty())
    throw Error(QStringLiteral("服务器上已经有村“%1”，不会覆盖。").arg(v.code));
  MakeSharedRoles(db);
  if (RoleExists(db, v.owner)) throw Error(QStringLiteral("服务器上已经有账户“%1”，不会覆盖。").arg(v.owner));
  Run(db, QStringLiteral("CREATE ROLE %I NOLOGIN NOINHERIT"), {v.owner});
  MakeAccount(db, v.admin, adminPassword);
  MakeAccount(db, v.user, userPassword);
  db.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public"));
  Run(db, QStringLiteral("CREATE SCHEMA %I AUTHORIZATION %I"), {v.code, v.owner});
  if (!name.isEmpty()) Run(db, QStringLiteral("COMMENT ON SCHEMA %I IS %L"), {v.code, name});
  MakeObjects(db, v, true);
  for (const auto& [role, password] : {std::pair{QStringLiteral("管理员"), adminPassword}, std::pair{QStringLiteral("一般用户"), userPassword}})
    db.exec(QStringLiteral("INSERT INTO %1.用户 (用户, 密码) VALUES (?, ?)").arg(quoted(v.code)), {role, PasswordHash(password)});
}

// The township's views over the villages in today's form (those whose schema and 人表 their owner
// role holds, without row security); gives the villages left out.
QStringList BuildTownship(Database& db, const Village& t) {
  const QString schema = quoted(t.code);
  QStringList skipped;
  QList<QVariantList> villages;
  for (const QVariantList& r : db.rows(QStringLiteral(
           "SELECT n.nspname, coalesce(obj_description(n.oid, 'pg_namespace'), n.nspname), "
           "pg_get_userbyid(n.nspowner) = n.nspname || '_所有者' AND c.relowner = n.nspowner AND NOT c.relrowsecurity FROM pg_namespace n "
           "JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = '人表' AND c.relkind = 'r' "
           "WHERE n.nspname <> ? AND EXISTS (SELECT 1 FROM pg_proc p WHERE p.pronamespace = n.oid AND p.proname = 'qv_advance_school_year') "
           "ORDER BY n.nspname"),
           {t.code})) {
    // The township's accounts of an earlier build read the villages themselves: no more.
    for (const QString& account : {t.admin, t.user}) {
      Run(db, QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM %I"), {r.value(0).toString(), account});
      Run(db, QStringLiteral("REVOKE ALL ON SCHEMA %I FROM %I"), {r.value(0).toString(), account});
    }
    if (r.value(2).toBool()) villages.append(r);
    else skipped.append(r.value(0).toString());
  }
  if (villages.isEmpty()) throw Error(QStringLiteral("服务器上还没有村，无法建立乡镇汇总。"));
  auto columnList = [&](const QString& table) {
    QStringList names;
    for (const QVariantList& r : db.rows(QStringLiteral("SELECT column_name::text FROM information_schema.columns WHERE table_schema = ? AND table_name = ? "
                                                        "AND column_name <> 'qv_key' ORDER BY ordinal_position"),
                                         {villages.first().value(0).toString(), table}))
      names.append(quoted(r.value(0).toString()));
    return names.join(QStringLiteral(", "));
  };
  const QString personColumns = columnList(QStringLiteral("人表")), householdColumns = columnList(QStringLiteral("户表"));
  QStringList persons, households, groups;
  for (qsizetype i = 0; i < villages.size(); ++i) {
    const QString code = villages.at(i).value(0).toString(), village = quoted(code);
    const QString shown = Formatted(db, QStringLiteral("%L"), {villages.at(i).value(1).toString()});
    Run(db, QStringLiteral("GRANT USAGE ON SCHEMA %I TO %I"), {code, t.owner});
    Run(db, QStringLiteral("GRANT SELECT ON %1.人表, %1.户表, %1.社组 TO %I").arg(village), {t.owner});
    // A row's hidden key: the village's place in the list, then its own key.
    const QString offset = QStringLiteral("CAST(%1 AS bigint) * 1000000000000 + ").arg(i + 1);
    persons.append(QStringLiteral("SELECT CAST(%1 AS citext) AS 村, %2, %3人号 AS qv_key FROM %4.人表").arg(shown, personColumns, offset, village));
    households.append(QStringLiteral("SELECT CAST(%1 AS citext) AS 村, %2, %3qv_key AS qv_key FROM %4.户表").arg(shown, householdColumns, offset, village));
    groups.append(QStringLiteral("SELECT 名称 FROM %1.社组").arg(village));
  }
  ActAs(db, t.code, t.owner);
  for (const char* table : {"人表", "户表", "社组"})
    if (!db.rows(QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = ? AND c.relkind = 'r'"),
                 {t.code, QString::fromUtf8(table)})
             .isEmpty())
      db.exec(QStringLiteral("DROP TABLE %1.%2").arg(schema, QString::fromUtf8(table)));
  db.exec(QStringLiteral("CREATE OR REPLACE VIEW %1.人表 AS %2").arg(schema, persons.join(QStringLiteral(" UNION ALL "))));
  db.exec(QStringLiteral("CREATE OR REPLACE VIEW %1.户表 AS %2").arg(schema, households.join(QStringLiteral(" UNION ALL "))));
  db.exec(QStringLiteral("CREATE OR REPLACE VIEW %1.社组 AS SELECT 名称, CAST(row_number() OVER (ORDER BY 名称) AS bigint) AS qv_key FROM (%2) AS 各村")
              .arg(schema, groups.join(QStringLiteral(" UNION "))));
  // The pupils advance in their own villages; the township's advance has nothing to move.
  db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1.qv_advance_school_year(day date) RETURNS integer LANGUAGE sql STRICT "
                         "SET search_path = pg_catalog, pg_temp AS 'SELECT 0'")
              .arg(schema));
  db.exec(QStringLiteral("RESET ROLE"));
  return skipped;
}

// What the schema holds that no build of the program made, a line each.
QStringList ForeignObjects(Database& db, const Village& v, bool township) {
  const QString nsp = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = ?)");
  const QString ours = QStringLiteral("(SELECT oid FROM pg_roles WHERE rolname IN (%1))").arg(Literals({v.admin, v.user}));
  QStringList ourPolicies;
  for (const auto& [policy, table] : kPolicies) ourPolicies.append(table + QLatin1Char('.') + policy);
  const std::pair<QString, QString> queries[] = {
      {QStringLiteral("表或视图“%1”"),
       QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = %1 AND relkind NOT IN ('i', 'S', 't') AND NOT (relkind = 'r' AND "
                      "(relname IN (%2) OR starts_with(relname, %3) OR starts_with(relname, %4))) AND NOT (relkind = 'v' AND %5 AND relname IN ('人表', '户表', '社组'))")
           .arg(nsp, Literals(kTables), Literal(kHouseholdEvents), Literal(kPersonEvents), township ? QStringLiteral("true") : QStringLiteral("false"))},
      {QStringLiteral("触发器“%1”"),
       QStringLiteral("SELECT c.relname || '.' || t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid WHERE c.relnamespace = %1 AND NOT t.tgisinternal "
                      "AND NOT (t.tgname IN (%2) AND t.tgfoid = (SELECT oid FROM pg_proc WHERE pronamespace = c.relnamespace AND proname = 'qv_keep_history'))")
           .arg(nsp, Literals(kHistoryTriggers))},
      {QStringLiteral("规则“%1”"),
       QStringLiteral("SELECT c.relname || '.' || r.rulename FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class WHERE c.relnamespace = %1 AND r.rulename <> '_RETURN'").arg(nsp)},
      {QStringLiteral("行安全策略“%1”"),
       QStringLiteral("SELECT c.relname || '.' || p.polname FROM pg_policy p JOIN pg_class c ON c.oid = p.polrelid WHERE c.relnamespace = %1 "
                      "AND NOT (c.relname || '.' || p.polname IN (%2))").arg(nsp, Literals(ourPolicies))},
      {QStringLiteral("表“%1”的行安全设置"),
       QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = %1 AND (relforcerowsecurity OR (relrowsecurity AND relname NOT IN (%2)))").arg(nsp, Literals(kSecuredTables))},
      {QStringLiteral("函数“%1”"),
       QStringLiteral("SELECT oid::regprocedure::text FROM pg_proc WHERE pronamespace = %1 AND proname NOT IN (%2)").arg(nsp, Literals(kFunctions))},
      {QStringLiteral("类型“%1”"),
       QStringLiteral("SELECT t.typname FROM pg_type t WHERE t.typnamespace = %1 AND t.typrelid = 0 AND NOT EXISTS "
                      "(SELECT 1 FROM pg_type e WHERE e.oid = t.typelem AND e.typrelid <> 0)").arg(nsp)},
      {QStringLiteral("运算符“%1”"), QStringLiteral("SELECT oid::regoperator::text FROM pg_operator WHERE oprnamespace = %1").arg(nsp)},
      {QStringLiteral("列“%1”的类型"),
       QStringLiteral("SELECT c.relname || '.' || a.attname || '（' || format_type(a.atttypid, NULL) || '）' FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                      "WHERE c.relnamespace = %1 AND c.relkind IN ('r', 'v') AND a.attnum > 0 AND NOT a.attisdropped AND format_type(a.atttypid, NULL) NOT IN (%2)")
           .arg(nsp, Literals(kColumnTypes))},
      // What the village's accounts own anywhere else in the database, or in the server (a database).
      {QStringLiteral("账户所拥有的“%1”"),
       QStringLiteral("SELECT o.type || ' ' || o.identity FROM pg_shdepend d CROSS JOIN LATERAL pg_identify_object(d.classid, d.objid, 0) o "
                      "WHERE d.deptype = 'o' AND d.dbid IN (0, (SELECT oid FROM pg_database WHERE datname = current_database())) "
                      "AND d.refobjid IN %1 AND o.schema IS DISTINCT FROM ?").arg(ours)},
  };
  QStringList out;
  for (const auto& [what, sql] : queries)
    for (const QVariantList& r : db.rows(sql + QStringLiteral(" ORDER BY 1"), {v.code})) out.append(what.arg(r.value(0).toString()));
  return out;
}

}  // namespace

void CreateVillage(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                   const QString& userPassword, const std::function<void(Database&)>& fill, const QString& name) {
  Session session(settings, ownerPassword);
  Database& db = session.db;
  const Village& v = session.village;
  MakeVillage(db, v, adminPassword, userPassword, name);
  if (fill) {
    // What the filling makes (an event table) is the village's own, made as its owner makes it.
    ActAs(db, v.code, v.owner);
    fill(db);
    db.exec(QStringLiteral("RESET ROLE"));
  }
  ApplyRights(db, v, false);
  session.tx->commit();
}

QStringList CreateTownship(const ServerSettings& settings, const QString& ownerPassword, const QString& adminPassword,
                           const QString& userPassword, const QString& name) {
  Session session(settings, ownerPassword);
  Database& db = session.db;
  const Village& t = session.village;
  if (db.rows(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {settings.village}).isEmpty())
    MakeVillage(db, t, adminPassword, userPassword, name);
  else if (db.rows(QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE n.nspname = ? AND c.relname = '人表' AND c.relkind = 'v'"),
                   {settings.village})
               .isEmpty())
    throw Error(QStringLiteral("服务器上的“%1”是一个村，不是乡镇汇总。").arg(settings.village));
  else if (!db.value(QStringLiteral("SELECT pg_get_userbyid(nspowner) = ? FROM pg_namespace WHERE nspname = ?"), {t.owner, t.code}).toBool())
    throw Error(QStringLiteral("乡镇汇总“%1”是早先版本建立的，请先运行 qorvale-admin upgrade-village 升级。").arg(settings.village));
  const QStringList skipped = BuildTownship(db, t);
  ApplyRights(db, t, true);
  session.tx->commit();
  return skipped;
}

QStringList UpgradeVillage(const ServerSettings& settings, const QString& ownerPassword) {
  Session session(settings, ownerPassword);
  Database& db = session.db;
  const Village& v = session.village;
  const QVariant kind = db.value(QStringLiteral("SELECT c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = ? AND c.relname = '人表'"),
                                 {v.code});
  if (!kind.isValid()) throw Error(QStringLiteral("服务器上没有村或乡镇汇总“%1”。").arg(v.code));
  const bool township = kind.toString() == QStringLiteral("v");
  for (const QString& account : {v.admin, v.user})
    if (!RoleExists(db, account)) throw Error(QStringLiteral("服务器上没有账户“%1”，“%2”不是本程序建立的村。").arg(account, v.code));
  if (const QStringList foreign = ForeignObjects(db, v, township); !foreign.isEmpty())
    throw Error(QStringLiteral("“%1”中有不是本程序建立的内容，没有升级（请服务器管理员查明并删去后再升级）：\n%2").arg(v.code, foreign.join(QLatin1Char('\n'))));
  QStringList done;
  MakeSharedRoles(db);
  if (!RoleExists(db, v.owner)) {
    Run(db, QStringLiteral("CREATE ROLE %I NOLOGIN NOINHERIT"), {v.owner});
    done.append(QStringLiteral("建立了不能登录的所有者角色“%1”").arg(v.owner));
  }
  Run(db, QStringLiteral("ALTER ROLE %I NOLOGIN NOINHERIT NOSUPERUSER NOCREATEDB NOCREATEROLE NOBYPASSRLS"), {v.owner});
  // The tables and views another role owns: its accounts' (REASSIGN below), and what the server's owner
  // made there itself, which goes to the village's owner too.
  const QList<QVariantList> others = db.rows(QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                            "WHERE n.nspname = ? AND c.relkind IN ('r', 'v') AND c.relowner <> "
                                                            "(SELECT oid FROM pg_roles WHERE rolname = ?)"),
                                             {v.code, v.owner});
  Run(db, QStringLiteral("ALTER SCHEMA %I OWNER TO %I"), {v.code, v.owner});
  Run(db, QStringLiteral("REASSIGN OWNED BY %I, %I TO %I"), {v.admin, v.user, v.owner});
  for (const QVariantList& r : others)
    Run(db, QStringLiteral("ALTER %1 %I.%I OWNER TO %I").arg(r.value(1).toString() == QStringLiteral("v") ? QStringLiteral("VIEW") : QStringLiteral("TABLE")),
        {v.code, r.value(0).toString(), v.owner});
  for (const QVariantList& r : db.rows(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                                      "WHERE n.nspname = ? AND p.proname <> 'qv_set_password'"),
                                       {v.code}))
    Run(db, QStringLiteral("ALTER FUNCTION %1 OWNER TO %I").arg(r.value(0).toString()), {v.owner});
  if (!others.isEmpty()) done.append(QStringLiteral("%1 个表和视图改归“%2”所有").arg(others.size()).arg(v.owner));
  MakeObjects(db, v, false, township);
  done.append(QStringLiteral("函数、行安全策略和账户的权限已按本版本重新设定"));
  if (township) {
    for (const QString& left : BuildTownship(db, v)) done.append(QStringLiteral("村“%1”尚未升级，没有列入乡镇汇总").arg(left));
  }
  ApplyRights(db, v, township);
  session.tx->commit();
  return done;
}
