// Notification rules: the database's one ordered list of rules, each a condition on the
// work-request table with a subject, body, recipients, template and flags; the per-user
// switches; and the evaluator that turns one saved request into the recipients of each
// matching rule.
//
// Storage in the system INI:
//   [Notify]   Count (blank without rules), Enabled ("1"/"0"), Updated (day number with
//              "."), Active (read only)
//   [Notify<n>] ID, Subject (with one "'" appended, so trailing blanks survive), Body,
//              MailTo, AddTitle, Template, Attach, Importance; the conditions in
//              "Notify<n>:Filters" and "Notify<n>:Filters.Detail"
//   [Templates] NotifyTemplate, NotifyAttach (defaults of new rules)
// Storage in a user's settings memo: [Notify] Active ("0": no notifications at all) and
// one key per rule ID ("-1": the user switched that rule off).
#pragma once

#include "platform/core/datetime.h"
#include "platform/core/exception.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTreeWidgetItem;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TZorvNotify;

// Defaults of new rules, read by ReadNotifyTemplateSettings: "Default.htm" and false.
extern QString NotifyTemplate;
extern bool NotifyAttach;

// A new rule ID: the current date and time as the float-to-text conversion writes it,
// moved on by a few microseconds when the clock has not advanced since the last ID, so
// that IDs made in one instant differ.
QString NewNotifyID();
// Reads [Templates] NotifyTemplate (default "Default.htm") and NotifyAttach (default
// false) into the two globals.
void ReadNotifyTemplateSettings(TIniMemo* Memo);
// Index of the first entry equal to Text ignoring case; -1 when none.
int IndexOfText(const QStringList& Strings, const QString& Text);

// Messages of a save that could not be sent; the text names each failed rule and why.
class ENotifyError : public Exception
{
public:
    using Exception::Exception;
};

using TZorvNotifyItemEvent = std::function<void(QTreeWidgetItem* Item, TZorvNotify* Notify)>;
using TZorvAddressEvent = std::function<void(QString& Name, QString& Address)>;
using TZorvSendMailEvent = std::function<void(TZorvNotify* Notify)>;

// One rule. It owns its lists and its condition list.
class TZorvNotify : public QObject
{
    Q_OBJECT
public:
    // ID from NewNotifyID, Enabled true, then SetDefaults.
    explicit TZorvNotify(QObject* owner = nullptr);
    ~TZorvNotify() override;

    // Clears the conditions, Subject and Body; Template := NotifyTemplate, Attach :=
    // NotifyAttach, Importance := 1, AddTitle := false.
    void SetDefaults();
    // Copies ID, Enabled, Subject, Body, MailTo (and so Recipients), AddTitle, Template,
    // Attach, Importance and the conditions; not Addresses or OptedOut.
    void Assign(const TZorvNotify& Source);

    QString MailTo() const { return m_mailTo; }
    // Stores MailTo and splits it into Recipients at ";" and line breaks.
    void SetMailTo(const QString& Text);

    // Reads the rule's keys from the section (defaults: a new ID when the stored one is
    // empty, AddTitle true, Template NotifyTemplate, Attach NotifyAttach, Importance 1)
    // and its conditions; one trailing "'" of the subject is removed.
    void LoadFromIniMemo(TIniMemo* Memo, const QString& Section);
    // Erases the section, writes ID, Subject + "'", Body, MailTo, AddTitle, Template,
    // Attach and Importance in that order, then the conditions.
    void SaveToIniMemo(TIniMemo* Memo, const QString& Section) const;

    // Enabled := not [Notify] <ID> of the user's memo (default false).
    void LoadDisabledFlag(TIniMemo* Memo);
    // Writes [Notify] <ID> = true when Enabled is false; nothing otherwise.
    void SaveDisabledFlag(TIniMemo* Memo) const;
    // [Notify] <ID> of a user's settings memo, default false: true when that user
    // switched this rule off.
    bool IsDisabledBy(TIniMemo* Memo) const;

    QString ID;
    QString Subject;
    QString Body;
    QStringList Recipients;
    bool AddTitle = false;
    QString Template;
    bool Attach = false;
    int Importance = 1;
    // The current user's switch for this rule.
    bool Enabled = true;
    std::unique_ptr<TFilterList> Conditions;
    // Addresses collected for the record being processed.
    QStringList Addresses;
    // Lower-case login IDs of users who receive nothing from this rule.
    QStringList OptedOut;

private:
    QString m_mailTo;
};

// The rule set.
class TZorvNotifications : public QObject
{
    Q_OBJECT
public:
    explicit TZorvNotifications(QObject* owner = nullptr);
    ~TZorvNotifications() override;

    int Count() const { return int(m_rules.size()); }
    // The rule at Index (from 0).
    TZorvNotify* GetNotify(int Index) const { return m_rules.value(Index); }
    // A new rule owned by the set, appended.
    TZorvNotify* AddNotify();
    // Frees all rules.
    void Clear();

