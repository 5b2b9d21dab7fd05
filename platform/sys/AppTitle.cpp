/*
 * Derives the program's title from the path of its own executable, without any stored setting.
 */
#include "platform/sys/AppTitle.h"

#include "platform/sys/Os.h"

namespace sys {

QString applicationTitleFor(const QString& executablePath) {
    // A missing separator gives -1, so slash + 1 is 0 and a bare file name is used whole.
    const qsizetype slash =
        std::max(executablePath.lastIndexOf('/'), executablePath.lastIndexOf('\\'));
    QString name = executablePath.mid(slash + 1);
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0) name.truncate(dot);
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle() { return applicationTitleFor(executablePath()); }

}  // namespace sys
