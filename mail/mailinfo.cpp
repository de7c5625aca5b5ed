/*
 * Keeps the one program-wide settings object and copies its fields from and to the [Mail] section
 * of an INI.
 */
#include "mail/mailinfo.h"

#include "data/inimemo.h"

namespace {
const QString mailSection = QStringLiteral("Mail");
TZorvMailInfo programMailInfo;
} // namespace

TZorvMailInfo* const MailInfo = &programMailInfo;

TZorvMailInfo::TZorvMailInfo(QObject* owner) : QObject(owner) {}

void TZorvMailInfo::LoadFromIni(TIniMemo* Settings)
{
    if (!Settings)
        return;
    if (Settings->IsFileBackEnd())
        Settings->Refresh();
    // A missing key resets its field to the default given here rather than keeping the value of an
    // earlier load, which matters when a second INI is read over the first.
    MailType = Settings->ReadInteger(mailSection, QStringLiteral("MailType"), 1);
    NotifyType = Settings->ReadInteger(mailSection, QStringLiteral("NotifyType"), 2);
    SMTPServer = Settings->ReadString(mailSection, QStringLiteral("SMTPServer"), QString());
    SMTPTimeout = Settings->ReadInteger(mailSection, QStringLiteral("SMTPTimout"), 120);
    Encoding = 0;
}

void TZorvMailInfo::SaveToIni(TIniMemo* Settings) const
{
    if (!Settings)
        return;
    Settings->WriteInteger(mailSection, QStringLiteral("MailType"), MailType);
    Settings->WriteInteger(mailSection, QStringLiteral("NotifyType"), NotifyType);
    Settings->WriteString(mailSection, QStringLiteral("SMTPServer"), SMTPServer);
    // Writes a constant, not the Encoding field.
    Settings->WriteInteger(mailSection, QStringLiteral("SMTPEncoding"), 0);
}
