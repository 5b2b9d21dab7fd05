// The main window before and after a sign-in, and the login dialog's layout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "orders/u_wCmdCKalvo.h"
#include "tests/signin/SignInFixture.h"
#include "tests/support/Screenshot.h"

namespace {

using testsupport::ModalScript;

// The next widget that Tab reaches.
QWidget* nextTabStop(QWidget* w) {
    QWidget* next = w->nextInFocusChain();
    while (next != w && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    return next;
}

TEST_F(SignInTest, BeforeLoginOnlyTheLoginStrip) {
    TwMenuKalvo& w = *wMenuKalvo;
    EXPECT_EQ(w.windowTitle(), "wMenuKalvo");
    EXPECT_EQ(w.size(), QSize(331, 365));
    EXPECT_TRUE(w.Layout1Login->isVisible());
    EXPECT_EQ(w.Layout1Login->height(), 57);
    EXPECT_TRUE(w.Button1->isVisible());
    EXPECT_EQ(w.Button1->text(), "Login");
    EXPECT_TRUE(w.Label1->isVisible());
    EXPECT_EQ(w.Label1->text(), "wKalvo  v.2024-06-13 11:10");
    EXPECT_TRUE(w.Label1->font().bold());
    EXPECT_TRUE(w.Label1->alignment() & Qt::AlignRight);
    EXPECT_FALSE(w.Layout2Meniu->isVisible());
    const QWidget* menu[] = {w.LabelCompany, w.LabelUserName, w.Button2,
                             w.Button3,      w.Button4,       w.Button5};
    for (const QWidget* b : menu) EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
}

TEST_F(SignInTest, MenuAfterLogin) {
    ModalScript script;
    ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok);
    TwMenuKalvo& w = *wMenuKalvo;
    EXPECT_FALSE(w.Button1->isVisible());
    EXPECT_FALSE(w.Label1->isVisible());
    const QList<QPushButton*> buttons{w.Button2, w.Button3, w.Button4, w.Button5};
    QStringList captions;
    int lastY = w.LabelUserName->geometry().bottom();
    EXPECT_LT(w.LabelCompany->geometry().top(), w.LabelUserName->geometry().top());
    for (QPushButton* b : buttons) {
        EXPECT_TRUE(b->isVisible());
        EXPECT_GT(b->geometry().top(), lastY);
        lastY = b->geometry().top();
        captions << b->text();
    }
    EXPECT_EQ(captions,
              (QStringList{" Comenzi Kalvo", "Rute", "Puncte de lucru Kalvo", "Facturi"}));
    EXPECT_TRUE(w.LabelCompany->font().bold());
    EXPECT_TRUE(w.LabelUserName->font().bold());
    // The windows of the menu are not part of this test program: the buttons do nothing here.
    for (QPushButton* b : buttons) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(script.errors().isEmpty());
}

// In the whole program the main window comes first and the order window opens from the menu,
// once however often its button is pressed.
TEST_F(SignInTest, ProgramMenuOpensTheOrderWindowOnce) {
    destroyModules();
    createProgram();
    ASSERT_EQ(modules_->mainWindow(), wMenuKalvo);
    ModalScript script;
    ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok);
    auto orderWindows = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "wCmdCKalvo") ++n;
        return n;
    };
    QTest::mouseClick(wMenuKalvo->Button2, Qt::LeftButton);
    QTest::mouseClick(wMenuKalvo->Button2, Qt::LeftButton);
    EXPECT_EQ(orderWindows(), 1);
    ASSERT_NE(wCmdCKalvo, nullptr);
    EXPECT_TRUE(wCmdCKalvo->isVisible());
    wCmdCKalvo->close();  // only hides it
    EXPECT_FALSE(wCmdCKalvo->isVisible());
    QTest::mouseClick(wMenuKalvo->Button2, Qt::LeftButton);
    EXPECT_TRUE(wCmdCKalvo->isVisible());
    EXPECT_EQ(orderWindows(), 1);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
}

// A company name or operator code that looks like markup is shown as it stands, and the menu's
// captions show whole.
TEST_F(SignInTest, MenuShowsNamesAsTheyStand) {
    testenv::exec(testenv::directoryDb(),
                  "insert into m_firma select '<b>x</b> & <i>SRL</i>', ip, port, db_name, activ "
                  "from m_firma where nume_firma = 'DEMO DISTRIBUTIE SRL'");
    ModalScript script;
    testsupport::screenshot(wMenuKalvo, "wMenuKalvo-login");
    ASSERT_EQ(signIn(script, {"<b>x</b> & <i>SRL</i>", "ion", "demo123"}), ui::ModalResult::Ok);
    TwMenuKalvo& w = *wMenuKalvo;
    EXPECT_EQ(w.LabelCompany->text(), "<b>x</b> & <i>SRL</i>");
    for (QLabel* l : {w.LabelCompany, w.LabelUserName}) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        // Drawn with its brackets: as wide as the text itself, not as "x & SRL".
        EXPECT_GE(l->sizeHint().width(), l->fontMetrics().horizontalAdvance(l->text()));
    }
    for (QPushButton* b : {w.Button2, w.Button3, w.Button4, w.Button5})
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    testsupport::screenshot(wMenuKalvo, "wMenuKalvo-menu");
}

TEST_F(SignInTest, LoginDialogLayout) {
    ModalScript script;
    openLogin(script, [](TmLogin* d) {
        EXPECT_EQ(d->windowTitle(), "mLogin");
        EXPECT_EQ(d->size(), QSize(415, 196));
        EXPECT_EQ(d->pos(), QPoint(0, 0));
        EXPECT_EQ(d->Label1->text(), "Company");
        EXPECT_EQ(d->Label2->text(), "UserName");
        EXPECT_LT(d->Label1->geometry().right(), d->Edit1->geometry().left());
        EXPECT_LT(d->Label2->geometry().right(), d->Edit2->geometry().left());
        EXPECT_EQ(d->Edit3->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d->Edit3->placeholderText(), "password");
        EXPECT_EQ(d->Button1->text(), "Login");
        EXPECT_TRUE(d->Button1->isDefault());
        EXPECT_EQ(d->focusWidget(), d->Edit3);
        // Tab order: Login, company, operator, password.
        EXPECT_EQ(nextTabStop(d->Button1), d->Edit1);
        EXPECT_EQ(nextTabStop(d->Edit1), d->Edit2);
        EXPECT_EQ(nextTabStop(d->Edit2), d->Edit3);
        d->close();
    });
}

}  // namespace
