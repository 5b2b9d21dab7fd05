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

// The errors of several steps that must all be tried (the details following one move of their
// master): each distinct cause once. The steps are named by their components, which the operator
// does not know: the names are left out, also where a component put its own before the message.
class ErrorList {
  public:
    void add(const QString& who, const QString& message) {
        QString text = message;
        if (text.startsWith(who + QStringLiteral(": "))) text.remove(0, who.size() + 2);
        if (!messages_.contains(text)) messages_ << text;
    }
    bool isEmpty() const { return messages_.isEmpty(); }
    QString message() const { return messages_.join(QLatin1Char('\n')); }
    void throwIfAny() const {
        if (!isEmpty()) throw Error(message());
    }

  private:
    QStringList messages_;
};

}  // namespace db
