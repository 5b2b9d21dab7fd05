/*
 * Builds the fixture the filter dialog tests run on: a caller window with a Filter button, an
 * optional label and a grid bound to a dataset, a six-row in-memory invoice table, and helpers
 * that drive the dialog mFilterDs with real mouse and key events. SetUp pins the date and time
 * formats, creates the dialog, then the table, then the caller, and activates the caller. TearDown
 * deletes the dialog first, then the caller, the table and the script, and empties both formats.
 * The dialog learns which caller it serves only when that caller's Filter button is clicked.
 */
#include "tests/filter_dialog/FilterCallers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "orders/u_wKalvoFact.h"
#include "platform/db/Locale.h"
#include "platform/ui/ErrorBox.h"

FilterCaller::FilterCaller(const QString& name, db::Dataset* dataset,
                           const QList<ui::ColumnSpec>& columns, bool withLabel)
    : ui::Form(name) {
    setClientSize(900, 400);
    Layout1 = new QWidget(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    // The strip has a fixed height, so the vertical layout gives all remaining room to the grid.
    Layout1->setFixedHeight(41);
    ButtonFilter = new QPushButton(QStringLiteral("Filter"), Layout1);
    ButtonFilter->setObjectName(QStringLiteral("ButtonFilter"));
    // Layout1 has no layout manager, so the button is placed by absolute coordinates inside it.
    ButtonFilter->setGeometry(10, 4, 80, 22);
    if (withLabel) {
        // The label is a child of the button; with withLabel false LabelFilterF stays nullptr, and
        // the dialog is later handed null as its label.
        LabelFilterF = new QLabel(QStringLiteral("No filtering..."), ButtonFilter);
        LabelFilterF->setObjectName(QStringLiteral("LabelFilterF"));
    }
    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Layout1);
    layout->addWidget(Grid1);
    // The link binds the grid to the dataset through the given columns; the click handler passes
    // it to the dialog as lk.
    link = new ui::GridLink(Grid1, dataset, columns, this);
    // name is captured by value for the title, e.g. "wFacturiProba" gives "Filtru -
    // wFacturiProba". The button, link and label are assigned before show(), so the dialog already
    // knows its caller when it is shown and activated.
    ui::onClick(ButtonFilter, [this, name] {
        mFilterDs->setWindowTitle(QStringLiteral("Filtru - ") + name);
        mFilterDs->b = ButtonFilter;
        mFilterDs->lk = link;
        mFilterDs->LabelFilter = LabelFilterF;
        mFilterDs->show();
    });
}

// Reads the grid's model rather than the dataset, so the result holds only the rows the current
// filter lets through, as display text.
QStringList FilterCaller::shown(int column) const {
    QStringList out;
    for (int r = 0; r < Grid1->model()->rowCount(); ++r)
        out << Grid1->model()->index(r, column).data(Qt::DisplayRole).toString();
    return out;
}

// Creates the table named dsFacturi, opens it, appends six invoices of one partner and leaves the
// first row current. The store names hold a quote, a percent sign, backslashes, leading spaces and
// mixed case, which the like-filter tests match against.
std::unique_ptr<db::MemTable> makeInvoices() {
    using db::FieldDef;
    using db::FieldType;
    auto t = std::make_unique<db::MemTable>(QStringLiteral("dsFacturi"));
    t->setFieldDefs(
        {FieldDef::of("data_doc", FieldType::Date, true), FieldDef::str("tip_doc", 7, true),
         FieldDef::str("nr_doc", 15, true), FieldDef::str("partener", 100),
         FieldDef::str("partener_punct_lucru", 50), FieldDef::of("val_mon", FieldType::Double),
         FieldDef::of("data_doc_baza", FieldType::Date), FieldDef::str("tip_doc_baza", 7),
         FieldDef::str("nr_doc_baza", 15), FieldDef::str("cod_partener_departament", 11)});
    t->open();
    // A null baseNr or department is never read, because those rows also have an invalid baseDay.
    struct Row {
        QDate day;
        const char* nr;
        const char* store;
        double value;
        QDate baseDay;
        const char* baseNr;
        const char* department;
    };
    const Row rows[] = {
        {QDate(2024, 6, 3), "5001", "O'BRIEN MARKET", 1234.5, QDate(2024, 6, 1), "9001", "101"},
        {QDate(2024, 6, 5), "5002", "Kaufland Brasov", 99.99, QDate(2024, 6, 4), "9002", "102"},
        {QDate(2024, 6, 10), "5003", "O'Brien Sibiu", 10, QDate(), nullptr, nullptr},
        {QDate(2024, 6, 12), "5004", "Magazin 50% reducere", 0.5, QDate(2024, 6, 11), "9004",
         "101"},
        {QDate(2024, 6, 12), "5005", "C:\\Depozit\\Nord", 1200, QDate(2024, 6, 11), "9005", "102"},
        {QDate(2024, 6, 20), "5006", "   Spatiu", -3.25, QDate(), nullptr, nullptr},
    };
    for (const Row& r : rows) {
        t->append();
        t->setValue("data_doc", r.day);
        t->setValue("tip_doc", QStringLiteral("FactCI"));
        t->setValue("nr_doc", QString::fromLatin1(r.nr));
        t->setValue("partener", QStringLiteral("KALVO MARKET SRL"));
        t->setValue("partener_punct_lucru", QString::fromLatin1(r.store));
        t->setValue("val_mon", r.value);
        // Rows 5003 and 5006 have no base day, so their four base fields stay unset; the
        // Null-button tests rely on exactly these two rows.
        if (r.baseDay.isValid()) {
            t->setValue("data_doc_baza", r.baseDay);
            t->setValue("tip_doc_baza", QStringLiteral("AVZ_C"));
            t->setValue("nr_doc_baza", QString::fromLatin1(r.baseNr));
            t->setValue("cod_partener_departament", QString::fromLatin1(r.department));
        }
        t->post();
    }
    // Leaves invoice 5001 current, so a date column first opens the picker on 03.06.2024.
    t->first();
    return t;
}

