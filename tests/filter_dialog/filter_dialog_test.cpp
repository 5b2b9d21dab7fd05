// The filter dialog driven as the operator drives it: the caller's "Filter" button, typing into
// the text box, the buttons, the date picker, leaving and coming back.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <functional>

#include "tests/filter_dialog/FilterCallers.h"

namespace {

// The text both labels show while no filter is in force; the caller's label starts with it.
const QString kNone = QStringLiteral("No filtering...");
// The nr_doc of all six invoices in insertion order, as numbers() reads them from grid column 2.
const QStringList kAll = {"5001", "5002", "5003", "5004", "5005", "5006"};

}  // namespace

// The first click opens the dialog on the first listed column, data_doc, a date column, so only
// the date picker shows; it takes its day from the current row, so row 1 gives 05.06.2024. No
// filter is set yet.
TEST_F(FilterDialogTest, FirstFilterListsTheColumnsAndSetsNoFilter) {
    invoices->setCurrentRow(1);  // invoice 5002 of 05.06.2024
    click(caller->ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));

    QStringList items;
    for (int i = 0; i < mFilterDs->ComboBoxFilter->count(); ++i)
        items << mFilterDs->ComboBoxFilter->itemText(i);
    EXPECT_EQ(items, QStringList({"data_doc", "tip_doc", "nr_doc", "cod_partener_departament",
                                  "val_mon", "partener_punct_lucru", "data_doc_baza",
                                  "tip_doc_baza", "nr_doc_baza"}));
    EXPECT_EQ(mFilterDs->windowTitle(), "Filtru - wFacturiProba");
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "data_doc");
    EXPECT_TRUE(mFilterDs->GroupBox1->isEnabled());
    EXPECT_TRUE(mFilterDs->DateEditFilter->isVisible());
    EXPECT_FALSE(mFilterDs->EditFilter->isVisible());
    EXPECT_FALSE(mFilterDs->ButtonTrue->isVisible());
    EXPECT_EQ(mFilterDs->DateEditFilter->date(), QDate(2024, 6, 5));
    EXPECT_EQ(caller->LabelFilterF->text(), kNone);
    EXPECT_FALSE(invoices->filtered());
    EXPECT_EQ(invoices->filter(), "");
    EXPECT_EQ(numbers(), kAll);
    // The caller is remembered under its key from the first activation on.
    ASSERT_TRUE(mFilterDs->FDMemTable1.locate("lant", "ButtonFilterLayout1wFacturiProba"));
    // The key joins the object names of the button, its parent and the caller. There is a single
    // row, index_camp 0 is data_doc's position in the list, and filtru is still empty.
    EXPECT_EQ(mFilterDs->FDMemTable1.recordCount(), 1);
    EXPECT_EQ(mFilterDs->FDMemTable1.asInteger("index_camp"), 0);
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("filtru"), "");
    // An empty errors() list means the run raised no message.
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, TypedTextFiltersByItsBeginning) {
    struct Case {
        QString typed;
        QString filter;
        QStringList shown;
    };
    // Each text becomes a prefix pattern: quotes are doubled, so O'B gives 'O''B%', while %, _, *
    // and backslashes pass through unchanged. Lowercase o'b still finds O'BRIEN and O'Brien
    // because the dataset compares without case. _ matches the space in Kaufland Brasov, * acts as
    // a wildcard in *sibiu, and two typed quotes become four inside the pattern's own quotes.
    const Case cases[] = {
        {"O'B", "partener_punct_lucru like 'O''B%'", {"5001", "5003"}},
        {"o'b", "partener_punct_lucru like 'o''b%'", {"5001", "5003"}},
        {"%50%", "partener_punct_lucru like '%50%%'", {"5004"}},
        {"*sibiu", "partener_punct_lucru like '*sibiu%'", {"5003"}},
        {"Kaufland_B", "partener_punct_lucru like 'Kaufland_B%'", {"5002"}},
        {"C:\\Depozit\\", "partener_punct_lucru like 'C:\\Depozit\\%'", {"5005"}},
        {"   ", "partener_punct_lucru like '   %'", {"5006"}},
        {"''", "partener_punct_lucru like '''''%'", {}},
        {"zzz", "partener_punct_lucru like 'zzz%'", {}},
    };
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Clearing between cases leaves no earlier text in the box; only the filter after typing
        // is checked.
        mFilterDs->EditFilter->clear();
        type(mFilterDs->EditFilter, c.typed);
        EXPECT_EQ(invoices->filter(), c.filter);
        // A text that matches nothing, such as zzz, still leaves the dataset filtered, showing no
        // rows.
        EXPECT_TRUE(invoices->filtered());
        EXPECT_EQ(numbers(), c.shown);
        // Both the caller's label and the dialog's LabelFilter1 show the filter text itself.
        EXPECT_EQ(caller->LabelFilterF->text(), c.filter);
        EXPECT_EQ(mFilterDs->LabelFilter1->text(), c.filter);
    }
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, DeletingTheTextFiltersAtEachStepAndEndsUnfiltered) {
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    type(mFilterDs->EditFilter, "O'B");
    // Each Backspace filters again: O'B becomes O', giving 'O''%'; O gives 'O%'; an empty box
    // removes the filter.
    const struct {
        QString filter;
        QStringList shown;
    } steps[] = {
        {"partener_punct_lucru like 'O''%'", {"5001", "5003"}},
        {"partener_punct_lucru like 'O%'", {"5001", "5003"}},
        {"", kAll},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.filter.toStdString());
        QTest::keyClick(mFilterDs->EditFilter, Qt::Key_Backspace);
        EXPECT_EQ(invoices->filter(), s.filter);
        EXPECT_EQ(numbers(), s.shown);
    }
    // After the last Backspace the dataset is unfiltered and both labels are back to kNone.
    EXPECT_FALSE(invoices->filtered());
    EXPECT_EQ(caller->LabelFilterF->text(), kNone);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), kNone);
}

