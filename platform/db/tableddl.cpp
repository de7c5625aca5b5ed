// Table management of TTable: creating, deleting, renaming and emptying tables, adding
// and deleting indexes. The column types and index forms come from the connection's driver.
#include "platform/db/table.h"

#include "platform/db/database.h"
#include "platform/db/lockarea.h"
#include "platform/db/tablecursor.h"

// --- table management

static void CheckTableFree(TDatabase* db, const QString& table)
{
    // Without a lock area (only local databases have one) the check passes and nothing is raised.
    // The bare name is used for the question and for the message alike.
    TDatabase::Impl* impl = db->Internal();
    if (impl->Locks && impl->Locks->OthersHold(BareTableName(table)))
        throw EDBEngineError(DBIERR_FILEBUSY, QStringLiteral("Table is busy.\nTable: %1").arg(BareTableName(table)));
}

// Builds the quoted name, the driver's type and at most one constraint. The inline key takes the
// place of NOT NULL, so a required auto-increment key column gets PRIMARY KEY AUTOINCREMENT alone.
static QString ColumnDdl(TDatabase::Impl& impl, const TFieldDef& def, bool inlinePrimaryAutoInc)
{
    QString ddl = impl.DdlName(def.Name) + QLatin1Char(' ') + impl.Driver->ColumnType(def);
    if (inlinePrimaryAutoInc)
        ddl += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    else if (def.Required)
        ddl += QStringLiteral(" NOT NULL");
    return ddl;
}

bool TTable::Exists()
{
    return Database()->Internal()->FindTable(m_tableName) != nullptr;
}

void TTable::CreateTable()
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    const QString name = BareTableName(m_tableName);
    // Checked before the drop below, so that a call without field definitions raises while an
    // existing table still has its rows.
    if (m_fieldDefs.Count() == 0)
        DatabaseError(QStringLiteral("%1: Missing field definitions").arg(DisplayNameForErrors()));
    // A table that already has this name is replaced, rows included, unless someone else holds it.
    // It is then forgotten, so that later lookups do not find the dropped table.
    if (auto old = impl.FindTable(name)) {
        CheckTableFree(db, name);
        impl.ExecDirect(QStringLiteral("DROP TABLE ") + old->Quoted);
        impl.Forget(name);
    }
    const TIndexDef* primary = m_indexDefs.Primary();
    QStringList pkFields = primary ? primary->FieldList() : QStringList();
    // The position of the one column that declares the primary key itself, or -1 when the key gets
    // a clause of its own. With a driver that wants the inline form, a key of just ID, where ID is
    // field 0 and ftAutoInc, gives 0; a key of ID and LINE gives -1, as does a single key column
    // of another type.
    int inlineAuto = -1;
    if (impl.Driver->InlineAutoIncPrimaryKey() && pkFields.size() == 1) {
        const int c = m_fieldDefs.IndexOf(pkFields.first());
        if (c >= 0 && m_fieldDefs[c]->DataType == ftAutoInc)
            inlineAuto = c;
    }
    QStringList parts;
    for (int i = 0; i < m_fieldDefs.Count(); ++i)
        parts.append(ColumnDdl(impl, *m_fieldDefs[i], i == inlineAuto));
    // Skipped when a column already carries the key, since a table can declare only one primary
    // key.
    if (!pkFields.isEmpty() && inlineAuto < 0) {
        QStringList cols;
        for (const QString& f : pkFields)
            cols.append(impl.DdlName(f));
        parts.append(QStringLiteral("PRIMARY KEY (") + cols.join(QStringLiteral(", ")) + QStringLiteral(")"));
    }
    QString options;
    // The driver's clause is added only for a key declared in its own clause; with no key, or with
    // an inline one, m_rowsInKeyOrder has no effect.
    if (m_rowsInKeyOrder && !pkFields.isEmpty() && inlineAuto < 0)
        options = impl.Driver->RowsInKeyOrderClause();
    impl.ExecDirect(QStringLiteral("CREATE TABLE ") + impl.DdlName(name) + QStringLiteral(" (") + parts.join(QStringLiteral(", "))
                    + QStringLiteral(")") + options);
    impl.Forget(name);
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const TIndexDef* def = m_indexDefs[i];
        // The primary key is already part of the CREATE TABLE statement; making it again here
        // would add a second index.
        if (def->Options & ixPrimary)
            continue;
        impl.CreateIndex(name, *def);
    }
    // Forgotten again, since anything read about the table while the indexes were being made would
    // lack the later ones.
    impl.Forget(name);
}

void TTable::DeleteTable()
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    impl.ExecDirect(QStringLiteral("DROP TABLE ") + info->Quoted);
    impl.Forget(m_tableName);
}

void TTable::RenameTable(const QString& newTableName)
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    const QString newName = BareTableName(newTableName);
    // The new name must be free, so renaming a table to the name it already has is refused as
    // well.
    if (impl.FindTable(newName))
        throw EDBEngineError(DBIERR_TABLEEXISTS, QStringLiteral("Table already exists.\nTable: %1").arg(newName));
    try {
        impl.Driver->RenameTable(*db, *info, newName);
    } catch (const Exception&) {
        // How far the driver got before it raised is not known here, so everything remembered is
        // dropped and read again on demand; the error still goes to the caller and m_tableName
        // stays.
        impl.ForgetAll();
        throw;
    }
    impl.ForgetAll();
    m_tableName = newTableName;
}

void TTable::EmptyTable()
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    // Runs before the DELETE, so that an edit of an open table is settled while its row still
    // exists.
    if (Active())
        CheckBrowseMode();
    impl.ExecDirect(QStringLiteral("DELETE FROM ") + info->Quoted);
    if (Active()) {
        // -1 marks the count as unknown; the number from before would otherwise outlive the rows.
        // First then moves the dataset off the rows just deleted.
        m_cursor->CachedCount = -1;
        TDataSet::First();
    }
}

void TTable::AddIndex(const QString& name, const QString& fields, TIndexOptions options, const QString& descFields)
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    TIndexDef def(name, fields, options);
    def.DescFields = descFields;
    // A primary key goes through the driver, as it is a constraint of the table and not a separate
    // index.
    if (options & ixPrimary)
        impl.Driver->AddPrimaryKey(*info, def);
    else
        impl.CreateIndex(info->Name, def);
    // The order matters: forgetting first makes Table read a description that has the new index.
    // It goes to m_indexDefs and to an open cursor, whose current order and window stay as they
    // are.
    impl.Forget(m_tableName);
    auto fresh = impl.Table(m_tableName);
    m_indexDefs.Assign(fresh->IndexDefs);
    if (Active() && m_cursor)
        m_cursor->Info = fresh;
}

void TTable::DeleteIndex(const QString& name)
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    if (!info->IndexDefs.Find(name))
        throw EDBEngineError(DBIERR_NOSUCHINDEX, QStringLiteral("Index does not exist.\nIndex: %1").arg(name));
    // The index may go by another name in the database than in the definitions: the driver derives
    // it from the table's name and the index's, so the name given by the caller cannot be dropped
    // directly.
    impl.ExecDirect(QStringLiteral("DROP INDEX ") + impl.DdlName(impl.Driver->PhysicalIndexName(info->Name, name)));
    impl.Forget(m_tableName);
    auto fresh = impl.Table(m_tableName);
    m_indexDefs.Assign(fresh->IndexDefs);
    if (Active() && m_cursor)
        m_cursor->Info = fresh;
}

