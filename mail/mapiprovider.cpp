/*
 * Turns a filled-in TEmail into a run of an external mail program. TEmail::SendMail has the
 * provider resolve each typed recipient line, gathers the results in a TMapiMessage and hands that
 * back to the provider, which starts one program for the dialog route and another for the direct
 * route. The provider in use and its cached availability are file-wide state, so installing a
 * provider affects every TEmail. Missing services raise an exception, while later failures come
 * back as result codes, usually with a trace line.
 */
#include "mail/mapiprovider.h"

#include "data/trace.h"
#include "mail/mimemessage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString mapiCategory = QStringLiteral("MAPI");
constexpr int MaxEntries = 100000;

TDesktopMailProvider desktopProvider;
// Never null: SetMailProvider puts the built-in provider back when it is given null, so callers
// use the pointer unchecked.
TMailProvider* g_provider = &desktopProvider;
// Holds an answer only while g_loaded is true; MapiAvailable refreshes it otherwise.
bool g_available = false;
bool g_loaded = false;

// A name with a slash is taken as a path and must be an executable file; a bare name is searched
// for on PATH. An empty result means not found, which is what the availability checks and both
// send routes test.
QString FindProgram(const QString& Program)
{
    if (Program.isEmpty())
        return QString();
    if (Program.contains(QLatin1Char('/'))) {
        const QFileInfo info(Program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(Program);
}

// Runs the program to its end; the arguments go to it as they are, never through a shell.
int RunProgram(const QString& Program, const QStringList& Args, const QByteArray& Input, int TimeOut)
{
    QProcess process;
    // Error output joins standard output, so the single readAll below also catches the program's
    // complaints for the trace.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(Program, Args);
    if (!process.waitForStarted(10000)) {
        WriteTrace(mapiCategory, QStringLiteral("Cannot start %1: %2").arg(Program, process.errorString()));
        return MAPI_E_FAILURE;
    }
    process.write(Input);
    // Closing the channel gives the program end of input. One that reads its message from there
    // would otherwise wait until the time limit.
    process.closeWriteChannel();
    // TimeOut is in seconds and Qt wants milliseconds: 120 becomes 120000. The calling thread
    // blocks meanwhile.
    if (!process.waitForFinished(TimeOut * 1000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        process.waitForFinished(5000);
        WriteTrace(mapiCategory, QStringLiteral("%1 did not finish in time").arg(Program));
        return MAPI_E_FAILURE;
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        WriteTrace(mapiCategory, QStringLiteral("%1 failed (%2): %3").arg(Program).arg(process.exitCode()).arg(output));
        return MAPI_E_FAILURE;
    }
    return SUCCESS_SUCCESS;
}

} // namespace

// Tries a bracketed address first, then a line containing "@" as a whole, then the AddressOfName
// lookup. Recipient is written only on success, so after a failure the caller's values still
// stand.
int TMailProvider::ResolveName(const QString& Line, TMapiRecipient& Recipient)
{
    const QString line = Line.trimmed();
    // The mail programs would read such a name as one of their options.
    if (line.startsWith(QLatin1Char('-')))
        return MAPI_E_UNKNOWN_RECIPIENT;
    const int open = line.indexOf(QLatin1Char('['));
    const int close = line.indexOf(QLatin1Char(']'));
    // For "Ann [a@b]" open is 4 and close is 8: the address becomes "a@b" and the name "Ann a@b",
    // since only the brackets are dropped. "[a@b]" gives the same text for both.
    if (open >= 0 && close > open) {
        // "Name [address]" and "[address]" carry the address in brackets.
        QString stripped = line;
        // The closing bracket goes first; removing the opening one would shift its index.
        stripped.remove(close, 1);
        stripped.remove(open, 1);
        stripped = stripped.trimmed();
        const QString inner = line.mid(open + 1, close - open - 1).trimmed();
        if (inner.contains(QLatin1Char('@')) && !inner.startsWith(QLatin1Char('-'))) {
            Recipient.Name = stripped;
            Recipient.Address = inner;
            return SUCCESS_SUCCESS;
        }
    }
    if (line.contains(QLatin1Char('@'))) {
        Recipient.Name = line;
        Recipient.Address = line;
        return SUCCESS_SUCCESS;
    }
    const QString address = AddressOfName ? AddressOfName(line).trimmed() : QString();
    if (address.isEmpty())
        return MAPI_E_UNKNOWN_RECIPIENT;
    Recipient.Name = line;
    Recipient.Address = address;
    return SUCCESS_SUCCESS;
}

bool TDesktopMailProvider::DialogAvailable() const
{
    return !FindProgram(XdgEmailProgram).isEmpty();
}

bool TDesktopMailProvider::DirectAvailable() const
{
    return !FindProgram(SendmailProgram).isEmpty();
}

bool TDesktopMailProvider::Available() const
{
    // One program is enough, so a send can still end in MAPI_E_FAILURE when the route chosen by
    // Dialog lacks its own.
    return DialogAvailable() || DirectAvailable();
}

int TDesktopMailProvider::SendMail(const TMapiMessage& Message, bool Dialog)
{
    return Dialog ? SendWithDialog(Message) : SendDirect(Message);
}

int TDesktopMailProvider::SendWithDialog(const TMapiMessage& Message)
{
    const QString program = FindProgram(XdgEmailProgram);
    if (program.isEmpty()) {
        WriteTrace(mapiCategory, QStringLiteral("No desktop mail program: ") + XdgEmailProgram);
        return MAPI_E_FAILURE;
    }
    QStringList args{QStringLiteral("--utf8")};
    QStringList to;
    for (const TMapiRecipient& r : Message.Recipients) {
        // An empty address falls back to the name, so a recipient filled in without one still
        // reaches the dialog.
        const QString address = r.Address.isEmpty() ? r.Name : r.Address;
        if (r.RecipClass == MAPI_CC)
            args << QStringLiteral("--cc") << address;
        else if (r.RecipClass == MAPI_BCC)
            args << QStringLiteral("--bcc") << address;
        else
            to << address;
    }
    if (!Message.Subject.isEmpty())
        args << QStringLiteral("--subject") << Message.Subject;
    if (!Message.NoteText.isEmpty())
        args << QStringLiteral("--body") << Message.NoteText;
    for (const QString& file : Message.Files)
        args << QStringLiteral("--attach") << file;
    // ResolveName never passes an address that starts with "-", so none is taken for an
    // option.
    args << to;
    return RunProgram(program, args, QByteArray(), TimeOut);
}

int TDesktopMailProvider::SendDirect(const TMapiMessage& Message)
{
    const QString program = FindProgram(SendmailProgram);
    if (program.isEmpty()) {
        WriteTrace(mapiCategory, QStringLiteral("No sendmail program: ") + SendmailProgram);
        return MAPI_E_FAILURE;
    }
    TmsMessage message;
    message.Sender = TmsMailAddress(Message.SenderAddress.isEmpty() ? QStringLiteral("No_Sender_Email_Address_Supplied")
                                                                    : Message.SenderAddress,
                                    QString());
    QStringList blind;
    for (const TMapiRecipient& r : Message.Recipients) {
        // A name equal to the address adds nothing, so the display name is left empty.
        if (r.RecipClass == MAPI_CC)
            message.CC.Add(r.Address, r.Name == r.Address ? QString() : r.Name);
        else if (r.RecipClass == MAPI_BCC)
            blind << r.Address;
        else
            message.Recipients.Add(r.Address, r.Name == r.Address ? QString() : r.Name);
    }
    message.Subject = Message.Subject;
    QString text = Message.NoteText;
    // Without this, text split at LF would keep a CR at the end of each line: "a\r\nb" must give
    // "a" and "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!text.isEmpty())
        message.Body = text.split(QLatin1Char('\n'));
    if (Message.ReceiptRequested)
        message.ReturnReceipt = true;
    for (const QString& file : Message.Files)
        message.Attachments().AddFile(file);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.SaveToStream(&buffer);
    // Blind copies travel on the command line only: the message text never names them.
    QStringList args{QStringLiteral("-t"), QStringLiteral("-i")};
    // The "--" ends the options, so the addresses after it are read as operands.
    if (!blind.isEmpty())
        args << QStringLiteral("--") << blind;
    return RunProgram(program, args, buffer.data(), TimeOut);
}

void LoadMapi()
{
    g_loaded = true;
    g_available = g_provider->Available();
    if (!g_available)
        WriteTrace(mapiCategory, QStringLiteral("Desktop mail is not available: no xdg-email and no sendmail program"));
}

TMailProvider* MailProvider()
{
    return g_provider;
}

TMailProvider* SetMailProvider(TMailProvider* Provider)
{
    // The built-in provider is reported as null, so passing the result back to this function
    // restores the earlier state. Ownership stays with the caller; nothing is deleted here.
    TMailProvider* previous = g_provider == &desktopProvider ? nullptr : g_provider;
    g_provider = Provider ? Provider : &desktopProvider;
    // The cached answer belonged to the old provider; the next MapiAvailable call asks the new
    // one.
    g_loaded = false;
    return previous;
}

bool MapiAvailable()
{
    if (!g_loaded)
        LoadMapi();
    return g_available;
}

// ----------------------------------------------------------------------------------
// TEmail

TEmail::TEmail(QObject* owner) : QObject(owner) {}

TEmail::~TEmail()
{
    if (m_session)
        m_session = false;
}

bool TEmail::MAPIavail() const
{
    return MapiAvailable();
}

void TEmail::CheckMAPIAvailable() const
{
    if (!MAPIavail())
        throw EMAPIunavailable();
}

int TEmail::Logon()
{
    CheckMAPIAvailable();
    m_session = true;
    return SUCCESS_SUCCESS;
}

// Success does not mean that every name was resolved: with a dialog, unknown names are passed on
// as typed and also listed in Unresolved.
int TEmail::SendMail()
{
    CheckMAPIAvailable();
    Unresolved.clear();
    // Blank lines count towards this limit although they are skipped later.
    if (Recipient.size() + CC.size() + Bcc.size() > MaxEntries)
        return MAPI_E_TOO_MANY_RECIPIENTS;
    if (Attachment.size() > MaxEntries)
        return MAPI_E_TOO_MANY_FILES;
    // A session opened earlier through Logon outlives the send; one opened here is closed by the
    // guard below on every way out, exceptions included.
    const bool hadSession = m_session;
    if (Logon() != SUCCESS_SUCCESS)
        return MAPI_E_LOGIN_FAILURE;
    struct LogoffAfter
    {
        TEmail* mail;
        bool keep;
        ~LogoffAfter()
        {
            if (!keep)
                mail->m_session = false;
        }
    } logoff{this, hadSession};

    TMailProvider* provider = MailProvider();
    TMapiMessage message;
    message.Subject = Subject.left(255);
    message.NoteText = Text;
    message.SenderAddress = SenderAddress;
    message.ReceiptRequested = Acknowledge;
    const std::pair<QStringList*, int> lists[] = {{&Recipient, MAPI_TO}, {&CC, MAPI_CC}, {&Bcc, MAPI_BCC}};
    int unresolvedCode = SUCCESS_SUCCESS;
    for (const auto& [list, recipClass] : lists) {
        for (QString& line : *list) {
            if (line.trimmed().isEmpty())
                continue;
            TMapiRecipient recipient;
            recipient.RecipClass = recipClass;
            const int code = provider->ResolveName(line, recipient);
            if (code == SUCCESS_SUCCESS) {
                message.Recipients << recipient;
                continue;
            }
            WriteTrace(mapiCategory, QStringLiteral("Cannot resolve recipient: ") + line);
            Unresolved << line;
            // With several unknown names, the code of the last one is returned.
            unresolvedCode = code;
            // In the dialog the user sees the name as typed and can correct it.
            recipient.Name = line.trimmed();
            recipient.Address = line.trimmed();
            message.Recipients << recipient;
        }
    }
    // With no recipients at all the dialog is used even if ShowDialog is false, since the user can
    // still add them there.
    const bool dialog = ShowDialog || message.Recipients.isEmpty();
    // Without a dialog nobody could correct an unknown name: nothing is sent.
    if (!dialog && unresolvedCode != SUCCESS_SUCCESS)
        return unresolvedCode;
    for (const QString& file : Attachment) {
        // A directory fails this test too. The first missing file stops the send before any
        // program is started.
        if (!QFileInfo(file).isFile()) {
            WriteTrace(mapiCategory, QStringLiteral("Attachment not found: ") + file);
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        }
        message.Files << QFileInfo(file).absoluteFilePath();
    }
    const int result = provider->SendMail(message, dialog);
    if (result != SUCCESS_SUCCESS)
        WriteTrace(mapiCategory, QStringLiteral("Send failed with code %1").arg(result));
    return result;
}
