// Settings: the environment over the INI file over the caller's default.
#include "platform/sys/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class Settings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ini = tmp.filePath("wkalvo.ini");
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[db]\nhost=from-ini\nport=6543\n[print]\npdf_command=lp -d office {file}\n");
        f.close();
        sys::setSettingsFile(ini);
        qunsetenv("WKALVO_DB_HOST");
    }
    void TearDown() override {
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
    EXPECT_EQ(sys::settingInt("db/port", 5432), 6543);
    EXPECT_EQ(sys::settingInt("db/timeout", 15), 15);
}

TEST_F(Settings, WithoutAnIniFileTheDefaultHolds) {
    sys::setSettingsFile(tmp.filePath("none.ini"));
    EXPECT_EQ(sys::setting("db/host", "built-in"), "built-in");
}

TEST(SettingNames, EnvironmentVariableNames) {
    EXPECT_EQ(sys::settingEnvName("db/vyr_password"), "WKALVO_DB_VYR_PASSWORD");
    EXPECT_EQ(sys::settingEnvName("print/pdf_command"), "WKALVO_PRINT_PDF_COMMAND");
    EXPECT_EQ(sys::settingEnvName("mail.smtp-host"), "WKALVO_MAIL_SMTP_HOST");
}

}  // namespace
