// The HTTP client against real peers on 127.0.0.1: what the peer receives, what the caller gets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "platform/net/Http.h"
#include "platform/sys/Settings.h"
#include "platform/sys/Wait.h"
#include "tests/peers/Certificates.h"
#include "tests/peers/HttpPeer.h"
#include "tests/peers/RawPeer.h"

using net::FormPart;
using net::HttpClient;
using net::HttpError;
using net::HttpOptions;
using peers::Answer;
using peers::HttpPeer;

// Readable failure output for Qt's strings.
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }
// Failing expectations on QByteArray or QString call these PrintTo overloads, so mismatches print
// as quoted text; QString goes through toStdString, which gives UTF-8.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// An unopenable file yields the marker "<missing>" rather than an empty array, so a missing file
// never passes as an empty body and shows plainly in failure output.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test gets its own QTemporaryDir, and every file a test writes lives under it.
class HttpTest : public ::testing::Test {
  protected:
    // The settings file points into the fresh temporary dir where nothing has created it, and the
    // CA environment variable is cleared; a CA from either source could otherwise make the refusal
    // cases connect.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // No user INI and no CA setting leak into these tests.
        sys::setSettingsFile(dir.filePath("none.ini"));
        qunsetenv("WKALVO_TLS_CA_FILE");
    }
    // Some tests set the CA variable with qputenv, so it is cleared again here and the settings
    // file is set back, leaving nothing for the next test.
    void TearDown() override {
        qunsetenv("WKALVO_TLS_CA_FILE");
        sys::setSettingsFile(QString());
    }

    // A port that nothing listens on: one a peer just gave back.
    static int closedPort() {
        // The peer binds a port that is free at that moment; stopping it frees the port again, so
        // a connection to it is refused.
        HttpPeer gone;
        const int port = gone.port();
        gone.stop();
        return port;
    }

    QTemporaryDir dir;
};

// getToFile stores the body in the file for every status, leaves the response body empty, and
// replaces whatever the file held.
TEST_F(HttpTest, GetWritesTheBodyIntoTheFileWhateverTheStatus) {
    struct Case {
        int status;
        QByteArray body;
        QString reason;
    };
    // The first body has an explicit length of 20, so the bytes after its zero byte are kept too.
    const Case cases[] = {
        {200, QByteArray("ID3\x00\x01 sound bytes\r\n", 20), "OK"},
        {404, "<html>Not here</html>", "Not Found"},
        {500, "", "Internal Server Error"},
    };
    HttpPeer peer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The same path gets a new answer each round, and the expectations rely on the latest
        // answer being the one served.
        peer.answer("/vyrSounds/beepOK.mp3", Answer(c.status, c.body));
        const QString path = dir.filePath("beepOK.mp3");
        // The file is pre-filled with text longer than any body, so an append or an overwrite
        // without truncation would leave bytes that the comparison would catch.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer content that must not survive");
        old.close();

        const auto r = HttpClient().getToFile(peer.url("/vyrSounds/beepOK.mp3"), path);

        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_EQ(readFile(path), c.body);
    }
    // One request per case; only the first is inspected, since all three are built the same way.
    ASSERT_EQ(peer.requests().size(), 3);
    EXPECT_EQ(peer.requests()[0].method, "GET");
    EXPECT_EQ(peer.requests()[0].target, "/vyrSounds/beepOK.mp3");
}

// The file is created empty before any connection is tried; a refused connection throws but leaves
// that empty file behind.
TEST_F(HttpTest, TransportFailureLeavesTheCreatedFileEmpty) {
    const QString path = dir.filePath("beepERR.mp3");
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/vyrSounds/beepERR.mp3").arg(closedPort());
    EXPECT_THROW(HttpClient().getToFile(url, path), HttpError);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(readFile(path), QByteArray());
}

