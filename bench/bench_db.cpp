// The data-access layer on 100 000 order rows of the view's shape: opening the order query
// against a bare libpq fetch of the same rows (the two run alternately), re-filtering by a
// number prefix, the CSV export, the memory an open query holds against the size of its rows'
// text, and the peak memory while it opens and while a filled query refreshes (each in a
// process of its own, its resident high-water mark from /proc).
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark orders (sample_bench) to the test company database.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "bench/Alternate.h"
#include "bench/BenchDb.h"
#include "bench/PeakMemory.h"
#include "orders/u_dmKalvo.h"
#include "platform/db/Csv.h"
#include "platform/db/Locale.h"
#include "platform/db/Query.h"

namespace {

using bench::peakRise;

const char* kOrderSql =
    "select * from view_caf_kalvo where data_doc between :pDataIncep and :pDataSf and "
    "partener = :pPartener and cod_partener_departament = :pCodPartenerDepartament order by "
    "ruta, data_doc desc, tip_doc, nr_doc desc ;";
constexpr int kRows = 100000;

db::Connection& connection() {
    static db::Connection c = [] {
        db::Connection con;
        bench::configure(con);
        return con;
    }();
    return c;
}

void setOrderParams(db::Params& p) {
    p.set("pDataIncep", QDate::currentDate().addDays(-40));
    p.set("pDataSf", QDate::currentDate().toString(Qt::ISODate));
    p.set("pPartener", QString("KALVO MARKET SRL"));
    p.set("pCodPartenerDepartament", QString("101"));
}

// At least kRows orders of department 101 in the period.
void ensureRows() {
    static bool done = false;
    if (done) return;
    bench::ensureOrders(connection(), kRows, 40);
    done = true;
}

void openOrders(db::Query& q) {
    q.connection = &connection();
    q.setSql(kOrderSql);
    q.setFieldDefs(TdmKalvo::orderRowFields());
    setOrderParams(q.params());
    q.open();
}

// The bare library call: the order statement's rows in one libpq result; returns their text's
// size (bytes of every value as libpq gives it).
size_t bareFetch() {
    const auto sql = db::parseNamedSql(kOrderSql);
    db::Params p;
    for (const QString& n : sql.names) p.add(n);
    setOrderParams(p);
    QList<QByteArray> values;
    for (const QString& n : sql.names) values << db::paramText(p.byName(n).value);
    auto session = connection().connect();
    std::vector<const char*> ptrs;
    for (const QByteArray& v : values) ptrs.push_back(v.constData());
    PGresult* res = PQexecParams(session->pg(), sql.text.constData(), ptrs.size(), nullptr,
                                 ptrs.data(), nullptr, nullptr, 0);
    size_t bytes = 0;
    const int rows = PQntuples(res), cols = PQnfields(res);
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < cols; ++f) bytes += PQgetlength(res, r, f);
    PQclear(res);
    return bytes;
}

void BM_BareLibpqFetch(benchmark::State& state) {
    ensureRows();
    db::Connection& c = connection();
    const auto sql = db::parseNamedSql(kOrderSql);
    db::Params p;
    for (const QString& n : sql.names) p.add(n);
    setOrderParams(p);
    QList<QByteArray> values;
    for (const QString& n : sql.names) values << db::paramText(p.byName(n).value);
    size_t bytes = 0;
    for (auto _ : state) {
        auto session = c.connect();  // the same connect-per-operation cost as the dataset
        std::vector<const char*> ptrs;
        for (const QByteArray& v : values) ptrs.push_back(v.constData());
        PGresult* res = PQexecParams(session->pg(), sql.text.constData(), ptrs.size(), nullptr,
                                     ptrs.data(), nullptr, nullptr, 0);
        bytes = 0;
        const int rows = PQntuples(res), cols = PQnfields(res);
        for (int r = 0; r < rows; ++r)
            for (int f = 0; f < cols; ++f) bytes += PQgetlength(res, r, f);
        benchmark::DoNotOptimize(bytes);
        PQclear(res);
        state.counters["rows"] = rows;
    }
    state.counters["text_bytes"] = bytes;
}

