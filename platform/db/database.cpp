/*
 * Carries a database connection from opening to closing and runs statements and transactions over
 * it, leaving what differs between engines to a driver chosen in Open. A statement that fails
 * because the connection was lost is run once more on a new connection, unless the open
 * transaction had already written. The flags Lost, TransactionWrote and TransactionLost, shared by
 * the statement helpers and the transaction methods, decide this. Table descriptions and prepared
 * statements are cached and dropped when the structure or the connection changes. The last part
 * builds engine errors and finds the columns of a violated key.
 */
#include "platform/db/database.h"
#include "platform/db/sqlite/sqlitedriver.h"

#include "platform/core/datetime.h"

#include "platform/db/dataset.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/writeorder.h"
#include "platform/db/dbtrace.h"
#include "platform/db/lockarea.h"
#include "platform/db/rowreader.h"
#include "platform/db/rowwriter.h"
#include "platform/db/session.h"

#include <QAtomicInt>
#include <utility>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QTime>

#include <cmath>

// DatabaseFile joins this name to the directory; tables kept under another name would not be
// found.
const char* const LocalDatabaseFileName = "VeskTables.sqlite";
const char* const LockAreaFolderName = ".vesklock";

const char* const InternalTablePrefix = "vesk$";

// --- Impl

QString TDatabase::Impl::Quote(const QString& identifier) const
{
    // Doubling the inner quotes keeps them part of the name: a"b becomes "a""b".
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

TDatabase::Impl::Impl() = default;
TDatabase::Impl::~Impl() = default;

QString TDatabase::Impl::DdlName(const QString& identifier) const
{
    return Driver->DdlName(identifier);
}

EDBEngineError TDatabase::Impl::Error(const QSqlError& error, const QString& context, const QString& tableName) const
{
    return Driver->MapError(error, context, tableName);
}

// Options of the whole index apply to each field; otherwise a field is descending or
// case-insensitive only when its own list names it. Fields Name and City with DescFields "City"
// give (Name, City DESC).
void TDatabase::Impl::CreateIndex(const QString& table, const TIndexDef& def)
{
    QStringList cols;
    const QStringList desc = def.DescFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList ci = def.CaseInsFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& f : def.FieldList()) {
        QString c = DdlName(f);
        // The collation is added before DESC, the order SQL requires.
        if ((def.Options & ixCaseInsensitive) || ci.contains(f, Qt::CaseInsensitive))
            c += Driver->NoCaseCollation();
        if ((def.Options & ixDescending) || desc.contains(f, Qt::CaseInsensitive))
            c += QStringLiteral(" DESC");
        cols.append(c);
    }
    ExecDirect(QStringLiteral("CREATE ") + ((def.Options & ixUnique) ? QStringLiteral("UNIQUE ") : QString())
               + QStringLiteral("INDEX ") + DdlName(Driver->PhysicalIndexName(table, def.Name)) + QStringLiteral(" ON ")
               + DdlName(table) + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(")"));
}

// Confines a failed write to itself on engines where a failed statement ends the whole
// transaction. The caller creates the object, writes, and calls Done; if it leaves without Done,
// the destructor goes back to the savepoint. Outside a transaction, or on other engines, no
// savepoint is made.
TWriteSavepoint::TWriteSavepoint(TDatabase::Impl& impl, bool Writes) : m_impl(impl), m_writes(Writes)
{
    // A lost connection is opened again first: the transaction it held may begin anew.
    impl.ReconnectIfLost();
    // The pending action runs before the savepoint is set, so its own writes are not undone with a
    // write that fails.
    impl.BeforeWrite();
    if (!impl.Owner || !impl.Owner->InTransaction() || !impl.Driver->FailedStatementEndsTransaction())
        return;
    impl.ExecDirect(QStringLiteral("SAVEPOINT vesk_write"));
    m_active = true;
    // Read after the SAVEPOINT statement, which may itself have reconnected. A different count
    // later means that the savepoint went with the old connection.
    m_connection = impl.Reconnects;
}

void TWriteSavepoint::Done()
{
    // Noted even when there is no savepoint, since RetryAfterLoss depends on it.
    if (m_writes)
        m_impl.Wrote();
    // A write that ran again on a new connection has no savepoint there.
    if (!m_active || m_connection != m_impl.Reconnects)
        return;
    // Cleared before the release, so that a RELEASE that throws does not send the destructor back
    // over the same savepoint.
    m_active = false;
    m_impl.ExecDirect(QStringLiteral("RELEASE SAVEPOINT vesk_write"));
}

