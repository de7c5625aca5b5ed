// Internal state of a database connection shared by the dataset layer's classes: the Qt
// connection, the table structures read from it, statement helpers, value conversion to
// and from what is stored, and the mapping of driver errors to engine codes.
#pragma once

#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/fielddefs.h"
#include "platform/db/rowreader.h"

#include <QHash>
#include <functional>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class TDbDriver;
class TLockArea;
class TSession;
class TDataSet;

// Forgets the field lookups TFields::FindField remembers; called whenever a field joins or
// leaves a dataset, moves in it or is renamed.
void ForgetFieldLookups();

// What the layer knows of one table.
struct TTableInfo
{
    QString Name;          // as the database spells it
    QString Quoted;        // quoted for SQL
    TFieldDefs FieldDefs;
    TIndexDefs IndexDefs;
    QList<int> PrimaryColumns;     // field def indexes of the primary key, in key order
    bool HasRowid = false;         // SQLite rowid usable as the unique row key
    int AutoIncColumn = -1;
    QList<bool> NoCase;            // per column: compared ignoring case in indexes
};

struct TDatabase::Impl
{
    Impl();
    ~Impl();
    TDatabase* Owner = nullptr;
    std::unique_ptr<TDbDriver> Driver;  // while connected: what differs per kind of database
    QString ConnectionName;
    TDatabaseKind Kind = TDatabaseKind::Local;
    QString Directory;                 // local: absolute directory
    bool Connected = false;
    std::map<QString, std::shared_ptr<TTableInfo>> Tables;   // by upper-case name
    QHash<QString, std::shared_ptr<QSqlQuery>> Statements;    // prepared, by SQL text
    std::shared_ptr<TLockArea> Locks;  // local databases: the directory's lock area
    QList<TDataSet*> OpenDataSets;     // tables and queries open on this connection
    // What waits for the active transaction to end (committed or rolled back): the record
    // locks of rows written inside it, which other sessions must not take while the rows
    // they would read are not yet committed.
    QList<std::function<void()>> AtTransactionEnd;
    void EndOfTransaction();
    // What must reach the database before the next thing written through this connection
    // (TDatabase::SetBeforeNextWrite); run and dropped by BeforeWrite.
    std::function<void()> BeforeNextWrite;
    void BeforeWrite();

    QSqlDatabase Db() const { return QSqlDatabase::database(ConnectionName, false); }

    // A lost connection to a server (the server stopped or restarted, the network dropped
    // it) is opened again at the next use: Lost is set by the driver's error of the loss.
    // A statement that met the loss runs once more on the new connection when nothing of an
    // active transaction is lost with the old one: the transaction begins again there (the
    // row locks it read with are gone). When the transaction had written, its writes are
    // gone: TransactionLost then refuses its statements and its commit until it is rolled
    // back.
    mutable bool Lost = false;
    int Reconnects = 0;   // how often the connection was opened again
    bool TransactionWrote = false;
    bool TransactionLost = false;
    // The statements prepared on connections that were lost; a caller may still hold one.
    QList<std::shared_ptr<QSqlQuery>> Retired;
    // Opens a lost connection again before a use; raises the lost-connection error when
    // the server cannot be reached yet, or while a lost transaction is not rolled back.
    void ReconnectIfLost();
    // After a statement failed with Error: true when the connection was lost and is open
    // again, and the statement may run once more (as a new statement on the new
    // connection). False for any other error, when the server cannot be reached yet (the
    // next use tries again), and when a transaction that had written was lost with it.
    bool RetryAfterLoss(const EDBEngineError& Error);
    // A write inside the active transaction succeeded (see TransactionWrote).
    void Wrote();
    // Runs Use (a read of the database's structure); when it meets a lost connection that
    // RetryAfterLoss opens again, runs it once more.
    template <class F>
    auto RetryingAfterLoss(F&& Use) -> decltype(Use())
    {
        try {
            return Use();
        } catch (const EDBEngineError& e) {
            if (!RetryAfterLoss(e))
                throw;
        }
        return Use();
    }

    // Table structure (cached; DDL through the layer forgets it). Raises EDBEngineError
    // DBIERR_NOSUCHTABLE when the table does not exist.
    std::shared_ptr<TTableInfo> Table(const QString& tableName);
    // The table's structure or nullptr when it does not exist.
    std::shared_ptr<TTableInfo> FindTable(const QString& tableName);
    void Forget(const QString& tableName);
    void ForgetAll();

    // A prepared, forward-only statement for the SQL text, reused across calls.
    QSqlQuery& Prepared(const QString& sql);
    // Runs a prepared statement with the values; raises the mapped engine error.
    void Exec(QSqlQuery& q, const QVariantList& values, const QString& context = QString());
    // Steps the statement to its next row; false at the end of the rows. A step that fails
    // (a damaged page, an I/O error) raises the engine error: it never looks like the end.
    bool Next(QSqlQuery& q, const QString& context = QString());
    // Runs one statement text directly (DDL); raises the mapped engine error.
    void ExecDirect(const QString& sql, const QString& context = QString());

    // The engine error of a driver error (see TDbDriver::MapError).
    EDBEngineError Error(const QSqlError& error, const QString& context, const QString& tableName = QString()) const;
    // Creates a secondary index of the table.
    void CreateIndex(const QString& table, const TIndexDef& def);

    QString Quote(const QString& identifier) const;
    QString DdlName(const QString& identifier) const;

    // A canonical field value (see TField) in the form stored in this database.
    QVariant ToStorage(TFieldType type, const QVariant& value) const;
};

// A write of a dataset (a record posted or deleted, a statement of TQuery::ExecSQL) that
// may fail while the program goes on with its transaction (a key violation it answers, a
// row a batch move skips). Where a failed statement ends the server's transaction (see
// TDbDriver::FailedStatementEndsTransaction) and a transaction is active, the write runs
// under a savepoint: a failure (the scope ends without Done) goes back to it, so the work
// before stays and the transaction goes on, as on the other engines. Elsewhere nothing is
// sent.
class TWriteSavepoint
{
public:
    // Writes: false for a statement that only locks what it reads (see TDatabase::Impl::Wrote).
    explicit TWriteSavepoint(TDatabase::Impl& impl, bool Writes = true);
    ~TWriteSavepoint();
    TWriteSavepoint(const TWriteSavepoint&) = delete;
    TWriteSavepoint& operator=(const TWriteSavepoint&) = delete;
    // The write succeeded: the savepoint is released.
    void Done();

private:
    TDatabase::Impl& m_impl;
    bool m_active = false;
    bool m_writes = true;
    int m_connection = 0;   // the Reconnects of the connection the savepoint is on
};

// How the session's connections to an SQL server name themselves there, so that other
// desktops can tell who holds a row or is connected (TDbDriver::LabelConnection): the
// program's name, ":" and the program's user (the network user before the login).
QString ConnectionLabel(const TSession& Session);

// Strips a table-file extension (".db", ".dbf") and blanks from a table name.
QString BareTableName(const QString& tableName);
// ISO text of a date, time or date-time ("yyyy-MM-dd", "HH:mm:ss[.zzz]", both with a blank).
QString IsoDateTimeText(double value, TFieldType type);
// Fast ISO date-time text ("yyyy-MM-dd[ HH:mm:ss[.zzz]]", "HH:mm:ss[.zzz]") to TDateTime.
bool ParseIsoDateTime(const QString& text, double& value);
// The layer's own bookkeeping tables start with this and are never listed.
extern const char* const InternalTablePrefix;
