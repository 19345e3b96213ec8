/*
 * Converts the texts of the asset form to typed column values and writes them as rows of the table
 * capital. The field list ties the two together: its order is the order of the texts, its column
 * names become the keys of the values, and its labels name the field in an error. The writes
 * themselves are left to Database.
 */
#include "data/assets.h"

#include "data/convert.h"
#include "data/database.h"

const QList<AssetField>& AssetFields() {
  static const QList<AssetField> fields = {
      {"固定资产名称", "资产名称", "edt_capitalname"},
      {"固定资产型号", "资产型号", "edt_capitaltype"},
      {"制造商", "制造商", "edt_producer"},
      {"国家或地区", "国别", "edt_country"},
      {"购买时间", "购买日期", "edt_buydate"},
      {"单价", "单价(元)", "edt_value"},
      {"数量", "数量(件/套/台)", "edt_capitalnumber"},
      {"使用单位", "使用单位", "edt_usedbyorg"},
      {"使用人", "使用人", "edt_usedbyone"},
      {"管理员", "管理员", "edt_manager"},
      {"放置地点", "放置地点", "edt_place"},
      {"已使用年限", "已使用年限", "edt_usedyears"},
      {"来源", "资产来源", "edt_source"},
      {"报销年限", "报废年限", "edt_discardyears"},
  };
  return fields;
}

QVariantMap AssetValues(const QStringList& texts) {
  static const QStringList numbers = {"单价", "数量", "已使用年限", "报销年限"};
  QVariantMap values;
  for (int i = 0; i < AssetFields().size(); ++i) {
    const AssetField& f = AssetFields().at(i);
    // A list shorter than the fields gives empty texts for the rest. The text at index 6, " 3 ",
    // becomes 数量 = 3 as a number.
    const QString text = texts.value(i).trimmed();
    if (f.column == QStringLiteral("购买时间")) values[f.column] = DateFromText(text, f.label);
    else if (numbers.contains(f.column)) values[f.column] = NumberFromText(text, f.label);
    else values[f.column] = text;
  }
  return values;
}

qint64 AddAsset(Database& db, const QVariantMap& values) { return db.insertRow(QStringLiteral("capital"), values); }

bool UpdateAsset(Database& db, qint64 id, const QVariantMap& values, const QVariantMap& loaded) {
  return db.updateRow(QStringLiteral("capital"), id, values, loaded);
}

bool DeleteAsset(Database& db, qint64 id, const QVariantMap& loaded) {
  return db.deleteRow(QStringLiteral("capital"), id, loaded);
}
