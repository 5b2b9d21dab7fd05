#include "platform/net/Smtp.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "platform/net/Curl.h"
#include "platform/sys/Settings.h"
#include "platform/sys/Wait.h"

namespace net {

namespace {

// ---- composing ------------------------------------------------------------------------------

bool isPlainAscii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// Line breaks inside a header value would start a new header: they become blanks.
QString oneLine(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?="), each short enough for a header line, split on
// character boundaries and folded onto continuation lines.
QByteArray encodedWords(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = qMin(start + 45, utf8.size());
        // Never cut a UTF-8 sequence: back off over continuation bytes.
        while (end < utf8.size() && end > start + 1 && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
}

bool isAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// A display name as a phrase: atoms as they are, other ASCII quoted, the rest encoded words.
QByteArray phrase(const QString& name) {
    const QString n = oneLine(name).trimmed();
    if (!isPlainAscii(n)) return encodedWords(n);
    const QByteArray a = n.toLatin1();
    bool atoms = true;
    for (qsizetype i = 0; i < a.size() && atoms; ++i)
        atoms = isAtext(a[i]) || (a[i] == ' ' && a[i - 1] != ' ');
    if (atoms) return a;
    QByteArray q = "\"";
    for (char c : a) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + '"';
}

// An address goes on the command line (MAIL FROM, RCPT TO) and in a header as it stands: a line
// break, a blank or a bracket would change what the server reads. Letters beyond ASCII need
// SMTPUTF8, which is not spoken here: such an address is refused before any connection.
void checkAddress(const QString& address) {
    if (address.isEmpty()) throw SmtpError("Adresa de e-mail lipseste", 0);
    for (const QChar c : address) {
        if (c.unicode() > 0x7F)
            throw SmtpError(
                ("Adresa de e-mail \"" + oneLine(address) +
                 "\" nu este valida: contine caractere din afara ASCII (de exemplu diacritice)")
                    .toStdString(),
                0);
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char(','))
            throw SmtpError(
                ("Adresa de e-mail \"" + oneLine(address) + "\" nu este valida").toStdString(), 0);
    }
}

QByteArray mailbox(const MailAddress& a) {
    checkAddress(a.address);
    const QByteArray address = a.address.toUtf8();
    if (oneLine(a.name).trimmed().isEmpty()) return address;
    return phrase(a.name) + " <" + address + '>';
}

QByteArray wrapBase64(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out += b64.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

QByteArray crlfLines(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    utf8.replace("\r\n", "\n");
    utf8.replace('\r', '\n');
    utf8.replace("\n", "\r\n");
    if (!utf8.endsWith("\r\n")) utf8 += "\r\n";
    return utf8;
}

QByteArray quotedParameter(const QByteArray& name, const QString& value) {
    const QString v = oneLine(value);
    if (isPlainAscii(v)) {
        QByteArray q = name + "=\"";
        for (char c : v.toLatin1()) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + '"';
    }
    // RFC 2231: charset, empty language, percent-encoded octets.
    return name + "*=UTF-8''" + v.toUtf8().toPercentEncoding();
}

QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) c = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// ---- sending --------------------------------------------------------------------------------

void initCurlOnce() {
    if (const CURLcode rc = curl::initOnce(); rc != CURLE_OK)
        throw SmtpError(curl_easy_strerror(rc), rc);
}

using Clock = std::chrono::steady_clock;

// How long past the time limit libcurl may take to end a wait of its own before it is ended.
constexpr std::chrono::milliseconds kGraceMs(1000);

// The connections of one exchange. libcurl waits for the answer to the final "." and to QUIT
// inside blocking calls of its own; shutting the sockets down is what ends such a wait from
// outside when the exchange's time is up.
struct Sockets {
    std::mutex lock;
    std::vector<curl_socket_t> open;
    bool cut = false;

    void cutAll() {
        std::lock_guard guard(lock);
        cut = true;
        for (curl_socket_t s : open) {
#ifdef _WIN32
            ::shutdown(s, SD_BOTH);
#else
            ::shutdown(s, SHUT_RDWR);
#endif
        }
    }
};

int onSocketOpened(void* user, curl_socket_t s, curlsocktype) {
    auto* sockets = static_cast<Sockets*>(user);
    std::lock_guard guard(sockets->lock);
    if (sockets->cut) return CURL_SOCKOPT_ERROR;
    sockets->open.push_back(s);
    return CURL_SOCKOPT_OK;
}

int onSocketClosed(void* user, curl_socket_t s) {
    auto* sockets = static_cast<Sockets*>(user);
    // Forgotten before it is closed: the number may be reused at once.
    std::lock_guard guard(sockets->lock);
    sockets->open.erase(std::remove(sockets->open.begin(), sockets->open.end(), s),
                        sockets->open.end());
#ifdef _WIN32
    return ::closesocket(s);
#else
    return ::close(s);
#endif
}

// What one exchange saw of the server, for the sign-in decision and for the error text. The
// client's own lines are only looked at for their command word: they hold the credentials.
struct Exchange {
    QByteArray upload;
    qsizetype sent = 0;
    curl::Trust trust;
    QList<QByteArray> ehloLines;  // the answer to the last EHLO
    bool inEhlo = false;
    bool authSent = false;
    // QUIT is sent: the message is through or given up. Read by the caller's thread too.
    std::atomic<bool> quitSent{false};
    // The server's last refusal (a 4xx or 5xx reply, its lines joined) before QUIT, whose own
    // answer would hide it.
    QByteArray refusal;
    bool inRefusal = false;
    Sockets sockets;
    std::atomic<bool> stop{false};  // the exchange's time is up

    bool offersLogin() const {
        for (const QByteArray& line : ehloLines) {
            const QList<QByteArray> words = line.mid(4).trimmed().toUpper().split(' ');
            if (!words.isEmpty() && (words[0] == "AUTH" || words[0] == "AUTH=LOGIN") &&
                (words.contains("LOGIN") || words[0] == "AUTH=LOGIN"))
                return true;
        }
        return false;
    }
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT) {
        const QByteArray word = text.left(8).toUpper();
        ex->inRefusal = false;
        if (word.startsWith("EHLO")) {
            ex->ehloLines.clear();
            ex->inEhlo = true;
        } else {
            ex->inEhlo = false;
            if (word.startsWith("AUTH ")) ex->authSent = true;
            if (word.startsWith("QUIT")) ex->quitSent = true;
        }
    } else if (type == CURLINFO_HEADER_IN) {
        for (QByteArray line : text.split('\n')) {
            while (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty()) continue;
            if (ex->inEhlo) ex->ehloLines.append(line);
            if (ex->quitSent) continue;
            // "535-5.7.8 first line", "535 5.7.8 last line": one reply.
            if (ex->inRefusal) {
                ex->refusal += ' ' + line.mid(4).trimmed();
            } else if (line[0] == '4' || line[0] == '5') {
                ex->refusal = line;
                ex->inRefusal = true;
            }
            if (line.size() < 4 || line[3] != '-') ex->inRefusal = false;
        }
    }
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const qsizetype n = qMin(qsizetype(size * count), ex->upload.size() - ex->sent);
    std::memcpy(buffer, ex->upload.constData() + ex->sent, size_t(n));
    ex->sent += n;
    return size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->stop ? 1 : 0;
}

// Runs the exchange to its end while this thread waits for it, ticking sys::waitTick(). libcurl
// waits for the answers to the final "." and to QUIT inside blocking calls of its own, so the
// exchange runs on a thread of its own. Up to the answer to the "." libcurl keeps the time limit
// itself; QUIT waits apart from it, so the limit is kept here, and anything else still running a
// moment past it is ended too.
CURLcode performAside(curl::Easy easy, Exchange& ex, std::optional<Clock::time_point> deadline) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    CURLcode rc = CURLE_OK;
    std::thread exchange([&, handle = std::move(easy)]() mutable {
        const CURLcode result = curl_easy_perform(handle.get());
        handle.reset();  // a connection still open says QUIT here
        std::lock_guard guard(lock);
        rc = result;
        done = true;
        ended.notify_one();
    });
    std::unique_lock wait(lock);
    while (
        !ended.wait_for(wait, std::chrono::milliseconds(sys::kWaitTickMs), [&] { return done; })) {
        const Clock::time_point now = Clock::now();
        if (deadline && ((ex.quitSent && now >= *deadline) || now >= *deadline + kGraceMs)) {
            ex.stop = true;
            ex.sockets.cutAll();
        }
        wait.unlock();
        sys::waitTick();
        wait.lock();
    }
    wait.unlock();
    exchange.join();
    return rc;
}

// "1.5 s"
QString seconds(int ms) { return QString::number(ms / 1000.0) + QStringLiteral(" s"); }

void checkHost(const QString& host) {
    if (host.trimmed().isEmpty()) throw SmtpError("Serverul de e-mail nu este configurat", 0);
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || QStringLiteral("/@?#\\").contains(c))
            throw SmtpError(
                ("Serverul de e-mail \"" + oneLine(host) + "\" nu este un nume de server valid")
                    .toStdString(),
                0);
}

