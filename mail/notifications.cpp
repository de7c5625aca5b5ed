#include "mail/notifications.h"

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/trace.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"

#include <QHash>
#include <QPointer>
#include <algorithm>

QString NotifyTemplate = QStringLiteral("Default.htm");
bool NotifyAttach = false;

namespace {

const QString secNotify = QStringLiteral("Notify");
const QString secTemplates = QStringLiteral("Templates");

TZorvNotifications* g_notifications = nullptr;
TZorvNotifyList* g_notifyList = nullptr;

QString RuleSection(int Number)
{
    return secNotify + QString::number(Number);
}

} // namespace

QString NewNotifyID()
{
    static TDateTime last = 0;
    TDateTime value = Now();
    // Rules made in one instant (a load of many stored rules without IDs) still get
    // distinct IDs; 1E-9 of a day is below a tenth of a millisecond.
    if (value <= last)
        value = last + 1e-9;
    last = value;
    if (value <= 0)
        return QStringLiteral("0");
    return FloatToStr(value);
}

void ReadNotifyTemplateSettings(TIniMemo* Memo)
{
    NotifyTemplate = Memo->ReadString(secTemplates, QStringLiteral("NotifyTemplate"), QStringLiteral("Default.htm"));
    NotifyAttach = Memo->ReadBool(secTemplates, QStringLiteral("NotifyAttach"), false);
}

