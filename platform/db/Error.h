#pragma once
// The data-access layer's error: every failure (server, connection, dataset misuse) is thrown
// as one of these and reaches the command that called the operation.

#include <QString>
#include <QStringList>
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

// libpq and the server write a long message as several lines, the continuation lines indented
// with a tab ("Connection refused\n\tIs the server running..."): each becomes a plain line, with
// no indent and no empty lines.
inline QString messageLines(const QString& raw) {
    QStringList lines;
    for (const QString& line : raw.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) lines << t;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace db
