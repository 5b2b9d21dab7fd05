// A file written through a symbolic link: the file the link points to takes the new bytes,
// whether it exists yet or not, and the link stays. (Failures, permissions and what is left
// beside the file are checked through the PDF save and the CSV export.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/sys/ReplacingFile.h"

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                  QDir::NoDotAndDotDot);
}

TEST(ReplacingFile, ThroughALinkReplacesTheFileItPointsTo) {
    struct Case {
        const char* name;
        bool older;
    };
    const Case cases[] = {{"to an older file", true}, {"to no file yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        // The file lives in another folder than the link, as a link's file may.
        ASSERT_TRUE(QDir(tmp.path()).mkdir("files"));
        const QString file = tmp.filePath("files/export.csv");
        const QString link = tmp.filePath("export.csv");
        const QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QFile::Permissions before;
        if (c.older) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("older");
            f.close();
            ASSERT_TRUE(f.setPermissions(permissions));
            before = QFile::permissions(file);
        }
        ASSERT_TRUE(QFile::link(file, link));

        sys::ReplacingFile out(link);
        out.write("new ");
        out.write(QByteArray("bytes"));
        out.commit();

        EXPECT_EQ(read(file), "new bytes");
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), file);
        if (c.older) {
            EXPECT_EQ(QFile::permissions(file), before);
        }
        EXPECT_EQ(entries(tmp.path()), (QStringList{"export.csv", "files"}));
        EXPECT_EQ(entries(tmp.filePath("files")), QStringList{"export.csv"});
    }
}

}  // namespace
