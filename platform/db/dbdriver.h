// The seam between the dataset layer and the engines underneath. The dataset classes
// (tables, queries, batch moves) build their SQL and keep their state in the core; what
// differs per kind of database (opening, SQL forms, column types, reading a table's
// structure, error mapping, transactions and maintenance) is asked of the connection's
// driver. The SQLite driver (platform/db/sqlite/) serves local databases; the ODBC driver
// (platform/db/odbc/) serves SQL servers and carries their differences.
#pragma once

#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/fielddefs.h"
#include "platform/db/rowreader.h"
#include "platform/db/rowwriter.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class QSqlError;
class QSqlField;
class QSqlQuery;
class TDatabase;
struct TTableInfo;

class TDbDriver
{
public:
    virtual ~TDbDriver() = default;

    // --- connecting

    // Opens the Qt connection named impl.ConnectionName for the database (and sets
    // impl.Kind, impl.Directory); raises the mapped engine error and leaves no connection
    // behind when it fails.
    virtual void Open(TDatabase& db) = 0;

    // --- errors

    // The engine error for a driver error: the engine code callers test, the driver's own
    // text, and for a key violation the columns of the violated key (looked up in the
    // structures already read when the engine names only the key). tableName: the table
    // the statement worked on, when known.
    virtual EDBEngineError MapError(const QSqlError& error, const QString& context,
                                    const QString& tableName = QString()) const = 0;

    // --- SQL forms

    // A name for DDL the layer writes.
    virtual QString DdlName(const QString& identifier) const = 0;
    // The SQL after an ordering column so that NULL sorts as the smallest value; empty
    // when the engine already does so, or when the column can hold no NULL.
    virtual QString NullsOrder(bool descending, bool nullable) const = 0;
    // The collation clause for comparing a text column ignoring case; empty when the
    // engine has none (the server's own collation then decides).
    virtual QString NoCaseCollation() const = 0;
    // True when "LIMIT n OFFSET m" may end a SELECT.
    virtual bool SupportsLimit() const = 0;
    // True when the rows beyond a key of a table's order are read with one statement per
    // key column, each a range of the order's index, rather than with one statement whose
    // OR of the columns the engine can bound by the first column only.
    virtual bool SeeksKeyParts() const { return false; }
    // The parameter marker for a binary value.
    virtual QString BinaryPlaceholder() const = 0;
    // True when Locate may be answered with one statement (text comparison ignoring case
    // and substr() behave as the layer's own comparison does).
    virtual bool LocateInSql() const = 0;
    // A date, time or date-time (TDateTime value) in the form stored.
    virtual QVariant DateTimeToStorage(TFieldType type, double value) const = 0;
    // The statement text the server is given for SQL text the program wrote.
    virtual QString ServerSql(const QString& sql) const { return sql; }

    // --- structure

    // The table's structure as stored, nullptr when there is no such table.
    virtual std::shared_ptr<TTableInfo> ReadTable(const QString& bareName) = 0;
    // True when a structure read before may still be used: nobody changed the database's
    // structure since (the layer forgets what it changes itself).
    virtual bool StructureUnchanged() = 0;
    // Names of the tables the program sees (without bookkeeping tables).
    virtual QStringList TableNames(bool systemTables) = 0;
    // The column type text of a field for CREATE TABLE.
    virtual QString ColumnType(const TFieldDef& def) const = 0;
    // What follows CREATE TABLE's column list for a table kept in primary key order
    // (see TTable::SetRowsInKeyOrder); empty when the engine keeps no such tables.
    virtual QString RowsInKeyOrderClause() const { return QString(); }
    // True when a single auto-increment primary key column is declared inline.
    virtual bool InlineAutoIncPrimaryKey() const = 0;
    // The engine's name of an index of the layer's table.
    virtual QString PhysicalIndexName(const QString& table, const QString& index) const = 0;
    // True when the engine's index names are unique in the whole database, not per table.
    virtual bool IndexNamesDatabaseWide() const = 0;
    // Adds a primary key to an existing table.
    virtual void AddPrimaryKey(const TTableInfo& info, TIndexDef& def) = 0;
    // Renames a table with its indexes.
    virtual void RenameTable(TDatabase& db, const TTableInfo& info, const QString& newName) = 0;

    // --- rows

