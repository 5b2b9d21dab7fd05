// The client-side filter and the row store on 100 000 rows of the order list's shape, filled in
// memory from the text libpq would hand over (no server needed): filling the store, and
// re-filtering it the way the order window's number filter and the work-points filter do.
#include <benchmark/benchmark.h>

#include <QDate>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/db/Filter.h"
#include "platform/db/Locale.h"
#include "platform/db/RowStore.h"

namespace {

using db::FieldDef;
using db::FieldType;

// Shared by the cell table, the fill loop and every refilter benchmark; the cell vectors end up
// holding kRows times 23 entries, 2 300 000 each.
constexpr int kRows = 100000;

// The 23 fields of the order view, in order.
const db::FieldDefs& orderFields() {
    // Built once on first call and shared by every caller; the generated cells follow this order,
    // so reordering fields here shifts every cell into another column.
    static const db::FieldDefs defs = {
        FieldDef::of("data_doc", FieldType::Date),
        FieldDef::str("tip_doc", 7),
        FieldDef::str("nr_doc", 15),
        FieldDef::str("partener", 100),
        FieldDef::str("partener_punct_lucru", 50),
        FieldDef::str("cod_partener_departament", 11),
        FieldDef::of("data_inchidere", FieldType::Date),
        FieldDef::of("data_livrare", FieldType::Date),
        FieldDef::of("data_doc_avzc", FieldType::Date),
        FieldDef::str("tip_doc_avzc", 7),
        FieldDef::str("nr_doc_avzc", 15),
        FieldDef::of("data_stoc", FieldType::DateTime),
        FieldDef::of("data_listare_avzc", FieldType::DateTime),
        FieldDef::of("data_nir_client", FieldType::Date),
        FieldDef::of("data_doc_factc", FieldType::Date),
        FieldDef::str("tip_doc_factc", 7),
        FieldDef::str("nr_doc_factc", 15),
        FieldDef::of("data_edi_cmdc", FieldType::DateTime),
        FieldDef::of("data_listare_factc", FieldType::DateTime),
        FieldDef::of("data_edi_factc", FieldType::DateTime),
        FieldDef::str("ruta", 50),
        FieldDef::str("obs_cmd", 200),
        FieldDef::str("obs_avz", 200),
    };
    return defs;
}

// The cells of the list as libpq's text; an empty optional string stands for SQL null.
struct Cells {
    // Row-major: cell (r, f) sits at r * 23 + f; a null cell still takes a slot, holding an empty
    // string, so the indexes stay aligned.
    std::vector<std::string> text;
    // Parallel to text: a true entry marks the cell null, whatever text holds.
    std::vector<bool> null;
    // Sum of the non-null text lengths only; it is the denominator of store_per_text.
    size_t bytes = 0;
};

const Cells& orderCells() {
    static const Cells cells = [] {
        Cells c;
        const int nf = static_cast<int>(orderFields().size());
        // Both vectors are sized up front to their final length, so the push_backs never
        // reallocate.
        c.text.reserve(size_t(kRows) * nf);
        c.null.reserve(size_t(kRows) * nf);
        // Mixed case and Romanian letters, picked by r % 5; the diacritics benchmark filters
        // against these.
        const char* const workPoints[] = {"Kalvo Iași Păcurari", "KALVO BRAȘOV CENTRU",
                                          "Kalvo Cluj-Napoca Mărăști",
                                          "Kalvo București Șos. Giurgiului", "Kalvo Timișoara"};
        // The apostrophe in the third route is the one BM_RefilterRoute has to quote.
        const char* const routes[] = {"Nord", "SUD", "Drumul lui Ion's", "Vest 2", "Centru"};
        // The longest text written here, a timestamp with six fraction digits, takes 26
        // characters, well inside 64.
        char buf[64];
        // put appends a non-null cell and counts its bytes; none appends a null slot that adds no
        // bytes.
        auto put = [&](const std::string& s) {
            c.text.push_back(s);
            c.null.push_back(false);
            c.bytes += s.size();
        };
        auto none = [&] {
            c.text.emplace_back();
            c.null.push_back(true);
        };
        // Each row appends exactly 23 cells in field order; one missing or extra call would shift
        // every later cell.
        for (int r = 0; r < kRows; ++r) {
            // Dates cycle over 40 days: r = 39 gives 2024-02-09 and r = 40 starts again at
            // 2024-01-01.
            const QDate day = QDate(2024, 1, 1).addDays(r % 40);
            const std::string d = day.toString(Qt::ISODate).toStdString();
            // avz holds for two rows in three and fact needs avz as well: r = 1 has both, r = 3
            // has avz only, r = 0 has neither.
            const bool avz = r % 3 != 0, fact = r % 5 < 2 && avz;
            // Numbers run from 100000 to 199999, so the prefix 12 is held by rows 20000 to 29999.
            std::snprintf(buf, sizeof buf, "%d", 100000 + r);
            const std::string nr = buf;
            // For r = 1 this gives "2024-01-02 01:01:07.000037".
            std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d.%06d", d.c_str(), r % 24, r % 60,
                          (r * 7) % 60, (r * 37) % 1000000);
            const std::string stamp = buf;
            // The offset alternates +02 and +03 by parity: r = 1 gives "2024-01-02 01:03:01+03".
            std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d+0%d", d.c_str(), r % 24, (r * 3) % 60,
                          r % 60, 2 + r % 2);
            const std::string stampTz = buf;
            put(d);
            put("Cmd_C");
            put(nr);
            put("KALVO MARKET SRL");
            put(workPoints[r % 5]);
            put(r % 2 ? "101" : "102");
            put(d);
            put(d);
            avz ? put(d) : none();
            avz ? put("AVZ_C") : none();
            avz ? put("A" + nr) : none();
            avz&& r % 2 ? put(stamp) : none();
            avz&& r % 4 == 1 ? put(stamp) : none();
            r % 7 == 0 ? put(d) : none();
            fact ? put(d) : none();
            fact ? put("FactCI") : none();
            fact ? put("F" + nr) : none();
            put(stampTz);
            fact ? put(stamp) : none();
            fact ? put(stampTz) : none();
            put(routes[r % 5]);
            r % 10 == 0 ? put("livrare dimineața, la rampa din spate") : none();
            // obs_avz is null in every row.
            none();
        }
        return c;
    }();
    return cells;
}

