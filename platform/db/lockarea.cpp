/*
 * Coordinates table and record locks between sessions through files in a shared folder. Each
 * TLockArea keeps one session file, listing the session and its locks, under a flock held while
 * the object lives; a file whose flock can be taken counts as abandoned. To take a lock, it
 * compares the request with the other sessions' files and then rewrites its own. An exclusive
 * flock on a separate mutex file surrounds these steps, so two sessions cannot both find a table
 * free. WriteOwn and ReadPeers rely on their caller to hold that mutex.
 */
#include "platform/db/lockarea.h"

#include "platform/db/database.h"
#include "platform/db/dberrors.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Sessions of this process. Their files are never tested by flock from here: on file
// systems that emulate flock with per-process record locks the test would succeed
// against our own lock and wrongly find a live session gone.
static QSet<QString>& OwnSessionIds()
{
    static QSet<QString> ids;
    return ids;
}

// The id has to equal the session file's name without ".ses", because ReadPeers and RemoveStale
// look it up in that form.
void RegisterOwnSessionId(const QString& id)
{
    OwnSessionIds().insert(id);
}

void UnregisterOwnSessionId(const QString& id)
{
    OwnSessionIds().remove(id);
}

QString LockAreaPath(const QString& dir)
{
    return QDir(dir).filePath(QLatin1String(LockAreaFolderName));
}

namespace {

// Holds the area's mutex file locked (shared or exclusive) for its lifetime.
class AreaMutex
{
public:
    // Waits without a time limit. A flock belongs to the open file and each AreaMutex opens its
    // own, so a thread that creates a second exclusive one for the same area can wait on itself
    // forever.
    AreaMutex(const QString& areaDir, bool exclusive)
    {
        const QByteArray path = QFile::encodeName(QDir(areaDir).filePath(QStringLiteral("mutex")));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            ::fchmod(m_fd, 0666);   // every user of the share takes this lock
        else
            m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);   // flock needs no write access
        if (m_fd < 0)
            throw EDBEngineError(DBIERR_NETINITERR,
                                 QStringLiteral("Network initialization failed.\nDirectory: %1").arg(areaDir), errno);
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR)
                continue;
            // Saved first because close may change errno. The descriptor is closed here since a
            // destructor does not run for an object whose constructor throws.
            const int err = errno;
            ::close(m_fd);
            m_fd = -1;
            throw EDBEngineError(DBIERR_NETFILELOCKED,
                                 QStringLiteral("Lock file could not be locked.\nDirectory: %1").arg(areaDir), err);
        }
    }
    ~AreaMutex()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

// Percent-encodes spaces, line breaks and "%" itself, so a value cannot break the space-separated
// line format: "Mary Ann" is stored as "Mary%20Ann". The result is plain ASCII, which makes the
// Latin-1 conversions lossless.
QString EncodeField(const QString& s)
{
    return QString::fromLatin1(s.toUtf8().toPercentEncoding());
}

QString DecodeField(const QString& s)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toLatin1()));
}

void EnsureAreaDir(const QString& areaDir)
{
    QDir d(areaDir);
    if (d.exists())
        return;
    if (!QDir().mkpath(areaDir))
        throw EDBEngineError(DBIERR_NETINITERR,
                             QStringLiteral("Network initialization failed.\nDirectory: %1").arg(areaDir));
    ::chmod(QFile::encodeName(areaDir).constData(), 0777);
}

} // namespace

struct TLockArea::Peer
{
    TSessionInfo Info;
    QList<TLockEntry> Locks;
    QString File;
};

