// The database engine environment: is the engine there and recent enough, its
// configuration entries, the end-of-run clean-up of the session's control files, which
// engine errors mean the engine itself is broken, the network user name and the users
// holding locks on a table.
//
// The engine is the program's dataset layer on Qt SQL: local databases on the QSQLITE
// driver (the SQLite library is the engine library whose version is checked), SQL
// servers on QODBC. "Installed" means the QSQLITE driver can be loaded; the engine
// directory is the folder of Qt's SQL drivers.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class TTable;

// Version of the engine (the Qt SQL runtime: major * 100 + minor) and its interface
// level (the same number); 0 until ReadBDEVersion ran.
extern int EngineVersion;
extern int EngineInterfaceLevel;
// Folder of the engine's drivers, with a trailing "/"; empty until read.
extern QString EngineDirectory;
// Version of the engine library (the SQLite library) as dotted text ("3.40.1"); "0.0.0.0"
// when it could not be read.
extern QString EngineLibraryVersion;
// Start-up failure kind shared with the start-up code: 3 when the engine is missing.
extern int StartupFailureKind;

// A four-part library version, compared part by part.
struct TEngineLibraryVersion
{
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
    bool IsZero() const { return Major == 0 && Minor == 0 && Release == 0 && Build == 0; }
    // -1, 0 or 1.
    int Compare(const TEngineLibraryVersion& other) const;
};
// The version read with the library version text (all zero when not read).
extern TEngineLibraryVersion EngineLibraryFileVersion;
// The oldest engine library the dataset layer works with.
extern const TEngineLibraryVersion RequiredEngineLibraryVersion;

// The four engine error codes that stop the program.
constexpr int FatalEngineErrorCodes[4] = {0x2F01, 0x2108, 0x2109, 0x220B};

// Reads the engine version and interface level, the engine directory and the library
// version. A missing engine (no QSQLITE driver) sets StartupFailureKind to 3, clears the
// library version and keeps the engine version; nothing is raised.
void ReadBDEVersion();
// Reads the version first when it was never read. True when the engine version is below
// 500, or 500 with an interface level below 500, or, when the library version could be
// read, when it is below RequiredEngineLibraryVersion.
bool IsEngineTooOld();
// Start-up settings of the engine's configuration: with LocalShare "\SYSTEM\INIT\;LOCAL
// SHARE" := "TRUE"; with Oracle "\DRIVERS\ORACLE\INIT\;VENDOR INIT" := "OCI.DLL" and then
// "\DRIVERS\ORACLE\INIT\;DLL32" := "SQLORA8.DLL". Errors of those settings are ignored.
// Raises Exception("Database engine not installed.") (StartupFailureKind 3) when the
// engine is missing.
void ConfigureDatabaseEngine(bool LocalShare, bool Oracle);
// Sets one entry of the engine configuration: PathAndEntry is "<record path>;<entry>".
// Raises EDatabaseError "Invalid parameter passed to function.  There must be a
// semi-colon delimited sting passed" without a ";", and "<PathAndEntry> entry was not
// found in configuration file" when the record has no such entry.
// The configuration is kept in EngineConfigFileName(); the dataset layer always shares
// local tables between programs, so these entries are recorded, not acted upon.
void SetEngineConfigValue(const QString& PathAndEntry, const QString& Value);
// The engine configuration file, INI text with one section per record path and one key
// per entry (default: "VeskEngine.cfg" in the user's configuration folder under
// "Zorvane"; made with the records above when missing); tests point it elsewhere.
QString EngineConfigFileName();
void SetEngineConfigFileName(const QString& FileName);

// True for the four codes of FatalEngineErrorCodes.
bool IsFatalDatabaseError(int ErrorCode);
// End-of-run clean-up of the default session's control files: with CloseSession the
// session is closed and its network control directory cleared; then the lock-control
// files of the network control directory, and ExtraFile (relative to it) when not blank,
// are removed (DeleteSessionFile); last the directory is set on the session again.
// Only registrations of programs that no longer run are removed: a live program's locks,
// database files and journals are never touched. Traces category "DeleteNetFiles";
// errors are swallowed.
void DeleteNetFiles(const QString& ExtraFile, bool CloseSession);
// Deletes Directory/FileName when it exists, tracing "DeleteSessionFile" with
// "Delete File: <path>" or "Delete File Failed: <path>". The engine's lock-control file
// names ("pdoxusrs.net", "pdoxusrs.lck", "paradox.lck") stand for the lock area of the
// directory: only stale registrations there are removed. Database files, their
// journals and the lock area itself are never deleted.
void DeleteSessionFile(const QString& Directory, const QString& FileName);
// Raises Exception("Initialization Error: Cannot Access directory: \r :<path>\rMake sure
// that the path is correct and your server is available.\rThe program cannot
// continue.") ("file" for a file) when the directory (file) does not exist.
void VerifyPathExists(const QString& Path, bool IsDirectory);
// The session's network user name (the process's login name unless set), upper case.
QString GetNetworkUserName();
// List := the users holding locks on the table (refreshed first when open), upper case,
// in order of first appearance, each with the number of its locks. AllUsers false leaves
// out this program's own locks; AllLockTypes false lists only locks that keep others from
// writing.
void GetLockingUsers(TTable& Table, QList<QPair<QString, int>>& List, bool AllUsers, bool AllLockTypes);