// After a redirect, the reason is the phrase of the final status line, not the first one.
TEST_F(HttpTest, ReasonPhraseIsTheOneOfTheLastStatusLine) {
    HttpPeer peer;
    peer.answer("/final", Answer(200, "arrived"));
    peer.answer("/moved", Answer(302).withHeader("Location", "/final"));
    peer.answer("/teapot", Answer(418));
    peer.answer("/busy", Answer(503));

    struct Case {
        QString path;
        int status;
        QString reason;
        QByteArray body;
    };
    // A path with no answer set gets a 404 from the peer, whose body names the path.
    const Case cases[] = {
        {"/moved", 200, "OK", "arrived"},  // the 302's "Found" is forgotten
        {"/teapot", 418, "I'm a teapot", ""},
        {"/busy", 503, "Service Unavailable", ""},
        {"/nowhere", 404, "Not Found", "no answer set for /nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto r = HttpClient().get(peer.url(c.path));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_EQ(r.body, c.body);
    }
}

// With followRedirects off, the 302 comes back as it is, and no second request reaches the peer.
TEST_F(HttpTest, RedirectsCanBeRefused) {
    HttpPeer peer;
    peer.answer("/moved", Answer(302).withHeader("Location", "/final"));
    HttpOptions options;
    options.followRedirects = false;
    const auto r = HttpClient(options).get(peer.url("/moved"));
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.reason, "Found");
    // The header lookup finds "Location" through the lowercase name, so it matches names
    // regardless of case.
    EXPECT_EQ(r.header("location"), "/final");
    EXPECT_EQ(peer.requests().size(), 1);
}

// The boundary is taken from the request's Content-Type, and the whole body is rebuilt byte for
// byte. Each part is "--boundary", CRLF, its headers, a blank line and its data, then CRLF; the
// form closes with "--boundary--" and CRLF.
TEST_F(HttpTest, MultipartFormArrivesAsRfc7578Bytes) {
    HttpPeer peer;
    peer.answer("/UploadDocument", Answer(200, "{\"error\":false}"));
    // The explicit length of 33 keeps the zero byte and everything after it, so a binary part must
    // arrive unchanged.
    const QByteArray xml = QByteArray("<Factur\xc4\x83 nr=\"1\">\r\n\x00</Factur\xc4\x83>", 33);
    const QList<FormPart> parts = {
        {"key", "k-123", {}},
        {"type", "INVOIC", {}},
        {"md5", "6ade5e9d1faba1c9476c4167195afac0", {}},
        {"file", xml, "application/octet-stream"},
    };

    // Extra headers passed here travel alongside the multipart Content-Type the client sets
    // itself.
    const auto r = HttpClient().postMultipart(peer.url("/UploadDocument"), parts,
                                              {{"Accept-Encoding", "UTF-8"}});

    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"error\":false}");
    ASSERT_EQ(peer.requests().size(), 1);
    const peers::RecordedRequest& got = peer.requests()[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.header("Accept-Encoding"), "UTF-8");
    // The body must arrive without an Expect header, so the peer never has to answer with an
    // interim status first.
    EXPECT_FALSE(got.hasHeader("Expect"));
    // The pattern "\S+" up to "$" takes the boundary as the rest of the header, with no quotes or
    // spaces.
    const QRegularExpression type("^multipart/form-data; boundary=(\\S+)$");
    const auto m = type.match(QString::fromLatin1(got.header("Content-Type")));
    ASSERT_TRUE(m.hasMatch()) << got.header("Content-Type").constData();
    // Turning the capture back to bytes through Latin-1 lets it be spliced into the expected body.
    const QByteArray b = m.captured(1).toLatin1();
    // Parts with an empty type get no Content-Type line; only the "file" part has one.
    const QByteArray expected = "--" + b + "\r\n" +
                                "Content-Disposition: form-data; name=\"key\"\r\n\r\n"
                                "k-123\r\n--" +
                                b + "\r\n" +
                                "Content-Disposition: form-data; name=\"type\"\r\n\r\n"
                                "INVOIC\r\n--" +
                                b + "\r\n" +
                                "Content-Disposition: form-data; name=\"md5\"\r\n\r\n"
                                "6ade5e9d1faba1c9476c4167195afac0\r\n--" +
                                b + "\r\n" +
                                "Content-Disposition: form-data; name=\"file\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n" +
                                xml + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(got.body, expected);
    // Content-Length must equal the byte count of the exact body built above.
    EXPECT_EQ(got.header("Content-Length"), QByteArray::number(expected.size()));

    // The boundary is drawn anew for every form.
    HttpClient().postMultipart(peer.url("/UploadDocument"), parts);
    // A second form with the same parts gets a different Content-Type, which means a different
    // boundary.
    EXPECT_NE(peer.requests()[1].header("Content-Type"), got.header("Content-Type"));
}