TWriteSavepoint::~TWriteSavepoint()
{
    if (!m_active || m_connection != m_impl.Reconnects)
        return;
    try {
        // Going back to a savepoint leaves it defined, so it has to be released as well.
        m_impl.ExecDirect(QStringLiteral("ROLLBACK TO SAVEPOINT vesk_write"));
        m_impl.ExecDirect(QStringLiteral("RELEASE SAVEPOINT vesk_write"));
    } catch (const Exception& e) {
        // The write's own error is on its way to the caller; the transaction stays failed
        // and ends with the caller's rollback.
        DbTraceIgnored(QStringLiteral("Going back to the savepoint of a failed write"), e);
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

// Gives the cached statement of exactly this SQL text, preparing it on first use. The cache owns
// the statement, so the reference is for immediate use and not for keeping.
QSqlQuery& TDatabase::Impl::Prepared(const QString& sql)
{
    ReconnectIfLost();
    auto it = Statements.find(sql);
    if (it != Statements.end()) {
        // Ends the previous run. Two users of the same text share one statement, so the second
        // ends the rows the first was still reading.
        it.value()->finish();
        return *it.value();
    }
    // The cache is emptied as a whole: when 201 texts are held, the next new one starts it afresh.
    if (Statements.size() > 200)
        Statements.clear();
    auto q = std::make_shared<QSqlQuery>(Db());
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
        const EDBEngineError e = Error(q->lastError(), sql);
        // When this returns true the old connection is closed, and the query has to be made anew
        // on the new one.
        if (!RetryAfterLoss(e))
            throw e;
        *q = QSqlQuery(Db());
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            throw Error(q->lastError(), sql);
    }
    // Stored only after a successful prepare, so a text that failed is not found in the cache
    // later.
    Statements.insert(sql, q);
    return *q;
}

// Binds the values by position and runs the statement, once more after a lost connection if that
// is allowed. On return q may be a different statement from the one passed in, but in the same
// object, so the caller's reference still holds.
void TDatabase::Impl::Exec(QSqlQuery& q, const QVariantList& values, const QString& context)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (q.exec())
        return;
    // The error is taken before finish, which clears it, and the text and direction are kept for
    // building the statement again.
    const QSqlError err = q.lastError();
    const QString sql = q.lastQuery();
    const bool forwardOnly = q.isForwardOnly();
    q.finish();
    const EDBEngineError e = Error(err, context);
    if (!RetryAfterLoss(e))
        throw e;
    // Once more, as a statement of the new connection (the caller's object takes it).
    q = QSqlQuery(Db());
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        throw Error(q.lastError(), context);
    // The new statement knows nothing of the earlier bindings.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        const QSqlError again = q.lastError();
        q.finish();
        throw Error(again, context);
    }
}

bool TDatabase::Impl::Next(QSqlQuery& q, const QString& context)
{
    if (q.next())
        return true;
    // A false from next means either the end of the rows or a failure, and only the error tells
    // them apart. A failure is raised and not retried, as a second run would begin again at the
    // first row.
    if (q.lastError().isValid()) {
        const QSqlError err = q.lastError();
        q.finish();
        throw Error(err, context);
    }
    return false;
}

// Runs a text without preparing or caching it, as suits SAVEPOINT or CREATE INDEX. Error messages
// show the context, or the SQL text when no context is given.
void TDatabase::Impl::ExecDirect(const QString& sql, const QString& context)
{
    ReconnectIfLost();
    QSqlQuery q(Db());
    if (q.exec(sql))
        return;
    const EDBEngineError e = Error(q.lastError(), context.isEmpty() ? sql : context);
    if (!RetryAfterLoss(e))
        throw e;
    QSqlQuery again(Db());
    if (!again.exec(sql))
        throw Error(again.lastError(), context.isEmpty() ? sql : context);
}

