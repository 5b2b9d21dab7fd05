// main() of the GUI test programs: Qt draws offscreen on one screen of the operators' size
// (1366x768), gets a private runtime folder, and one application object (with the program's
// last net under the guard) lives for the whole run.
// Test discovery runs the binary without ctest's environment, so this is set here, not there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "platform/ui/Application.h"

int main(int argc, char** argv) {
    // WKALVO_TEST_QPA=xcb draws through a real X server (xvfb-run), for screenshots.
    const QByteArray qpa = qgetenv("WKALVO_TEST_QPA");
    QTemporaryDir screenDir;
    if (qpa.isEmpty()) {
        const QString config = screenDir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        if (!screenDir.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1366,
                "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
            fprintf(stderr, "cannot write the offscreen screen's settings\n");
            return 1;
        }
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    } else {
        qputenv("QT_QPA_PLATFORM", qpa);
    }
    std::unique_ptr<QTemporaryDir> runtimeDir;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool usable =
        !runtime.isEmpty() && QDir(runtime).exists() &&
        QFile::permissions(runtime) == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    if (!usable) {
        runtimeDir = std::make_unique<QTemporaryDir>();  // made with mode 0700
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
