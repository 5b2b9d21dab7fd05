#include "platform/sys/StartUpCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/sys/HomePath.h"
#include "platform/sys/Os.h"

namespace sys {

namespace {

// visited holds the real paths of the folders on the way down, so a link that points back up
// cannot make the copy run forever.
void copyFolder(const QDir& from, const QDir& to, QStringList& visited) {
    const QString real = QFileInfo(from.path()).canonicalFilePath();
    if (visited.contains(real)) return;
    visited << real;
    const QFileInfoList entries = from.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString dest = to.filePath(entry.fileName());
        if (entry.isDir()) {
            // A folder that cannot be made (a file holds its name, say) is passed over with its
            // contents, and the start goes on: what stands in the home folder is left as it is.
            if (QDir().mkpath(dest)) copyFolder(QDir(entry.filePath()), QDir(dest), visited);
            continue;
        }
        if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink()) continue;
        // A pipe or device would block the start or copy without end.
        if (entry.exists() && !entry.isFile())
            throw IoError(QStringLiteral("Nu se poate copia \"%1\": nu este un fisier obisnuit")
                              .arg(QDir::toNativeSeparators(entry.filePath())));
        QFile file(entry.filePath());
        if (!file.copy(dest))
            throw IoError(QStringLiteral("Nu se poate copia \"%1\" in \"%2\": %3")
                              .arg(QDir::toNativeSeparators(entry.filePath()),
                                   QDir::toNativeSeparators(dest), file.errorString()));
    }
    visited.removeLast();
}

}  // namespace

void copyTreeWithoutOverwriting(const QString& source, const QString& target) {
    const QFileInfo src(source);
    if (!src.isDir()) return;
    if (!QDir().mkpath(target))
        throw IoError(QStringLiteral("Nu se poate crea folderul \"%1\"")
                          .arg(QDir::toNativeSeparators(target)));
    QStringList visited;
    copyFolder(QDir(source), QDir(target), visited);
}

void runStartUpCopy() {
    const QString exeDir = QFileInfo(executablePath()).absolutePath();
    copyTreeWithoutOverwriting(QDir(exeDir).filePath(QStringLiteral("StartUp")), homePath());
}

}  // namespace sys
