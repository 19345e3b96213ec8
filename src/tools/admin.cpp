// qorvale-admin: the starter-database tool. Makes a new database with every table and the two role
// rows, on request with demonstration data; moves whole tables to and from spreadsheets.
#include <cstdio>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>

#include "app/backup.h"
#include "app/datafolder.h"
#include "data/migration.h"
#include "data/passwordhash.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/error.h"
#include "data/eventtables.h"
#include "data/schema.h"
#include "data/provisioning.h"
#include "data/serversettings.h"
#include "data/users.h"
#include "exchange/excelimport.h"
#include "exchange/toexcel.h"
#include "exchange/xlswriter.h"
#include "data/demodata.h"

namespace {

void say(FILE* to, const QString& text) {
  std::fputs(text.toUtf8().constData(), to);
  std::fputc('\n', to);
}

int usage() {
  say(stderr, QStringLiteral("用法：\n"
                             "  qorvale-admin newdb PATH [--passwords-from-stdin | --admin-password P --user-password P] [--demo]\n"
                             "  qorvale-admin newvillage --host HOST [--port PORT] --database DB --village CODE --owner ACCOUNT [--name NAME] [--demo]\n"
                             "      （HOST 为网络上的服务器时须加 --sslmode verify-full --sslrootcert CA文件，migrate 与 township 相同）\n"
                             "      （标准输入三行：ACCOUNT 的密码、管理员密码、一般用户密码）\n"
                             "  qorvale-admin migrate [PROGRAM_FOLDER] --host HOST [--port PORT] --database DB --village CODE --name NAME --owner ACCOUNT\n"
                             "      （把程序文件夹的数据库和照片迁移到服务器上的新村；标准输入同 newvillage）\n"
                             "  qorvale-admin township --host HOST [--port PORT] --database DB --village CODE --name NAME --owner ACCOUNT\n"
                             "      （乡镇汇总：只读查看服务器上所有村的户档案和人档案；新增村后再运行一次；标准输入同 newvillage）\n"
                             "  qorvale-admin upgrade-village --host HOST [--port PORT] --database DB --village CODE --owner ACCOUNT\n"
                             "      （把早先版本建立的村或乡镇汇总改为本版本的形式，可重复运行；标准输入一行：ACCOUNT 的密码）\n"
                             "  qorvale-admin migrate-photos [PROGRAM_FOLDER]（继续存入迁移时没有存入的照片；标准输入一行：管理员密码）\n"
                             "  qorvale-admin export DB TABLE FILE.xls\n"
                             "  qorvale-admin import DB TABLE FILE [--duplicates import|skip]（.xls 或 .xlsx；TABLE 为 户表、人表 或事表）\n"
                             "      （人表的身份证号、户表的户号已在系统中或在表中重复时：import 照样导入，skip 跳过这些行；\n"
                             "        不加此项时不导入，只报告重复的行数）\n"
                             "      （DB 为数据库文件或程序文件夹；文件夹中有 qorvale.ini 时用服务器，标准输入一行：管理员密码）\n"
                             "  qorvale-admin backup [PROGRAM_FOLDER]\n"
                             "  qorvale-admin restore [PROGRAM_FOLDER] [--village] [--from FOLDER]\n"
                             "      （不写 PROGRAM_FOLDER 时用数据文件夹：--folder DIR、QORVALE_HOME、程序所在文件夹（其中有数据时）或 ~/.local/share/qorvale）\n"
                             "      （程序文件夹中有 qorvale.ini 时用服务器，标准输入一行：管理员密码；\n"
                             "        恢复会替换全村所有电脑的数据，须加 --village）"));
  return 2;
}

// A password of twelve characters from a set without look-alike letters.
QString randomPassword() {
  static const QString chars = QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString out;
  for (int i = 0; i < 12; ++i) out += chars.at(QRandomGenerator::system()->bounded(chars.size()));
  return out;
}

int newdb(const QStringList& args) {
  if (args.isEmpty()) return usage();
  const QString path = args.at(0);
  QString admin, user;
  bool demo = false, fromStdin = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QStringLiteral("--demo")) {
      demo = true;
    } else if (a == QStringLiteral("--passwords-from-stdin")) {
      fromStdin = true;
    } else if ((a == QStringLiteral("--admin-password") || a == QStringLiteral("--user-password")) && i + 1 < args.size()) {
      (a == QStringLiteral("--admin-password") ? admin : user) = args.at(++i);
      if (args.at(i).isEmpty()) {
        say(stderr, QStringLiteral("密码不能为空。"));
        return 2;
      }
    } else {
      return usage();
    }
  }
  // Passwords on the command line are visible to every local user in the process list while the
  // hash runs; standard input is not.
  if (fromStdin) {
    if (!admin.isEmpty() || !user.isEmpty()) return usage();
    QTextStream in(stdin);
    admin = in.readLine();
    user = in.readLine();
    if (admin.isEmpty() || user.isEmpty()) {
      say(stderr, QStringLiteral("请在标准输入中给出两行：管理员密码和一般用户密码，都不能为空。"));
      return 2;
    }
  }
  const bool printAdmin = admin.isEmpty(), printUser = user.isEmpty();
  if (printAdmin) admin = randomPassword();
  if (printUser) user = randomPassword();

  const QDate today = Clock().today();
  CreateDatabase(path, {{QStringLiteral("管理员"), PasswordHash(admin)}, {QStringLiteral("一般用户"), PasswordHash(user)}},
                 demo ? std::function<void(Database&)>([&](Database& db) { AddDemoData(db, today); }) : nullptr);
  say(stdout, QStringLiteral("已创建数据库：%1").arg(path));
  if (printAdmin) say(stdout, QStringLiteral("管理员密码：%1").arg(admin));
  if (printUser) say(stdout, QStringLiteral("一般用户密码：%1").arg(user));
  return 0;
}

