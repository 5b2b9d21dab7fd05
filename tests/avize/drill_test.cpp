// The database goes away in the middle of a route batch (a relay in front of the server is
// cut from the modal seam): each order's error is shown and the walk goes on; a failing list
// read ends the command with the server's message; notes made before stay.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "tests/avize/AvizeFixture.h"
#include "tests/avize/TcpProxy.h"

using DrillTest = AvizeTest;

TEST_F(DrillTest, DatabaseGoneMidBatch) {
    enum class Gone { AtFirstError, AtDialog, BeforeStockWindow };
    struct Case {
        const char* name;
        Gone when;
    };
    // In this order: the stock window has shown a route's stock before it fails to.
    for (const Case& c : {Case{"gone after the first notes", Gone::AtFirstError},
                          Case{"gone before the list is read", Gone::AtDialog},
                          Case{"gone before the stock window", Gone::BeforeStockWindow}}) {
        SCOPED_TRACE(c.name);
        testenv::resetSample();
        loadBatchSample();
        testsupport::TcpProxy relay(testenv::host().toLatin1().constData(), testenv::port());
        dmCon->conVyr.port = relay.port();
        filterRouteOf("720001");
        probe.clearShown();
        QString stockTitle;
        int stockRows = -1;
        if (c.when != Gone::BeforeStockWindow) {
            probe.onModal("wLipsaStocPeRuta", [&](QWidget*) {
                stockTitle = wLipsaStocPeRuta->Label1->text();
                stockRows = wLipsaStocPeRuta->StringGrid1->model()->rowCount();
                OrdersTest::click(wLipsaStocPeRuta->ButtonMergiMaiDeparte);
                return ui::ModalResult::None;
            });
            probe.onModal("wKalvoDialogGenAvzC", [&](QWidget*) {
                if (c.when == Gone::AtDialog) relay.close();
                OrdersTest::click(wKalvoDialogGenAvzC->ButtonGenAvzC);
                return ui::ModalResult::None;
            });
        }
        probe.onMessage = [&](const QString& text) {
            if (text.startsWith("err =Comanda 720003")) relay.close();
        };
        if (c.when == Gone::BeforeStockWindow) relay.close();
        const int notes = noteCount();
        wCmdCKalvo->LabelStatusBar->setText("inainte");

        click(wCmdCKalvo->ButtonGenAvize);

        probe.onMessage = nullptr;
        const QString port = QString::number(relay.port());
        if (c.when == Gone::BeforeStockWindow) {
            // The shortage cannot be read: its error ends the command, and no window offers to
            // go on without it. Neither the title nor the rows of the route shown before stay.
            ASSERT_EQ(probe.errors().size(), 1);
            EXPECT_TRUE(probe.errors().first().contains(port))
                << probe.errors().first().toStdString();
            EXPECT_TRUE(probe.windows().isEmpty()) << probe.windows().join("|").toStdString();
            EXPECT_TRUE(probe.messages().isEmpty());
            EXPECT_EQ(wLipsaStocPeRuta->Label1->text(), "Lipsa stoc pe cod departament si ruta");
            EXPECT_EQ(wLipsaStocPeRuta->StringGrid1->model()->rowCount(), 0);
            EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "inainte");
            EXPECT_EQ(noteCount(), notes);
        } else if (c.when == Gone::AtDialog) {
            ASSERT_EQ(probe.errors().size(), 1);
            EXPECT_TRUE(probe.errors().first().contains(port))
                << probe.errors().first().toStdString();
            EXPECT_TRUE(probe.messages().isEmpty());
            EXPECT_EQ(noteCount(), notes);
        } else {
            EXPECT_EQ(stockTitle, "Stoc suficient la codDepartament = 101, ruta = NORD_1");
            EXPECT_EQ(stockRows, 0);
            // 720001 got its note, 720003 was refused, then the server was gone for 720002,
            // 720004, the second 720004 and 720006 (720005 has its note).
            const QStringList m = probe.messages();
            ASSERT_EQ(m.size(), 6) << m.join("\n").toStdString();
            EXPECT_TRUE(m[0].startsWith("err =Comanda 720003"));
            for (int i = 1; i <= 4; ++i) {
                EXPECT_TRUE(m[i].startsWith("err =")) << m[i].toStdString();
                EXPECT_TRUE(m[i].contains(port)) << m[i].toStdString();
            }
            EXPECT_EQ(m[5], "Terminat Generare avize");
            EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
            EXPECT_EQ(noteCount(), notes + 1);
            EXPECT_FALSE(noteOf("720001", 20).isEmpty());
        }
        click(wCmdCKalvo->ButtonDefiltreazaRuta);
        testenv::configure(dmCon->conVyr, testenv::companyDb());
    }
}