// The query string stays in the target, and Content-Type is sent only when the caller passes one.
TEST_F(HttpTest, PostSendsTheBodyAndOnlyTheGivenContentType) {
    HttpPeer peer;
    peer.answer("/svc", Answer(200, "ok"));
    const QByteArray body("<a>\xc8\x99</a>");

    HttpClient().post(peer.url("/svc?WSDL"), body, {{"Content-Type", "text/xml; charset=utf-8"}});
    HttpClient().post(peer.url("/svc"), "raw");

    ASSERT_EQ(peer.requests().size(), 2);
    EXPECT_EQ(peer.requests()[0].target, "/svc?WSDL");
    EXPECT_EQ(peer.requests()[0].body, body);
    EXPECT_EQ(peer.requests()[0].header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(peer.requests()[1].body, "raw");
    // The second post passes no headers, and no default Content-Type is added.
    EXPECT_FALSE(peer.requests()[1].hasHeader("Content-Type"));
}

// Every request names the program unless told otherwise.
TEST_F(HttpTest, UserAgentIsTheProgramsUnlessSetOtherwise) {
    // Four requests: an explicit agent, the default for a GET, the default for a POST, and a
    // cleared agent. The default is the program's name followed by WKALVO_VERSION; a cleared agent
    // sends no header at all.
    HttpPeer peer;
    peer.answer("/", Answer());
    HttpOptions options;
    options.userAgent = "other/2.0";
    HttpOptions none;
    none.userAgent.clear();
    HttpClient(options).get(peer.url("/"));
    HttpClient().get(peer.url("/"));
    HttpClient().post(peer.url("/"), "x");
    HttpClient(none).get(peer.url("/"));
    ASSERT_EQ(peer.requests().size(), 4);
    EXPECT_EQ(peer.requests()[0].header("User-Agent"), "other/2.0");
    EXPECT_EQ(peer.requests()[1].header("User-Agent"), "wKalvo/" WKALVO_VERSION);
    EXPECT_EQ(peer.requests()[2].header("User-Agent"), "wKalvo/" WKALVO_VERSION);
    EXPECT_FALSE(peer.requests()[3].hasHeader("User-Agent"));
}

// Trust comes either from the caFile option or from the environment variable. The variable is read
// when a request is made, because the client built after qputenv picks it up. TearDown clears it.
TEST_F(HttpTest, HttpsIsTrustedThroughTheCaFileOptionOrSetting) {
    HttpPeer peer(HttpPeer::Scheme::Https);
    peer.answer("/vyrSounds/beepGata.mp3", Answer(200, "tls bytes"));
    const QString url = peer.url("/vyrSounds/beepGata.mp3");
    const QString ca = peers::testCertificates().caFile;

    HttpOptions explicitCa;
    explicitCa.caFile = ca;
    EXPECT_EQ(HttpClient(explicitCa).get(url).body, "tls bytes");

    qputenv("WKALVO_TLS_CA_FILE", ca.toLocal8Bit());
    EXPECT_EQ(HttpClient().get(url).body, "tls bytes");

    // Through "localhost" too: the certificate names both.
    const QString byName =
        QStringLiteral("https://localhost:%1/vyrSounds/beepGata.mp3").arg(peer.port());
    EXPECT_EQ(HttpClient().get(byName).body, "tls bytes");
}

// Each case fails TLS verification with code 60 and a message mentioning "certificate"; no peer
// records a request, since the exchange stops before any HTTP is sent.
TEST_F(HttpTest, UnverifiedServersAreRefused) {
    HttpPeer trusted(HttpPeer::Scheme::Https);
    HttpPeer selfSigned(HttpPeer::Scheme::UntrustedHttps);
    HttpPeer otherHost(HttpPeer::Scheme::OtherHostHttps);
    HttpOptions withCa;
    withCa.caFile = peers::testCertificates().caFile;

    struct Case {
        const char* what;
        QString url;
        HttpOptions options;
    };
    // The self-signed case with a CA file shows that a given CA file only adds trust for what it
    // signs. The last case shows that a trusted chain still needs a matching host name.
    const Case cases[] = {
        {"CA not trusted", trusted.url("/x"), {}},
        {"self-signed, though a CA file is given", selfSigned.url("/x"), withCa},
        {"self-signed", selfSigned.url("/x"), {}},
        {"trusted CA, another host's name", otherHost.url("/x"), withCa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            HttpClient(c.options).get(c.url);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.code(), 60);  // CURLE_PEER_FAILED_VERIFICATION
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("certificate")) << e.what();
        }
    }
    EXPECT_TRUE(trusted.requests().isEmpty());
    EXPECT_TRUE(selfSigned.requests().isEmpty());
    EXPECT_TRUE(otherHost.requests().isEmpty());
}

