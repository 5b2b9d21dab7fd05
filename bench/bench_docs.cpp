// Documents out: "Export comenzi" on 100 000 orders through the window (save dialog answered at
// once) against the bare CSV writer on the same rows, and printDocNume of a 5 MB PDF from a local
// report service over HTTPS against a bare libcurl POST of the same request with its answer
// written to a file; the memory printDocNume takes beyond the PDF's size.
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark orders (sample_bench) to the test company database.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/ModuleRegistry.h"
#include "bench/BenchDb.h"
#include "bench/BenchMain.h"
#include "connection/u_dmCon.h"
#include "documents/VyrWebReportService.h"
#include "documents/u_fmxProcedures.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"
#include "platform/db/Csv.h"
#include "platform/db/Locale.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "tests/peers/Certificates.h"
#include "tests/peers/HttpPeer.h"

namespace {

constexpr int kRows = 100000;
constexpr int kDaysBack = 40;
constexpr int kPdfBytes = 5 * 1024 * 1024;
const QByteArray kServicePath = "/VivoDiredoVavudev/VyrWebReportService";

using bench::env;

// The save dialog answered with one path, every time.
class SaveTo : public ui::ModalRunner {
  public:
    explicit SaveTo(QString path) : path_(std::move(path)) {}
    ui::ModalResult showModal(QWidget*) override { return ui::ModalResult::Cancel; }
    void errorBox(const QString& text) override { errors << text; }
    void messageBox(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    QString saveFileName(const ui::SaveDialogRequest&) override { return path_; }
    QStringList errors;

  private:
    QString path_;
};

struct Program {
    app::ModuleRegistry registry;
    QTemporaryDir dir;
    std::unique_ptr<SaveTo> modal;

    Program() {
        // The regional formats before any window shows a date in them.
        db::locale::setShortDateFormat("dd.MM.yyyy");
        db::locale::setLongTimeFormat("HH:mm:ss");
        registry.add(dmCon);
        registry.add(wCmdCKalvo);
        registry.add(dmKalvo);
        registry.add(wDocPozCmdC);
        registry.add(wDocPozAvzC);
        registry.add(wDocPozFactCI);
        registry.add(fmxProcedures);
        registry.add(dmEDI);
        registry.add(wEstiSigur);
        registry.createAll();
        db::Connection& con = dmCon->conVyr;
        con.server = env("WKALVO_TEST_PGHOST", "127.0.0.1");
        con.port = env("WKALVO_TEST_PGPORT", "5432").toInt();
        con.database = env("WKALVO_TEST_COMPANY_DB", "vyr_demo");
        con.user = "vyr";
        con.password = env("WKALVO_DB_PASSWORD");
        con.sslMode = "require";
        ensureRows();
        modal = std::make_unique<SaveTo>(dir.filePath("export.csv"));
        ui::setModalRunner(modal.get());
        wCmdCKalvo->show();
        wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(-kDaysBack));
        wCmdCKalvo->ButtonCauta101->click();
    }
    ~Program() { ui::setModalRunner(nullptr); }

