// The error box and the guard: an error that leaves a handler is shown with the box's full-stop
// rule, the command stops, and the next event is handled as usual.
#include "platform/ui/ErrorBox.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "platform/db/Error.h"
#include "tests/support/CaseNames.h"
#include "tests/support/ModalScript.h"

namespace {

// One parameter row: the raw message and the text the box must show for it; both are UTF-8
// literals, converted with QString::fromUtf8 in the test.
struct TextCase {
    const char* message;
    const char* shown;
};

// Found by gtest through argument-dependent lookup, so a failing case is reported as its message
// and expected text rather than as the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.message << "\" shown as \"" << c.shown << '"';
}

class ErrorBoxText : public testing::TestWithParam<TextCase> {};

// The cases spell out the rule: a full stop follows a letter, a digit, '?', '=', ':', '/' or a
// non-ASCII letter such as 'ă', but not '.', '!', ')', ',', '-' or a trailing space; an empty
// message stays empty.
TEST_P(ErrorBoxText, AppendsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(ui::errorBoxText(QString::fromUtf8(GetParam().message)),
              QString::fromUtf8(GetParam().shown));
}

// Each value is run as its own test, so one wrong case does not hide the others.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    testing::Values(TextCase{"Companie inexistenta", "Companie inexistenta."},
                    TextCase{"User, Password eronate", "User, Password eronate."},
                    TextCase{"Aplicatia wkalvo, emitent ION, nu are rol definit.",
                             "Aplicatia wkalvo, emitent ION, nu are rol definit."},
                    TextCase{"Nu se poate filtra ruta ... Nr.Factura!",
                             "Nu se poate filtra ruta ... Nr.Factura!"},
                    TextCase{"Sigur?", "Sigur?."}, TextCase{"err=42", "err=42."},
                    TextCase{"eroare la transmitere prin edi=", "eroare la transmitere prin edi=."},
                    TextCase{"ora:", "ora:."}, TextCase{"Factura (7)", "Factura (7)"},
                    TextCase{"a,", "a,"}, TextCase{"a-", "a-"}, TextCase{"spatiu ", "spatiu "},
                    TextCase{"cale/", "cale/."}, TextCase{"țară", "țară."}, TextCase{"", ""}),
    [](const testing::TestParamInfo<TextCase>& info) {
        // gtest takes only letters, digits and underscores in parameter names, so the messages,
        // with their spaces and punctuation, cannot be used as they are; the name is built from
        // the index and the message.
        return testsupport::caseName(info.index, info.param.message);
    });

TEST(ErrorMessage, TakesTheTextOfEveryKindOfError) {
    // Runs the thrower, hands whatever it threw to errorMessage through std::current_exception,
    // and returns a marker when nothing is thrown so a missing throw shows as a mismatch.
    auto of = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return ui::errorMessage(std::current_exception());
        }
        return QString("<nothing thrown>");
    };
    EXPECT_EQ(of([] { throw db::Error("Câmpul 'ruta' lipsește"); }), "Câmpul 'ruta' lipsește");
    EXPECT_EQ(of([] { throw std::runtime_error("Companie inexistenta"); }), "Companie inexistenta");
    // A thrown value that is no exception class still yields a text, the fixed "Unknown error".
    EXPECT_EQ(of([] { throw 42; }), "Unknown error");
}

// The script's errors() lists the messages the error boxes showed, in order, for each test to
// compare.
class Guard : public testing::Test {
  protected:
    testsupport::ModalScript script;
};

TEST_F(Guard, AThrowingHandlerShowsTheBoxAndTheNextEventStillRuns) {
    QWidget window;
    auto* failing = new QPushButton("Login", &window);
    auto* other = new QPushButton("Rute", &window);
    other->move(0, 40);
    int failingRuns = 0, otherRuns = 0;
    // The lambda takes no argument, while the one on the other button takes clicked's bool;
    // connectGuarded accepts both forms.
    ui::connectGuarded(failing, &QPushButton::clicked, [&] {
        ++failingRuns;
        throw db::Error("Companie inexistenta");
        ++failingRuns;  // never reached: the command stops where it was
    });
    ui::connectGuarded(other, &QPushButton::clicked, [&](bool) { ++otherRuns; });
    window.show();

    QTest::mouseClick(failing, Qt::LeftButton);
    // The full stop comes from the box's rule, since the message ends in a letter.
    EXPECT_EQ(script.errors(), QStringList({"Companie inexistenta."}));
    EXPECT_EQ(failingRuns, 1);

    // After a failed command, another button and the same failing one both run again: the throw
    // broke neither connection.
    QTest::mouseClick(other, Qt::LeftButton);
    QTest::mouseClick(failing, Qt::LeftButton);
    EXPECT_EQ(otherRuns, 1);
    EXPECT_EQ(failingRuns, 2);
    EXPECT_EQ(script.errors(), QStringList({"Companie inexistenta.", "Companie inexistenta."}));
}

TEST_F(Guard, ReportsWhetherTheHandlerRanToItsEnd) {
    EXPECT_TRUE(ui::guard([] {}));
    // The message ends in '!', so it is shown without an added full stop.
    EXPECT_FALSE(ui::guard([] { throw std::runtime_error("Gata!"); }));
    EXPECT_EQ(script.errors(), QStringList({"Gata!"}));
}

// A widget whose own event handler throws, not wired through the guard: the application's last
// net catches it before it reaches Qt's event loop.
class ThrowingWidget : public QWidget {
  protected:
    // Throws straight out of the event handler, with no guard around it.
    void mousePressEvent(QMouseEvent*) override {
        ++presses;
        throw std::runtime_error("Nu se filtreaza pe valoare null");
    }

  public:
    int presses = 0;
};

TEST_F(Guard, TheApplicationCatchesWhatEscapesAnUnguardedHandler) {
    ThrowingWidget w;
    w.resize(50, 50);
    w.show();
    QTest::mouseClick(&w, Qt::LeftButton);
    QTest::mouseClick(&w, Qt::LeftButton);
    // Both presses reached the handler, so the first throw did not stop the event loop from
    // delivering the second.
    EXPECT_EQ(w.presses, 2);
    EXPECT_EQ(script.errors(), QStringList({"Nu se filtreaza pe valoare null.",
                                            "Nu se filtreaza pe valoare null."}));
}

}  // namespace
