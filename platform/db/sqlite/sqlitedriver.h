// The SQLite driver: local databases, one SQLite file per database directory, reached
// through Qt SQL's QSQLITE driver. Private to platform/db.
#pragma once

#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

// The connection's page cache (KiB; see the driver's Open).
inline constexpr int SqlitePageCacheKiB = 65536;
// Largest part of a local database file read through a memory map (see Open): as much
// as the page cache holds. Mapping a larger file costs more than it saves: the map's page
// tables are set up page by page as rows are read.
inline constexpr qint64 SqliteMapBytes = qint64(SqlitePageCacheKiB) * 1024;

class TSqliteDriver : public TDbDriver
{
public:
    explicit TSqliteDriver(TDatabase::Impl& impl) : m_impl(impl) {}
    ~TSqliteDriver() override;

    void Open(TDatabase& db) override;
    EDBEngineError MapError(const QSqlError& error, const QString& context, const QString& tableName) const override;

    QString DdlName(const QString& identifier) const override { return m_impl.Quote(identifier); }
    QString NullsOrder(bool, bool) const override { return QString(); }
    QString NoCaseCollation() const override { return QStringLiteral(" COLLATE NOCASE"); }
    bool SupportsLimit() const override { return true; }
    bool SeeksKeyParts() const override { return true; }
    QString BinaryPlaceholder() const override { return QStringLiteral("?"); }
    bool LocateInSql() const override { return true; }
    QVariant DateTimeToStorage(TFieldType type, double value) const override;

    std::shared_ptr<TTableInfo> ReadTable(const QString& bareName) override;
    bool StructureUnchanged() override;
    QStringList TableNames(bool systemTables) override;
    QString ColumnType(const TFieldDef& def) const override;
    bool InlineAutoIncPrimaryKey() const override { return true; }
    QString RowsInKeyOrderClause() const override { return QStringLiteral(" WITHOUT ROWID"); }
    QString PhysicalIndexName(const QString& table, const QString& index) const override
    {
        return table + QLatin1Char('$') + index;
    }
    // Index names are the engine's per database, but the layer's names carry the table
    // already (see PhysicalIndexName): the names of existing files stay as they are.
    bool IndexNamesDatabaseWide() const override { return false; }
    void AddPrimaryKey(const TTableInfo& info, TIndexDef& def) override;
    void RenameTable(TDatabase& db, const TTableInfo& info, const QString& newName) override;

    QVariant LastInsertId() override;
    QString ChangeStamp() override;
    qint64 DataVersion() override;
    QStringList ResultDeclaredTypes(const QSqlQuery& q, int columns) const override;
    TFieldType ResultFieldType(const QSqlField& f, const QString& declared, const QVariant& sample,
                               int& size) const override;
    std::unique_ptr<TRowReader> OpenRowReader(const QString& sql, const QVariantList& values,
                                              const QString& context) override;
    std::unique_ptr<TRowWriter> OpenRowWriter(const TTableInfo& info, const QStringList& columns, bool deferIndexes,
                                              const QString& context) override;
    bool RawRowsAsConnection() const override { return true; }
    void ForgetStatements() override;
    bool BeginLargeScan() override;
    void EndLargeScan() override;
    // Takes back the statement of a row reader that ended: kept for the next reader of the
    // same text (reset, bindings cleared), or finalized.
    void ReturnStatement(const QByteArray& sql, sqlite3_stmt* stmt, bool reusable);
    // A kept statement of the text, taken out of the store (null when none is kept); it
    // comes back with ReturnStatement.
    sqlite3_stmt* TakeStatement(const QByteArray& sql) { return m_statements.take(sql); }
    // The engine handle of the connection (null when the Qt driver gives none).
    sqlite3* Handle() const;
    // The engine error of a failed call of the C API (rc: its result code).
    EDBEngineError EngineError(sqlite3* db, int rc, const QString& what, const QString& context) const;

    void Begin() override;
    void Commit() override;
    void Rollback() override;

    void Pack(const TTableInfo& info) override;
    QStringList Verify(const TTableInfo& info) override;
    void RebuildIndexes(const TTableInfo& info) override;
    int RebuildTable(TDatabase& db, const TTableInfo& info) override;

    // See TDatabase::BackupTo, VerifyTableStatus and the RebuildTable with side tables.
    bool Backup(const QString& file, int stepPages);
    int VerifyStatus(const TTableInfo& info, QStringList& problems);
    TDatabase::TRebuildResult RebuildWithSideTables(TDatabase& db, const TTableInfo& info, const QString& sideFile,
                                                     const QString& keyViolTable, const QString& problemTable);

    static void ReadIndexes(TDatabase::Impl& impl, TTableInfo& info);

private:
    // Resets every statement the connection keeps prepared (before a transaction starts or ends).
    void FinishStatements();
    void CheckNoOtherUsers(const TTableInfo& info) const;
    // Sets a numeric setting of the connection; false (and traced) when refused.
    bool Pragma(const char* name, qint64 value) const;
    bool m_scanCache = false;  // a large scan runs with the engine's small page cache
    bool m_mapped = false;     // pages are read through a memory map of the file
    TDatabase::Impl& m_impl;
    qint64 m_schemaVersion = -1;
    // The connection's engine handle, looked up once (the connection outlives the driver).
    mutable sqlite3* m_handle = nullptr;
    // Statements of row readers that ended, by UTF-8 text: the readers of a view run the
    // same few texts over and over (the changed records of a list, the windows of a walk),
    // and parsing one costs more than reading its rows. A statement in use is not in here.
    QHash<QByteArray, sqlite3_stmt*> m_statements;
};

// The field type of a SQLite declared column type.
TFieldType FieldTypeOfDeclared(const QString& declared, int& size);
// The declared SQLite column type of a field definition.
QString DeclaredTypeOf(const TFieldDef& def);
// The field type of a result column without a declared type, from a value of it.
TFieldType FieldTypeOfSample(const QSqlField& f, const QVariant& sample, int& size);
