/*
 * Builds the made-up registers that the benchmarks run on, times steps against them and prints the
 * figures. A fill callback such as FillRegister, which starts from a fixed seed, writes the same
 * rows into a SQLite file and, when the command line names a server, into a PostgreSQL village.
 * RunOnEngines hands each filled register to a measuring function, whose medians gather in a
 * SideBySide that is printed at the end. ChineseOrder supplies the engine's own sort for
 * comparison and tells the engines apart by whether file_ is null.
 */
#include "benchdata.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QStringList>

#include "data/database.h"
#include "data/error.h"
#include "data/provisioning.h"
#include "data/serversettings.h"
#include "data/identity.h"
#include "data/schema.h"

namespace {

// The surnames in order of frequency, the first ones far more common than the last.
const QStringList kSurnames = QString::fromUtf8(
    "王 李 张 刘 陈 杨 赵 黄 周 吴 徐 孙 胡 朱 高 林 何 郭 马 罗 梁 宋 郑 谢 韩 唐 冯 于 董 萧 程 曹 袁 邓 许 傅 沈 曾 彭 吕 "
    "苏 卢 蒋 蔡 贾 丁 魏 薛 叶 阎 余 潘 杜 戴 夏 钟 汪 田 任 姜 范 方 石 姚 谭 廖 邹 熊 金 陆 郝 孔 白 崔 康 毛 邱 秦 江 史 "
    "顾 侯 邵 孟 龙 万 段 雷 钱 汤 尹 黎 易 常 武 乔 贺 赖 龚 文 祁 安 仲 韦 鲁 欧阳 司马 上官 诸葛")
                                    .split(QLatin1Char(' '));
// Indexed by UTF-16 unit, so a character that needs a surrogate pair would be cut in half here.
const QString kGiven = QString::fromUtf8(
    "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂文华建国红玉梅海燕林春生福德志成龙云峰斌辉鹏鑫宇浩婷雪琳晨阳凯佳欣怡子涵"
    "梓轩博雨思萱鸿庆德才金花银凤琴珍莲香翠荣富贵发祥顺利永长乐安宁保全正清光亮新民良忠义礼智信仁学俊豪");

// Six fixed digits, eight of the birth date and three of sequence make the 17 characters from
// which the check character is computed. The sequence is odd for a man and even for a woman: a
// draw of 123 gives 247 or 246.
QString identity(std::mt19937& rng, const QDate& birth, bool male) {
  const int sequence = int(rng() % 500) * 2 + (male ? 1 : 0);
  const QString first = QStringLiteral("632122") + birth.toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
  return first + IdentityCheckCharacter(first);
}

// The list must not be empty and must outlive the returned reference.
template <typename T>
const T& pick(std::mt19937& rng, const QList<T>& list) {
  return list.at(int(rng() % list.size()));
}

}  // namespace

// The weights run 1, 1/2, 1/3 and so on, so 王 comes up about twice as often as 李. About 35 names
// in 100 get one given character, the others two.
QString RandomName(std::mt19937& rng) {
  // A Zipf-like draw: the surname of rank r is chosen about as often as 1 / (r + 1).
  static const std::vector<double> weights = [] {
    std::vector<double> w;
    for (int r = 0; r < kSurnames.size(); ++r) w.push_back(1.0 / (r + 1));
    return w;
  }();
  std::discrete_distribution<int> surname(weights.begin(), weights.end());
  QString name = kSurnames.at(surname(rng));
  const int given = rng() % 100 < 35 ? 1 : 2;
  for (int i = 0; i < given; ++i) name += kGiven.at(int(rng() % kGiven.size()));
  return name;
}

// Both ends can be drawn: from the 1st to the 3rd, daysTo is 2 and the remainder by 3 gives 0, 1
// or 2 days. The first day must not be after the last.
QDate RandomDay(std::mt19937& rng, const QDate& from, const QDate& to) {
  return from.addDays(qint64(rng() % quint32(from.daysTo(to) + 1)));
}

void MakeRegister(const QString& path, int households, int persons) {
  CreateDatabase(path, {}, [&](Database& db) { FillRegister(db, households, persons); });
}

