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
// master): each distinct message once, after the names of those that met it.
class ErrorList {
  public:
    void add(const QString& who, const QString& message) {
        QString text = message;
        if (text.startsWith(who + QStringLiteral(": "))) text.remove(0, who.size() + 2);
        for (Item& item : items_) {
            if (item.message == text) {
                if (!item.names.contains(who)) item.names << who;
                return;
            }
        }
        items_.append(Item{{who}, text});
    }
    bool isEmpty() const { return items_.isEmpty(); }
    QString message() const {
        QStringList parts;
        for (const Item& item : items_)
            parts << item.names.join(QStringLiteral(", ")) + QStringLiteral(": ") + item.message;
        return parts.join(QLatin1Char('\n'));
    }
    void throwIfAny() const {
        if (!isEmpty()) throw Error(message());
    }

  private:
    struct Item {
        QStringList names;
        QString message;
    };
    QList<Item> items_;
};

}  // namespace db