// Resets the store to the order fields, then copies the cells column by column.
void fill(db::RowStore& rows) {
    const Cells& c = orderCells();
    const int nf = static_cast<int>(orderFields().size());
    rows.reset(orderFields());
    rows.reserve(kRows);
    // Column by column, the way the query copies a result.
    for (int f = 0; f < nf; ++f) {
        db::Column& col = rows.col(f);
        for (int r = 0; r < kRows; ++r) {
            const size_t i = size_t(r) * nf + f;
            // Reads the row-major cells at r * nf + f while writing one column at a time.
            if (c.null[i])
                col.appendNull();
            else
                col.appendText(c.text[i].data(), static_cast<int>(c.text[i].size()));
        }
    }
    // Rows are finished only after every column holds its kRows values, one call per row.
    for (int r = 0; r < kRows; ++r) rows.finishRow();
}

const db::RowStore& filledStore() {
    // Filled once and shared by all the refilter benchmarks, so their loops time matching alone.
    static const db::RowStore rows = [] {
        db::RowStore s;
        fill(s);
        return s;
    }();
    return rows;
}

void BM_FillOrderRows(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh store each iteration, so every fill starts empty; the counters report the size
        // from the last one.
        db::RowStore rows;
        fill(rows);
        bytes = rows.memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["store_bytes"] = static_cast<double>(bytes);
    state.counters["text_bytes"] = static_cast<double>(orderCells().bytes);
    state.counters["store_per_text"] =
        static_cast<double>(bytes) / static_cast<double>(orderCells().bytes);
}
BENCHMARK(BM_FillOrderRows)->Unit(benchmark::kMillisecond);

// One re-filter: every row through the compiled expression, as the dataset does it.
int refilter(const db::FilterExpr& f, const db::RowStore& rows, bool ci) {
    // Adds up the boolean results of matches, giving the count of passing rows.
    int passing = 0;
    for (int r = 0; r < rows.rowCount(); ++r) passing += f.matches(rows, r, ci);
    return passing;
}

void runFilter(benchmark::State& state, const QString& expr, bool ci) {
    const db::RowStore& rows = filledStore();
    // Compiled once outside the loop; only the matching is timed.
    const auto f = db::FilterExpr::compile(expr, orderFields());
    int passing = 0;
    for (auto _ : state) {
        passing = refilter(*f, rows, ci);
        benchmark::DoNotOptimize(passing);
    }
    state.counters["rows"] = rows.rowCount();
    state.counters["passing"] = passing;
}

void BM_RefilterNumberPrefix(benchmark::State& state) {
    runFilter(state, "nr_doc like '12%' and nr_doc_avzc like '%' and nr_doc_factc like '%'", true);
}
BENCHMARK(BM_RefilterNumberPrefix)->Unit(benchmark::kMillisecond);

void BM_RefilterThreeNumberPrefixes(benchmark::State& state) {
    // Lowercase patterns against data numbers that begin with A and F, so these rely on the
    // case-insensitive flag passed as true.
    runFilter(state, "nr_doc like '12%' and nr_doc_avzc like 'a12%' and nr_doc_factc like 'f1%'",
              true);
}
BENCHMARK(BM_RefilterThreeNumberPrefixes)->Unit(benchmark::kMillisecond);

// Compiling is part of every keystroke in the number fields.
void BM_CompileAndRefilterNumberPrefix(benchmark::State& state) {
    const db::RowStore& rows = filledStore();
    int passing = 0;
    for (auto _ : state) {
        // The quoted value and the compile are rebuilt every iteration and are part of the
        // measured time.
        const auto f =
            db::FilterExpr::compile("nr_doc like " + db::quoteFilterValue("12%") +
                                        " and nr_doc_avzc like '%' and nr_doc_factc like '%'",
                                    orderFields());
        passing = refilter(*f, rows, true);
        benchmark::DoNotOptimize(passing);
    }
    state.counters["passing"] = passing;
}
BENCHMARK(BM_CompileAndRefilterNumberPrefix)->Unit(benchmark::kMillisecond);

void BM_RefilterRoute(benchmark::State& state) {
    // The doubled quote stands for the apostrophe inside the literal; every row with r % 5 == 2
    // holds that route.
    runFilter(state, "ruta='Drumul lui Ion''s'", true);
}
BENCHMARK(BM_RefilterRoute)->Unit(benchmark::kMillisecond);

// Romanian letters in the data and the pattern: the path that folds case beyond ASCII.
void BM_RefilterWorkPointDiacritics(benchmark::State& state) {
    runFilter(state, "partener_punct_lucru = 'kalvo bra*'", true);
}
BENCHMARK(BM_RefilterWorkPointDiacritics)->Unit(benchmark::kMillisecond);

void BM_RefilterDateDialog(benchmark::State& state) {
    // Set before compiling so that '15.01.2024' is read as day, month, year; rows with r % 40 ==
    // 14 carry that date, 2500 of them.
    db::locale::setShortDateFormat("dd.MM.yyyy");
    runFilter(state, "data_doc = '15.01.2024'", true);
}
BENCHMARK(BM_RefilterDateDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
