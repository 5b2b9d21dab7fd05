// wkalvo-standins: the sample's report service, EDI provider and mail server on 127.0.0.1, for
// the run command and its test (tools/standins.sh starts it). Each listens on a free port with
// a certificate of a CA made at start; once all three listen, the ready file names their ports
// and the CA's certificate, which the application is told to trust. It runs until it is sent
// SIGTERM, SIGINT or SIGHUP, or until the watched process has ended.
//
//   wkalvo-standins --files DIR --ready FILE --edi-key KEY --mail-address ADDRESS
//                   [--watch-pid PID]
//
// The mail account's password comes from WKALVO_MAIL_KALVO_PASSWORD, as the application reads
// it. Mails land in DIR/mail as .eml files; EDI uploads are logged in DIR/edi/uploads.log and
// the accepted files kept beside it; each rendered report is logged on standard output.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/sys/Settings.h"
#include "tests/peers/Certificates.h"
#include "tests/peers/HttpPeer.h"
#include "tests/peers/SmtpPeer.h"
#include "tools/standins/EdiStandIn.h"
#include "tools/standins/ReportStandIn.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &c, 1);
}

[[noreturn]] void die(const QString& message) {
    std::fprintf(stderr, "wkalvo-standins: %s\n", message.toUtf8().constData());
    std::exit(1);
}

// The application takes a report address holding "8080" for plain http; ours is https.
std::unique_ptr<peers::HttpPeer> httpsPeerAvoiding8080() {
    for (;;) {
        auto peer = std::make_unique<peers::HttpPeer>(peers::HttpPeer::Scheme::Https);
        if (!QString::number(peer->port()).contains(QLatin1String("8080"))) return peer;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Only renders PDFs; it shows nothing, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt wants a private runtime folder, which only a login session provides.
    static std::unique_ptr<QTemporaryDir> runtimeDir;  // static: removed also by exit()
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir() ||
        QFile::permissions(runtime) != (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadUser | QFile::WriteUser | QFile::ExeUser)) {
        runtimeDir = std::make_unique<QTemporaryDir>();  // made with mode 0700
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    QGuiApplication app(argc, argv);

    QCommandLineParser cli;
    cli.addHelpOption();
    const QCommandLineOption filesOpt(QStringLiteral("files"),
                                      QStringLiteral("folder of the mails and EDI uploads"),
                                      QStringLiteral("DIR"));
    const QCommandLineOption readyOpt(QStringLiteral("ready"),
                                      QStringLiteral("file written once every service listens"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption keyOpt(QStringLiteral("edi-key"),
                                    QStringLiteral("the key the EDI provider accepts"),
                                    QStringLiteral("KEY"));
    const QCommandLineOption mailOpt(QStringLiteral("mail-address"),
                                     QStringLiteral("the one mail account accepted"),
                                     QStringLiteral("ADDRESS"));
    const QCommandLineOption watchOpt(QStringLiteral("watch-pid"),
                                      QStringLiteral("end when this process has ended"),
                                      QStringLiteral("PID"));
    cli.addOptions({filesOpt, readyOpt, keyOpt, mailOpt, watchOpt});
    cli.process(app);
    for (const QCommandLineOption& o : {filesOpt, readyOpt, keyOpt, mailOpt})
        if (!cli.isSet(o)) die(QStringLiteral("--%1 is required").arg(o.names().first()));
    const QString password = qEnvironmentVariable("WKALVO_MAIL_KALVO_PASSWORD");
    if (password.isEmpty()) die(QStringLiteral("WKALVO_MAIL_KALVO_PASSWORD is not set"));

    const QDir files(cli.value(filesOpt));
    const QString mailDir = files.filePath(QStringLiteral("mail"));
    const QString ediDir = files.filePath(QStringLiteral("edi"));
    if (!QDir().mkpath(mailDir) || !QDir().mkpath(ediDir))
        die(QStringLiteral("cannot create %1 and %2").arg(mailDir, ediDir));

    if (pipe(signalPipe) != 0) die(QStringLiteral("pipe: %1").arg(strerror(errno)));
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, onSignal);
    QSocketNotifier onSignals(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&onSignals, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    std::unique_ptr<peers::HttpPeer> report;
    std::unique_ptr<peers::HttpPeer> edi;
    std::unique_ptr<peers::SmtpPeer> mail;
    QString problem;
    try {
        report = httpsPeerAvoiding8080();
        standins::serveReports(*report, sys::setting(QStringLiteral("report/namespace"),
                                                     QStringLiteral("http://vyrwebreport/")));
        edi = std::make_unique<peers::HttpPeer>(peers::HttpPeer::Scheme::Https);
        standins::serveEdi(*edi, cli.value(keyOpt), ediDir);
        peers::SmtpPeer::Config mailConfig;
        mailConfig.auth = QStringLiteral("LOGIN");
        mailConfig.authRequired = true;  // as a mail service does: no sign-in, no mail
        mailConfig.user = cli.value(mailOpt);
        mailConfig.password = password;
        mailConfig.emlFolder = mailDir;
        mail = std::make_unique<peers::SmtpPeer>(mailConfig);
    } catch (const std::exception& e) {
        problem = QString::fromUtf8(e.what());
    }
    if (problem.isEmpty()) {
        QSaveFile ready(cli.value(readyOpt));
        const QByteArray text = "report=" + report->hostAndPort().toUtf8() +
                                "\nedi=" + edi->hostAndPort().toUtf8() +
                                "\nsmtp_port=" + QByteArray::number(mail->port()) +
                                "\nca_file=" + peers::testCertificates().caFile.toUtf8() + "\n";
        if (!ready.open(QIODevice::WriteOnly) || ready.write(text) != text.size() ||
            !ready.commit())
            problem = QStringLiteral("cannot write %1").arg(ready.fileName());
    }
    if (!problem.isEmpty()) {
        // The servers that did start stop before the message.
        mail.reset();
        edi.reset();
        report.reset();
        die(problem);
    }
    std::printf(
        "stand-ins: report service https://%s, EDI provider https://%s, mail server "
        "127.0.0.1:%d\n",
        qPrintable(report->hostAndPort()), qPrintable(edi->hostAndPort()), mail->port());
    std::fflush(stdout);

    QTimer watch;
    if (cli.isSet(watchOpt)) {
        const pid_t pid = cli.value(watchOpt).toInt();
        QObject::connect(&watch, &QTimer::timeout, &app, [pid] {
            if (kill(pid, 0) != 0 && errno == ESRCH) QCoreApplication::quit();
        });
        watch.start(500);
    }
    const int rc = app.exec();
    mail.reset();
    edi.reset();
    report.reset();
    return rc;
}
