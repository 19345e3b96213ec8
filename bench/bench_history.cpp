// What keeping the history of the records costs, at township size (100,000 persons and 30,000
// households unless --persons N --households N say otherwise), on the SQLite file and, with
// "--server SOCKET_FOLDER", on a village of that PostgreSQL server, side by side:
//  - a clerk's save of one person (SavePerson, a new phone number) with its history, beside the same
//    save without it: on the server the same call with the history's triggers of 人表 switched off
//    by the server's owner; on the file the statements the save sends, sent without the history's;
//  - the import of a sheet of 10,000 new persons with its history, beside the same import without it:
//    on the server with the triggers off, on the file into a copy of 人表 with the same rows and
//    indexes, whose writes keep no history;
//  - the 修改记录 window opened on a history of 1,000,000 entries, and one person's history, beside the
//    engine's bare read of the same rows.
// Every step runs seven times; median, minimum and maximum beside the reference.
#include <cstdio>

#include <QApplication>

#include "admin/xgjl.h"
#include "app/DL.h"
#include "app/forms.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/households.h"
#include "data/persons.h"
#include "exchange/excelimport.h"
#include "exchange/toexcel.h"
#include "exchange/xlswriter.h"
#include "widgets/desktop.h"

namespace {

const QDate kToday(2026, 12, 15);
constexpr int kRuns = 7;
constexpr int kSaves = 100;
constexpr int kEntries = 1000000;

// The history's triggers of 人表 on a server, on or off; nothing on the file.
void Triggers(Database* super, bool on) {
  if (super) super->exec(QStringLiteral("ALTER TABLE 人表 %1 TRIGGER USER").arg(on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")));
}

void Measure(BenchRegister& reg, SideBySide& figures) {
  figures.engine(reg.name);
  Database& db = *reg.db;
  db.setWriter(QStringLiteral("管理员"), nullptr);
  const std::unique_ptr<Database> super = BenchSuperuser(reg);

  // One person's phone, saved again and again as the person window saves it.
  const QVariantList person = db.rows(QStringLiteral("SELECT 人号, 户号, 电话号码 FROM 人表 WHERE 与户主关系 <> '户主' ORDER BY 人号 LIMIT 1")).first();
  const qint64 key = person.at(0).toLongLong();
  const QString number = person.at(1).toString();
  QString phone = person.at(2).toString();
  int next = 0;
  auto save = [&] {
    const QString now = QStringLiteral("139%1").arg(++next, 8, 10, QLatin1Char('0'));
    SavePerson(db, key, number, {{QStringLiteral("电话号码"), now}}, false, {{QStringLiteral("电话号码"), phone}});
    phone = now;
  };
  // The statements of that save without the history's: the transaction, the household, the guarded change.
  auto plainSave = [&] {
    const QString now = QStringLiteral("139%1").arg(++next, 8, 10, QLatin1Char('0'));
    Transaction tx(db);
    const std::optional<QString> group = HouseholdGroup(db, number, true);
    db.exec(QStringLiteral("UPDATE 人表 SET 电话号码 = ?, 社号 = ? WHERE 人号 = ? AND %1").arg(db.sameSql(QStringLiteral("电话号码"))),
            {now, *group, key, phone});
    tx.commit();
    phone = now;
  };
  auto perSave = [&](const std::function<void()>& one) {
    return ms([&] {
             for (int i = 0; i < kSaves; ++i) one();
           }) /
           kSaves;
  };
  QList<double> with, without;
  // Turn about, so that neither side always comes first after the other.
  for (int r = 0; r < kRuns; ++r) {
    if (r % 2 == 0) with.append(perSave(save));
    Triggers(super.get(), false);
    without.append(perSave(super ? std::function<void()>(save) : std::function<void()>(plainSave)));
    Triggers(super.get(), true);
    if (r % 2 == 1) with.append(perSave(save));
  }
  figures.add(QStringLiteral("save one person (ref.: no history)"), with, without);

  // A sheet of 10,000 persons who are not in the register yet.
  const QString sheet = reg.folder + QStringLiteral("/persons.xls");
  const QStringList columns = db.columns(QStringLiteral("人表"));
  {
    QList<QVariantList> rows = db.rows(QStringLiteral("SELECT * FROM 人表 WHERE 人号 <= 10000 ORDER BY 人号"));
    const int at = int(columns.indexOf(QStringLiteral("身份证号")));
    for (QVariantList& r : rows) r[at] = QStringLiteral("999999") + r.at(at).toString().mid(6);
    WriteXls(sheet, columns, rows, ExportTextColumns(QStringLiteral("人表"), columns));
  }
  // On the file, a copy of 人表 (rows, indexes) that keeps no history takes the import without it.
  const QString copy = QStringLiteral("人表副本");
  if (!super) {
    db.exec(db.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '人表'")).toString().replace(QStringLiteral("CREATE TABLE 人表"),
                                                                                                          QStringLiteral("CREATE TABLE 人表副本")));
    db.exec(QStringLiteral("INSERT INTO 人表副本 SELECT * FROM 人表"));
    for (const char* c : {"户号", "姓名", "社号"}) db.exec(QStringLiteral("CREATE INDEX 人表副本_%1 ON 人表副本 (%1)").arg(QString::fromUtf8(c)));
  }
  auto import = [&](const QString& table) {
    const qint64 last = db.value(QStringLiteral("SELECT max(人号) FROM %1").arg(quoted(table))).toLongLong();
    const double took = ms([&] { ImportSheet(db, sheet, table, columns, ImportMapping::Persons, kToday, nullptr, DuplicateRows::Import); });
    db.exec(QStringLiteral("DELETE FROM %1 WHERE 人号 > ?").arg(quoted(table)), {last});
    return took;
  };
  with.clear();
  without.clear();
  for (int r = 0; r < kRuns; ++r) {
    if (r % 2 == 0) with.append(import(QStringLiteral("人表")));
    Triggers(super.get(), false);
    without.append(import(super ? QStringLiteral("人表") : copy));
    Triggers(super.get(), true);
    if (r % 2 == 1) with.append(import(QStringLiteral("人表")));
  }
  figures.add(QStringLiteral("import 10,000 persons (ref.: no history)"), with, without);

  // A million entries as a busy year leaves them: changes of one or two columns, adds, deletes.
  {
    Database& writer = super ? *super : db;
    Transaction tx(writer);
    BulkInsert entries(writer, QStringLiteral("修改记录"),
                       {"修改时间", "角色", "账户", "地点", "表名", "记录", "摘要", "操作", "说明", "条数", "旧值", "新值"});
    for (int i = 0; i < kEntries; ++i) {
      const QString when = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i * 30).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      const QString record = QString::number(i % 100000 + 1);
      const int kind = i % 10;
      entries.add({when, kind % 3 ? QStringLiteral("管理员") : QStringLiteral("一般用户"), QStringLiteral("clerk"), QStringLiteral("PC-%1").arg(i % 4),
                   QStringLiteral("人表"), record, QStringLiteral("张三"), kind == 0 ? QStringLiteral("增加") : kind == 1 ? QStringLiteral("删除") : QStringLiteral("修改"),
                   QString(), 1, kind == 0 ? QString() : QStringLiteral("{\"电话号码\":\"13900000000\",\"备注\":\"原来的\"}"),
                   kind == 1 ? QString() : QStringLiteral("{\"电话号码\":\"13911112222\",\"备注\":\"后来的\"}")});
    }
    entries.finish();
    tx.commit();
  }
  if (super) super->exec(QStringLiteral("ANALYZE 修改记录"));
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  clock.set(kToday);
  Forms forms(AppContext{reg.folder, &db, &dialogs, &desktop, &clock});
  forms.dlf->role();  // the login window's role: the administrator, who reads every table's history
  with.clear();
  without.clear();
  const QString newest = QStringLiteral("SELECT 编号, 修改时间, 角色, 账户, 地点, 表名, 记录, 摘要, 操作, 说明, 条数, 旧值, 新值 FROM 修改记录 ");
  for (int r = 0; r < kRuns; ++r) {
    forms.xgjlf->close();
    with.append(ms([&] { forms.xgjlf->Show(); }));
    without.append(BareSelect(db, newest + QStringLiteral("ORDER BY 编号 DESC LIMIT 1000")));
  }
  std::printf("%s: the newest %d of %s entries listed\n", qPrintable(reg.name), Txgjlf::kShown,
              qPrintable(db.value(QStringLiteral("SELECT count(*) FROM 修改记录")).toString()));
  figures.add(QStringLiteral("open 修改记录 on 1,000,000 entries"), with, without);
  with.clear();
  without.clear();
  for (int r = 0; r < kRuns; ++r) {
    forms.xgjlf->close();
    with.append(ms([&] { forms.xgjlf->showRecord(QStringLiteral("人表"), 4242, QStringLiteral("张三")); }));
    without.append(BareSelect(db, newest + QStringLiteral("WHERE 表名 = '人表' AND 记录 = '4242' AND 条数 = 1 ORDER BY 编号 DESC LIMIT 1000")));
  }
  figures.add(QStringLiteral("one person's 修改记录 (1,000,000 entries)"), with, without);
}

}  // namespace

int main(int argc, char** argv) {
  const RegisterSize size = RegisterSizeFrom(argc, argv);
  return RunOnEngines(argc, argv, [size](Database& db) { FillRegister(db, size.households, size.persons); }, Measure);
}
