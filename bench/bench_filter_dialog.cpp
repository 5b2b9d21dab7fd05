// The filter dialog over a list of 100 000 invoices: one keystroke in its text box, from the
// changed text to the caller's grid drawn again with the rows that pass; beside it the bare
// filter call on the same dataset, with no dialog and no grid.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

#include "bench/Alternate.h"
#include "bench/BenchMain.h"
#include "filter/u_mFilterDs.h"
#include "orders/u_wKalvoFact.h"
#include "platform/db/Locale.h"
#include "platform/db/MemTable.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridLink.h"

namespace {

// Size of the invoice table built for every benchmark in this file.
constexpr int kRows = 100000;

std::unique_ptr<db::MemTable> makeInvoices() {
    using db::FieldDef;
    using db::FieldType;
    auto t = std::make_unique<db::MemTable>("dsKalvoFact");
    t->setFieldDefs(
        {FieldDef::of("data_doc", FieldType::Date, true), FieldDef::str("tip_doc", 7, true),
         FieldDef::str("nr_doc", 15, true), FieldDef::str("partener", 100),
         FieldDef::str("partener_punct_lucru", 50), FieldDef::of("val_mon", FieldType::Double),
         FieldDef::of("data_doc_baza", FieldType::Date), FieldDef::str("tip_doc_baza", 7),
         FieldDef::str("nr_doc_baza", 15), FieldDef::str("cod_partener_departament", 11)});
    // The table is opened before any row is appended.
    t->open();
    const QDate start(2024, 1, 1);
    // Towns cycle by i % 7 while the number cycles by i % 400: for i = 17 the work point text
    // holds "017" and "Iasi".
    const char* towns[] = {"Brasov", "Sibiu", "Cluj", "Iasi", "Constanta", "Oradea", "Arad"};
    for (int i = 0; i < kRows; ++i) {
        t->append();
        t->setValue("data_doc", start.addDays(i % 365));
        t->setValue("tip_doc", QStringLiteral("FactCI"));
        t->setValue("nr_doc", QString::number(500000 + i));
        t->setValue("partener", QStringLiteral("KALVO MARKET SRL"));
        t->setValue("partener_punct_lucru", QStringLiteral("KALVO %1 %2")
                                                .arg(i % 400, 3, 10, QChar('0'))
                                                .arg(QLatin1String(towns[i % 7])));
        // For i = 10 this is 13.0; values range from 0.5 to 6249.25.
        t->setValue("val_mon", (i % 5000) * 1.25 + 0.5);
        // Rows with i % 10 == 0 leave the base-document and department fields empty, one row in
        // ten.
        if (i % 10) {
            t->setValue("data_doc_baza", start.addDays(i % 365));
            t->setValue("tip_doc_baza", QStringLiteral("AVZ_C"));
            t->setValue("nr_doc_baza", QString::number(900000 + i));
            t->setValue("cod_partener_departament",
                        i % 2 ? QStringLiteral("101") : QStringLiteral("102"));
        }
        t->post();
    }
    // The cursor goes back to the first record before the grid is linked to the table.
    t->first();
    return t;
}

// Asks for activation, then pumps events up to 1000 times until the window is active; it returns
// either way.
void waitActive(QWidget* w) {
    w->activateWindow();
    for (int i = 0; i < 1000 && !w->isActiveWindow(); ++i) QApplication::processEvents();
}

// The invoices window as the dialog sees it: "Filter" in Layout1, its label, the grid.
struct Caller {
    // Members are built in order: the table exists before link takes table.get(), and the grid is
    // a child of window.
    std::unique_ptr<db::MemTable> table = makeInvoices();
    ui::Form window{QStringLiteral("wKalvoFact")};
    QTableView* grid = new QTableView(&window);
    std::unique_ptr<ui::GridLink> link;

