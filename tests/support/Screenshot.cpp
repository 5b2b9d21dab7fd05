/*
 * Saves a picture of a widget into a folder named by the environment, when one is set.
 */
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

void screenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("WKALVO_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Pending events run first so layout and painting are current when grabbed.
    QApplication::processEvents();
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}  // namespace testsupport
