// The customer-order window on 100 000 orders of one department: "Cauta (101)" to a filled and
// painted grid against a bare libpq fetch of the same rows, one keystroke of the number filter
// (filter and grid rebuild), and a move of the current order with the three document-line
// windows shown against the bare work of a move (one connect, the four detail statements). The
// two sides of each ratio run alternately (bench/Alternate.h); what a move costs on the server
// is reported as counters (connects and statements per move).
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
#include <memory>
#include <string>
#include <vector>

#include "bench/Alternate.h"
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
#include "platform/db/Params.h"
#include "platform/ui/Application.h"

namespace {

constexpr int kRows = 100000;
constexpr int kDaysBack = 40;

// The window and the modules it works with, created as the program creates them, the list of
// department 101 holding at least kRows orders over the period.
struct Program {
    bench::OrderWindowModules modules;

    Program() {
        ensureRows();
        wCmdCKalvo->resize(1360, 654);
        wCmdCKalvo->show();
        wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-kDaysBack));
    }

    void ensureRows() { bench::ensureOrders(dmCon->conVyr, kRows, kDaysBack); }
};

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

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
void BM_CautaToFilledGrid(benchmark::State& state) {
    program();
    for (auto _ : state) {
        wCmdCKalvo->ButtonCauta101->click();
        paintGrid(wCmdCKalvo->StringGrid1);
    }
    state.counters["rows"] = wCmdCKalvo->StringGrid1->model()->rowCount();
}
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

// Two orders of the list, both with delivery note and invoice, and the three document-line
// windows shown: set up once for every round of the moves.
struct Moves {
    QList<int> rows;
    bool ready = false;
};

Moves& moves() {
    static Moves m;
    if (m.ready) return m;
    program();
    wCmdCKalvo->ButtonCauta101->click();
    db::Query& list = dmKalvo->dsDocKalvo;
    for (int r = 0; r < list.recordCount() && m.rows.size() < 2; ++r)
        if (!list.valueAt(r, list.fieldIndex("data_doc_factc")).isNull()) m.rows << r;
    if (m.rows.size() < 2) return m;
    QTableView* grid = wCmdCKalvo->StringGrid1;
    grid->setCurrentIndex(grid->model()->index(m.rows[0], 0));
    wDocPozCmdC->show();
    wDocPozAvzC->show();
    wDocPozFactCI->show();
    QApplication::processEvents();
    m.ready = true;
    return m;
}

db::Query* const* detailQueries() {
    static db::Query* const q[] = {&dmKalvo->dsDocPozCmdCKalvo, &dmKalvo->dsDocPozAvzCKalvo,
                                   &dmKalvo->dsDocPozFactCIKalvo, &dmKalvo->dsDocAvzC_Kalvo};
    return q;
}

// A move to the other order of the two, as the operator's click makes it.
void BM_MoveWithDocumentWindows(benchmark::State& state) {
    Moves& m = moves();
    if (!m.ready) {
        state.SkipWithError("no two invoiced orders in the list");
        return;
    }
    QTableView* grid = wCmdCKalvo->StringGrid1;
    db::Query* const* queries = detailQueries();
    long long runs[4];
    for (int i = 0; i < 4; ++i) runs[i] = queries[i]->executions();
    const long long runsList = dmKalvo->dsDocKalvo.executions();
    const long long sessions = db::Connection::sessionsOpened();
    long long n = 0;
    int which = dmKalvo->dsDocKalvo.currentRow() == m.rows[0] ? 1 : 0;
    for (auto _ : state) {
        grid->setCurrentIndex(grid->model()->index(m.rows[which], 0));
        which = 1 - which;
        ++n;
        QApplication::processEvents();
    }
    state.counters["connects/move"] = double(db::Connection::sessionsOpened() - sessions) / n;
    state.counters["held after"] = db::Connection::sessionsOpen();
    const char* names[] = {"CmdC lines/move", "AvzC lines/move", "FactCI lines/move",
                           "AvzC header/move"};
    for (int i = 0; i < 4; ++i)
        state.counters[names[i]] = double(queries[i]->executions() - runs[i]) / n;
    state.counters["order list/move"] = double(dmKalvo->dsDocKalvo.executions() - runsList) / n;
}

// The bare work of the same move: one connect, the four detail statements with the keys of the
// order moved to, as libpq calls sent in turn, the session closed.
void BM_BareMove(benchmark::State& state) {
    Moves& m = moves();
    if (!m.ready) {
        state.SkipWithError("no two invoiced orders in the list");
        return;
    }
    db::Query& list = dmKalvo->dsDocKalvo;
    struct Statement {
        db::ParsedSql sql;
        QList<QByteArray> values[2];  // for each of the two orders
    };
    std::vector<Statement> statements;
    for (int i = 0; i < 4; ++i) {
        Statement st{db::parseNamedSql(detailQueries()[i]->sql()), {}};
        for (int k = 0; k < 2; ++k)
            for (const QString& name : st.sql.names)
                st.values[k] << db::paramText(list.valueAt(m.rows[k], list.fieldIndex(name)));
        statements.push_back(st);
    }
    int which = 0;
    for (auto _ : state) {
        auto session = dmCon->conVyr.connect();
        for (const Statement& st : statements) {
            const QList<QByteArray>& v = st.values[which];
            std::vector<const char*> ptrs;
            for (const QByteArray& b : v) ptrs.push_back(b.constData());
            PGresult* res = PQexecParams(session->pg(), st.sql.text.constData(), int(ptrs.size()),
                                         nullptr, ptrs.data(), nullptr, nullptr, 0);
            if (PQresultStatus(res) != PGRES_TUPLES_OK) {
                state.SkipWithError(PQresultErrorMessage(res));
                PQclear(res);
                return;
            }
            PQclear(res);
        }
        which = 1 - which;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    bench::alternate("BM_BareFetch", BM_BareFetch, "BM_CautaToFilledGrid", BM_CautaToFilledGrid, 7,
                     [](benchmark::internal::Benchmark* b) { b->MinTime(1.0); });
    benchmark::RegisterBenchmark("BM_NumberFilterKeystroke", BM_NumberFilterKeystroke)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    bench::alternate("BM_BareMove", BM_BareMove, "BM_MoveWithDocumentWindows",
                     BM_MoveWithDocumentWindows, 7,
                     [](benchmark::internal::Benchmark* b) { b->MinTime(0.5); });
    bench::RatioReporter reporter;
    const int rc = app.run(&reporter);
    theProgram.reset();
    return rc;
}