int IndexOfText(const QStringList& Strings, const QString& Text)
{
    for (int i = 0; i < Strings.size(); ++i) {
        if (Strings.at(i).compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ----------------------------------------------------------------------------------
// TZorvNotify

TZorvNotify::TZorvNotify(QObject* owner)
    : QObject(owner), ID(NewNotifyID()), Conditions(std::make_unique<TFilterList>())
{
    SetDefaults();
}

TZorvNotify::~TZorvNotify() = default;

void TZorvNotify::SetDefaults()
{
    Conditions->Clear();
    Subject.clear();
    Body.clear();
    Template = NotifyTemplate;
    Attach = NotifyAttach;
    Importance = 1;
    AddTitle = false;
}

void TZorvNotify::Assign(const TZorvNotify& Source)
{
    ID = Source.ID;
    Enabled = Source.Enabled;
    Subject = Source.Subject;
    Body = Source.Body;
    SetMailTo(Source.m_mailTo);
    AddTitle = Source.AddTitle;
    Template = Source.Template;
    Attach = Source.Attach;
    Importance = Source.Importance;
    Conditions->Assign(*Source.Conditions);
}

void TZorvNotify::SetMailTo(const QString& Text)
{
    m_mailTo = Text;
    SplitToStringList(Recipients, Text);
}

void TZorvNotify::LoadFromIniMemo(TIniMemo* Memo, const QString& Section)
{
    ID = Memo->ReadString(Section, QStringLiteral("ID"), ID);
    if (ID.isEmpty())
        ID = NewNotifyID();
    Subject = Memo->ReadString(Section, QStringLiteral("Subject"), QString());
    if (Subject.endsWith(QLatin1Char('\'')))
        Subject.chop(1);
    Body = Memo->ReadString(Section, QStringLiteral("Body"), QString());
    SetMailTo(Memo->ReadString(Section, QStringLiteral("MailTo"), QString()));
    AddTitle = Memo->ReadBool(Section, QStringLiteral("AddTitle"), true);
    Template = Memo->ReadString(Section, QStringLiteral("Template"), NotifyTemplate);
    Attach = Memo->ReadBool(Section, QStringLiteral("Attach"), NotifyAttach);
    Importance = Memo->ReadInteger(Section, QStringLiteral("Importance"), 1);
    Conditions->LoadFromIni(Memo, Section);
}

void TZorvNotify::SaveToIniMemo(TIniMemo* Memo, const QString& Section) const
{
    Memo->EraseSection(Section);
    Memo->WriteString(Section, QStringLiteral("ID"), ID);
    Memo->WriteString(Section, QStringLiteral("Subject"), Subject + QLatin1Char('\''));
    Memo->WriteString(Section, QStringLiteral("Body"), Body);
    // An INI value holds one line: line breaks between entries become ";", so that every
    // entry comes back as its own recipient.
    QString mailTo = m_mailTo;
    mailTo.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    mailTo.replace(QLatin1Char('\r'), QLatin1Char(';'));
    mailTo.replace(QLatin1Char('\n'), QLatin1Char(';'));
    Memo->WriteString(Section, QStringLiteral("MailTo"), mailTo);
    Memo->WriteBool(Section, QStringLiteral("AddTitle"), AddTitle);
    Memo->WriteString(Section, QStringLiteral("Template"), Template);
    Memo->WriteBool(Section, QStringLiteral("Attach"), Attach);
    Memo->WriteInteger(Section, QStringLiteral("Importance"), Importance);
    Conditions->SaveToIni(Memo, Section);
}

void TZorvNotify::LoadDisabledFlag(TIniMemo* Memo)
{
    Enabled = !Memo->ReadBool(secNotify, ID, false);
}

void TZorvNotify::SaveDisabledFlag(TIniMemo* Memo) const
{
    if (!Enabled)
        Memo->WriteBool(secNotify, ID, true);
}

bool TZorvNotify::IsDisabledBy(TIniMemo* Memo) const
{
    return Memo->ReadBool(secNotify, ID, false);
}

// ----------------------------------------------------------------------------------
// TZorvNotifications

TZorvNotifications::TZorvNotifications(QObject* owner) : QObject(owner) {}

TZorvNotifications::~TZorvNotifications()
{
    Clear();
    if (g_notifications == this)
        g_notifications = nullptr;
}

TZorvNotify* TZorvNotifications::AddNotify()
{
    auto* rule = new TZorvNotify(this);
    m_rules.append(rule);
    return rule;
}

void TZorvNotifications::Clear()
{
    const QList<TZorvNotify*> rules = m_rules;
    m_rules.clear();
    qDeleteAll(rules);
}

void TZorvNotifications::LoadFromIniMemo(TIniMemo* Memo)
{
    Clear();
    // The count is only text: each rule has a section of its own, so there are never
    // more rules than sections.
    const int count = std::min(Memo->ReadInteger(secNotify, QStringLiteral("Count"), 0), Memo->SectionCount());
    for (int n = 1; n <= count; ++n)
        AddNotify()->LoadFromIniMemo(Memo, RuleSection(n));
    Active = ReadActive(Memo);
    Enabled = Memo->ReadBool(secNotify, QStringLiteral("Enabled"), false);
}

void TZorvNotifications::EraseRuleSections(TIniMemo* Memo)
{
    const int stored = std::min(Memo->ReadInteger(secNotify, QStringLiteral("Count"), 0), Memo->SectionCount());
    for (int n = 1; n <= stored; ++n) {
        Memo->EraseSection(RuleSection(n));
        EraseFilterSections(Memo, RuleSection(n));
    }
    Memo->WriteString(secNotify, QStringLiteral("Count"), QString());
}

void TZorvNotifications::SaveToIniMemo(TIniMemo* Memo)
{
    // The rules are shared by every user: whether the editing user receives notifications
    // himself has no say in whether his edits of them are kept.
    EraseRuleSections(Memo);
    if (!m_rules.isEmpty())
        Memo->WriteInteger(secNotify, QStringLiteral("Count"), int(m_rules.size()));
    for (int i = 0; i < m_rules.size(); ++i)
        m_rules.at(i)->SaveToIniMemo(Memo, RuleSection(i + 1));
    Memo->WriteBool(secNotify, QStringLiteral("Enabled"), Enabled);
}

bool TZorvNotifications::ReadActive(TIniMemo* Memo)
{
    return Memo->ReadBool(secNotify, QStringLiteral("Active"), true);
}

bool TZorvNotifications::LoadDisabledFlags(TIniMemo* Memo)
{
    for (TZorvNotify* rule : m_rules)
        rule->LoadDisabledFlag(Memo);
    Active = ReadActive(Memo);
    return Active;
}

void TZorvNotifications::SaveDisabledFlags(TIniMemo* Memo)
{
    if (!Active) {
        Memo->WriteBool(secNotify, QStringLiteral("Active"), false);
        return;
    }
    Memo->EraseSection(secNotify);
    for (TZorvNotify* rule : m_rules)
        rule->SaveDisabledFlag(Memo);
}

int TZorvNotifications::EnabledCount() const
{
    return int(std::count_if(m_rules.begin(), m_rules.end(), [](const TZorvNotify* rule) { return rule->Enabled; }));
}

void TZorvNotifications::WriteUpdated(TIniMemo* Memo)
{
    Memo->WriteFloat(secNotify, QStringLiteral("Updated"), Updated);
}

TDateTime TZorvNotifications::ReadUpdated(TIniMemo* Memo)
{
    Memo->Refresh();
    // The stamp is written with "." whatever the desktop's decimal separator.
    QString text = Memo->ReadString(secNotify, QStringLiteral("Updated"), QString()).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : 0;
}

void TZorvNotifications::MarkUpdated(TIniMemo* Memo)
{
    Memo->WriteFloat(secNotify, QStringLiteral("Updated"), ReadUpdated(Memo) + 0.000001);
}

void TZorvNotifications::RemoveOptOut(const QString& Name)
{
    const QString name = Name.toLower();
    for (TZorvNotify* rule : m_rules) {
        if (name.isEmpty())
            rule->OptedOut.clear();
        else
            rule->OptedOut.removeAll(name);
    }
}

void TZorvNotifications::SetTable(TFilterTable* Table)
{
    m_table = Table;
    for (TZorvNotify* rule : m_rules) {
        TFilterList* conditions = rule->Conditions.get();
        if (Table && Table->Filters) {
            conditions->FieldMap = Table->Filters->FieldMap;
            conditions->OnCalcFieldMatch = Table->Filters->OnCalcFieldMatch;
            conditions->FieldValueProc = Table->Filters->FieldValueProc;
        }
        conditions->BindDataSet(Table);
    }
}

bool TZorvNotifications::ReadsWorkedOutFields()
{
    if (!m_table)
        return false;
    // A table's own range and extra conditions join every rule's; their fields are not
    // known here.
    if (m_table->BypassRangeFilters())
        return true;
    for (const TZorvNotify* rule : m_rules) {
        TFilterList* conditions = rule->Conditions.get();
        if (conditions->HasHookFilters())
            return true;
        for (int i = 0; i < conditions->Count(); ++i) {
            const TField* field = conditions->GetItem(i)->Field;
            if (field && (field->Calculated() || field->Lookup()))
                return true;
        }
    }
    return false;
}

void TZorvNotifications::FindMatches(QList<TZorvNotify*>& Result, bool JustPosted)
{
    Result.clear();
    if (m_rules.isEmpty())
        return;
    // Every rule reads the same record and none of them changes it: the record is read
    // again once for all rules. The fields of all conditions are marked first, so that
    // the calculated fields any rule reads are worked out by that one refresh.
    for (TZorvNotify* rule : m_rules)
        rule->Conditions->TagFilterFields();
    // A post reads its row back: right after one the record is the stored one already,
    // and it is read again only for a calculated or lookup field, which the post worked
    // out for the fields marked then and perhaps not for the rules' own.
    const bool stored = JustPosted && !ReadsWorkedOutFields();
    if (m_table && m_table->State() != dsEdit && m_table->State() != dsInsert && !stored)
        m_table->RefreshData();
    for (TZorvNotify* rule : m_rules) {
        TFilterList* conditions = rule->Conditions.get();
        WriteTrace(QStringLiteral("Check Notify: "), rule->Subject);
        conditions->BindDataSet(m_table);
        WriteTrace(QStringLiteral("Check Notify: Dataset Set"), rule->Subject);
        if (conditions->MatchesRecord()) {
            WriteTrace(QStringLiteral("Notify Match: "), rule->Subject);
            Result.append(rule);
        }
        WriteTrace(QStringLiteral("Notify Match Complete: "), rule->Subject);
    }
}

// ----------------------------------------------------------------------------------
// TZorvNotifyList

TZorvNotifyList::TZorvNotifyList(QObject* owner) : QObject(owner), m_settings(std::make_unique<TIniMemo>()) {}

TZorvNotifyList::~TZorvNotifyList()
{
    if (g_notifyList == this)
        g_notifyList = nullptr;
}

void TZorvNotifyList::ProcessRecord(bool JustPosted)
{
    Matched.clear();
    if (!CommonNotify)
        return;
    CommonNotify->SetTable(Table);
    CommonNotify->FindMatches(Matched, JustPosted);
    if (Matched.isEmpty())
        return;

    SentAddresses.clear();
    auto alreadySent = [this](const QString& address) {
        return IndexOfText(SentAddresses, address) >= 0;
    };
    // The user who saved is given no message about his own save.
    {
        QString name = CurrentUser;
        QString address = CurrentUser;
        if (OnAddAddress)
            OnAddAddress(name, address);
        if (!address.isEmpty())
            SentAddresses.append(address);
    }
    for (TZorvNotify* rule : Matched) {
        rule->Addresses.clear();
        for (const QString& entry : rule->Recipients) {
            QString name = entry;
            QString address = entry;
            if (OnAddAddress)
                OnAddAddress(name, address);
            if (rule->OptedOut.contains(name.toLower()))
                continue;
            address = address.toLower();
            if (address.isEmpty()) {
                WriteTrace(QStringLiteral("Notify"), QStringLiteral("No email address for: ") + entry);
                continue;
            }
            if (alreadySent(address))
                continue;
            SentAddresses.append(address);
            rule->Addresses.append(address);
        }
    }
    Failures.clear();
    for (TZorvNotify* rule : Matched) {
        if (rule->Addresses.isEmpty()) {
            WriteTrace(QStringLiteral("Notify"), QStringLiteral("Skipped - no recipients"));
            continue;
        }
        if (!SendMail)
            continue;
        // One rule's failed message must not cost the other rules theirs: each failure is
        // traced and all of them are reported once every rule had its turn.
        try {
            SendMail(rule);
        } catch (const Exception& e) {
            WriteTrace(QStringLiteral("Notify"), QStringLiteral("Send failed: %1: %2").arg(rule->Subject, e.Message()));
            Failures << QStringLiteral("%1: %2").arg(rule->Subject, e.Message());
        }
    }
    if (!Failures.isEmpty())
        throw ENotifyError(QStringLiteral("Unable to send mail.\r\r") + Failures.join(QStringLiteral("\r")));
}

TZorvNotifications* CommonNotifications()
{
    return g_notifications;
}

void SetCommonNotifications(TZorvNotifications* Notifications)
{
    g_notifications = Notifications;
}

TZorvNotifyList* ZorvNotifyList()
{
    return g_notifyList;
}

void SetZorvNotifyList(TZorvNotifyList* NotifyList)
{
    g_notifyList = NotifyList;
}
