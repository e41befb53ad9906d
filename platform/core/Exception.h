// The program's own error type: failures travel as exceptions carrying a user-readable message.
#pragma once

#include <QString>
#include <stdexcept>

namespace kestrelon::platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& Message() const { return message_; }

private:
    QString message_;
};

}  // namespace kestrelon::platform
