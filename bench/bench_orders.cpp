// The customer-order window on 100 000 orders of one department: "Cauta (101)" to a filled and
// painted grid against a bare libpq fetch of the same rows, one keystroke of the number filter
// (filter and grid rebuild), and a move of the current order with the three document-line
// windows shown (what it costs on the server is reported as counters).
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark orders (sample_bench) to the test company database.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ModuleRegistry.h"
#include "bench/BenchDb.h"
#include "bench/BenchMain.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"
#include "platform/db/Params.h"
#include "platform/ui/Application.h"

namespace {

constexpr int kRows = 100000;
constexpr int kDaysBack = 40;

using bench::configure;

// The window and the modules it works with, created as the program creates them, the list of
// department 101 holding at least kRows orders over the period.
struct Program {
    app::ModuleRegistry registry;

    Program() {
        registry.add(dmCon);
        registry.add(wCmdCKalvo);
        registry.add(dmKalvo);
        registry.add(wDocPozCmdC);
        registry.add(wDocPozAvzC);
        registry.add(wDocPozFactCI);
        registry.add(dmEDI);
        registry.add(wEstiSigur);
        registry.createAll();
        configure(dmCon->conVyr);
        ensureRows();
        wCmdCKalvo->resize(1360, 654);
        wCmdCKalvo->show();
        wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-kDaysBack));
    }

    void ensureRows() { bench::ensureOrders(dmCon->conVyr, kRows, kDaysBack); }
};

// Made by the first benchmark and destroyed in main() while the application object still
// exists: the windows must go before it.
std::unique_ptr<Program>& programHolder() {
    static std::unique_ptr<Program> p;
    return p;
}

Program& program() {
    std::unique_ptr<Program>& p = programHolder();
    if (!p) p = std::make_unique<Program>();
    return *p;
}

// What the operator sees: the grid laid out and its visible rows painted.
void paintGrid(QTableView* grid) {
    QApplication::processEvents();
    benchmark::DoNotOptimize(grid->viewport()->grab());
}

// The same statement and parameters as the search, fetched by libpq alone over a fresh session.
void BM_BareFetch(benchmark::State& state) {
    program();
    const db::ParsedSql sql = db::parseNamedSql(dmKalvo->dsDocKalvo.sql());
    const QByteArray start =
        QDate::currentDate().addDays(-kDaysBack).toString(Qt::ISODate).toUtf8();
    const QByteArray end = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const char* values[] = {start.constData(), end.constData(), "KALVO MARKET SRL", "101"};
    int rows = 0;
    for (auto _ : state) {
        auto session = dmCon->conVyr.connect();
        PGresult* res = PQexecParams(session->pg(), sql.text.constData(), 4, nullptr, values,
                                     nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            state.SkipWithError(PQresultErrorMessage(res));
            PQclear(res);
            break;
        }
        rows = PQntuples(res);
        PQclear(res);
    }
    state.counters["rows"] = rows;
}
// Both sides of the ratio run long enough and often enough for their medians to be compared.
BENCHMARK(BM_BareFetch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void BM_CautaToFilledGrid(benchmark::State& state) {
    program();
    for (auto _ : state) {
        wCmdCKalvo->ButtonCauta101->click();
        paintGrid(wCmdCKalvo->StringGrid1);
    }
    state.counters["rows"] = wCmdCKalvo->StringGrid1->model()->rowCount();
}
BENCHMARK(BM_CautaToFilledGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// One keystroke in "Nr. comanda": the list re-filtered by the new prefix and the grid rebuilt.
void BM_NumberFilterKeystroke(benchmark::State& state) {
    program();
    wCmdCKalvo->ButtonCauta101->click();
    QLineEdit* edit = wCmdCKalvo->EditFiltruCmd;
    edit->clear();
    edit->insert("B0000");
    bool add = true;
    for (auto _ : state) {
        // What a key press does to the field: one character more or less.
        if (add)
            edit->insert("1");
        else
            edit->backspace();
        add = !add;
        paintGrid(wCmdCKalvo->StringGrid1);
    }
    state.counters["shown"] = wCmdCKalvo->StringGrid1->model()->rowCount();
    edit->clear();
}
BENCHMARK(BM_NumberFilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A move to another order (both with delivery note and invoice) while the three document-line
// windows are shown; counters: database sessions and statements of each query per move.
void BM_MoveWithDocumentWindows(benchmark::State& state) {
    program();
    wCmdCKalvo->ButtonCauta101->click();
    db::Query& list = dmKalvo->dsDocKalvo;
    QList<int> invoiced;
    for (int r = 0; r < list.recordCount() && invoiced.size() < 2; ++r)
        if (!list.valueAt(r, list.fieldIndex("data_doc_factc")).isNull()) invoiced << r;
    if (invoiced.size() < 2) {
        state.SkipWithError("no two invoiced orders in the list");
        return;
    }
    QTableView* grid = wCmdCKalvo->StringGrid1;
    grid->setCurrentIndex(grid->model()->index(invoiced[0], 0));
    wDocPozCmdC->show();
    wDocPozAvzC->show();
    wDocPozFactCI->show();
    QApplication::processEvents();

    db::Query* queries[] = {&dmKalvo->dsDocPozCmdCKalvo, &dmKalvo->dsDocPozAvzCKalvo,
                            &dmKalvo->dsDocPozFactCIKalvo, &dmKalvo->dsDocAvzC_Kalvo,
                            &dmKalvo->dsDocKalvo};
    long long runs[5];
    for (int i = 0; i < 5; ++i) runs[i] = queries[i]->executions();
    const long long sessions = db::Connection::sessionsOpened();
    long long moves = 0;
    int which = 1;
    for (auto _ : state) {
        grid->setCurrentIndex(grid->model()->index(invoiced[which], 0));
        which = 1 - which;
        ++moves;
        QApplication::processEvents();
    }
    state.counters["sessions/move"] = double(db::Connection::sessionsOpened() - sessions) / moves;
    const char* names[] = {"CmdC lines/move", "AvzC lines/move", "FactCI lines/move",
                           "AvzC header/move", "order list/move"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = double(queries[i]->executions() - runs[i]) / moves;
    wDocPozCmdC->close();
    wDocPozAvzC->close();
    wDocPozFactCI->close();
}
BENCHMARK(BM_MoveWithDocumentWindows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, followed by the ratio of the two medians measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto fetch = medians_.find("BM_BareFetch");
        const auto cauta = medians_.find("BM_CautaToFilledGrid");
        if (fetch == medians_.end() || cauta == medians_.end() || fetch->second <= 0) return;
        std::printf("\"Cauta\" to a filled grid / bare libpq fetch (medians): %.2fx\n",
                    cauta->second / fetch->second);
    }

  private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    RatioReporter reporter;
    const int rc = app.run(&reporter);
    programHolder().reset();
    return rc;
}
