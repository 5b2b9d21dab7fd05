// The grid link on a list of 100 000 rows: what the operator waits for when the list is
// filtered and the grid rebuilt, when the view scrolls a page, and when the current row moves.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "bench/BenchMain.h"
#include "platform/db/MemTable.h"
#include "platform/ui/GridLink.h"

namespace {

// Row count of the generated list. BM_MoveCurrentRow also uses it as the modulus that keeps row
// indexes in range.
constexpr int kRows = 100000;

// Builds and opens an in-memory table of kRows documents. nr_doc runs 100000 to 199999, dates
// cycle through 365 days from the start, and val_mon grows by 1.25 per row. first() leaves the
// current row at the top before the grid is attached.
std::unique_ptr<db::MemTable> makeList() {
    using db::FieldDef;
    auto t = std::make_unique<db::MemTable>("dsDocKalvo");
    t->setFieldDefs({FieldDef::str("nr_doc", 15, true), FieldDef::str("ruta", 50),
                     FieldDef::of("data_doc", db::FieldType::Date),
                     FieldDef::of("val_mon", db::FieldType::Double)});
    t->open();
    const QDate start(2024, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        t->append();
        t->setValue("nr_doc", QString::number(100000 + i));
        // Every seventh row (i % 7 == 0) is "Nord": 14286 of the 100000 rows pass the filter used
        // below.
        t->setValue("ruta", i % 7 == 0 ? QStringLiteral("Nord") : QStringLiteral("Sud"));
        t->setValue("data_doc", start.addDays(i % 365));
        t->setValue("val_mon", i * 1.25);
        t->post();
    }
    t->first();
    return t;
}

// Members are built in declaration order, so the table exists before the link that points to it.
// The link is declared last, so it is destroyed first, while the view and table it refers to still
// exist.
struct Grid {
    std::unique_ptr<db::MemTable> table = makeList();
    QTableView view;
    std::unique_ptr<ui::GridLink> link;
    Grid() {
        view.resize(1000, 600);
        link = std::make_unique<ui::GridLink>(
            &view, table.get(),
            QList<ui::ColumnSpec>{{"nr_doc", "nrCmd", 120, true, false},
                                  {"ruta", "", 100, false, false},
                                  {"data_doc", "dataCmd", 65, true, false},
                                  {"val_mon", "valMon", 80, false, false}});
        view.show();
        // Lets layout and the first paint happen before any timed loop starts.
        QApplication::processEvents();
    }
};

void BM_FilterAndRebuild(benchmark::State& state) {
    Grid g;
    bool on = false;
    // The expression is set once. Each round only toggles setFiltered, so rounds alternate between
    // 14286 and 100000 rows.
    g.table->setFilter("ruta = 'Nord'");
    for (auto _ : state) {
        on = !on;
        g.table->setFiltered(on);
        g.link->rebuild();
        // Forces a synchronous paint, so the timing includes drawing the rebuilt grid.
        g.view.viewport()->repaint();
    }
}
BENCHMARK(BM_FilterAndRebuild)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State& state) {
    Grid g;
    QScrollBar* bar = g.view.verticalScrollBar();
    for (auto _ : state) {
        int next = bar->value() + bar->pageStep();
        // Wraps to the top once a page step would pass the end, so every round scrolls a full
        // page.
        if (next > bar->maximum()) next = 0;
        bar->setValue(next);
        g.view.viewport()->repaint();
    }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

void BM_MoveCurrentRow(benchmark::State& state) {
    Grid g;
    int row = 0;
    for (auto _ : state) {
        // A large step, taken modulo kRows, so each move lands far from the previous one: 9973,
        // 19946, ..., 99730, then 9703.
        row = (row + 9973) % kRows;
        g.table->setCurrentRow(row);
        g.view.viewport()->repaint();
    }
}
BENCHMARK(BM_MoveCurrentRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    return app.run();
}
