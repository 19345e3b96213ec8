#pragma once

// The Chinese dictionary order that the registers sort by: ICU's zh_CN (pinyin), canonical forms compared
// alike, every level down to the case of letters.
#include <memory>

#include <unicode/ucol.h>

using ChineseCollatorPtr = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// A collator of the order; throws when ICU cannot open one.
ChineseCollatorPtr ChineseCollator();
