#include "data/migration.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/files.h"
#include "data/history.h"
#include "data/identity.h"
#include "data/photos.h"
#include "data/provisioning.h"
#include "data/transfer.h"

namespace {

const QString kDatabase = QStringLiteral("mysj.dw");

}  // namespace

QStringList ServerValueProblems(Database& file, Database& server) {
  QStringList out;
  for (const QString& table : AllEventTables(file)) {
    if (const QString p = TableNameProblem(server, table); !p.isEmpty())
      out.append(QStringLiteral("事表“%1”的名称在服务器上不能使用：%2。").arg(table, p));
    for (const QString& column : file.columns(table))
      if (const QString p = ColumnNameProblem(server, column); column != QStringLiteral("编号") && !p.isEmpty())
        out.append(QStringLiteral("事表“%1”的列“%2”的名称在服务器上不能使用：%3。").arg(table, column, p));
  }
  for (const QString& table : RecordTables()) {
    for (const Database::Column& c : file.catalogue(table)) {
      if (c.kind != Database::ColumnKind::Date) continue;
      // The file takes the year 0; the server's days start at year 1.
      for (const QVariantList& r : file.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 < '0001-01-01' ORDER BY 1")
                                                 .arg(file.rowKey(table), quoted(table), quoted(c.name))))
        out.append(QStringLiteral("表“%1”第%2行的“%3”是服务器不能保存的日期（公元1年以前）。").arg(table, QString::number(r.value(0).toLongLong()), c.name));
    }
  }
  for (const QString& table : RecordTables() + AllEventTables(file)) {
    const QStringList columns = file.columns(table);
    QStringList names;
    for (const QString& c : columns) names.append(quoted(c));
    const std::unique_ptr<Statement> q = file.prepare(QStringLiteral("SELECT %1, %2 FROM %3").arg(file.rowKey(table), names.join(QStringLiteral(", ")), quoted(table)));
    q->bind({});
    while (q->next())
      for (int c = 0; c < columns.size(); ++c)
        if (q->isText(c + 1) && q->text(c + 1).contains('\0'))
          out.append(QStringLiteral("表“%1”第%2行的“%3”含有服务器不能保存的空字符（U+0000）。").arg(table, QString::number(q->integer(0)), columns.at(c)));
  }
  return out;
}