// Needs at least one household, and persons between one and eight times the households, since a
// household holds at most 8. Every value comes from one generator, so adding or moving a draw
// changes the rows after it.
void FillRegister(Database& db, int households, int persons) {
  std::mt19937 rng(20261215);
  const QStringList groups = {"一社", "二社", "三社", "四社", "五社", "六社", "七社", "八社"};
  const QStringList grades = {"幼儿园大班", "小学一年级", "小学三年级", "小学六年级", "中学七年级", "中学八年级", "高中一年级", "高中三年级"};
  const QStringList education = {"小学", "初中", "高中", "中专", "大专", "本科", "文盲"};
  const QStringList structure = {"砖混", "砖木", "土木", "框架"};
  const QStringList kind = {"一般户", "低保户", "五保户", "脱贫户"};
  const QStringList industry = {"养牛", "养羊", "种植", "务工", "运输", "经商"};
  const QStringList relation = {"配偶", "子", "女", "孙子", "孙女", "父亲", "母亲", "儿媳"};
  const QStringList moves = {"出生申报", "婚姻迁入", "投靠亲属", "购房迁入"};
  // Household sizes of 1 to 8 that add up to the persons.
  QList<int> sizes(households, 1);
  // Each household starts with its head, and the other persons (70,000 of 100,000 with 30,000
  // households) go one by one to random households. A draw that hits a full household places
  // nobody and is repeated.
  for (int left = persons - households; left > 0;) {
    int& s = sizes[int(rng() % households)];
    if (s < 8) {
      ++s;
      --left;
    }
  }
  Transaction tx(db);
  // Takes the table's own column list, so the values added below must stand in the order of the
  // table's columns; the person insert names its columns itself.
  BulkInsert h(db, QStringLiteral("户表"), db.columns(QStringLiteral("户表")));
  BulkInsert p(db, QStringLiteral("人表"),
               {"社号", "户号", "姓名", "身份证号", "性别", "与户主关系", "文化程度", "政治面貌", "民族", "婚姻状况", "工作或学习单位", "现居住地",
                "籍贯", "人员类型", "健康状况", "参保情况", "在校情况", "迁入类型", "迁入时间", "迁出类型", "迁出时间", "电话号码", "银行卡号",
                "备注", "更新时间"});
  int person = 0;
  for (int i = 0; i < households; ++i) {
    const QString group = groups.at(i % groups.size());
    const QString number = QString::number(100000 + i);
    for (int m = 0; m < sizes.at(i); ++m, ++person) {
      // The head is never a pupil, so the pupil share is raised for the other members: 10 *
      // 100,000 / 70,000 is 14 percent in whole numbers, and 14 percent of 70,000 is 9,800, close
      // to a tenth of the register.
      const bool head = m == 0;
      const bool male = rng() % 2 == 0;
      // A tenth of the persons are pupils, born in the years of school age.
      const bool pupil = !head && rng() % 100 < 10 * persons / qMax(1, persons - households);
      const QDate birth = pupil ? RandomDay(rng, QDate(2008, 9, 1), QDate(2021, 8, 31))
                                : RandomDay(rng, QDate(1935, 1, 1), head ? QDate(2000, 12, 31) : QDate(2024, 12, 31));
      const QString name = RandomName(rng);
      // Name and number are drawn once and go into both rows, so the household row agrees with its
      // head's person row.
      const QString id = identity(rng, birth, male);
      if (head)
        h.add({group, number, QStringLiteral("%1号").arg(1 + i % 300), name, id, QStringLiteral("TD%1").arg(i),
                       double(rng() % 80) / 8, double(rng() % 20) / 4, double(rng() % 40) / 4, QStringLiteral("FC%1").arg(i),
                       pick(rng, structure), double(60 + rng() % 200), pick(rng, kind), pick(rng, industry),
                       QStringLiteral("%1头").arg(rng() % 50)});
      // Starting at the later of birth and 1960 keeps the move after the birth, and the moving-out
      // date is in turn drawn from this day on.
      const QDate moved = RandomDay(rng, qMax(birth, QDate(1960, 1, 1)), QDate(2025, 12, 31));
      const bool left = rng() % 100 < 4;
      p.add({group, number, name, id, male ? QStringLiteral("男") : QStringLiteral("女"),
                     head ? QStringLiteral("户主") : pick(rng, relation), pick(rng, education),
                     rng() % 10 == 0 ? QStringLiteral("中共党员") : QStringLiteral("群众"),
                     rng() % 5 == 0 ? QStringLiteral("回族") : QStringLiteral("汉族"),
                     birth.year() < 2000 ? QStringLiteral("已婚") : QStringLiteral("未婚"),
                     pupil ? QStringLiteral("县第一小学") : QStringLiteral("务农"), QStringLiteral("本村") + group,
                     QStringLiteral("青海"), QStringLiteral("一般人员"), QStringLiteral("健康"), QStringLiteral("本地参保"),
                     pupil ? pick(rng, grades) : QStringLiteral("非在校学生"), pick(rng, moves), moved.toString(Qt::ISODate),
                     left ? QStringLiteral("外出务工") : QString(),
                     left ? QVariant(RandomDay(rng, moved, QDate(2026, 11, 30)).toString(Qt::ISODate)) : QVariant(),
                     QStringLiteral("1%1").arg(3800000000LL + rng() % 99999999, 10, 10, QLatin1Char('0')),
                     QStringLiteral("6228%1").arg(person, 15, 10, QLatin1Char('0')), QString(),
                     RandomDay(rng, QDate(2015, 1, 1), QDate(2026, 11, 30)).toString(Qt::ISODate)});
    }
  }
  // Both inserts are finished while the transaction is still open, so the commit brings in
  // households and persons together.
  h.finish();
  p.finish();
  tx.commit();
}