// Does two separate things: it opens a lost connection again, and it throws while a transaction
// whose writes were lost is still marked as open. The second check runs even when the connection
// is fine, so work after such a loss keeps failing until the transaction is rolled back or the
// database closed.
void TDatabase::Impl::ReconnectIfLost()
{
    if (Lost && Driver && Connected) {
        // What was prepared on the old connection goes with it; a caller still holding a
        // statement keeps it alive until the structures are forgotten.
        for (const auto& statement : std::as_const(Statements))
            Retired.append(statement);
        Statements.clear();
        Driver->ForgetStatements();
        QSqlDatabase db = Db();
        db.close();
        if (!db.open()) {
            const QSqlError err = db.lastError();
            db.close();
            throw BuildEngineError(DBIERR_CONNECTIONLOST, QString::fromLatin1(ConnectionLostMessage), err,
                                   QStringLiteral("Database: %1").arg(Owner ? Owner->DatabaseName() : QString()));
        }
        // Cleared before the calls below, so that a statement they run does not start another
        // reconnect.
        Lost = false;
        // Savepoints compare this count to learn that their connection is gone.
        ++Reconnects;
        if (Owner && Owner->Session())
            Driver->LabelConnection(ConnectionLabel(*Owner->Session()));
        DbTraceLine(QStringLiteral("Database"), QStringLiteral("Connected again to %1").arg(Owner ? Owner->DatabaseName() : QString()));
        // A transaction that had written nothing begins again on the new connection.
        if (Owner && Owner->InTransaction() && !TransactionLost) {
            // Goes to the driver directly: for the caller the transaction never ended, and
            // StartTransaction would refuse a second one.
            Driver->Begin();
            TransactionWrote = false;
        }
    }
    if (TransactionLost)
        throw EDBEngineError(DBIERR_CONNECTIONLOST, QString::fromLatin1(ConnectionLostMessage)
                                                        + QStringLiteral("\nThe changes of the transaction in progress were not saved."));
}

// Decides whether a failed statement may run again. True means that a new connection is ready; the
// statement itself is not run here, and the caller has to create its query anew. False leaves the
// caller to raise the error it already has.
bool TDatabase::Impl::RetryAfterLoss(const EDBEngineError& Error)
{
    if (Error.ErrorCode() != DBIERR_CONNECTIONLOST || !Lost || !Driver)
        return false;
    // A transaction that has only read can begin again unnoticed. One that has inserted a row
    // cannot: a retry would commit the later statements without that row.
    if (Owner && Owner->InTransaction() && TransactionWrote) {
        // Its writes went with the connection: the whole transaction has failed.
        TransactionLost = true;
        return false;
    }
    try {
        ReconnectIfLost();
    } catch (const EDatabaseError& e) {
        // The server cannot be reached yet: the next use tries again.
        DbTraceIgnored(QStringLiteral("Connecting again"), e);
        return false;
    }
    return true;
}

// To be called after each write that went through. Without it, a later loss of connection would be
// taken as harmless and the earlier writes of the transaction would vanish silently.
void TDatabase::Impl::Wrote()
{
    if (Owner && Owner->InTransaction())
        TransactionWrote = true;
}

// Drops what depends on the connection or on any table's structure, including the retired
// statements that ReconnectIfLost kept alive for their holders.
void TDatabase::Impl::ForgetAll()
{
    Tables.clear();
    Statements.clear();
    Retired.clear();
    if (Driver)
        Driver->ForgetStatements();
}

void TDatabase::Impl::Forget(const QString& tableName)
{
    // Prepared statements stay: SQLite prepares them again itself after a structure change,
    // and statements of a structure that changed are not produced any more.
    Tables.erase(BareTableName(tableName).toUpper());
}

// For callers that cannot go on without the table: a missing one raises an error here, where
// FindTable returns null.
std::shared_ptr<TTableInfo> TDatabase::Impl::Table(const QString& tableName)
{
    auto info = FindTable(tableName);
    if (!info)
        throw EDBEngineError(DBIERR_NOSUCHTABLE,
                             QStringLiteral("Table does not exist.\nTable: %1").arg(BareTableName(tableName)));
    return info;
}

std::shared_ptr<TTableInfo> TDatabase::Impl::FindTable(const QString& tableName)
{
    const QString bare = BareTableName(tableName);
    // The upper-case key makes "Orders" and "ORDERS" share one entry.
    const QString key = bare.toUpper();
    auto it = Tables.find(key);
    // A cached description is given out without asking the file or server. A change made by
    // another program shows only after the entry has been dropped, for instance by Forget,
    // ForgetAll or Rollback.
    if (it != Tables.end())
        return it->second;
    if (bare.isEmpty())
        return nullptr;
    ReconnectIfLost();
    std::shared_ptr<TTableInfo> info = RetryingAfterLoss([&] { return Driver->ReadTable(bare); });
    // A missing table is not remembered, so it is found as soon as it has been created.
    if (info)
        Tables[key] = info;
    return info;
}

