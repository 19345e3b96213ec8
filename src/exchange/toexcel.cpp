#include "exchange/toexcel.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include "data/convert.h"
#include "data/dataset.h"
#include "data/error.h"
#include "exchange/xlswriter.h"
#include "widgets/busycursor.h"
#include "widgets/dialogs.h"

QSet<int> ExportTextColumns(const QString& table, const QStringList& fields) {
  QStringList text;
  if (table == QStringLiteral("人表"))
    text = {QStringLiteral("身份证号"), QStringLiteral("电话号码"), QStringLiteral("银行卡号")};
  else if (table == QStringLiteral("户表"))
    text = {QStringLiteral("身份证号"), QStringLiteral("土地证编号"), QStringLiteral("房屋产权证编号")};
  const bool all = table.startsWith(QStringLiteral("户事_")) || table.startsWith(QStringLiteral("人事_"));
  QSet<int> out;
  for (int i = 0; i < fields.size(); ++i)
    if (all || text.contains(fields.at(i))) out.insert(i);
  return out;
}

QString ExportDataSet(const QString& path, DataSet& data, const QSet<int>& textColumns) {
  const int rows = data.recordCount();
  WriteXls(path, data.fieldNames(), rows, [&](const std::function<void(const QVariantList&)>& each) { data.forEachRow(each); },
           textColumns);
  // The text is made in a pass of its own, once the workbook's buffers are gone, so that the two are
  // never held together.
  QString text;
  for (const QString& f : data.fieldNames()) text += f + QLatin1Char('\t');
  text += QStringLiteral("\r\n");
  int done = 0;
  data.forEachRow([&](const QVariantList& row) {
    // Once a hundred rows show how long a line is, the text takes its room for all rows at once
    // instead of doubling as it grows.
    if (++done == 100) text.reserve(qsizetype(double(text.size()) / done * rows * 1.1) + 1024);
    for (const QVariant& v : row) {
      text += DisplayText(v);
      text += QLatin1Char('\t');
    }
    text += QStringLiteral("\r\n");
  });
  return text;
}

void ToExcel(QWidget* parent, const AppContext& ctx, const QString& suggested, DataSet& data, const QSet<int>& textColumns) {
  const QString chosen = ctx.dialogs->saveFileName(parent, QStringLiteral("导出到Excel文件"), suggested,
                                                   QStringLiteral("Excel文件(*.xls)"));
  if (chosen.isEmpty()) return;
  // The name that is written: ".xls" is added unless the name ends in exactly that.
  const QString path = chosen.endsWith(QStringLiteral(".xls")) ? chosen : chosen + QStringLiteral(".xls");
  if (QFile::exists(path) &&
      !ctx.dialogs->ask(parent, QStringLiteral("询问"), QStringLiteral("该文件已经存在，要覆盖吗？"), Dialogs::Buttons::YesNo))
    return;

  {
    BusyCursor busy;
    // Refused before anything is written when the rows do not fit one sheet.
    const QString text = ExportDataSet(path, data, textColumns);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    data.last();
  }
  ctx.dialogs->show(parent, Dialogs::Kind::Information, QStringLiteral("系统提示"), QStringLiteral("数据导出完毕！"));
}
