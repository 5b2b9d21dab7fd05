/*
 * Provides a fake upload endpoint on top of HttpPeer: every request passed to its handler goes to
 * Impl::serve. serve answers non-POST requests with 405, parses each POST as multipart/form-data
 * into an Upload, and replies from a scripted list of answers. A malformed form does not fail the
 * request; the reason is stored in Upload::formError for the test to check. One mutex guards the
 * state shared by the handler and the test's setters, and a condition variable lets holdAnswers
 * block replies until destruction. StalledListener is a loopback socket whose accept queue is
 * filled by connections it never accepts.
 */
#include "tests/peers/EdiProviderPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace peers {

namespace {

// Parameters of a header value such as `form-data; name="key"; filename="a b"`: the first item
// and each name=value after it (quoted values unquoted, backslash escapes undone).
struct HeaderValue {
    QByteArray first;
    QList<QPair<QByteArray, QByteArray>> params;

    // Matches case-insensitively and returns true for a parameter with an empty value, which param
    // alone cannot tell apart from a missing one.
    bool has(const QByteArray& name) const {
        for (const auto& p : params)
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    QByteArray param(const QByteArray& name) const {
        for (const auto& p : params)
            if (p.first.compare(name, Qt::CaseInsensitive) == 0) return p.second;
        return {};
    }
};

// Example: `form-data; name="key"; filename="a b"` gives first "form-data" and params (name, key)
// and (filename, a b). With no ';', the whole trimmed text becomes first. A parameter without '='
// is kept with an empty value.
HeaderValue parseHeaderValue(const QByteArray& text) {
    HeaderValue out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    const qsizetype semi = text.indexOf(';');
    out.first = text.left(semi < 0 ? n : semi).trimmed();
    if (semi < 0) return out;
    i = semi + 1;
    while (i < n) {
        skipBlanks();
        qsizetype eq = i;
        while (eq < n && text[eq] != '=' && text[eq] != ';') ++eq;
        const QByteArray name = text.mid(i, eq - i).trimmed();
        QByteArray value;
        i = eq;
        if (i < n && text[i] == '=') {
            ++i;
            skipBlanks();
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n && text[i] != '"') {
                    // A backslash takes the next byte literally, so \" adds a quote. A backslash
                    // at the very end is kept as is.
                    if (text[i] == '\\' && i + 1 < n) ++i;
                    value += text[i++];
                }
                // An unterminated quote simply ends at the end of the text. Anything between a
                // closing quote and the next ';' is dropped.
                if (i < n) ++i;  // closing quote
                while (i < n && text[i] != ';') ++i;
            } else {
                const qsizetype end = text.indexOf(';', i);
                value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
                i = end < 0 ? n : end;
            }
        }
        if (i < n && text[i] == ';') ++i;
        // Empty names, as from ";;" or a trailing ';', are skipped.
        if (!name.isEmpty()) out.params.append({name, value});
    }
    return out;
}

