/*
 * Turns a table's field and index definitions into CREATE TABLE, ALTER TABLE and CREATE INDEX
 * statements for the current dialect and runs them. Describe translates the definitions into
 * column form and keeps them in the object; the statement builders read only that state, so it has
 * to be filled before they give anything useful. CreateTable describes, drops an old table if
 * asked and creates the new one, and CreateIndexes then works from the same description. Both send
 * their SQL through the caller's Query object, which must be set beforehand.
 */
#include "data/schema/tablecreate.h"

#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/servertraits.h"
#include "platform/db/table.h"

namespace {

// Without a given name the key is named after the table: "Log" gives "IDX_0_LOG".
QString defaultKeyName(const QString& TableName, const QString& KeyName)
{
    return KeyName.isEmpty() ? QStringLiteral("IDX_0_") + TableName.toUpper() : KeyName;
}

// Upper-casing twice changes nothing, so the public methods can each apply this to a name their
// caller has already converted.
QString dialectTableName(const QString& TableName)
{
    return DriverType == DriverOracle ? TableName.toUpper() : TableName;
}

} // namespace

TTableCreate::TTableCreate() = default;
TTableCreate::~TTableCreate() = default;

// The pointer leads into fields_ and is valid only until that container is next changed; Describe
// fills it completely before it looks up columns.
TFieldDesc* TTableCreate::FindField(const QString& Name)
{
    for (TFieldDesc& field : fields_)
        if (field.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &field;
    return nullptr;
}

// Replaces the earlier description. The key name goes into the primary key text kept for
// CreateTableStatement; IndexStatements takes its own KeyName, so a caller using both must pass
// the same one.
void TTableCreate::Describe(TTable* Table, const QString& TableName, const QString& KeyName,
                            const QString& RegistryName)
{
    if (DriverType == DriverOracle)
        SetOracleDefaultValues();
    const QString tableName = dialectTableName(TableName);
    const QString keyName = defaultKeyName(tableName, KeyName);

    fields_.clear();
    const TFieldDefs& fieldDefs = Table->FieldDefs();
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldDef* def = fieldDefs[i];
        TFieldDesc field;
        field.Name = ToSQLNameOf(def->Name);
        field.FieldType = def->DataType;
        field.Size = def->Size;
        field.SQLType = SQLTypeNames.value(def->DataType);
        fields_.push_back(field);
    }

    // The read lock is held only while the registered key is copied out. The key stays empty when
    // no registry name is given or the table is not registered, and then only the index options
    // decide what is primary.
    QString registeredKey;
    if (!RegistryName.isEmpty()) {
        TZorvTables& tables = ZorvTables();
        TReadLockGuard guard(tables.Lock());
        if (const TZorvTableDef* def = tables.FindTableDef(RegistryName))
            registeredKey = def->GetPrimaryKey();
    }

    indexes_.clear();
    const TIndexDefs& indexDefs = Table->IndexDefs();
    for (int i = 0; i < indexDefs.Count(); ++i) {
        const TIndexDef* def = indexDefs[i];
        // SQL Server gives this prefix to column statistics it creates by itself; they are not
        // indexes to be rebuilt.
        if (def->Name.startsWith(QStringLiteral("WA_Sys_"), Qt::CaseInsensitive))
            continue;
        const QString columns = ToSQLNameList(def->Fields);
        if (columns.trimmed().isEmpty())
            continue;
        SplitSQLNames(columns, working_);

        TIndexDesc index;
        index.DefName = def->Name;
        index.Name = ToSQLNameOf(def->Name).toUpper();
        index.Columns = working_;
        index.Options = def->Options;
        // An index not flagged as primary still becomes the primary key when its columns equal the
        // registered key. The joined lists are compared, so order counts: "ID_;Type_" does not
        // match "Type_;ID_".
        if (!(index.Options & ixPrimary) && !registeredKey.isEmpty() &&
            registeredKey.compare(columns, Qt::CaseInsensitive) == 0)
            index.Options |= ixPrimary;
        const bool primary = index.Options & ixPrimary;
        if (primary)
            index.Statement = QStringLiteral("CONSTRAINT ") + keyName.toUpper() +
                              QStringLiteral(" PRIMARY KEY ") + ClusteredKeyword() +
                              SQLColumnList(index.Columns);

        for (const QString& column : index.Columns) {
            TFieldDesc* field = FindField(column);
            // Raised while describing, before any statement is sent, so CreateTable fails here
            // with an existing table still in place.
            if (!field)
                throw Exception(QStringLiteral("Index %1 of table %2 names the field %3, "
                                               "which the table does not have")
                                    .arg(def->Name, tableName, column));
            field->Indexed = true;
            // Key later forces NOT NULL on the column, as a primary key column cannot hold nulls.
            // SoleKey marks a key made of this one column.
            if (primary) {
                field->Key = true;
                if (index.Columns.size() == 1)
                    field->SoleKey = true;
            }
            // Generated numbers do not repeat, so an index that includes such a column can be
            // declared unique.
            if (field->FieldType == ftAutoInc)
                index.Options |= ixUnique;
        }
        indexes_.push_back(index);
    }
}

