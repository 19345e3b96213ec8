// The same register at township size (100,000 persons, 30,000 households) on both engines, side by side
// in one run: the SQLite file, and a village on a PostgreSQL server (a running one, named by the folder of
// its socket; tools/pgcluster starts a local one). For the window actions a clerk does most, the median
// of five runs on each engine, and the statements each sends the engine (on a server its round trips);
// then the export and the import of 10,000 persons.
//   bench_server --server SOCKET_FOLDER [PERSONS]   (the account qorvale_test, its password in
//                                                    $QORVALE_TEST_PG_PASSWORD or qorvale-test-owner)
#include <cstdio>
#include <functional>
#include <memory>

#include <random>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/backup.h"
#include "app/forms.h"
#include "admin/cw.h"
#include "admin/gdzccx.h"
#include "archives/hcx.h"
#include "archives/hgl.h"
#include "archives/rcx.h"
#include "archives/rgl.h"
#include "app/MAIN.h"
#include "events/bjsj.h"
#include "benchdata.h"
#include "data/clock.h"
#include "data/conditions.h"
#include "data/database.h"
#include "data/dataset.h"
#include "data/eventtables.h"
#include "data/ledger.h"
#include "data/persons.h"
#include "exchange/excelimport.h"
#include "exchange/toexcel.h"
#include "widgets/dbgrid.h"
#include "widgets/desktop.h"
#include "widgets/picklist.h"