// Walks the "--boundary" delimiters. Each part's data stops just before the CRLF that precedes the
// next delimiter, so that CRLF is never part of the data. Example: "--b\r\nContent-Disposition:
// form-data; name=\"a\"\r\n\r\nxy\r\n--b--" yields one part "a" with data "xy". On the first error
// it sets formError and returns, and parts parsed before the error stay in up.parts.
void parseBody(const QByteArray& boundary, const QByteArray& body, Upload& up) {
    const QByteArray dash = "--" + boundary;
    // The first delimiter may open the body or follow a preamble on a line of its own.
    qsizetype pos;
    if (body.startsWith(dash)) {
        pos = dash.size();
    } else {
        pos = body.indexOf("\r\n" + dash);
        if (pos < 0) {
            up.formError = QStringLiteral("no delimiter");
            return;
        }
        // Skips the CRLF and the delimiter, leaving pos where the delimiter line goes on.
        pos += 2 + dash.size();
    }
    const QByteArray next = "\r\n" + dash;
    for (;;) {
        // "--" right after a delimiter marks the close delimiter. Bytes after it are ignored.
        if (body.mid(pos, 2) == "--") return;  // close delimiter
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
        // Blanks were skipped just above as padding; anything else before the CRLF is an error.
        if (body.mid(pos, 2) != "\r\n") {
            up.formError = QStringLiteral("delimiter line not ended by CRLF");
            return;
        }
        pos += 2;
        // This may find the blank line of a later part, so it is checked against end below.
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype end = body.indexOf(next, pos);
        if (end < 0) {
            up.formError = QStringLiteral("part without a closing delimiter");
            return;
        }
        FormPartSeen part;
        qsizetype dataStart;
        // A headerless part has no Content-Disposition, so it is then rejected by the form-data
        // check.
        if (body.mid(pos, 2) == "\r\n") {  // a part without headers
            dataStart = pos + 2;
        } else if (headersEnd < 0 || headersEnd > end) {
            up.formError = QStringLiteral("part headers not ended by an empty line");
            return;
        } else {
            // Lines are split on LF with a trailing CR dropped. A line with no colon, or one
            // starting with a colon, is an error.
            for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
                const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
                const qsizetype colon = l.indexOf(':');
                if (colon <= 0) {
                    up.formError = QStringLiteral("malformed part header");
                    return;
                }
                // Duplicate headers are all kept; header() returns the first.
                part.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
            }
            dataStart = headersEnd + 4;
        }
        const HeaderValue cd = parseHeaderValue(part.header("Content-Disposition"));
        if (cd.first.compare("form-data", Qt::CaseInsensitive) != 0 || !cd.has("name")) {
            up.formError = QStringLiteral("part without form-data name");
            return;
        }
        part.name = cd.param("name");
        // hasFileName separates filename="" from no filename parameter at all.
        part.hasFileName = cd.has("filename");
        part.fileName = cd.param("filename");
        // The data is kept raw, with no transfer decoding.
        part.data = body.mid(dataStart, end - dataStart);
        up.parts.append(part);
        // Moves past "\r\n--boundary", so the loop then sees either "--" or the rest of the next
        // delimiter line.
        pos = end + next.size();
    }
}

}  // namespace

