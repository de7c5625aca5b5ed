/*
 * Checks the database engine helpers from version test to clean-up, partly against real lock files
 * in temporary directories. Tests about locks first build a small Log table, then start Station
 * processes that hold it, and look at the result from this process. The engine version values, the
 * configuration file name and the session's net directory are shared by the whole program, so a
 * test that changes one puts it back: SavedEngine does so for the version values, the others by a
 * call at the end of the test.
 */
#include "data/schema/dbengine.h"
#include "data/inimemo.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// A station started as a separate process; ends when the object goes (or is killed).
struct Station
{
    QProcess process;

    // Waits for the helper's first line, "ready", before returning, because the tests look at
    // locks and registrations right after construction. A failed start is only recorded as a test
    // failure; the constructor does not throw and the test goes on.
    explicit Station(const QStringList& args)
    {
        process.start(vesktest::helperProgram("data", "dbengine"), args);
        EXPECT_TRUE(process.waitForReadyRead(60000));
        EXPECT_EQ(QString::fromUtf8(process.readLine()).trimmed().toStdString(), "ready")
            << process.readAllStandardError().toStdString();
    }
    // Asks the helper to finish by sending "end" and closing its input, then waits up to 60
    // seconds so that its files are released before the test goes on.
    ~Station()
    {
        // A station stopped by Kill() has already been waited for, so nothing is written to a dead
        // process.
        if (process.state() == QProcess::NotRunning)
            return;
        process.write("end\n");
        process.closeWriteChannel();
        process.waitForFinished(60000);
    }
    // Ends the helper without the "end" line, so it cannot tidy up after itself. The wait makes
    // sure the process is gone before the test counts what it left behind.
    void Kill()
    {
        process.kill();
        process.waitForFinished(60000);
    }
};

// Copies the three values when created and writes them back when destroyed, so they are restored
// even if an ASSERT leaves the test early.
struct SavedEngine
{
    int version = EngineVersion;
    int level = EngineInterfaceLevel;
    TEngineLibraryVersion library = EngineLibraryFileVersion;
    ~SavedEngine()
    {
        EngineVersion = version;
        EngineInterfaceLevel = level;
        EngineLibraryFileVersion = library;
    }
};

} // namespace

TEST(DbEngine, ReadsTheEngineVersion)
{
    SavedEngine saved;
    ReadBDEVersion();
    EXPECT_GE(EngineVersion, 600);
    EXPECT_EQ(EngineInterfaceLevel, EngineVersion);
    EXPECT_TRUE(EngineDirectory.endsWith("/sqldrivers/")) << EngineDirectory.toStdString();
    // An unknown library version is not compared by IsEngineTooOld(), so without this check the
    // last expectation would prove less.
    EXPECT_FALSE(EngineLibraryFileVersion.IsZero());
    EXPECT_TRUE(EngineLibraryVersion.startsWith("3.")) << EngineLibraryVersion.toStdString();
    EXPECT_FALSE(IsEngineTooOld());
}

TEST(DbEngine, TooOldByVersionAndLibrary)
{
    SavedEngine saved;
    const TEngineLibraryVersion required = RequiredEngineLibraryVersion;
    TEngineLibraryVersion older = required;
    older.Minor -= 1;
    struct Case { int version, level; TEngineLibraryVersion library; bool tooOld; };
    // Version and level must both reach 500: 499/600 and 500/499 fail, 500/500 passes. The library
    // counts on its own, so 610/610 with the older library is still too old.
    const Case cases[] = {
        {499, 600, required, true},
        {500, 499, required, true},
        {500, 500, required, false},
        {500, 500, older, true},
        {610, 610, older, true},
        {500, 500, TEngineLibraryVersion(), false}, // library unknown: not compared
    };
    for (const Case& c : cases) {
        EngineVersion = c.version;
        EngineInterfaceLevel = c.level;
        EngineLibraryFileVersion = c.library;
        EXPECT_EQ(IsEngineTooOld(), c.tooOld) << c.version << "/" << c.level;
    }
}

