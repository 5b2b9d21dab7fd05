// The mail client against a local mail server (aiosmtpd): what the server receives for each way
// it can be set up, and the message the client composes.

#include "platform/net/Smtp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "platform/sys/Settings.h"
#include "platform/sys/Wait.h"
#include "tests/peers/Certificates.h"
#include "tests/peers/SmtpPeer.h"
#include "tests/peers/WireTap.h"

// gtest calls these overloads when an expectation on a QString or QByteArray fails, so the values
// print as quoted text rather than as raw object bytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace {

using peers::SmtpPeer;

// One address serves as sender, recipient and sign-in user, and every peer here is configured with
// this same pair, so a sign-in is refused only where a case gives the peer another password.
const QString kUser = QStringLiteral("kmtr@mail.test");
const QString kPassword = QStringLiteral("s3cret:pw");

// A message split into its headers and MIME parts (enough for what we compose).
struct Parsed {
    QList<QPair<QByteArray, QByteArray>> headers;  // unfolded
    QList<QByteArray> parts;                       // each part whole (its headers and body)

    // Returns the first header whose name matches regardless of letter case, or an empty array
    // when none does; that is how a test checks that a header such as Bcc is absent.
    QByteArray header(const QByteArray& name) const {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
};

// Splits at the first blank line. The head is unfolded and each line becomes a name/value pair
// split at its first colon. Parts are filled only when Content-Type carries a quoted boundary;
// otherwise parts stays empty.
Parsed parse(const QByteArray& message) {
    Parsed p;
    const qsizetype end = message.indexOf("\r\n\r\n");
    QByteArray head = message.left(end);
    // A folded "Subject: a\r\n b" becomes "Subject: a b"; doing this before splitting on '\n'
    // keeps a continuation from being read as a header of its own.
    head.replace("\r\n ", " ");
    for (const QByteArray& line : head.split('\n')) {
        // trimmed drops the '\r' that splitting on '\n' leaves at each line's end.
        const QByteArray l = line.trimmed();
        const qsizetype colon = l.indexOf(':');
        p.headers.append({l.left(colon), l.mid(colon + 1).trimmed()});
    }
    const QByteArray type = p.header("Content-Type");
    const qsizetype b = type.indexOf("boundary=\"");
    if (b >= 0) {
        // Example: for boundary="xyz", b + 10 is the 'x' just past the ten characters of
        // boundary=", and the closing quote sits at b + 13. mid therefore takes 13 - 10 = 3
        // characters, and the delimiter is "--xyz".
        const QByteArray boundary = "--" + type.mid(b + 10, type.indexOf('"', b + 10) - b - 10);
        // The body is split on '\n' alone; the CR each line keeps is chopped below, and "\r\n" is
        // added back to each line that is kept.
        QList<QByteArray> chunks = message.mid(end + 4).split('\n');
        QByteArray current;
        bool in = false;
        for (QByteArray line : chunks) {
            line.chop(line.endsWith('\r') ? 1 : 0);
            // startsWith matches both "--xyz" and the closing "--xyz--". The part read so far is
            // stored at either one, and reading resumes only after an opening delimiter. Text
            // before the first delimiter and after the closing one is therefore dropped.
            if (line.startsWith(boundary)) {
                if (in) p.parts.append(current);
                current.clear();
                in = !line.endsWith("--");
                continue;
            }
            // Each kept line gets its "\r\n" back, including the last line before the next
            // delimiter. A part thus ends with CRLF, which is why the text part's body compares as
            // "AICI ESTE BODY\r\n".
            if (in) current += line + "\r\n";
        }
    }
    return p;
}

// The body of one part is everything after that part's own first blank line.
QByteArray partBody(const QByteArray& part) { return part.mid(part.indexOf("\r\n\r\n") + 4); }

class SmtpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Settings point at a path inside the fresh temporary directory, which nothing in these
        // tests writes, and the environment variable named for a TLS CA file is cleared, so
        // neither carries in from the machine that runs the tests.
        sys::setSettingsFile(dir.filePath("none.ini"));
        qunsetenv("WKALVO_TLS_CA_FILE");
        // The first test expects this file name verbatim in both the name and the filename
        // parameters of the attachment part.
        pdfPath = dir.filePath("BrindalLD_Aviz_2024-06-13_nr_900003.pdf");
        QFile f(pdfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The explicit length 22 takes the literal's 21 characters plus its terminating NUL, so
        // the embedded NUL and the 0xff byte are kept. Repeated 200 times, that gives 4400 bytes,
        // which the first test expects back unchanged from the Base64 part.
        pdf = QByteArray("%PDF-1.4\n.dot line\n\x00\xff", 22).repeated(200);
        f.write(pdf);
    }
    // An empty path takes the temporary file out of the settings before the directory is removed.
    void TearDown() override { sys::setSettingsFile(QString()); }

