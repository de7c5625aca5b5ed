// The lock area of a directory: how sessions of several processes see each other and
// each other's table and record locks. Internal to the dataset layer.
#pragma once

#include "platform/db/session.h"

#include <QList>
#include <QString>
#include <memory>

class TDatabase;

// One held lock of a session in one directory.
struct TLockEntry
{
    char Type = 'O';   // see TLockHolder::LockType
    QString Table;     // upper-case table name; empty for the session itself
    QString Key;       // record key text for 'K'
    int Count = 1;     // nested holds of the same lock by this session
};

// A session's registration in one directory's lock area: a file that the session keeps
// flock()ed for its whole life, listing its identity and its locks. Every change of the
// lock list is made while holding the area's mutex file exclusively, so a check and the
// lock it grants are atomic across processes. A file whose flock can be taken by someone
// else belongs to a process that is gone: it is removed by whoever sees it.
class TLockArea
{
public:
    // Registers the session in directory dir (creating the area's folder). Raises
    // EDBEngineError DBIERR_NETINITERR when the folder cannot be made or locked.
    TLockArea(const QString& dir, const TSessionInfo& self);
    ~TLockArea();
    TLockArea(const TLockArea&) = delete;
    TLockArea& operator=(const TLockArea&) = delete;

    QString Directory() const { return m_dir; }
    // Names the program's user of the session in its registration (see
    // TSession::SetLoginName).
    void SetLoginName(const QString& name);

    // Takes a lock for this session after checking the other live sessions' locks:
    //  'O' refused when another session holds 'X' on the table (DBIERR_FILELOCKED);
    //  'X' refused when another holds anything on the table (DBIERR_FILEBUSY);
    //  'K' refused when another holds 'K' on the same key (DBIERR_LOCKED) or 'X'/'W';
    //  'W' refused when another holds 'W', 'R' or 'X'; 'R' refused when another holds 'W'
    //  or 'X'. The same session may take a lock again (counted).
    void Acquire(char type, const QString& table, const QString& key = QString());
    // Gives one hold of the lock back (no error when not held).
    void Release(char type, const QString& table, const QString& key = QString());
    // True when another live session holds any lock on the table (of the given types;
    // empty types: any).
    bool OthersHold(const QString& table, const QString& types = QString());

    // All locks of live sessions (own included, marked OwnSession), stale ones removed.
    QList<TLockHolder> Holders(const QString& table);
    QList<TSessionInfo> Sessions();

    // Removes the files of sessions that are gone; returns how many.
    static int RemoveStale(const QString& dir);

private:
    struct Peer;
    QList<Peer> ReadPeers(bool removeStale);
    void WriteOwn();
    [[noreturn]] void Conflict(int code, const QString& what, const Peer& peer, const QString& table);

    QString m_dir;
    QString m_areaDir;
    QString m_file;
    TSessionInfo m_self;
    int m_fd = -1;
    QList<TLockEntry> m_locks;
};

// Sessions of this process register their ids here for their lifetime (see lockarea.cpp).
void RegisterOwnSessionId(const QString& id);
void UnregisterOwnSessionId(const QString& id);

// The session's registration in a directory, shared by all its databases there (made on
// first use, released with the last user).
std::shared_ptr<TLockArea> SessionLockArea(TSession* session, const QString& dir);
// Removes a database from its session's list (the database is being destroyed).
void ForgetDatabase(TSession* session, TDatabase* database);
// Adds a database to its session's list (done when it is made or moved to a session).
void RememberDatabase(TSession* session, TDatabase* database);

// The lock-area folder of a directory.
QString LockAreaPath(const QString& dir);
