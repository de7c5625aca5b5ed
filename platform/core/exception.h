// The exception classes every layer raises: a fixed message text, as the user sees it.
#pragma once

#include <QString>
#include <stdexcept>

// Base of every exception the system raises on purpose. Message() is the text shown to
// the user; what() gives the same text in UTF-8 for logs and test output.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// The silent abort: unwinds the current operation without any message being shown.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(); }
