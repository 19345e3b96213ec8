/*
 * Turns the [server] section of qorvale.ini into checked connection settings and writes such
 * settings back in the same format. On reading, the whole text is parsed into a map by section and
 * key, then the values are checked in turn and the first problem is thrown as an Error naming the
 * file. On writing, the text goes to a temporary file beside the target, which is then renamed
 * over it. The quoting done on writing and the unquoting in the parser must change together.
 */
#include "data/serversettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "data/error.h"
#include "data/files.h"

// For village xihe and role 管理员 this gives xihe_管理员.
QString ServerSettings::serverRole(const QString& role) const { return village + QLatin1Char('_') + role; }

// Gives an empty string for a usable code, else a message without a final stop, so that a caller
// can set it into its own sentence.
QString VillageCodeProblem(const QString& code) {
  static const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9_]{0,39}$"));
  if (form.match(code).hasMatch()) return QString();
  return QStringLiteral("村代码“%1”不能使用：只能由小写英文字母、数字和“_”组成，以字母开头，最多 40 个字符").arg(code);
}

namespace {

// A value as the file holds it: in double quotes (with \" and \\ inside) when it has a character the
// format gives a meaning (, ; " \ or blanks at its ends), else as it is.
QString iniValue(const QString& value) {
  // The first character may not be "=", but a later one may, since the parser splits a line at its
  // first "=": a=b stays bare, =b is quoted.
  static const QRegularExpression plain(QStringLiteral("^[^,;\"\\\\=\\s](?:[^,;\"\\\\]*[^,;\"\\\\\\s])?$"));
  if (value.isEmpty() || plain.match(value).hasMatch()) return value;
  QString quotedValue = value;
  // Backslashes are doubled first; the other way round, the backslash added before a quote would
  // be doubled too. C:\ca becomes "C:\\ca".
  quotedValue.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + quotedValue + QLatin1Char('"');
}

// The [section] key=value lines of the file, by section and key. A line that is none of them, a key or a
// section given twice is an error naming the line. A value may be quoted (see iniValue); an unquoted one
// ends at ";" (a comment) and is trimmed.
QMap<QString, QMap<QString, QString>> parseIni(const QString& text, const QString& shown) {
  QMap<QString, QMap<QString, QString>> out;
  // Keys above the first heading are kept under this empty name, which ReadServerSettings does not
  // look up.
  QString section;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int n = 0; n < lines.size(); ++n) {
    const QString line = lines.at(n).trimmed();
    auto fault = [&](const QString& what) { return Error(QStringLiteral("“%1”第%2行%3。").arg(shown, QString::number(n + 1), what)); };
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      if (!line.endsWith(QLatin1Char(']'))) throw fault(QStringLiteral("的节名缺少“]”"));
      section = line.mid(1, line.size() - 2).trimmed();
      if (out.contains(section)) throw fault(QStringLiteral("：节 [%1] 出现了两次").arg(section));
      // Entered while still empty, so that a repeated heading is caught even when the first had no
      // keys.
      out.insert(section, {});
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Catches both a line without "=" (-1) and one with no name before it (0).
    if (eq <= 0) throw fault(QStringLiteral("不是“名称=值”的格式"));
    const QString key = line.left(eq).trimmed();
    QString rest = line.mid(eq + 1).trimmed(), value;
    if (rest.startsWith(QLatin1Char('"'))) {
      qsizetype i = 1;
      // A backslash passes the next character through as it is, so "a\"b" reads as a"b. Without a
      // closing quote, i ends at rest.size(), which is the error below.
      for (; i < rest.size() && rest.at(i) != QLatin1Char('"'); ++i) {
        if (rest.at(i) == QLatin1Char('\\') && i + 1 < rest.size()) ++i;
        value += rest.at(i);
      }
      if (i >= rest.size()) throw fault(QStringLiteral("的值缺少结尾的引号"));
      const QString after = rest.mid(i + 1).trimmed();
      if (!after.isEmpty() && !after.startsWith(QLatin1Char(';'))) throw fault(QStringLiteral("的引号之后还有内容"));
    } else {
      value = rest.section(QLatin1Char(';'), 0, 0).trimmed();
    }
    if (out.value(section).contains(key)) throw fault(QStringLiteral("：“%1”出现了两次").arg(key));
    out[section].insert(key, value);
  }
  return out;
}

}  // namespace

