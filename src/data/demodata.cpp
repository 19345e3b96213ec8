/*
 * Writes a made-up village into a database inside one transaction, building it from short word
 * lists, a seeded random generator and the given date. Groups go in first, then six households per
 * group, each with a head, a wife and up to three children, followed by ledger bookings, assets
 * and memos. Two helpers derive identity numbers and school grades from birth dates, so that a
 * person's number and grade agree. One generator and one running sequence serve all households, so
 * an added draw or person changes the people generated after it.
 */
#include "data/demodata.h"

#include <QRandomGenerator>
#include <QStringList>

#include "data/convert.h"
#include "data/database.h"
#include "data/identity.h"

namespace {

// An 18-character identity number with a correct check character.
QString identityNumber(const QString& region, const QDate& birth, int sequence) {
  // The body has 17 characters: six for the region, eight for the birth date and three for the
  // sequence, which is zero-padded but never cut. A sequence above 999 would make the number too
  // long; the largest one possible here is 561.
  const QString body = region + birth.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(sequence, 3, 10, QLatin1Char('0'));
  return body + IdentityCheckCharacter(body);
}

// The grade of a child born on `birth`, for the school year that `today` falls in.
QString grade(const QDate& birth, const QDate& today) {
  // The position in this list is the number of school years since the small kindergarten class, so
  // the order matters and no year may be left out.
  static const QStringList grades = {
      "幼儿园小班", "幼儿园中班", "幼儿园大班", "小学一年级", "小学二年级", "小学三年级", "小学四年级",
      "小学五年级", "小学六年级", "中学七年级", "中学八年级", "中学九年级", "高中一年级", "高中二年级",
      "高中三年级", "大学一年级", "大学二年级", "大学三年级", "大学四年级"};
  // A school year goes by the calendar year in which it starts: June 2025 belongs to 2024,
  // September 2025 to 2025.
  const int schoolYear = today.month() >= 9 ? today.year() : today.year() - 1;
  // Children start the small kindergarten class in the September after their third birthday.
  const int index = schoolYear - birth.year() - 3 - (birth.month() >= 9 ? 1 : 0);
  // In October 2025 a child born in May 2018 has index 2025 - 2018 - 3 = 4, 小学二年级; one born in
  // September 2018 has index 3. Children still too young and people past the last university year
  // both fall outside the list and get the same text.
  return index >= 0 && index < grades.size() ? grades.at(index) : QStringLiteral("非在校学生");
}

}  // namespace

