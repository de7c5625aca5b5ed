// What the lower layers need of the application shell: the program-wide values the
// start-up sets, the hooks through which lower code reaches objects of higher layers, the
// one table-opening routine, and the lookup-table access check. The shell fills the
// values and installs the hooks during start-up; until then every hook is unset and the
// routines below fall back as their comments say.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QObject;
class QWidget;
class TDataSet;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TVeskUserOptions;
class TZorvLookupCache;
class TZorvPermission;

// ---------------------------------------------------------------------------------
// Values set by the start-up.

// The attachment folder: the server directory followed by "Attach" and a separator.
extern QString AttachFolder;
// The system INI "VeskSys.ini" of the server directory (file back end); freed by
// FreeAppGlobals.
extern TIniMemo* SystemIniMemo;
// The default column list of the work-request list; freed by FreeAppGlobals.
extern QStringList* DefaultColumnList;
// The full path of the shared default tab-settings file "Default.zvp".
extern QString DefaultTabSettingsFile;
// The start-up values of the main program, read by many windows.
struct TStartupValues
{
    QString ProgramDir;       // the program file's folder, no trailing separator
    QString ServerDir;        // "/P", the program's "Vesk.ini" [Settings] ServerPath (ProgramSettingsFile), or the embedded default
    bool ServerDirGiven = false; // "/P" named the server directory
    QString SystemIniFile;    // "/File", a bare argument, or "VeskSys.ini" in the server directory
    bool UseSQL = false;      // [Settings] UseSQL or "/Sql"
    int DatabaseLevel = 0;    // [Settings] DatabaseLevel
    QString DatabaseDir;
    QString LogDir, LookupsDir; // level 0 only
    QString WebDir;           // "VeskWeb" of the server directory
    QString TemplateDir;      // the detail templates: "Template/" of the server directory, else the installed ones
    QString HelpFile;
    bool MailEnabled = true;
    QString PrivateDir;       // the user's own folder under TEMP
    QString TraceFile;
    QString NetFileDir;       // the network locking directory
    bool StartupFinished = false; // set by the main window when it is complete
    int HaltStage = 0;
    bool HideSplash = false, SplashNormal = false;
    bool Trace = false, TraceToFile = false;
};
extern TStartupValues StartupValues;

// The column names the change-history writer uses: the date, request, user and memo
// fields of the change rows, in their SQL name form.
struct TChangeTableFieldNames
{
    QString DateField;
    QString RequestField;
    QString UserField;
    QString MemoField;
};
extern TChangeTableFieldNames ChangeTableFieldNames;
// The logged-in user's permission group (set by the login); not owned.
extern TZorvPermission* ProgramPermission;
// The start-up host's read-only Log table the change poll reads (and the logins are
// recorded against); not owned, null until the start-up set it.
extern TFilterTable* ChangePollTable;
// The current user's options (created by the start-up, loaded by the login); not owned.
extern TVeskUserOptions* ProgramUserOptions;

// ---------------------------------------------------------------------------------
// Routines.

// Opens a table (or filtered table) of the main data database; true when it is open
// afterwards (at once when it already is). Sets the database name (the table name
// upper-cased on ORACLE), recreates the fields, shows "Opening <name>", opens, clears the
// required flags and sets the display labels; traces "Open Start"/"Open Done" while the
// trace window exists.
//  - An out-of-date index (12034, local database), or a local table found damaged while
//    opening: when the index check fails (CheckTableIndexes: the repair question, or that
//    the database file is damaged) the result is false.
//  - A lock-area failure (11265..11270), once per program run: the registrations of
//    crashed programs are removed from the lock areas (traced "Attempt Delete") and the
//    open is retried. No database or journal file is ever deleted.
//  - Any other database error: traced "Database Error" with the code in hexadecimal,
//    shown in "Cannot Open Database" ("Cannot open Table." and the message) unless the
//    program is closing down or the code is 15879 or 15880, and raised again.
//  - Other exceptions are traced while the trace window exists and raised again.
bool OpenTableWithRepair(TDataSet* Table);
// True when the table's indexes are usable: always on an SQL database; locally when the
// engine's check of the table finds nothing. On false the user was told, once per program
// run: the repair question (AskRepairDatabase) when a rebuild can repair the table (its
// rows still read), else that the database file is damaged (ReportDamagedDatabase). Once
// told, later checks answer false at once: the program is closing.
bool CheckTableIndexes(TDataSet* Table);
// Traces "Database Error" and says in "Cannot Open Database" that the database file is
// damaged beyond repair (the file and the engine's complaint); the program is told to quit.
void ReportDamagedDatabase(const QString& File, const QString& Problem);
// Traces "Index Database Error", asks "Would you like to repair the errors?" in
// "Cannot Open Database"; Yes starts the database utility on page 2 with "/Repair"; in
// both cases the program is told to quit.
void AskRepairDatabase(const QString& TableName, const QString& Message);
// For tests: forget that the lock clean-up already ran in this program, and that the
// user was told of a damaged database.
void ResetOpenRetryFlag();

// True when the current user's permission-group level (ProgramPermission) reaches the
// table's access level held by the program's lookup cache (made by CreateLookupCache on
// the data database when missing). False without a permission object, or without a lookup
// cache and an open data database. Never raises.
bool CanUseLookupTable(const QString& LookupName);

// When Window owns a component of that name, its hint becomes Hint (an action's status
// tip and tool tip, a widget's tool tip and status tip); a missing one is skipped.
void SetComponentHint(QObject* Window, const QString& Name, const QString& Hint, int Ignored);
// The action of that name owned by Window (null when none); it gets the hint and, when
// given, the click handler.
QAction* HookMenuItem(QObject* Ignored, QObject* Window, const QString& Name,
                      const std::function<void()>& Handler, const QString& Hint);