QString serverName(const SmtpOptions& o) {
    const QString host = o.host.contains(QLatin1Char(':')) ? '[' + o.host + ']' : o.host;
    return host + ':' + QString::number(o.port);
}

enum class Outcome { Sent, NoLoginOffered, NoTls };

// How the connection is encrypted: STARTTLS or nothing (the exchange then fails before AUTH or
// MAIL, answering NoTls), STARTTLS when the server offers it, or never.
enum class Tls { Required, IfOffered, None };

QString timeLimitReached(int ms) {
    return QStringLiteral("trimiterea a depasit limita de timp de %1").arg(seconds(ms));
}

Outcome perform(const SmtpOptions& o, std::optional<Clock::time_point> deadline, Tls tls,
                bool signIn, const QByteArray& from, const QList<QByteArray>& to,
                const QByteArray& composed) {
    // A password goes only over an encrypted connection.
    Q_ASSERT(!signIn || tls == Tls::Required);
    // What is left of the whole exchange's time: a further attempt gets only the rest.
    long leftMs = 0;
    if (deadline) {
        leftMs =
            long(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now())
                     .count());
        if (leftMs <= 0)
            throw SmtpError(
                ("Serverul de e-mail (" + serverName(o) + "): " + timeLimitReached(o.timeoutMs))
                    .toStdString(),
                CURLE_OPERATION_TIMEDOUT);
    }
    initCurlOnce();
    curl::Easy easy(curl_easy_init());
    if (!easy) throw SmtpError("Nu se poate pregati trimiterea e-mailului", CURLE_FAILED_INIT);
    CURL* h = easy.get();
    char errorText[CURL_ERROR_SIZE] = {0};
    Exchange ex;
    ex.upload = composed;

    const QString hostPart = o.host.contains(QLatin1Char(':')) ? '[' + o.host + ']' : o.host;
    const QByteArray url = "smtp://" + hostPart.toUtf8() + ':' + QByteArray::number(o.port);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, long(CURLPROTO_SMTP));