void AddDemoData(Database& db, const QDate& today) {
  QRandomGenerator rng(20261215);
  const QString now = StoredDate(today);
  const QStringList groups = {"一社", "二社", "三社", "四社", "五社", "六社"};
  const QStringList surnames = {"李", "王", "张", "马", "韩", "祁", "赵", "刘", "陈", "杨", "胡", "朱"};
  const QStringList male = {"建国", "志强", "德明", "永福", "国庆", "海军", "文斌", "晓东", "宏伟", "成林"};
  const QStringList female = {"秀兰", "桂英", "玉梅", "春花", "丽娟", "海燕", "文静", "晓红", "雪梅", "小芳"};
  const QStringList childMale = {"浩然", "子轩", "宇航", "俊杰", "博文", "天佑"};
  const QStringList childFemale = {"欣怡", "梓涵", "雨桐", "佳琪", "思雨", "可馨"};
  const QStringList structures = {"砖混", "砖木", "土木"};
  // Repeated entries weight the draw: three of the eight are 一般户.
  const QStringList categories = {"一般户", "一般户", "一般户", "贫困户", "低保户", "慢病户", "残疾户", "优抚户"};
  const QStringList industries = {"养牛", "养羊", "养猪", "家禽养殖", "其他养殖", "中药材养殖", "育苗"};
  const QStringList nations = {"汉族", "汉族", "土族", "藏族", "回族", "蒙古族", "撒拉族"};
  const QStringList educations = {"文盲", "小学", "初中", "高中", "中专", "大专", "本科"};
  // Each call advances the shared generator. The list must not be empty.
  auto pick = [&](const QStringList& list) { return list.at(rng.bounded(list.size())); };

  // The inserts below all come before tx.commit() at the end; an exception on the way leaves the
  // function without reaching it.
  Transaction tx(db);
  for (const QString& g : groups) db.exec(QStringLiteral("INSERT INTO 社组 (名称) VALUES (?)"), {g});

  // Each person takes the next value, doubled for the identity number, plus one for males. The
  // first head gets 101 * 2 + 1 = 203 and his wife 102 * 2 = 204, so numbers differ even for equal
  // birth dates.
  int sequence = 100;
  int houseNumber = 1;
  for (int gi = 0; gi < groups.size(); ++gi) {
    for (int h = 1; h <= 6; ++h) {
      const QString household = QStringLiteral("%1%2").arg(gi + 1).arg(h, 3, 10, QLatin1Char('0'));
      const QString surname = pick(surnames);
      // Heads are 30 to 69 by calendar year. Days stop at 28 so that the date exists in every
      // month.
      const QDate headBirth(today.year() - 30 - int(rng.bounded(40)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)));
      const QString headName = surname + pick(male);
      // Name and number are fixed before both inserts because they go into 户表 and again into the
      // head's own row in 人表.
      const QString headId = identityNumber(QStringLiteral("632122"), headBirth, ++sequence * 2 + 1);
      // No columns are named, so the 15 values must follow the column order of the table.
      db.exec(QStringLiteral("INSERT INTO 户表 VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
              {groups.at(gi), household, QStringLiteral("%1号").arg(houseNumber++), headName, headId,
               QStringLiteral("TD-%1").arg(household), 2.5 + rng.bounded(60) / 10.0, double(rng.bounded(4)),
               1.0 + rng.bounded(30) / 10.0, QStringLiteral("FC-%1").arg(household), pick(structures),
               80.0 + rng.bounded(120), pick(categories), pick(industries),
               QStringLiteral("%1头（只）").arg(5 + rng.bounded(40))});
      // Adds one member to the household of the current loop pass. The school text also decides
      // the workplace: 非在校学生 gives 务农, anything else 本村学校, so it must match the text grade()
      // returns.
      auto person = [&](const QString& name, const QString& id, const QString& sex, const QString& relation,
                        const QString& education, const QString& married, const QString& school,
                        const QString& type, const QString& health) {
        db.exec(QStringLiteral("INSERT INTO 人表 (社号, 户号, 姓名, 身份证号, 性别, 与户主关系, 文化程度, 政治面貌, 民族, "
                               "婚姻状况, 工作或学习单位, 现居住地, 籍贯, 人员类型, 健康状况, 参保情况, 在校情况, 迁入类型, "
                               "迁入时间, 电话号码, 银行卡号, 备注, 更新时间) "
                               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {groups.at(gi), household, name, id, sex, relation, education,
                 rng.bounded(8) == 0 ? QStringLiteral("中共党员") : QStringLiteral("群众"), pick(nations), married,
                 school == QStringLiteral("非在校学生") ? QStringLiteral("务农") : QStringLiteral("本村学校"),
                 QStringLiteral("本村%1").arg(groups.at(gi)), QStringLiteral("青海"), type, health,
                 QStringLiteral("本地参保"), school, QStringLiteral("出生申报"), QVariant(),
                 QStringLiteral("13%1").arg(100000000 + rng.bounded(899999999)),
                 QStringLiteral("6228%1").arg(QString::number(rng.bounded(1000000000)).rightJustified(15, QLatin1Char('0'))),
                 QString(), now});
      };
      const bool poor = rng.bounded(6) == 0;
      person(headName, headId, QStringLiteral("男"), QStringLiteral("户主"), pick(educations), QStringLiteral("已婚"),
             QStringLiteral("非在校学生"), poor ? QStringLiteral("低保人员") : QStringLiteral("一般人员"),
             poor ? QStringLiteral("慢病") : QStringLiteral("健康"));
      // Going back a year and adding 0 to 699 days makes the wife at most a year older or about
      // eleven months younger than the head.
      const QDate wifeBirth = headBirth.addYears(-1).addDays(rng.bounded(700));
      person(pick(surnames) + pick(female), identityNumber(QStringLiteral("632122"), wifeBirth, ++sequence * 2),
             QStringLiteral("女"), QStringLiteral("夫妻"), pick(educations), QStringLiteral("已婚"),
             QStringLiteral("非在校学生"), QStringLiteral("一般人员"), QStringLiteral("健康"));
      const int children = int(rng.bounded(4));
      for (int c = 0; c < children; ++c) {
        // With a head of 50 the first child is 24 to 26, the second 21 to 23, the third 18 to 20.
        // With a young head the sum can reach zero or less; the floor of 1 keeps the birth in an
        // earlier calendar year, never after today.
        const int age = qMax(1, headBirth.daysTo(today) / 365 - 24 - c * 3 - int(rng.bounded(3)));
        const QDate birth(today.year() - age, 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)));
        const bool boy = rng.bounded(2) == 0;
        person(surname + pick(boy ? childMale : childFemale),
               identityNumber(QStringLiteral("632122"), birth, ++sequence * 2 + (boy ? 1 : 0)),
               boy ? QStringLiteral("男") : QStringLiteral("女"), QStringLiteral("子女"),
               age < 7 ? QStringLiteral("文盲") : age < 13 ? QStringLiteral("小学") : QStringLiteral("初中"),
               QStringLiteral("未婚"), grade(birth, today), QStringLiteral("一般人员"), QStringLiteral("健康"));
      }
    }
  }

  const QList<std::pair<double, QString>> bookings = {
      {200000, "原始资金"}, {56000, "上级拨款"}, {-12500, "支付人工工资"}, {-8600, "道路维修"},
      {15000, "集体土地承包费"}, {-3200, "办公用品"}, {-4800, "水电费"}, {9000, "项目补助"}};
  // Bookings are 30 days apart, oldest first: the first of the eight falls 240 days before today,
  // the last 30.
  for (int i = 0; i < bookings.size(); ++i)
    db.exec(QStringLiteral("INSERT INTO zj (金额, 类型, 备注, 时间) VALUES (?,?,?,?)"),
            {bookings.at(i).first, bookings.at(i).second, QString(), StoredDate(today.addDays(-30 * (bookings.size() - i)))});

  // The years in use repeat the offset of the purchase date, so the two must be changed together.
  const QList<QVariantList> assets = {
      {"办公电脑", "启天M430", "联想", "中国", StoredDate(today.addYears(-3)), 4200.0, 3.0, "村委会", "王文斌", "李建国", "办公室", 3.0, "上级配发", 6.0},
      {"激光打印机", "LaserJet 1020", "惠普", "中国", StoredDate(today.addYears(-2)), 1350.0, 1.0, "村委会", "马海燕", "李建国", "办公室", 2.0, "自购", 5.0},
      {"会议桌", "2.4米", "本地家具厂", "中国", StoredDate(today.addYears(-6)), 2600.0, 1.0, "村委会", "", "李建国", "会议室", 6.0, "自购", 10.0},
      {"太阳能路灯", "LD-60W", "光明照明", "中国", StoredDate(today.addYears(-1)), 1800.0, 24.0, "村委会", "", "韩志强", "村道", 1.0, "项目建设", 8.0}};
  for (const QVariantList& a : assets)
    db.exec(QStringLiteral("INSERT INTO capital (固定资产名称, 固定资产型号, 制造商, 国家或地区, 购买时间, 单价, 数量, 使用单位, "
                           "使用人, 管理员, 放置地点, 已使用年限, 来源, 报销年限) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            a);

  db.exec(QStringLiteral("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES (?,?,?,?)"),
          {"新农合缴费", "本月底前收齐各社新农合缴费名单，交乡镇卫生院。", now, "管理员"});
  db.exec(QStringLiteral("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES (?,?,?,?)"),
          {"低保年审", "通知低保户带户口本、身份证到村委会办理年审。", StoredDate(today.addDays(3)), "管理员"});
  db.exec(QStringLiteral("INSERT INTO bwl (标题, 内容, 日期, 人员) VALUES (?,?,?,?)"),
          {"整理档案", "把新迁入人员的证件照片补拍上传。", now, "一般用户"});
  tx.commit();
}