// Logs in as the owner and removes the village with its two accounts. Errors are caught and
// reported, since an exception leaving a destructor would end the program.
BenchVillage::~BenchVillage() {
  try {
    Database db(owner_, Opening::Empty);
    if (!db.logIn(QString(), password_)) return;
    const QString admin = quoted(owner_.serverRole(QStringLiteral("管理员"))), user = quoted(owner_.serverRole(QStringLiteral("一般用户")));
    // Whatever the two accounts own or were granted goes with them, the schema too; a village that was
    // never made leaves nothing to drop.
    if (db.value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {owner_.serverRole(QStringLiteral("管理员"))}).toInt() > 0)
      db.exec(QStringLiteral("DROP OWNED BY %1, %2 CASCADE").arg(admin, user));
    // IF EXISTS here and below copes with a village that was only partly made.
    db.exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoted(owner_.village)));
    // The roles go last: PostgreSQL refuses to drop a role that still owns objects or holds
    // grants.
    db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin));
    db.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(user));
  } catch (const Error& e) {
    std::fprintf(stderr, "village %s not dropped: %s\n", qPrintable(owner_.village), qPrintable(e.text()));
  }
}

// Pending events are handled inside the measured time, so repaints and queued calls that the step
// leaves behind count as part of it.
double ms(const std::function<void()>& fn) {
  QElapsedTimer t;
  t.start();
  fn();
  QCoreApplication::processEvents();
  return double(t.nsecsElapsed()) / 1e6;
}

// The SQLite register always comes first, and the PostgreSQL one follows only if --server has a
// folder after it. The application object must exist already, as the arguments are read from it.
std::vector<BenchRegister> BenchRegisters(const QString& tmp, const std::function<void(Database&)>& fill) {
  std::vector<BenchRegister> out;
  const QString file = tmp + QStringLiteral("/file");
  QDir().mkpath(file);
  CreateDatabase(file + QStringLiteral("/mysj.dw"), {}, fill);
  out.push_back({QStringLiteral("SQLite"), file, nullptr, std::make_unique<Database>(file + QStringLiteral("/mysj.dw")), {}});
  const QStringList args = QCoreApplication::arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--server"));
  if (at < 0 || at + 1 >= args.size()) return out;
  ServerSettings settings;
  settings.host = args.at(at + 1);
  settings.database = QStringLiteral("qorvale");
  // The process number keeps the villages of runs going on at the same time apart.
  settings.village = QStringLiteral("bench%1").arg(QCoreApplication::applicationPid());
  ServerSettings owner = settings;
  owner.user = QStringLiteral("qorvale_test");
  const QString password = qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner"));
  // Made before the village, so that a failure during its creation still cleans up.
  auto village = std::make_shared<BenchVillage>(owner, password);
  CreateVillage(owner, password, QStringLiteral("bench-admin"), QStringLiteral("bench-user"), fill);
  const QString folder = tmp + QStringLiteral("/server");
  QDir().mkpath(folder);
  auto db = std::make_unique<Database>(settings);
  db->logIn(QStringLiteral("管理员"), QStringLiteral("bench-admin"));
  out.push_back({QStringLiteral("PostgreSQL"), folder, std::move(village), std::move(db), owner});
  // The freshly filled tables as the server's autovacuum leaves a register at rest: statistics
  // gathered, pages marked all-visible. By their owner: the server passes over the tables of a login
  // that only uses them.
  BenchSuperuser(out.back())->exec(QStringLiteral("VACUUM (ANALYZE)"));
  return out;
}

