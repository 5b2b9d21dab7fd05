// The shell and the sleeper: tests see what would be started and how long the program would
// sleep. The PDF print command comes from a setting and every argument stays one argument.
#include "platform/sys/Shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "platform/sys/Os.h"
#include "platform/sys/Settings.h"
#include "platform/sys/Wait.h"
#include "tests/support/CaseNames.h"
#include "tests/support/SysFakes.h"

namespace {

// Points the settings at a file that does not exist and clears WKALVO_PRINT_PDF_COMMAND, so the
// print command comes only from the built-in default or what a test sets.
class PrintCommand : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        sys::setSettingsFile(tmp.filePath("none.ini"));
        qunsetenv("WKALVO_PRINT_PDF_COMMAND");
    }
    void TearDown() override {
        qunsetenv("WKALVO_PRINT_PDF_COMMAND");
        sys::setSettingsFile(QString());
    }
    QTemporaryDir tmp;
};

// Spaces, quotes and a ";" in the path: any splitting or shell parsing of it would change the
// argument lists compared below.
const QString kPdf =
    QStringLiteral("/home/op/Facturi \"2024\"/BrindalLD_Fact_2024-06-13_nr_7; rm x.pdf");

TEST_F(PrintCommand, DefaultStartsTheSpoolerWithThePathAsOneArgument) {
    // Starts made while the recorder exists are read back from shell.calls.
    testsupport::RecordingShell shell;
    sys::printPdf(kPdf);
    // ASSERT so that calls[0] below is never read from an empty list.
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_EQ(shell.calls[0].action, "start");
#ifdef Q_OS_WIN
    EXPECT_EQ(shell.calls[0].program, "AcroRd32.exe");
    EXPECT_EQ(shell.calls[0].arguments, QStringList({"/t", kPdf}));
#else
    EXPECT_EQ(shell.calls[0].program, "lp");
    EXPECT_EQ(shell.calls[0].arguments, QStringList({kPdf}));
#endif
}

// A print-command setting and the argument list expected from it.
struct CommandCase {
    const char* setting;
    QStringList expected;  // "%f" stands for the PDF's path
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << "setting \"" << c.setting << "\" gives";
    for (const QString& word : c.expected) *os << " [" << word.toStdString() << ']';
}

class ConfiguredPrintCommand : public PrintCommand,
                               public testing::WithParamInterface<CommandCase> {};

TEST_P(ConfiguredPrintCommand, SplitsTheSettingAndPlacesThePath) {
    // With the INI missing, the environment variable is the only source of the setting.
    qputenv("WKALVO_PRINT_PDF_COMMAND", GetParam().setting);
    QStringList expected = GetParam().expected;
    // The path replaces "%f" even inside a word: "--print=%f" becomes "--print=" followed by the
    // whole of kPdf.
    for (QString& w : expected) w.replace("%f", kPdf);
    EXPECT_EQ(sys::pdfPrintCommand(kPdf), expected);
}

// Words are split at blanks outside double quotes and the quotes are dropped; {file} is replaced
// wherever it stands, a setting without it gets the path appended as the last argument, and a
// blank setting gives the platform default.
INSTANTIATE_TEST_SUITE_P(
    Settings, ConfiguredPrintCommand,
    testing::Values(CommandCase{"lp -d \"Office Printer\" {file}",
                                {"lp", "-d", "Office Printer", "%f"}},
                    CommandCase{"\"/opt/My Reader/reader\" --print={file} --silent",
                                {"/opt/My Reader/reader", "--print=%f", "--silent"}},
                    CommandCase{"lpr -P office", {"lpr", "-P", "office", "%f"}},  // path added last
                    // blank: the default
                    CommandCase{"   ",
                                {
#ifdef Q_OS_WIN
                                    "AcroRd32.exe", "/t",
#else
                                    "lp",
#endif
                                    "%f"}}),
    [](const testing::TestParamInfo<CommandCase>& info) {
        return testsupport::caseName(info.index, info.param.setting);
    });

TEST(Shell, OpenAndSleepAreRecorded) {
    testsupport::RecordingShell shell;
    testsupport::RecordingSleeper sleeper;
    sys::shell().open("/tmp/a b.pdf");
    // The recorded sleeper keeps the 3000 ms in sleeper.sleeps.
    sys::sleepMs(3000);
    ASSERT_EQ(shell.calls.size(), 1);
    EXPECT_EQ(shell.calls[0].action, "open");
    EXPECT_EQ(shell.calls[0].program, "/tmp/a b.pdf");
    EXPECT_EQ(sleeper.sleeps, QList<int>({3000}));
}

// The real pause between print jobs is a wait: it ticks the window layer's hook meanwhile.
TEST(Shell, ThePauseTicks) {
    int argc = 1;
    char name[] = "sys_test";
    char* argv[] = {name, nullptr};
    // No recording sleeper is in place here, so sleepMs makes the real 450 ms pause.
    QCoreApplication app(argc, argv);
    int ticks = 0;
    sys::setWaitHook([&] { ++ticks; });
    sys::sleepMs(450);
    // The hook captured the local ticks by reference, so it is cleared before ticks goes out of
    // scope.
    sys::setWaitHook({});
    EXPECT_GT(ticks, 0);
}

TEST(Os, SignInRequiresTlsOnlyOnWindows) {
#ifdef Q_OS_WIN
    EXPECT_TRUE(sys::requireTlsForSignIn());
#else
    EXPECT_FALSE(sys::requireTlsForSignIn());
#endif
}

#ifdef Q_OS_LINUX
TEST(Os, WithoutADisplayTheReasonIsGiven) {
    // The three values are saved so the end of the test can restore the display environment the
    // run had.
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM"), display = qgetenv("DISPLAY"),
                     wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    // With no platform and no display variable set, the message names DISPLAY.
    EXPECT_TRUE(sys::displayProblem().contains("DISPLAY"));
    qputenv("DISPLAY", ":0");
    EXPECT_TRUE(sys::displayProblem().isEmpty());
    qunsetenv("DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform needs no display, so no problem is reported.
    EXPECT_TRUE(sys::displayProblem().isEmpty());
    auto restore = [](const char* name, const QByteArray& v) {
        // A null value means the variable was unset before, so it is unset again rather than set
        // to empty.
        if (v.isNull())
            qunsetenv(name);
        else
            qputenv(name, v);
    };
    restore("QT_QPA_PLATFORM", qpa);
    restore("DISPLAY", display);
    restore("WAYLAND_DISPLAY", wayland);
}
#endif

}  // namespace
