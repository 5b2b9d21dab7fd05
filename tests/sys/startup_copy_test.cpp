// The start-up copy seeds the home folder from "StartUp": recursively, hidden entries included,
// never overwriting; a folder it cannot make is passed over, and a file it cannot copy stops the
// start with its name in the message.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/sys/StartUpCopy.h"

namespace {

// Makes the parent folders first. An ASSERT failing in a void helper ends only the helper; the
// test goes on.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

QByteArray read(const QString& path) {
    QFile f(path);
    // "<missing>" makes an absent file compare unequal to any expected content.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// SetUp does not create source (tmp/app/StartUp), so a test that writes nothing there sees the
// case with no StartUp folder; home always exists.
class StartUpCopy : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        source = tmp.filePath("app/StartUp");
        home = tmp.filePath("home");
        ASSERT_TRUE(QDir().mkpath(home));
    }
    QStringList homeEntries() const {
        // Hidden is included so that dot files and dot folders count among the entries.
        return QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir tmp;
    QString source, home;
};

TEST_F(StartUpCopy, WithoutAStartUpFolderNothingHappens) {
    EXPECT_NO_THROW(sys::copyTreeWithoutOverwriting(source, home));
    EXPECT_TRUE(homeEntries().isEmpty());
}

TEST_F(StartUpCopy, CopiesNestedAndHiddenEntriesAndKeepsExistingFiles) {
    write(source + "/beepOK.mp3", "ok-sound");
    write(source + "/vyrmob.json", "from deployment");
    write(source + "/.hidden", "dot file");
    write(source + "/.config/wkalvo/settings.ini", "nested hidden");
    write(source + "/sounds/extra/beepGata.mp3", "deep");
    // An empty folder must still be made in home.
    QDir().mkpath(source + "/empty");
    // Already in home, so the copy must leave the operator's text.
    write(home + "/vyrmob.json", "operator's own");

    sys::copyTreeWithoutOverwriting(source, home);

    EXPECT_EQ(read(home + "/beepOK.mp3"), "ok-sound");
    EXPECT_EQ(read(home + "/vyrmob.json"), "operator's own");
    EXPECT_EQ(read(home + "/.hidden"), "dot file");
    EXPECT_EQ(read(home + "/.config/wkalvo/settings.ini"), "nested hidden");
    EXPECT_EQ(read(home + "/sounds/extra/beepGata.mp3"), "deep");
    EXPECT_TRUE(QFileInfo(home + "/empty").isDir());
}

TEST_F(StartUpCopy, RunningTwiceChangesNothing) {
    write(source + "/a/b.txt", "first");
    sys::copyTreeWithoutOverwriting(source, home);
    // The changed source file must not overwrite the copy made by the first run.
    write(source + "/a/b.txt", "second");
    sys::copyTreeWithoutOverwriting(source, home);
    EXPECT_EQ(read(home + "/a/b.txt"), "first");
}

TEST_F(StartUpCopy, AFileThatCannotBeCopiedStopsWithItsName) {
    write(source + "/good.txt", "fine");
    QDir().mkpath(source);
    // A link to a path that does not exist, so reading its file fails and the error must name
    // broken.wav.
    ASSERT_TRUE(QFile::link(tmp.filePath("nowhere"), source + "/broken.wav"));
    try {
        sys::copyTreeWithoutOverwriting(source, home);
        // Reached only when the copy returned without throwing.
        FAIL() << "no error";
    } catch (const sys::IoError& e) {
        EXPECT_TRUE(e.message().contains("broken.wav")) << e.message().toStdString();
    }
}

// A file standing where a folder should be made: that folder and its contents are passed over,
// the file is left as it is, and everything around it is still copied.
TEST_F(StartUpCopy, AFolderThatCannotBeMadeIsPassedOver) {
    write(source + "/a.txt", "before");
    write(source + "/sounds/beepERR.mp3", "err");
    write(source + "/sounds/deep/beepOK.mp3", "ok");
    write(source + "/z/beepGata.mp3", "gata");
    // A file named sounds blocks the sounds folder, so nothing under source/sounds is copied, at
    // any depth.
    write(home + "/sounds", "a file where the folder should go");

    EXPECT_NO_THROW(sys::copyTreeWithoutOverwriting(source, home));

    EXPECT_EQ(read(home + "/sounds"), "a file where the folder should go");
    EXPECT_EQ(read(home + "/a.txt"), "before");
    EXPECT_EQ(read(home + "/z/beepGata.mp3"), "gata");
    // Only a.txt, the untouched sounds file and z are in home: nothing from the skipped folder
    // lands elsewhere.
    EXPECT_EQ(homeEntries(), (QStringList{"a.txt", "sounds", "z"}));
}

TEST_F(StartUpCopy, AFolderLinkedBackUpIsCopiedOnce) {
    write(source + "/a/f.txt", "x");
    // a/loop leads back to source itself; the copy must finish and still copy a/f.txt.
    ASSERT_TRUE(QFile::link(source, source + "/a/loop"));
    EXPECT_NO_THROW(sys::copyTreeWithoutOverwriting(source, home));
    EXPECT_EQ(read(home + "/a/f.txt"), "x");
}

}  // namespace
