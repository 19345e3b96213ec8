/*
 * Opens ICU's collator for Chinese order and reports the version of its rules as text.
 */
#include "data/collation.h"

#include "data/error.h"

ChineseCollatorPtr ChineseCollator() {
  UErrorCode status = U_ZERO_ERROR;
  ChineseCollatorPtr collator(ucol_open("zh_CN", &status), &ucol_close);
  ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  // ICU calls do nothing once status holds a failure, so this one check covers both calls above,
  // even when ucol_open gave no collator.
  if (U_FAILURE(status)) throw Error(QStringLiteral("无法按中文顺序排序：%1").arg(QString::fromLatin1(u_errorName(status))));
  return collator;
}

QString ChineseCollationVersion() {
  // The rules of the ICU the program runs with: read once.
  static const QString ours = [] {
    UVersionInfo version;
    ucol_getVersion(ChineseCollator().get(), version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return QString::fromLatin1(text);
  }();
  return ours;
}
