#include "platform/sys/ReplacingFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

namespace sys {

namespace {

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// A name beside `path` that nothing has yet: `path` + ".<8 hex digits>" + `suffix`.
QString besideName(const QString& path, const char* suffix) {
    return path +
           QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                     QLatin1Char('0')) +
           QLatin1String(suffix);
}

}  // namespace

ReplacingFile::ReplacingFile(const QString& path) : path_(path), target_(path) {
    const QFileInfo chosen(path);
    if (chosen.isSymbolicLink()) target_ = chosen.symLinkTarget();
    const QFileInfo target(target_);
    if (target.isDir()) fail("crea", QStringLiteral("este un folder"));
    for (int attempt = 0;; ++attempt) {
        temp_.setFileName(besideName(target_, ".tmp"));
        // Unbuffered: a short write is seen at once and retried, so the system's reason for the
        // bytes that did not fit reaches the message.
        if (temp_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) break;
        // Another name only when this one was taken.
        if (attempt == 9 || !QFile::exists(temp_.fileName())) fail("crea", temp_.errorString());
    }
    if (target.exists()) temp_.setPermissions(target.permissions());
}

ReplacingFile::~ReplacingFile() {
    if (committed_) return;
    temp_.close();
    temp_.remove();
}

void ReplacingFile::write(const char* data, qint64 size) {
    while (size > 0) {
        const qint64 n = temp_.write(data, size);
        if (n <= 0) fail("scrie", temp_.errorString());
        data += n;
        size -= n;
    }
}

// The bytes are not forced to the disk: a PDF can always be fetched again and a list exported
// again, and the operator would wait for the disk on every document. For the same reason the
// older file is moved aside before the new one takes its name, and removed after, rather than
// replaced by it: ext4 answers a rename over an existing file by writing the new one out at once.
void ReplacingFile::commit() {
    temp_.close();
    if (temp_.error() != QFileDevice::NoError) fail("scrie", temp_.errorString());
    std::error_code ec;
    const std::filesystem::path to = nativePath(target_);
    std::filesystem::path aside = nativePath(besideName(target_, ".old"));
    std::filesystem::rename(to, aside, ec);
    if (ec) aside.clear();  // there is none, or it cannot move: then the new file replaces it
    std::filesystem::rename(nativePath(temp_.fileName()), to, ec);
    if (ec) {
        if (!aside.empty()) {
            std::error_code back;
            std::filesystem::rename(aside, to, back);
        }
        fail("scrie", QString::fromLocal8Bit(ec.message().c_str()));
    }
    committed_ = true;
    if (!aside.empty()) std::filesystem::remove(aside, ec);
}

void ReplacingFile::fail(const char* what, QString reason) const {
    if (reason.isEmpty()) reason = QStringLiteral("eroare necunoscuta");
    throw IoError(QStringLiteral("Nu se poate %1 fisierul \"%2\": %3")
                      .arg(QLatin1String(what), QDir::toNativeSeparators(path_), reason));
}

}  // namespace sys