TEST_F(FilterDialogTest, AnotherTextColumnEmptiesTheBoxAndRemovesTheFilter) {
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    type(mFilterDs->EditFilter, "Kauf");
    ASSERT_EQ(numbers(), QStringList{"5002"});

    // Switching to another text column empties the box and drops the filter.
    choose("nr_doc");
    EXPECT_EQ(mFilterDs->EditFilter->text(), "");
    EXPECT_TRUE(mFilterDs->EditFilter->isVisible());
    EXPECT_FALSE(invoices->filtered());
    EXPECT_EQ(invoices->filter(), "");
    EXPECT_EQ(numbers(), kAll);
    EXPECT_EQ(caller->LabelFilterF->text(), kNone);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), kNone);

    // A date column hides the box and keeps the filter in force.
    type(mFilterDs->EditFilter, "500");
    // Typed in two parts, 500 and then 2, the pattern follows the whole box: nr_doc like '5002%'.
    type(mFilterDs->EditFilter, "2");
    choose("data_doc");
    EXPECT_FALSE(mFilterDs->EditFilter->isVisible());
    EXPECT_TRUE(mFilterDs->DateEditFilter->isVisible());
    // The date column keeps nr_doc's filter rather than filtering on the picker's day.
    EXPECT_EQ(invoices->filter(), "nr_doc like '5002%'");
    EXPECT_EQ(numbers(), QStringList{"5002"});
}

