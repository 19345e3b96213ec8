#pragma once

// The Chinese dictionary order that the registers sort by: ICU's zh_CN (pinyin), canonical forms compared
// alike, every level down to the case of letters. The same rules of the same ICU version sort alike
// wherever they run: in the program, and in a server's ICU collation of that version.
#include <memory>

#include <QString>

#include <unicode/ucol.h>

using ChineseCollatorPtr = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// A collator of the order; throws when ICU cannot open one.
ChineseCollatorPtr ChineseCollator();
// The version of ICU's rules for the order, as a server reports its collation's ("153.120.42").
QString ChineseCollationVersion();
// The name of a server's collation of the order, and the locale it is made with.
inline constexpr char16_t kChineseCollation[] = u"中文";
inline constexpr char kChineseIcuLocale[] = "zh-CN-u-kk";