// The server and village of newvillage and migrate: --host, --port, --database, --village, --owner
// (the account that makes villages), --name, --sslmode and --sslrootcert (required for a server reached
// over the network, and written into the qorvale.ini given out) and the flags in `flags`; none when one
// is missing or unknown. The flags given are set in `given`.
std::optional<ServerSettings> serverArguments(const QStringList& args, QString& name, const QStringList& flags, QStringList& given) {
  ServerSettings server;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (flags.contains(a)) {
      given.append(a);
      continue;
    }
    if (i + 1 >= args.size()) return std::nullopt;
    const QString value = args.at(++i);
    if (a == QStringLiteral("--host")) server.host = value;
    else if (a == QStringLiteral("--port")) server.port = value.toInt();
    else if (a == QStringLiteral("--database")) server.database = value;
    else if (a == QStringLiteral("--village")) server.village = value;
    else if (a == QStringLiteral("--owner")) server.user = value;
    else if (a == QStringLiteral("--name")) name = value;
    else if (a == QStringLiteral("--sslmode")) server.sslmode = value;
    else if (a == QStringLiteral("--sslrootcert")) server.sslrootcert = QFileInfo(value).absoluteFilePath();
    else return std::nullopt;
  }
  if (server.host.isEmpty() || server.database.isEmpty() || server.village.isEmpty() || server.user.isEmpty() || server.port <= 0)
    return std::nullopt;
  return server;
}

// The three passwords of a new village from standard input: the making account's, then the
// administrator's and the ordinary user's; empty when one of the last two is missing.
QStringList villagePasswords(const QString& owner) {
  QTextStream in(stdin);
  const QStringList read = {in.readLine(), in.readLine(), in.readLine()};
  if (read.at(1).isEmpty() || read.at(2).isEmpty()) {
    say(stderr, QStringLiteral("请在标准输入中给出三行：%1 的密码、管理员密码和一般用户密码，后两个不能为空。").arg(owner));
    return {};
  }
  return read;
}

// A village on a server, made by a server account that may make schemas and roles; the three
// passwords come from standard input, never from the command line.
int newVillage(const QStringList& args) {
  QString name;
  QStringList given;
  std::optional<ServerSettings> server = serverArguments(args, name, {QStringLiteral("--demo")}, given);
  if (!server) return usage();
  const QStringList passwords = villagePasswords(server->user);
  if (passwords.isEmpty()) return 2;
  const QDate today = Clock().today();
  CreateVillage(*server, passwords.at(0), passwords.at(1), passwords.at(2),
                given.contains(QStringLiteral("--demo")) ? std::function<void(Database&)>([&](Database& db) { AddDemoData(db, today); }) : nullptr,
                name);
  say(stdout, QStringLiteral("已在服务器上创建村“%1”。程序文件夹中的 qorvale.ini：\n%2").arg(server->village, ServerIniText(*server).trimmed()));
  return 0;
}

