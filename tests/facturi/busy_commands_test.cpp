// The invoice commands while the EDI provider takes its time: the busy cursor and label show,
// what the operator clicks meanwhile is dropped, and a batch says which order it is at, until
// the command ends, by an error too.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>
#include <vector>

#include "orders/u_wCmdCKalvo.h"
#include "platform/ui/Busy.h"
#include "tests/facturi/FacturiFixture.h"

namespace {

// What the operator sees at one moment.
struct Sight {
    bool busyCursor = false;
    QString label;  // the busy label's text; empty when none shows
};

Sight lookNow() {
    Sight s;
    const QCursor* c = QApplication::overrideCursor();
    s.busyCursor = c && c->shape() == Qt::WaitCursor;
    const QLabel* l = ui::busyLabel();
    if (l && l->isVisible()) s.label = l->text();
    return s;
}

// Looks at the screen every few milliseconds whenever the event loop runs: while a command
// runs, only when the command lets the windows repaint.
class Watcher {
  public:
    Watcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { sights.append(lookNow()); });
        timer_.start(10);
    }
    void stop() { timer_.stop(); }
    // The batch labels seen, each once, in order.
    QStringList batchLabels() const {
        QStringList out;
        for (const Sight& s : sights)
            if (s.label.startsWith("Comanda") && (out.isEmpty() || out.last() != s.label))
                out << s.label;
        return out;
    }
    QList<Sight> sights;

  private:
    QTimer timer_;
};

QString noteOf(const QString& order) {
    return testenv::scalar(testenv::companyDb(),
                           "select nr_doc_avzc from view_caf_kalvo where nr_doc = $1", {order});
}

void handlePending() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

const QString kDone = QStringLiteral("Terminat Generare facturi si trimitere prin EDI");

}  // namespace

class BusyCommandsTest : public FacturiTest {
  protected:
    void SetUp() override {
        FacturiTest::SetUp();
        if (HasFatalFailure()) return;
        // The provider below answers after seconds, well within the answer's limit.
        wCmdCKalvo->facturi.timeouts = {2000, 2000, 30000};
    }
    void TearDown() override {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        FacturiTest::TearDown();
    }

    // The orders of department "101" two days back on the route "Nord": three, each with its
    // delivery note and no invoice.
    void listThreeOrders() {
        const QDate day = QDate::fromString(
            testenv::scalar(testenv::companyDb(), "select (current_date - 2)::text"), Qt::ISODate);
        wCmdCKalvo->DataIncep->setDate(day);
        wCmdCKalvo->DataSf->setDate(day);
        click(wCmdCKalvo->ButtonCauta101);
        const QStringList nord =
            expectedOrders("101", 2, "data_doc = current_date - 2 and ruta = 'Nord'");
        ASSERT_EQ(nord.size(), 3);
        ASSERT_EQ(nord, expectedOrders("101", 2,
                                       "data_doc = current_date - 2 and ruta = 'Nord' and "
                                       "data_doc_avzc is not null and data_doc_factc is null"));
        ASSERT_TRUE(selectOrder(nord.first()));
        click(wCmdCKalvo->ButtonFiltreazaRuta);
        ASSERT_EQ(gridOrderNumbers(), nord);
    }
};

