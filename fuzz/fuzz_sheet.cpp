// libFuzzer target for the spreadsheet readers: the input is written to a file and read as a
// workbook. A damaged input must end with an Error, never with a crash, a hang or unbounded memory.
// Built twice, as fuzz_xls and fuzz_xlsx: the first bytes are forced to the format's signature so
// that the fuzzer spends its time inside one reader.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <QByteArray>
#include <QString>

#include "data/error.h"
#include "exchange/sheetreader.h"

#ifdef FUZZ_XLSX
static const char kSignature[] = "PK\x03\x04";
static const int kSignatureSize = 4;
#else
static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
static const int kSignatureSize = 8;
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString path = QStringLiteral("/tmp/qorvale-fuzz-%1.bin").arg(getpid());
  QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (bytes.size() < kSignatureSize) return 0;
  std::memcpy(bytes.data(), kSignature, kSignatureSize);
  FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
  std::fclose(f);
  try {
    qsizetype cells = 0;
    ReadSheetRows(path, [&](int, const QStringList& row) {
      cells += row.size();
      return true;
    });
  } catch (const Error&) {
  }
  return 0;
}