TEST_F(FilterDialogTest, NullButtonsAndClearFilter) {
    struct Case {
        QString column;
        // A pointer to a TmFilterDs member, so each case names the button it clicks.
        QPushButton* TmFilterDs::*button;
        QString filter;
        QStringList shown;
    };
    // IsNotNull builds "not col = Null" and IsNull builds "col = Null". Only 5003 and 5006 lack
    // base fields, so they are the Null rows; val_mon is set on every row, so IsNotNull keeps all
    // six.
    const Case cases[] = {
        {"nr_doc_baza",
         &TmFilterDs::ButtonIsNotNull,
         "not nr_doc_baza = Null",
         {"5001", "5002", "5004", "5005"}},
        {"nr_doc_baza", &TmFilterDs::ButtonIsNull, "nr_doc_baza = Null", {"5003", "5006"}},
        {"data_doc_baza", &TmFilterDs::ButtonIsNull, "data_doc_baza = Null", {"5003", "5006"}},
        {"val_mon", &TmFilterDs::ButtonIsNotNull, "not val_mon = Null", kAll},
    };
    click(caller->ButtonFilter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        choose(c.column);
        click(mFilterDs->*c.button);
        EXPECT_TRUE(invoices->filtered());
        EXPECT_EQ(invoices->filter(), c.filter);
        EXPECT_EQ(numbers(), c.shown);
        EXPECT_EQ(caller->LabelFilterF->text(), c.filter);
        EXPECT_EQ(mFilterDs->LabelFilter1->text(), c.filter);

        // Clear Filter after each case brings back all rows and kNone on both labels before the
        // next column.
        click(mFilterDs->ButtonFilterClear);
        EXPECT_FALSE(invoices->filtered());
        EXPECT_EQ(invoices->filter(), "");
        EXPECT_EQ(numbers(), kAll);
        EXPECT_EQ(caller->LabelFilterF->text(), kNone);
        EXPECT_EQ(mFilterDs->LabelFilter1->text(), kNone);
    }
    // "Clear Filter" empties a typed text too.
    choose("partener_punct_lucru");
    type(mFilterDs->EditFilter, "O'B");
    click(mFilterDs->ButtonFilterClear);
    EXPECT_EQ(mFilterDs->EditFilter->text(), "");
    EXPECT_FALSE(invoices->filtered());
    EXPECT_EQ(numbers(), kAll);
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, DatePickedOnAColumnFiltersThatDay) {
    struct Case {
        QString column;
        int currentRow;  // the row the picker opens on
        QDate opensOn;
        QDate picked;
        QString filter;
        QStringList shown;
    };
    // data_doc opens on the current row's day, 05.06.2024 for row 1, and picking 12.06.2024 finds
    // 5004 and 5005. Row 0's base day is 01.06.2024, and no invoice has 02.06.2024 as its base
    // day, so the third case shows nothing.
    const Case cases[] = {
        {"data_doc",
         1,
         QDate(2024, 6, 5),
         QDate(2024, 6, 12),
         "data_doc = '12.06.2024'",
         {"5004", "5005"}},
        // A null date in the current row: the picker opens on today, nulls never match.
        {"data_doc_baza",
         2,
         QDate::currentDate(),
         QDate(2024, 6, 11),
         "data_doc_baza = '11.06.2024'",
         {"5004", "5005"}},
        {"data_doc_baza",
         0,
         QDate(2024, 6, 1),
         QDate(2024, 6, 2),
         "data_doc_baza = '02.06.2024'",
         {}},
    };
    click(caller->ButtonFilter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        // Clearing first makes all six rows visible again, so setCurrentRow indexes the full table
        // and not the previous case's result.
        click(mFilterDs->ButtonFilterClear);
        invoices->setCurrentRow(c.currentRow);
        // Choosing tip_doc in between makes every case change column before the picker's day is
        // read, even when two cases use the same column.
        choose("tip_doc");
        choose(c.column);
        EXPECT_EQ(mFilterDs->DateEditFilter->date(), c.opensOn);
        // pick opens the calendar, sets the day and confirms with Return; the filter quotes the
        // day in the pinned dd.MM.yyyy format.
        pick(c.picked);
        EXPECT_TRUE(invoices->filtered());
        EXPECT_EQ(invoices->filter(), c.filter);
        EXPECT_EQ(numbers(), c.shown);
        EXPECT_EQ(caller->LabelFilterF->text(), c.filter);
    }
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, LeavingAndComingBackKeepsEverything) {
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    type(mFilterDs->EditFilter, "O'B");
    const QString filter = "partener_punct_lucru like 'O''B%'";

    // Activating the caller counts as leaving the dialog: its state is saved in the row kept under
    // this caller's key.
    activate(caller.get());
    ASSERT_TRUE(mFilterDs->FDMemTable1.locate("lant", "ButtonFilterLayout1wFacturiProba"));
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("edit_filter"), "O'B");
    // index_camp 5 is partener_punct_lucru's position in the nine-item list.
    EXPECT_EQ(mFilterDs->FDMemTable1.asInteger("index_camp"), 5);
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("filtru"), filter);
    EXPECT_EQ(numbers(), QStringList({"5001", "5003"}));

    // Meanwhile the caller turns case-sensitive comparing back on: every activation sets it off.
    invoices->setFilterCaseInsensitive(false);
    // Both store names start with O'B exactly, so the case change alone leaves the same two rows.
    ASSERT_EQ(numbers(), QStringList({"5001", "5003"}));
    activate(mFilterDs);
    EXPECT_TRUE(invoices->filterCaseInsensitive());
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "partener_punct_lucru");
    EXPECT_EQ(mFilterDs->EditFilter->text(), "O'B");
    EXPECT_EQ(invoices->filter(), filter);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), filter);
    EXPECT_EQ(caller->LabelFilterF->text(), filter);

    // Closing remembers what the dialog shows; "Filter" again brings back exactly that.
    type(mFilterDs->EditFilter, "r");
    const QString longer = "partener_punct_lucru like 'O''Br%'";
    // close() saves what the dialog shows, the text O'Br and its longer filter, as leaving does.
    mFilterDs->close();
    ASSERT_TRUE(mFilterDs->FDMemTable1.locate("lant", "ButtonFilterLayout1wFacturiProba"));
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("edit_filter"), "O'Br");
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("filtru"), longer);
    // The filter outlives the closed dialog: the caller's grid still shows the two rows.
    activate(caller.get());
    EXPECT_TRUE(invoices->filtered());
    EXPECT_EQ(numbers(), QStringList({"5001", "5003"}));
    click(caller->ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "partener_punct_lucru");
    EXPECT_EQ(mFilterDs->EditFilter->text(), "O'Br");
    EXPECT_TRUE(mFilterDs->EditFilter->isVisible());
    EXPECT_EQ(invoices->filter(), longer);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), longer);
    EXPECT_EQ(caller->LabelFilterF->text(), longer);
    // Saving again for the same caller updates its row and never adds a second one.
    EXPECT_EQ(mFilterDs->FDMemTable1.recordCount(), 1);
}