#endif
    // libcurl's "try" carries on without TLS also when the server refuses STARTTLS, and would
    // then sign in: it is only used where there is no sign-in.
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     long(tls == Tls::Required    ? CURLUSESSL_ALL
                          : tls == Tls::IfOffered ? CURLUSESSL_TRY
                                                  : CURLUSESSL_NONE));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     long(deadline && leftMs < o.connectTimeoutMs ? leftMs : o.connectTimeoutMs));
    if (deadline) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, leftMs);
        // Bounds every wait for an answer, QUIT's too, which the overall limit does not cover.
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, (leftMs + 999) / 1000);
    }
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, onSocketOpened);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &ex.sockets);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, onSocketClosed);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &ex.sockets);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const QString caFile =
        o.caFile.isEmpty() ? sys::setting(QStringLiteral("tls/ca_file")) : o.caFile;
    ex.trust.extra = QFile::encodeName(caFile);
    if (!curl::useTrust(h, ex.trust) && !caFile.isEmpty()) {
        // A TLS back end without OpenSSL contexts (Schannel): the file and the system store.
        curl_easy_setopt(h, CURLOPT_CAINFO, ex.trust.extra.constData());
        curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
    }

    const QByteArray user = o.user.toUtf8();
    const QByteArray password = o.password.toUtf8();
    if (signIn) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const QByteArray mailFrom = '<' + from + '>';
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl::Slist rcpt;
    QList<QByteArray> rcptText;
    for (const QByteArray& a : to) rcptText.append('<' + a + '>');
    for (const QByteArray& a : rcptText) {
        curl_slist* grown = curl_slist_append(rcpt.get(), a.constData());
        if (!grown) throw std::bad_alloc();
        (void)rcpt.release();
        rcpt.reset(grown);
    }
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &ex);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(composed.size()));
    // The debug stream is where the server's EHLO answer can be seen; nothing of it is logged.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &ex);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);

    const CURLcode rc = performAside(std::move(easy), ex, deadline);
    // A QUIT cut short at the limit leaves the message delivered all the same.
    if (rc == CURLE_OK) return Outcome::Sent;
    if (rc == CURLE_LOGIN_DENIED && signIn && !ex.authSent && !ex.offersLogin())
        return Outcome::NoLoginOffered;
    // Not offered, or offered and refused: nothing but EHLO and STARTTLS went out.
    if (rc == CURLE_USE_SSL_FAILED && tls == Tls::Required && !o.requireStartTls && !ex.authSent)
        return Outcome::NoTls;
    QString reason = QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(rc));
    int code = rc;
    if (ex.stop || rc == CURLE_OPERATION_TIMEDOUT) {
        code = CURLE_OPERATION_TIMEDOUT;
        // Ended from here, libcurl only saw its connection go.
        reason = ex.stop ? timeLimitReached(o.timeoutMs)
                         : timeLimitReached(o.timeoutMs) + QStringLiteral(" (") + reason + ')';
    } else if (rc == CURLE_SSL_CACERT_BADFILE && ex.trust.failed == curl::Trust::Failed::Extra)
        reason = QStringLiteral("nu se poate citi fisierul de certificate CA ") + caFile;
    else if (rc == CURLE_SSL_CACERT_BADFILE && ex.trust.failed == curl::Trust::Failed::Bundle)
        reason = QStringLiteral("nu se pot citi certificatele CA ale sistemului ") +
                 QFile::decodeName(ex.trust.bundle);
    // The server's own words say more than libcurl's summary of a refused step.
    const bool refusal = rc == CURLE_LOGIN_DENIED || rc == CURLE_SEND_ERROR ||
                         rc == CURLE_WEIRD_SERVER_REPLY || rc == CURLE_USE_SSL_FAILED;
    if (refusal && !ex.refusal.isEmpty() && !reason.contains(QString::fromUtf8(ex.refusal)))
        reason += QStringLiteral(" (") + QString::fromUtf8(ex.refusal) + ')';
    throw SmtpError(("Serverul de e-mail (" + serverName(o) + "): " + reason).toStdString(), code);
}

}  // namespace

