/*
 * Sends a document by one of two routes: Method 1 goes through MAPI with a TEmail, any other value
 * by SMTP. Both start from the same body and file list, and each writes a trace line at its end.
 */
#include "mail/documentmail.h"

#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "mail/mailsend.h"
#include "mail/mapiprovider.h"
#include "platform/core/exception.h"

#include <QFile>

void MailDocument(const TDocumentMail& Mail)
{
    const QString category = QStringLiteral("Notify");
    // The single blank matters: a body that is not empty keeps the MAPI route from using the first
    // file as the text.
    const QString body = Mail.AttachPage ? QStringLiteral(" ") : QString();
    QStringList files = Mail.Files;
    if (Mail.Method == 1) {
        TEmail email;
        email.ShowDialog = Mail.Dialog;
        email.Recipient = Mail.Recipients;
        email.Subject = Mail.Subject.left(255);
        email.Text = body;
        if (body.isEmpty() && !files.isEmpty() && GetBodyFileKind(files.first()) == 1) {
            // Taken out of the list, the file becomes the message text and is not attached as
            // well.
            QFile text(files.takeFirst());
            if (text.open(QIODevice::ReadOnly))
                email.Text = QString::fromUtf8(text.readAll());
        }
        email.Attachment = files;
        if (!Mail.Dialog)
            email.SenderAddress =
                LookupFieldByKey(loginInformation.People, loginInformation.LoginID, fn_Email).trimmed();
        const int result = email.SendMail();
        // Only a send without the dialog turns a failure code into an exception.
        if (!Mail.Dialog && result != SUCCESS_SUCCESS)
            throw Exception(QStringLiteral("Unable to send mail. (code %1)").arg(result));
        WriteTrace(category, QStringLiteral("Mapi Mail Sent"));
        return;
    }
    const QString to = Mail.Recipients.join(QStringLiteral("; "));
    // The caller's Compose is used only when a dialog is wanted and the function is set; otherwise
    // the mail goes out directly.
    if (Mail.Dialog && Mail.Compose)
        Mail.Compose(to, Mail.Subject, body, files);
    else
        SendSMTPMailNow(to, Mail.Subject, body, files, Mail.Importance);
    WriteTrace(category, QStringLiteral("SMTP Mail Sent"));
}
