#pragma once
// An input/output failure; the message names the file.

#include <QString>
#include <stdexcept>

namespace sys {

class IoError : public std::runtime_error {
  public:
    explicit IoError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

  private:
    QString message_;
};

}  // namespace sys