TEST_F(FilterDialogTest, EachCallerGetsBackItsOwnColumnTextAndFilter) {
    auto other = makeInvoices();
    // A second caller over its own copy of the invoices, listing only three columns.
    FilterCaller second(
        QStringLiteral("wAltaLista"), other.get(),
        {{"nr_doc", "", 80}, {"data_doc", "", 80}, {"partener_punct_lucru", "", 80}});
    second.show();

    // The first caller leaves a typed text and, over it, a filter set by a button.
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    type(mFilterDs->EditFilter, "O'B");
    // IsNull replaces the typed prefix filter with partener_punct_lucru = Null, while the box
    // keeps O'B.
    click(mFilterDs->ButtonIsNull);
    activate(caller.get());

    activate(&second);
    click(second.ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    // The list is rebuilt from this caller's three columns, and as a new caller it starts on the
    // first one with an empty box.
    EXPECT_EQ(mFilterDs->ComboBoxFilter->count(), 3);
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "nr_doc");
    EXPECT_EQ(mFilterDs->EditFilter->text(), "");
    EXPECT_EQ(second.LabelFilterF->text(), kNone);
    type(mFilterDs->EditFilter, "5005");
    // data_doc is a date column, so nr_doc like '5005%' stays in force on other.
    choose("data_doc");
    EXPECT_EQ(second.shown(0), QStringList{"5005"});
    activate(&second);

    // Back to the first caller: its column and text, and its filter as it was left, not
    // applied anew from the text.
    activate(caller.get());
    click(caller->ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    EXPECT_EQ(mFilterDs->ComboBoxFilter->count(), 9);
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "partener_punct_lucru");
    EXPECT_EQ(mFilterDs->EditFilter->text(), "O'B");
    // The saved filter is restored as it was, not rebuilt from O'B; every row has a store name, so
    // none matches.
    EXPECT_EQ(invoices->filter(), "partener_punct_lucru = Null");
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), "partener_punct_lucru = Null");
    EXPECT_EQ(caller->LabelFilterF->text(), "partener_punct_lucru = Null");
    EXPECT_EQ(numbers(), QStringList{});
    EXPECT_EQ(other->filter(), "nr_doc like '5005%'");
    EXPECT_EQ(second.shown(0), QStringList{"5005"});

    // And the second again: its date column, its filter kept.
    activate(&second);
    click(second.ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "data_doc");
    EXPECT_TRUE(mFilterDs->DateEditFilter->isVisible());
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), "nr_doc like '5005%'");
    EXPECT_EQ(other->filter(), "nr_doc like '5005%'");
    // One remembered row for each caller key.
    EXPECT_EQ(mFilterDs->FDMemTable1.recordCount(), 2);
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, WithoutACallerLabelTheDialogsLabelShowsTheFilter) {
    // withLabel false leaves the caller's LabelFilterF null.
    FilterCaller bare(QStringLiteral("wFaraEticheta"), invoices.get(), invoiceColumns(), false);
    bare.show();
    activate(&bare);
    click(bare.ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    // With no label from the caller, the dialog points LabelFilter at its own LabelFilter1.
    EXPECT_EQ(mFilterDs->LabelFilter, mFilterDs->LabelFilter1);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), kNone);
    choose("nr_doc");
    type(mFilterDs->EditFilter, "5001");
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), "nr_doc like '5001%'");
    click(mFilterDs->ButtonFilterClear);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), kNone);
}