// Reads the lines WriteOwn produces, in whatever order. Unknown tags are skipped, and missing
// values come out empty because value() tolerates an index past the end. Returns true only when a
// session line was found.
static bool ParseSessionFile(const QByteArray& data, TSessionInfo& info, QList<TLockEntry>& locks)
{
    const QList<QByteArray> lines = data.split('\n');
    bool any = false;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (line.isEmpty())
            continue;
        // Empty parts are kept, so a lock with an empty key stays aligned: its line still splits
        // into five parts, the fourth one empty, and the count is found at index 4.
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString tag = parts.value(0);
        if (tag == QLatin1String("session")) {
            info.SessionId = DecodeField(parts.value(1));
            any = true;
        } else if (tag == QLatin1String("user")) {
            info.UserName = DecodeField(parts.value(1));
        } else if (tag == QLatin1String("login")) {
            info.LoginName = DecodeField(parts.value(1));
        } else if (tag == QLatin1String("host")) {
            info.HostName = DecodeField(parts.value(1));
        } else if (tag == QLatin1String("pid")) {
            info.ProcessId = parts.value(1).toLongLong();
        } else if (tag == QLatin1String("program")) {
            info.ProgramName = DecodeField(parts.value(1));
        } else if (tag == QLatin1String("started")) {
            info.Started = QDateTime::fromString(parts.value(1), Qt::ISODateWithMs);
        } else if (tag == QLatin1String("lock") && parts.size() >= 4) {
            TLockEntry e;
            e.Type = parts[1].isEmpty() ? 'O' : parts[1].at(0).toLatin1();
            e.Table = DecodeField(parts[2]);
            e.Key = DecodeField(parts[3]);
            e.Count = parts.value(4, QStringLiteral("1")).toInt();
            locks.append(e);
        }
    }
    return any;
}

TLockArea::TLockArea(const QString& dir, const TSessionInfo& self)
    : m_dir(QDir(dir).absolutePath()), m_self(self)
{
    m_areaDir = LockAreaPath(m_dir);
    if (!QDir(m_dir).exists())
        throw EDBEngineError(DBIERR_NETINITERR,
                             QStringLiteral("Network initialization failed.\nDirectory does not exist: %1").arg(m_dir));
    EnsureAreaDir(m_areaDir);
    m_file = QDir(m_areaDir).filePath(m_self.SessionId + QStringLiteral(".ses"));
    // Held from creating the session file until it is locked and written; otherwise another
    // session could find the file unlocked, take it for abandoned and delete it.
    AreaMutex mutex(m_areaDir, true);
    const QByteArray path = QFile::encodeName(m_file);
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw EDBEngineError(DBIERR_NETINITERR,
                             QStringLiteral("Network initialization failed.\nFile: %1").arg(m_file), errno);
    ::fchmod(m_fd, 0666);
    // Fails at once instead of waiting, as a session holds its file for life. The system drops the
    // flock when the process ends, even in a crash, which is how others recognise an abandoned
    // file.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(m_fd);
        m_fd = -1;
        throw EDBEngineError(DBIERR_NETFILELOCKED,
                             QStringLiteral("Session file is in use.\nFile: %1").arg(m_file), err);
    }
    WriteOwn();
}

TLockArea::~TLockArea()
{
    if (m_fd < 0)
        return;
    // A destructor must not throw, so when the mutex cannot be taken the file is removed without
    // it. The flock is released only after the unlink, so the session counts as live until its
    // file name is gone.
    try {
        AreaMutex mutex(m_areaDir, true);
        ::unlink(QFile::encodeName(m_file).constData());
    } catch (...) {
        ::unlink(QFile::encodeName(m_file).constData());
    }
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

void TLockArea::WriteOwn()
{
    QByteArray out;
    out += "session " + EncodeField(m_self.SessionId).toLatin1() + '\n';
    out += "user " + EncodeField(m_self.UserName).toLatin1() + '\n';
    if (!m_self.LoginName.isEmpty())
        out += "login " + EncodeField(m_self.LoginName).toLatin1() + '\n';
    out += "host " + EncodeField(m_self.HostName).toLatin1() + '\n';
    out += "pid " + QByteArray::number(m_self.ProcessId) + '\n';
    out += "program " + EncodeField(m_self.ProgramName).toLatin1() + '\n';
    out += "started " + m_self.Started.toString(Qt::ISODateWithMs).toLatin1() + '\n';
    for (const TLockEntry& e : m_locks) {
        out += "lock ";
        out += e.Type;
        out += ' ' + EncodeField(e.Table).toLatin1() + ' ' + EncodeField(e.Key).toLatin1() + ' '
            + QByteArray::number(e.Count) + '\n';
    }
    // Rewrites the file in place because the flock is tied to this open file; a newly created
    // replacement would carry no lock and look abandoned. A short write counts as a failure too.
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, out.constData(), size_t(out.size()), 0) != out.size())
        throw EDBEngineError(DBIERR_NETINITERR, QStringLiteral("Cannot write lock file %1").arg(m_file), errno);
}

