// "Genereaza Aviz": the note of the current order, made by the database's function with the
// note date of the window, the signed-in operator and the delegate of the dialog's last press.

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "platform/db/Locale.h"
#include "tests/avize/AvizeFixture.h"

namespace {

// Formats the date as dd.MM.yyyy, which matches `noteOf`'s `DD.MM.YYYY`, so results can be
// compared as text.
QString day(int daysBack) {
    return QDate::currentDate().addDays(-daysBack).toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

using GenAvizTest = AvizeTest;

TEST_F(GenAvizTest, MakesTheNoteAndShowsItOnTheSameOrder) {
    // `glUser` is given a different value, so the issuer "ion" below can only come from
    // `glKalvo_userName`.
    dmCon->glUser = QStringLiteral("altcineva");
    dmCon->glKalvo_userName = QStringLiteral("ion");
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700001"));  // no note yet
    // The note date, one day back, differs from the order's own date, which is today, so the test
    // sees that the note takes the window's date.
    wCmdCKalvo->DateEditDataAviz->setDate(QDate::currentDate().addDays(-1));
    const long long reads = listReads();

    click(wCmdCKalvo->ButtonGenAviz);

    EXPECT_TRUE(probe.shown().isEmpty()) << probe.errors().join("|").toStdString();
    // The next free number, dated as the window said, issued by the operator's code; no
    // delegate before any press of the dialog.
    EXPECT_EQ(noteOf("700001", 0), "900049|" + day(1) + "|<null>|<null>|<null>|ion");
    // One successful generation re-reads the list exactly once, and the current row stays on the
    // same order.
    EXPECT_EQ(listReads(), reads + 1);
    EXPECT_EQ(currentOrder(), "700001");
    EXPECT_EQ(currentCell("nrAviz"), "900049");
    EXPECT_EQ(currentCell("dataAviz"), day(1));
    EXPECT_TRUE(wCmdCKalvo->LabelStatusBar->text().isEmpty());
}

TEST_F(GenAvizTest, DelegateOfTheDialogAllOrNone) {
    struct Case {
        const char* name;
        QString delegat, mijloc, nr;
        QString stored;  // delegate|kind|number on the note
    };
    const QString longName = QStringLiteral("Ș").repeated(50);
    const std::vector<Case> cases{
        {"all three", QStringLiteral("O'Brien Țăran"), QStringLiteral("Dubă \"mare\""),
         QStringLiteral("HD-01-ȘȚ"), QStringLiteral("O'Brien Țăran|Dubă \"mare\"|HD-01-ȘȚ")},
        {"only the name", "Ionescu Maria", "", "", "<null>|<null>|<null>"},
        {"name and kind", "Ionescu Maria", "Auto", "", "<null>|<null>|<null>"},
        {"blanks count as filled", " ", "  ", " ", " |  | "},
        {"fifty letters", longName, "Auto", "B-1", longName + "|Auto|B-1"},
    };
    // Each case uses its own order, since an order takes only one note.
    const QStringList orders{"700001", "700005", "700007", "700011", "700013"};
    click(wCmdCKalvo->ButtonCauta101);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The stored dialog values are set directly, as a last press of the dialog would leave
        // them.
        wKalvoDialogGenAvzC->pDelegatNume = c.delegat;
        wKalvoDialogGenAvzC->pTransportMijloc = c.mijloc;
        wKalvoDialogGenAvzC->pTransportNr = c.nr;
        ASSERT_TRUE(selectOrder(orders[i]));
        click(wCmdCKalvo->ButtonGenAviz);
        EXPECT_TRUE(probe.errors().isEmpty()) << probe.errors().join("|").toStdString();
        // The day offset follows the sample's order dates from the last two digits. For 700001 it
        // is (1-1)%6=0; for 700005 it is 4; for 700011 it is 10%6=4; for 700013 it is 12%6=0.
        // Fields 2 to 4 are delegate, kind and number.
        const QStringList note = noteOf(orders[i], (orders[i].right(2).toInt() - 1) % 6).split('|');
        ASSERT_EQ(note.size(), 6);
        EXPECT_EQ(note.mid(2, 3).join('|'), c.stored);
    }
}

TEST_F(GenAvizTest, LongDelegateReachesTheDatabaseUnchanged) {
    // 120 characters with quotes and diacritics: the database refuses them and names them.
    const QString name = QStringLiteral("Ștefan O'Brien \"Țăranu\" ").repeated(5);
    // Each of the five repeats is 24 characters, so the name is 120 long.
    ASSERT_GT(name.size(), 100);
    wKalvoDialogGenAvzC->pDelegatNume = name;
    wKalvoDialogGenAvzC->pTransportMijloc = QStringLiteral("Auto");
    wKalvoDialogGenAvzC->pTransportNr = QStringLiteral("B-1");
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700001"));
    click(wCmdCKalvo->ButtonGenAviz);
    ASSERT_EQ(probe.errors().size(), 1);
    // The error must quote the three values exactly as sent, separated by " / ".
    EXPECT_TRUE(probe.errors().first().contains("\"" + name + "\" / \"Auto\" / \"B-1\""))
        << probe.errors().first().toStdString();
    EXPECT_TRUE(noteOf("700001", 0).isEmpty());
}

TEST_F(GenAvizTest, OrderWithANoteIsRefusedWithoutRereading) {
    click(wCmdCKalvo->ButtonCauta101);
    // Order 700003 already has a note in the sample.
    ASSERT_TRUE(selectOrder("700003"));
    const int notes = noteCount();
    const long long reads = listReads();
    click(wCmdCKalvo->ButtonGenAviz);
    EXPECT_EQ(probe.errors(), QStringList{"Avizul este deja generat!"});
    EXPECT_EQ(noteCount(), notes);
    // A refusal before generation leaves the list unread.
    EXPECT_EQ(listReads(), reads);
}

TEST_F(GenAvizTest, NoListOrAnEmptyListDoesNothing) {
    const int notes = noteCount();
    // With no list loaded yet the press must do nothing.
    click(wCmdCKalvo->ButtonGenAviz);  // nothing loaded yet
    // A period that starts tomorrow makes the search return an open but empty list.
    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(1));
    click(wCmdCKalvo->ButtonCauta101);  // a period without orders
    ASSERT_TRUE(dmKalvo->dsDocKalvo.isOpen());
    ASSERT_TRUE(dmKalvo->dsDocKalvo.isEmpty());
    const long long reads = listReads();
    click(wCmdCKalvo->ButtonGenAviz);
    EXPECT_TRUE(probe.shown().isEmpty()) << probe.errors().join("|").toStdString();
    EXPECT_EQ(listReads(), reads);
    EXPECT_EQ(noteCount(), notes);
}

TEST_F(GenAvizTest, AFailingGenerationRereadsTheListBeforeTheError) {
    loadBatchSample();
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("720003"));  // cancelled: the database refuses its note
    // Another operator's change, which only a re-read shows.
    testenv::exec(testenv::companyDb(),
                  "update doc set obs = 'vazut' where tip_doc = 'Cmd_C' and nr_doc = '720003'");
    const long long reads = listReads();
    click(wCmdCKalvo->ButtonGenAviz);
    ASSERT_EQ(probe.errors().size(), 1);
    EXPECT_EQ(probe.errors().first(), "Comanda 720003 din " + day(21) + " este anulata.");
    // A single entry equal to `reads + 1` means the list was re-read exactly once, and before the
    // error box appeared.
    EXPECT_EQ(probe.listReadsAtBox, std::vector<long long>{reads + 1});
    EXPECT_EQ(currentOrder(), "720003");
    EXPECT_EQ(currentCell("obsCmd"), "vazut");
}
