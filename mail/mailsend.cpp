/*
 * Builds a mail message from plain texts and file names and hands it to the SMTP client.
 * SendSMTPMailNow sets up a client with its handlers, port and time-out, then calls
 * SendMailMessage, which fills the message, decides whether a file serves as body or attachment,
 * and sends. The server, time-out and encoding come from MailInfo, so the settings must be loaded
 * before either is called.
 */
#include "mail/mailsend.h"

#include "data/generalroutines.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "mail/mailerrors.h"
#include "mail/mailinfo.h"
#include "mail/mimemessage.h"
#include "mail/smtpclient.h"
#include "mail/winsockbinding.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace {

const QString smtpCategory = QStringLiteral("SMTP");

// Reads a UTF-8 file into lines without their line ends. Just one final line end is dropped:
// "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line. An empty file gives an
// empty list, where split alone would give one empty line.
QStringList ReadFileLines(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

} // namespace

int GetBodyFileKind(const QString& FileName)
{
    // The part after the last dot is searched, not compared whole, so "html" and "xhtml" count as
    // 3 just as "htm" does.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (ext.contains(QStringLiteral("txt")))
        return 1;
    if (ext.contains(QStringLiteral("rtf")))
        return 2;
    if (ext.contains(QStringLiteral("htm")))
        return 3;
    return 0;
}

void ParseAddressList(TmsAddressList& List, const QString& Text)
{
    List.Clear();
    QStringList entries;
    SplitToStringList(entries, Text);
    for (const QString& entry : entries)
        List.Add(entry.trimmed());
}

QString JoinAddresses(const TmsAddressList& List)
{
    QStringList parts;
    for (int i = 0; i < List.Count(); ++i)
        parts << List.GetItem(i)->Address;
    return parts.join(QStringLiteral("; "));
}

QString LookupFieldByKey(TTable* Table, const QString& Key, const QString& FieldName)
{
    // A missing or closed table gives an empty text rather than an error; SendMailMessage then
    // uses its placeholder sender.
    if (!Table || !Table->Active())
        return QString();
    TField* field = Table->FindField(FieldName);
    if (!field)
        return QString();
    // When the current row already has the key, ignoring case, the table's index, range and
    // position stay as they are. An empty table has no row to compare.
    const bool current = !Table->IsEmpty() && Table->Fields(0)->AsString().compare(Key, Qt::CaseInsensitive) == 0;
    if (!current) {
        // From here the table is changed for its other users too: the index is switched, the range
        // dropped and the row possibly moved, and nothing is put back.
        UseInactiveKeyIndex(Table);
        Table->CancelRange();
        bool found = false;
        // The order matters when a key occurs more than once: an active row wins over an inactive
        // one.
        for (const QString& inactive : {QStringLiteral("0"), QStringLiteral("1"), QString()}) {
            if ((found = FindLookupRow(Table, nullptr, Key, inactive)))
                break;
        }
        if (!found)
            return QString();
    }
    return field->AsString();
}