std::optional<ServerSettings> ReadServerSettings(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("qorvale.ini"));
  const QString shown = QDir::toNativeSeparators(path);
  const FileKind kind = KindOf(path);
  if (kind == FileKind::Missing) return std::nullopt;
  // Anything else at the name is a mistake to be said, never a reason to use the file instead.
  if (kind != FileKind::File) throw Error(QStringLiteral("“%1”是%2，不是设置文件。请删去它，或换成普通文件。").arg(shown, KindName(kind)));
  QByteArray bytes;
  try {
    bytes = ReadRegularFile(path, 64 * 1024);
  } catch (const Error& e) {
    throw Error(QStringLiteral("无法读取“%1”：%2").arg(shown, e.text()));
  }
  // Without a [server] section this map is empty, and host is then reported missing.
  const QMap<QString, QString> ini = parseIni(QString::fromUtf8(bytes), shown).value(QStringLiteral("server"));
  for (auto it = ini.cbegin(); it != ini.cend(); ++it)
    if (it.key().contains(QStringLiteral("password"), Qt::CaseInsensitive))
      throw Error(QStringLiteral("“%1”中不能保存密码：请删去“%2”一行，登录时输入密码。").arg(shown, it.key()));
  // An empty value counts as missing: "host=" fails just as no host line does.
  auto required = [&](const char* key) {
    const QString value = ini.value(QLatin1String(key));
    if (value.isEmpty()) throw Error(QStringLiteral("“%1”的 [server] 中缺少“%2”。").arg(shown, QLatin1String(key)));
    return value;
  };
  ServerSettings s;
  s.host = required("host");
  s.database = required("database");
  s.village = required("village");
  if (const QString problem = VillageCodeProblem(s.village); !problem.isEmpty())
    throw Error(QStringLiteral("“%1”中的 village：%2。").arg(shown, problem));
  bool ok = true;
  // The default applies only when the key is absent; an empty "port=" reaches toInt, fails and is
  // refused.
  const QString port = ini.value(QStringLiteral("port"), QStringLiteral("5432"));
  s.port = port.toInt(&ok);
  if (!ok || s.port <= 0 || s.port > 65535) throw Error(QStringLiteral("“%1”中的 port“%2”不是端口号。").arg(shown, port));
  s.sslmode = ini.value(QStringLiteral("sslmode"));
  static const QStringList modes = {"", "disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  if (!modes.contains(s.sslmode))
    throw Error(QStringLiteral("“%1”中的 sslmode“%2”无效，可用 disable、require、verify-ca 或 verify-full。").arg(shown, s.sslmode));
  // A relative name is replaced by the joined path, so settings read here and written back carry
  // that path.
  s.sslrootcert = ini.value(QStringLiteral("sslrootcert"));
  // A CA file named relative to the program folder.
  if (!s.sslrootcert.isEmpty() && QFileInfo(s.sslrootcert).isRelative()) s.sslrootcert = QDir(folder).filePath(s.sslrootcert);
  return s;
}

QString ServerIniText(const ServerSettings& settings) {
  // One arg call with all four values fills the places in a single pass, so a "%3" inside a host
  // is not replaced.
  QString ini = QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nvillage=%4\n")
                    .arg(iniValue(settings.host), QString::number(settings.port), iniValue(settings.database), iniValue(settings.village));
  if (!settings.sslmode.isEmpty()) ini += QStringLiteral("sslmode=%1\n").arg(iniValue(settings.sslmode));
  if (!settings.sslrootcert.isEmpty()) ini += QStringLiteral("sslrootcert=%1\n").arg(iniValue(settings.sslrootcert));
  return ini;
}

// The file is made anew from the settings: comments and other keys in an existing one are not
// carried over.
void WriteServerIni(const QString& folder, const ServerSettings& settings) {
  const QString ini = QDir(folder).filePath(QStringLiteral("qorvale.ini"));
  if (const FileKind kind = KindOf(ini); kind != FileKind::Missing && kind != FileKind::File)
    throw Error(QStringLiteral("无法写入“%1”：那里是%2").arg(QDir::toNativeSeparators(ini), KindName(kind)));
  const QString temp = ini + QStringLiteral(".新-") + QString::number(QDateTime::currentMSecsSinceEpoch());
  try {
    WriteNewFile(temp, ServerIniText(settings).toUtf8());
    ReplaceByRename(temp, ini);
  } catch (const Error& e) {
    // Reached when either step fails, so a half-written temporary file is cleared as well.
    RemovePath(temp);
    throw Error(QStringLiteral("无法写入“%1”：%2").arg(QDir::toNativeSeparators(ini), e.text()));
  }
}