// The server arguments of township and migrate, --name required, and the three passwords; none, with
// the exit code in `failed`, when the arguments are wrong or a password is missing.
struct NamedVillage {
  ServerSettings server;
  QString name;
  QStringList passwords;
};
std::optional<NamedVillage> namedVillage(const QStringList& args, int& failed) {
  NamedVillage out;
  QStringList given;
  const std::optional<ServerSettings> server = serverArguments(args, out.name, {}, given);
  if (!server || out.name.isEmpty()) {
    failed = usage();
    return std::nullopt;
  }
  out.server = *server;
  out.passwords = villagePasswords(server->user);
  if (out.passwords.isEmpty()) {
    failed = 2;
    return std::nullopt;
  }
  return out;
}

// The township's read-only view over the server's villages, made or brought up to the villages there
// are now (run it again after a village is added).
int township(const QStringList& args) {
  int failed = 0;
  const std::optional<NamedVillage> v = namedVillage(args, failed);
  if (!v) return failed;
  for (const QString& left : CreateTownship(v->server, v->passwords.at(0), v->passwords.at(1), v->passwords.at(2), v->name))
    say(stdout, QStringLiteral("注意：村“%1”是早先版本建立的，没有列入乡镇汇总；用 qorvale-admin upgrade-village 升级它后再运行一次 township。").arg(left));
  say(stdout, QStringLiteral("乡镇汇总“%1”已包含服务器上所有的村。程序文件夹中的 qorvale.ini：\n%2").arg(v->name, ServerIniText(v->server).trimmed()));
  return 0;
}

// Brings a village or township made by an earlier build to today's form (the rights of its accounts,
// its owner role, its functions); the account's password comes from standard input.
int upgradeVillage(const QStringList& args) {
  QString name;
  QStringList given;
  const std::optional<ServerSettings> server = serverArguments(args, name, {}, given);
  if (!server || !name.isEmpty()) return usage();
  const QStringList done = UpgradeVillage(*server, QTextStream(stdin).readLine());
  for (const QString& line : done) say(stdout, line);
  say(stdout, QStringLiteral("“%1”已是本版本的形式。").arg(server->village));
  return 0;
}

// The photo pass of a move, told on the console.
int uploadPhotos(Database& db, const QString& folder) {
  const PhotoUpload done = UploadPhotos(db, folder);
  say(stdout, QStringLiteral("照片：新存入 %1 张，服务器上已有 %2 张。").arg(done.stored).arg(done.skipped));
  if (done.failures.isEmpty()) return 0;
  for (const QString& f : done.failures) say(stderr, f);
  say(stderr, QStringLiteral("有 %1 张照片没有存入；处理后运行 qorvale-admin migrate-photos %2 继续。").arg(done.failures.size()).arg(QDir::toNativeSeparators(folder)));
  return 1;
}