// --- TDatabase

TDatabase::TDatabase(QObject* owner)
    : QObject(owner), m_impl(std::make_unique<Impl>())
{
    m_impl->Owner = this;
    // This is the global Session function; the member of that name looks the session up by name
    // and raises an error when there is none.
    RememberDatabase(&::Session(), this);
}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Closing database %1").arg(m_databaseName), e);
    } catch (...) {
        // Nothing may leave a destructor.
    }
    // The session may be gone before its databases, so a missing one is passed over instead of
    // raising an error.
    if (TSession* s = FindSession(m_sessionName))
        ForgetDatabase(s, this);
}

void TDatabase::SetDatabaseName(const QString& name)
{
    // Setting the name it already has is allowed while the database is open.
    if (Connected() && name != m_databaseName)
        DatabaseError(QStringLiteral("Cannot change the name of an open database"));
    m_databaseName = name;
}

void TDatabase::SetDriverName(const QString& name)
{
    m_driverName = name;
}

// The first line with the name wins. The name is trimmed and compared without case, but the value
// is kept as written: " path = data" gives " data" for PATH. A missing parameter and an empty one
// both give an empty text.
QString TDatabase::ParamValue(const QString& name) const
{
    for (const QString& p : m_params) {
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (p.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1);
    }
    return QString();
}

void TDatabase::SetSessionName(const QString& name)
{
    // A change of case only still means the same session, so the registration stays as it is.
    if (name.compare(m_sessionName, Qt::CaseInsensitive) == 0) {
        m_sessionName = name;
        return;
    }
    // The object moves from the old session's list to the new one's, and the name has to change
    // between the two look-ups.
    ForgetDatabase(FindSession(m_sessionName), this);
    m_sessionName = name;
    RememberDatabase(FindSession(m_sessionName), this);
}

TSession* TDatabase::Session() const
{
    TSession* s = FindSession(m_sessionName);
    if (!s)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    return s;
}

// The directory set explicitly comes first, then the PATH parameter, then the database name itself
// if it is an existing folder. An empty result means that no folder is known.
QString TDatabase::Directory() const
{
    if (!m_directory.isEmpty())
        return m_directory;
    const QString path = ParamValue(QStringLiteral("PATH"));
    if (!path.isEmpty())
        return path;
    if (!m_databaseName.isEmpty() && QFileInfo(m_databaseName).isDir())
        return m_databaseName;
    return QString();
}

void TDatabase::SetDirectory(const QString& directory)
{
    if (Connected() && directory != m_directory)
        DatabaseError(QStringLiteral("Cannot change the directory of an open database"));
    m_directory = directory;
}

QString TDatabase::DatabaseFile() const
{
    if (IsSQLBased())
        return QString();
    const QString dir = Directory();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QLatin1String(LocalDatabaseFileName));
}

bool TDatabase::IsSQLBased() const
{
    // Blanks and case of the driver name do not matter.
    const QString d = m_driverName.trimmed().toUpper();
    // A connect string outweighs the driver name, even a local one.
    if (!ParamValue(QStringLiteral("ODBC CONNECT STRING")).isEmpty() || !ParamValue(QStringLiteral("CONNECT STRING")).isEmpty())
        return true;
    // Only these names, or no name, mean the embedded tables; any other name leads Open to the
    // ODBC driver.
    return !(d.isEmpty() || d == QLatin1String("STANDARD") || d == QLatin1String("PARADOX") || d == QLatin1String("SQLITE"));
}

// Before the connection is made, the kind is judged from the settings alone, so each server counts
// as OtherODBC until then.
TDatabaseKind TDatabase::Kind() const
{
    if (m_impl->Connected)
        return m_impl->Kind;
    return IsSQLBased() ? TDatabaseKind::OtherODBC : TDatabaseKind::Local;
}

bool TDatabase::Connected() const
{
    return m_impl->Connected;
}

