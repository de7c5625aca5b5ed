/*
 * Rebuilds the opted-out users of the notification rules from the database when the stored stamp
 * has moved. The first function reads the rules, then walks the active People rows and hands the
 * same two field objects to the second for each row. Both write into the one rule set they are
 * given.
 */
#include "mail/notifyreload.h"

#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/appglobals.h"
#include "mail/notifications.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <memory>

namespace {

constexpr int NotifyProfileBit = 0x8000;

} // namespace

void ReloadUserNotifications(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList,
                             TIniMemo* SystemIni, TTable* PeopleTable)
{
    if (!Notifications || !SystemIni)
        return;
    const TDateTime stamp = TZorvNotifications::ReadUpdated(SystemIni);
    if (Notifications->UserSwitchesLoaded && stamp == Notifications->LastReload)
        return;
    Notifications->LoadFromIniMemo(SystemIni);
    if (NotifyList)
        NotifyList->UserNames.clear();
    Notifications->RemoveOptOut(QString());
    if (PeopleTable) {
        // The walk runs on a table of its own, so the caller's range and current row stay
        // as they were.
        auto people = std::make_unique<TTable>();
        people->SetSessionName(PeopleTable->SessionName());
        people->SetDatabaseName(PeopleTable->DatabaseName());
        people->SetTableName(PeopleTable->TableName());
        people->Open();
        // The index is chosen before the range, because the range is applied to the active index's
        // key: here the rows whose inactive value is 0.
        UseInactiveKeyIndex(people.get());
        people->SetRange({0}, {0});
        TField* profileType = people->FieldByName(fn_Profile_Type);
        TField* settings = people->FieldByName(fn_Settings);
        for (people->First(); !people->Eof(); people->Next())
            ReloadUserOptOuts(Notifications, NotifyList, profileType, settings);
        people->Close();
    }
    // Written last, so an exception during the walk leaves the old stamp and the next call reloads
    // again.
    Notifications->LastReload = stamp;
    Notifications->UserSwitchesLoaded = true;
}

void ReloadUserOptOuts(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList,
                       TField* ProfileTypeField, TField* SettingsField)
{
    TDataSet* row = SettingsField->DataSet();
    const QString user = row->Fields(0)->AsString().toLower();
    Notifications->RemoveOptOut(user);
    TIniMemo ownReader;
    TIniMemo* memo = NotifyList ? NotifyList->SettingsReader() : &ownReader;
    memo->MemoField = SettingsField;
    // A profile of 0x8001 passes, 0x0001 does not: that user gets no opt-outs and his memo is not
    // loaded.
    if ((ProfileTypeField->AsInteger() & NotifyProfileBit) == 0)
        return;
    memo->Load();
    // A missing entry counts as active; a stored false opts the user out of every rule.
    const bool active = memo->ReadBool(QStringLiteral("Notify"), QStringLiteral("Active"), true);
    for (int i = 0; i < Notifications->Count(); ++i) {
        TZorvNotify* rule = Notifications->GetNotify(i);
        if (!active || rule->IsDisabledBy(memo))
            rule->OptedOut << user;
    }
}