    // Builds options aimed at the given peer on the loopback address, signing in as kUser with
    // kPassword and trusting the test CA. Tests copy the result and change single fields.
    net::SmtpOptions options(const SmtpPeer& peer) const {
        net::SmtpOptions o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = peer.port();
        o.user = kUser;
        o.password = kPassword;
        o.caFile = peers::testCertificates().caFile;
        o.connectTimeoutMs = 5000;
        o.timeoutMs = 20000;
        return o;
    }

    // Builds one sender and one recipient, both at the address the peer expects, with a plain-text
    // body and the file from SetUp as the only attachment.
    net::MailMessage message() const {
        net::MailMessage m;
        m.from = {QStringLiteral("KMTR"), kUser};
        m.to = {{QStringLiteral("KMTR Ana"), kUser}};
        m.subject = QStringLiteral("AICI ESTE SUBIECT");
        m.body = QStringLiteral("AICI ESTE BODY");
        m.attachments = {pdfPath};
        return m;
    }

    // Turns the outcome into text: "(sent)" when sendMail returns, and what() when it throws
    // SmtpError. Any other exception passes through and fails the test. Tests then search this
    // text, including for the password.
    static std::string sendError(const net::SmtpOptions& o, const net::MailMessage& m) {
        try {
            net::sendMail(o, m);
        } catch (const net::SmtpError& e) {
            return e.what();
        }
        return "(sent)";
    }

    QTemporaryDir dir;
    QString pdfPath;
    QByteArray pdf;
};