void TDatabase::Open()
{
    if (m_impl->Connected)
        return;
    // Qt's connection names are shared by the whole process, and adding a name again replaces the
    // earlier connection. The counter keeps two open databases apart.
    static QAtomicInt counter;
    TSession* session = Session();
    if (!session->Active())
        session->Open();
    m_impl->ConnectionName = QStringLiteral("vesk-db-%1").arg(counter.fetchAndAddRelaxed(1));
    m_impl->ForgetAll();
    m_impl->Driver = IsSQLBased() ? MakeOdbcDriver(*m_impl) : MakeSqliteDriver(*m_impl);
    try {
        // Connected is set only after this succeeds. On failure the driver is dropped, so Open can
        // simply be called again.
        m_impl->Driver->Open(*this);
    } catch (const Exception&) {
        m_impl->Driver.reset();
        throw;
    }
    m_impl->Connected = true;
    m_impl->Lost = false;
    m_impl->TransactionLost = false;
    m_inTransaction = false;
}

void TDatabase::Close()
{
    if (!m_impl->Connected)
        return;
    // Datasets on this connection close first (their cursors and locks belong to it). The
    // connection goes in any case: an error closing one of them is traced and ignored.
    for (TDataSet* ds : QList<TDataSet*>(m_impl->OpenDataSets)) {
        // The loop runs over a copy of the list, since closing a dataset may change the list
        // itself.
        try {
            ds->Close();
        } catch (const Exception& e) {
            DbTraceIgnored(QStringLiteral("Closing %1").arg(ds->Name()), e);
        }
    }
    m_impl->OpenDataSets.clear();
    if (m_inTransaction) {
        // Closing ends the transaction; the server or the file drops what was not committed
        // even when the rollback itself fails.
        try {
            Rollback();
        } catch (const Exception& e) {
            DbTraceIgnored(QStringLiteral("Rolling back on close of %1").arg(m_databaseName), e);
        }
    }
    // The prepared statements go before the connection they were made on; Qt expects no query to
    // be left when a connection is removed.
    m_impl->ForgetAll();
    m_impl->Locks.reset();
    {
        // The inner block ends this handle before removeDatabase, which would otherwise find the
        // connection still in use. The false keeps Qt from opening the connection just to close
        // it.
        QSqlDatabase db = QSqlDatabase::database(m_impl->ConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_impl->ConnectionName);
    m_impl->Driver.reset();
    m_impl->Connected = false;
    m_impl->Lost = false;
    m_impl->TransactionLost = false;
    m_inTransaction = false;
}

void TDatabase::EnsureConnected()
{
    if (!m_impl->Connected)
        Open();
    else
        m_impl->ReconnectIfLost();
}

// A database that is closed, or was never opened, is not reported as lost.
bool TDatabase::ConnectionLost() const
{
    return m_impl->Connected && m_impl->Lost;
}

std::unique_ptr<TRowReader> TDatabase::OpenRowReader(const QString& sql, const QVariantList& values,
                                                    const QString& context)
{
    EnsureConnected();
    // The retry covers the opening only; rows fetched later through the reader are outside it.
    return m_impl->RetryingAfterLoss([&] { return m_impl->Driver->OpenRowReader(sql, values, context); });
}

TDatabase::TLargeScanScope::TLargeScanScope(TDatabase& db) : m_db(db)
{
    m_db.EnsureConnected();
    // The answer tells whether the driver changed anything that the destructor has to put back.
    m_begun = m_db.m_impl->Driver->BeginLargeScan();
}

TDatabase::TLargeScanScope::~TLargeScanScope()
{
    // The connection may have been closed by the scan's caller; then there is nothing to put back.
    if (m_begun && m_db.m_impl->Connected && m_db.m_impl->Driver)
        m_db.m_impl->Driver->EndLargeScan();
}

std::unique_ptr<TRowWriter> TDatabase::OpenRowWriter(const QString& tableName, const QStringList& columns,
                                                    bool DeferIndexes, const QString& context)
{
    EnsureConnected();
    if (!m_inTransaction)
        DatabaseError(QStringLiteral("Rows are written straight to %1 only inside a transaction").arg(tableName));
    // A missing table raises its error here, before the driver starts a writer.
    auto info = m_impl->Table(tableName);
    return m_impl->Driver->OpenRowWriter(*info, columns, DeferIndexes, context);
}

// Raises an error on a closed database, where most other calls would open it. Connection does the
// same.
qint64 TDatabase::DataVersion()
{
    if (!m_impl->Connected)
        DatabaseError(QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
    return m_impl->Driver->DataVersion();
}

QSqlDatabase TDatabase::Connection() const
{
    if (!m_impl->Connected)
        DatabaseError(QStringLiteral("Database '%1' is not connected").arg(m_databaseName));
    return m_impl->Db();
}

// Holds a single action: setting another replaces one that has not run yet, and an empty one
// cancels it. It runs once, at the next StartTransaction, Execute or write savepoint.
void SetBeforeNextWrite(TDatabase& Database, std::function<void()> Action)
{
    Database.Internal()->BeforeNextWrite = std::move(Action);
}

bool HasBeforeNextWrite(const TDatabase& Database)
{
    return bool(Database.Internal()->BeforeNextWrite);
}

void TDatabase::Impl::BeforeWrite()
{
    // Dropped before it runs: the action's own writes pass.
    if (const std::function<void()> action = std::exchange(BeforeNextWrite, nullptr))
        action();
}

void TDatabase::StartTransaction()
{
    EnsureConnected();
    if (m_inTransaction)
        DatabaseError(QStringLiteral("A transaction is already active"));
    // Runs before Begin, so what the action writes is not part of the new transaction and a
    // rollback does not undo it.
    m_impl->BeforeWrite();
    m_impl->Driver->Begin();
    m_inTransaction = true;
    m_impl->TransactionWrote = false;
    m_impl->TransactionLost = false;
}

void TDatabase::Commit()
{
    if (!m_inTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    // A transaction lost with its connection is not committed: its end is a rollback.
    m_impl->ReconnectIfLost();
    m_impl->Driver->Commit();
    // When the driver's commit throws, this line is not reached: the transaction still counts as
    // active and the caller has to end it with Rollback.
    m_inTransaction = false;
    m_impl->EndOfTransaction();
}

void TDatabase::Rollback()
{
    if (!m_inTransaction)
        DatabaseError(QStringLiteral("No transaction is active"));
    // Cleared first, so the transaction is over for this object even if the driver's rollback
    // fails.
    m_inTransaction = false;
    // Its destructor runs the actions waiting for the end of the transaction, also when the
    // rollback throws.
    struct TEnd
    {
        TDatabase::Impl& Impl;
        ~TEnd() { Impl.EndOfTransaction(); }
    } end{*m_impl};
    // The server dropped a transaction whose connection was lost.
    const bool lost = std::exchange(m_impl->TransactionLost, false) || m_impl->Lost;
    if (!lost)
        m_impl->Driver->Rollback();
    // The rollback may have undone a structure change, so the table descriptions are read again on
    // next use.
    m_impl->Tables.clear();
}

void TDatabase::Impl::EndOfTransaction()
{
    // The list is taken out before the loop. An action that adds another one does not disturb the
    // loop, and the new one waits for the next end of a transaction.
    const QList<std::function<void()>> actions = std::exchange(AtTransactionEnd, {});
    for (const auto& action : actions) {
        try {
            action();
        } catch (const Exception& e) {
            // A lock that cannot be given back ends with the session at the latest.
            DbTraceIgnored(QStringLiteral("Ending a transaction"), e);
        }
    }
}

void TDatabase::GetTableNames(QStringList& list, bool systemTables)
{
    EnsureConnected();
    list = m_impl->RetryingAfterLoss([&] { return m_impl->Driver->TableNames(systemTables); });
    // Sorted without case here, so the order does not depend on the engine.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

bool TDatabase::TableExists(const QString& tableName)
{
    EnsureConnected();
    return m_impl->FindTable(tableName) != nullptr;
}

// Runs one statement and returns the number of rows the driver reports. Structure changes take a
// path of their own, unprepared and without binding values; the others go through the statement
// cache.
int TDatabase::Execute(const QString& sql, const QVariantList& values)
{
    EnsureConnected();
    m_impl->BeforeWrite();
    const QString head = sql.trimmed().left(12).toUpper();
    const bool ddl = head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("DROP"))
        || head.startsWith(QLatin1String("ALTER"));
    int n = 0;
    if (ddl) {
        QSqlQuery q(m_impl->Db());
        if (!q.exec(m_impl->Driver->ServerSql(sql))) {
            const EDBEngineError e = m_impl->Error(q.lastError(), sql);
            if (!m_impl->RetryAfterLoss(e))
                throw e;
            q = QSqlQuery(m_impl->Db());
            if (!q.exec(m_impl->Driver->ServerSql(sql)))
                throw m_impl->Error(q.lastError(), sql);
        }
        n = q.numRowsAffected();
        m_impl->Wrote();
        // A structure change can outdate any cached description or statement, so all of them go.
        m_impl->ForgetAll();
        return n;
    }
    // A date and time goes in as the tables store it (the embedded tables' text has a blank
    // between date and time), not in the form the SQL layer gives a bound value.
    QVariantList stored = values;
    for (QVariant& value : stored)
        if (value.typeId() == QMetaType::QDateTime && !value.isNull())
            value = m_impl->Driver->DateTimeToStorage(ftDateTime, DateTimeFromQDateTime(value.toDateTime()));
    // The statement is prepared once and reused: a fill of many rows runs the same text.
    QSqlQuery& q = m_impl->Prepared(m_impl->Driver->ServerSql(sql));
    m_impl->Exec(q, stored, sql);
    // Read before finish, after which Qt reports -1 for a statement that is no longer active.
    n = q.numRowsAffected();
    q.finish();
    m_impl->Wrote();
    return n;
}

void TDatabase::PackTable(const QString& tableName)
{
    EnsureConnected();
    m_impl->Driver->Pack(*m_impl->Table(tableName));
}

QStringList TDatabase::VerifyTable(const QString& tableName)
{
    EnsureConnected();
    return m_impl->Driver->Verify(*m_impl->Table(tableName));
}

void TDatabase::RebuildIndexes(const QString& tableName)
{
    EnsureConnected();
    m_impl->Driver->RebuildIndexes(*m_impl->Table(tableName));
}

// Works with either driver; the overload with side tables needs the embedded one.
int TDatabase::RebuildTable(const QString& tableName)
{
    EnsureConnected();
    auto info = m_impl->Table(tableName);
    return m_impl->Driver->RebuildTable(*this, *info);
}

TDatabase::TRebuildResult TDatabase::RebuildTable(const QString& tableName, const QString& SideFile,
                                                  const QString& KeyViolTable, const QString& ProblemTable)
{
    EnsureConnected();
    // Only the embedded driver offers this, so with any other the cast gives null and the call
    // ends in the not-supported error.
    auto* driver = dynamic_cast<TSqliteDriver*>(m_impl->Driver.get());
    if (!driver)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported.\nTable: %1").arg(tableName));
    auto info = m_impl->Table(tableName);
    return driver->RebuildWithSideTables(*this, *info, SideFile, KeyViolTable, ProblemTable);
}

int TDatabase::VerifyTableStatus(const QString& tableName, QStringList& Problems)
{
    Problems.clear();
    EnsureConnected();
    auto* driver = dynamic_cast<TSqliteDriver*>(m_impl->Driver.get());
    // Other drivers give 0 and an empty list without looking at the table.
    if (!driver)
        return 0;
    std::shared_ptr<TTableInfo> info;
    try {
        // Reading the description can already fail on a damaged file, so that is caught here and
        // reported as a result; other errors, such as a missing table, still go to the caller.
        info = m_impl->Table(tableName);
    } catch (const EDBEngineError& e) {
        // A file whose schema cannot be read is damaged beyond any one table.
        if (e.ErrorCode() != DBIERR_FILECORRUPT)
            throw;
        Problems << e.Message();
        return 3;
    }
    return driver->VerifyStatus(*info, Problems);
}

bool TDatabase::BackupTo(const QString& File, int StepPages)
{
    EnsureConnected();
    auto* driver = dynamic_cast<TSqliteDriver*>(m_impl->Driver.get());
    if (!driver)
        throw EDBEngineError(DBIERR_NOTSUPPORTED, QStringLiteral("Capability not supported.\nDatabase: %1").arg(m_databaseName));
    return driver->Backup(File, StepPages);
}

// --- errors

const std::vector<TEngineErrorKind>& EngineErrorKinds()
{
    // Built once, on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<TEngineErrorKind> kinds = {
        {DBIERR_KEYVIOL, "Key violation."},
        {DBIERR_REQDERR, "Field value required."},
        {DBIERR_MINVALERR, "Field value out of lower bound."},
        {DBIERR_FORIEGNKEYERR, "Master record missing."},
        {DBIERR_NOSUCHTABLE, "Table does not exist."},
        {DBIERR_TABLEEXISTS, "Table already exists."},
        {DBIERR_LOCKTIMEOUT, "Lock time out."},
        {DBIERR_LOCKED, "Record locked by another user."},
        {DBIERR_DEADLOCK, "A deadlock was detected."},
        {DBIERR_TABLEREADONLY, "Table is read only."},
        {DBIERR_FILECORRUPT, "Corrupt file - other than header."},
        {DBIERR_DISKFULL, "Disk write error."},
        {DBIERR_CANTLOADLIBRARY, "Unable to load the database driver."},
        {DBIERR_OPENFAILED, "Unable to open database."},
        {DBIERR_SQLSYNTAX, "Invalid SQL statement."},
        {DBIERR_INVALIDFIELDNAME, "Invalid field name."},
    };
    return kinds;
}

EDBEngineError BuildEngineError(int code, const QString& message, const QSqlError& error, const QString& context)
{
    const QString driverText = error.driverText();
    const QString dbText = error.databaseText();
    const QString native = error.nativeErrorCode();
    const QString state = native.section(QLatin1Char(';'), 0, 0).trimmed();
    // The database's own text is preferred; the driver's stands in only when that is empty.
    const QString detail = dbText.isEmpty() ? driverText : dbText;
    // The full text is up to three lines: the message, the detail and the context, with empty ones
    // left out.
    QString full = message;
    if (!detail.isEmpty())
        full += QLatin1Char('\n') + detail;
    if (!context.isEmpty())
        full += QLatin1Char('\n') + context;
    EDBEngineError e(code, full, native.toInt());
    TDBError d;
    d.ErrorCode = code;
    d.NativeError = native.toInt();
    // The native code is kept in the text because toInt gives 0 for a code that is not a plain
    // number, such as 42P01.
    d.Message = detail + (state.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(native));
    e.AddError(d);
    return e;
}

// Gives the columns of the named index, or an empty list when the table has no such index. For a
// table Orders, "orders_pkey" leads to the primary key even if no index has that name.
QStringList KeyColumnsOfIndex(const TTableInfo& info, const QString& keyName)
{
    const TIndexDef* index = info.IndexDefs.Find(keyName);
    // PostgreSQL's own name of a primary key it named itself.
    if (!index && keyName.compare(info.Name + QStringLiteral("_pkey"), Qt::CaseInsensitive) == 0)
        index = info.IndexDefs.Primary();
    return index ? index->FieldList() : QStringList();
}

// Finds the columns of the key that a write violated, trying the cheapest source first: the
// columns held by the error itself, then columns named in its texts, then a key name in the texts
// looked up in the table's description. An empty list means that the key could not be determined.
QStringList ViolatedKeyColumns(const EDatabaseError& e, TDatabase* db, const QString& tableName,
                               const QString& primaryIndexName)
{
    const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
    if (engine && !engine->KeyColumns().isEmpty())
        return engine->KeyColumns();
    QString text = e.Message();
    // The entries' messages are searched too, as the columns may be named only there.
    if (engine) {
        for (int i = 0; i < engine->ErrorCount(); ++i)
            text += QLatin1Char('\n') + engine->Errors(i).Message;
    }
    QStringList columns = SqliteKeyColumnsInText(text);
    if (columns.isEmpty())
        columns = OdbcKeyColumnsInText(text);
    if (!columns.isEmpty())
        return columns;
    // Reached only when no column was named; a key name alone needs the table's indexes to become
    // columns.
    const QString key = OdbcKeyNameInText(text);
    if (key.isEmpty() || !db || tableName.isEmpty())
        return {};
    try {
        // Does nothing when the database is already open.
        db->Open();
        if (auto info = db->Internal()->FindTable(tableName)) {
            // Engines that keep no name for the primary key report it under none.
            if (!primaryIndexName.isEmpty() && key.compare(primaryIndexName, Qt::CaseInsensitive) == 0
                && !info->IndexDefs.Find(key) && info->IndexDefs.Primary())
                return info->IndexDefs.Primary()->FieldList();
            return KeyColumnsOfIndex(*info, key);
        }
    } catch (const EDatabaseError& lookup) {
        // The key stays unknown: the caller handles the violation as one of another key.
        DbTraceIgnored(QStringLiteral("Reading the keys of %1").arg(tableName), lookup);
    }
    return {};
}