// Returns null for the SQLite register, which has no owner's host. Each call opens a new
// connection.
std::unique_ptr<Database> BenchSuperuser(const BenchRegister& reg) {
  if (reg.owner.host.isEmpty()) return nullptr;
  auto db = std::make_unique<Database>(reg.owner, Opening::Empty);
  if (!db->logIn(QString(), qEnvironmentVariable("QORVALE_TEST_PG_PASSWORD", QStringLiteral("qorvale-test-owner")))) qFatal("the server refused its owner");
  // Lets callers name the village's tables without their schema, as in VACUUM 人表.
  db->exec(QStringLiteral("SET search_path = %1, public").arg(quoted(reg.owner.village)));
  return db;
}

RegisterSize RegisterSizeFrom(int argc, char** argv) {
  RegisterSize size;
  // A name without a value after it is ignored, and a value that is not a number becomes 0, which
  // the check below rejects.
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--persons") == 0) size.persons = atoi(argv[i + 1]);
    if (qstrcmp(argv[i], "--households") == 0) size.households = atoi(argv[i + 1]);
  }
  if (size.persons < size.households || size.households <= 0) {
    std::fprintf(stderr, "--persons must be at least --households, and both above 0\n");
    std::exit(2);
  }
  std::printf("register: %d persons, %d households\n", size.persons, size.households);
  return size;
}

int RunOnEngines(int argc, char** argv, const std::function<void(Database&)>& fill,
                 const std::function<void(BenchRegister&, SideBySide&)>& measure) {
  // Must be set before the QApplication is constructed, which picks the platform then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  SideBySide figures;
  // The registers live until the loop ends, so they are gone before the table is printed and the
  // temporary folder is removed.
  for (BenchRegister& reg : BenchRegisters(dir.path(), fill)) measure(reg, figures);
  figures.print();
  std::printf("peak memory: %.0f MB\n", PeakMegabytes());
  return 0;
}

// Needs a value in each list and an engine set beforehand. Runs of 9, 3, 5, 4 and 8 ms are kept as
// median 5, min 3 and max 9; adding the same step again for the same engine replaces its figures.
void SideBySide::add(const QString& what, QList<double> runs, QList<double> reference) {
  std::sort(runs.begin(), runs.end());
  std::sort(reference.begin(), reference.end());
  if (!engines_.contains(engine_)) engines_.append(engine_);
  if (!steps_.contains(what)) steps_.append(what);
  figures_[what][engine_] = {runs.at(runs.size() / 2), runs.first(), runs.last(), reference.at(reference.size() / 2)};
}

void SideBySide::print() const {
  std::printf("%-40s", "");
  for (const QString& e : engines_) std::printf(" %-46s", qPrintable(e + QStringLiteral(": median (min, max)   engine")));
  std::printf("\n");
  for (const QString& what : steps_) {
    // Padded by display width: a Chinese character takes two columns.
    int width = 0;
    for (QChar c : what) width += c.unicode() >= 0x2E80 ? 2 : 1;
    // The padding is done by hand because printf counts bytes. A negative width would pad on the
    // other side instead of not at all, hence the lower bound of 0.
    std::printf("%s%*s", qPrintable(what), qMax(0, 40 - width), "");
    for (const QString& e : engines_) {
      const auto it = figures_.value(what).constFind(e);
      if (it == figures_.value(what).constEnd()) std::printf(" %-46s", "");
      else std::printf(" %7.1f ms (%6.1f, %6.1f) %9.1f ms     ", it->median, it->min, it->max, it->reference);
    }
    std::printf("\n");
  }
}

// Sorts its own copy. With an even count it takes the upper middle value, 3 for 1, 2, 3 and 4; the
// list must not be empty.
double Median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.at(values.size() / 2);
}

// Linux reports ru_maxrss in kilobytes. It is the peak of this process, filling included, and
// leaves out the server's memory.
double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// The time covers preparing, binding and fetching all rows, but only the first column is read from
// each.
double BareSelect(Database& db, const QString& sql, const QVariantList& params) {
  return ms([&] {
    const auto q = db.prepare(sql);
    q->bind(params);
    while (q->next()) q->value(0);
  });
}