namespace {

struct Figure {
  double ms[2] = {0, 0};
  qint64 statements[2] = {0, 0};
};

// One engine's register with the windows on it.
struct Register {
  QString name;
  std::unique_ptr<Database> db;
  QString folder;
  SilentDialogs dialogs;
  SystemDesktop desktop;
  Clock clock;
  std::unique_ptr<Forms> forms;
  void open() {
    clock.set(QDate(2026, 6, 15));
    forms = std::make_unique<Forms>(AppContext{folder, db.get(), &dialogs, &desktop, &clock});
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int persons = argc > 3 ? atoi(argv[3]) : 100000;
  const int households = persons * 3 / 10;
  const int runs = 5;
  QTemporaryDir dir;

  std::vector<BenchRegister> made = BenchRegisters(dir.path(), [&](Database& db) { FillRegister(db, households, persons); });
  if (made.size() != 2) {
    std::fprintf(stderr, "usage: bench_server --server SOCKET_FOLDER [PERSONS]\n");
    return 2;
  }
  Register file, server;
  for (auto [r, from] : {std::pair{&file, &made[0]}, std::pair{&server, &made[1]}}) {
    r->name = from->name;
    r->folder = from->folder;
    r->db = std::move(from->db);
  }
  file.open();
  server.open();
  Register* registers[2] = {&file, &server};

  QList<std::pair<QString, Figure>> figures;
  // Each step `runs` times on each engine after its preparation; the median time and the statements
  // of one step.
  auto measure = [&](const QString& what, const std::function<void(Register&)>& prepare, const std::function<void(Register&)>& step) {
    Figure f;
    for (int e = 0; e < 2; ++e) {
      Register& r = *registers[e];
      QList<double> times;
      for (int run = 0; run < runs; ++run) {
        prepare(r);
        const qint64 before = r.db->statementsSent();
        times.append(ms([&] { step(r); }));
        f.statements[e] = r.db->statementsSent() - before;
      }
      std::sort(times.begin(), times.end());
      f.ms[e] = times.at(times.size() / 2);
    }
    figures.append({what, f});
  };
  auto none = [](Register&) {};

  measure(QStringLiteral("show the household window"), [](Register& r) { r.forms->hglf->close(); }, [](Register& r) { r.forms->hglf->Show(); });
  measure(QStringLiteral("show the person window"), [](Register& r) { r.forms->rglf->close(); }, [](Register& r) { r.forms->rglf->Show(); });
  measure(QStringLiteral("show the household query"), [](Register& r) { r.forms->hcxf->close(); }, [](Register& r) { r.forms->hcxf->Show(); });
  measure(QStringLiteral("show the person query"), [](Register& r) { r.forms->rcxf->close(); }, [](Register& r) { r.forms->rcxf->Show(); });
  measure(QStringLiteral("show the funds window"), [](Register& r) { r.forms->cwf->close(); }, [](Register& r) { r.forms->cwf->Show(); });
  measure(QStringLiteral("show the asset query"), [](Register& r) { r.forms->gdzc_c->close(); }, [](Register& r) { r.forms->gdzc_c->Show(); });
  measure(QStringLiteral("query persons by household number"), none, [](Register& r) {
    r.forms->rglf->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("112345"));
    r.forms->rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
  });
  const QString somebody = file.db->value(QStringLiteral("SELECT 姓名 FROM 人表 WHERE 人号 = 54321")).toString();
  measure(QStringLiteral("query persons by name"), none, [&](Register& r) {
    r.forms->rglf->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(somebody);
    r.forms->rglf->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
  });
  for (Register* r : registers) {
    r->forms->rglf->findChild<QLineEdit*>(QStringLiteral("Edit2"))->clear();
    r->forms->rglf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
  }
  for (const QString& column : {QStringLiteral("姓名"), QStringLiteral("民族"), QStringLiteral("身份证号")})
    measure(QStringLiteral("first sort of 人表 by %1").arg(column), [&](Register& r) {
      DataSet* data = r.forms->rglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"))->dataSet();
      data->close();
      data->open();
    }, [&](Register& r) {
      auto* grid = r.forms->rglf->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
      DBGridTitleClick(grid, grid->dataSet()->fieldIndex(column));
    });
  for (Register* r : registers) r->forms->rcxf->Show();
  measure(QStringLiteral("person query, three conditions"), none, [](Register& r) {
    auto* rcx = r.forms->rcxf.get();
    SetPickText(rcx->findChild<QComboBox*>(QStringLiteral("ComboBox1")), QStringLiteral("三社"));
    SetPickText(rcx->findChild<QComboBox*>(QStringLiteral("ComboBox13")), QStringLiteral("女"));
    rcx->findChild<QLineEdit*>(QStringLiteral("Edit3"))->setText(QStringLiteral("20"));
    rcx->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
  });
  // Each of the ten person statistics and the four household ones under the conditions of a query.
  for (int i = 1; i <= 10; ++i)
    measure(QStringLiteral("  person statistic %1").arg(i), [&](Register& r) {
      r.forms->rcxf->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i == 1 ? 2 : 1))->setChecked(true);
    }, [&](Register& r) { r.forms->rcxf->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i))->click(); });
  for (Register* r : registers) {
    r->forms->hcxf->Show();
    r->forms->hcxf->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
  }
  measure(QStringLiteral("household query with totals"), none,
          [](Register& r) { r.forms->hcxf->findChild<QPushButton*>(QStringLiteral("Button4"))->click(); });
  for (int i = 1; i <= 4; ++i)
    measure(QStringLiteral("  household statistic %1").arg(i), [&](Register& r) {
      r.forms->hcxf->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i == 1 ? 2 : 1))->setChecked(true);
    }, [&](Register& r) { r.forms->hcxf->findChild<QRadioButton*>(QStringLiteral("RadioButton%1").arg(i))->click(); });

  // The school-year advance of 2 September, a tenth of the register, each run rolled back.
  measure(QStringLiteral("school-year advance"), none, [](Register& r) {
    Transaction undone(*r.db);
    AdvanceSchoolYear(*r.db, QDate(2026, 9, 2));
  });

  // An event table of 10,000 records: open, filter, a first sort.
  for (Register* r : registers) {
    CreateEventTable(*r->db, kHouseholdEvents, QStringLiteral("走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
    std::mt19937 rng(14);
    Transaction tx(*r->db);
    BulkInsert q(*r->db, QStringLiteral("户事_走访"), {"社号", "户号", "姓名", "事项", "日期", "备注"});
    for (int i = 0; i < 10000; ++i)
      q.add({QStringLiteral("%1社").arg(i % 8), QString::number(100000 + int(rng() % 30000)), RandomName(rng), QStringLiteral("走访慰问"),
             RandomDay(rng, QDate(2005, 1, 1), QDate(2026, 12, 1)).toString(QStringLiteral("yyyy.M.d")), QString()});
    q.finish();
    tx.commit();
    r->forms->mainf->findChild<QAction*>(QStringLiteral("N14"))->trigger();
  }
  auto events = [](Register& r) { return r.forms->bjsjf.get(); };
  measure(QStringLiteral("open an event table"), none,
          [&](Register& r) { Q_EMIT events(r)->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->activated(0); });
  measure(QStringLiteral("filter 姓名 包含 王"), none, [&](Register& r) {
    events(r)->findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setCurrentIndex(3);
    events(r)->findChild<QComboBox*>(QStringLiteral("ComboBox3"))->setCurrentIndex(1);
    events(r)->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("王"));
    events(r)->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  });
  measure(QStringLiteral("first sort of the events by 姓名"),
          [&](Register& r) { Q_EMIT events(r)->findChild<QComboBox*>(QStringLiteral("ComboBox1"))->activated(0); }, [&](Register& r) {
            auto* grid = events(r)->findChild<DBGrid*>(QStringLiteral("DBGrid1"));
            DBGridTitleClick(grid, grid->dataSet()->fieldIndex(QStringLiteral("姓名")));
          });

  // The funds window's pie of all spending.
  for (Register* r : registers) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i)
      AddBooking(*r->db, i % 3 ? -qint64(rng() % 5000) : qint64(rng() % 20000), i % 3 ? QStringLiteral("电费") : QStringLiteral("上级拨款"), {},
                 RandomDay(rng, QDate(2020, 1, 1), QDate(2026, 6, 1)));
  }
  measure(QStringLiteral("show the funds window, 2,000 bookings"), [](Register& r) { r.forms->cwf->close(); },
          [](Register& r) { r.forms->cwf->Show(); });

  // The first 10,000 persons, written out and read in again.
  Conditions first;
  first.addCompare(QStringLiteral("人号"), Conditions::Compare::LessOrEqual, 10000);
  measure(QStringLiteral("export of 10,000 persons"), none, [&](Register& r) {
    DataSet ds(*r.db);
    ds.setTable(QStringLiteral("人表"), first);
    ds.open();
    ExportDataSet(r.folder + QStringLiteral("/persons.xls"), ds, ExportTextColumns(QStringLiteral("人表"), ds.fieldNames()));
  });
  measure(QStringLiteral("import of 10,000 persons"), [&](Register& r) {
    r.db->exec(QStringLiteral("DELETE FROM 人表 WHERE 人号 > ?"), {persons});
  }, [&](Register& r) {
    ImportSheet(*r.db, r.folder + QStringLiteral("/persons.xls"), QStringLiteral("人表"), r.db->columns(QStringLiteral("人表")),
                ImportMapping::Persons, QDate(2026, 6, 15));
  });
  // 数据备份 of the whole register: the file's online copy; on the server, the snapshot of the village
  // read in one transaction into a new file. The backup folder is emptied before each run.
  measure(QStringLiteral("数据备份 of the register"), [&](Register& r) { QDir(r.folder + QStringLiteral("/backup")).removeRecursively(); },
          [&](Register& r) { BackupData(*r.db, r.folder); });

  std::printf("%d persons, %d households; median of %d runs; statements one step sends the engine\n", persons, households, runs);
  std::printf("%-38s %12s %12s %8s %12s %12s\n", "", "SQLite ms", "server ms", "ratio", "SQLite stmts", "server stmts");
  for (const auto& [what, f] : figures) {
    int width = 0;
    for (QChar c : what) width += c.unicode() >= 0x2E80 ? 2 : 1;
    std::printf("%s%*s %12.1f %12.1f %8.2f %12lld %12lld\n", qPrintable(what), qMax(0, 38 - width), "", f.ms[0], f.ms[1],
                f.ms[1] / qMax(0.01, f.ms[0]), f.statements[0], f.statements[1]);
  }
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}
