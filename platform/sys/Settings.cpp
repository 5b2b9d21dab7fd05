#include "platform/sys/Settings.h"

#include <QDir>
#include <QFile>

#include "platform/sys/HomePath.h"

namespace sys {

namespace {
QString& fileOverride() {
    static QString path;
    return path;
}

// The value of key ("section/name") in the INI file, taken literally: QSettings would split a
// value at commas, cut it at a semicolon and eat backslashes, which breaks passwords and
// Windows paths. Lines starting with ";" or "#" are comments; section and name are matched
// without regard to case; the last line for a key wins. False when the key is not there.
bool iniValue(const QString& file, const QString& key, QString* value) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);  // a BOM left by Windows editors
    const qsizetype slash = key.lastIndexOf('/');
    const QString wantSection = slash < 0 ? QString() : key.left(slash);
    const QString wantName = key.mid(slash + 1);
    QString section;
    bool found = false;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) continue;
        if (section.compare(wantSection, Qt::CaseInsensitive) != 0) continue;
        if (line.left(eq).trimmed().compare(wantName, Qt::CaseInsensitive) != 0) continue;
        *value = line.mid(eq + 1).trimmed();
        found = true;
    }
    return found;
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
    QString fromFile;
    if (iniValue(settingsFile(), key, &fromFile)) return fromFile;
    return defaultValue;
}

int settingInt(const QString& key, int defaultValue) {
    bool ok = false;
    const int v = setting(key, QString::number(defaultValue)).toInt(&ok);
    return ok ? v : defaultValue;
}

}  // namespace sys
