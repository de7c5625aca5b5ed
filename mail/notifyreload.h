// Reloading every user's notification switches after another desktop changed the shared
// notification rules: the rule set is read again from the system INI and each active
// user's settings memo adds the user to the opted-out users of the rules he switched off.
#pragma once

class TField;
class TIniMemo;
class TTable;
class TZorvNotifications;
class TZorvNotifyList;

// Does nothing while the shared stamp ([Notify] Updated) equals the stamp of the last
// reload. The first reload of a rule set always runs, also when no stamp was ever stored.
// The People table's range and current row are put back afterwards.
void ReloadUserNotifications(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList,
                             TIniMemo* SystemIni, TTable* PeopleTable);
// The step for the People row the two fields belong to.
void ReloadUserOptOuts(TZorvNotifications* Notifications, TZorvNotifyList* NotifyList,
                       TField* ProfileTypeField, TField* SettingsField);