// Writes one column per line from the last description. A ftString field "_Title" of size 50
// outside ORACLE gives "Title_", its SQL type, "(50) DEFAULT '' NULL". A size of 0 leaves the
// length out.
QString TTableCreate::CreateTableStatement(const QString& TableName, bool WithPrimaryKey) const
{
    const QString tableName = dialectTableName(TableName);
    QStringList lines;
    lines << QStringLiteral("CREATE TABLE ") + tableName << QStringLiteral("(");
    for (size_t i = 0; i < fields_.size(); ++i) {
        const TFieldDesc& field = fields_[i];
        QString line = QStringLiteral("     ") + field.Name + QChar(' ') + field.SQLType;
        if (field.FieldType == ftString && field.Size != 0)
            line += QChar('(') + QString::number(field.Size) + QChar(')');
        const QString defaultValue = SQLDefaultValue(field.FieldType);
        if (!defaultValue.isEmpty())
            line += QStringLiteral(" DEFAULT ") + defaultValue;
        // The null clause follows DEFAULT because ORACLE accepts them only in that order. There a
        // column is nullable when nothing is said; elsewhere NULL is spelled out, since the SQL
        // Server default depends on session and database settings.
        if (field.Key || field.FieldType == ftAutoInc || field.FieldType == ftBoolean ||
            field.FieldType == ftSmallint)
            line += QStringLiteral(" NOT NULL");
        else if (DriverType != DriverOracle)
            line += QStringLiteral(" NULL");
        if (i + 1 < fields_.size())
            line += QChar(',');
        lines << line;
    }
    if (WithPrimaryKey) {
        for (const TIndexDesc& index : indexes_) {
            if (!(index.Options & ixPrimary))
                continue;
            // The last column line ends without a comma, so the constraint brings its own.
            lines << QStringLiteral(",") << index.Statement;
        }
    }
    lines << QStringLiteral(")");
    return lines.join(QChar('\n'));
}

// SkipPrimary must be true when the table was created with its primary key inside; otherwise the
// ALTER TABLE would add a second one. Nothing is executed here.
QStringList TTableCreate::IndexStatements(const QString& TableName, bool SkipPrimary,
                                          const QString& KeyName) const
{
    const QString tableName = dialectTableName(TableName);
    const QString keyName = defaultKeyName(tableName, KeyName);
    const bool prefix = PrefixesIndexNames();
    QStringList statements;
    for (const TIndexDesc& index : indexes_) {
        if (index.Options & ixPrimary) {
            if (SkipPrimary)
                continue;
            statements << QStringLiteral("ALTER TABLE ") + tableName + QStringLiteral("\nADD\n") +
                              QStringLiteral("CONSTRAINT ") + keyName.toUpper() +
                              QStringLiteral(" PRIMARY KEY ") + ClusteredKeyword() +
                              SQLColumnList(index.Columns);
            continue;
        }
        const QString name = prefix ? IndexNameOf(tableName, index) : index.Name;
        statements << QStringLiteral("CREATE ") +
                          ((index.Options & ixUnique) ? QStringLiteral("UNIQUE ") : QString()) +
                          QStringLiteral("INDEX ") + name + QChar('\n') + QStringLiteral(" ON ") +
                          tableName + QChar(' ') + SQLColumnList(index.Columns);
    }
    return statements;
}