// Moves a program folder's register onto a server as a new village: everything checked and said at
// once first; then the records in one transaction, read back and compared; then qorvale.ini written
// and the file renamed; then the photos, a pass that migrate-photos resumes.
int migrate(QStringList args) {
  if (args.isEmpty()) return usage();
  const QString folder = QDir(args.takeFirst()).absolutePath();
  int failed = 0;
  const std::optional<NamedVillage> v = namedVillage(args, failed);
  if (!v) return failed;
  const ServerSettings& server = v->server;
  const QStringList& passwords = v->passwords;
  bool finishing = false;
  {
    Database owner(server, Opening::Empty);
    if (!owner.logIn(QString(), passwords.at(0))) throw Error(QStringLiteral("服务器拒绝了账户“%1”的密码。").arg(server.user));
    // A move whose records went onto the server but that stopped before the folder was switched over.
    finishing = MigratedFrom(owner, server.village, folder);
    if (finishing) {
      say(stdout, QStringLiteral("服务器上的村“%1”已有这个程序文件夹的全部数据（上次迁移没有做完），现在完成其余的步骤。").arg(server.village));
    } else {
      const MigrationCheck check = CheckMigration(folder, owner, server.village);
      for (const QString& w : check.warnings) say(stdout, QStringLiteral("注意：") + w);
      if (!check.errors.isEmpty()) {
        for (const QString& e : check.errors) say(stderr, e);
        say(stderr, QStringLiteral("没有迁移任何数据。"));
        return 1;
      }
    }
  }
  if (!finishing) MigrateRecords(folder, server, passwords.at(0), passwords.at(1), passwords.at(2), v->name);
  ServerSettings village = server;
  village.user.clear();
  QString moved;
  try {
    moved = FinishMigration(folder, village, Clock().today());
  } catch (const Error& e) {
    say(stderr, QStringLiteral("数据已经迁移到服务器上的村“%1”，核对无误，但这个程序文件夹还没有改用服务器：%2\n"
                               "排除问题后再运行一次同一条 migrate 命令即可完成；或者手工完成：\n"
                               "1. 把以下内容保存为“%3”：\n%4"
                               "2. 把“%5”改名为“%5.已迁移-%6”，以免有人继续使用它；\n"
                               "3. 运行 qorvale-admin migrate-photos %7（标准输入一行：管理员密码）存入照片。")
                    .arg(server.village, e.text(), QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("qorvale.ini"))), ServerIniText(village),
                         QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("mysj.dw"))), Clock().today().toString(QStringLiteral("yyyyMMdd")),
                         QDir::toNativeSeparators(folder)));
    return 1;
  }
  say(stdout, QStringLiteral("已把数据迁移到服务器上的村“%1”（%2），核对无误；原数据库已改名为“%3”。")
                  .arg(server.village, v->name, QDir::toNativeSeparators(moved)));
  Database db(village);
  if (!db.logIn(QStringLiteral("管理员"), passwords.at(1))) throw Error(QStringLiteral("服务器拒绝了新村的管理员密码。"));
  return uploadPhotos(db, folder);
}

// The register named on the command line: a database file, or a program folder; a folder with
// qorvale.ini names a village on a server, where the administrator's password comes from standard
// input. A database file must exist: the connection never creates one.
std::unique_ptr<Database> openRegister(const QString& name) {
  const std::optional<ServerSettings> server = QFileInfo(name).isDir() ? ReadServerSettings(name) : std::nullopt;
  auto db = server ? std::make_unique<Database>(*server)
                   : std::make_unique<Database>(QFileInfo(name).isDir() ? QDir(name).filePath(QStringLiteral("mysj.dw")) : name);
  // What it writes to a file is kept in the history as the tool's.
  db->setWriter(QStringLiteral("管理工具"), nullptr);
  if (!server) return db;
  QTextStream in(stdin);
  if (!db->logIn(QStringLiteral("管理员"), in.readLine())) throw Error(QStringLiteral("管理员密码不正确（从标准输入读取）。"));
  return db;
}

int exportTable(const QStringList& args) {
  if (args.size() != 3) return usage();
  const std::unique_ptr<Database> opened = openRegister(args.at(0));
  Database& db = *opened;
  const QString table = args.at(1);
  if (!db.tables().contains(table)) throw Error(QStringLiteral("数据库中没有表“%1”。").arg(table));
  // The table's rows in record order, read a block at a time, as a window's grid holds them.
  DataSet rows(db);
  rows.setTable(table);
  rows.open();
  const int count = rows.recordCount();
  WriteXls(args.at(2), rows.fieldNames(), count, [&](const std::function<void(const QVariantList&)>& each) { rows.forEachRow(each); },
           ExportTextColumns(table, rows.fieldNames()));
  say(stdout, QStringLiteral("导出 %1 行到 %2").arg(count).arg(args.at(2)));
  return 0;
}

int importTable(QStringList args) {
  // What to do with rows that would double the register; without the choice nothing is imported.
  std::optional<DuplicateRows> answer;
  if (args.size() == 5 && args.at(3) == QStringLiteral("--duplicates")) {
    if (args.at(4) == QStringLiteral("import")) answer = DuplicateRows::Import;
    else if (args.at(4) == QStringLiteral("skip")) answer = DuplicateRows::Skip;
    else return usage();
    args = args.mid(0, 3);
  }
  if (args.size() != 3) return usage();
  const std::unique_ptr<Database> opened = openRegister(args.at(0));
  Database& db = *opened;
  const QString table = args.at(1);
  const bool eventTable = AllEventTables(db).contains(table);
  if (table != QStringLiteral("户表") && table != QStringLiteral("人表") && !eventTable)
    throw Error(QStringLiteral("只能导入到户表、人表或事表，数据库中没有这样的表“%1”。").arg(table));
  const ImportMapping mapping = MappingOf(table);
  int imported = 0;
  SheetDuplicates found;
  const DuplicateRows chosen = answer.value_or(DuplicateRows::Ask);
  const bool matches = ImportSheet(db, args.at(2), table, db.columns(table), mapping, Clock().today(), &imported, chosen, &found);
  if (!matches) {
    say(stderr, kHeaderMismatch);
    return 1;
  }
  if (chosen == DuplicateRows::Ask && found.count() > 0) {
    say(stderr, QStringLiteral("没有导入：") + DuplicatesText(mapping, found, chosen) +
                    QStringLiteral("请加上 --duplicates import（照样导入）或 --duplicates skip（跳过这些行）再导入。"));
    return 1;
  }
  const QString said = DuplicatesText(mapping, found, chosen);
  say(stdout, kImportDone + QStringLiteral("导入 %1 行").arg(imported) + (said.isEmpty() ? QString() : QStringLiteral("；") + said));
  return 0;
}

