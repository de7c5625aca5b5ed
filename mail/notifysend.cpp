/*
 * Turns a saved request into mails, one for each rule the evaluator hands back. NotifySavedRequest
 * puts two callbacks on the shared evaluator and calls CheckNotifications, which refreshes the
 * rules and starts the evaluation; the evaluator then calls back into SendNotification, which
 * merges the template into a temporary file and mails it. The callbacks are taken off again when
 * the evaluation ends, also by an exception. The installer at the end hooks this path to the step
 * after a save.
 */
#include "mail/notifysend.h"

#include "data/schema/schemanames.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "mail/mailinfo.h"
#include "mail/documentmail.h"
#include "mail/mailsend.h"
#include "mail/notifications.h"
#include "mail/notifyreload.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/screencursor.h"
#include "data/shared/lookupcache.h"
#include "services/mailaddress.h"
#include "services/printdetail.h"
#include "services/requestprinttables.h"
#include "services/requestsave.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString notifyCategory = QStringLiteral("Notify");

} // namespace

void SendNotification(TZorvNotify* Rule, TDataSet* Record, const QString& Caption, const QString& TemplateDir,
                      TZorvLookupCache* LookupCache, TRules* Rules)
{
    WriteTrace(notifyCategory, QStringLiteral("Call Send Notification"));
    // A rule without addresses ends here, before any template is merged.
    if (Rule->Addresses.isEmpty())
        return;
    const int method = MailInfo->NotifyType;
    if (method != 1 && method != 2) {
        WriteTrace(notifyCategory, QStringLiteral("Mail Disabled"));
        return;
    }

    TPrintDetail printer;
    printer.SetTemplateDir(TemplateDir);
    printer.LookupCache = LookupCache;
    TRequestPrintTables tables(nullptr, Rules);
    tables.Attach(printer);
    printer.TemplateFile = printer.TemplateDir() + Rule->Template;
    printer.MainTable = Record;
    printer.BuildDocument();

    // The document goes out as a file named after the request, in a folder of its own so
    // that two sends never share one.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Cannot create a temporary folder for the mail: ") + folder.errorString());
    // The printer's own extension wins over the template's: ".html" becomes "html", an empty one
    // with the template "note.rtf" gives "rtf", and "htm" is used when neither has one.
    QString ext = printer.TemplateExt.isEmpty() ? QFileInfo(Rule->Template).suffix() : printer.TemplateExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty())
        ext = QStringLiteral("htm");
    QString key = Record->Fields(0)->AsString();
    // Only characters that fit any file name stay: "A/10 234" becomes "A10234".
    key.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    // The cut to eight characters counts the prefix: key 123456 of a log table gives "Req123456"
    // and then "Req12345". The shortened name need not be unique, since each send has its own
    // folder.
    const QString name = (IsLogTable(Record) ? QStringLiteral("Req") + key : key).left(8);
    const QString mailFile = folder.filePath((name.isEmpty() ? QStringLiteral("Req") : name) + QLatin1Char('.') + ext);
    {
        // The inner scope closes the file, so its text is flushed before the kind is determined
        // and the mail reads it.
        QFile out(mailFile);
        if (!out.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(mailFile, out.errorString()));
        out.write(printer.DocLines.join(QStringLiteral("\r\n")).toUtf8());
    }
    const int kind = GetBodyFileKind(mailFile);
    WriteTrace(notifyCategory, QStringLiteral("Send Notification"));
    QString subject = Rule->Subject;
    if (Rule->AddTitle) {
        // The caption is not run into the last word of the subject.
        if (!subject.isEmpty() && !subject.back().isSpace() && !Caption.isEmpty())
            subject += QLatin1Char(' ');
        subject += Caption;
    }

    TDocumentMail mail;
    mail.Method = method;
    mail.Recipients = Rule->Addresses;
    mail.Subject = subject;
    mail.Files = {mailFile};
    // The rule's wish to attach counts only for a file of kind 3; for other kinds the flag stays
    // false.
    mail.AttachPage = Rule->Attach && kind == 3;
    mail.Importance = Rule->Importance;
    // The folder and the file in it are deleted when this function returns, so the mail has to be
    // done with the file by then.
    MailDocument(mail);
}

void CheckNotifications(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList, TIniMemo* SystemIni,
                        TTable* People, TFilterTable* Log, const QString& LoginID, const QString& Caption,
                        bool JustPosted)
{
    WriteTrace(QStringLiteral("Check Notifications"), Caption);
    // The reload stands before the test of Enabled, so it also runs while notifications are
    // switched off or no evaluator is given.
    ReloadUserNotifications(Notifications, NotifyList, SystemIni, People);
    if (!Notifications || !NotifyList || !Notifications->Enabled)
        return;
    // The evaluator is shared, so its rules, table and user are set anew before each evaluation.
    NotifyList->CommonNotify = Notifications;
    NotifyList->Table = Log;
    NotifyList->CurrentUser = LoginID;
    NotifyList->ProcessRecord(JustPosted);
}

void NotifySavedRequest(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList, TIniMemo* SystemIni,
                        TTable* People, TFilterTable* Log, TRules* Rules, const QString& LoginID,
                        const QString& Caption)
{
    if (!Notifications || !NotifyList)
        return;
    NotifyList->Table = Log;
    // Both callbacks hold plain pointers to Log and Rules, which must stay alive until
    // ProcessRecord returns.
    NotifyList->OnAddAddress = [Log, Rules](QString& Name, QString& Address) {
        ResolveMailAddress(Log, Rules, Name, Address);
    };
    NotifyList->SendMail = [Log, Rules](TZorvNotify* Rule) {
        WriteTrace(notifyCategory, QStringLiteral("Call Send Notification"));
        TBusyCursorScope busy;
        // The subject's caption is taken from the record here; the Caption parameter of the outer
        // function only goes to the trace.
        SendNotification(Rule, Log, RequestCaption(Log), ServerTemplateDir(StartupValues.ServerDir), ZorvLookupCache(),
                         Rules);
    };
    // The evaluator is the program's: it keeps no hold on this request once it is done.
    struct Release
    {
        TZorvNotifyList* list;
        // A destructor does this so that a failing message, which leaves by an exception, clears
        // the callbacks too.
        ~Release()
        {
            list->OnAddAddress = nullptr;
            list->SendMail = nullptr;
        }
    } release{NotifyList};
    CheckNotifications(Notifications, NotifyList, SystemIni, People, Log, LoginID, Caption, true);
}

namespace {

// A kept save of a request notifies it: the program's rules and users' switches, the
// logged-in user, the system INI file and the People table of the start-up.
class TSavedRequestNotifications final : public IAfterRequestSave
{
public:
    void RequestSaved(TFilterTable* Log, TRules* Rules, const QString& Caption) override
    {
        // The rules, evaluator and login are fetched at each save, so a later change of them is
        // picked up without installing again.
        NotifySavedRequest(CommonNotifications(), ZorvNotifyList(), SystemIniMemo, loginInformation.People, Log, Rules,
                           loginInformation.LoginID, Caption);
    }
};

} // namespace

void InstallSavedRequestNotifications()
{
    // Static, because only its address is registered and it must outlive this call.
    static TSavedRequestNotifications notifications;
    SetAfterRequestSave(&notifications);
}
