// Documents out: "Export comenzi" on 100 000 orders through the window (save dialog answered at
// once) against the bare CSV writer on the same rows, and printDocNume of a 5 MB PDF from a local
// report service over HTTPS (a process of its own) against a bare libcurl POST of the same request
// with its answer written to a file; each pair run in turn in one benchmark, its ratio a counter.
// The peak memory of printDocNume, and of the bare download, in a fresh child process against the
// PDF's size.
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// The first run adds the benchmark orders (sample_bench) to the test company database.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "bench/BenchDb.h"
#include "bench/BenchMain.h"
#include "bench/OrderWindow.h"
#include "bench/PeakMemory.h"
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

using bench::peakRise;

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

// The regional formats before any window shows a date in them.
struct Formats {
    Formats() {
        db::locale::setShortDateFormat("dd.MM.yyyy");
        db::locale::setLongTimeFormat("HH:mm:ss");
    }
};

struct Program {
    Formats formats;
    bench::OrderWindowModules modules{fmxProcedures};
    QTemporaryDir dir;
    std::unique_ptr<SaveTo> modal;

    Program() {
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

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

// "Export comenzi" through the window (save dialog answered at once) against the bare CSV writer
// on the same rows, the two in turn (A B B A ...), so load changes fall on both.
void BM_ExportComenziOverBareCsvWriter(benchmark::State& state) {
    Program& p = program();
    const QString path = p.dir.filePath("bare.csv");
    using Clock = std::chrono::steady_clock;
    Clock::duration bareTime{}, commandTime{};
    int turn = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool commandFirst = (turn & 1) != 0;
            const auto t0 = Clock::now();
            if ((side == 0) == commandFirst) {
                wCmdCKalvo->ButtonExportComenzi->click();
                commandTime += Clock::now() - t0;
            } else {
                db::exportCsv(dmKalvo->dsDocKalvo, path);
                bareTime += Clock::now() - t0;
            }
        }
        ++turn;
    }
    if (!p.modal->errors.isEmpty()) {
        state.SkipWithError(p.modal->errors.first().toUtf8());
        return;
    }
    const double n = double(state.iterations());
    state.counters["command_ms"] =
        std::chrono::duration<double, std::milli>(commandTime).count() / n;
    state.counters["bare_ms"] = std::chrono::duration<double, std::milli>(bareTime).count() / n;
    state.counters["command_over_bare"] =
        std::chrono::duration<double>(commandTime) / std::chrono::duration<double>(bareTime);
    state.counters["rows"] = dmKalvo->dsDocKalvo.recordCount();
    state.counters["MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_ExportComenziOverBareCsvWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

// ---- the PDF ------------------------------------------------------------------------------

QByteArray soapAnswer(const QByteArray& pdf) {
    return "<?xml version=\"1.0\" ?><S:Envelope "
           "xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           "<ns2:printDocResponse xmlns:ns2=\"http://vyrwebreport/\"><return>" +
           pdf.toBase64() + "</return></ns2:printDocResponse></S:Body></S:Envelope>";
}

QByteArray benchPdf() {
    QByteArray pdf(kPdfBytes, Qt::Uninitialized);
    for (int i = 0; i < kPdfBytes; ++i) pdf[i] = char((i * 2654435761u) >> 24);
    return pdf;
}

const char kPeerSwitch[] = "--report-peer";

// The report service as a process of its own (this program started with kPeerSwitch and the
// certificate and key files): it prints its port, answers every request with the 5 MB PDF and
// ends when its standard input closes, also when this program dies.
int runReportPeer(const QString& cert, const QString& key) {
    peers::HttpPeer peer(cert, key);
    peer.answer(kServicePath,
                peers::Answer(200, soapAnswer(benchPdf()), "text/xml; charset=utf-8"));
    std::printf("%d\n", peer.port());
    std::fflush(stdout);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    peer.stop();
    return 0;
}

class ReportPeer {
  public:
    ReportPeer() {
        const peers::TestCertificates& c = peers::testCertificates();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {kPeerSwitch, c.serverCert, c.serverKey});
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(30000))
            line += process_.readAllStandardOutput();
        port_ = line.trimmed().toInt();
    }
    ~ReportPeer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
        process_.waitForFinished();
    }
    bool ok() const { return port_ > 0; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

  private:
    QProcess process_;
    int port_ = 0;
};

bench::Once<ReportPeer> theReportPeer;
ReportPeer& reportPeer() { return theReportPeer.get(); }

