// "Genereaza Avize" on a route of 200 orders without notes in a list of 5 000: the whole batch
// (stock window, dialog, 200 notes each followed by the list's re-read and reselection)
// against the same database work done bare through libpq in the same run: the stock query on a
// session of its own (the stock window waits for the operator in between), then the list and
// 200 calls of the generation function each followed by a read of the list, on one session,
// as the batch is one action. The two sides run alternately (bench/Alternate.h).
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark orders (sample_avize_bench) to the test company database.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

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
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/db/Params.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"

namespace {

constexpr int kOrders = 5000;
constexpr int kRoute = 200;
constexpr int kDaysBack = 40;

// The operator of the batch: goes on in the stock window, confirms the dialog as filled, reads
// every box.
class Operator : public ui::ModalRunner {
  public:
    int messages = 0;
    ui::ModalResult showModal(QWidget* w) override {
        ui::beginModal(w);
        w->show();
        if (w == wLipsaStocPeRuta) wLipsaStocPeRuta->ButtonMergiMaiDeparte->click();
        if (w == wKalvoDialogGenAvzC) wKalvoDialogGenAvzC->ButtonGenAvzC->click();
        const ui::ModalResult r = ui::endModal(w);
        w->hide();
        return r;
    }
    void errorBox(const QString& text) override { lastError = text; }
    void messageBox(const QString&) override { ++messages; }
    bool confirm(const QString&) override { return true; }
    QString saveFileName(const ui::SaveDialogRequest&) override { return QString(); }
    QString lastError;
};

void exec(const char* sql) {
    db::Statement s("bench");
    s.connection = &dmCon->conVyr;
    s.setSql(QString::fromLatin1(sql));
    s.execute();
}

// Notes of the route's orders gone again, so every round has 200 orders to do.
void removeRouteNotes() {
    exec(
        "delete from doc where tip_doc = 'AVZ_C' and partener_punct_lucru = 'KALVO Bench' and "
        "nr_doc_baza like 'R%'");
}

struct Program {
    bench::OrderWindowModules modules{wKalvoDialogGenAvzC, wLipsaStocPeRuta};
    Operator op;

    Program() {
        dmCon->glKalvo_userName = "ion";
        ensureOrders();
        ui::setModalRunner(&op);
        wCmdCKalvo->resize(1360, 654);
        wCmdCKalvo->show();
        wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-kDaysBack));
        wCmdCKalvo->DataSf->setDate(QDate::currentDate().addDays(-kDaysBack));
        wCmdCKalvo->ButtonCauta101->click();
        // The route filter on the first order of the route.
        db::Query& list = dmKalvo->dsDocKalvo;
        list.locate("partener_punct_lucru", "KALVO Bench");
        wCmdCKalvo->ButtonFiltreazaRuta->click();
    }

    void ensureOrders() {
        db::Query count("count");
        count.connection = &dmCon->conVyr;
        // The orders are dated by the day they were added: a set from an earlier day is not
        // the list this run reads.
        count.setSql(
            "select count(*) as n from doc where tip_doc = 'Cmd_C' and nr_doc like 'R%' and "
            "data_doc = current_date - 40");
        count.open();
        if (count.asInteger("n") >= kOrders) return;
        db::Statement fill("fill");
        fill.connection = &dmCon->conVyr;
        fill.setSql("select sample_avize_bench(:n, :r)");
        fill.paramByName("n").value = kOrders;
        fill.paramByName("r").value = kRoute;
        fill.execute();
    }
};

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

double peakMemoryMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_RouteBatch(benchmark::State& state) {
    Program& p = program();
    const long long sessions0 = db::Connection::sessionsOpened();
    int notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeRouteNotes();
        wCmdCKalvo->ButtonCauta101->click();  // the list without this round's notes
        const int before = p.op.messages;
        state.ResumeTiming();
        wCmdCKalvo->ButtonGenAvize->click();
        state.PauseTiming();
        notes = p.op.messages - before - 1;  // "err =" boxes would count here too
        if (!p.op.lastError.isEmpty()) {
            state.SkipWithError(p.op.lastError.toStdString().c_str());
            break;  // the timer may not be touched after an error
        }
        state.ResumeTiming();
    }
    db::Query& list = dmKalvo->dsDocKalvo;
    int made = 0;
    for (int r = 0; r < list.recordCount(); ++r)
        made += !list.valueAt(r, list.fieldIndex("data_doc_avzc")).isNull();
    state.counters["listed"] = list.recordCount();
    state.counters["with note"] = made;
    state.counters["failed"] = notes;
    state.counters["connects/batch"] =
        double(db::Connection::sessionsOpened() - sessions0) / state.iterations();
    state.counters["peak MiB"] = peakMemoryMiB();
}

// The same work, bare: what each step asks of the server, with nothing done to the rows.
void BM_BareDatabaseWork(benchmark::State& state) {
    program();
    const db::ParsedSql listSql = db::parseNamedSql(dmKalvo->dsDocKalvo.sql());
    const db::ParsedSql stockSql = db::parseNamedSql(dmKalvo->dsLipsaStocPeRuta.sql());
    const db::ParsedSql genSql = db::parseNamedSql(
        "SELECT o_gen_avzc_din_cmdc_kalvo(:pemitent, :pdatacmdc, :ptipcmdc, :pnrcmdc, "
        ":pdatadoc, :ptipdoc, :pnrdoc, :pnumedelegat, :ptransportmijloc, :ptransportnr)");
    const QByteArray day = QDate::currentDate().addDays(-kDaysBack).toString(Qt::ISODate).toUtf8();
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    const char* listValues[] = {day.constData(), day.constData(), "KALVO MARKET SRL", "101"};
    const char* stockValues[] = {day.constData(), day.constData(), "KALVO MARKET SRL", "101",
                                 "BENCH"};
    std::vector<QByteArray> orders;
    for (int i = 1; i <= kRoute; ++i)
        orders.push_back("R" + QByteArray::number(i).rightJustified(7, '0'));

    std::unique_ptr<db::Session> session;
    const auto run = [&](const db::ParsedSql& sql, int n, const char* const* values) {
        PGresult* res = PQexecParams(session->pg(), sql.text.constData(), n, nullptr, values,
                                     nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK;
        if (!ok) state.SkipWithError(PQresultErrorMessage(res));
        PQclear(res);
        return ok;
    };
    for (auto _ : state) {
        state.PauseTiming();
        removeRouteNotes();
        state.ResumeTiming();
        session = dmCon->conVyr.connect();
        if (!run(stockSql, 5, stockValues)) return;
        session = dmCon->conVyr.connect();
        if (!run(listSql, 4, listValues)) return;
        for (const QByteArray& nr : orders) {
            const char* gen[] = {"ion",
                                 day.constData(),
                                 "Cmd_C",
                                 nr.constData(),
                                 today.constData(),
                                 "AVZ_C",
                                 nullptr,
                                 "",
                                 "",
                                 ""};
            if (!run(genSql, 10, gen) || !run(listSql, 4, listValues)) return;  // skipped
        }
        session.reset();
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    bench::alternate("BM_BareDatabaseWork", BM_BareDatabaseWork, "BM_RouteBatch", BM_RouteBatch, 3,
                     [](benchmark::internal::Benchmark* b) { b->Iterations(1); });
    bench::RatioReporter reporter;
    const int rc = app.run(&reporter);
    theProgram.reset();
    return rc;
}
