#include "data/serversettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include "data/error.h"

QString ServerSettings::serverRole(const QString& role) const { return village + QLatin1Char('_') + role; }

QString VillageCodeProblem(const QString& code) {
  static const QRegularExpression form(QStringLiteral("^[a-z][a-z0-9_]{0,39}$"));
  if (form.match(code).hasMatch()) return QString();
  return QStringLiteral("村代码“%1”不能使用：只能由小写英文字母、数字和“_”组成，以字母开头，最多 40 个字符").arg(code);
}

std::optional<ServerSettings> ReadServerSettings(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("qorvale.ini"));
  if (!QFileInfo(path).isFile()) return std::nullopt;
  const QString shown = QDir::toNativeSeparators(path);
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) throw Error(QStringLiteral("无法读取“%1”，请检查文件格式。").arg(shown));
  ini.beginGroup(QStringLiteral("server"));
  for (const QString& key : ini.allKeys())
    if (key.contains(QStringLiteral("password"), Qt::CaseInsensitive))
      throw Error(QStringLiteral("“%1”中不能保存密码：请删去“%2”一行，登录时输入密码。").arg(shown, key));
  auto required = [&](const char* key) {
    const QString value = ini.value(QLatin1String(key)).toString().trimmed();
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
  s.port = ini.value(QStringLiteral("port"), 5432).toInt(&ok);
  if (!ok || s.port <= 0 || s.port > 65535)
    throw Error(QStringLiteral("“%1”中的 port“%2”不是端口号。").arg(shown, ini.value(QStringLiteral("port")).toString()));
  s.sslmode = ini.value(QStringLiteral("sslmode")).toString().trimmed();
  static const QStringList modes = {"", "disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
  if (!modes.contains(s.sslmode))
    throw Error(QStringLiteral("“%1”中的 sslmode“%2”无效，可用 disable、require、verify-ca 或 verify-full。").arg(shown, s.sslmode));
  s.sslrootcert = ini.value(QStringLiteral("sslrootcert")).toString().trimmed();
  // A CA file named relative to the program folder.
  if (!s.sslrootcert.isEmpty() && QFileInfo(s.sslrootcert).isRelative()) s.sslrootcert = QDir(folder).filePath(s.sslrootcert);
  return s;
}

QString ServerIniText(const ServerSettings& settings) {
  QString ini = QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nvillage=%4\n").arg(settings.host).arg(settings.port).arg(settings.database, settings.village);
  if (!settings.sslmode.isEmpty()) ini += QStringLiteral("sslmode=%1\n").arg(settings.sslmode);
  if (!settings.sslrootcert.isEmpty()) ini += QStringLiteral("sslrootcert=%1\n").arg(settings.sslrootcert);
  return ini;
}