// Reads every other session's file. A file whose flock we can take has no live owner.
QList<TLockArea::Peer> TLockArea::ReadPeers(bool removeStale)
{
    QList<Peer> peers;
    const QStringList files = QDir(m_areaDir).entryList(QStringList{QStringLiteral("*.ses")}, QDir::Files);
    for (const QString& name : files) {
        const QString path = QDir(m_areaDir).filePath(name);
        const QString id = name.left(name.size() - 4);
        // Skips only this object's file; other sessions of the same process are peers like the
        // rest.
        if (path == m_file)
            continue;
        const bool ownProcess = OwnSessionIds().contains(id);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (!ownProcess && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
            if (removeStale)
                ::unlink(QFile::encodeName(path).constData());
            continue;
        }
        QByteArray data;
        char buf[4096];
        ssize_t n;
        off_t off = 0;
        while ((n = ::pread(fd, buf, sizeof buf, off)) > 0) {
            data.append(buf, int(n));
            off += n;
        }
        ::close(fd);
        Peer p;
        p.File = path;
        if (!ParseSessionFile(data, p.Info, p.Locks))
            p.Info.SessionId = id;
        peers.append(p);
    }
    return peers;
}

// Always throws, so in Acquire nothing after a conflict runs: the new lock is not recorded, and
// the mutex is freed as the stack unwinds.
void TLockArea::Conflict(int code, const QString& what, const Peer& peer, const QString& table)
{
    QString text = what;
    if (!table.isEmpty())
        text += QStringLiteral("\nTable: %1").arg(table);
    // The program's user when the holder has logged in, else the network user name.
    text += QStringLiteral("\nUser: %1").arg(peer.Info.LoginName.isEmpty() ? peer.Info.UserName : peer.Info.LoginName);
    throw EDBEngineError(code, text);
}

void TLockArea::SetLoginName(const QString& name)
{
    AreaMutex mutex(m_areaDir, true);
    m_self.LoginName = name;
    WriteOwn();
}

void TLockArea::Acquire(char type, const QString& table, const QString& key)
{
    const QString t = table.toUpper();
    AreaMutex mutex(m_areaDir, true);
    // A lock already held is only counted, without looking at the peers. Taking the same lock
    // twice gives Count 2 and needs two Release calls.
    for (TLockEntry& e : m_locks) {
        if (e.Type == type && e.Table == t && e.Key == key) {
            ++e.Count;
            WriteOwn();
            return;
        }
    }
    const QList<Peer> peers = ReadPeers(true);
    for (const Peer& p : peers) {
        for (const TLockEntry& e : p.Locks) {
            if (e.Table != t)
                continue;
            // Compares the request with one entry of another session on the same table. An 'X'
            // request clashes with whatever is held, even a single 'O', and a held 'X' stops each
            // of the five request types. 'R' requests tolerate other 'R' entries, 'W' requests
            // neither 'R' nor 'W'. 'K' requests tolerate other 'K' entries unless the keys are
            // equal.
            switch (type) {
            case 'O':
                if (e.Type == 'X')
                    Conflict(DBIERR_FILELOCKED, QStringLiteral("Table is locked."), p, table);
                break;
            case 'X':
                Conflict(DBIERR_FILEBUSY, QStringLiteral("Table is busy."), p, table);
                break;
            case 'K':
                if (e.Type == 'X' || e.Type == 'W')
                    Conflict(DBIERR_FILELOCKED, QStringLiteral("Table is locked."), p, table);
                if (e.Type == 'K' && e.Key == key)
                    Conflict(DBIERR_LOCKED, QStringLiteral("Record locked by another user."), p, table);
                break;
            case 'W':
                if (e.Type == 'W' || e.Type == 'R' || e.Type == 'X')
                    Conflict(DBIERR_FILELOCKED, QStringLiteral("Table is locked."), p, table);
                break;
            case 'R':
                if (e.Type == 'W' || e.Type == 'X')
                    Conflict(DBIERR_FILELOCKED, QStringLiteral("Table is locked."), p, table);
                break;
            default:
                break;
            }
        }
    }
    TLockEntry e;
    e.Type = type;
    e.Table = t;
    e.Key = key;
    m_locks.append(e);
    WriteOwn();
}