MigrationCheck CheckMigration(const QString& programDir, Database& server, const QString& village) {
  MigrationCheck out;
  const QDir program(programDir);
  const QString path = program.filePath(kDatabase);
  if (KindOf(program.filePath(QStringLiteral("qorvale.ini"))) != FileKind::Missing)
    out.errors.append(QStringLiteral("“%1”中已经有 qorvale.ini：这个程序文件夹已经在使用服务器。").arg(QDir::toNativeSeparators(programDir)));
  const QString problem = DatabaseFileProblem(path);
  if (!problem.isEmpty()) out.errors.append(QStringLiteral("数据库“%1”不能迁移：%2。").arg(QDir::toNativeSeparators(path), problem));
  if (!server.rows(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {village}).isEmpty())
    out.errors.append(QStringLiteral("服务器上已经有村“%1”，不会覆盖。").arg(village));
  if (!problem.isEmpty()) return out;

  Database file(path);
  out.errors.append(ServerValueProblems(file, server));

  for (const QVariantList& r : file.rows(QStringLiteral("SELECT 户号, count(*) FROM 户表 WHERE 户号 IS NOT NULL AND 户号 <> '' GROUP BY 户号 HAVING count(*) > 1 ORDER BY 户号")))
    out.warnings.append(QStringLiteral("户号“%1”有%2户。").arg(r.value(0).toString()).arg(r.value(1).toInt()));
  const int homeless = file.value(QStringLiteral("SELECT count(*) FROM 人表 WHERE 户号 IS NULL OR 户号 NOT IN (SELECT 户号 FROM 户表 WHERE 户号 IS NOT NULL)")).toInt();
  if (homeless > 0) out.warnings.append(QStringLiteral("%1人的户号在户表中没有这一户。").arg(homeless));
  for (const QVariantList& r : file.rows(QStringLiteral("SELECT 户号, count(*) FROM 人表 WHERE 与户主关系 = '户主' AND 户号 IS NOT NULL "
                                                        "GROUP BY 户号 HAVING count(*) > 1 ORDER BY 户号")))
    out.warnings.append(QStringLiteral("户号“%1”有%2个户主。").arg(r.value(0).toString()).arg(r.value(1).toInt()));

  // The numbers as the other villages would hold them; only well-formed ones are looked for. A
  // township's 人表 is a view over the villages, not a village of its own.
  QStringList numbers;
  QSet<QString> keys;
  for (const QVariantList& r : file.rows(QStringLiteral("SELECT DISTINCT 身份证号 FROM 人表 WHERE 身份证号 IS NOT NULL"))) keys.insert(NumberKey(r.value(0).toString()));
  for (const QString& n : keys) {
    if (!n.isEmpty() && std::all_of(n.begin(), n.end(), [](QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('X'); }))
      numbers.append(n);
  }
  if (!numbers.isEmpty()) {
    const QString list = QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}');
    // Read as the reader role, which owns nothing, and only where the column is of the type the program
    // made it: nothing of another village runs with the rights of the account that moves this one.
    Transaction reading(server);
    server.exec(QStringLiteral("SET LOCAL ROLE %1").arg(quoted(kVillageReader)));
    for (const QVariantList& v : server.rows(QStringLiteral("SELECT n.nspname, has_table_privilege(c.oid, 'SELECT') AND a.atttypid = to_regtype('public.citext') "
                                                            "FROM pg_namespace n JOIN pg_class c ON c.relnamespace = n.oid "
                                                            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attname = '身份证号' AND NOT a.attisdropped "
                                                            "WHERE c.relname = '人表' AND c.relkind = 'r' AND n.nspname <> ? ORDER BY n.nspname"),
                                             {village})) {
      const QString other = v.value(0).toString();
      if (!v.value(1).toBool()) {
        out.warnings.append(QStringLiteral("村“%1”是早先版本建立的，没有核对它的身份证号；请先运行 qorvale-admin upgrade-village 升级它。").arg(other));
        continue;
      }
      const QList<QVariantList> found = server.rows(
          QStringLiteral("SELECT DISTINCT upper(trim(CAST(身份证号 AS text))) FROM %1.人表 WHERE upper(trim(CAST(身份证号 AS text))) = ANY(CAST(? AS text[])) ORDER BY 1")
              .arg(quoted(other)),
          {list});
      for (const QVariantList& f : found) out.warnings.append(QStringLiteral("身份证号 %1 已在村“%2”登记。").arg(f.value(0).toString(), other));
    }
  }
  return out;
}

