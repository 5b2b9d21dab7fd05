// The modal runner: windows shown modally end with the result their buttons give (Cancel when
// closed otherwise) and hand it to the result procedure; a failing click handler keeps the
// window open; tests answer everything through a script.
#include "platform/ui/Modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/ui/ErrorBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ModalScript.h"

namespace {

// A form whose OK and Cancel buttons carry modal results, and which counts how often its show and
// close handlers run so the tests can check the runner calls each once per showing.
class TwDialog : public ui::Form {
  public:
    // The name handed to Form becomes the window title (checked in FormWindow) and is the key the
    // script matches windows by.
    TwDialog() : ui::Form("wDialog") {
        ok = new QPushButton("OK", this);
        cancel = new QPushButton("Cancel", this);
        // Moved down so the two buttons do not overlap and a click on either lands on that button.
        cancel->move(0, 40);
        // A click on a button with a modal result ends a modal show with that result.
        ui::setButtonModalResult(ok, ui::ModalResult::Ok);
        ui::setButtonModalResult(cancel, ui::ModalResult::Cancel);
    }
    QPushButton* ok;
    QPushButton* cancel;
    int shows = 0, closes = 0;

  protected:
    void FormShow() override { ++shows; }
    void FormClose() override { ++closes; }
};

// The click is queued with a zero timer because showModal blocks in its own loop; the timer fires
// from inside that loop.
TEST(DesktopRunner, TheButtonsResultEndsTheModalShow) {
    TwDialog dialog;
    QTimer::singleShot(0, dialog.ok, [&] { QTest::mouseClick(dialog.ok, Qt::LeftButton); });
    ui::ModalResult got = ui::ModalResult::None;
    // The callback form of showModal hands the result to the procedure instead of returning it.
    ui::showModal(&dialog, [&](ui::ModalResult r) { got = r; });
    EXPECT_EQ(got, ui::ModalResult::Ok);
    EXPECT_FALSE(dialog.isVisible());
    // One showing runs the show handler once and the close handler once.
    EXPECT_EQ(dialog.shows, 1);
    EXPECT_EQ(dialog.closes, 1);
}

// A close that comes from no button ends the show with Cancel.
TEST(DesktopRunner, ClosingTheWindowGivesCancel) {
    TwDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    EXPECT_EQ(ui::modal().showModal(&dialog), ui::ModalResult::Cancel);
    EXPECT_FALSE(dialog.isVisible());
    // Shown again, the window is the same one and its show handler runs again.
    QTimer::singleShot(0, dialog.cancel, [&] { QTest::mouseClick(dialog.cancel, Qt::LeftButton); });
    EXPECT_EQ(ui::modal().showModal(&dialog), ui::ModalResult::Cancel);
    EXPECT_EQ(dialog.shows, 2);
}

TEST(DesktopRunner, BoxesShowTheirTextAsPlainText) {
    // A server message or a name from the data may hold what looks like markup; the operator
    // must read it as it is.
    const QString text = QStringLiteral("err =Delegat <b>Ion</b> &lt;Auto&gt;");
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    // All three kinds of box go through the same runner, so each must keep its text as plain text.
    const std::vector<Case> cases{
        {"error box", [&] { ui::modal().errorBox(text); }},
        {"message box", [&] { ui::modal().messageBox(text); }},
        {"confirmation", [&] { ui::modal().confirm(text); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        // The box is created inside c.show(), so the timer finds it among the visible top-level
        // widgets.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<ui::MessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                // Read as markup, the tags would be gone and the entities turned into "<>".
                shown = box->textView()->toPlainText();
                // Accepting ends the box's modal loop so that c.show() returns.
                box->accept();
            }
        });
        c.show();
        // If no box was found, shown stays empty and the comparison fails.
        EXPECT_EQ(shown, text);
    }
}

TEST(ButtonModalResult, AFailingClickHandlerLeavesTheDialogOpen) {
    testsupport::ModalScript script;
    TwDialog dialog;
    int attempts = 0;
    // The first click throws; the runner reports the exception as an error box and the Ok result
    // is not applied, so the window stays open.
    ui::onClick(dialog.ok, [&] {
        if (++attempts == 1) throw std::runtime_error("User, Password eronate");
    });
    script.onModal("wDialog", [&](QWidget* w) {
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
        EXPECT_TRUE(w->isVisible()) << "closed although the sign-in failed";
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible());
        // None leaves the result to the window, which is the Ok from the second, successful click.
        return ui::ModalResult::None;  // the window's own result
    });
    ui::ModalResult got = ui::ModalResult::None;
    ui::showModal(&dialog, [&](ui::ModalResult r) { got = r; });
    EXPECT_EQ(got, ui::ModalResult::Ok);
    EXPECT_EQ(attempts, 2);
    // The recorded error text ends with a full stop that the thrown message lacks.
    EXPECT_EQ(script.errors(), QStringList({"User, Password eronate."}));
    EXPECT_EQ(script.windows(), QStringList({"wDialog"}));
}

// Without a modal show, a button's result is stored on the window and nothing hides it.
TEST(ButtonModalResult, OnANonModalWindowItIsOnlyRemembered) {
    TwDialog dialog;
    dialog.show();
    QTest::mouseClick(dialog.ok, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ui::modalResult(&dialog), ui::ModalResult::Ok);
}

TEST(Script, AnswersConfirmationsSaveDialogsAndRecordsBoxes) {
    testsupport::ModalScript script;
    // Answers are queued and used in order: the first confirmation gets false, the second true.
    script.answerConfirm(false);
    script.answerConfirm(true);
    script.answerSave("/tmp/exportComenziKALVO.csv");
    EXPECT_FALSE(ui::modal().confirm("Delete record?"));
    EXPECT_TRUE(ui::modal().confirm("Delete record?"));
    ui::SaveDialogRequest request;
    request.filter = "*.csv";
    request.fileName = "exportComenziKALVO.csv";
    EXPECT_EQ(ui::modal().saveFileName(request), "/tmp/exportComenziKALVO.csv");
    ui::showMessage("Terminat Generare avize");
    EXPECT_EQ(script.messages(), QStringList({"Terminat Generare avize"}));
    // ASSERT stops the test before [0] would index an empty list.
    ASSERT_EQ(script.saveRequests().size(), 1);
    EXPECT_EQ(script.saveRequests()[0].fileName, "exportComenziKALVO.csv");
}

// A scripted answer still shows the window, so FormShow runs, and then hides it again.
TEST(Script, AScriptedWindowIsShownSoItsShowHandlerRuns) {
    testsupport::ModalScript script;
    TwDialog dialog;
    script.answerModal("wDialog", ui::ModalResult::Cancel);
    EXPECT_EQ(ui::modal().showModal(&dialog), ui::ModalResult::Cancel);
    EXPECT_EQ(dialog.shows, 1);
    EXPECT_FALSE(dialog.isVisible());
}

// Form's close only hides the window (WA_DeleteOnClose stays off), so the same object can be shown
// again, and the stay-on-top setting survives the hide.
TEST(FormWindow, ClosingOnlyHidesAndStayOnTopIsKept) {
    TwDialog w;
    EXPECT_EQ(w.windowTitle(), "wDialog");
    w.setStayOnTop(true);
    w.show();
    EXPECT_TRUE(w.stayOnTop());
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.testAttribute(Qt::WA_DeleteOnClose));
    w.show();
    EXPECT_EQ(w.shows, 2);
    EXPECT_TRUE(w.stayOnTop());
}

}  // namespace
