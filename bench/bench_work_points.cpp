// The work-points window on 20 000 work points of the customer: one keystroke in either filter
// edit (the handler's filter text, the filter pass and the grid rebuild, painted), against the
// dataset's filter pass alone with the same expression (the bare library call). Peak memory of
// the process is reported as a counter.
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark work points to the test company database (sample_reset()
// removes them again).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/ModuleRegistry.h"
#include "bench/Alternate.h"
#include "bench/BenchDb.h"
#include "bench/BenchMain.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "platform/ui/Application.h"

namespace {

constexpr int kRows = 20000;

using bench::configure;

double peakMemoryMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct Program {
    app::ModuleRegistry registry;

    Program() {
        registry.add(dmCon);
        registry.add(dmKalvo);
        registry.add(wKalvoRute);
        registry.add(wKalvoPL);
        registry.createAll();
        configure(dmCon->conVyr);
        ensureRows();
        wKalvoPL->resize(984, 537);
        wKalvoPL->show();  // opens the work points
    }

    void ensureRows() {
        db::Query count("count");
        count.connection = &dmCon->conVyr;
        count.setSql(
            "select count(*) as n from partener_punct_lucru where partener = 'KALVO MARKET SRL'");
        count.open();
        const qint64 have = count.asInteger("n");
        if (have >= kRows) return;
        db::Statement fill("fill");
        fill.connection = &dmCon->conVyr;
        fill.setSql(
            "insert into partener_punct_lucru (partener, partener_punct_lucru, "
            "localit_punct_lucru, adresa_punct_lucru, gln_pl, discontinued, ruta, "
            "cod_partener_punct_lucru) select 'KALVO MARKET SRL', 'KALVO Bench ' || "
            "lpad(g::text, 6, '0'), (array['Brașov', 'Sibiu', 'Iași', 'Cluj-Napoca', "
            "'București', null])[1 + g % 6], 'Str. Banca nr. ' || g, lpad(g::text, 13, '0'), "
            "false, (array['Nord', 'Sud', 'Centru'])[1 + g % 3], 'BNC-' || g from "
            "generate_series(1, :n::int) as g");
        fill.paramByName("n").value = int(kRows - have);
        fill.execute();
    }
};

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

void paintGrid() {
    QApplication::processEvents();
    benchmark::DoNotOptimize(wKalvoPL->StringGrid1->viewport()->grab());
}

// One key more or less in edit, alternately, on top of start.
void keystrokes(benchmark::State& state, QLineEdit* TwKalvoPL::*which, const char* start,
                const char* key) {
    program();
    QLineEdit* edit = wKalvoPL->*which;
    wKalvoPL->Edit4->clear();
    wKalvoPL->Edit5->clear();
    edit->insert(QString::fromUtf8(start));
    bool add = true;
    for (auto _ : state) {
        if (add)
            edit->insert(QString::fromUtf8(key));
        else
            edit->backspace();
        add = !add;
        paintGrid();
    }
    state.counters["rows"] = dmKalvo->dsPartPctLucruKalvo.rows().rowCount();
    state.counters["shown"] = wKalvoPL->StringGrid1->model()->rowCount();
    state.counters["peak MB"] = peakMemoryMb();
    edit->clear();
}

void BM_NameKeystroke(benchmark::State& state) {
    keystrokes(state, &TwKalvoPL::Edit4, "kalvo bench 00", "1");
}

void BM_LocalityKeystroke(benchmark::State& state) {
    keystrokes(state, &TwKalvoPL::Edit5, "si", "b");
}
BENCHMARK(BM_LocalityKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filter pass alone: the dataset re-filtered by the expression a name keystroke sets,
// without the window, the grid or painting.
void BM_BareFilterPass(benchmark::State& state) {
    program();
    wKalvoPL->Edit4->clear();
    wKalvoPL->Edit5->clear();
    db::Query& ds = dmKalvo->dsPartPctLucruKalvo;
    const QString a = "partener_punct_lucru = 'kalvo bench 001*' and localit_punct_lucru = '*'";
    const QString b = "partener_punct_lucru = 'kalvo bench 00*' and localit_punct_lucru = '*'";
    bool first = true;
    for (auto _ : state) {
        ds.setFilter(first ? a : b);
        ds.setFiltered(true);
        first = !first;
        benchmark::DoNotOptimize(ds.recordCount());
    }
    ds.setFiltered(false);
    state.counters["rows"] = ds.rows().rowCount();
}

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    // The name keystroke against the bare filter pass of the same expression, alternately.
    bench::alternate("BM_BareFilterPass", BM_BareFilterPass, "BM_NameKeystroke", BM_NameKeystroke,
                     5);
    bench::RatioReporter reporter;
    const int rc = app.run(&reporter);
    theProgram.reset();
    return rc;
}
