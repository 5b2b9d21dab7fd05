// What the busy state of a command costs where the operator would feel it: a row move in the
// order grid (alone, and with the three document-line windows reading the server), and one
// keystroke of the number filter. Each iteration runs the same step both ways, in turn: through
// the widget's signal and the guard, which makes it a command with its busy state, and with the
// handler called directly. The difference bounds the cost of the guard and its busy state; the
// scope alone is measured too.
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchDb.h"
#include "bench/BenchMain.h"
#include "bench/OrderWindow.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"
#include "platform/ui/Busy.h"
#include "platform/ui/ErrorBox.h"

namespace {

using Clock = std::chrono::steady_clock;

// The order window and the modules it works with, created as the program creates them, with
// the sample's orders of department 101 listed.
struct Program {
    bench::OrderWindowModules modules;

    Program() {
        wCmdCKalvo->resize(1360, 654);
        wCmdCKalvo->show();
        wCmdCKalvo->ButtonCauta101->click();
        QApplication::processEvents();
    }
};

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs withBusy and without in turn, each followed by what the windows then paint; the
// iteration's time is both; the counters are each side's median and their difference.
void alternate(benchmark::State& state, const std::function<void(int)>& withBusy,
               const std::function<void(int)>& without) {
    std::vector<double> a, b;
    int step = 0;
    for (auto _ : state) {
        const bool busyFirst = step % 2 == 0;  // neither side always goes first
        for (int side = 0; side < 2; ++side) {
            const bool busy = (side == 0) == busyFirst;
            const Clock::time_point t0 = Clock::now();
            (busy ? withBusy : without)(step);
            QApplication::processEvents();
            (busy ? a : b).push_back(micros(Clock::now() - t0));
        }
        ++step;
    }
    const double ma = median(a), mb = median(b);
    state.counters["with busy us"] = ma;
    state.counters["without us"] = mb;
    state.counters["difference us"] = ma - mb;
}

// Two listed orders, the second with its delivery note and invoice when one has them.
std::pair<int, int> twoRows(bool invoiced) {
    db::Query& list = dmKalvo->dsDocKalvo;
    std::vector<int> rows;
    const int f = list.fieldIndex("data_doc_factc");
    for (int r = 0; r < list.recordCount() && rows.size() < 2; ++r)
        if (!invoiced || !list.valueAt(r, f).isNull()) rows.push_back(r);
    if (rows.size() < 2) return {-1, -1};
    return {rows[0], rows[1]};
}

void rowMoves(benchmark::State& state, bool documentWindows) {
    program();
    const auto [r0, r1] = twoRows(documentWindows);
    if (r0 < 0) {
        state.SkipWithError("fewer than two orders listed");
        return;
    }
    QTableView* grid = wCmdCKalvo->StringGrid1;
    db::Query& list = dmKalvo->dsDocKalvo;
    grid->setCurrentIndex(grid->model()->index(r0, 0));
    if (documentWindows) {
        wDocPozCmdC->show();
        wDocPozAvzC->show();
        wDocPozFactCI->show();
    }
    QApplication::processEvents();
    // Each side moves to the row the other is not on, so every step is a real move.
    int at = r0;
    alternate(
        state,
        [&](int) {
            at = at == r0 ? r1 : r0;
            grid->setCurrentIndex(grid->model()->index(at, 0));
        },
        [&](int) {
            at = at == r0 ? r1 : r0;
            list.setCurrentRow(at);  // the grid follows the dataset
        });
    if (documentWindows) {
        wDocPozCmdC->close();
        wDocPozAvzC->close();
        wDocPozFactCI->close();
    }
}

void BM_RowMove(benchmark::State& state) { rowMoves(state, false); }
BENCHMARK(BM_RowMove)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_RowMoveReadingTheServer(benchmark::State& state) { rowMoves(state, true); }
BENCHMARK(BM_RowMoveReadingTheServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One key typed into "Nr. comanda": the field's text changes, the list is filtered again and
// the grid rebuilt. Both sides take the same signal; one runs the handler inside the guard, as
// the window wires it, the other calls it bare.
void BM_NumberFilterKeystroke(benchmark::State& state) {
    program();
    QLineEdit* edit = wCmdCKalvo->EditFiltruCmd;
    edit->clear();
    QObject::disconnect(edit, &QLineEdit::textChanged, wCmdCKalvo, nullptr);
    bool guarded = true;
    const auto handler = [] { wCmdCKalvo->EditFiltruGenChangeTracking(); };
    QObject guardedSide, bareSide;
    QObject::connect(edit, &QLineEdit::textChanged, &guardedSide, [&] {
        if (guarded) ui::guard(edit, handler);
    });
    QObject::connect(edit, &QLineEdit::textChanged, &bareSide, [&] {
        if (!guarded) handler();
    });
    // The field holds "7" or "70": every key filters the list again, and each side types as
    // many keys as it deletes, on the same texts.
    edit->insert("7");
    const auto key = [edit] {
        if (edit->text().size() == 1)
            edit->insert("0");
        else
            edit->backspace();
    };
    alternate(
        state,
        [&](int) {
            guarded = true;
            key();
        },
        [&](int) {
            guarded = false;
            key();
        });
    edit->clear();
}
BENCHMARK(BM_NumberFilterKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The scope that makes a handler a command, alone: what it adds to every event handled.
void BM_BusyScope(benchmark::State& state) {
    QPushButton origin;
    for (auto _ : state) {
        ui::BusyCommand busy(&origin);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BusyScope)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    const int rc = app.run();
    theProgram.reset();
    return rc;
}