// The photo pass of a move again: what the server lacks is stored.
int migratePhotos(const QStringList& args) {
  if (args.size() != 1) return usage();
  const QString folder = QDir(args.at(0)).absolutePath();
  if (!ReadServerSettings(folder)) throw Error(QStringLiteral("“%1”中没有 qorvale.ini：这个程序文件夹还没有迁移到服务器。").arg(QDir::toNativeSeparators(folder)));
  const std::unique_ptr<Database> db = openRegister(folder);
  return uploadPhotos(*db, folder);
}

// The menu's backup and restore for a scheduled run: the same items, the failures on standard error.
// A restore may name the folder to restore from: a folder that a restore kept undoes that restore. For a
// folder whose program uses a server, the administrator's password comes from standard input; there a
// restore replaces the village for every PC and must say so with --village.
int copyData(QStringList args, bool restore) {
  const bool village = restore && args.removeAll(QStringLiteral("--village")) > 0;
  QString from;
  if (restore && args.size() == 3 && args.at(1) == QStringLiteral("--from")) from = QDir(args.at(2)).absolutePath();
  else if (args.size() != 1) return usage();
  const QString folder = QDir(args.at(0)).absolutePath();
  const bool server = ReadServerSettings(folder).has_value();
  if (restore && server != village) {
    say(stderr, server ? QStringLiteral("“%1”中的程序使用数据库服务器：恢复会替换全村所有电脑的数据。确实要恢复时请加上 --village。")
                             .arg(QDir::toNativeSeparators(folder))
                       : QStringLiteral("“%1”中的程序使用数据库文件，不用 --village。").arg(QDir::toNativeSeparators(folder)));
    return 1;
  }
  const std::unique_ptr<Database> db = openRegister(folder);
  const CopyOutcome outcome = !restore ? BackupData(*db, folder)
                              : server ? RestoreVillage(*db, folder, Clock().now(), {}, from)
                                       : RestoreData(*db, folder, Clock().now(), {}, from);
  say(outcome.failures.isEmpty() ? stdout : stderr, CopyOutcomeText(restore, outcome));
  return outcome.failures.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList all = app.arguments().mid(1);
  QStringList args = WithoutFolder(all);
  if (args.isEmpty()) return usage();
  const QString command = args.takeFirst();
  try {
    // A folder left out is the data folder, as the program chooses it (--folder, QORVALE_HOME, …).
    const bool folderLeftOut = args.isEmpty() || args.first().startsWith(QStringLiteral("--"));
    if (folderLeftOut && QStringList{"backup", "restore", "migrate", "migrate-photos"}.contains(command)) {
      args.prepend(DataFolder(all));
      ProvideTemplates(args.first());
    }
    if (command == QStringLiteral("newdb")) return newdb(args);
    if (command == QStringLiteral("newvillage")) return newVillage(args);
    if (command == QStringLiteral("export")) return exportTable(args);
    if (command == QStringLiteral("import")) return importTable(args);
    if (command == QStringLiteral("migrate")) return migrate(args);
    if (command == QStringLiteral("township")) return township(args);
    if (command == QStringLiteral("upgrade-village")) return upgradeVillage(args);
    if (command == QStringLiteral("migrate-photos")) return migratePhotos(args);
    if (command == QStringLiteral("backup")) return copyData(args, false);
    if (command == QStringLiteral("restore")) return copyData(args, true);
    return usage();
  } catch (const Error& e) {
    say(stderr, e.text());
    return 1;
  }
}