    // The row id the engine gave the row inserted last; invalid when it gives none.
    virtual QVariant LastInsertId() = 0;
    // A text that changes whenever this connection or another one changed the data; empty
    // when the engine cannot tell (counts are then never reused).
    virtual QString ChangeStamp() = 0;
    // A number that changes when another connection committed a change; 0 when unknown.
    virtual qint64 DataVersion() = 0;
    // Declared types of the result columns of an executed statement (empty: unknown).
    virtual QStringList ResultDeclaredTypes(const QSqlQuery& q, int columns) const = 0;
    // The field type of a result column (declared: its declared type, sample: a value).
    virtual TFieldType ResultFieldType(const QSqlField& f, const QString& declared, const QVariant& sample,
                                       int& size) const = 0;
    // A reader of the statement's rows straight from the engine; null when the driver has
    // none (see TDatabase::OpenRowReader).
    virtual std::unique_ptr<TRowReader> OpenRowReader(const QString& sql, const QVariantList& values,
                                                      const QString& context)
    {
        return nullptr;
    }
    // True when the raw values of the driver's row reader (TRawValue) are the values its
    // connection reads, so rows read through it may be kept in that compact form (see
    // TTable's cursor); a reader that gives some values otherwise (dates, nulls) keeps its
    // rows as the connection reads them.
    virtual bool RawRowsAsConnection() const { return false; }
    // Drops what the driver keeps of prepared statements (the connection is about to close
    // or the structure of the database changed).
    virtual void ForgetStatements() {}
    // A read of every row of a table starts (true: the driver changed a setting for it, to
    // be put back by EndLargeScan) and ends.
    virtual bool BeginLargeScan() { return false; }
    virtual void EndLargeScan() {}

    // A writer of rows into the table's columns; null when the driver has none (see
    // TDatabase::OpenRowWriter, which checks the transaction).
    virtual std::unique_ptr<TRowWriter> OpenRowWriter(const TTableInfo& info, const QStringList& columns,
                                                      bool deferIndexes, const QString& context)
    {
        return nullptr;
    }

    // --- transactions

    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // True when a statement that fails inside a transaction leaves the whole transaction
    // failed (only a rollback ends it), so that a write whose failure the program gets
    // over needs a savepoint (see TWriteSavepoint).
    virtual bool FailedStatementEndsTransaction() const { return false; }
    // Keeps other connections from writing the table until the transaction ends (see
    // TDatabase::LockTableForTransaction); nothing where the engine has no such lock.
    virtual void LockTableForTransaction(const TTableInfo& info) {}
    // The SELECT of Columns from Table (as quoted) WHERE Where that locks the row it reads
    // until the transaction ends, refused at once (DBIERR_LOCKED) while another
    // transaction holds it; empty where the server takes no such lock.
    virtual QString RowLockingSelect(const QString& Columns, const QString& Table, const QString& Where) const
    {
        return QString();
    }
    bool LocksRows() const { return !RowLockingSelect(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("1 = 1")).isEmpty(); }
    // Names the connection on the server as "program:user", so that other connections can
    // tell who holds a row or is connected (RowLockHolder, OtherConnectionLabels); nothing
    // where the server keeps no such name.
    virtual void LabelConnection(const QString& Label) {}
    // Marks the row of Table with the key (as text) as locked by this connection's
    // transaction, right after its row lock was taken, so that RowLockHolder can tell.
    virtual void MarkRowLock(const QString& Table, const QString& Key) {}
    // The label of the other connection whose transaction holds the row of Table with the
    // key (as text) locked; empty when it cannot be told.
    virtual QString RowLockHolder(const QString& Table, const QString& Key) { return QString(); }
    // The labels of the other connections to the same database; empty where the server
    // lists none.
    virtual QStringList OtherConnectionLabels() { return QStringList(); }

    // --- maintenance (see TDatabase)

    virtual void Pack(const TTableInfo& info) = 0;
    virtual QStringList Verify(const TTableInfo& info) = 0;
    virtual void RebuildIndexes(const TTableInfo& info) = 0;
    virtual int RebuildTable(TDatabase& db, const TTableInfo& info) = 0;
};

// The driver of a local database (SQLite file in a directory).
std::unique_ptr<TDbDriver> MakeSqliteDriver(TDatabase::Impl& impl);
// The driver of a database reached through ODBC.
std::unique_ptr<TDbDriver> MakeOdbcDriver(TDatabase::Impl& impl);

// The engine errors a driver error is sorted into, in the order they are tried: the first
// that the error's text or code names is the one reported (DBIERR_UNKNOWNSQL, "General SQL
// error.", when none is).
struct TEngineErrorKind
{
    int Code;
    const char* Message;
};
const std::vector<TEngineErrorKind>& EngineErrorKinds();
// True when a SQLite error names the engine error: lowerText is the error's text in lower
// case, native SQLite's result code. Both drivers ask it: the SQLite ODBC driver passes
// SQLite's texts on.
bool SqliteErrorIs(int code, const QString& lowerText, const QString& native);

// The columns a key violation's text lists (SQLite: "UNIQUE constraint failed: T.a, T.b";
// PostgreSQL: "Key (a, b)=..."); empty when it lists none.
QStringList SqliteKeyColumnsInText(const QString& text);
QStringList OdbcKeyColumnsInText(const QString& text);
// The constraint or index a server's key violation text names; empty when it names none.
QString OdbcKeyNameInText(const QString& text);
// The columns of the index named by a key violation, from a structure already read.
QStringList KeyColumnsOfIndex(const TTableInfo& info, const QString& keyName);
// An engine error with the layer's message, the driver's detail and the context.
EDBEngineError BuildEngineError(int code, const QString& message, const QSqlError& error, const QString& context);
