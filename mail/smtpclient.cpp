#include "mail/smtpclient.h"

#include "data/trace.h"
#include "mail/mailerrors.h"
#include "mail/mimemessage.h"
#include "mail/tempfilestream.h"

#include <QCoreApplication>
#include <cerrno>

TmsMailBase::TmsMailBase(QObject* owner) : TagSocket(owner)
{
}

void TmsMailBase::Connect()
{
    if (IsConnected())
        return;
    Open();
    LogIn();
}

void TmsMailBase::Disconnect()
{
    if (!IsConnected())
        return;
    try {
        LogOut();
    } catch (const Exception&) {
        Close();
        throw;
    }
    Close();
}

TmsSMTP::TmsSMTP(QObject* owner) : TmsMailBase(owner)
{
    DefaultPort = 25;
    ServiceName = QStringLiteral("smtp");
}

void TmsSMTP::RaiseServerError()
{
    throw EServerError(LastReply());
}

void TmsSMTP::Open()
{
    if (Server.trimmed().isEmpty())
        throw ESocketError(SocketErrorText(sckServerRequired), sckServerRequired);
    ResetState();
    TmsMailBase::Open();
}

void TmsSMTP::Send()
{
    if (Busy())
        throw ESocketError(SocketErrorText(sckServerBusy), sckServerBusy);
    TBusyGuard busy(this);
    // The time-out bounds the whole conversation, as a user waits for it: a server that
    // answers each step slowly is given up within it. Only the message data, which takes
    // as long as the message is big, is left out of it.
    TOperationDeadline deadline(this, qint64(std::max(TimeOut(), 1)) * 1000);
    try {
        Connect();
        SendMail();
    } catch (const Exception&) {
        try {
            Disconnect();
        } catch (const Exception& quitError) {
            // The first failure is the one the caller must see; the good-bye that failed
            // after it is only worth a trace line.
            TraceIgnored(QStringLiteral("SMTP: QUIT after a failure"), quitError);
        }
        throw;
    }
    // The server has taken the message: it is sent, whatever becomes of the good-bye. A
    // caller that saw an error here would send it once more.
    try {
        Disconnect();
    } catch (const Exception& quitError) {
        TraceIgnored(QStringLiteral("SMTP: QUIT after the mail was sent"), quitError);
    }
}

int TmsSMTP::ReadStepReply(const QString& step)
{
    const int code = ReadReply();
    if (!ReplyComplete())
        RaiseClosedByServer(QStringLiteral("The server closed the connection at %1").arg(step));
    return code;
}

void TmsSMTP::LogIn()
{
    try {
        ConnectSocket();
    } catch (const Exception&) {
        Close();
        throw;
    }
    if (Refused(ReadStepReply(QStringLiteral("the greeting"))))
        RaiseServerError();
    SendLine(QStringLiteral("HELO ") + LocalHostName());
    if (!Refused(ReadStepReply(QStringLiteral("HELO"))))
        return;
    SendLine(QStringLiteral("HELO"));
    if (Refused(ReadStepReply(QStringLiteral("HELO"))))
        RaiseServerError();
}

void TmsSMTP::SendMail()
{
    if (!MailMessage)
        throw ESocketError(QString::fromLatin1(msgMessageRequired), 57102);
    TmsMessage* message = MailMessage;
    message->Validate();
    TTempFileStream temp;
    if (OnPrepare)
        OnPrepare();
    message->SaveToStream(&temp);
    temp.flush();
    if (OnSending)
        OnSending();
    if (!message->Sender.Address.isEmpty()) {
        SendLine(QStringLiteral("MAIL FROM:<") + message->Sender.Address + QLatin1Char('>'));
        if (Refused(ReadStepReply(QStringLiteral("MAIL FROM"))))
            RaiseServerError();
    }
    QStringList addresses = EnvelopeRecipients;
    if (addresses.isEmpty()) {
        for (const TmsAddressList* list : {&message->Recipients, &message->CC, &message->BCC}) {
            for (int i = 0; i < list->Count(); ++i)
                addresses.append(list->GetItem(i)->Address);
        }
    }
    for (const QString& address : addresses) {
        SendLine(QStringLiteral("RCPT TO:<") + address + QLatin1Char('>'));
        if (!Refused(ReadStepReply(QStringLiteral("RCPT TO"))))
            continue;
        bool continueSend = false;
        if (OnAddressRejected)
            OnAddressRejected(address, continueSend, LastReply());
        if (!continueSend)
            RaiseServerError();
    }
    SendLine(QStringLiteral("DATA"));
    if (ReadStepReply(QStringLiteral("DATA")) / 100 != 3)
        RaiseServerError();
    m_dotStuffing = true;
    try {
        {
            TOperationPause data(this);
            SendStream(&temp);
        }
        m_dotStuffing = false;
        // The terminator stands on a line of its own.
        temp.seek(qMax<qint64>(0, temp.size() - 2));
        if (temp.read(2) != "\r\n")
            SendLine(QString());
        SendLine(QStringLiteral("."));
    } catch (const ESocketError& e) {
        m_dotStuffing = false;
        // A server that goes away while it takes the message: say so, and where.
        if (e.Code() == ECONNRESET && ClosedByServer())
            RaiseClosedByServer(QStringLiteral("The server closed the connection at the message data"));
        throw;
    } catch (const Exception&) {
        m_dotStuffing = false;
        throw;
    }
    if (Refused(ReadStepReply(QStringLiteral("the end of the message data"))))
        RaiseServerError();
    if (OnMailSent)
        OnMailSent();
}

void TmsSMTP::LogOut()
{
    QCoreApplication::processEvents();
    SendLine(QStringLiteral("QUIT"));
    if (Refused(ReadStepReply(QStringLiteral("QUIT"))))
        RaiseServerError();
}