// Where index names must be unique beyond their table, two tables could not both have an
// "ALL_IDX_", hence the table prefix. Outside ORACLE the answer comes from the connected database;
// without a query or database no prefix is used.
bool TTableCreate::PrefixesIndexNames() const
{
    if (DriverType == DriverOracle)
        return true;
    TDatabase* database = Query ? Query->Database() : nullptr;
    return database && IndexNamesDatabaseWide(*database);
}

// On table "LOG" the index "OWNER_IDX_" becomes "LOG_OWNER_IDX_". A name that already starts with
// "LOG_" is kept, so the prefix is not doubled.
QString TTableCreate::IndexNameOf(const QString& TableName, const TIndexDesc& Index) const
{
    const QString tableName = dialectTableName(TableName);
    if (!PrefixesIndexNames() || Index.Name.startsWith(tableName + QChar('_'), Qt::CaseInsensitive))
        return Index.Name;
    return tableName + QChar('_') + Index.Name;
}

void TTableCreate::Execute(const QString& Category, const QString& Statement)
{
    if (!Query)
        throw Exception(QStringLiteral("The table creator has no query"));
    // Traced before it runs, so a failing statement can still be found in the trace.
    WriteTrace(Category, Statement);
    Query->Close();
    Query->SetSQLText(Statement);
    Query->ExecSQL();
}

// The order matters: the index definitions are read from the existing table and described before
// the drop, because afterwards there would be nothing left to read. Without FreshTable an existing
// table is not dropped, and the CREATE TABLE then meets it.
void TTableCreate::CreateTable(TTable* Table, const QString& TableName, bool UpdateIndexDefs,
                               bool WithPrimaryKey, const QString& KeyName,
                               const QString& RegistryName, bool FreshTable)
{
    if (!Query)
        throw Exception(QStringLiteral("The table creator has no query"));
    const QString tableName = dialectTableName(TableName);

    if (UpdateIndexDefs) {
        try {
            if (Table->Exists())
                Table->IndexDefs().Update();
        } catch (const Exception& e) {
            // The definitions the caller gave stay; the statements built from them
            // report any real fault.
            TraceIgnored(QStringLiteral("Create table ") + tableName, e);
        }
    }

    Describe(Table, tableName, KeyName, RegistryName);

    // Only a table that is there is dropped, so a failing DROP is a real error (no
    // rights, in use) and must not be mistaken for "nothing to drop".
    Query->Close();
    if (FreshTable && Query->Database()->TableExists(tableName)) {
        const QString drop = QStringLiteral("DROP TABLE ") + tableName;
        WriteTrace(QStringLiteral("Create table ") + tableName, drop);
        Query->SetSQLText(drop);
        Query->ExecSQL();
    }

    Execute(QStringLiteral("Create table ") + tableName,
            CreateTableStatement(tableName, WithPrimaryKey));
}

// Uses the indexes left by the last Describe, normally run through CreateTable for the same table.
// The statements run one by one, and an exception stops the loop with the indexes made before it
// left in place.
void TTableCreate::CreateIndexes(TTable* Table, const QString& TableName, bool SkipPrimary,
                                 const QString& KeyName)
{
    const QString tableName = dialectTableName(TableName);
    if (Query)
        Query->Close();
    const QStringList statements = IndexStatements(tableName, SkipPrimary, KeyName);
    for (const QString& statement : statements)
        Execute(QStringLiteral("Create index ") + tableName, statement);
}
