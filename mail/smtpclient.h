// The SMTP client: sends one message to an SMTP server (greeting, HELO, MAIL FROM, RCPT TO,
// DATA with the MIME writer's text, QUIT). No authentication and no TLS: the server must
// accept mail from this host as it is.
#pragma once

#include "mail/zorvsocket.h"

#include <QPointer>
#include <QStringList>

class TmsMessage;

// The protocol base between the socket and a mail client: connect-then-log-in and
// log-out-then-close.
class TmsMailBase : public TagSocket
{
public:
    explicit TmsMailBase(QObject* owner = nullptr);

    // When not connected: opens and logs in.
    void Connect();
    // When connected: logs out, then closes (the socket is closed even when logging out
    // fails; that failure is raised).
    void Disconnect();

    virtual void LogIn() = 0;
    virtual void LogOut() = 0;
};

class TmsSMTP : public TmsMailBase
{
public:
    explicit TmsSMTP(QObject* owner = nullptr);

    // The message to send; null once that message is destroyed.
    QPointer<TmsMessage> MailMessage;
    // When not empty, the envelope goes to these addresses instead of the message's
    // recipients, CC and BCC.
    QStringList EnvelopeRecipients;

    std::function<void()> OnPrepare;
    std::function<void()> OnSending;
    std::function<void()> OnMailSent;
    // A refused recipient: set continueSend to go on with the next one.
    std::function<void(const QString& address, bool& continueSend, const QString& reply)> OnAddressRejected;

    // Checks Server ("Server property is required"), resets the state and opens.
    void Open() override;
    // Connects, sends the message and disconnects, also after a failure. The first failure
    // reaches the caller: a failing QUIT after it is only traced, as is one after the server
    // accepted the message, which is then sent. A second Send while one runs raises "Server
    // is busy".
    void Send();
    // The mail transaction on a connected, greeted socket.
    void SendMail();
    void LogIn() override;
    void LogOut() override;

private:
    [[noreturn]] void RaiseServerError();
    // ReadReply for the step named; a server that closes the connection instead of
    // answering raises "The server closed the connection at <step>".
    int ReadStepReply(const QString& step);
    static bool Refused(int code) { return code / 100 != 2; }
};
