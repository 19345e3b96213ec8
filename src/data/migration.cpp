#include "data/migration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include "data/database.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/photos.h"
#include "data/transfer.h"

namespace {

const QString kDatabase = QStringLiteral("mysj.dw");

// The value as the comparison sees it: none, a number of a number column, or the text.
QString canonical(const QVariant& v, Database::ColumnKind kind) {
  if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isNull())) return QStringLiteral("\u0001");
  if (kind == Database::ColumnKind::Number || kind == Database::ColumnKind::Key) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}

// The first difference between the records of the two registers; empty when they hold the same.
QString difference(Database& file, Database& village) {
  for (const QString& table : RecordTables() + AllEventTables(file)) {
    const QList<Database::Column> columns = village.catalogue(table);
    QStringList names;
    for (const Database::Column& c : columns) names.append(quoted(c.name));
    const QString select = QStringLiteral("SELECT %1 FROM %2 ORDER BY ").arg(names.join(QStringLiteral(", ")), quoted(table));
    const std::unique_ptr<Statement> a = file.prepare(select + file.rowKey(table)), b = village.prepare(select + village.rowKey(table));
    a->bind({});
    b->bind({});
    for (qint64 row = 1;; ++row) {
      const bool more = a->next();
      if (more != b->next()) return QStringLiteral("表“%1”的行数不同").arg(table);
      if (!more) break;
      for (int c = 0; c < columns.size(); ++c)
        if (canonical(a->value(c), columns.at(c).kind) != canonical(b->value(c), columns.at(c).kind))
          return QStringLiteral("表“%1”第%2行的“%3”不同").arg(table).arg(row).arg(columns.at(c).name);
    }
  }
  return QString();
}

}  // namespace

MigrationCheck CheckMigration(const QString& programDir, Database& server, const QString& village) {
  MigrationCheck out;
  const QDir program(programDir);
  const QString path = program.filePath(kDatabase);
  if (QFileInfo::exists(program.filePath(QStringLiteral("qorvale.ini"))))
    out.errors.append(QStringLiteral("“%1”中已经有 qorvale.ini：这个程序文件夹已经在使用服务器。").arg(QDir::toNativeSeparators(programDir)));
  const QString problem = QFileInfo(path).isFile() ? DatabaseFileProblem(path) : QStringLiteral("文件不存在");
  if (!problem.isEmpty()) out.errors.append(QStringLiteral("数据库“%1”不能迁移：%2。").arg(QDir::toNativeSeparators(path), problem));
  if (!server.rows(QStringLiteral("SELECT 1 FROM pg_namespace WHERE nspname = ?"), {village}).isEmpty())
    out.errors.append(QStringLiteral("服务器上已经有村“%1”，不会覆盖。").arg(village));
  if (!problem.isEmpty()) return out;

  Database file(path);
  for (const QString& table : AllEventTables(file)) {
    if (const QString p = TableNameProblem(server, table); !p.isEmpty())
      out.errors.append(QStringLiteral("事表“%1”的名称在服务器上不能使用：%2。").arg(table, p));
    for (const QString& column : file.columns(table))
      if (const QString p = ColumnNameProblem(server, column); column != QStringLiteral("编号") && !p.isEmpty())
        out.errors.append(QStringLiteral("事表“%1”的列“%2”的名称在服务器上不能使用：%3。").arg(table, column, p));
  }
  for (const QString& table : RecordTables()) {
    for (const Database::Column& c : file.catalogue(table)) {
      if (c.kind != Database::ColumnKind::Date) continue;
      // The file takes the year 0; the server's days start at year 1.
      for (const QVariantList& r : file.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 < '0001-01-01' ORDER BY 1")
                                                 .arg(file.rowKey(table), quoted(table), quoted(c.name))))
        out.errors.append(QStringLiteral("表“%1”第%2行的“%3”是服务器不能保存的日期（公元1年以前）。").arg(table).arg(r.value(0).toLongLong()).arg(c.name));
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
          out.errors.append(QStringLiteral("表“%1”第%2行的“%3”含有服务器不能保存的空字符（U+0000）。").arg(table).arg(q->integer(0)).arg(columns.at(c)));
  }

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
  for (const QVariantList& r : file.rows(QStringLiteral("SELECT DISTINCT upper(trim(身份证号)) FROM 人表 WHERE 身份证号 IS NOT NULL"))) {
    const QString n = r.value(0).toString();
    if (!n.isEmpty() && std::all_of(n.begin(), n.end(), [](QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('X'); }))
      numbers.append(n);
  }
  if (!numbers.isEmpty()) {
    const QString list = QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}');
    for (const QVariantList& v : server.rows(QStringLiteral("SELECT n.nspname FROM pg_namespace n JOIN pg_class c ON c.relnamespace = n.oid "
                                                            "WHERE c.relname = '人表' AND c.relkind = 'r' AND n.nspname <> ? ORDER BY n.nspname"),
                                             {village})) {
      const QString other = v.value(0).toString();
      const QList<QVariantList> found = server.rows(
          QStringLiteral("SELECT DISTINCT upper(trim(CAST(身份证号 AS text))) FROM %1.人表 WHERE upper(trim(CAST(身份证号 AS text))) = ANY(CAST(? AS text[])) ORDER BY 1")
              .arg(quoted(other)),
          {list});
      for (const QVariantList& f : found) out.warnings.append(QStringLiteral("身份证号 %1 已在村“%2”登记。").arg(f.value(0).toString(), other));
    }
  }
  return out;
}

