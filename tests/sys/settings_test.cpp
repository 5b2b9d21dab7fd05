// Settings: the environment over the INI file over the caller's default.
#include "platform/sys/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include "tests/support/CaseNames.h"

namespace {

// Tests of the settings lookup, where an environment variable wins over the INI file and the INI
// file wins over the default the caller passes. The fixture writes a small INI into a temporary
// folder, points sys::setSettingsFile at it and clears WKALVO_DB_HOST, and TearDown clears both
// again. The parameterized suites derive from this fixture and overwrite the same INI with their
// own text. Around each read they unset the variable that sys::settingEnvName gives for the key,
// and put back any value it had. Warnings about lines the reader does not understand are caught by
// a temporary message handler and compared by line number.
class Settings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ini = tmp.filePath("wkalvo.ini");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // db/host and db/port are read by EnvironmentOverIniOverDefault; the [print] section only
        // gives the file a second section.
        f.write("[db]\nhost=from-ini\nport=6543\n[print]\npdf_command=lp -d office {file}\n");
        f.close();
        sys::setSettingsFile(ini);
        // A WKALVO_DB_HOST set in the environment of the run would beat the INI and break the
        // first expectation.
        qunsetenv("WKALVO_DB_HOST");
    }
    void TearDown() override {
        // Points the settings away from this fixture's INI before the QTemporaryDir holding it is
        // removed.
        sys::setSettingsFile(QString());
        qunsetenv("WKALVO_DB_HOST");
    }

    QTemporaryDir tmp;
    QString ini;
};

TEST_F(Settings, EnvironmentOverIniOverDefault) {
    EXPECT_EQ(sys::setting("db/host", "built-in"), "from-ini");
    qputenv("WKALVO_DB_HOST", "from-env");
    EXPECT_EQ(sys::setting("db/host", "built-in"), "from-env");
    qputenv("WKALVO_DB_HOST", "");  // set but empty still wins: it is a value
    EXPECT_EQ(sys::setting("db/host", "built-in"), "");
    EXPECT_EQ(sys::setting("db/user", "built-in"), "built-in");
    // settingInt gives 6543 from the INI text; its default of 5432 applies only when the key is
    // absent, as 15 does for db/timeout below.
    EXPECT_EQ(sys::settingInt("db/port", 5432), 6543);
    EXPECT_EQ(sys::settingInt("db/timeout", 15), 15);
}

TEST_F(Settings, WithoutAnIniFileTheDefaultHolds) {
    // The path names a file that was never written, so only the caller's default is left.
    sys::setSettingsFile(tmp.filePath("none.ini"));
    EXPECT_EQ(sys::setting("db/host", "built-in"), "built-in");
}

// What the operator typed after "=" is the value: commas, semicolons, backslashes and quotes
// included (passwords, Windows paths, a quoted program in the print command).
struct IniCase {
    // Section and name joined by "/", as the reader is asked for it.
    const char* key;
    // The exact text written after "= "; the reader must return it unchanged.
    const char* value;
};

// Lets GoogleTest show a failing case as key=value instead of raw bytes.
void PrintTo(const IniCase& c, std::ostream* os) { *os << c.key << '=' << c.value; }

class IniValues : public Settings, public testing::WithParamInterface<IniCase> {};

