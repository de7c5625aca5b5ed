// The exceptions of the socket, the mail protocols and the message classes, and the texts
// the socket family shows for its own and the network's error codes.
#pragma once

#include "platform/core/exception.h"

// The component family's own codes.
enum : int {
    sckTimedOut = 57000,
    sckCanceled = 57001,
    sckServerRequired = 57002,
    sckInvalidVersion = 57003,
    sckResolveError = 57004,
    sckServiceRequired = 57005,
    sckProxyPortRequired = 57006,
    sckInvalidURL = 57007,
    sckNotConnected = 57008,
    sckServerBusy = 57009,
    sckInvalidReply = 57014,
};

// A network failure or a failed check of a socket component. Code() is the error number
// (the system's error number of a network failure, such as ECONNREFUSED, or one of the
// component's own 57000-57021), 0 when none.
class ESocketError : public Exception
{
public:
    explicit ESocketError(const QString& message, int code = 0) : Exception(message), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};

// A wait ran out of its time budget: "Operation timed out".
class ETimedOutError : public ESocketError
{
public:
    explicit ETimedOutError(const QString& message) : ESocketError(message, sckTimedOut) {}
};

// The operation was cancelled by its caller: "Operation has been canceled".
class ECanceledError : public ESocketError
{
public:
    explicit ECanceledError(const QString& message) : ESocketError(message, sckCanceled) {}
};

// The server refused a command; the text is the server's last reply line.
class EServerError : public Exception
{
public:
    explicit EServerError(const QString& reply) : Exception(reply) {}
};

// A message failed a check of the message model or the mail client.
class EMessageError : public Exception
{
public:
    using Exception::Exception;
};

// The reader or a decoder met data it cannot parse.
class EMessageParserError : public Exception
{
public:
    using Exception::Exception;
};

// Texts of the component family's own codes (57000-57021) and of the system's error numbers
// of network failures, "[" number "] " and the system's text ("[111] Connection refused" on
// Linux); "Error #" and the number for a code without a text.
QString SocketErrorText(int code);


// Texts of the message family (57100-57118) used by the model and the clients.
extern const char* const msgSenderRequired;     // 57100
extern const char* const msgRecipientRequired;  // 57101
extern const char* const msgMessageRequired;    // 57102
extern const char* const msgNewsgroupRequired;  // 57115
extern const char* const msgSubjectRequired;    // 57116
