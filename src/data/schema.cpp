#include "data/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include "data/database.h"
#include "data/error.h"
#include "data/history.h"

namespace {

// The day of the last school-year advance, one row. `name` may begin with IF NOT EXISTS.
QString schoolYearTable(const Engine& db, const QString& name) {
  return db.createTableSql(name, {db.columnSql(QStringLiteral("日期"), Engine::ColumnKind::Date)}, false);
}

// The indexes of the schema, each made only when it is missing; on a server, 人表's names in the
// Chinese order too.
QStringList indexStatements(const Engine& db) {
  return db.chineseIndexSql(QStringLiteral("人表"), QStringLiteral("姓名"), QStringLiteral("人号")) + QStringList{
      "CREATE INDEX IF NOT EXISTS 户表_户号 ON 户表 (户号)",
      "CREATE INDEX IF NOT EXISTS 户表_社号 ON 户表 (社号)",
      "CREATE INDEX IF NOT EXISTS 户表_姓名 ON 户表 (姓名)",
      "CREATE INDEX IF NOT EXISTS 人表_户号 ON 人表 (户号)",
      "CREATE INDEX IF NOT EXISTS 人表_姓名 ON 人表 (姓名)",
      "CREATE INDEX IF NOT EXISTS 人表_社号 ON 人表 (社号)",
      "CREATE INDEX IF NOT EXISTS zj_时间 ON zj (时间)",
      "CREATE INDEX IF NOT EXISTS bwl_人员_日期 ON bwl (人员, 日期)",
  };
}

// The number columns of 户表; the others hold text.
const QStringList kHouseholdNumbers = {"地亩数", "退耕还林", "林地数", "房屋面积"};

}  // namespace

const QStringList& HouseholdColumns() {
  static const QStringList columns = {"社号", "户号", "门牌号", "姓名", "身份证号", "土地证编号", "地亩数", "退耕还林", "林地数",
                                      "房屋产权证编号", "房屋结构", "房屋面积", "家庭属性", "家庭产业", "产业规模"};
  return columns;
}

QStringList SchemaStatements(const Engine& db) {
  using Kind = Engine::ColumnKind;
  auto text = [&](const QString& name) { return db.columnSql(name, Kind::Text); };
  auto number = [&](const QString& name) { return db.columnSql(name, Kind::Number); };
  // Dates are yyyy-MM-dd of a real calendar day, as the engine checks it.
  auto dateColumn = [&](const QString& name) { return db.columnSql(name, Kind::Date); };
  auto key = [&](const QString& name) { return db.columnSql(name, Kind::Key); };
  QStringList household;
  for (const QString& column : HouseholdColumns())
    household.append(kHouseholdNumbers.contains(column) ? number(column) : text(column));
  const QStringList person = {
      text("社号"), text("户号"), key("人号"), text("姓名"), text("身份证号"),
      text("性别"), text("与户主关系"), text("文化程度"), text("政治面貌"), text("民族"), text("婚姻状况"),
      text("工作或学习单位"), text("现居住地"), text("籍贯"), text("人员类型"), text("健康状况"), text("参保情况"),
      text("在校情况"), text("迁入类型"), dateColumn("迁入时间"), text("迁出类型"), dateColumn("迁出时间"),
      text("电话号码"), text("银行卡号"), text("备注"), dateColumn("更新时间")};
  const QStringList ledger = {key("id"), number("金额"), text("类型"), text("备注"), dateColumn("时间")};
  const QStringList memo = {text("标题"), text("内容"), text("日期"), text("人员")};
  const QStringList asset = {
      key("固定资产编号"), text("固定资产名称"), text("固定资产型号"), text("制造商"),
      text("国家或地区"), dateColumn("购买时间"), number("单价"), number("数量"), text("使用单位"), text("使用人"),
      text("管理员"), text("放置地点"), number("已使用年限"), text("来源"), number("报销年限")};
  return QStringList{
      // Passwords are compared exactly, so 密码 is plain text.
      db.createTableSql("用户", {text("用户"), "密码 TEXT"}, false),
      db.createTableSql("社组", {text("名称")}, false),
      db.createTableSql("户表", household, false),
      db.createTableSql("人表", person, true),
      db.createTableSql("zj", ledger, true),
      db.createTableSql("bwl", memo, false),
      db.createTableSql("capital", asset, true),
      schoolYearTable(db, QStringLiteral("学年升级")),
  } + HistoryStatements(db) + indexStatements(db);
}

QStringList UpgradeStatements(const Engine& db) {
  // The school-year check reads the kept day; an index of the grades would have the advance write
  // every other index of 人表 again.
  return QStringList{schoolYearTable(db, QStringLiteral("IF NOT EXISTS 学年升级")),
                     QStringLiteral("DROP INDEX IF EXISTS 人表_在校情况")} +
         HistoryStatements(db) + indexStatements(db);
}

bool IsDateColumn(const QString& column) {
  static const QStringList dates = {"迁入时间", "迁出时间", "更新时间", "时间", "购买时间"};
  return dates.contains(column);
}

void CreateDatabase(const QString& path, const QList<std::pair<QString, QString>>& roles,
                    const std::function<void(Database&)>& fill) {
  const QString shown = QDir::toNativeSeparators(path);
  const QFileInfo target(path);
  // A link counts as existing even when it points nowhere: it is not ours to replace.
  if (target.exists() || target.isSymLink()) throw Error(QStringLiteral("文件“%1”已经存在，不会覆盖。").arg(shown));
  if (!target.absoluteDir().exists())
    throw Error(QStringLiteral("无法创建数据库“%1”：文件夹“%2”不存在。").arg(shown, QDir::toNativeSeparators(target.absolutePath())));

  // Built under a temporary name in the same folder, renamed into place only when whole: a failure or
  // a kill at any moment leaves nothing at the path.
  QTemporaryFile building(target.absoluteDir().filePath(QStringLiteral(".%1.新建-XXXXXX").arg(target.fileName())));
  if (!building.open()) throw Error(QStringLiteral("无法创建数据库“%1”：%2").arg(shown, building.errorString()));
  building.close();
  QString failure;
  try {
    Database db(building.fileName(), Opening::Empty);
    Transaction t(db);
    for (const QString& statement : SchemaStatements(db.engine())) db.exec(statement);
    db.engine().markSchemaVersion();
    for (const auto& [role, stored] : roles) db.insertRow(QStringLiteral("用户"), {{QStringLiteral("用户"), role}, {QStringLiteral("密码"), stored}});
    t.commit();
    if (fill) fill(db);
    if (const QString problem = DatabaseFileProblem(building.fileName()); !problem.isEmpty()) failure = problem;
    else if (db.value(QStringLiteral("SELECT count(*) FROM 用户")).toInt() != roles.size()) failure = QStringLiteral("用户记录不完整");
  } catch (const Error& e) {
    failure = e.text();
  }
  if (failure.isEmpty() && !QFile::rename(building.fileName(), path)) failure = QStringLiteral("无法改名为目标文件");
  if (!failure.isEmpty()) throw Error(QStringLiteral("无法创建数据库“%1”：%2").arg(shown, failure));
  building.setAutoRemove(false);
}