TEST_F(FilterDialogTest, ComingBackRebuildsNothing) {
    click(caller->ButtonFilter);  // data_doc, the picker on the first invoice's day
    ASSERT_EQ(mFilterDs->DateEditFilter->date(), QDate(2024, 6, 3));
    activate(caller.get());
    // Row 3 is dated 12.06.2024; the picker must keep 03.06.2024 after the dialog is activated
    // again.
    invoices->setCurrentRow(3);
    activate(mFilterDs);
    EXPECT_EQ(mFilterDs->DateEditFilter->date(), QDate(2024, 6, 3));
    EXPECT_FALSE(invoices->filtered());
}

TEST_F(FilterDialogTest, ClosedDatasetDisablesTheDialog) {
    invoices->close();
    click(caller->ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    // A closed dataset disables the controls group.
    EXPECT_FALSE(mFilterDs->GroupBox1->isEnabled());
    activate(caller.get());
    invoices->open();
    // The enabled state is checked again on each activation, so reopening the dataset and coming
    // back enables the group.
    activate(mFilterDs);
    EXPECT_TRUE(mFilterDs->GroupBox1->isEnabled());
}

TEST_F(FilterDialogTest, ACallerWithoutAGridGetsOneClearError) {
    // Unlike a FilterCaller click, this shows the dialog with a button but with lk left null.
    mFilterDs->b = caller->ButtonFilter;
    mFilterDs->lk = nullptr;
    mFilterDs->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    activate(caller.get());
    // Two activations, at show and on return, still yield exactly one message, and the group stays
    // disabled.
    activate(mFilterDs);
    EXPECT_EQ(script->errors(),
              QStringList{"The filter dialog was shown without a grid to filter."});
    EXPECT_FALSE(mFilterDs->GroupBox1->isEnabled());
}

TEST_F(FilterDialogTest, LongTextsAreKeptWholeInTheFilterAndTheRememberedRow) {
    click(caller->ButtonFilter);
    choose("partener_punct_lucru");
    const QString longText = QStringLiteral("O'B") + QString(1200, QChar('x'));
    // setText puts in all 1203 characters as one change instead of one key event per character.
    mFilterDs->EditFilter->setText(longText);
    const QString filter = "partener_punct_lucru like 'O''B" + QString(1200, QChar('x')) + "%'";
    EXPECT_EQ(invoices->filter(), filter);
    // No store name starts with O'B followed by x, so no rows show.
    EXPECT_EQ(numbers(), QStringList{});

    activate(caller.get());
    ASSERT_TRUE(mFilterDs->FDMemTable1.locate("lant", "ButtonFilterLayout1wFacturiProba"));
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("edit_filter"), longText);
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("filtru"), filter);
    activate(mFilterDs);
    EXPECT_EQ(mFilterDs->EditFilter->text(), longText);
    EXPECT_EQ(mFilterDs->LabelFilter1->text(), filter);
    // The label takes no more room than the dialog has.
    EXPECT_LE(mFilterDs->width(), 700);
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}

