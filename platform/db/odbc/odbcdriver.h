// The ODBC driver: SQL servers reached through Qt SQL's QODBC driver and unixODBC, with
// the differences of the server behind the data source (PostgreSQL, MS SQL Server, ORACLE,
// MySQL, the SQLite ODBC driver). Private to platform/db.
#pragma once

#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"

class TOdbcDriver : public TDbDriver
{
public:
    explicit TOdbcDriver(TDatabase::Impl& impl) : m_impl(impl) {}

    void Open(TDatabase& db) override;
    EDBEngineError MapError(const QSqlError& error, const QString& context, const QString& tableName) const override;

    QString DdlName(const QString& identifier) const override;
    QString NullsOrder(bool descending, bool nullable) const override;
    QString NoCaseCollation() const override;
    bool SupportsLimit() const override;
    bool SeeksKeyParts() const override { return IsPostgres(); }
    QString BinaryPlaceholder() const override;
    bool LocateInSql() const override { return IsSQLite() || IsPostgres(); }
    QVariant DateTimeToStorage(TFieldType type, double value) const override;
    QString ServerSql(const QString& sql) const override;

    std::shared_ptr<TTableInfo> ReadTable(const QString& bareName) override;
    // Read once per connection: the layer forgets what it changes itself.
    bool StructureUnchanged() override { return true; }
    QStringList TableNames(bool systemTables) override;
    QString ColumnType(const TFieldDef& def) const override;
    bool InlineAutoIncPrimaryKey() const override { return false; }
    // Where the server's index names are database-wide, the table's name and "_" go in
    // front of an index name that does not start with them already, as the ORACLE
    // dialect's names do; reading the structure takes the prefix off again.
    QString PhysicalIndexName(const QString& table, const QString& index) const override;
    bool IndexNamesDatabaseWide() const override;
    void AddPrimaryKey(const TTableInfo& info, TIndexDef& def) override;
    void RenameTable(TDatabase& db, const TTableInfo& info, const QString& newName) override;

    QVariant LastInsertId() override;
    QString ChangeStamp() override;
    qint64 DataVersion() override { return 0; }
    QStringList ResultDeclaredTypes(const QSqlQuery&, int) const override { return {}; }
    TFieldType ResultFieldType(const QSqlField& f, const QString& declared, const QVariant& sample,
                               int& size) const override;
    // PostgreSQL only: the reader is known there to read every value as the Qt driver does.
    std::unique_ptr<TRowReader> OpenRowReader(const QString& sql, const QVariantList& values,
                                              const QString& context) override;
    // The engine error of a failed call on an ODBC statement handle (SQLHSTMT).
    EDBEngineError StatementError(void* stmt, const QString& what, const QString& context) const;

    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void LockTableForTransaction(const TTableInfo& info) override;
    QString RowLockingSelect(const QString& Columns, const QString& Table, const QString& Where) const override;
    void LabelConnection(const QString& Label) override;
    void MarkRowLock(const QString& Table, const QString& Key) override;
    QString RowLockHolder(const QString& Table, const QString& Key) override;
    QStringList OtherConnectionLabels() override;
    // PostgreSQL: the connection is opened without the ODBC driver's savepoint around every
    // statement (see Open), and a failed statement fails the transaction.
    bool FailedStatementEndsTransaction() const override { return IsPostgres(); }

    void Pack(const TTableInfo& info) override;
    QStringList Verify(const TTableInfo& info) override;
    void RebuildIndexes(const TTableInfo& info) override;
    int RebuildTable(TDatabase& db, const TTableInfo& info) override;

private:
    bool IsSQLite() const { return m_impl.Kind == TDatabaseKind::SQLite; }
    bool IsPostgres() const { return m_impl.Kind == TDatabaseKind::PostgreSQL; }
    // Tables (or views) this connection reaches by their bare names.
    QStringList VisibleTables(QSql::TableType type);
    QStringList KeyColumns(const QString& text, const QString& tableName) const;
    TDatabase::Impl& m_impl;
    // PostgreSQL: the text functions of the dialect the server lacked when connecting.
    QStringList m_missingFunctions;
};

// PostgreSQL: what of the ORACLE dialect the server lacks until it is made.
enum class TPostgresDialect {
    // The text functions INSTR, DBMS_LOB.INSTR and DBMS_LOB.SUBSTR, by name and arguments.
    TextFunctions,
    // The column types clob and blob, made as domains over text and bytea.
    ColumnTypes,
};
// Those of the set the connection does not reach.
QStringList MissingPostgresDialect(QSqlDatabase& db, TPostgresDialect Set);
// Makes those of the set that are missing, none that exists; returns what it made. Raises
// EDBEngineError when the server refuses (the others may have been made).
QStringList AddMissingPostgresDialect(QSqlDatabase& db, TPostgresDialect Set);

// The field type of an ODBC result column.
TFieldType OdbcFieldType(const QSqlField& f, int& size);
