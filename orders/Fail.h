#pragma once
// How an order command stops with one of its own messages: an error that leaves the handler and
// reaches the error box.

#include <QString>
#include <stdexcept>

namespace orders {

class CommandError : public std::runtime_error {
  public:
    explicit CommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

[[noreturn]] inline void fail(const QString& message) { throw CommandError(message); }

}  // namespace orders
