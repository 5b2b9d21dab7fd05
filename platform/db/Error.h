#pragma once
// The data-access layer's error: every failure (server, connection, dataset misuse) is thrown
// as one of these and reaches the command that called the operation.

#include <QString>
#include <stdexcept>

namespace db {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace db
