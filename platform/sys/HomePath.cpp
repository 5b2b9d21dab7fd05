/*
 * Picks the per-user folder from the environment, falling back to Qt's home folder when HOME is
 * empty.
 */
#include "platform/sys/HomePath.h"

#include <QDir>

namespace sys {

QString homePath() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty()) return QDir::fromNativeSeparators(appData);
#endif
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

}  // namespace sys
