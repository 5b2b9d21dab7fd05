// The delivery-notes dialog on its own: the all-or-none rule of its three fields, the
// delegates seen on the route, and what each showing resets; it, the stock window and the
// confirmation "Sigur ?" as the keyboard drives them.

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wEstiSigur.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/ui/Modal.h"
#include "tests/avize/AvizeFixture.h"

namespace {

// The exact text the dialog shows when only some of the three fields are filled; tests compare
// errors to it whole.
const QString kAllOrNone = QStringLiteral(
    "Pentru a putea genera avizele, cele trei campuri: \"Delegat Nume\", \"Transport Mijloc\", "
    "\"Transport Nr\", trebuie sa le completati integral sau sa nu le completati deloc!");

TwKalvoDialogGenAvzC& dialog() { return *wKalvoDialogGenAvzC; }

QStringList edits() {
    // The texts of the three edits in the order name, vehicle kind, vehicle number.
    return {dialog().Edit1->text(), dialog().Edit2->text(), dialog().Edit3->text()};
}

}  // namespace

using DialogGenAvzCTest = AvizeTest;

TEST_F(DialogGenAvzCTest, AllOrNone) {
    struct Case {
        QString a, b, c;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"Ionescu Maria", "Auto", "B-202-KLV", true},
        {"", "", "", true},
        {" ", " ", " ", true},  // blanks count as filled
        {"Ionescu Maria", "", "", false},
        {"Ionescu Maria", "Auto", "", false},
        {"", " ", "", false},
        {"", "Auto", "B-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a + "|" + c.b + "|" + c.c).toStdString());
        // Boxes from earlier cases are cleared, so each case's `errors()` holds only its own.
        probe.clearShown();
        bool stillOpen = false;
        probe.onModal("wKalvoDialogGenAvzC", [&](QWidget* w) {
            dialog().Edit1->setText(c.a);
            dialog().Edit2->setText(c.b);
            dialog().Edit3->setText(c.c);
            click(dialog().ButtonGenAvzC);
            // If the press was refused the dialog is still shown modally; Cancel then ends the
            // showing, so the result tells an accepted press (Ok) from a refused one (Cancel).
            stillOpen = w->isVisible() && ui::isShownModally(w);
            if (stillOpen) click(dialog().ButtonCancel);
            // None leaves the result to the dialog's own buttons.
            return ui::ModalResult::None;
        });
        const ui::ModalResult result = ui::modal().showModal(wKalvoDialogGenAvzC);
        EXPECT_EQ(result, c.accepted ? ui::ModalResult::Ok : ui::ModalResult::Cancel);
        EXPECT_EQ(stillOpen, !c.accepted);
        EXPECT_EQ(probe.errors(), c.accepted ? QStringList{} : QStringList{kAllOrNone});
        // Untrimmed, refused or not.
        EXPECT_EQ(
            (QStringList{dialog().pDelegatNume, dialog().pTransportMijloc, dialog().pTransportNr}),
            (QStringList{c.a, c.b, c.c}));
    }
}

