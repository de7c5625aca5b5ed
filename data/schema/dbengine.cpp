/*
 * Finds out whether Qt's SQLite driver can be loaded and which versions are in use, and keeps the
 * findings in globals shared with the start-up code. ReadBDEVersion fills those globals and
 * IsEngineTooOld judges them, reading them first when that has not happened yet. The configuration
 * functions edit an INI file through TIniMemo and create it with its known entries when it is
 * missing. The clean-up functions work on the network control directory of the default session,
 * where DeleteNetFiles decides what goes and DeleteSessionFile decides how. The remaining
 * functions check a path, name the user and count locks per user.
 */
#include "data/schema/dbengine.h"

#include "data/inimemo.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

// Zero doubles as "not read yet": IsEngineTooOld calls ReadBDEVersion when it finds 0 here.
int EngineVersion = 0;
int EngineInterfaceLevel = 0;
QString EngineDirectory;
QString EngineLibraryVersion;
int StartupFailureKind = 0;
TEngineLibraryVersion EngineLibraryFileVersion;
const TEngineLibraryVersion RequiredEngineLibraryVersion{3, 24, 0, 0};

namespace {

const QString EngineDriver = QStringLiteral("QSQLITE");
// Empty means the default location, which EngineConfigFileName works out on each call.
QString g_configFileName;

int VersionPart(const QStringList& parts, int i)
{
    // A missing part counts as 0, and so does one that is not a number: "3.40.1" yields 3, 40, 1
    // and 0.
    return i < parts.size() ? parts.at(i).toInt() : 0;
}

// The engine's "registry key": the local driver must be loadable.
void CheckEngineInstalled()
{
    if (QSqlDatabase::isDriverAvailable(EngineDriver))
        return;
    // Set before the throw because ReadBDEVersion swallows the exception; this value is then what
    // still tells the start-up code that the driver is missing.
    StartupFailureKind = 3;
    throw Exception(QStringLiteral("Database engine not installed."));
}

// Version of the SQLite library the local driver runs on.
QString ReadLibraryVersion()
{
    // The random suffix keeps this connection from replacing one already registered under the same
    // name.
    const QString name = QStringLiteral("vesk-engine-version-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString version;
    {
        // The connection and its query live in a block of their own so that both are destroyed
        // before removeDatabase; Qt warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(EngineDriver, name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select sqlite_version()")) && q.next())
                version = q.value(0).toString();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}

// Writes the three entries that ConfigureDatabaseEngine sets, because SetEngineConfigValue refuses
// an entry it does not find. An existing file is left as it is, even when it lacks one of them.
void EnsureConfigFile(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    TIniMemo config(fileName);
    config.WriteString(QStringLiteral("\\SYSTEM\\INIT\\"), QStringLiteral("LOCAL SHARE"), QStringLiteral("FALSE"));
    config.WriteString(QStringLiteral("\\DRIVERS\\ORACLE\\INIT\\"), QStringLiteral("VENDOR INIT"), QString());
    config.WriteString(QStringLiteral("\\DRIVERS\\ORACLE\\INIT\\"), QStringLiteral("DLL32"), QString());
}

bool IsLockControlFile(const QString& name)
{
    static const QStringList names{QStringLiteral("pdoxusrs.net"), QStringLiteral("pdoxusrs.lck"),
                                   QStringLiteral("paradox.lck")};
    return names.contains(name, Qt::CaseInsensitive);
}

// Files the engine keeps its data and its locks in: never deleted from here.
bool IsEngineDataFile(const QString& name)
{
    // The database name is matched as a prefix, so files whose names merely extend it are kept as
    // well.
    const QString base = QLatin1String(LocalDatabaseFileName);
    return name.compare(QLatin1String(LockAreaFolderName), Qt::CaseInsensitive) == 0
           || name.startsWith(base, Qt::CaseInsensitive) || name.endsWith(QStringLiteral("-journal"))
           || name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-shm"));
}

} // namespace

int TEngineLibraryVersion::Compare(const TEngineLibraryVersion& other) const
{
    const int a[4] = {Major, Minor, Release, Build};
    const int b[4] = {other.Major, other.Minor, other.Release, other.Build};
    for (int i = 0; i < 4; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void ReadBDEVersion()
{
    const QStringList qt = QString::fromLatin1(qVersion()).split(QLatin1Char('.'));
    // "6.5.3" gives 605. This is set before the try block, so it stays valid when the driver is
    // missing and IsEngineTooOld does not read again.
    EngineVersion = VersionPart(qt, 0) * 100 + VersionPart(qt, 1);
    EngineInterfaceLevel = EngineVersion;
    try {
        CheckEngineInstalled();
        QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers");
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        // Stored before the library is queried, so the directory is known even when the version
        // cannot be read. A missing driver throws earlier and leaves the directory unchanged.
        EngineDirectory = dir;
        const QString text = ReadLibraryVersion();
        const QStringList parts = text.split(QLatin1Char('.'));
        if (text.isEmpty())
            throw Exception(QStringLiteral("engine library version not readable"));
        EngineLibraryFileVersion = {VersionPart(parts, 0), VersionPart(parts, 1), VersionPart(parts, 2),
                                    VersionPart(parts, 3)};
        EngineLibraryVersion = text;
    } catch (const Exception& e) {
        // An unreadable version reads as 0.0.0.0, which the version check then reports
        // as too old: the user learns of it there.
        TraceIgnored(QStringLiteral("Engine Version"), e);
        EngineLibraryFileVersion = TEngineLibraryVersion();
        EngineLibraryVersion = QStringLiteral("0.0.0.0");
    }
}

bool IsEngineTooOld()
{
    if (EngineVersion == 0)
        ReadBDEVersion();
    if (EngineVersion < 500 || (EngineVersion == 500 && EngineInterfaceLevel < 500))
        return true;
    if (!EngineLibraryFileVersion.IsZero() && EngineLibraryFileVersion.Compare(RequiredEngineLibraryVersion) < 0)
        return true;
    return false;
}

QString EngineConfigFileName()
{
    if (!g_configFileName.isEmpty())
        return g_configFileName;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Zorvane/VeskEngine.cfg");
}

// An empty name brings back the default location.
void SetEngineConfigFileName(const QString& FileName)
{
    g_configFileName = FileName;
}

void ConfigureDatabaseEngine(bool LocalShare, bool Oracle)
{
    // Stands outside the try blocks so that a missing engine reaches the caller, while failed
    // settings are only traced.
    CheckEngineInstalled();
    if (LocalShare) {
        try {
            SetEngineConfigValue(QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE"), QStringLiteral("TRUE"));
        } catch (const Exception& e) {
            // The settings are advice to the engine; a configuration that cannot be
            // written leaves the defaults, which still work.
            TraceIgnored(QStringLiteral("Engine Config"), e);
        }
    }
    if (Oracle) {
        // Has its own try block, so a failed LOCAL SHARE entry does not keep the Oracle entries
        // from being written. Within the block, a failure of the first entry skips the second.
        try {
            SetEngineConfigValue(QStringLiteral("\\DRIVERS\\ORACLE\\INIT\\;VENDOR INIT"), QStringLiteral("OCI.DLL"));
            SetEngineConfigValue(QStringLiteral("\\DRIVERS\\ORACLE\\INIT\\;DLL32"), QStringLiteral("SQLORA8.DLL"));
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Engine Config"), e);
        }
    }
}

void SetEngineConfigValue(const QString& PathAndEntry, const QString& Value)
{
    // The first semicolon splits the text: "\SYSTEM\INIT\;LOCAL SHARE" gives the section
    // "\SYSTEM\INIT\" and the key "LOCAL SHARE".
    const qsizetype semi = PathAndEntry.indexOf(QLatin1Char(';'));
    if (semi < 0)
        DatabaseError(QStringLiteral(
            "Invalid parameter passed to function.  There must be a semi-colon delimited sting passed"));
    const QString path = PathAndEntry.left(semi);
    const QString entry = PathAndEntry.mid(semi + 1);
    const QString fileName = EngineConfigFileName();
    EnsureConfigFile(fileName);
    TIniMemo config(fileName);
    QStringList entries;
    config.ReadSection(path, entries);
    // Only existing keys can be changed, and their letter case must match, so a misspelt entry
    // raises an error instead of adding a key.
    if (!entries.contains(entry, Qt::CaseSensitive))
        DatabaseError(PathAndEntry + QStringLiteral(" entry was not found in configuration file"));
    config.WriteString(path, entry, Value);
}

bool IsFatalDatabaseError(int ErrorCode)
{
    for (int code : FatalEngineErrorCodes) {
        if (code == ErrorCode)
            return true;
    }
    return false;
}

void DeleteSessionFile(const QString& Directory, const QString& FileName)
{
    const QString category = QStringLiteral("DeleteSessionFile");
    QString dir = Directory;
    QString name = FileName.trimmed();
    // Must come before the split below, which looks for "/" only.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.contains(QLatin1Char('/'))) { // "database/pdoxusrs.lck": a file of a subdirectory
        // The directory is taken from the name before the name is cut to its last part.
        // "database/pdoxusrs.lck" under "/srv/net" becomes "/srv/net/database" and "pdoxusrs.lck".
        dir = QDir(dir).filePath(name.section(QLatin1Char('/'), 0, -2));
        name = name.section(QLatin1Char('/'), -1);
    }
    const QString path = QDir(dir).filePath(name);
    if (IsLockControlFile(name)) {
        // The lock area stands in for these files; only dead programs' entries go.
        try {
            if (QFileInfo(dir).isDir() && Session().RemoveStaleLocks(dir) > 0)
                WriteTrace(category, QStringLiteral("Delete File: ") + path);
        } catch (const Exception& e) {
            // Clean-up of crashed programs' entries: what cannot be removed now is
            // tried again at the next start.
            WriteTrace(category, QStringLiteral("Delete File Failed: ") + path);
            TraceIgnored(category, e);
        }
        return;
    }
    // A blank name ends here too, since the path is then the directory itself and not a file. A
    // file that does not exist leaves no trace entry.
    if (IsEngineDataFile(name) || !QFileInfo(path).isFile())
        return;
    if (QFile::remove(path))
        WriteTrace(category, QStringLiteral("Delete File: ") + path);
    else
        WriteTrace(category, QStringLiteral("Delete File Failed: ") + path);
}

void DeleteNetFiles(const QString& ExtraFile, bool CloseSession)
{
    const QString category = QStringLiteral("DeleteNetFiles");
    TSession& session = Session();
    // Copied before the session's directory is cleared: the deletions below and the final restore
    // both rely on this copy.
    const QString dir = session.NetFileDir();
    try {
        if (CloseSession) {
            WriteTrace(category, QStringLiteral("Close Session"));
            session.Close();
            session.SetNetFileDir(QString());
            WriteTrace(category, QStringLiteral("Closed Session"));
        }
        if (!dir.isEmpty()) {
            DeleteSessionFile(dir, QStringLiteral("pdoxusrs.net"));
            DeleteSessionFile(dir, QStringLiteral("pdoxusrs.lck"));
            if (!ExtraFile.trimmed().isEmpty())
                DeleteSessionFile(dir, ExtraFile);
        }
    } catch (const Exception& e) {
        // A clean-up that fails leaves stale entries behind, which the next open
        // reports; the session directory is set back below in any case.
        TraceIgnored(category, e);
    }
    // A separate try block, so the directory is set back even when closing the session or cleaning
    // up threw.
    try {
        session.SetNetFileDir(dir);
        WriteTrace(category, QStringLiteral("New Session Dir: ") + session.NetFileDir());
    } catch (const Exception& e) {
        // The next open of a table sets the directory again and reports its failure.
        TraceIgnored(category, e);
    }
}

void VerifyPathExists(const QString& Path, bool IsDirectory)
{
    const QFileInfo info(Path);
    if (IsDirectory ? info.isDir() : info.isFile())
        return;
    // Both texts are filled in by one arg call, so a path that itself contains "%1" is shown
    // unaltered.
    throw Exception(QStringLiteral("Initialization Error: Cannot Access %1: \r :%2\rMake sure that the path is "
                                   "correct and your server is available.\rThe program cannot continue.")
                        .arg(IsDirectory ? QStringLiteral("directory") : QStringLiteral("file"), Path));
}

QString GetNetworkUserName()
{
    // Upper case matches the names GetLockingUsers returns, so the two can be compared directly.
    return Session().UserName().toUpper();
}

void GetLockingUsers(TTable& Table, QList<QPair<QString, int>>& List, bool AllUsers, bool AllLockTypes)
{
    List.clear();
    if (Table.Active())
        Table.Refresh();
    for (const TLockHolder& holder : Table.GetLockHolders(AllUsers, AllLockTypes)) {
        const QString name = holder.UserName.toUpper();
        // Searching the list in order keeps first appearance. Holders "ann", "Bob" and "ANN" give
        // ANN with 2 and BOB with 1.
        auto it = std::find_if(List.begin(), List.end(), [&](const QPair<QString, int>& e) { return e.first == name; });
        if (it == List.end())
            List.append({name, 1});
        else
            ++it->second;
    }
}