// Gives back one count and drops the entry with the last: Count 2 becomes 1 and stays listed, so
// peers still see the lock. A lock that is not held is ignored without an error.
void TLockArea::Release(char type, const QString& table, const QString& key)
{
    const QString t = table.toUpper();
    for (int i = 0; i < m_locks.size(); ++i) {
        TLockEntry& e = m_locks[i];
        if (e.Type != type || e.Table != t || e.Key != key)
            continue;
        if (--e.Count <= 0)
            m_locks.removeAt(i);
        AreaMutex mutex(m_areaDir, true);
        WriteOwn();
        return;
    }
}

// The types argument is a set of type letters: "XW" asks for either, an empty string for any type.
// This session's own locks do not count.
bool TLockArea::OthersHold(const QString& table, const QString& types)
{
    const QString t = table.toUpper();
    AreaMutex mutex(m_areaDir, true);
    for (const Peer& p : ReadPeers(true)) {
        for (const TLockEntry& e : p.Locks) {
            if (e.Table == t && (types.isEmpty() || types.contains(QLatin1Char(e.Type))))
                return true;
        }
    }
    return false;
}

QList<TLockHolder> TLockArea::Holders(const QString& table)
{
    const QString t = table.toUpper();
    QList<TLockHolder> result;
    auto add = [&](const TSessionInfo& info, const TLockEntry& e, bool own) {
        if (e.Table != t)
            return;
        // One result per count, so an entry with Count 3 appears three times.
        for (int i = 0; i < e.Count; ++i) {
            TLockHolder h;
            h.UserName = info.UserName;
            h.LoginName = info.LoginName;
            h.SessionId = info.SessionId;
            h.HostName = info.HostName;
            h.ProcessId = info.ProcessId;
            h.LockType = e.Type;
            h.RecordKey = e.Key;
            h.OwnSession = own;
            result.append(h);
        }
    };
    AreaMutex mutex(m_areaDir, true);
    for (const TLockEntry& e : m_locks)
        add(m_self, e, true);
    for (const Peer& p : ReadPeers(true)) {
        for (const TLockEntry& e : p.Locks)
            add(p.Info, e, false);
    }
    return result;
}

QList<TSessionInfo> TLockArea::Sessions()
{
    QList<TSessionInfo> result;
    TSessionInfo self = m_self;
    self.OwnSession = true;
    result.append(self);
    AreaMutex mutex(m_areaDir, true);
    for (const Peer& p : ReadPeers(true)) {
        TSessionInfo info = p.Info;
        // True for every session registered in this process, whereas Holders marks only the locks
        // of this very session as its own.
        info.OwnSession = OwnSessionIds().contains(info.SessionId);
        result.append(info);
    }
    return result;
}

int TLockArea::RemoveStale(const QString& dir)
{
    const QString areaDir = LockAreaPath(dir);
    // With no lock area there is nothing to remove, and AreaMutex would throw because it cannot
    // create its file in a missing folder.
    if (!QDir(areaDir).exists())
        return 0;
    AreaMutex mutex(areaDir, true);
    int removed = 0;
    const QStringList files = QDir(areaDir).entryList(QStringList{QStringLiteral("*.ses")}, QDir::Files);
    for (const QString& name : files) {
        const QString id = name.left(name.size() - 4);
        if (OwnSessionIds().contains(id))
            continue;
        const QString path = QDir(areaDir).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Success means no live session holds the file; the mutex keeps a new session from
        // claiming it between this test and the unlink.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
            if (::unlink(QFile::encodeName(path).constData()) == 0)
                ++removed;
            continue;
        }
        ::close(fd);
    }
    return removed;
}