TEST_F(DialogGenAvzCTest, DelegatesOfTheRoute) {
    // Filtering the route is what gives the dialog its route, `pRuta`, and its title.
    filterRouteOf("700003");  // route Nord
    ASSERT_EQ(dialog().pRuta, "Nord");
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget*) {
        EXPECT_EQ(dialog().LabelForma->text(), "Genereaza avize pentru ruta Nord");
        // Nothing searched yet: selecting copies nothing.
        dialog().Edit1->setText("scris");
        click(dialog().ButtonSelecteazaDelegat);
        EXPECT_EQ(edits(), (QStringList{"scris", "", ""}));

        // The search lists the route's delegates in name order: two for Nord.
        click(dialog().ButtonCautaDelegati);
        QTableView* grid = dialog().StringGrid1;
        EXPECT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(OrdersTest::cellText(grid, 0, 0), "Ionescu Maria");
        EXPECT_EQ(OrdersTest::cellText(grid, 1, 0), "Vasile Gheorghe");

        // A delegate without a vehicle fills only the name and cannot be used alone.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        click(dialog().ButtonSelecteazaDelegat);
        EXPECT_EQ(edits(), (QStringList{"Vasile Gheorghe", "", ""}));
        click(dialog().ButtonGenAvzC);
        EXPECT_EQ(probe.errors(), QStringList{kAllOrNone});

        // Row 0 carries a vehicle, so selecting it fills all three edits and the press is
        // accepted, closing the dialog with Ok.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        click(dialog().ButtonSelecteazaDelegat);
        EXPECT_EQ(edits(), (QStringList{"Ionescu Maria", "Auto", "B-202-KLV"}));
        click(dialog().ButtonGenAvzC);
        return ui::ModalResult::None;
    });
    EXPECT_EQ(ui::modal().showModal(wKalvoDialogGenAvzC), ui::ModalResult::Ok);
    EXPECT_EQ(dialog().pDelegatNume, "Ionescu Maria");
    EXPECT_EQ(dialog().pTransportNr, "B-202-KLV");
    EXPECT_TRUE(dmKalvo->dsDelegatiRuta.isOpen());  // stays open after the dialog closed

    // The next showing starts empty: edits, list, and the title of the route set since.
    click(wCmdCKalvo->ButtonDefiltreazaRuta);
    // The route filter is removed first, since a new route can only be filtered after that.
    filterRouteOf("700011");  // route "Drumul lui Ion's"
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget*) {
        EXPECT_EQ(dialog().LabelForma->text(), "Genereaza avize pentru ruta Drumul lui Ion's");
        EXPECT_EQ(edits(), (QStringList{"", "", ""}));
        EXPECT_FALSE(dmKalvo->dsDelegatiRuta.isOpen());
        EXPECT_EQ(dialog().StringGrid1->model()->rowCount(), 0);
        click(dialog().ButtonCautaDelegati);
        // Names with apostrophes reach the query and come back intact.
        EXPECT_EQ(OrdersTest::cellText(dialog().StringGrid1, 0, 0), "O'Brien Dan");
        return ui::ModalResult::Cancel;
    });
    EXPECT_EQ(ui::modal().showModal(wKalvoDialogGenAvzC), ui::ModalResult::Cancel);
    // Showing and cancelling left the stored delegate as it was.
    EXPECT_EQ(dialog().pDelegatNume, "Ionescu Maria");
}

TEST_F(DialogGenAvzCTest, GridHeadersReadableWhole) {
    struct Case {
        QWidget* window;
        QTableView* grid;
    };
    for (const Case& c : {Case{wKalvoDialogGenAvzC, wKalvoDialogGenAvzC->StringGrid1},
                          Case{wLipsaStocPeRuta, wLipsaStocPeRuta->StringGrid1}}) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        // Cancelling at once is enough: the showing itself lays out the grid's headers.
        probe.onModal(c.window->objectName(), [](QWidget*) { return ui::ModalResult::Cancel; });
        ui::modal().showModal(c.window);
        QHeaderView* header = c.grid->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        // Captions are measured in bold as the width bound, with 8 pixels of margin; for example,
        // a caption 60 pixels wide needs a section of at least 68.
        const QFontMetrics metrics(bold);
        // At least three columns must exist, so an empty header cannot pass the check with nothing
        // checked.
        ASSERT_GE(header->count(), 3);
        for (int i = 0; i < header->count(); ++i) {
            const QString caption =
                c.grid->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GE(header->sectionSize(i), metrics.horizontalAdvance(caption) + 8)
                << caption.toStdString();
        }
    }
}