ChineseOrder::ChineseOrder(BenchRegister& reg) : reg_(reg), collator_(ChineseCollator()) {
  if (!reg.owner.host.isEmpty()) return;  // the village has the collation 中文
  if (sqlite3_open_v2(QFile::encodeName(reg.folder + QStringLiteral("/mysj.dw")).constData(), &file_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    qFatal("cannot open the register's file");
  // SQLite passes lengths in bytes while ICU counts UTF-16 units, hence the halving.
  auto compare = [](void* c, int size1, const void* text1, int size2, const void* text2) {
    return int(ucol_strcoll(static_cast<const UCollator*>(c), static_cast<const UChar*>(text1), size1 / 2, static_cast<const UChar*>(text2), size2 / 2));
  };
  sqlite3_create_collation_v2(file_, "中文", SQLITE_UTF16, collator_.get(), compare, nullptr);
}

// Runs before the members are destroyed, so the collator outlives the connection that uses it. On
// a server the handle is null, which sqlite3_close accepts.
ChineseOrder::~ChineseOrder() { sqlite3_close(file_); }

QString ChineseOrder::column(const QString& name) const {
  return file_ ? QStringLiteral("\"%1\" COLLATE 中文").arg(name) : QStringLiteral("CAST(\"%1\" AS text) COLLATE \"中文\"").arg(name);
}

// Reads every column of every row as text, so the time includes delivering the result as well as
// sorting it.
double ChineseOrder::select(const QString& sql) {
  if (!file_) {
    return ms([&] {
      const auto q = reg_.db->prepare(sql);
      q->bind({});
      while (q->next())
        for (int c = 0; c < q->columnCount(); ++c) q->text(c);
    });
  }
  return ms([&] {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(file_, sql.toUtf8().constData(), -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(q); ++c) sqlite3_column_text(q, c);
    sqlite3_finalize(q);
  });
}

// Prepares the kept order and returns the query that reads it. On the file the key must be an
// integer, because it becomes the rowid of the new table.
QString ChineseOrder::keep(const QString& table, const QString& name, const QString& key) {
  if (!file_) {
    // Refreshes the statistics and the visibility map, which PostgreSQL relies on for choosing an
    // index and reading from it alone.
    BenchSuperuser(reg_)->exec(QStringLiteral("VACUUM ANALYZE %1").arg(table));
    return QStringLiteral("SELECT %1, \"%2\" FROM %3 ORDER BY %4").arg(key, name, table, column(name));
  }
  exec("CREATE TABLE 中文顺序 (行 INTEGER PRIMARY KEY, 值 TEXT, 键 BLOB)");
  // One transaction for all rows, as otherwise each insert would be committed by itself.
  exec("BEGIN");
  sqlite3_stmt *read = nullptr, *write = nullptr;
  sqlite3_prepare_v2(file_, QStringLiteral("SELECT %1, \"%2\" FROM %3").arg(key, name, table).toUtf8().constData(), -1, &read, nullptr);
  sqlite3_prepare_v2(file_, "INSERT INTO 中文顺序 VALUES (?, ?, ?)", -1, &write, nullptr);
  std::vector<uint8_t> buffer(4096);
  while (sqlite3_step(read) == SQLITE_ROW) {
    const auto* text = static_cast<const UChar*>(sqlite3_column_text16(read, 1));
    const int length = sqlite3_column_bytes16(read, 1) / 2;
    // Sort keys compare byte by byte in the collator's order, so SQLite can order the blobs
    // without calling the collation.
    const int size = ucol_getSortKey(collator_.get(), text, length, buffer.data(), int(buffer.size()));
    sqlite3_bind_int64(write, 1, sqlite3_column_int64(read, 0));
    sqlite3_bind_text16(write, 2, text, length * 2, SQLITE_TRANSIENT);
    // Copied by SQLite, because the next row overwrites the buffer.
    sqlite3_bind_blob(write, 3, buffer.data(), size, SQLITE_TRANSIENT);
    sqlite3_step(write);
    sqlite3_reset(write);
  }
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  exec("COMMIT");
  // Holds key, name and, as every SQLite index does, the rowid, so the returned query can be
  // answered from the index without touching the table.
  exec("CREATE INDEX 中文顺序_键 ON 中文顺序 (键, 值)");
  return QStringLiteral("SELECT 行, 值 FROM 中文顺序 ORDER BY 键");
}

// Call it on the file only after keep(): dropping a table that does not exist would end the
// program through exec().
void ChineseOrder::drop() {
  if (file_) exec("DROP TABLE 中文顺序");
}

void ChineseOrder::exec(const char* sql) {
  if (sqlite3_exec(file_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) qFatal("%s: %s", sql, sqlite3_errmsg(file_));
}
