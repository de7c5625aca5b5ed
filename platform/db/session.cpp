/*
 * Keeps a session's list of databases and its lock areas, and resolves a database name to a
 * connected TDatabase. OpenDatabase looks for a listed database, then an alias, then a directory,
 * and makes a temporary database when only a directory is known. SessionLockArea hands out one
 * shared area per absolute directory; the session remembers it weakly, so it lasts as long as some
 * holder keeps it. Open and SetNetFileDir hold the area of the network control directory, and
 * Close lets it go after closing the databases. The sessions themselves stand in one process-wide
 * list, which FindSession searches by name.
 */
#include "platform/db/session.h"

#include "platform/db/dbtrace.h"

#include "platform/db/database.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/lockarea.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

struct TSession::Impl
{
    // Entries turn null when their database is destroyed elsewhere, so readers of the list test
    // them before use.
    QList<QPointer<TDatabase>> Databases;
    QMap<QString, QString> Aliases;   // upper-case name -> directory
    // Weak, so the map alone keeps no area alive; an expired entry stays until SessionLockArea
    // replaces it.
    std::map<QString, std::weak_ptr<TLockArea>> Areas;   // by absolute directory
    std::shared_ptr<TLockArea> NetArea;
};

static QList<TSession*>& AllSessions()
{
    // Built at the first call, so a session constructed during static initialization already finds
    // the list ready.
    static QList<TSession*> list;
    return list;
}

TSession& Session()
{
    // Made on first use and never deleted; the post routine only closes it, so references to it
    // stay valid while the program shuts down.
    static TSession* session = [] {
        auto* s = new TSession();
        s->SetSessionName(QStringLiteral("Default"));
        // The program's end closes the default session, so its registrations go with it
        // (a program that dies leaves them stale, which the next look removes).
        qAddPostRoutine([]() noexcept {
            // The program is ending: what cannot be closed is traced and left to the
            // system, which ends the process's locks with it.
            try {
                Session().Close();
            } catch (const Exception& e) {
                DbTraceIgnored(QStringLiteral("Closing the default session at the end"), e);
            } catch (...) {
                // Nothing may leave a post routine.
            }
        });
        return s;
    }();
    return *session;
}

