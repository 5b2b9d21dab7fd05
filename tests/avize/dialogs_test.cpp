// The delivery-notes dialog on its own: the all-or-none rule of its three fields, the
// delegates seen on the route, and what each showing resets.

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/ui/Modal.h"
#include "tests/avize/AvizeFixture.h"

namespace {

const QString kAllOrNone = QStringLiteral(
    "Pentru a putea genera avizele, cele trei campuri: \"Delegat Nume\", \"Transport Mijloc\", "
    "\"Transport Nr\", trebuie sa le completati integral sau sa nu le completati deloc!");

TwKalvoDialogGenAvzC& dialog() { return *wKalvoDialogGenAvzC; }

QStringList edits() {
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
        probe.clearShown();
        bool stillOpen = false;
        probe.onModal("wKalvoDialogGenAvzC", [&](QWidget* w) {
            dialog().Edit1->setText(c.a);
            dialog().Edit2->setText(c.b);
            dialog().Edit3->setText(c.c);
            click(dialog().ButtonGenAvzC);
            stillOpen = w->isVisible() && ui::isShownModally(w);
            if (stillOpen) click(dialog().ButtonCancel);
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
    filterRouteOf("700003");  // route Nord
    ASSERT_EQ(dialog().pRuta, "Nord");
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget*) {
        EXPECT_EQ(dialog().LabelForma->text(), "Genereaza avize pentru ruta Nord");
        // Nothing searched yet: selecting copies nothing.
        dialog().Edit1->setText("scris");
        click(dialog().ButtonSelecteazaDelegat);
        EXPECT_EQ(edits(), (QStringList{"scris", "", ""}));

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
    filterRouteOf("700011");  // route "Drumul lui Ion's"
    probe.onModal("wKalvoDialogGenAvzC", [&](QWidget*) {
        EXPECT_EQ(dialog().LabelForma->text(), "Genereaza avize pentru ruta Drumul lui Ion's");
        EXPECT_EQ(edits(), (QStringList{"", "", ""}));
        EXPECT_FALSE(dmKalvo->dsDelegatiRuta.isOpen());
        EXPECT_EQ(dialog().StringGrid1->model()->rowCount(), 0);
        click(dialog().ButtonCautaDelegati);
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
        probe.onModal(c.window->objectName(), [](QWidget*) { return ui::ModalResult::Cancel; });
        ui::modal().showModal(c.window);
        QHeaderView* header = c.grid->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        probe.onModal("wLipsaStocPeRuta", [&](QWidget* w) {
            QWidget* target = c.focus();
            target->setFocus();
            QTest::keyClick(target, c.key);
            closed = !w->isVisible();
            if (!closed) w->close();
            return ui::ModalResult::None;
        });
        EXPECT_EQ(ui::modal().showModal(wLipsaStocPeRuta), c.result);
        EXPECT_TRUE(closed);
    }
}