// Returns the first header whose name matches case-insensitively, or an empty array when none
// does.
QByteArray FormPartSeen::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Part names match case-sensitively and the first match wins. The pointer refers into parts and
// stays valid only while this Upload is unchanged.
const FormPartSeen* Upload::part(const QByteArray& name) const {
    for (const FormPartSeen& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

QList<QByteArray> Upload::partNames() const {
    QList<QByteArray> names;
    for (const FormPartSeen& p : parts) names << p.name;
    return names;
}

// Both parts must exist. toHex gives lowercase hex, so an uppercase digest or trailing whitespace
// in the md5 part does not match.
bool Upload::md5Matches() const {
    const FormPartSeen* md5 = part("md5");
    const FormPartSeen* file = part("file");
    return md5 && file &&
           md5->data == QCryptographicHash::hash(file->data, QCryptographicHash::Md5).toHex();
}

Upload parseUpload(const RecordedRequest& request) {
    Upload up;
    // The request is copied first, so it is kept even when the form cannot be parsed.
    up.request = request;
    const HeaderValue type = parseHeaderValue(request.header("Content-Type"));
    if (type.first.compare("multipart/form-data", Qt::CaseInsensitive) != 0) {
        up.formError = QStringLiteral("not multipart/form-data");
        return up;
    }
    const QByteArray boundary = type.param("boundary");
    // The boundary must have 1 to 70 bytes.
    if (boundary.isEmpty() || boundary.size() > 70) {
        up.formError = QStringLiteral("bad boundary");
        return up;
    }
    parseBody(boundary, request.body, up);
    return up;
}

// All fields except http are guarded by mutex, because serve runs in the server's handler while
// the test calls the setters.
struct EdiProviderPeer::Impl {
    explicit Impl(HttpPeer::Scheme scheme) : http(scheme) {}

    HttpPeer http;
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    bool closing = false;
    // Until setAnswers is called, every upload gets this 200 JSON reply.
    QList<Answer> answers{Answer(200, "{\"error\":false}", "application/json")};
    QList<Upload> uploads;
    std::function<void(int)> beforeAnswer;

    // The nth upload gets answers[n-1], and the last answer repeats after that. Example: with
    // answers [A, B], the third upload gives min(3,2)-1 = 1, which is B. Non-POST requests are not
    // recorded, so they do not advance the index.
    Answer serve(const RecordedRequest& r) {
        std::unique_lock lock(mutex);
        if (r.method != "POST") return Answer(405, "only POST");
        uploads.append(parseUpload(r));
        // The answer is chosen before the hook runs, so a setAnswers made inside the hook affects
        // only later uploads.
        const Answer a = answers[std::min<qsizetype>(uploads.size(), answers.size()) - 1];
        if (const std::function<void(int)> step = beforeAnswer) {
            const int number = int(uploads.size());
            // Unlocked while the hook runs, so the hook can call setAnswers, holdAnswers or
            // uploads without deadlocking on the mutex.
            lock.unlock();
            step(number);
            lock.lock();
        }
        // Checked after the hook, so a hook that calls holdAnswers holds this same reply. Only the
        // destructor's closing releases a hold.
        released.wait(lock, [this] { return !hold || closing; });
        return a;
    }
};

EdiProviderPeer::EdiProviderPeer(HttpPeer::Scheme scheme) : d(std::make_unique<Impl>(scheme)) {
    d->http.handleOthers([this](const RecordedRequest& r) { return d->serve(r); });
}

// Held replies are released before the server stops, so handlers blocked in serve can return.
EdiProviderPeer::~EdiProviderPeer() {
    {
        std::lock_guard lock(d->mutex);
        d->closing = true;
    }
    d->released.notify_all();
    d->http.stop();
}

QString EdiProviderPeer::scheme() const {
    return d->http.baseUrl().startsWith(QStringLiteral("https")) ? QStringLiteral("https")
                                                                 : QStringLiteral("http");
}

QString EdiProviderPeer::hostAndPort() const { return d->http.hostAndPort(); }

int EdiProviderPeer::port() const { return d->http.port(); }

void EdiProviderPeer::setAnswer(const Answer& answer) { setAnswers({answer}); }

void EdiProviderPeer::setAnswers(const QList<Answer>& answers) {
    // An empty list is refused because serve indexes answers with size minus one.
    if (answers.isEmpty()) throw std::invalid_argument("no answer");
    std::lock_guard lock(d->mutex);
    d->answers = answers;
}

// Every request that reaches the wait in serve after this call blocks until the peer is destroyed.
void EdiProviderPeer::holdAnswers() {
    std::lock_guard lock(d->mutex);
    d->hold = true;
}

void EdiProviderPeer::beforeAnswer(std::function<void(int)> step) {
    std::lock_guard lock(d->mutex);
    d->beforeAnswer = std::move(step);
}

// Returns a copy taken under the lock, so the handler may keep appending.
QList<Upload> EdiProviderPeer::uploads() const {
    std::lock_guard lock(d->mutex);
    return d->uploads;
}

QList<RecordedRequest> EdiProviderPeer::requests() const { return d->http.requests(); }

QList<QByteArray> EdiProviderPeer::alpnOffers() const { return d->http.alpnOffers(); }

// ---- a listener that never accepts ----------------------------------------------------------

StalledListener::StalledListener() {
    // Opens a loopback listener on a port the kernel picks, then keeps its accept queue full so
    // that new connections never complete.
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding port 0 lets the kernel pick the port, and getsockname writes it back into addr,
    // which then serves as the connect target below.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Connect until the accept queue is full (the kernel reports its length and limit for a
    // listening socket); from then on it drops every new handshake.
    const auto queueFull = [this] {
        tcp_info info{};
        socklen_t size = sizeof info;
        // On a listening socket, Linux reports the accept-queue length in tcpi_unacked and its
        // limit in tcpi_sacked; the queue counts as full once the length exceeds the limit.
        return ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    };
    // At most 16 filler connections are tried. Each connect is non-blocking and poll waits up to
    // 2000 ms for it to finish, and both results are ignored in favour of queueFull.
    for (int i = 0; i < 16 && !queueFull(); ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) throw std::runtime_error("socket");
        // The fillers stay open for the listener's lifetime, since closing one would free a slot
        // in the queue.
        fillers_ << fd;
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 2000);  // until the handshake is through (or dropped)
    }
    if (!queueFull()) throw std::runtime_error("the backlog of the stalled listener never filled");
}

StalledListener::~StalledListener() {
    // The fillers are closed before the listener.
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

QString StalledListener::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

}  // namespace peers