TSession* FindSession(const QString& name)
{
    // Tested before the list, so the default session is created here if nobody has asked for it
    // yet.
    if (name.isEmpty() || name.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        return &Session();
    for (TSession* s : AllSessions()) {
        if (s->SessionName().compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

TSession::TSession(QObject* owner)
    : QObject(owner), m_impl(std::make_unique<Impl>())
{
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    RegisterOwnSessionId(m_sessionId);
    AllSessions().append(this);
}

TSession::~TSession()
{
    // Close comes first because it needs the databases and m_impl, and an exception leaving a
    // destructor would end the program.
    try {
        Close();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Closing session %1").arg(m_sessionName), e);
    } catch (...) {
        // Nothing may leave a destructor.
    }
    for (const QPointer<TDatabase>& db : m_impl->Databases) {
        if (db && db->Temporary())
            delete db.data();
    }
    AllSessions().removeAll(this);
    UnregisterOwnSessionId(m_sessionId);
}

void TSession::SetSessionName(const QString& name)
{
    m_sessionName = name;
}

// A snapshot: the names are those in force at the call, and Started is the time of the call, not
// of the session's creation.
static TSessionInfo SelfInfo(const TSession* s)
{
    TSessionInfo info;
    info.SessionId = s->SessionId();
    info.UserName = s->UserName();
    info.LoginName = s->LoginName();
    info.HostName = QSysInfo::machineHostName();
    info.ProcessId = qint64(::getpid());
    info.ProgramName = s->ProgramName();
    info.Started = QDateTime::currentDateTimeUtc();
    info.OwnSession = true;
    return info;
}

void TSession::Open()
{
    if (m_active)
        return;
    // The area is obtained before m_active is set: if this throws, the session stays inactive and
    // Open can be tried again.
    if (!m_netFileDir.isEmpty())
        m_impl->NetArea = SessionLockArea(this, m_netFileDir);
    m_active = true;
}

void TSession::Close()
{
    if (!m_active)
        return;
    // Walks a copy, so closing a database may change the session's list without disturbing the
    // loop.
    for (const QPointer<TDatabase>& db : QList<QPointer<TDatabase>>(m_impl->Databases)) {
        if (db)
            db->Close();
    }
    m_impl->NetArea.reset();
    m_active = false;
}

void TSession::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TSession::SetNetFileDir(const QString& dir)
{
    if (dir == m_netFileDir)
        return;
    if (m_active && !dir.isEmpty()) {
        // The new area is obtained before the old one is released; if that throws, both the
        // previous area and m_netFileDir remain. An inactive session only stores the directory,
        // and Open uses it later.
        auto area = SessionLockArea(this, dir);
        m_impl->NetArea = area;
    } else if (m_active) {
        m_impl->NetArea.reset();
    }
    m_netFileDir = dir;
}

QString TSession::PrivateDir() const
{
    if (!m_privateDir.isEmpty())
        return m_privateDir;
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString TSession::UserName() const
{
    if (!m_userName.isEmpty())
        return m_userName;
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name).toUpper();
    return qEnvironmentVariable("USER").toUpper();
}

void TSession::SetLoginName(const QString& name)
{
    if (name == m_loginName)
        return;
    // Stored before the loops, since ConnectionLabel below reads the name back from the session.
    m_loginName = name;
    for (auto& [dir, weak] : m_impl->Areas)
        if (auto area = weak.lock())
            area->SetLoginName(name);
    for (const auto& db : m_impl->Databases)
        if (db && db->Connected())
            db->Internal()->Driver->LabelConnection(ConnectionLabel(*this));
}

// With program "Stock", user name "ANNA" and no login the label is "Stock:ANNA"; after a login as
// "chief" it is "Stock:chief".
QString ConnectionLabel(const TSession& Session)
{
    const QString user = Session.LoginName().isEmpty() ? Session.UserName() : Session.LoginName();
    return Session.ProgramName() + QLatin1Char(':') + user;
}

QString TSession::ProgramName() const
{
    if (!m_programName.isEmpty())
        return m_programName;
    return QCoreApplication::applicationName();
}

int TSession::DatabaseCount() const
{
    int n = 0;
    for (const auto& db : m_impl->Databases)
        n += db ? 1 : 0;
    return n;
}

// Counts live entries only, matching DatabaseCount: for a list of A, a destroyed one and B, index
// 1 gives B. An index out of range gives nullptr.
TDatabase* TSession::Databases(int index) const
{
    int n = 0;
    for (const auto& db : m_impl->Databases) {
        if (!db)
            continue;
        if (n++ == index)
            return db.data();
    }
    return nullptr;
}

TDatabase* TSession::FindDatabase(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& db : m_impl->Databases) {
        if (db && db->DatabaseName().compare(name, Qt::CaseInsensitive) == 0)
            return db.data();
    }
    return nullptr;
}

void ForgetDatabase(TSession* session, TDatabase* database)
{
    if (!session || !session->Internal())
        return;
    auto& list = session->Internal()->Databases;
    // Runs backwards so that removeAt does not shift entries still to be visited; entries already
    // null are dropped on the way.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (!list[i] || list[i].data() == database)
            list.removeAt(i);
    }
}

void RememberDatabase(TSession* session, TDatabase* database)
{
    if (!session || !session->Internal())
        return;
    auto& list = session->Internal()->Databases;
    for (const auto& db : list) {
        if (db.data() == database)
            return;
    }
    list.append(database);
}

TDatabase* TSession::OpenDatabase(const QString& name)
{
    TDatabase* db = FindDatabase(name);
    if (!db) {
        QString dir;
        // Aliases are keyed in upper case, and an alias wins over a directory of the same name.
        const auto alias = m_impl->Aliases.find(name.toUpper());
        if (alias != m_impl->Aliases.end())
            dir = alias.value();
        else if (!name.isEmpty() && QFileInfo(name).isDir())
            dir = name;
        if (dir.isEmpty())
            throw EDatabaseError(QStringLiteral("Unknown database: %1").arg(name));
        // A directory that a database of this session already serves is reached through
        // that database: one connection per file, so a transaction of the program never
        // waits for itself.
        const QString wanted = QDir(dir).absolutePath();
        for (const auto& other : m_impl->Databases) {
            if (other && !other->IsSQLBased() && !other->Directory().isEmpty()
                && QDir(other->Directory()).absolutePath() == wanted) {
                // The database returned keeps its own name, so FindDatabase with the name asked
                // for still finds nothing and the next call comes through here again.
                other->Open();
                return other.data();
            }
        }
        db = new TDatabase(this);
        db->SetDatabaseName(name);
        db->SetDirectory(dir);
        db->SetSessionName(m_sessionName);
        // Marks the database as one the session's destructor has to delete.
        db->SetTemporary(true);
    }
    // Listed before it is opened: if Open throws, the database stays in the list and a later call
    // finds it by name and tries again.
    if (!m_impl->Databases.contains(db))
        m_impl->Databases.append(db);
    db->Open();
    return db;
}

void TSession::GetTableNames(const QString& databaseName, const QString& pattern, bool extensions, bool systemTables,
                             QStringList& list)
{
    TDatabase* db = OpenDatabase(databaseName);
    db->GetTableNames(list, systemTables);
    if (!pattern.isEmpty() && pattern != QLatin1String("*")) {
        // The converted wildcard is anchored at both ends: "cust*" keeps "Customer" but not
        // "OldCust". It is matched before ".db" is appended below.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        QStringList kept;
        for (const QString& n : list) {
            if (re.match(n).hasMatch())
                kept.append(n);
        }
        list = kept;
    }
    if (extensions && !db->IsSQLBased()) {
        for (QString& n : list)
            n += QStringLiteral(".db");
    }
}

QList<TLockHolder> TSession::GetLockHolders(TDatabase* database, const QString& tableName, bool allUsers, bool allLockTypes)
{
    QList<TLockHolder> result;
    if (!database || database->IsSQLBased())
        return result;
    if (!database->Connected())
        database->Open();
    TDatabase::Impl* impl = database->Internal();
    if (!impl->Locks)
        return result;
    // Both filters apply together: with both flags false, an own 'X' and another session's 'O' are
    // left out, while another session's 'K' is kept.
    for (const TLockHolder& h : impl->Locks->Holders(BareTableName(tableName))) {
        if (!allUsers && h.OwnSession)
            continue;
        if (!allLockTypes && h.LockType == 'O')
            continue;
        result.append(h);
    }
    return result;
}

QList<TSessionInfo> TSession::GetRunningSessions(const QString& directory)
{
    const QString dir = directory.isEmpty() ? m_netFileDir : directory;
    if (dir.isEmpty())
        return {};
    // Reuses the area if something still holds it; otherwise this local pointer is its only owner
    // here and releases it on return.
    auto area = SessionLockArea(this, dir);
    return area->Sessions();
}

int TSession::RemoveStaleLocks(const QString& directory)
{
    // An empty path would make QDir mean the current directory, so it must be stopped here.
    if (directory.isEmpty())
        return 0;
    return TLockArea::RemoveStale(QDir(directory).absolutePath());
}

std::shared_ptr<TLockArea> SessionLockArea(TSession* session, const QString& dir)
{
    const QString key = QDir(dir).absolutePath();
    auto& areas = session->Internal()->Areas;
    auto it = areas.find(key);
    if (it != areas.end()) {
        if (auto area = it->second.lock())
            return area;
    }
    // SelfInfo is read only now. A later SetLoginName is passed on to live areas, whereas
    // SetUserName and SetProgramName just store their value, so they should be called before the
    // first area is made. If construction throws, the map is left without a new area.
    auto area = std::make_shared<TLockArea>(key, SelfInfo(session));
    areas[key] = area;
    return area;
}
