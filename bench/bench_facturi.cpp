// "Genereaza Facturi" over 200 orders whose invoices render about 50 KB of EDI XML each,
// uploaded to a local EDI provider, against what it cannot avoid, measured in the same run,
// alternately with the command in every iteration: the two database functions (generation,
// then XML) for 200 orders of the same shape as bare libpq calls on one session (the command is
// one action, so one session), and 200 bare libcurl posts of the same forms to the same
// provider. overhead = command - functions - posts: the provider settings read before each
// upload counts as the command's own work. Counters also give the connects per invoice step.
//
// Needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
// Every iteration puts the benchmark orders back (sample_bench_facturi) first.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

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
#include "platform/net/Md5.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"

namespace {

constexpr int kOrders = 200;
constexpr int kLines = 220;  // about 230 bytes of XML a line: 50 KB an invoice

// The EDI provider: reads each form as a server does and accepts it when its md5 part is the
// MD5 of its file part.
class Provider {
  public:
    Provider() {
        server_.Post(
            "/UploadDocument", [this](const httplib::Request& req, httplib::Response& res) {
                const auto md5 = req.files.find("md5");
                const auto file = req.files.find("file");
                const bool ok =
                    md5 != req.files.end() && file != req.files.end() &&
                    md5->second.content ==
                        net::md5Hex(QByteArray::fromStdString(file->second.content)).toStdString();
                ++(ok ? accepted : refused);
                res.set_content(ok ? "{\"error\":false}" : "{\"error\":true}", "application/json");
            });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~Provider() {
        server_.stop();
        thread_.join();
    }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    std::atomic<int> accepted{0}, refused{0};

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
};

// "Sigur ?" answered OK; the final message noted; an error box ends the run.
class Answers : public ui::ModalRunner {
  public:
    ui::ModalResult showModal(QWidget*) override { return ui::ModalResult::Ok; }
    void errorBox(const QString& text) override { throw std::runtime_error(text.toStdString()); }
    void messageBox(const QString& text) override { last = text; }
    bool confirm(const QString&) override { return true; }
    QString saveFileName(const ui::SaveDialogRequest&) override { return {}; }
    QString last;
};

struct Program {
    bench::OrderWindowModules modules;
    Provider edi;
    Answers answers;

    Program() {
        dmCon->glUser = "ion";
        ui::setModalRunner(&answers);
        wCmdCKalvo->resize(1360, 654);
        wCmdCKalvo->show();
        const QDate day = QDate::currentDate().addDays(-400);
        wCmdCKalvo->DataIncep->setDate(day);
        wCmdCKalvo->DataSf->setDate(day);
        wCmdCKalvo->DateEditDataFact->setDate(day);
        sql("update firma_servicii_web set protocol_transmisie = 'http', adresa_ip = :a where "
            "firma = 'ExpertSupp_standard'",
            edi.hostAndPort());
    }