QByteArray contentTypeForFile(const QString& fileName) {
    static const QHash<QString, QByteArray> types{
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"csv", "text/csv"},
        {"htm", "text/html"},
        {"html", "text/html"},
        {"xml", "application/xml"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    };
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return types.value(ext, "application/octet-stream");
}

QByteArray composeMessage(const MailMessage& m, const QDateTime& date,
                          const QByteArray& messageId) {
    QByteArray out;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + mailbox(m.from) + "\r\n";
    QByteArray to;
    for (const MailAddress& a : m.to) {
        if (!to.isEmpty()) to += ",\r\n ";
        to += mailbox(a);
    }
    out += "To: " + to + "\r\n";
    const QString subject = oneLine(m.subject);
    out +=
        "Subject: " + (isPlainAscii(subject) ? subject.toLatin1() : encodedWords(subject)) + "\r\n";
    QByteArray id = messageId;
    if (id.isEmpty()) {
        const qsizetype at = m.from.address.lastIndexOf(QLatin1Char('@'));
        const QByteArray domain =
            at >= 0 ? m.from.address.mid(at + 1).toUtf8() : QByteArray("wkalvo.local");
        id = randomHex(8) + '.' + randomHex(8) + '@' + domain;
    }
    out += "Message-ID: <" + id + ">\r\n";
    out += "MIME-Version: 1.0\r\n";

    const QByteArray body = crlfLines(m.body);
    bool sevenBit = true;
    for (const QByteArray& line : body.split('\n'))
        if (line.size() > 998) sevenBit = false;
    for (char c : body)
        if (uchar(c) > 0x7E) sevenBit = false;
    const QByteArray textPart =
        "Content-Type: text/plain; charset=UTF-8\r\n" +
        (sevenBit ? "Content-Transfer-Encoding: 7bit\r\n\r\n" + body
                  : "Content-Transfer-Encoding: base64\r\n\r\n" + wrapBase64(body));

    if (m.attachments.isEmpty()) return out + textPart;

    const QByteArray boundary = "=_wKalvo_" + randomHex(12);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    for (const QString& path : m.attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw SmtpError(("Nu se poate citi atasamentul \"" + path + "\": " + file.errorString())
                                .toStdString(),
                            0);
        const QByteArray data = file.readAll();
        const QString name = QFileInfo(path).fileName();
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + contentTypeForFile(name) + "; " + quotedParameter("name", name) +
               "\r\n";
        out += "Content-Disposition: attachment; " + quotedParameter("filename", name) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += wrapBase64(data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

void sendMail(const SmtpOptions& options, const QString& from, const QStringList& to,
              const QByteArray& composed) {
    checkHost(options.host);
    checkAddress(from);
    if (to.isEmpty()) throw SmtpError("Mesajul nu are niciun destinatar", 0);
    QList<QByteArray> rcpt;
    for (const QString& a : to) {
        checkAddress(a);
        rcpt.append(a.toUtf8());
    }
    // The account signs in only after STARTTLS. Where TLS is not required, a server that offers
    // no STARTTLS (or refuses it) is asked again for the message alone, without a sign-in; it
    // may then refuse it in its own words.
    bool signIn = !options.user.isEmpty();
    Tls tls = options.requireStartTls || signIn ? Tls::Required : Tls::IfOffered;
    // The time limit holds for everything from here to the end of the last QUIT.
    std::optional<Clock::time_point> deadline;
    if (options.timeoutMs > 0)
        deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    // Each outcome but Sent can come once only: at most three exchanges.
    for (;;) {
        switch (perform(options, deadline, tls, signIn, from.toUtf8(), rcpt, composed)) {
            case Outcome::Sent:
                return;
            case Outcome::NoLoginOffered:
                signIn = false;
                break;
            case Outcome::NoTls:
                tls = Tls::None;
                signIn = false;
                break;
        }
    }
}

void sendMail(const SmtpOptions& options, const MailMessage& message) {
    QStringList to;
    for (const MailAddress& a : message.to) to << a.address;
    checkHost(options.host);
    sendMail(options, message.from.address, to, composeMessage(message));
}

}  // namespace net