    Caller() {
        // The dialog sees the caller through these object names: Layout1 holding ButtonFilter,
        // with the label as a child of the button.
        auto* layout1 = new QWidget(&window);
        layout1->setObjectName("Layout1");
        auto* button = new QPushButton("Filter", layout1);
        button->setObjectName("ButtonFilter");
        auto* label = new QLabel("No filtering...", button);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(layout1);
        layout->addWidget(grid);
        window.resize(1008, 574);
        link = std::make_unique<ui::GridLink>(grid, table.get(), TwKalvoFact::invoiceColumns());
        window.show();
        waitActive(&window);
        mFilterDs->setWindowTitle("Filtru - Facturi Kalvo");
        // The dialog is handed the caller's button, grid link and label; through these it reaches
        // the caller's dataset and grid.
        mFilterDs->b = button;
        mFilterDs->lk = link.get();
        mFilterDs->LabelFilter = label;
        mFilterDs->show();
        // The caller window is activated first, then the dialog, so the typed keys go to the
        // dialog.
        waitActive(mFilterDs);
    }
};

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives megabytes.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Each iteration is one key: a character typed, then at the next one taken back.
void keystrokes(benchmark::State& state, const QString& column, const QString& start, QChar key) {
    Caller c;
    // Selects the filter column by its text; findText gives -1 for unknown text, which leaves
    // nothing selected.
    mFilterDs->ComboBoxFilter->setCurrentIndex(mFilterDs->ComboBoxFilter->findText(column));
    mFilterDs->EditFilter->setText(start);
    // Iterations alternate between insert and backspace, so the text swings between start and
    // start plus key, for example "kalvo 01" and "kalvo 017".
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            mFilterDs->EditFilter->backspace();
        else
            mFilterDs->EditFilter->insert(QString(key));
        typed = !typed;
        // A synchronous repaint, so drawing the grid falls inside the timed iteration.
        c.grid->viewport()->repaint();
    }
    // Counted after the last iteration, so the result depends on whether the iteration count is
    // odd or even.
    state.counters["rows_shown"] = c.table->recordCount();
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_KeystrokeTextColumn(benchmark::State& state) {
    keystrokes(state, "partener_punct_lucru", "kalvo 01", '7');
}

void BM_KeystrokeNumberColumn(benchmark::State& state) { keystrokes(state, "val_mon", "12", '5'); }

// The same change of filter text straight on the dataset: what the keystroke costs at least.
void bareFilter(benchmark::State& state, const QString& a, const QString& b) {
    // The dataset's own filter, with no dialog, link or grid.
    auto table = makeInvoices();
    table->setFilterCaseInsensitive(true);
    // The filter is set to a before filtering is switched on; the loop then applies b first, then
    // a, and so on.
    table->setFilter(a);
    table->setFiltered(true);
    bool typed = false;
    for (auto _ : state) {
        table->setFilter(typed ? a : b);
        typed = !typed;
    }
    state.counters["rows_shown"] = table->recordCount();
}

void BM_BareFilterCallText(benchmark::State& state) {
    bareFilter(state, "partener_punct_lucru like 'kalvo 01%'",
               "partener_punct_lucru like 'kalvo 017%'");
}

void BM_BareFilterCallNumber(benchmark::State& state) {
    // The number column is filtered with like on its text, switching between the prefixes 12 and
    // 125.
    bareFilter(state, "val_mon like '12%'", "val_mon like '125%'");
}

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    // The date format is set before the dialog or any table exists.
    db::locale::setShortDateFormat("dd.MM.yyyy");
    // Created after the application and deleted only once the run has ended.
    mFilterDs = new TmFilterDs;
    // Each keystroke against the bare filter call, the two run alternately.
    bench::alternate("BM_BareFilterCallText", BM_BareFilterCallText, "BM_KeystrokeTextColumn",
                     BM_KeystrokeTextColumn, 5);
    bench::alternate("BM_BareFilterCallNumber", BM_BareFilterCallNumber, "BM_KeystrokeNumberColumn",
                     BM_KeystrokeNumberColumn, 5);
    bench::RatioReporter reporter;
    const int rc = app.run(&reporter);
    delete mFilterDs;
    return rc;
}