namespace {

const QString kMarkPrefix = QStringLiteral("qorvale-migrated-from:sha256:");

// The mark of a database file's contents: the SHA-256 of its bytes, read in pieces.
QString fileMark(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) throw Error(QStringLiteral("无法读取“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

void MigrateRecords(const QString& programDir, const ServerSettings& settings, const QString& ownerPassword,
                    const QString& adminPassword, const QString& userPassword, const QString& name) {
  Database file(QDir(programDir).filePath(kDatabase));
  CreateVillage(
      settings, ownerPassword, adminPassword, userPassword,
      [&](Database& village) {
        Transaction read(file);
        // The file's history comes first; the server's own then notes the move of every record.
        CopyHistory(file, village);
        const HistoryNote note(village, QStringLiteral("迁入服务器"));
        CopyRecords(file, village);
        if (const QString d = RecordsDifference(file, village); !d.isEmpty())
          throw Error(QStringLiteral("迁移后核对不符：%1。服务器上没有保存任何数据。").arg(d));
        // The village carries the mark of the file it came from, read while no other program may change
        // the file: a move that stops after its commit is recognised and finished by the next run.
        village.exec(QStringLiteral("COMMENT ON TABLE 用户 IS '%1%2'").arg(kMarkPrefix, fileMark(file.path())));
      },
      name);
}

bool MigratedFrom(Database& server, const QString& village, const QString& programDir) {
  const QString path = QDir(programDir).filePath(kDatabase);
  if (KindOf(path) != FileKind::File) return false;
  // The catalogue alone is read: nothing of the village runs.
  const QString said = server.value(QStringLiteral("SELECT obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                   "WHERE n.nspname = ? AND c.relname = '用户' AND c.relkind = 'r'"),
                                    {village})
                           .toString();
  return said.startsWith(kMarkPrefix) && said.mid(kMarkPrefix.size()) == fileMark(path);
}

QString FinishMigration(const QString& programDir, const ServerSettings& settings, const QDate& today) {
  const QDir program(programDir);
  WriteServerIni(programDir, settings);
  QString moved = program.filePath(kDatabase + QStringLiteral(".已迁移-") + today.toString(QStringLiteral("yyyyMMdd")));
  for (int n = 2; KindOf(moved) != FileKind::Missing; ++n)
    moved = program.filePath(kDatabase + QStringLiteral(".已迁移-%1-%2").arg(today.toString(QStringLiteral("yyyyMMdd"))).arg(n));
  RenamePath(program.filePath(kDatabase), moved);
  return moved;
}

namespace {

struct PhotoFile {
  QString path, kind, owner, name;
  qint64 size;
};

// The photos of the folders zp, hszp and rszp of a folder laid out as a program folder: kind/人号/name,
// kind/event table/编号/name. What cannot be stored (a link, a device or pipe, a file over the limit, a
// file deeper than a photo lies) goes to `problems`, named; a file beside the owners' folders is no
// photo of one and is passed over.
QList<PhotoFile> photoFiles(const QString& folder, QStringList& problems) {
  QList<PhotoFile> out;
  for (const QString& kind : kPhotoKinds) {
    const QString root = folder + QLatin1Char('/') + kind;
    if (const FileKind k = KindOf(root); k != FileKind::Folder) {
      if (k != FileKind::Missing) problems.append(QStringLiteral("“%1”是%2，不是照片文件夹").arg(QDir::toNativeSeparators(root), KindName(k)));
      continue;
    }
    const int depth = kind == kPhotoKinds.first() ? 2 : 3;
    for (const TreeEntry& e : ListTree(root)) {
      const QString path = QDir::toNativeSeparators(root + QLatin1Char('/') + e.relative);
      const QStringList parts = e.relative.split(QLatin1Char('/'));
      if (e.kind == FileKind::Folder) continue;
      if (const QString problem = PhotoEntryProblem(e.kind, e.size); !problem.isEmpty()) problems.append(QStringLiteral("“%1”%2，没有存入").arg(path, problem));
      else if (parts.size() > depth) problems.append(QStringLiteral("“%1”不在照片应在的文件夹中，没有存入").arg(path));
      else if (parts.size() == depth)
        out.append({root + QLatin1Char('/') + e.relative, kind, parts.mid(0, depth - 1).join(QLatin1Char('/')), parts.last(), e.size});
    }
  }
  return out;
}

}  // namespace

QStringList PhotoFolderProblems(const QString& folder) {
  QStringList problems;
  photoFiles(folder, problems);
  return problems;
}

PhotoUpload UploadPhotos(Database& village, const QString& programDir, const std::function<void(int, int)>& progress) {
  PhotoUpload out;
  QHash<QString, qint64> held;
  for (const StoredPhoto& p : ServerPhotos(village)) held.insert(p.kind + QLatin1Char('/') + p.owner + QLatin1Char('/') + p.name, p.size);
  const QList<PhotoFile> files = photoFiles(programDir, out.failures);
  for (int i = 0; i < files.size(); ++i) {
    if (progress) progress(i, int(files.size()));
    const PhotoFile& photo = files.at(i);
    if (held.value(photo.kind + QLatin1Char('/') + photo.owner + QLatin1Char('/') + photo.name, -1) == photo.size) {
      ++out.skipped;
      continue;
    }
    try {
      // A photo is held whole only while it is stored: at most the limit.
      PhotoAlbum(village, QString(), photo.kind, photo.owner).write(photo.name, ReadRegularFile(photo.path, kPhotoLimit));
      ++out.stored;
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(photo.path), e.text()));
    }
  }
  if (progress) progress(int(files.size()), int(files.size()));
  return out;
}