TEST(DbEngine, FatalErrors)
{
    for (int code : {12033, 8456, 8457, 8715})
        EXPECT_TRUE(IsFatalDatabaseError(code)) << code;
    // 8458 lies right after the fatal 8457, which pins the edge between the two groups.
    for (int code : {0, 9729, 8458, 10241})
        EXPECT_FALSE(IsFatalDatabaseError(code)) << code;
}

TEST(DbEngine, ConfigurationEntries)
{
    const QString file = vesktest::newTempDir("cfg") + "/engine.cfg";
    SetEngineConfigFileName(file);
    try {
        // Without a semicolon the text cannot be split into path and entry name, so the call is
        // refused.
        SetEngineConfigValue("\\SYSTEM\\INIT\\LOCAL SHARE", "TRUE");
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  "Invalid parameter passed to function.  There must be a semi-colon delimited sting passed");
    }
    try {
        // Well formed but unknown: the entry is reported as missing, with the whole argument in
        // the message, and is not added.
        SetEngineConfigValue("\\SYSTEM\\INIT\\;NO SUCH ENTRY", "1");
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "\\SYSTEM\\INIT\\;NO SUCH ENTRY entry was not found in configuration file");
    }

    ConfigureDatabaseEngine(true, true);
    TIniMemo config(file);
    // The configuration reads like an INI file: the path before the semicolon is the section,
    // backslashes included, and the name after it is the key.
    EXPECT_EQ(config.ReadString("\\SYSTEM\\INIT\\", "LOCAL SHARE", ""), "TRUE");
    EXPECT_EQ(config.ReadString("\\DRIVERS\\ORACLE\\INIT\\", "VENDOR INIT", ""), "OCI.DLL");
    EXPECT_EQ(config.ReadString("\\DRIVERS\\ORACLE\\INIT\\", "DLL32", ""), "SQLORA8.DLL");
    // Drops the temporary file name so that later tests do not go on using it.
    SetEngineConfigFileName(QString());
}

TEST(DbEngine, VerifyPathExists)
{
    const QString dir = vesktest::newTempDir("verify");
    QFile f(dir + "/VeskSys.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_NO_THROW(VerifyPathExists(dir, true));
    EXPECT_NO_THROW(VerifyPathExists(dir + "/VeskSys.ini", false));
    try {
        // With true the path must be a directory, so the same file that passed with false is
        // refused here.
        VerifyPathExists(dir + "/VeskSys.ini", true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Initialization Error: Cannot Access directory: \r :" + dir
                                   + "/VeskSys.ini\rMake sure that the path is correct and your server is "
                                     "available.\rThe program cannot continue.");
    }
    try {
        VerifyPathExists(dir + "/Missing.ini", false);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Initialization Error: Cannot Access file: \r :" + dir + "/Missing.ini\r"));
    }
}

TEST(DbEngine, NetworkUserNameIsUpperCase)
{
    const QString name = GetNetworkUserName();
    EXPECT_FALSE(name.isEmpty());
    // Station names come back in capitals too: "bob" is listed as "BOB" in the lock test below.
    EXPECT_EQ(name, name.toUpper());
}

// Two stations lock one table three times in all: two names, counts adding up to three.
TEST(DbEngine, LockingUsersOfATable)
{
    const QString net = vesktest::newTempDir("net");
    const QString db = vesktest::newTempDir("db");
    {
        // The inner scope closes and destroys this table before the stations start. Its one record
        // gives a station in "edit" mode something to lock.
        TTable t;
        t.SetDatabaseName(db);
        t.SetTableName("Log");
        t.FieldDefs().Add("ID_", ftInteger, 0, true);
        t.IndexDefs().Add("", "ID_", ixPrimary);
        t.CreateTable();
        t.Open();
        t.AppendRecord({1});
        t.Close();
    }
    Station bob({"bob", net, db, "Log", "edit"}); // open lock + record lock
    Station carol({"carol", net, db, "Log"});     // open lock

    TTable log;
    log.SetDatabaseName(db);
    log.SetTableName("Log");
    log.Open();
    QList<QPair<QString, int>> users;
    GetLockingUsers(log, users, true, true);
    int total = 0;
    // This process has the table open as well and may be listed under its own name, so only the
    // stations are summed: 2 for BOB and 1 for CAROL.
    for (const auto& u : users) {
        if (u.first == "BOB" || u.first == "CAROL")
            total += u.second;
    }
    EXPECT_EQ(total, 3);
    QStringList names;
    for (const auto& u : users)
        names << u.first;
    EXPECT_TRUE(names.contains("BOB"));
    EXPECT_TRUE(names.contains("CAROL"));
    // removeDuplicates() returns how many names it took out; 0 means that a user has one entry
    // with a count, not one entry per lock.
    EXPECT_EQ(names.removeDuplicates(), 0);

    // Only locks that keep others from writing: Bob's record lock.
    GetLockingUsers(log, users, false, false);
    // The list is reused from the first call, so a size of 1 also shows that GetLockingUsers
    // replaces its content. It is an ASSERT because at(0) needs an entry.
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users.at(0).first, "BOB");
    EXPECT_EQ(users.at(0).second, 1);
}

