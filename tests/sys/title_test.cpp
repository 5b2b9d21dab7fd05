// The application title is the executable's name, cut at the first "." and lower-cased after
// its first character; the sign-in uses it as the application key.
#include <gtest/gtest.h>

#include "platform/sys/AppTitle.h"
#include "tests/support/CaseNames.h"

namespace {

struct TitleCase {
    const char* executable;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << '"' << c.executable << "\" gives \"" << c.title << '"';
}

class TitleRule : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleRule, DerivesTheTitleFromTheExecutableName) {
    EXPECT_EQ(sys::applicationTitleFor(QString::fromUtf8(GetParam().executable)),
              QString::fromUtf8(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Names, TitleRule,
    testing::Values(TitleCase{"wKalvo.exe", "wkalvo"},
                    TitleCase{"C:\\Program Files\\Vyr\\wKalvo.exe", "wkalvo"},
                    TitleCase{"/opt/vyr/bin/wKalvo", "wkalvo"},
                    TitleCase{"WKALVO.EXE", "Wkalvo"},  // the first character keeps its case
                    TitleCase{"wKalvo.test.exe", "wkalvo"},
                    TitleCase{"C:\\a.b\\Orbastel.exe", "Orbastel"},  // dots of folders don't count
                    TitleCase{"FenWoKu", "Fenwoku"}, TitleCase{"ȘTEFAN.exe", "Ștefan"},
                    TitleCase{"x", "x"}, TitleCase{".hidden", ""}, TitleCase{"", ""}),
    [](const testing::TestParamInfo<TitleCase>& info) {
        return testsupport::caseName(info.index, info.param.executable);
    });

TEST(Title, OfTheRunningProgramComesFromItsExecutable) {
    EXPECT_EQ(sys::applicationTitle(), QStringLiteral("sys_test"));
}

}  // namespace
