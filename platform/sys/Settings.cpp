#include "platform/sys/Settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>

#include "platform/sys/HomePath.h"

namespace sys {

namespace {
QString& fileOverride() {
    static QString path;
    return path;
}

// A key is "section/name"; each part is a word of letters, digits, "_", "-" or ".".
bool isKeyPart(const QString& part) {
    if (part.isEmpty()) return false;
    for (const QChar c : part)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    return true;
}

bool isKey(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('/'));
    return parts.size() == 2 && isKeyPart(parts[0]) && isKeyPart(parts[1]);
}

// Says once per run, on standard error, that a line of the file means nothing to us, so a
// setting written the wrong way is not silently left at its default.
void reportLine(const QString& file, int number, const QString& line) {
    static QSet<QString> reported;
    static QMutex mutex;
    const QString id =
        file + QLatin1Char('\n') + QString::number(number) + QLatin1Char('\n') + line;
    {
        QMutexLocker lock(&mutex);
        if (reported.contains(id)) return;
        reported.insert(id);
    }
    qWarning().noquote() << QStringLiteral(
                                "%1, linia %2: \"%3\" nu este inteleasa si nu se ia in seama; "
                                "se scrie \"sectiune/cheie=valoare\" sau, sub \"[sectiune]\", "
                                "\"cheie=valoare\".")
                                .arg(QDir::toNativeSeparators(file))
                                .arg(number)
                                .arg(line);
}

// The value of key ("section/name") in the INI file, taken literally: QSettings would split a
// value at commas, cut it at a semicolon and eat backslashes, which breaks passwords and
// Windows paths. Blanks around names and values are dropped. A setting is written either as
// "section/name=value" outside any section or as "name=value" under "[section]". Lines starting
// with ";" or "#" are comments; section and name are matched without regard to case; the last
// line for a key wins. False when the key is not there.
bool iniValue(const QString& file, const QString& key, QString* value) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);  // a BOM left by Windows editors
    QString section;
    bool found = false;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            if (!section.isEmpty() && !isKeyPart(section)) reportLine(file, i + 1, line);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        const QString name = eq < 0 ? QString() : line.left(eq).trimmed();
        const QString fullKey = section.isEmpty() ? name : section + QLatin1Char('/') + name;
        if (!isKey(fullKey)) {
            reportLine(file, i + 1, line);
            continue;
        }
        if (fullKey.compare(key, Qt::CaseInsensitive) != 0) continue;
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