    void ensureRows() { bench::ensureOrders(dmCon->conVyr, kRows, kDaysBack); }
};

// Made at the first benchmark and freed before the application object goes.
std::unique_ptr<Program>& programHolder() {
    static std::unique_ptr<Program> p;
    return p;
}

Program& program() {
    if (!programHolder()) programHolder() = std::make_unique<Program>();
    return *programHolder();
}

void BM_BareCsvWriter(benchmark::State& state) {
    Program& p = program();
    const QString path = p.dir.filePath("bare.csv");
    for (auto _ : state) db::exportCsv(dmKalvo->dsDocKalvo, path);
    state.counters["rows"] = dmKalvo->dsDocKalvo.recordCount();
    state.counters["MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_BareCsvWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportComenziCommand(benchmark::State& state) {
    Program& p = program();
    for (auto _ : state) wCmdCKalvo->ButtonExportComenzi->click();
    if (!p.modal->errors.isEmpty()) state.SkipWithError(p.modal->errors.first().toUtf8());
    state.counters["rows"] = dmKalvo->dsDocKalvo.recordCount();
}
BENCHMARK(BM_ExportComenziCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the PDF ------------------------------------------------------------------------------

QByteArray soapAnswer(const QByteArray& pdf) {
    return "<?xml version=\"1.0\" ?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<ns2:printDocResponse xmlns:ns2=\"http://vyrwebreport/\"><return>" +
           pdf.toBase64() + "</return></ns2:printDocResponse></S:Body></S:Envelope>";
}

struct ReportPeer {
    peers::HttpPeer peer{peers::HttpPeer::Scheme::Https};
    QByteArray pdf;
    ReportPeer() {
        pdf.resize(kPdfBytes);
        for (int i = 0; i < kPdfBytes; ++i) pdf[i] = char((i * 2654435761u) >> 24);
        peer.answer(kServicePath, peers::Answer(200, soapAnswer(pdf), "text/xml; charset=utf-8"));
    }
};

std::unique_ptr<ReportPeer>& reportHolder() {
    static std::unique_ptr<ReportPeer> r;
    return r;
}

ReportPeer& reportPeer() {
    if (!reportHolder()) reportHolder() = std::make_unique<ReportPeer>();
    return *reportHolder();
}

long statusKb(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ')[0].toLong();
    return 0;
}

void resetPeak() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

size_t toFile(char* data, size_t size, size_t count, void* user) {
    return fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

void BM_BareCurlDownload(benchmark::State& state) {
    Program& p = program();
    ReportPeer& r = reportPeer();
    const QByteArray url = r.peer.url(QString::fromLatin1(kServicePath) + "?WSDL").toUtf8();
    VyrWebReportService::accessClass a;
    a.setUser("ion");
    VyrWebReportService::parametersClass d;
    d.setTipDoc("X");
    const QByteArray body =
        VyrWebReportService::VyrWebReportClient::buildRequest("printDoc", {{&a, {}}, {&d, {}}});
    const QByteArray ca = peers::testCertificates().caFile.toUtf8();
    const QByteArray path = QFile::encodeName(p.dir.filePath("bare.pdf"));
    double peakOverPdf = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = statusKb("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        CURL* h = curl_easy_init();
        FILE* out = fopen(path.constData(), "wb");
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, out);
        const CURLcode rc = curl_easy_perform(h);
        fclose(out);
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        if (rc != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(rc));
            break;
        }
        state.PauseTiming();
        peakOverPdf = qMax(peakOverPdf, (statusKb("VmHWM:") - before) * 1024.0 / kPdfBytes);
        state.ResumeTiming();
    }
    // The peer runs in this process: its copy of the answer counts here as in printDocNume.
    state.counters["peak_extra/pdf"] = peakOverPdf;
    state.counters["answer_MB"] = QFileInfo(QFile::decodeName(path)).size() / 1e6;
}
BENCHMARK(BM_BareCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintDocNume5MB(benchmark::State& state) {
    Program& p = program();
    ReportPeer& r = reportPeer();
    qputenv("HOME", QFile::encodeName(p.dir.path()));
    dmCon->glJasIP = r.peer.hostAndPort();
    dmCon->glJasProtocol = "https";
    fmxProcedures->HTTPRIOprintDoc.httpOptions.caFile = peers::testCertificates().caFile;
    double peakOverPdf = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = statusKb("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        // A kind without a listing check: the transport, decoding and writing alone.
        const QString path =
            fmxProcedures->printDocNume(QDateTime(QDate(2024, 6, 13), QTime(0, 0), Qt::UTC), "X",
                                        "1", false, "rBench", "bench", "open", 0);
        state.PauseTiming();
        const long peak = statusKb("VmHWM:");
        peakOverPdf = qMax(peakOverPdf, (peak - before) * 1024.0 / kPdfBytes);
        if (QFileInfo(path).size() != kPdfBytes) state.SkipWithError("wrong file size");
        state.ResumeTiming();
    }
    state.counters["peak_extra/pdf"] = peakOverPdf;
}
BENCHMARK(BM_PrintDocNume5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    const int rc = app.run();
    reportHolder().reset();
    programHolder().reset();
    return rc;
}
