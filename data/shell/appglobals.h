// The program-wide objects of the main program (registry settings, the user's settings
// memo, the list of requests changed by others, the program-wide extra filters) and the
// routines many windows share: which table or field something is, finding lookup rows
// under the inactive flag, a user's profile, the request window's caption and opening a
// table by name.
#pragma once

#include "platform/db/dbtypes.h"

#include <QList>
#include <functional>
#include <QString>

class QObject;
class QWidget;
class TDataSet;
class TField;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TRegIniFile;
class TTable;
class TZorvTableCache;

// "Zorvane Vesk".
extern const QString ApplicationTitle;

// The application record: the maker's name, two further texts, and the registry settings.
struct TAppInformation
{
    QString Maker;
    QString Product;
    QString Version;
    TRegIniFile* RegistrySettings = nullptr;
};
extern TAppInformation appInformation;

// The logged-in user; its LoginID is the current login of the services objects, read at
// every use so that a re-login is seen at once.
struct TLoginInformation
{
    QString LoginID;
    QString UserName;
    QString NetUser;
    QString GroupName;
    QString ProfileName;
    QString DefaultProject;
    // Low four bits of People "_Profile_Type": 1 shared default file, 2 private, 3 own file.
    int ProfileType = 1;
    bool LoginDone = false;
    bool LoggedIn = false;
    // The user's [Templates] and [Mail] sections override the shared ones.
    bool TemplatesPrivate = false;
    bool MailPrivate = false;
    // The start-up host's People table (not owned).
    TFilterTable* People = nullptr;
};
extern TLoginInformation loginInformation;

// The two refresh switches read by the start-up timer and the main and request windows;
// both start true.
extern bool RefreshListWindows;
extern bool RefreshRequestWindow;

// Per-desktop settings on "Software\Zorvane\Vesk" (also appInformation.RegistrySettings).
extern TRegIniFile* RegistrySettings;
// The logged-in user's settings memo (memo back end); the login points MemoField at the
// user's People "_Settings" field.
extern TIniMemo* UserSettings;
// IDs of requests other users changed, filled by the change poll.
extern QList<int>* ChangedRecords;
// The change number the change poll continues from.
extern int LastChangeNumber;
// The program-wide extra filters (a merged list).
extern TFilterList* ProgramExtraFilters;
// The window whose closing ends the program (set by the shell); FreeAppGlobals acts only
// for it.
extern QObject* ApplicationMainForm;

// Hints of the list status of the main window.
extern const QString hntNotSorted;      // "Not Sorted|"
extern const QString hntSorted;         // "Sorted|"
extern const QString hntFiltered;       // "Filtered|"
extern const QString hntNotFiltered;    // "Not Filtered|"
extern const QString hntRecordCount;    // "Number of Records|"
extern const QString hntFilteredCount;  // "Number of Records after Filtering|"
// Hint of the toolbar-size command.
extern const QString hntToolBarSize;    // "Sets the toolbar to large or standard buttons"

// Sets the refresh switches, the application title, the maker's name and the hint timing
// (pause 400 ms, hide after 10,000 ms); creates RegistrySettings, ChangedRecords,
// UserSettings and ProgramExtraFilters (which the work-request services give as the
// extra filters of a Log dataset). Returns true.
bool CreateAppGlobals();
// When [Settings] ForceFourDigitYear (default true) is set and the short date format has
// no "yyyy": every "yyy" becomes "yyyy" when it has "yyy", else every "yy".
void ApplyFourDigitYear(TIniMemo* SystemIni);
// Only for the application's main form: frees RegistrySettings, the system INI memo, the
// default column list, ProgramExtraFilters, ChangedRecords and UserSettings (each set to
// null), then the data database object when nothing owns it.
void FreeAppGlobals(QObject* Form);
// Sets the window icon of Control from the program's resources (":/icons/<name>.png" or
// ".ico") when such a resource exists.
void LoadIconResource(QObject* Control, const QString& ResourceName);
// Quits the program at once unless it is already closing down: through the program's host
// (platform/ui/hostservices.h) when there is one, else the process ends.
void HaltUnlessTerminating();

// Table and field tests (ignoring case).
bool IsPeopleTable(const TTable* Table);
bool IsLookupsTable(const TTable* FilterTable);
// A TTable named Log, or a filter query whose filtered table is named Log.
bool IsLogTable(const TDataSet* DataSet);
bool IsTimeDateField(const QString& Name);
bool IsLogSchemaField(const QString& Name);
// The registered kind of the field (TZorvTables::GetFieldType).
TFieldType EffectiveFieldType(const TField* Field);

// The registered primary key of the table when UseKey, else empty.
QString GetKeyFields(const TTable* Table, bool UseKey);
// IndexFieldNames := GetKeyFields unless already equal (ignoring case).
void SetKeyIndex(TTable* Table, bool UseKey);
// "_Inactive;" + the registered primary key.
QString InactiveKeyFields(const TTable* Table);
void UseInactiveKeyIndex(TTable* Table);
bool UsesInactiveKeyIndex(const TTable* FilterTable);
// FindKey of the lookup row of Key on the inactive key index: on the shared Lookups table
// (inactive value, lower-case lookup name, Key), else (inactive value, Key). An empty
// InactiveText tries a null flag, and on an own table then 0.
bool FindLookupRow(TTable* Table, TZorvTableCache* TableCache, const QString& Key, const QString& InactiveText);
// UseInactiveKeyIndex, cancel any range, then FindLookupRow with "1", "0" and empty.
bool LocateLookupValue(TTable* Table, TZorvTableCache* TableCache, const QString& Key);

// A People row's profile: nothing without a "_Profile" field; else ProfileName :=
// "_Profile", ProfileType := "_Profile_Type" & 15; an empty name or the shared
// "Default.zvp" gives type 1; type 1 names "Default", type 2 "Private".
void GetUserProfile(const TDataSet* PeopleRow, int& ProfileType, QString& ProfileName);
// "New Work Request" while inserting, else "_ID" + two blanks + "_Title".
QString RequestCaption(const TDataSet* LogTable);
// A table owned by the filter table's owner, on its database and session, opened. Null
// when the table does not exist (traced "CreateAndOpenTable DBError"); other errors pass.
TTable* CreateAndOpenTable(const QString& TableName, TFilterTable* FilterTable);
TTable* OpenSysInfoTable(TFilterTable* FilterTable);
