// TSession: the program's connection to the engine: its databases, the network control
// directory and private directory, the user name, and the multi-user lock queries.
#pragma once

#include "platform/db/dbtypes.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class TDatabase;
class TTable;

// One lock held on a table (see TSession::GetLockHolders).
struct TLockHolder
{
    QString UserName;     // network user name of the holder, upper case
    QString LoginName;    // the program's own user of the holding session, empty before its login
    QString SessionId;    // unique id of the holding session
    QString HostName;
    qint64 ProcessId = 0;
    // 'O' table open (shared), 'X' exclusive open, 'R' read lock, 'W' write lock,
    // 'K' record lock.
    char LockType = 'O';
    QString RecordKey;    // the record's key text for record locks
    bool OwnSession = false;
};

// A running session registered in a directory (see TSession::GetRunningSessions).
struct TSessionInfo
{
    QString SessionId;
    QString UserName;
    QString LoginName; // the program's own user of the session (see TSession::SetLoginName)
    QString HostName;
    qint64 ProcessId = 0;
    QString ProgramName;
    QDateTime Started;
    bool OwnSession = false;
};

// A session. Every program has the default session (Session()); further named sessions
// may be made. Tables and queries find their TDatabase by name in their session; a name
// that no database carries but that names an existing directory gets a temporary local
// database on that directory.
//
// Multi-user on local databases works through a lock area (folder LockAreaFolderName) in
// each directory in use: every active session registers there with a file that it keeps
// locked (flock) while it lives, listing its table and record locks. A process that ends
// or crashes loses its file lock, so its registration is recognised as stale at once by
// the next look and removed: no lock outlives its process, and no timestamp is guessed.
// The network control directory (NetFileDir) is where sessions register as running;
// database directories carry the table and record locks.
class TSession : public QObject
{
public:
    explicit TSession(QObject* owner = nullptr);
    ~TSession() override;

    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name);
    // Activates the session (registers in NetFileDir when set). Databases activate their
    // session when they connect.
    void Open();
    // Closes all databases and ends the registrations (locks released).
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool value);

    // The network control directory shared by all users (where running sessions register).
    // Changing it while active moves the registration; a directory that cannot be used
    // raises EDBEngineError DBIERR_NETINITERR.
    QString NetFileDir() const { return m_netFileDir; }
    void SetNetFileDir(const QString& dir);
    // The private directory for temporary tables of this program.
    QString PrivateDir() const;
    void SetPrivateDir(const QString& dir) { m_privateDir = dir; }
    // Network user name: set, else the login name of the process, upper case.
    QString UserName() const;
    void SetUserName(const QString& name) { m_userName = name.toUpper(); }
    // The program's own user of the session (its login ID), empty until one logs in. The
    // session's registrations carry it, and a lock refused because of this session names
    // this user rather than the network user name.
    QString LoginName() const { return m_loginName; }
    void SetLoginName(const QString& name);
    // Program name shown in session lists (default: the application name).
    QString ProgramName() const;
    void SetProgramName(const QString& name) { m_programName = name; }
    // The unique id of this session's registrations.
    QString SessionId() const { return m_sessionId; }

    // --- databases
    int DatabaseCount() const;
    TDatabase* Databases(int index) const;
    // The database of that name (ignoring case), nullptr when none.
    TDatabase* FindDatabase(const QString& name) const;
    // The database of that name, connected; a directory name gets a temporary local
    // database. Raises EDatabaseError for an unknown name.
    TDatabase* OpenDatabase(const QString& name);
    // Table names of a database (see TDatabase::GetTableNames); pattern "*" or empty: all.
    void GetTableNames(const QString& databaseName, const QString& pattern, bool extensions,
                       bool systemTables, QStringList& list);

    // --- multi-user
    // Locks held on a table by live sessions. allUsers false leaves out this session's
    // own locks; allLockTypes false lists only locks that keep others from writing (record,
    // write and exclusive locks), true also the shared open locks. Stale registrations found
    // on the way are removed. ODBC databases have no such locks: the list is empty.
    QList<TLockHolder> GetLockHolders(TDatabase* database, const QString& tableName,
                                      bool allUsers, bool allLockTypes);
    // The live sessions registered in a directory (NetFileDir when empty), stale ones
    // removed on the way.
    QList<TSessionInfo> GetRunningSessions(const QString& directory = QString());
    // Removes the registrations of sessions that no longer run from the lock area of a
    // directory; never touches a live session's registration nor any database or journal
    // file. Returns the number removed. This is what "delete the lock control files" does
    // here.
    int RemoveStaleLocks(const QString& directory);

    // Internal state shared with the layer's classes.
    struct Impl;
    Impl* Internal() const { return m_impl.get(); }

private:
    QString m_sessionName;
    QString m_netFileDir;
    QString m_loginName;
    QString m_privateDir;
    QString m_userName;
    QString m_programName;
    QString m_sessionId;
    bool m_active = false;
    std::unique_ptr<Impl> m_impl;
};

// The default session of the program.
TSession& Session();
// The session of that name (empty or "Default": the default session); nullptr when none.
TSession* FindSession(const QString& name);
