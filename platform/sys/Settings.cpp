#include "platform/sys/Settings.h"

#include <QDir>
#include <QSettings>

#include "platform/sys/HomePath.h"

namespace sys {

namespace {
QString& fileOverride() {
    static QString path;
    return path;
}
}  // namespace

QString settingEnvName(const QString& key) {
    QString name = key.toUpper();
    for (QChar& c : name)
        if (c == '/' || c == '.' || c == '-') c = '_';
    return QStringLiteral("WKALVO_") + name;
}

void setSettingsFile(const QString& path) { fileOverride() = path; }

QString settingsFile() {
    if (!fileOverride().isEmpty()) return fileOverride();
    return QDir(homePath()).filePath(QStringLiteral("wkalvo.ini"));
}

QString setting(const QString& key, const QString& defaultValue) {
    const QByteArray env = qgetenv(settingEnvName(key).toLocal8Bit().constData());
    if (!env.isNull()) return QString::fromLocal8Bit(env);
    const QString file = settingsFile();
    if (QFile::exists(file)) {
        QSettings ini(file, QSettings::IniFormat);
        if (ini.contains(key)) return ini.value(key).toString();
    }
    return defaultValue;
}

int settingInt(const QString& key, int defaultValue) {
    bool ok = false;
    const int v = setting(key, QString::number(defaultValue)).toInt(&ok);
    return ok ? v : defaultValue;
}

}  // namespace sys