void MigrateRecords(const QString& programDir, const ServerSettings& settings, const QString& ownerPassword,
                    const QString& adminPassword, const QString& userPassword, const QString& name) {
  Database file(QDir(programDir).filePath(kDatabase));
  CreateVillage(
      settings, ownerPassword, adminPassword, userPassword,
      [&](Database& village) {
        Transaction read(file);
        CopyRecords(file, village);
        if (const QString d = difference(file, village); !d.isEmpty())
          throw Error(QStringLiteral("迁移后核对不符：%1。服务器上没有保存任何数据。").arg(d));
      },
      name);
}

QString FinishMigration(const QString& programDir, const ServerSettings& settings, const QDate& today) {
  const QDir program(programDir);
  QSaveFile out(program.filePath(QStringLiteral("qorvale.ini")));
  const QByteArray bytes = ServerIniText(settings).toUtf8();
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw Error(QStringLiteral("无法写入“%1”：%2").arg(QDir::toNativeSeparators(out.fileName()), out.errorString()));
  QString moved = program.filePath(kDatabase + QStringLiteral(".已迁移-") + today.toString(QStringLiteral("yyyyMMdd")));
  for (int n = 2; QFileInfo::exists(moved); ++n) moved = program.filePath(kDatabase + QStringLiteral(".已迁移-%1-%2").arg(today.toString(QStringLiteral("yyyyMMdd"))).arg(n));
  if (!QFile::rename(program.filePath(kDatabase), moved))
    throw Error(QStringLiteral("无法把“%1”改名为“%2”。").arg(QDir::toNativeSeparators(program.filePath(kDatabase)), QDir::toNativeSeparators(moved)));
  return moved;
}

PhotoUpload UploadPhotos(Database& village, const QString& programDir, const std::function<void(int, int)>& progress) {
  PhotoUpload out;
  QHash<QString, qint64> held;
  for (const StoredPhoto& p : ServerPhotos(village)) held.insert(p.kind + QLatin1Char('/') + p.owner + QLatin1Char('/') + p.name, p.size);
  const QDir program(programDir);
  QStringList files;
  for (const QString& folder : kPhotoKinds) {
    QDirIterator it(program.filePath(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
  }
  for (int i = 0; i < files.size(); ++i) {
    if (progress) progress(i, int(files.size()));
    const QFileInfo photo(files.at(i));
    const QString relative = program.relativeFilePath(photo.filePath());
    const QString kind = relative.section(QLatin1Char('/'), 0, 0);
    const QString owner = relative.section(QLatin1Char('/'), 1, -2);
    if (owner.isEmpty()) continue;  // a file beside the folders of the persons or events is no photo of one
    if (held.value(relative, -1) == photo.size()) {
      ++out.skipped;
      continue;
    }
    try {
      QFile in(photo.filePath());
      if (!in.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("无法读取：%1").arg(in.errorString()));
      PhotoAlbum(village, QString(), kind, owner).write(photo.fileName(), in.readAll());
      ++out.stored;
    } catch (const Error& e) {
      out.failures.append(QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(photo.filePath()), e.text()));
    }
  }
  if (progress) progress(int(files.size()), int(files.size()));
  return out;
}