TEST_P(IniValues, AreTakenAsTyped) {
    const IniCase c = GetParam();
    const QString key = QString::fromUtf8(c.key);
    // Splits the key: for "db/vyr_password" slash is 2, so the section written is "db" and the
    // name is "vyr_password".
    const qsizetype slash = key.indexOf('/');
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written as Notepad writes it: a BOM, CRLF line ends, a comment.
    f.write("\xEF\xBB\xBF; wKalvo\r\n[" + key.left(slash).toUtf8() + "]\r\n" +
            key.mid(slash + 1).toUtf8() + " = " + QByteArray(c.value) + "\r\n[other]\r\n" +
            key.mid(slash + 1).toUtf8() + "=not this one\r\n");
    // The [other] section repeats the same name with another value, so a reader that ignored
    // sections would return "not this one".
    f.close();
    // The test command exports some keys; the file is what is read here.
    const QByteArray env = sys::settingEnvName(key).toUtf8();
    // qgetenv gives a null array when the variable is unset, which the restore below tells apart
    // from a value that is set but empty.
    const QByteArray saved = qgetenv(env.constData());
    qunsetenv(env.constData());
    // The db/sslmode case has an empty value, so it checks that nothing after "=" still counts as
    // a value rather than falling back to "built-in".
    EXPECT_EQ(sys::setting(key, "built-in").toStdString(), std::string(c.value));
    if (!saved.isNull()) qputenv(env.constData(), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, IniValues,
    testing::Values(IniCase{"db/vyr_password", "ab,cd;ef#gh"},
                    IniCase{"tls/ca_file", "C:\\certs\\new\\ca.pem"},
                    IniCase{"print/pdf_command",
                            "\"C:\\Program Files\\Adobe\\AcroRd32.exe\" /t {file}"},
                    IniCase{"sounds/host", "sunete.example.ro:8443"},
                    IniCase{"login/default_password", "\"parola\""}, IniCase{"db/sslmode", ""}),
    [](const testing::TestParamInfo<IniCase>& info) {
        return testsupport::caseName(info.index, info.param.key);
    });

// What a whole file gives for one key, and which of its lines are reported as not understood.
struct FileCase {
    // Test name shown by GoogleTest.
    const char* name;
    const char* text;
    const char* key;
    // The key is expected to fall back to "built-in" when this is nullptr.
    const char* expected;  // nullptr: the default
    // Numbers of the lines warned about, counting from 1, in the order the warnings come.
    QList<int> reportedLines;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// Filled only while collectWarnings is the installed handler, and cleared before each case.
QList<QString> g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Other message types are neither kept nor passed on while this handler is installed.
    if (type == QtWarningMsg) g_warnings.append(message);
}

class SettingsFiles : public Settings, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFiles, GiveTheValueAndReportWhatTheyDoNotUnderstand) {
    const FileCase c = GetParam();
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.text);
    f.close();
    const QString key = QString::fromUtf8(c.key);
    const QByteArray env = sys::settingEnvName(key).toUtf8();
    const QByteArray saved = qgetenv(env.constData());
    qunsetenv(env.constData());

    g_warnings.clear();
    // The handler is installed only around the two reads, so warnings from elsewhere in the run
    // are not counted.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QString first = sys::setting(key, "built-in");
    const QString second = sys::setting(key, "built-in");  // read again: reported only once
    qInstallMessageHandler(previous);
    if (!saved.isNull()) qputenv(env.constData(), saved);

    EXPECT_EQ(first.toStdString(), c.expected ? std::string(c.expected) : "built-in");
    EXPECT_EQ(second, first);
    QList<int> lines;
    for (const QString& w : g_warnings) {
        // A warning starts with the INI path and ", linia ", for example "<ini>, linia 3: ...".
        EXPECT_TRUE(w.startsWith(ini + ", linia ")) << w.toStdString();
        // The text after the first "linia ", cut at the first ':', is the line number; text that
        // is not a number gives 0 and so fails the comparison.
        lines << w.section(QStringLiteral("linia "), 1).section(':', 0, 0).toInt();
    }
    // Comparing whole lists also catches a line reported twice across the two reads.
    EXPECT_EQ(lines, c.reportedLines) << testing::PrintToString(g_warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsFiles,
    testing::Values(
        FileCase{"KeyWithItsSection",
                 "db/directory_host=127.0.0.1\n",
                 "db/directory_host",
                 "127.0.0.1",
                 {}},
        FileCase{"SectionThenName",
                 "[db]\ndirectory_host=127.0.0.1\n",
                 "db/directory_host",
                 "127.0.0.1",
                 {}},
        FileCase{"CaseOfSectionAndNameIgnored",
                 "[DB]\nDirectory_Host=h\n",
                 "db/directory_host",
                 "h",
                 {}},
        FileCase{"BlanksAroundTrimmedInsideKept",
                 "  print/pdf_command \t=  lp -d office  {file} \t\n",
                 "print/pdf_command",
                 "lp -d office  {file}",
                 {}},
        FileCase{"LastLineWinsOverBothForms",
                 "db/directory_host=first\n[db]\ndirectory_host=second\n",
                 "db/directory_host",
                 "second",
                 {}},
        FileCase{
            "GeneralIsNoSection", "[General]\ndb/directory_host=g\n", "db/directory_host", "g", {}},
        FileCase{"CommentsAndEmptyLines",
                 "; wKalvo\n\n# the directory\n[db]\n   \ndirectory_host=c\n",
                 "db/directory_host",
                 "c",
                 {}},
        FileCase{"OtherKeysPass",
                 "[db]\ndirectory_port=6432\n[mail]\nkalvo_host=m\n",
                 "mail/kalvo_host",
                 "m",
                 {}},
        FileCase{"SectionWrittenTwice",
                 "[db]\ndb/directory_host=x\ndirectory_port=1\n",
                 "db/directory_host",
                 nullptr,
                 {2}},
        FileCase{"NameWithoutSection", "directory_host=x\n", "db/directory_host", nullptr, {1}},
        FileCase{"NoEqualsSign",
                 "[db]\ndirectory_host 127.0.0.1\ndirectory_port=1\n",
                 "db/directory_host",
                 nullptr,
                 {2}},
        FileCase{"NoName", "[db]\n=127.0.0.1\n", "db/directory_host", nullptr, {2}},
        FileCase{"BlankInsideName", "db/directory host=x\n", "db/directory_host", nullptr, {1}},
        FileCase{
            "UnclosedSection", "[db\ndirectory_host=x\n", "db/directory_host", nullptr, {1, 2}},
        FileCase{"GoodLinesAroundABadOne",
                 "\xEF\xBB\xBF[db]\r\ndirectory_host=ok\r\noops\r\n",
                 "db/directory_host",
                 "ok",
                 {3}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// As the three cases show, the name is WKALVO_ followed by the key in upper case, with "/", "."
// and "-" each turned into "_".
TEST(SettingNames, EnvironmentVariableNames) {
    EXPECT_EQ(sys::settingEnvName("db/vyr_password"), "WKALVO_DB_VYR_PASSWORD");
    EXPECT_EQ(sys::settingEnvName("print/pdf_command"), "WKALVO_PRINT_PDF_COMMAND");
    EXPECT_EQ(sys::settingEnvName("mail.smtp-host"), "WKALVO_MAIL_SMTP_HOST");
}

}  // namespace