size_t toFile(char* data, size_t size, size_t count, void* user) {
    return fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// The same request as printDocNume's, by libcurl alone, its answer written as it comes to a file.
struct BareDownload {
    QByteArray url, body, ca, path;

    BareDownload(const ReportPeer& r, const QString& file) {
        url = ("https://" + r.hostAndPort() + QString::fromLatin1(kServicePath) + "?WSDL").toUtf8();
        VyrWebReportService::accessClass a;
        a.setUser("ion");
        VyrWebReportService::parametersClass d;
        d.setTipDoc("X");
        body =
            VyrWebReportService::VyrWebReportClient::buildRequest("printDoc", {{&a, {}}, {&d, {}}});
        ca = peers::testCertificates().caFile.toUtf8();
        path = QFile::encodeName(file);
    }

    CURLcode operator()() const {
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
        return rc;
    }
};

// printDocNume of the bench PDF into the program's folder; the path, empty on failure.
QString printBenchPdf(Program& p, const ReportPeer& r) {
    qputenv("HOME", QFile::encodeName(p.dir.path()));
    dmCon->glJasIP = r.hostAndPort();
    dmCon->glJasProtocol = "https";
    fmxProcedures->HTTPRIOprintDoc.httpOptions.caFile = peers::testCertificates().caFile;
    try {
        // A kind without a listing check: the transport, decoding and writing alone.
        return fmxProcedures->printDocNume(QDateTime(QDate(2024, 6, 13), QTime(0, 0), Qt::UTC), "X",
                                           "1", false, "rBench", "bench", "open", 0);
    } catch (const std::exception&) {
        return QString();
    }
}

// printDocNume against a bare libcurl download of the same answer into a file, the report
// service in its own process; the two in turn (A B B A ...), so load changes fall on both.
void BM_PrintDocNumeOverBareDownload(benchmark::State& state) {
    Program& p = program();
    ReportPeer& r = reportPeer();
    if (!r.ok()) {
        state.SkipWithError("the report peer did not start");
        return;
    }
    const BareDownload bare(r, p.dir.filePath("bare.pdf"));
    using Clock = std::chrono::steady_clock;
    Clock::duration bareTime{}, printTime{};
    int turn = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool printFirst = (turn & 1) != 0;
            const auto t0 = Clock::now();
            if ((side == 0) == printFirst) {
                const QString path = printBenchPdf(p, r);
                printTime += Clock::now() - t0;
                if (QFileInfo(path).size() != kPdfBytes) {
                    state.SkipWithError("printDocNume failed or wrote a wrong size");
                    return;
                }
            } else {
                const CURLcode rc = bare();
                bareTime += Clock::now() - t0;
                if (rc != CURLE_OK) {
                    state.SkipWithError(curl_easy_strerror(rc));
                    return;
                }
            }
        }
        ++turn;
    }
    const double n = double(state.iterations());
    state.counters["print_ms"] = std::chrono::duration<double, std::milli>(printTime).count() / n;
    state.counters["bare_ms"] = std::chrono::duration<double, std::milli>(bareTime).count() / n;
    state.counters["print_over_bare"] =
        std::chrono::duration<double>(printTime) / std::chrono::duration<double>(bareTime);
    state.counters["answer_MB"] = QFileInfo(QFile::decodeName(bare.path)).size() / 1e6;
}
BENCHMARK(BM_PrintDocNumeOverBareDownload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

// Peak memory of printDocNume and of the bare download, each in a fresh child process, against
// the PDF's size.
void BM_PrintDocNumePeakMemory(benchmark::State& state) {
    Program& p = program();
    ReportPeer& r = reportPeer();
    if (!r.ok()) {
        state.SkipWithError("the report peer did not start");
        return;
    }
    const BareDownload bare(r, p.dir.filePath("bare.pdf"));
    // What a program keeps after its first report call (the trusted certificates, read once)
    // is there before the measured calls.
    if (printBenchPdf(p, r).isEmpty() || bare() != CURLE_OK) {
        state.SkipWithError("a first run failed");
        return;
    }
    long long printPeak = 0, barePeak = 0;
    for (auto _ : state) {
        barePeak = peakRise([&] { return bare() == CURLE_OK; });
        printPeak = peakRise([&] { return QFileInfo(printBenchPdf(p, r)).size() == kPdfBytes; });
        if (printPeak < 0 || barePeak < 0) {
            state.SkipWithError("a measured run failed");
            return;
        }
    }
    state.counters["pdf_MB"] = kPdfBytes / 1e6;
    state.counters["print_peak_MB"] = printPeak / 1e6;
    state.counters["bare_peak_MB"] = barePeak / 1e6;
    state.counters["print_peak_x_pdf"] = double(printPeak) / kPdfBytes;
    state.counters["bare_peak_x_pdf"] = double(barePeak) / kPdfBytes;
}
BENCHMARK(BM_PrintDocNumePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kPeerSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runReportPeer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    bench::App app(argc, argv);
    const int rc = app.run();
    theReportPeer.reset();
    theProgram.reset();
    return rc;
}