void BM_OpenOrderQuery(benchmark::State& state) {
    ensureRows();
    db::Query q("dsDocKalvo");
    openOrders(q);
    for (auto _ : state) {
        q.close();
        q.open();
    }
    state.counters["rows"] = q.recordCount();
    state.counters["store_bytes"] = q.rows().memoryBytes();
}

// The two side by side, alternating, so both see the same server and machine load: the time
// of an open over the bare fetch's.
void BM_OpenOverBareFetch(benchmark::State& state) {
    ensureRows();
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{}, open{};
    db::Query q("dsDocKalvo");
    openOrders(q);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(bareFetch());
        const auto t1 = Clock::now();
        q.close();
        q.open();
        open += Clock::now() - t1;
        bare += t1 - t0;
    }
    state.counters["open_over_bare"] =
        std::chrono::duration<double>(open) / std::chrono::duration<double>(bare);
    state.counters["rows"] = q.recordCount();
}
BENCHMARK(BM_OpenOverBareFetch)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// Peak memory: of the bare fetch, of an open, and of an open followed by a refresh of the
// filled query (whose old rows must go before the new ones come), each against the rows' text;
// what the open keeps afterwards against the same.
void BM_PeakMemoryOfAnOpen(benchmark::State& state) {
    ensureRows();
    const double text = static_cast<double>(bareFetch());
    long long bare = 0, open = 0, refresh = 0;
    size_t kept = 0;
    for (auto _ : state) {
        bare = peakRise([] { benchmark::DoNotOptimize(bareFetch()); });
        open = peakRise([] {
            db::Query q("dsDocKalvo");
            openOrders(q);
            benchmark::DoNotOptimize(q.recordCount());
        });
        refresh = peakRise([] {
            db::Query q("dsDocKalvo");
            openOrders(q);
            q.refresh();
            benchmark::DoNotOptimize(q.recordCount());
        });
        db::Query q("dsDocKalvo");
        openOrders(q);
        kept = q.rows().memoryBytes();
    }
    state.counters["text_MB"] = text / 1e6;
    state.counters["bare_peak_MB"] = bare / 1e6;
    state.counters["open_peak_MB"] = open / 1e6;
    state.counters["open_peak_x_text"] = open / text;
    state.counters["open_refresh_peak_x_text"] = refresh / text;
    state.counters["bare_peak_x_text"] = bare / text;
    state.counters["kept_x_text"] = kept / text;
}
BENCHMARK(BM_PeakMemoryOfAnOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RefilterByNumberPrefix(benchmark::State& state) {
    ensureRows();
    db::Query q("dsDocKalvo");
    openOrders(q);
    q.setFilterCaseInsensitive(true);
    q.setFiltered(true);
    const QString prefixes[] = {"b00001", "B0000", "b000012"};
    int i = 0;
    for (auto _ : state) {
        const QString& t = prefixes[i++ % 3];
        q.setFilter("nr_doc like " + db::quoteFilterValue(t + "%") +
                    " and nr_doc_avzc like '%' and nr_doc_factc like '%'");
    }
    state.counters["rows"] = q.recordCount();
}
BENCHMARK(BM_RefilterByNumberPrefix)->Unit(benchmark::kMillisecond);

void BM_CsvExportAllRows(benchmark::State& state) {
    ensureRows();
    db::locale::setShortDateFormat("dd.MM.yyyy");
    db::Query q("dsDocKalvo");
    openOrders(q);
    const QString path = QDir::temp().filePath("wkalvo-bench-export.csv");
    for (auto _ : state) db::exportCsv(q, path);
    state.counters["rows"] = q.recordCount();
    QFile::remove(path);
}
BENCHMARK(BM_CsvExportAllRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::alternate("BM_BareLibpqFetch", BM_BareLibpqFetch, "BM_OpenOrderQuery", BM_OpenOrderQuery,
                     5, [](benchmark::internal::Benchmark* b) { b->MinTime(1.0); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