TEST_F(BusyCommandsTest, ASlowUploadShowsTheBusyStateAndDropsWhatIsClickedMeanwhile) {
    click(wCmdCKalvo->ButtonCauta101);
    const QStringList waiting =
        expectedOrders("101", 5, "data_doc_avzc is not null and data_doc_factc is null");
    ASSERT_GE(waiting.size(), 2);
    const QString first = waiting[0], second = waiting[1];
    ASSERT_TRUE(selectOrder(first));
    if (wCmdCKalvo->LayoutMenu->isHidden()) click(wCmdCKalvo->ButtonMenu);
    handlePending();  // laid out: the clicks below land where the operator sees things

    // While the provider keeps the first upload waiting, the operator clicks the second order
    // and presses "Genereaza Factura" again. The clicks are made here and posted by the
    // provider's thread, as the window system queues them.
    QTableView* grid = wCmdCKalvo->StringGrid1;
    QPushButton* again = wCmdCKalvo->ButtonGenereazaFactura;
    const int secondRow = int(gridOrderNumbers().indexOf(second));
    std::vector<std::pair<QObject*, QEvent*>> clicks;
    for (const auto& [w, at] :
         {std::pair<QWidget*, QPoint>{
              grid->viewport(), grid->visualRect(grid->model()->index(secondRow, 3)).center()},
          std::pair<QWidget*, QPoint>{again, again->rect().center()}}) {
        const QPointF global = w->mapToGlobal(QPointF(at));
        clicks.push_back({w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(at), global,
                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier)});
        clicks.push_back({w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(at), global,
                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier)});
    }
    edi->beforeAnswer([clicks](int upload) {
        if (upload != 1) return;
        for (const auto& [to, event] : clicks) QCoreApplication::postEvent(to, event);
        QThread::sleep(3);
    });

    const int invoices = invoiceCount();
    Watcher watcher;
    clickGenereazaFactura();
    watcher.stop();

    // Back to normal at once.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(lookNow().label, QString());
    handlePending();  // whatever is still queued is handled now

    EXPECT_TRUE(
        std::any_of(watcher.sights.begin(), watcher.sights.end(),
                    [](const Sight& s) { return s.busyCursor && s.label == "Se lucreaza..."; }))
        << watcher.sights.size() << " looks at the screen during the command";
    EXPECT_EQ(edi->uploads().size(), 1);
    EXPECT_EQ(invoiceCount(), invoices + 1);
    EXPECT_FALSE(invoiceOf(noteOf(first)).number.isEmpty());
    EXPECT_TRUE(invoiceOf(noteOf(second)).number.isEmpty());
    EXPECT_EQ(selectedOrder(), first);
    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(wCmdCKalvo->LabelStatusBar->text(), "Factura Generata si trimisa prin EDI");
}

TEST_F(BusyCommandsTest, ABatchSaysWhichOrderItIsAtUntilItEnds) {
    listThreeOrders();
    if (HasFatalFailure()) return;
    edi->beforeAnswer([](int) { QThread::msleep(400); });
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    Watcher watcher;
    clickGenereazaFacturi();
    watcher.stop();

    EXPECT_EQ(script.errors(), QStringList());
    EXPECT_EQ(script.messages(), QStringList{kDone});
    EXPECT_EQ(edi->uploads().size(), 3);
    EXPECT_EQ(watcher.batchLabels(),
              (QStringList{"Comanda 1 / 3", "Comanda 2 / 3", "Comanda 3 / 3"}));
    for (const Sight& s : watcher.sights)
        EXPECT_TRUE(s.label.isEmpty() || s.busyCursor) << s.label.toStdString();
    EXPECT_EQ(lookNow().label, QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BusyCommandsTest, ABatchEndedByAnErrorTakesItsProgressAway) {
    listThreeOrders();
    if (HasFatalFailure()) return;
    edi->setAnswers({peers::Answer(200, "{\"error\":false}"), peers::Answer(404)});
    edi->beforeAnswer([](int) { QThread::msleep(400); });
    script.answerModal("wEstiSigur", ui::ModalResult::Ok);

    Watcher watcher;
    clickGenereazaFacturi();
    watcher.stop();

    ASSERT_EQ(script.errors().size(), 1);
    EXPECT_TRUE(script.errors()[0].endsWith("eroare la transmitere prin edi=Not Found."))
        << script.errors()[0].toStdString();
    EXPECT_EQ(script.messages(), QStringList());
    EXPECT_EQ(edi->uploads().size(), 2);
    EXPECT_EQ(watcher.batchLabels(), (QStringList{"Comanda 1 / 3", "Comanda 2 / 3"}));
    EXPECT_EQ(lookNow().label, QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
