// Sending mail through the desktop's own mail set-up: with a dialog the message goes to
// the desktop's mail program (through xdg-email) for the user to finish and send; without
// one it is written here as MIME text and handed to the local sendmail interface.
// The operations and result codes are those of the Simple Messaging interface, so callers
// report a failure by its code.
#pragma once

#include "platform/core/exception.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// Result codes of the Simple Messaging interface.
enum : int {
    SUCCESS_SUCCESS = 0,
    MAPI_USER_ABORT = 1,
    MAPI_E_FAILURE = 2,
    MAPI_E_LOGIN_FAILURE = 3,
    MAPI_E_TOO_MANY_FILES = 9,
    MAPI_E_TOO_MANY_RECIPIENTS = 10,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_UNKNOWN_RECIPIENT = 14,
    MAPI_E_AMBIGUOUS_RECIPIENT = 21,
};
// Recipient classes.
enum : int { MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3 };

// "MAPI services are not available on this system".
class EMAPIunavailable : public Exception
{
public:
    EMAPIunavailable() : Exception(QStringLiteral("MAPI services are not available on this system")) {}
};

struct TMapiRecipient
{
    int RecipClass = MAPI_TO;
    QString Name;
    QString Address;
};

struct TMapiMessage
{
    QString Subject;
    QString NoteText;
    QString SenderAddress;
    QList<TMapiRecipient> Recipients;
    // Full file names, in order.
    QStringList Files;
    bool ReceiptRequested = false;
};

// What sends: the desktop's mail programs, or a test's recorder.
class TMailProvider
{
public:
    virtual ~TMailProvider() = default;
    // A program to send with is present.
    virtual bool Available() const = 0;
    // Fills the recipient's name and address for one typed line; SUCCESS_SUCCESS or
    // MAPI_E_UNKNOWN_RECIPIENT / MAPI_E_AMBIGUOUS_RECIPIENT.
    virtual int ResolveName(const QString& Line, TMapiRecipient& Recipient);
    // Sends; a result code.
    virtual int SendMail(const TMapiMessage& Message, bool Dialog) = 0;

    // Turns a typed name that is not an address into an address (the program looks up
    // People); empty: unknown. Unset: every name without "@" is unknown.
    std::function<QString(const QString& Name)> AddressOfName;
};

// The desktop's programs: xdg-email for the dialog, sendmail without one.
class TDesktopMailProvider : public TMailProvider
{
public:
    // Found on PATH when the name has no "/".
    QString XdgEmailProgram = QStringLiteral("xdg-email");
    // Run with "-t -i" and the blind-copy addresses; reads the message on its input.
    QString SendmailProgram = QStringLiteral("/usr/sbin/sendmail");
    // Seconds a program may take before the send counts as failed.
    int TimeOut = 120;

    bool Available() const override;
    bool DialogAvailable() const;
    bool DirectAvailable() const;
    int SendMail(const TMapiMessage& Message, bool Dialog) override;

private:
    int SendWithDialog(const TMapiMessage& Message);
    int SendDirect(const TMapiMessage& Message);
};

// Looks for the desktop mail programs once at program start: traces what is missing and
// never raises, so a desktop without them only has desktop mail unavailable.
void LoadMapi();
// The program-wide provider (a TDesktopMailProvider unless a test installed another).
TMailProvider* MailProvider();
// Installs a provider (null: the desktop's again); returns the previous one.
TMailProvider* SetMailProvider(TMailProvider* Provider);
// The availability found by LoadMapi (or the installed provider's).
bool MapiAvailable();

// The mail component of the windows that hand mail to the desktop.
class TEmail : public QObject
{
public:
    explicit TEmail(QObject* owner = nullptr);
    ~TEmail() override;

    QStringList Recipient;
    QStringList CC;
    QStringList Bcc;
    QStringList Attachment;
    QString Subject;
    QString Text;
    bool ShowDialog = false;
    bool Acknowledge = false;
    QString Profile;
    QString Password;
    bool UseDefProfile = false;
    bool DownLoadFirst = false;
    bool UnreadOnly = false;
    // The sender written into a message sent without dialog; empty: the sendmail program's
    // own.
    QString SenderAddress;
    // Lines that could not be resolved in the last SendMail.
    QStringList Unresolved;

    bool MAPIavail() const;
    // Raises EMAPIunavailable when no provider program is present.
    void CheckMAPIAvailable() const;
    // No profiles or sessions here: logging on only checks availability.
    int Logon();
    int SendMail();

private:
    bool m_session = false;
};