    // Clear; one rule per section Notify1..Notify<Count> in order; Active :=
    // ReadActive; Enabled := [Notify] Enabled (default false).
    void LoadFromIniMemo(TIniMemo* Memo);
    // Erases the stored rule sections (EraseRuleSections), writes Count when there is a
    // rule and each rule to Notify1, Notify2, ... in list order, then [Notify] Enabled.
    void SaveToIniMemo(TIniMemo* Memo);
    // Erases Notify1..Notify<stored Count> with their condition sections and blanks Count.
    void EraseRuleSections(TIniMemo* Memo);
    // [Notify] Active, default true.
    static bool ReadActive(TIniMemo* Memo);
    // Each rule's LoadDisabledFlag, then Active := ReadActive; returns Active.
    bool LoadDisabledFlags(TIniMemo* Memo);
    // When Active is false writes only [Notify] Active = false; otherwise erases [Notify]
    // and writes each rule's switch.
    void SaveDisabledFlags(TIniMemo* Memo);
    // Number of rules whose Enabled is set.
    int EnabledCount() const;

    // Writes Updated as [Notify] Updated.
    void WriteUpdated(TIniMemo* Memo);
    // Refreshes the memo from its file and returns [Notify] Updated (0 when missing).
    static TDateTime ReadUpdated(TIniMemo* Memo);
    // Writes ReadUpdated + 0.000001, so every running copy sees a changed stamp.
    void MarkUpdated(TIniMemo* Memo);

    // Removes the lower-cased name from every rule's OptedOut; an empty name empties
    // every OptedOut.
    void RemoveOptOut(const QString& Name);

    TFilterTable* Table() const { return m_table; }
    // Stores the table and binds every rule's conditions to it, with the table's own
    // filter list's field-name map and evaluation hooks, so that conditions evaluate
    // exactly like a view filter on that table.
    void SetTable(TFilterTable* Table);
    // Result := the rules whose conditions the table's current record meets, in order.
    // The record is read again first (it is evaluated as stored), unless it is being
    // edited, or JustPosted says the table's own post has just read it back and no rule
    // reads a calculated or lookup field.
    void FindMatches(QList<TZorvNotify*>& Result, bool JustPosted = false);

    // The current user receives notifications.
    bool Active = true;
    // Notifications are sent at all ([Notify] Enabled of the system INI).
    bool Enabled = false;
    // The change stamp of the rule set as last loaded.
    TDateTime Updated = 0;
    // The stamp of the last reload of every user's switches (read and written by the
    // reload routine only).
    TDateTime LastReload = 0;
    // True once the users' switches were loaded; the first reload runs also when the
    // shared stamp was never written (0).
    bool UserSwitchesLoaded = false;
    TZorvNotifyItemEvent OnAddListViewItem;

private:
    // Some rule reads a calculated or lookup field, or conditions of the table's own.
    bool ReadsWorkedOutFields();

    QList<TZorvNotify*> m_rules;
    TFilterTable* m_table = nullptr;
};

// The evaluator: turns the saved request into the recipients of each matching rule.
class TZorvNotifyList : public QObject
{
    Q_OBJECT
public:
    explicit TZorvNotifyList(QObject* owner = nullptr);
    ~TZorvNotifyList() override;

    // Finds the matching rules for Table's current record; collects each rule's
    // addresses (OnAddAddress resolves entries; opted-out users, empty addresses and
    // addresses already given a message in this run, the saving user's own included, are
    // skipped; an entry without address is traced) and fires SendMail for each matching
    // rule in order, or traces "Notify" / "Skipped - no recipients" for a rule left
    // without addresses. A rule whose SendMail fails is traced and the others still run;
    // afterwards ENotifyError names every failure (also kept in Failures). JustPosted:
    // the record is the row the table's post has just read back (see FindMatches).
    void ProcessRecord(bool JustPosted = false);

    TZorvNotifications* CommonNotify = nullptr;
    TZorvAddressEvent OnAddAddress;
    TZorvSendMailEvent SendMail;
    TFilterTable* Table = nullptr;
    QString CurrentUser;
    // Rules matched in the last run (not owned) and the addresses given a message.
    QList<TZorvNotify*> Matched;
    QStringList SentAddresses;
    // "subject: reason" of each rule whose message failed in the last run.
    QStringList Failures;
    // User names (sorted, duplicates ignored) kept by the reload of the users' switches.
    QStringList UserNames;
    // Reads one user's settings memo at a time (memo back end, no field until set).
    TIniMemo* SettingsReader() const { return m_settings.get(); }

private:
    std::unique_ptr<TIniMemo> m_settings;
};

// The program's rule set and evaluator (on the start-up host), or null.
TZorvNotifications* CommonNotifications();
void SetCommonNotifications(TZorvNotifications* Notifications);
TZorvNotifyList* ZorvNotifyList();
void SetZorvNotifyList(TZorvNotifyList* NotifyList);