QList<ui::ColumnSpec> invoiceColumns() { return TwKalvoFact::invoiceColumns(); }

void FilterDialogTest::SetUp() {
    // With this format a picked day appears in filters as, for example, '12.06.2024'.
    db::locale::setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
    db::locale::setLongTimeFormat(QStringLiteral("HH:mm:ss"));
    script = std::make_unique<testsupport::ModalScript>();
    // The dialog must exist before the caller is clicked, because the Filter handler writes into
    // mFilterDs.
    mFilterDs = new TmFilterDs;
    invoices = makeInvoices();
    caller = std::make_unique<FilterCaller>(QStringLiteral("wFacturiProba"), invoices.get(),
                                            invoiceColumns());
    caller->show();
    activate(caller.get());
}

void FilterDialogTest::TearDown() {
    // The dialog goes first, so it never outlives the caller's button, link and label it was
    // handed.
    delete mFilterDs;
    mFilterDs = nullptr;
    caller.reset();
    invoices.reset();
    script.reset();
    db::locale::setShortDateFormat(QString());
    db::locale::setLongTimeFormat(QString());
}

void FilterDialogTest::activate(QWidget* window) {
    window->activateWindow();
    // In a void helper a failed ASSERT only returns from activate; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void FilterDialogTest::click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets events queued by the click run before the test checks anything.
    QApplication::processEvents();
}

void FilterDialogTest::type(QWidget* widget, const QString& text) {
    // keyClicks sends one key event per character, so the dialog reacts after each one, as when
    // the operator types.
    QTest::keyClicks(widget, text);
}

void FilterDialogTest::choose(const QString& column) {
    QComboBox* box = mFilterDs->ComboBoxFilter;
    const int i = box->findText(column);
    // findText matches the whole item text, case-sensitively; a name not in the list fails with
    // the name shown.
    ASSERT_GE(i, 0) << column.toStdString();
    // What a pick from the drop-down list does.
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only on user picks, so the signal is
    // emitted by hand.
    emit box->activated(i);
}

void FilterDialogTest::pick(const QDate& day) {
    ui::DateEdit* edit = mFilterDs->DateEditFilter;
    // A click on the drop-down arrow at the right end opens the calendar.
    QToolButton* arrow = nullptr;
    // Of the date field's tool buttons, the last visible one is taken as the arrow.
    for (QToolButton* b : edit->findChildren<QToolButton*>())
        if (b->isVisible()) arrow = b;
    ASSERT_NE(arrow, nullptr) << "the date field has no calendar button";
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCalendarWidget* calendar = edit->calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible()) << "the calendar did not open";
    // Selecting the day and then pressing Return on the calendar's focus proxy confirms it and
    // closes the popup, as the operator's Enter does.
    calendar->setSelectedDate(day);
    QWidget* days = calendar->focusProxy() ? calendar->focusProxy() : calendar;
    QTest::keyClick(days, Qt::Key_Return);
    QApplication::processEvents();
}
