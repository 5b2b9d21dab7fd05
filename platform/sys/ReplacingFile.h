#pragma once
// A file the program writes (a PDF, a CSV export) is written under a temporary name beside the
// chosen one and takes that name only once every write and the close have succeeded: a full
// disk, a quota or any other failure leaves an older file of that name whole, and nothing
// beside it.
//
//     sys::ReplacingFile file(path);
//     file.write(chunk);  // as often as needed
//     file.commit();
//
// A file never committed (an error thrown before commit()) is removed when the object goes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/sys/IoError.h"

namespace sys {

class ReplacingFile {
  public:
    // Creates the temporary file, with the older file's permissions when there is one. Through
    // a symbolic link the file it points to is the one replaced, as writing in place would have
    // gone. Throws IoError "Nu se poate crea fisierul "<path>": <reason>".
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Writes every byte or throws IoError "Nu se poate scrie fisierul "<path>": <reason>".
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Closes the file and puts it in the place of the older one; throws IoError as write().
    void commit();

  private:
    [[noreturn]] void fail(const char* what, QString reason) const;

    QString path_;    // as chosen: the name messages show
    QString target_;  // the file replaced
    QFile temp_;
    bool committed_ = false;
};

}  // namespace sys