TEST_F(FilterDialogTest, AColumnMissingFromTheDatasetIsAClearError) {
    // nu_exista is among the caller's columns but not among the dataset's fields.
    FilterCaller odd(QStringLiteral("wColoanaLipsa"), invoices.get(),
                     {{"nr_doc", "", 80}, {"nu_exista", "", 80}});
    odd.show();
    activate(&odd);
    click(odd.ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    // Typing on the first column, nr_doc, sets a filter before the bad column is chosen.
    type(mFilterDs->EditFilter, "5001");
    choose("nu_exista");
    // The error names the dataset and the field; the dialog stays open, and the earlier filter and
    // its rows remain.
    EXPECT_EQ(script->errors(), QStringList{"dsFacturi: Field 'nu_exista' not found."});
    EXPECT_TRUE(mFilterDs->isVisible());
    EXPECT_EQ(invoices->filter(), "nr_doc like '5001%'");
    EXPECT_EQ(odd.shown(0), QStringList{"5001"});
}

TEST_F(FilterDialogTest, ADateIsTypedAsInThePeriodFieldsAndEscapeCloses) {
    click(caller->ButtonFilter);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    ui::DateEdit* date = mFilterDs->DateEditFilter;
    ASSERT_TRUE(date->isVisible());  // data_doc
    // The click, a third of the way across and halfway down, gives the field focus.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() / 3, date->height() / 2));
    ASSERT_TRUE(date->hasFocus());
    struct Step {
        std::function<void()> keys;
        QString filter;  // the dataset's filter afterwards
        QStringList shown;
    };
    // typed builds a step that sends the characters and then Return.
    const auto typed = [date](const char* text) {
        return [date, text] {
            QTest::keyClicks(date, text);
            QTest::keyClick(date, Qt::Key_Return);
        };
    };
    const std::vector<Step> steps{
        // The click selected the date: typing replaces it.
        {typed("12.06.2024"), "data_doc = '12.06.2024'", {"5004", "5005"}},
        {[date] {
             // Four Backspaces remove the year 2024 from 12.06.2024, and 2023 takes its place, a
             // day no invoice has.
             for (int i = 0; i < 4; ++i) QTest::keyClick(date, Qt::Key_Backspace);
             QTest::keyClicks(date, "2023");
             QTest::keyClick(date, Qt::Key_Return);
         },
         "data_doc = '12.06.2023'",
         {}},
        {[date] {
             // Ctrl+A selects the whole field; eight digits without dots are read as 03.06.2024,
             // invoice 5001's day.
             QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(date, "03062024");
             QTest::keyClick(date, Qt::Key_Return);
         },
         "data_doc = '03.06.2024'",
         {"5001"}},
        // Half typed: nothing filtered, the text kept as typed.
        {[date] {
             QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(date, "20.06.");
             QTest::keyClick(date, Qt::Key_Return);
             EXPECT_EQ(date->text(), "20.06.");
         },
         "data_doc = '03.06.2024'",
         {"5001"}},
    };
    // Each step's filter is checked after its Return; the half-typed step expects the filter of
    // the step before it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.filter.toStdString());
        s.keys();
        EXPECT_EQ(invoices->filter(), s.filter);
        EXPECT_TRUE(invoices->filtered());
        EXPECT_EQ(numbers(), s.shown);
        EXPECT_EQ(caller->LabelFilterF->text(), s.filter);
    }
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();

    // Escape closes the dialog, which remembers what it showed, as its close box does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(mFilterDs->isVisible());
    ASSERT_TRUE(mFilterDs->FDMemTable1.locate("lant", "ButtonFilterLayout1wFacturiProba"));
    // The saved filter is the last day applied, not the half-typed text.
    EXPECT_EQ(mFilterDs->FDMemTable1.asString("filtru"), "data_doc = '03.06.2024'");
    EXPECT_TRUE(invoices->filtered());
}