// The end-of-run clean-up removes what dead programs left behind and nothing else: a
// live station's locks and the database files stay.
TEST(DbEngine, DeleteNetFilesKeepsLiveHoldersAndData)
{
    const QString net = vesktest::newTempDir("net");
    const QString db = vesktest::newTempDir("db");
    {
        TTable t;
        t.SetDatabaseName(db);
        t.SetTableName("Log");
        t.FieldDefs().Add("ID_", ftInteger, 0, true);
        t.IndexDefs().Add("", "ID_", ixPrimary);
        t.CreateTable();
        t.Open();
        t.AppendRecord({1});
        t.Close();
    }
    Station live({"live", net, db, "Log", "edit"});
    auto crashed = std::make_unique<Station>(QStringList{"crashed", net, db, "Log"});
    crashed->Kill();

    // Taken while the live station has the table open, so files that exist only during use are in
    // the list too.
    const QStringList dbFilesBefore = QDir(db).entryList(QDir::Files | QDir::Hidden);
    const QString area = net + "/" + LockAreaFolderName;
    const int registrations = QDir(area).entryList(QDir::Files | QDir::Hidden).size();
    DeleteSessionFile(net, "PDOXUSRS.NET"); // stands for the lock area: the dead entry goes
    // Exactly one less: the killed station's entry is gone and the live one's remains.
    EXPECT_EQ(QDir(area).entryList(QDir::Files | QDir::Hidden).size(), registrations - 1);
    DeleteSessionFile(db, LocalDatabaseFileName); // never deleted from here
    for (const QString& file : dbFilesBefore)
        EXPECT_TRUE(QFile::exists(db + "/" + file)) << file.toStdString();

    const QString saved = Session().NetFileDir();
    Session().SetNetFileDir(net);
    DeleteNetFiles(QStringLiteral(".\\pdoxusrs.lck"), false);
    EXPECT_EQ(Session().NetFileDir(), net);

    QStringList running;
    for (const TSessionInfo& s : Session().GetRunningSessions(net))
        running << s.UserName;
    EXPECT_TRUE(running.contains("LIVE"));
    EXPECT_FALSE(running.contains("CRASHED"));
    for (const QString& file : dbFilesBefore)
        EXPECT_TRUE(QFile::exists(db + "/" + file)) << file.toStdString();

    // The live station still holds its record lock.
    TTable log;
    log.SetDatabaseName(db);
    log.SetTableName("Log");
    log.Open();
    // Log has a single record, so this cursor stands on the one the live station is editing, and
    // Edit() has to fail with the lock error.
    try {
        log.Edit();
        FAIL() << "record not locked";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_LOCKED);
    }
    log.Close();

    // With true the session is closed afterwards, yet it keeps its net directory.
    DeleteNetFiles(QString(), true);
    EXPECT_EQ(Session().NetFileDir(), net);
    EXPECT_FALSE(Session().Active());
    // The session is shared with later tests, so it gets its former directory back.
    Session().SetNetFileDir(saved);
}