void SendMailMessage(TmsSMTP* Smtp, TTable* People, const QString& LoginID, const QString& FullName,
                     const QString& ToText, const QString& CCText, const QString& BCCText, const QString& Subject,
                     const QString& Body, const QString& BodyFile, const QString& ContentType, int Importance,
                     const QStringList* Files)
{
    Q_UNUSED(FullName);
    auto message = std::make_unique<TmsMessage>();
    // Declared after the message, so it is destroyed before it: the client's pointer is cleared
    // while the message still exists, also when an exception leaves the function. Otherwise the
    // caller's client would keep a dangling pointer.
    struct Release
    {
        TmsSMTP* smtp;
        ~Release() { smtp->MailMessage = nullptr; }
    } release{Smtp};
    WriteTrace(smtpCategory, QStringLiteral("Set Mail Message Property"));
    Smtp->MailMessage = message.get();
    ParseAddressList(message->Recipients, ToText);
    ParseAddressList(message->CC, CCText);
    ParseAddressList(message->BCC, BCCText);
    QString sender = LookupFieldByKey(People, LoginID, fn_Email).trimmed();
    if (sender.isEmpty())
        sender = QStringLiteral("No_Sender_Email_Address_Supplied");
    message->Sender = TmsMailAddress(sender, LoginID);
    message->Subject = Subject.left(255);
    message->Encoding = TMsgEncoding(MailInfo->Encoding);
    QString bodyText = Body;
    bodyText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // An empty text becomes no lines at all, not one empty line.
    message->Body = bodyText.isEmpty() ? QStringList() : bodyText.split(QLatin1Char('\n'));
    message->Priority = Importance == 0 ? ptLow : Importance == 2 ? ptHigh : ptNormal;

    const bool mime = message->Encoding == meMIME;
    QString bodyFile;
    int bodyKind = 0;
    message->Attachments().Clear();
    if (Files && !Files->isEmpty()) {
        // The first file can be the body only if the caller gave neither a content type nor a body
        // text. "a.txt" with "b.pdf" sends the text as body and attaches the other; "a.htm" with
        // "b.png" attaches both; "a.htm" alone becomes the body.
        const int kind = ContentType.isEmpty() && Body.isEmpty() && mime ? GetBodyFileKind(Files->first()) : 0;
        if (kind == 1 || (kind == 3 && Files->size() == 1)) {
            bodyFile = Files->first();
            bodyKind = kind;
        }
        // Skips the first file when it already serves as the body, so that it is not sent twice.
        for (int i = bodyFile.isEmpty() ? 0 : 1; i < Files->size(); ++i) {
            WriteTrace(smtpCategory, QStringLiteral("Attachment %1: %2").arg(i).arg(Files->at(i)));
            message->Attachments().AddFile(Files->at(i));
        }
    } else if (!BodyFile.isEmpty()) {
        // Body is not consulted here: a text or HTML file given as BodyFile takes the place of any
        // body text.
        const int kind = ContentType.isEmpty() && mime ? GetBodyFileKind(BodyFile) : 0;
        WriteTrace(smtpCategory, QStringLiteral("Attachment:") + BodyFile);
        if (kind == 1 || kind == 3) {
            bodyFile = BodyFile;
            bodyKind = kind;
        } else {
            message->Attachments().AddFile(BodyFile);
        }
    }
    if (!bodyFile.isEmpty() && mime) {
        message->Body = ReadFileLines(bodyFile);
        message->SetContentType(bodyKind == 1 ? QStringLiteral("text/plain") : QStringLiteral("text/html"));
    }
    WriteTrace(smtpCategory, QStringLiteral("Set Server: ") + MailInfo->SMTPServer);
    Smtp->Server = MailInfo->SMTPServer;
    if (!TagWinsock::Loaded()) {
        TagWinsock::Load();
        WriteTrace(smtpCategory, QStringLiteral("Winsock Loaded"));
    }
    WriteTrace(smtpCategory, QStringLiteral("Send Mail: ") + JoinAddresses(message->Recipients));
    // Does not compete with the type set for a body file: a given content type makes the kind 0 in
    // both branches, so no file was chosen as body.
    if (!ContentType.isEmpty())
        message->SetContentType(ContentType);
    Smtp->Send();
    WriteTrace(smtpCategory, QStringLiteral("Mail Sent"));
}

// Sends as the logged-in user, without CC or BCC. No body file or content type is passed, so with
// an empty Body the first of Files may become the body.
void SendSMTPMailNow(const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files,
                     int Importance)
{
    TmsSMTP smtp;
    QStringList rejected;
    smtp.OnError = [](QString& text) {
        WriteTrace(QStringLiteral("SMTP"), QStringLiteral("Mail Error: ") + text);
    };
    // The other recipients still get the message; the refused ones are reported after.
    smtp.OnAddressRejected = [&rejected](const QString& address, bool& continueSend, const QString& reply) {
        WriteTrace(QStringLiteral("SMTP"), QStringLiteral("Cannot send mail to: %1 %2").arg(address, reply));
        // Collected rather than raised here, since an exception would end the sending for the
        // remaining recipients.
        rejected << address + QStringLiteral(": ") + reply;
        continueSend = true;
    };
    TagWinsock::Load();
    smtp.DefaultPort = 25;
    smtp.SetTimeOut(MailInfo->SMTPTimeout);
    SendMailMessage(&smtp, loginInformation.People, loginInformation.LoginID, loginInformation.UserName, ToText, QString(),
                    QString(), Subject, Body, QString(), QString(), Importance, &Files);
    // Reached only when sending raised nothing; a failure of the whole sending leaves with its own
    // exception instead of this list. Each refused address stands on its own line with the
    // server's reply.
    if (!rejected.isEmpty())
        throw EServerError(QStringLiteral("Cannot send mail to: ") + rejected.join(QStringLiteral("\r")));
}