TEST_F(DialogGenAvzCTest, EnterInTheStockWindowPressesTheFocusedOrTheDefaultButton) {
    struct Case {
        const char* name;
        std::function<QWidget*()> focus;
        Qt::Key key;
        ui::ModalResult result;
    };
    const auto grid = [] { return static_cast<QWidget*>(wLipsaStocPeRuta->StringGrid1); };
    const std::vector<Case> cases{
        // "Cancel" is the default: going on must be chosen.
        {"Enter in the grid", grid, Qt::Key_Return, ui::ModalResult::Cancel},
        {"keypad Enter in the grid", grid, Qt::Key_Enter, ui::ModalResult::Cancel},
        {"Enter on the window", [] { return static_cast<QWidget*>(wLipsaStocPeRuta); },
         Qt::Key_Return, ui::ModalResult::Cancel},
        {"Enter on \"Mergi mai departe\"",
         [] { return static_cast<QWidget*>(wLipsaStocPeRuta->ButtonMergiMaiDeparte); },
         Qt::Key_Return, ui::ModalResult::Ok},
        {"Escape in the grid", grid, Qt::Key_Escape, ui::ModalResult::Cancel},
        {"Escape on \"Mergi mai departe\"",
         [] { return static_cast<QWidget*>(wLipsaStocPeRuta->ButtonMergiMaiDeparte); },
         Qt::Key_Escape, ui::ModalResult::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        probe.onModal("wLipsaStocPeRuta", [&](QWidget* w) {
            QWidget* target = c.focus();
            target->setFocus();
            // The key goes to the focused widget, as typing would.
            QTest::keyClick(target, c.key);
            closed = !w->isVisible();
            // A window a key failed to close is closed here, so `showModal` returns and the case
            // fails on `closed` rather than hanging.
            if (!closed) w->close();
            return ui::ModalResult::None;
        });
        EXPECT_EQ(ui::modal().showModal(wLipsaStocPeRuta), c.result);
        EXPECT_TRUE(closed);
    }
}

namespace {

// The dialog as the operator meets it: shown and active, keys typed where its focus is.
void activate(QWidget* w) {
    // Waiting until the window is active makes the keys sent afterwards land where its focus is.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

void keyAtFocus(QWidget* w, Qt::Key key) {
    QWidget* focus = w->focusWidget();
    // With no focused widget a key has nowhere to go, so the helper stops.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

}  // namespace

TEST_F(DialogGenAvzCTest, TheStockWindowStartsEveryShowingOnCancel) {
    struct Showing {
        const char* name;
        std::function<void(QWidget*)> act;
        ui::ModalResult result;
    };
    // The showings run in order on the same window: a showing that ended on "Mergi mai departe" is
    // followed by one that must again start on Cancel.
    const std::vector<Showing> showings{
        {"\"Mergi mai departe\" clicked",
         [](QWidget*) { click(wLipsaStocPeRuta->ButtonMergiMaiDeparte); }, ui::ModalResult::Ok},
        {"Enter", [](QWidget* w) { keyAtFocus(w, Qt::Key_Return); }, ui::ModalResult::Cancel},
        {"Tab to \"Mergi mai departe\", Enter",
         [](QWidget* w) {
             // From Cancel, a single Tab reaches "Mergi mai departe".
             keyAtFocus(w, Qt::Key_Tab);
             ASSERT_EQ(w->focusWidget(), wLipsaStocPeRuta->ButtonMergiMaiDeparte);
             keyAtFocus(w, Qt::Key_Return);
         },
         ui::ModalResult::Ok},
        {"Escape", [](QWidget* w) { keyAtFocus(w, Qt::Key_Escape); }, ui::ModalResult::Cancel},
        {"keypad Enter", [](QWidget* w) { keyAtFocus(w, Qt::Key_Enter); }, ui::ModalResult::Cancel},
    };
    for (const Showing& s : showings) {
        SCOPED_TRACE(s.name);
        QWidget* startFocus = nullptr;
        bool closed = false;
        probe.onModal("wLipsaStocPeRuta", [&](QWidget* w) {
            activate(w);
            // The focus is read after activation and before any key, which is where the showing
            // started.
            startFocus = w->focusWidget();
            s.act(w);
            closed = !w->isVisible();
            if (!closed) w->close();
            return ui::ModalResult::None;
        });
        EXPECT_EQ(ui::modal().showModal(wLipsaStocPeRuta), s.result);
        EXPECT_EQ(startFocus, wLipsaStocPeRuta->ButtonCancel);
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join('\n').toStdString();
}

TEST_F(DialogGenAvzCTest, TheDelegateDialogTakesTypingAtOnceAndEscapeCancels) {
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        probe.onModal("wKalvoDialogGenAvzC", [&](QWidget* w) {
            activate(w);
            EXPECT_EQ(w->focusWidget(), dialog().Edit1);
            // The second showing types into an emptied edit: if the text of the first were kept,
            // the check below would see "IonIon".
            for (const char c : std::string("Ion")) QTest::keyClick(w->focusWidget(), c);
            EXPECT_EQ(dialog().Edit1->text(), "Ion");
            // The focus elsewhere when the dialog goes: the next showing still starts on Edit1.
            dialog().Edit3->setFocus();
            keyAtFocus(w, Qt::Key_Escape);
            EXPECT_FALSE(w->isVisible());
            return ui::ModalResult::None;
        });
        EXPECT_EQ(ui::modal().showModal(wKalvoDialogGenAvzC), ui::ModalResult::Cancel);
    }
    // Escape stores nothing: only "Genereaza avize" does.
    EXPECT_EQ(dialog().pDelegatNume, "");
    EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join('\n').toStdString();
}

TEST_F(DialogGenAvzCTest, SigurOpensOverTheWindowThatAsksAndAnswersTheKeys) {
    const QRect screen = wCmdCKalvo->screen()->availableGeometry();
    struct Case {
        const char* name;
        QRect owner;  // where the asking window stands
        std::function<void(QWidget*)> act;
        bool ok;
    };
    // `middle` fits on the screen. `corner` runs past its bottom right by about 300 by 300 pixels,
    // so the confirmation cannot be centred over it and must be kept inside the screen.
    const QRect middle(screen.left() + 40, screen.top() + 30, 500, 400);
    const QRect corner(screen.right() - 200, screen.bottom() - 100, 500, 400);
    const std::vector<Case> cases{
        {"Enter on Cancel", middle, [](QWidget* w) { keyAtFocus(w, Qt::Key_Return); }, false},
        {"Tab to OK, Enter", middle,
         [](QWidget* w) {
             keyAtFocus(w, Qt::Key_Tab);
             ASSERT_EQ(w->focusWidget(), wEstiSigur->ButtonOK);
             keyAtFocus(w, Qt::Key_Return);
         },
         true},
        {"Escape", corner, [](QWidget* w) { keyAtFocus(w, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wCmdCKalvo->setGeometry(c.owner);
        // The asking window is placed and made active before each case, so the confirmation is
        // shown over it.
        activate(wCmdCKalvo);
        QRect shownAt;
        QWidget* startFocus = nullptr;
        bool closed = false;
        probe.onModal("wEstiSigur", [&](QWidget* w) {
            // The frame geometry at showing is where the confirmation opened, before any key could
            // close it.
            shownAt = w->frameGeometry();
            activate(w);
            startFocus = w->focusWidget();
            c.act(w);
            closed = !w->isVisible();
            if (!closed) w->close();
            return ui::ModalResult::None;
        });
        // `confirmed()` is the one call after the handler is set; it is true only when OK was
        // chosen, here only by Tab then Enter.
        EXPECT_EQ(wEstiSigur->confirmed(), c.ok);
        EXPECT_EQ(startFocus, wEstiSigur->ButtonCancel);
        EXPECT_TRUE(closed);
        // Over the middle of the asking window, as far as the screen lets it.
        EXPECT_TRUE(screen.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
        if (c.owner == middle) {  // to within a window frame's width
            // The tolerance of 6 in Manhattan length allows for the difference between frame and
            // window centres.
            EXPECT_LE((shownAt.center() - wCmdCKalvo->frameGeometry().center()).manhattanLength(),
                      6);
        }
    }
}
