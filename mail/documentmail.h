// Mailing a document the program made (a record merged into a template, written to a
// file): by the mail settings' two kinds of mail, the desktop's mail interface or SMTP,
// sent at once or finished by the user first. Neither the detail view nor a notification
// needs a window for it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

struct TDocumentMail
{
    // 1 the desktop's mail interface, 2 SMTP.
    int Method = 2;
    QStringList Recipients;
    QString Subject;
    // The document's file first, then the files that go with it.
    QStringList Files;
    // The document goes as an attachment under a blank body (an HTML page would
    // otherwise be the body).
    bool AttachPage = false;
    // 0 low, 1 normal, 2 high: of a message sent at once through SMTP.
    int Importance = 1;
    // The user finishes and sends the message: in the desktop's mail program, or through
    // Compose for SMTP (the program's compose window, which the caller brings).
    bool Dialog = false;
    std::function<void(const QString& ToText, const QString& Subject, const QString& Body, const QStringList& Files)>
        Compose;
};

// Sends Mail. A text document with no other body becomes the body. Sent at once (without
// Dialog), the sender is the logged-in user with his People address, and a failure is
// raised (the desktop's with its result code; through SMTP a refused recipient does not
// stop the others and is reported once the rest went out).
void MailDocument(const TDocumentMail& Mail);