TEST_F(SmtpTest, SignsInWithLoginOverStartTlsAndDeliversTheMessage) {
    // The peer offers STARTTLS and both LOGIN and PLAIN; the single sign-in expected below uses
    // LOGIN.
    SmtpPeer peer({true, QStringLiteral("LOGIN,PLAIN"), kUser, kPassword});

    net::sendMail(options(peer), message());

    // EHLO goes twice, once in plain and once again after STARTTLS, because an SMTP session starts
    // over after the TLS upgrade. commandsOverTls lists only what followed the upgrade.
    EXPECT_EQ(peer.commands(),
              (QStringList{"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
    EXPECT_EQ(peer.commandsOverTls(),
              (QStringList{"EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}));
    ASSERT_EQ(peer.signIns().size(), 1);
    EXPECT_EQ(peer.signIns()[0].mechanism, "LOGIN");
    EXPECT_EQ(peer.signIns()[0].user, kUser);
    EXPECT_EQ(peer.signIns()[0].password, kPassword);
    ASSERT_EQ(peer.messages().size(), 1);
    // mailFrom and rcptTos are the envelope addresses from MAIL and RCPT, checked apart from the
    // From and To headers below.
    const SmtpPeer::Message got = peer.messages()[0];
    EXPECT_EQ(got.mailFrom, kUser);
    EXPECT_EQ(got.rcptTos, QStringList{kUser});

    const Parsed p = parse(got.data);
    // Display names made only of letters and blanks go unquoted, followed by the address in angle
    // brackets.
    EXPECT_EQ(p.header("From"), "KMTR <kmtr@mail.test>");
    EXPECT_EQ(p.header("To"), "KMTR Ana <kmtr@mail.test>");
    EXPECT_EQ(p.header("Subject"), "AICI ESTE SUBIECT");
    EXPECT_EQ(p.header("MIME-Version"), "1.0");
    // The Date follows the Internet message form: an optional weekday, then a four-digit zone
    // offset such as +0300. The header's text is printed when it does not match.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^([A-Z][a-z]{2}, )?\\d{1,2} [A-Z][a-z]{2} \\d{4} "
                                          "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
            .match(QString::fromLatin1(p.header("Date")))
            .hasMatch())
        << p.header("Date").toStdString();
    // Message-ID is lowercase hex digits and dots at the sender's domain.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f.]+@mail\\.test>$"))
                    .match(QString::fromLatin1(p.header("Message-ID")))
                    .hasMatch())
        << p.header("Message-ID").toStdString();
    // The text part comes first and the attachment second.
    ASSERT_EQ(p.parts.size(), 2);
    EXPECT_TRUE(p.parts[0].startsWith("Content-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_EQ(partBody(p.parts[0]), "AICI ESTE BODY\r\n");
    EXPECT_TRUE(p.parts[1].contains(
        "Content-Type: application/pdf; name=\"BrindalLD_Aviz_2024-06-13_nr_900003.pdf\"\r\n"));
    EXPECT_TRUE(
        p.parts[1].contains("Content-Disposition: attachment; "
                            "filename=\"BrindalLD_Aviz_2024-06-13_nr_900003.pdf\"\r\n"));
    // Decoding the attachment's Base64 body gives back the 4400 bytes written in SetUp.
    EXPECT_EQ(QByteArray::fromBase64(partBody(p.parts[1])), pdf);
}

TEST_F(SmtpTest, WhatEachServerGets) {
    // signInMechanisms lists, in order, the mechanisms the peer saw attempted; it is empty where
    // no AUTH was sent.
    struct Case {
        const char* name;
        SmtpPeer::Config peer;
        bool sent;
        QStringList signInMechanisms;
        const char* errorPart;  // in the error's text when not sent
    };
    // With LOGIN not offered, or no AUTH at all, the message is expected to go without a sign-in.
    // A wrong password stops it with the server's reply in the error. A server without STARTTLS is
    // refused under the default options. Per its name, the last peer drops the connection inside
    // the message, after the LOGIN sign-in.
    const QList<Case> cases{
        {"plain only: no sign-in", {true, "PLAIN", kUser, kPassword}, true, {}, ""},
        {"no AUTH offered", {true, "none", kUser, kPassword}, true, {}, ""},
        {"login refused",
         {true, "LOGIN", kUser, "other"},
         false,
         {"LOGIN"},
         "(535 5.7.8 Authentication credentials invalid)"},
        {"no STARTTLS", {false, "LOGIN,PLAIN", kUser, kPassword}, false, {}, "STARTTLS"},
        {"closed inside the message",
         {true, "LOGIN", kUser, kPassword, true},
         false,
         {"LOGIN"},
         "Serverul de e-mail (127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case keeps its record of commands, sign-ins and messages to that
        // case alone.
        SmtpPeer peer(c.peer);
        const std::string error = sendError(options(peer), message());
        if (c.sent) {
            EXPECT_EQ(error, "(sent)");
            EXPECT_EQ(peer.messages().size(), 1);
        } else {
            // A failed case must carry its own fragment and also the prefix that names the host
            // and the peer's port, and nothing may have reached the peer's message store.
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
            EXPECT_NE(
                error.find("Serverul de e-mail (127.0.0.1:" + std::to_string(peer.port()) + "): "),
                std::string::npos)
                << error;
            EXPECT_EQ(peer.messages().size(), 0);
        }
        // The mechanisms are collected in order, so a second attempt or a fallback to another
        // mechanism would show up as an extra entry.
        QStringList mechanisms;
        for (const auto& s : peer.signIns()) mechanisms << s.mechanism;
        EXPECT_EQ(mechanisms, c.signInMechanisms);
        // This is checked for sent and failed cases alike; "(sent)" cannot contain the password,
        // so it matters for the failures.
        EXPECT_EQ(error.find(kPassword.toStdString()), std::string::npos) << error;
        // Without STARTTLS, neither a sign-in nor a sender may reach the server in plain.
        if (!c.peer.startTls) {
            EXPECT_FALSE(peer.commands().contains("AUTH"));
            EXPECT_FALSE(peer.commands().contains("MAIL"));
        }
    }
}

// What an eavesdropper on the connection reads: the password never, whether the server offers
// STARTTLS or not and whether TLS is required or not. Without TLS the message goes without a
// sign-in, and a server that wants one refuses it in its own words.
TEST_F(SmtpTest, ThePasswordNeverGoesOverAPlainConnection) {
    // signedInOverTls is an upgraded session with its sign-in; plainWithoutSignIn is a session
    // that hands over the message in plain with no AUTH at all.
    const QStringList signedInOverTls{"EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA"};
    const QStringList plainWithoutSignIn{"EHLO", "MAIL", "RCPT", "DATA"};
    struct Case {
        const char* name;
        SmtpPeer::Config peer;
        bool requireStartTls;
        bool sent;
        QStringList lastSession;  // the commands of the last session, but QUIT
        const char* errorPart;    // when not sent
    };
    // A server offering STARTTLS is used with TLS whatever requireStartTls says. A server without
    // it gets the message in plain only when TLS is not required. A peer that also requires a
    // sign-in then answers MAIL with 530, and that reply reaches the error.
    const QList<Case> cases{
        {"STARTTLS offered, TLS required",
         {true, "LOGIN", kUser, kPassword},
         true,
         true,
         signedInOverTls,
         ""},
        {"STARTTLS offered, TLS not required",
         {true, "LOGIN", kUser, kPassword},
         false,
         true,
         signedInOverTls,
         ""},
        {"no STARTTLS, TLS not required",
         {false, "LOGIN,PLAIN", kUser, kPassword},
         false,
         true,
         plainWithoutSignIn,
         ""},
        {"no STARTTLS, TLS not required, a sign-in required",
         {false, "LOGIN,PLAIN", kUser, kPassword, false, false, true},
         false,
         false,
         {"EHLO", "MAIL"},
         "(530 5.7.0 Authentication required)"},
        {"no STARTTLS, TLS required",
         {false, "LOGIN,PLAIN", kUser, kPassword},
         true,
         false,
         {"EHLO"},
         "STARTTLS"},
    };
    // These are the three forms the password could take on the wire: as is, in Base64 as in a
    // LOGIN exchange, and as the Base64 of NUL, user, NUL, password as in a PLAIN exchange.
    // Checking the tap's bytes for each covers whichever mechanism is used.
    const QList<QByteArray> secrets{kPassword.toUtf8(), kPassword.toUtf8().toBase64(),
                                    ('\0' + kUser.toUtf8() + '\0' + kPassword.toUtf8()).toBase64()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpPeer peer(c.peer);
        // The client is pointed at the tap's port and the tap forwards to the peer, so errors name
        // the tap's port (o.port), not the peer's.
        peers::WireTap tap(peer.port());
        net::SmtpOptions o = options(peer);
        o.port = tap.port();
        o.requireStartTls = c.requireStartTls;
        const std::string error = sendError(o, message());
        if (c.sent) {
            EXPECT_EQ(error, "(sent)");
            EXPECT_EQ(peer.messages().size(), 1);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
            EXPECT_NE(error.find("Serverul de e-mail (127.0.0.1:" + std::to_string(o.port) + "): "),
                      std::string::npos)
                << error;
            EXPECT_TRUE(peer.messages().isEmpty());
        }
        QStringList last;
        // Only entries that hold a command and whose session equals sessions(), the count of
        // sessions, are taken as the last session. For example, after two sessions the entries
        // with session 2 are kept.
        for (const QJsonObject& e : peer.entries())
            if (e.contains("command") && e["session"].toInt() == peer.sessions() &&
                e["command"].toString() != "QUIT")
                last << e["command"].toString();
        EXPECT_EQ(last, c.lastSession);
        // A sign-in only ever inside TLS.
        EXPECT_EQ(peer.commands().count("AUTH"), peer.commandsOverTls().count("AUTH"));
        // A tap that carried nothing would pass the secret checks trivially; this assertion makes
        // them count.
        ASSERT_GT(tap.sent().size(), 0);
        for (const QByteArray& secret : secrets)
            EXPECT_FALSE(tap.sent().contains(secret)) << secret.toStdString();
    }
}

// Addresses go on the command lines and in the headers as they stand: anything that could end a
// line or change what the server reads, and letters beyond ASCII (no SMTPUTF8 here), are refused
// before a connection is made.
TEST_F(SmtpTest, AddressesThatCannotGoAsTheyStandAreRefusedBeforeConnecting) {
    struct Case {
        QString address;
        QString message;
    };
    // %1 shows the address as the user sees it: each line break, with CR LF counting as one,
    // appears as a single blank, while a tab stays as it is.
    const QString invalid = QStringLiteral("Adresa de e-mail \"%1\" nu este valida");
    // A line break, a tab, a blank, angle brackets or a comma each make the address unusable as it
    // stands. A non-ASCII letter adds an explanation to the message, and an empty address has a
    // message of its own.
    const QList<Case> cases{
        {"a@b.test\r\nx@b.test", invalid.arg("a@b.test x@b.test")},
        {"a@b.test\nx@b.test", invalid.arg("a@b.test x@b.test")},
        {"a@b.test\rx@b.test", invalid.arg("a@b.test x@b.test")},
        {"a@b.test\tx", invalid.arg("a@b.test\tx")},
        {"a b@b.test", invalid.arg("a b@b.test")},
        {"<a@b.test>", invalid.arg("<a@b.test>")},
        {"a@b.test,c@b.test", invalid.arg("a@b.test,c@b.test")},
        {QStringLiteral("ștefan@b.test"),
         invalid.arg(QStringLiteral("ștefan@b.test")) +
             ": contine caractere din afara ASCII (de exemplu diacritice)"},
        {"", "Adresa de e-mail lipseste"},
    };
    // The peer exists only to show it is never reached: sessions() must still be 0 after every
    // case.
    SmtpPeer peer({true, "LOGIN", kUser, kPassword});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Each address is tried both as the sender and as the first recipient, with the rest of
        // the message valid.
        for (const bool asSender : {true, false}) {
            net::MailMessage m = message();
            (asSender ? m.from.address : m.to[0].address) = c.address;
            EXPECT_EQ(QString::fromStdString(sendError(options(peer), m)), c.message)
                << (asSender ? "sender" : "recipient");
        }
    }
    EXPECT_EQ(peer.sessions(), 0);
}

// A line break in the subject would start a header of its own: it goes as a blank.
TEST_F(SmtpTest, LineBreaksInTheSubjectBecomeBlanks) {
    // CR LF, LF alone and CR alone are each expected to become exactly one blank.
    for (const QString& subject :
         {QStringLiteral("Aviz\r\nBcc: evil@b.test"), QStringLiteral("Aviz\nBcc: evil@b.test"),
          QStringLiteral("Aviz\rBcc: evil@b.test")}) {
        SCOPED_TRACE(subject.toStdString());
        net::MailMessage m = message();
        m.subject = subject;
        const QByteArray composed = net::composeMessage(m);
        // The whole header line is checked in the composed bytes, so the injected text stays
        // inside Subject; parse then confirms that no Bcc header exists.
        EXPECT_TRUE(composed.contains("\r\nSubject: Aviz Bcc: evil@b.test\r\n"));
        const Parsed p = parse(composed);
        EXPECT_EQ(p.header("Subject"), "Aviz Bcc: evil@b.test");
        EXPECT_TRUE(p.header("Bcc").isEmpty());
    }
}

// A certificate the client cannot verify (a CA it does not trust, or the trusted CA's word for
// another host) ends the exchange after STARTTLS, also where TLS is not required: no sign-in, no
// message, and no falling back to a plain connection.
TEST_F(SmtpTest, ARefusedCertificateSendsNothing) {
    // otherHost makes the peer present a certificate from the trusted CA that names another host.
    // trustTheCa false clears caFile, so the test CA is not trusted.
    struct Case {
        const char* name;
        bool otherHost;
        bool trustTheCa;
        bool requireStartTls;
        const char* errorPart;
    };
    // The last row shows that with requireStartTls false, a failed handshake still stops the send
    // rather than going on in plain.
    const QList<Case> cases{
        {"CA not trusted", false, false, true, "certificate"},
        {"another host's certificate", true, true, true, "host name"},
        {"another host's certificate, TLS not required", true, true, false, "host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpPeer::Config config{true, "LOGIN", kUser, kPassword};
        config.otherHostCertificate = c.otherHost;
        SmtpPeer peer(config);
        net::SmtpOptions o = options(peer);
        if (!c.trustTheCa) o.caFile.clear();
        o.requireStartTls = c.requireStartTls;
        const std::string error = sendError(o, message());
        EXPECT_NE(error.find("Serverul de e-mail (127.0.0.1:"), std::string::npos) << error;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        EXPECT_EQ(peer.signIns().size(), 0);
        EXPECT_EQ(peer.messages().size(), 0);
        // The peer's log ends at STARTTLS in every case: no second EHLO, no AUTH, no MAIL.
        EXPECT_EQ(peer.commands(), (QStringList{"EHLO", "STARTTLS"}));
    }
}

TEST_F(SmtpTest, ASilentServerFailsAtTheTimeLimit) {
    // A listening socket nobody accepts on: the system takes the connection, nobody speaks.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // With the address zeroed, port 0 lets the system pick a free port, and getsockname reads it
    // back after bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    net::SmtpOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = ntohs(addr.sin_port);
    // Only host, port and a 1500 ms overall limit are set; every other option keeps its default,
    // including the sign-in fields.
    o.timeoutMs = 1500;
    const std::string error = sendError(o, message());
    EXPECT_NE(error.find("Serverul de e-mail (127.0.0.1:" + std::to_string(o.port) + "): "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;
    // The socket is closed only after the send has returned.
    close(fd);
}

TEST_F(SmtpTest, AServerSilentAfterTheMessageEndsTheExchangeAtTheTimeLimit) {
    // The waits tick the window layer's hook, on the program's main thread.
    int argc = 1;
    char name[] = "smtp_test";
    char* argv[] = {name, nullptr};
    // QCoreApplication needs argc and argv to outlive it; all three live in this test's frame
    // until it ends.
    QCoreApplication app(argc, argv);
    int ticks = 0;
    // ticks counts how often the hook ran during the send. The hook is cleared before any
    // expectation, so a failing check cannot leave it pointing at this frame's counter.
    sys::setWaitHook([&] { ++ticks; });
    // Far longer than the limit: a client still there when it ends hears the answer.
    SmtpPeer::Config config{true, "LOGIN", kUser, kPassword};
    config.silentAfterDataSec = 30;
    SmtpPeer peer(config);
    net::SmtpOptions o = options(peer);
    // The 1500 ms limit appears in the error text as "1.5 s".
    o.timeoutMs = 1500;

    std::string error;
    int code = 0;
    try {
        net::sendMail(o, message());
        error = "(sent)";
    } catch (const net::SmtpError& e) {
        error = e.what();
        code = e.code();
    }
    sys::setWaitHook({});

    EXPECT_NE(error.find("Serverul de e-mail (127.0.0.1:" + std::to_string(peer.port()) +
                         "): trimiterea a depasit limita de timp de 1.5 s"),
              std::string::npos)
        << error;
    EXPECT_EQ(code, 28);                   // CURLE_OPERATION_TIMEDOUT
    EXPECT_EQ(peer.messages().size(), 1);  // the whole message and its "." went out
    EXPECT_GT(ticks, 0);
    // The client left while the server still kept silent: the limit ended the exchange.
    QStringList events;
    // Polls up to 400 times at 100 ms each, 40 s in all, which is longer than the peer's 30 s
    // silence. It stops at the first event.
    for (int i = 0; i < 400 && events.isEmpty(); ++i) {
        QThread::msleep(100);
        events = peer.events();
    }
    EXPECT_EQ(events, QStringList{"client left during the silence"});
}

TEST_F(SmtpTest, DisplayNamesAndSubjectAreEncoded) {
    struct Case {
        QString name;
        QByteArray header;
    };
    // A name of letters and blanks goes as is. A comma calls for quotes, and inner quotes are
    // escaped with a backslash inside them. A line break becomes a blank inside quotes. A
    // non-ASCII letter makes the whole name one UTF-8 Base64 encoded word. An empty name leaves
    // the bare address with no brackets.
    const QList<Case> cases{
        {"KMTR", "KMTR <a@b.test>"},
        {"KMTR Ana", "KMTR Ana <a@b.test>"},
        {"O'Brien, Dan", "\"O'Brien, Dan\" <a@b.test>"},
        {"Say \"hi\"", "\"Say \\\"hi\\\"\" <a@b.test>"},
        {"x\r\nBcc: evil@b.test", "\"x Bcc: evil@b.test\" <a@b.test>"},
        {"KMTR Ștefan",
         "=?UTF-8?B?" + QStringLiteral("KMTR Ștefan").toUtf8().toBase64() + "?= <a@b.test>"},
        {"", "a@b.test"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        net::MailMessage m;
        m.from = {c.name, QStringLiteral("a@b.test")};
        m.to = {{c.name, QStringLiteral("a@b.test")}};
        // The subject holds an en dash and Romanian letters, so it cannot go out as plain text.
        m.subject = QStringLiteral("Aviz nr. 5 – ăîșț");
        const Parsed p = parse(net::composeMessage(m));
        EXPECT_EQ(p.header("From"), c.header);
        EXPECT_EQ(p.header("To"), c.header);
        // The subject decodes back to what was given.
        QByteArray decoded;
        // Each blank-separated word must be a whole encoded word. "=?UTF-8?B?" is 10 characters
        // and "?=" is 2, so mid(10, size - 12) is the Base64 between them. The decoded bytes of
        // all words are joined before the UTF-8 comparison.
        for (const QByteArray& word : p.header("Subject").split(' ')) {
            ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
            decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
        }
        EXPECT_EQ(QString::fromUtf8(decoded), m.subject);
    }
}

TEST_F(SmtpTest, ContentTypesFromTheExtension) {
    // The extension decides regardless of letter case and of the directories before it; a name
    // without an extension gets the generic binary type.
    EXPECT_EQ(net::contentTypeForFile("a/b/Factura.PDF"), "application/pdf");
    EXPECT_EQ(net::contentTypeForFile("lista.csv"), "text/csv");
    EXPECT_EQ(net::contentTypeForFile("fara_extensie"), "application/octet-stream");
}

TEST_F(SmtpTest, AnAttachmentThatCannotBeReadStopsTheMessage) {
    net::MailMessage m = message();
    m.attachments = {dir.filePath("missing.pdf")};
    try {
        // composeMessage alone is enough: an unreadable attachment throws before any connection is
        // involved, and the error names the file.
        net::composeMessage(m);
        FAIL() << "composed";
    } catch (const net::SmtpError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.pdf"), std::string::npos) << e.what();
    }
}

}  // namespace