// libcurl's code and text come through in the HttpError: 7 for a refused connection and 1 for a
// scheme other than HTTP(S). An unreadable CA file gives 77, and the message names the file's
// path.
TEST_F(HttpTest, TransportFailuresThrowWithCurlsText) {
    const int port = closedPort();
    struct Case {
        const char* what;
        QString url;
        HttpOptions options;
        int code;
        QString text;
    };
    HttpOptions badCa;
    badCa.caFile = dir.filePath("no-such-ca.pem");
    HttpPeer tls(HttpPeer::Scheme::Https);
    const Case cases[] = {
        {"refused",
         QStringLiteral("http://127.0.0.1:%1/UploadDocument").arg(port),
         {},
         7,
         "Failed to connect to 127.0.0.1 port"},
        {"not http", QStringLiteral("file:///etc/passwd"), {}, 1, "Protocol \"file\""},
        {"unreadable CA file", tls.url("/x"), badCa, 77,
         "nu se poate citi fisierul de certificate CA " + dir.filePath("no-such-ca.pem")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            HttpClient(c.options).get(c.url);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.text)) << e.what();
        }
    }
}

// A missing system bundle (no ca-certificates installed) is named as such, not blamed on the
// extra CA file that sits next to it.
TEST_F(HttpTest, MissingCaFileIsTheOneNamed) {
    HttpPeer tls(HttpPeer::Scheme::Https);
    tls.answer("/x", Answer(200, "tls bytes"));
    const QString goodCa = peers::testCertificates().caFile;
    const QString noBundle = dir.filePath("no-system-bundle.crt");
    const QString noCa = dir.filePath("no-such-ca.pem");
    struct Case {
        const char* what;
        QString bundle;
        QString caFile;
        QString named;
        QString notNamed;
    };
    // The third case leaves caBundle unset, so only the missing extra file can be at fault.
    const Case cases[] = {
        {"system bundle missing", noBundle, goodCa,
         "nu se pot citi certificatele CA ale sistemului " + noBundle, goodCa},
        {"both missing: the extra one is read first", noBundle, noCa,
         "nu se poate citi fisierul de certificate CA " + noCa, "system"},
        {"extra CA file missing",
         {},
         noCa,
         "nu se poate citi fisierul de certificate CA " + noCa,
         "system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpOptions options;
        options.caBundle = c.bundle;
        options.caFile = c.caFile;
        try {
            HttpClient(options).get(tls.url("/x"));
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_EQ(e.code(), 77);
            // Every message starts with the default label and the peer's host and port, then the
            // specific cause.
            EXPECT_TRUE(text.startsWith("Serverul HTTP (" + tls.hostAndPort() + "): " + c.named))
                << e.what();
            EXPECT_FALSE(text.contains(c.notNamed)) << e.what();
        }
    }
    // A readable bundle of our own with the test CA in it is the whole system store.
    HttpOptions own;
    own.caBundle = goodCa;
    EXPECT_EQ(HttpClient(own).get(tls.url("/x")).body, "tls bytes");
}

// The certificates read for one request are kept for the next, but never stand in for what a
// later request names: a changed CA file is read again, and a request without it trusts only
// the system's certificates.
TEST_F(HttpTest, TrustIsWhatEachRequestNames) {
    HttpPeer tls(HttpPeer::Scheme::Https);
    tls.answer("/x", Answer(200, "tls bytes"));
    const QString caFile = dir.filePath("ca.pem");
    const auto writeCa = [&](const QString& from) {
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(caFile);
        ASSERT_TRUE(QFile::copy(from, caFile));
    };
    HttpOptions extra;
    extra.caFile = caFile;
    struct Step {
        const char* what;
        QString caContent;  // empty: leave the file as it is
        HttpOptions options;
        int code;  // 0: the answer arrives
    };
    const Step steps[] = {
        {"a CA file that does not sign the peer", peers::testCertificates().selfSignedCert, extra,
         60},
        {"the same file, now the test CA", peers::testCertificates().caFile, extra, 0},
        {"no extra file any more", {}, {}, 60},
        {"the extra file again", {}, extra, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // An empty caContent keeps the file from the previous step.
        if (!s.caContent.isEmpty()) writeCa(s.caContent);
        try {
            EXPECT_EQ(HttpClient(s.options).get(tls.url("/x")).body, "tls bytes");
            // Reaching this line with a nonzero code means a request was trusted when it should
            // have failed.
            EXPECT_EQ(s.code, 0);
        } catch (const HttpError& e) {
            EXPECT_EQ(e.code(), s.code) << e.what();
        }
    }
}

// A server that answers slowly but steadily (2 bytes a second, never slow enough for the idle
// rule) is stopped by the time limits; one that never reads the request by the send limit.
TEST_F(HttpTest, TimeLimitsStopASlowExchangeAndSaySo) {
    // At the rate given above, 200 bytes take far longer than any 1 s limit, so each limit fires
    // first.
    HttpPeer slow;
    slow.answer("/report", Answer(200, QByteArray(200, 'x')).dripping(500));
    peers::RawPeer deaf(peers::RawPeer::Mode::NeverRead);
    // The send must block against a peer that never reads, so the body is made larger than the
    // socket buffers.
    const QByteArray big(64 * 1024 * 1024, 'b');  // more than the socket buffers hold

    struct Case {
        const char* what;
        bool post;
        QString url;
        HttpOptions options;
        QString host;
        QString reason;
    };
    // The message renders whole seconds without decimals ("1 s") and fractions with them (1500 ms
    // gives "1.5 s").
    HttpOptions overall;
    overall.timeoutMs = 1000;
    HttpOptions overallFraction;
    overallFraction.timeoutMs = 1500;
    // In the answer, send and connect options timeoutMs is 0, so only the narrower limit being
    // tested is left to stop the request.
    HttpOptions answer;
    answer.timeoutMs = 0;
    answer.answerTimeoutMs = 1000;
    HttpOptions send;
    send.timeoutMs = 0;
    send.sendTimeoutMs = 1000;
    // A service name replaces the default label at the start of the message.
    send.service = "Furnizorul EDI";
    // A server that takes the connection and never answers the TLS handshake.
    peers::RawPeer mute(peers::RawPeer::Mode::NeverRead);
    const QString muteTls =
        QStringLiteral("https://%1/vyrSounds/beepOK.mp3").arg(mute.hostAndPort());
    HttpOptions connect;
    connect.timeoutMs = 0;
    connect.connectTimeoutMs = 1000;
    // Both mute cases stall in the TLS handshake; the second shows that the overall limit fires
    // even before the connect limit would.
    const Case cases[] = {
        {"connect limit, in the TLS handshake", false, muteTls, connect, mute.hostAndPort(),
         "nicio conexiune in limita de timp de 1 s"},
        {"overall limit, shorter than the connect limit", false, muteTls, overall,
         mute.hostAndPort(), "cererea a depasit limita de timp de 1 s"},
        {"overall limit", false, slow.url("/report"), overall, slow.hostAndPort(),
         "cererea a depasit limita de timp de 1 s (Operation timed out after "},
        {"overall limit, not whole seconds", false, slow.url("/report"), overallFraction,
         slow.hostAndPort(), "cererea a depasit limita de timp de 1.5 s"},
        {"answer limit", false, slow.url("/report"), answer, slow.hostAndPort(),
         "raspunsul nu a sosit intreg in limita de timp de 1 s"},
        {"send limit", true, deaf.url("/UploadDocument"), send, deaf.hostAndPort(),
         "cererea nu a fost trimisa in limita de timp de 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.post)
                HttpClient(c.options).postMultipart(c.url, {{"file", big, {}}});
            else
                HttpClient(c.options).get(c.url);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& e) {
            // Without a service name, the expected prefix uses the default label seen in the CA
            // test above.
            const QString service =
                c.options.service.isEmpty() ? "Serverul HTTP" : c.options.service;
            EXPECT_EQ(e.code(), 28);  // CURLE_OPERATION_TIMEDOUT
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith(service + " (" + c.host + "): " + c.reason))
                << e.what();
            // reason() holds the message without the service label and address prefix.
            EXPECT_TRUE(e.reason().startsWith(c.reason)) << e.reason().toStdString();
        }
    }
    // The deaf peer sees one connection from the single send case, and the mute peer sees one from
    // each of its two cases.
    EXPECT_EQ(deaf.connections(), 1);
    EXPECT_EQ(mute.connections(), 2);
}

// A POST is never sent again to where a redirect points, whatever the option says.
TEST_F(HttpTest, OnlyGetsFollowRedirects) {
    // Only GET follows the redirect to /final. A post or a form stops at the 302 after a single
    // request.
    HttpPeer peer;
    peer.answer("/final", Answer(200, "arrived"));
    peer.answer("/moved", Answer(302).withHeader("Location", "/final"));
    struct Case {
        const char* what;
        std::function<net::HttpResponse()> send;
        int status;
        int requests;
    };
    const Case cases[] = {
        {"get", [&] { return HttpClient().get(peer.url("/moved")); }, 200, 2},
        {"post", [&] { return HttpClient().post(peer.url("/moved"), "body"); }, 302, 1},
        {"multipart",
         [&] {
             return HttpClient().postMultipart(peer.url("/moved"), {{"key", "k", {}}});
         },
         302, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded requests are cleared before each case so the count covers that case alone.
        peer.clearRequests();
        EXPECT_EQ(c.send().status, c.status);
        EXPECT_EQ(peer.requests().size(), c.requests);
    }
}

// The environment variable the test sets is the one the key "sounds/timeout_ms" is read from. An
// unset, zero, negative or non-numeric value falls back to the default of 60000; only "1500" is
// used as given.
TEST_F(HttpTest, TimeLimitSettingsFallBackToTheirDefault) {
    struct Case {
        const char* value;  // nullptr: not set
        int ms;
    };
    const Case cases[] = {
        {nullptr, 60000}, {"1500", 1500}, {"0", 60000}, {"-5", 60000}, {"soon", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv("WKALVO_SOUNDS_TIMEOUT_MS", c.value);
        else
            qunsetenv("WKALVO_SOUNDS_TIMEOUT_MS");
        EXPECT_EQ(net::timeoutSetting("sounds/timeout_ms", 60000), c.ms);
    }
    // Unset again so the value does not reach later tests.
    qunsetenv("WKALVO_SOUNDS_TIMEOUT_MS");
}

// A CR LF inside a header value throws std::invalid_argument, and the peer records nothing because
// the check happens before connecting.
TEST_F(HttpTest, HeaderWithLineBreakIsRefusedBeforeAnythingIsSent) {
    HttpPeer peer;
    EXPECT_THROW(HttpClient().post(peer.url("/"), "x", {{"X-Key", "a\r\nX-Injected: 1"}}),
                 std::invalid_argument);
    EXPECT_TRUE(peer.requests().isEmpty());
}

// The handler gets the recorded request and builds the answer from it, here echoing the method and
// body. A target with a query string still reaches the handler for "/echo".
TEST_F(HttpTest, PeerHandlerSeesTheRequest) {
    HttpPeer peer;
    peer.handle("/echo", [](const peers::RecordedRequest& r) {
        return Answer(201, r.method + " " + r.body, "application/json");
    });
    const auto r = HttpClient().post(peer.url("/echo?x=1"), "payload");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.reason, "Created");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, "POST payload");
    // clearRequests empties the record, which the redirect test relies on between cases.
    peer.clearRequests();
    EXPECT_TRUE(peer.requests().isEmpty());
}

// A request that waits on its server ticks the window layer's hook meanwhile, on the main
// thread, and still gets its whole answer.
TEST_F(HttpTest, WaitingOnTheServerTicks) {
    // Qt needs argc and argv to stay valid while the QCoreApplication lives; here both live until
    // the end of the test.
    int argc = 1;
    char name[] = "net_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    // The hook counts every tick and is reset before each case, so each case must tick at least
    // once on its own.
    sys::setWaitHook([&] { ++ticks; });
    HttpPeer slow;
    // handleOthers serves every path without its own answer. The 600 ms sleep keeps each request
    // waiting long enough for the hook to run.
    slow.handleOthers([](const peers::RecordedRequest& r) {
        QThread::msleep(600);
        return Answer(200, "late " + r.method);
    });
    const QString file = dir.filePath("late.txt");
    struct Case {
        const char* what;
        std::function<QByteArray()> request;
    } cases[] = {
        {"get", [&] { return HttpClient().get(slow.url("/a")).body; }},
        {"get into a file",
         [&] {
             // getToFile's response body stays empty, so the file is read back to compare its
             // content like the other cases.
             HttpClient().getToFile(slow.url("/b"), file);
             return readFile(file);
         }},
        {"post", [&] { return HttpClient().post(slow.url("/c"), "x").body; }},
        {"form",
         [&] {
             return HttpClient().postMultipart(slow.url("/d"), {{"f", "x", {}}}).body;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ticks = 0;
        // Cases whose names start with "get" expect the GET echo; the rest expect POST.
        EXPECT_EQ(c.request(), QByteArray(c.what).startsWith("get") ? "late GET" : "late POST");
        EXPECT_GT(ticks, 0);
    }
    // The hook is cleared because its lambda refers to ticks, which goes out of scope at the end
    // of the test.
    sys::setWaitHook({});
}

}  // namespace
