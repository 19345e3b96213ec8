#pragma once

#include <QtGlobal>

// The BIFF8 records that the .xls writer and reader know, by their type numbers.
namespace xls {

constexpr quint16 kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDatemode = 0x0022,
                  kPrecision = 0x000E, kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
                  kBoundsheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kExtsst = 0x00FF, kDimensions = 0x0200,
                  kColinfo = 0x007D, kWindow2 = 0x023E, kLabelSst = 0x00FD, kLabel = 0x0204, kRstring = 0x00D6,
                  kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kBoolErr = 0x0205, kFormula = 0x0006,
                  kString = 0x0207, kBlank = 0x0201, kMulBlank = 0x00BE;
// The longest record body.
constexpr int kMaxRecord = 8224;
// BOF versions: BIFF8 (the Workbook stream) and BIFF5/7 (the Book stream).
constexpr quint16 kBiff8 = 0x0600, kBiff5 = 0x0500;
// BOF kinds.
constexpr quint16 kGlobals = 0x0005, kWorksheet = 0x0010;

}  // namespace xls