    void sql(const QString& text, const QVariant& a, const QVariant& b = {}) {
        db::Statement s("bench");
        s.connection = &dmCon->conVyr;
        s.setSql(text);
        s.paramByName("a").value = a;
        if (b.isValid()) s.paramByName("b").value = b;
        s.execute();
    }
};

bench::Once<Program> theProgram;
Program& program() { return theProgram.get(); }

struct Order {
    QVariant data_doc, nr_doc, nr_avz;
};

// The department-102 twins of the command's orders, for the bare calls.
QList<Order> twins() {
    db::Query q("twins");
    q.connection = &dmCon->conVyr;
    q.setSql(
        "select data_doc, nr_doc, nr_doc_avzc from view_caf_kalvo where nr_doc like 'F%' "
        "and cod_partener_departament = '102' order by nr_doc");
    q.open();
    QList<Order> out;
    for (q.first(); !q.eof(); q.next())
        out.append({q.value("data_doc"), q.value("nr_doc"), q.value("nr_doc_avzc")});
    return out;
}

// One post as a caller of libcurl alone would make it: the same four parts and headers.
long barePost(const QByteArray& url, const QByteArray& xml) {
    CURL* h = curl_easy_init();
    curl_mime* form = curl_mime_init(h);
    const QByteArray md5 = net::md5Hex(xml).toLatin1();
    const std::pair<const char*, QByteArray> parts[] = {
        {"key", "cheie-demo"}, {"type", "INVOIC"}, {"md5", md5}};
    for (const auto& [name, data] : parts) {
        curl_mimepart* p = curl_mime_addpart(form);
        curl_mime_name(p, name);
        curl_mime_data(p, data.constData(), size_t(data.size()));
    }
    curl_mimepart* file = curl_mime_addpart(form);
    curl_mime_name(file, "file");
    curl_mime_data(file, xml.constData(), size_t(xml.size()));
    curl_mime_type(file, "application/octet-stream");
    curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: UTF-8");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(
        h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    long status = 0;
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(h);
    return status;
}

void BM_GenereazaFacturi(benchmark::State& state) {
    Program& p = program();
    double command = 0, functions = 0, posts = 0, xmlBytes = 0;
    long long connects = 0;
    long long iterations = 0;
    for (auto _ : state) {
        p.sql("select sample_bench_facturi(:a, :b)", kOrders, kLines);
        wCmdCKalvo->ButtonCauta101->click();
        const int before = p.edi.accepted;
        QElapsedTimer t;

        // Idle before the press, as between an operator's actions: no session is held.
        db::Connection::endAction();
        const long long opened = db::Connection::sessionsOpened();
        t.start();
        wCmdCKalvo->ButtonGenereazaFacturi->click();
        const double cmd = t.nsecsElapsed() / 1e9;
        connects += db::Connection::sessionsOpened() - opened;
        if (p.edi.accepted - before != kOrders || p.edi.refused != 0 ||
            p.answers.last != "Terminat Generare facturi si trimitere prin EDI") {
            state.SkipWithError("the command did not upload every invoice");
            return;
        }

        // The two functions for the twin orders, bare, on one session.
        const db::ParsedSql genSql = db::parseNamedSql(
            "SELECT o_gen_fact_din_avizele_cmdc(:a, :b, :c, :d, :e, :f, :g, :h, :i, :j, :k)");
        const db::ParsedSql xmlSql =
            db::parseNamedSql("SELECT o_gen_xml_edi_exp_sup_fact(:a, :b, :c)");
        QList<QByteArray> xmls;
        const QList<Order> orders = twins();
        t.start();
        {
            auto session = dmCon->conVyr.connect();
            const auto call = [&](const db::ParsedSql& sql,
                                  const QList<QByteArray>& values) -> QByteArray {
                std::vector<const char*> ptrs;
                for (const QByteArray& v : values) ptrs.push_back(v.constData());
                PGresult* res = PQexecParams(session->pg(), sql.text.constData(), int(ptrs.size()),
                                             nullptr, ptrs.data(), nullptr, nullptr, 0);
                QByteArray out;
                if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
                    out = QByteArray(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0));
                PQclear(res);
                return out;
            };
            for (const Order& o : orders) {
                const QByteArray day = db::paramText(o.data_doc);
                const QByteArray nr =
                    call(genSql, {"ion", day, "Cmd_C", db::paramText(o.nr_doc), "Necumulat", day,
                                  "FactCI", "Lei", day, "AVZ_C", db::paramText(o.nr_avz)});
                const QByteArray xml = call(xmlSql, {day, "FactCI", nr});
                if (nr.isEmpty() || xml.isEmpty()) {
                    state.SkipWithError("a bare function call failed");
                    return;
                }
                xmls << xml;
            }
        }
        const double fns = t.nsecsElapsed() / 1e9;

        const QByteArray url = ("http://" + p.edi.hostAndPort() + "/UploadDocument").toUtf8();
        t.start();
        for (const QByteArray& xml : xmls)
            if (barePost(url, xml) != 200) {
                state.SkipWithError("a bare post failed");
                return;
            }
        const double bare = t.nsecsElapsed() / 1e9;

        state.SetIterationTime(cmd);
        command += cmd;
        functions += fns;
        posts += bare;
        for (const QByteArray& xml : xmls) xmlBytes += xml.size();
        ++iterations;
    }
    const double base = functions + posts;
    state.counters["command_s"] = command / iterations;
    state.counters["functions_s"] = functions / iterations;
    state.counters["bare_posts_s"] = posts / iterations;
    state.counters["overhead_pct"] = 100.0 * (command - base) / base;
    state.counters["connects/invoice step"] = double(connects) / iterations / kOrders;
    state.counters["ratio_to_bare"] = command / base;
    state.counters["xml_kb"] = xmlBytes / iterations / kOrders / 1024.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_rss_mb"] = u.ru_maxrss / 1024.0;
}
BENCHMARK(BM_GenereazaFacturi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    bench::App app(argc, argv);
    const int rc = app.run();
    theProgram.reset();
    return rc;
}
