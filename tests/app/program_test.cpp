// The program block started as a process: the start-up copy runs first, before anything needs
// a display; without a display the program stops with a clear message instead of a Qt abort;
// a folder that cannot be made is passed over; a file that cannot be copied stops the start
// naming it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class ProgramStart : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("bin/StartUp/sunete")));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("home")));
        exe = tmp.filePath("bin/wKalvo");
        ASSERT_TRUE(QFile::copy(WKALVO_EXE, exe));
        write(tmp.filePath("bin/StartUp/beepOK.mp3"), "ok");
        write(tmp.filePath("bin/StartUp/.vyrmob.json"), "hidden");
        write(tmp.filePath("bin/StartUp/sunete/beepERR.mp3"), "err");
        write(tmp.filePath("home/beepOK.mp3"), "operator's");
    }
    static void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs the program without any display.
    int run(QString* errors) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("HOME", tmp.filePath("home"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(exe, {});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        *errors = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    QTemporaryDir tmp;
    QString exe;
};

#ifdef Q_OS_LINUX
TEST_F(ProgramStart, CopiesStartUpThenStopsClearlyWithoutADisplay) {
    QString errors;
    EXPECT_EQ(run(&errors), 1);
    EXPECT_TRUE(errors.contains("niciun ecran")) << errors.toStdString();
    EXPECT_EQ(read(tmp.filePath("home/beepOK.mp3")), "operator's");
    EXPECT_EQ(read(tmp.filePath("home/.vyrmob.json")), "hidden");
    EXPECT_EQ(read(tmp.filePath("home/sunete/beepERR.mp3")), "err");
}

// A file in the home folder where a start-up folder should go: the folder is passed over and the
// start goes on (here to the missing display), with everything else copied.
TEST_F(ProgramStart, AFolderThatCannotBeMadeDoesNotStopTheStart) {
    write(tmp.filePath("home/sunete"), "operator's file");
    QString errors;
    EXPECT_EQ(run(&errors), 1);
    EXPECT_TRUE(errors.contains("niciun ecran")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("sunete")) << errors.toStdString();
    EXPECT_EQ(read(tmp.filePath("home/sunete")), "operator's file");
    EXPECT_EQ(read(tmp.filePath("home/.vyrmob.json")), "hidden");
}

TEST_F(ProgramStart, AFileThatCannotBeCopiedIsNamed) {
    ASSERT_TRUE(QFile::link(tmp.filePath("nowhere"), tmp.filePath("bin/StartUp/beepGata.mp3")));
    QString errors;
    EXPECT_EQ(run(&errors), 1);
    EXPECT_TRUE(errors.contains("beepGata.mp3")) << errors.toStdString();
}
#endif

}  // namespace
