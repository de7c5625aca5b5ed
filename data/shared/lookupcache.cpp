/*
 * Answers questions about lookup codes from memory and goes back to the database when a table's
 * revision has moved on. A query by code locks its table's copy and calls CheckCurrent, which asks
 * the revisions tracker and, if needed, runs Reload; that picks the columns, reads the rows and
 * then marks the revision as current. The owning cache finds or creates the copies by lower-case
 * name and lends them its database, tracker and settings memo through the QObject parent link.
 * Labels, display type and level travel separately, from registration and the settings memo. The
 * free functions at the end tie datasets to a lookup by storing its name on the dataset.
 */
#include "data/shared/lookupcache.h"

#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/stringcipher.h"
#include "data/schema/tablecreate.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QCollator>
#include <memory>

namespace {

// A plain reference without ownership; the destructor resets it when the registered object goes
// away.
TZorvLookupCache* g_lookupCache = nullptr;

const QString secTableInfo = QStringLiteral("TableInfo");
// The dataset carries the lookup name, not a pointer, so BoundTableCache resolves it afresh on
// each call and no dangling cache pointer can stay on the dataset.
const char* const BoundCacheProperty = "ZorvTableCacheLookupName";
// Kept apart from the bound name: setting this one changes neither BoundTableCache nor
// GetRulesTableName.
const char* const ShownLookupProperty = "ZorvShownLookupName";

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Decides which fields become cached columns. A field of another type is left out of the copy and
// of the SQL select list, so LookupValue answers its Default for it.
bool IsCachedType(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

// The value a null cell with a null default stands for, by the column's type.
QVariant EmptyValueOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
        return QVariant(0);
    case ftBoolean:
        return QVariant(false);
    default:
        return QVariant(QString());
    }
}

// The argument must already be in lower case, because only the list's side is converted here.
bool IsSharedLookupName(const QString& lowerName)
{
    for (const QString& name : LookupListNames) {
        if (name.toLower() == lowerName)
            return true;
    }
    return false;
}

QStringList LowerLines(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result.append(line.toLower());
    return result;
}

// Level from its stored form: the cipher's hex text of "<lower name>=<digit>". Anything
// else (missing, another lookup's value, a damaged text the cipher refuses) gives 1.
int DecodeLevel(const QString& lowerName, const QString& stored)
{
    if (stored.isEmpty())
        return 1;
    QString clear;
    try {
        clear = DecryptHexString(stored);
    } catch (const Exception& e) {
        // A damaged level falls back to the lowest level, the safe side of the check.
        TraceIgnored(QStringLiteral("ZorvTableCache IniLoadSettings: LookupName=%1, damaged level value").arg(lowerName),
                     e);
        return 1;
    }
    // The name in front ties the level to its lookup. For lookup "colours", the clear text
    // "colours=2" leaves "2" and gives level 2, while "sizes=2" fails the prefix test and gives 1.
    const QString prefix = lowerName + QLatin1Char('=');
    if (!clear.startsWith(prefix))
        return 1;
    bool ok = false;
    const int level = clear.mid(prefix.size()).toInt(&ok);
    // An empty or non-numeric rest clears ok, and a number outside 0 to 2, such as "colours=7", is
    // refused as well; both give 1.
    if (!ok || level < 0 || level > 2)
        return 1;
    return level;
}

} // namespace

// ----------------------------------------------------------------------------------
// TZorvTableCache

TZorvTableCache::TZorvTableCache(TZorvLookupCache* Owner, const QString& LookupName)
    : QObject(Owner), m_lookupName(LookupName.toLower())
{
    m_sharedTable = IsSharedLookupName(m_lookupName);
    // Needs the shared flag set just before. The name keeps the caller's spelling here, whereas
    // m_lookupName is lower case for comparisons and revision names.
    m_tableName = m_sharedTable ? tnLookups : LookupName;
    m_tableLabel = TableNameToCaption(LookupName);
    m_fieldLabel = m_tableLabel;
    m_defaultTableLabel = m_tableLabel;
    m_defaultFieldLabel = m_fieldLabel;
}

TZorvLookupCache* TZorvTableCache::Cache() const
{
    // The parent is the Owner given to the constructor. The result is null without one, and
    // callers then fall back to the program-wide tracker or to empty database names.
    return qobject_cast<TZorvLookupCache*>(parent());
}

int TZorvTableCache::IndexOfCode(const QString& Code) const
{
    for (int i = 0; i < m_codes.size(); ++i) {
        if (m_codes.at(i).compare(Code, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TZorvTableCache::Passes(int Index, int Filter) const
{
    // Flags are compared for equality, so a flag other than 0 or 1 passes neither the active nor
    // the inactive filter, only -1. An index out of range counts as flag 0.
    return Filter == LookupFilterAll || m_inactive.value(Index) == Filter;
}

void TZorvTableCache::CheckCurrent()
{
    TZorvRevisions* revisions = Cache() ? Cache()->RevisionsTracker() : ZorvRevisions();
    // All three conditions must hold to keep the copy. Without a tracker nothing can vouch for the
    // rows, so each call reloads them.
    if (m_loaded && revisions && revisions->IsUpToDate(m_lookupName))
        return;
    Reload();
}

void TZorvTableCache::BuildColumns(TDataSet* Table)
{
    m_columns.clear();
    m_columnTypes.clear();
    const TFieldDefs& defs = Table->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        // The first field of the shared table is the same for all rows of one lookup. Skipping it
        // makes the key the first cached column, which Reload relies on for its sort order and for
        // key field 0 of the query.
        if (m_sharedTable && i == 0)
            continue;
        const TFieldDef* def = defs.Items(i);
        if (!IsCachedType(def->DataType))
            continue;
        // Names and types are appended together so that one index serves both lists; LookupValue
        // uses the same index for the type and for the cells.
        m_columns.append(def->Name.toLower());
        m_columnTypes.append(def->DataType);
    }
}

void TZorvTableCache::LoadRows(TDataSet* Data, int KeyField)
{
    // The flag must be a field of the dataset. The SQL query selects just the cached columns, so
    // there the flag column also has to be of a type that IsCachedType accepts.
    TField* inactive = Data->FieldByName(fn_Inactive);
    // Column of each field of the dataset in the cached columns, or -1.
    QVector<int> columnOf;
    // Matching by name lets one loop serve both sources. For a shared lookup whose fields are all
    // cacheable, the Paradox table maps its fields 0, 1, 2 to -1, 0, 1, while the query, which
    // lacks the first field, maps them to 0, 1, 2.
    for (int i = 0; i < Data->FieldCount(); ++i)
        columnOf.append(int(m_columns.indexOf(Data->Fields(i)->FieldName().toLower())));
    // Rows are gathered in local lists and handed over after the last one is read, so an error
    // midway leaves the previous codes, flags and cells in place.
    QStringList codes;
    QVector<int> flags;
    QVector<QVector<QVariant>> rows(m_columns.size());
    for (Data->First(); !Data->Eof(); Data->Next()) {
        codes.append(Data->Fields(KeyField)->AsString());
        flags.append(inactive->AsInteger());
        // Each mapped field adds one value per row, nulls included, which keeps the row index of
        // every filled column equal to the index in the code list.
        for (int i = 0; i < Data->FieldCount(); ++i) {
            const int column = columnOf.at(i);
            if (column >= 0)
                rows[column].append(Data->Fields(i)->Value());
        }
    }
    m_codes = codes;
    m_inactive = flags;
    m_rows = rows;
}

void TZorvTableCache::Reload()
{
    // BuildColumns and LoadRows take no lock themselves and depend on this one while they replace
    // the copy.
    TWriteLockGuard guard(m_lock);
    TZorvLookupCache* cache = Cache();
    TDatabase* database = cache ? cache->Database : nullptr;
    // The alias takes precedence, and the database name is used when the alias is empty. Without a
    // database both the name and sqlBased stay empty or false, so the table branch runs.
    const QString databaseName = database
        ? (database->AliasName().isEmpty() ? database->DatabaseName() : database->AliasName())
        : QString();
    const QString sessionName = cache ? cache->DBSessionName : QString();
    const bool sqlBased = database && database->IsSQLBased();
    bool succeeded = false;
    try {
        std::unique_ptr<TTable> table;
        // On an SQL database the column list is read once and then kept, so a column added to the
        // table later is not picked up by this object. Other databases rebuild the list at every
        // reload.
        if (m_columns.isEmpty() || !sqlBased) {
            table = std::make_unique<TTable>();
            table->SetDatabaseName(databaseName);
            table->SetSessionName(sessionName);
            table->SetTableName(m_tableName.toUpper());
            table->SetTableType(ttParadox);
            // BuildColumns works from these definitions, so they have to be filled first; the
            // table's rows are not needed for that.
            table->FieldDefs().Update();
            BuildColumns(table.get());
        }
        if (sqlBased) {
            // The columns are named one by one, in cached order. For a shared lookup "colours"
            // with cached columns a and b, the text becomes: Select a, b from the shared table
            // where its first field = 'colours' order by a.
            QString sql = QStringLiteral("Select ") + m_columns.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                + m_tableName;
            if (m_sharedTable)
                sql += QStringLiteral(" where ") + fnTable_ + QStringLiteral(" = ") + QuoteSQLString(m_lookupName);
            // Sorting by the key fixes the row order, which Code and InactiveFlag expose by index.
            sql += QStringLiteral(" order by ") + m_columns.value(0);
            TQuery query;
            query.SetDatabaseName(databaseName);
            query.SetSessionName(sessionName);
            query.SetSQLText(sql);
            query.Open();
            LoadRows(&query, 0);
        } else {
            table->Open();
            // The range goes on the open table before the rows are walked, so LoadRows sees just
            // the rows of this lookup.
            if (m_sharedTable)
                table->SetRange({m_lookupName}, {m_lookupName});
            // Unlike the query, the table still has the field that names the lookup in front, so
            // the key of a shared lookup is field 1.
            LoadRows(table.get(), m_sharedTable ? 1 : 0);
            table->Close();
        }
        succeeded = true;
    } catch (const Exception&) {
        // Set after a failure too, so Loaded() tells that a load was tried, not that it brought
        // rows. MarkCurrent is skipped on this path.
        m_loaded = true;
        throw;
    }
    m_loaded = true;
    // Comes after the rows are stored, because accepting the revision is what lets CheckCurrent
    // skip the next load.
    if (succeeded)
        MarkCurrent();
}

QString TZorvTableCache::GetDescription(const QString& Code, int Filter)
{
    TReadLockGuard guard(m_lock);
    CheckCurrent();
    const int index = IndexOfCode(Code);
    if (index < 0 || !Passes(index, Filter))
        return QString();
    // What comes back is the code in its cached spelling, not another column: asking for "ab" when
    // "AB" is cached returns "AB".
    return m_codes.at(index);
}

QString TZorvTableCache::FindDescription(const QString& Code, int& State)
{
    TReadLockGuard guard(m_lock);
    CheckCurrent();
    const int index = IndexOfCode(Code);
    if (index < 0)
        return QString();
    // State is both input and output, so the filter is saved before the flag overwrites it. With
    // State 0 and a code whose flag is 1, State becomes 1 and the result is empty, which tells the
    // caller that the code exists but is inactive.
    const int filter = State;
    State = m_inactive.at(index);
    return Passes(index, filter) ? m_codes.at(index) : QString();
}

QVariant TZorvTableCache::LookupValue(const QString& Code, const QString& ColumnName, const QVariant& Default)
{
    TReadLockGuard guard(m_lock);
    CheckCurrent();
    QVariant result = Default;
    const int index = IndexOfCode(Code);
    const int column = int(m_columns.indexOf(ColumnName.toLower()));
    // Any flag other than 0 counts as inactive here, and all three cases give Default unchanged,
    // even when it is null.
    if (index < 0 || m_inactive.at(index) != 0 || column < 0)
        return result;
    // A column that received no values yields an invalid variant here, which counts as a null
    // cell.
    const QVariant cell = m_rows.at(column).value(index);
    if (!cell.isNull())
        return cell;
    // Example for an integer column with a null cell: Default 5 gives 5, a null Default gives 0. A
    // missing code with a null Default has already returned null above.
    if (Default.isNull())
        return EmptyValueOf(m_columnTypes.at(column));
    return Default;
}

void TZorvTableCache::FillList(QStringList& List, int Filter)
{
    TReadLockGuard guard(m_lock);
    CheckCurrent();
    List.clear();
    QStringList found;
    for (int i = 0; i < m_codes.size(); ++i) {
        if (!Passes(i, Filter))
            continue;
        bool seen = false;
        // The first spelling in row order wins: "A1" followed by "a1" leaves just "A1". The scan
        // covers the codes kept so far, so the cost grows with the square of the list's length.
        for (const QString& code : found) {
            if (code.compare(m_codes.at(i), Qt::CaseInsensitive) == 0) {
                seen = true;
                break;
            }
        }
        if (!seen)
            found.append(m_codes.at(i));
    }
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    List = found;
}

int TZorvTableCache::CodeCount()
{
    TReadLockGuard guard(m_lock);
    CheckCurrent();
    return int(m_codes.size());
}

QString TZorvTableCache::Code(int Index)
{
    // No CheckCurrent here, so a walk by index does not itself trigger a reload that would shift
    // the rows. Call CodeCount first to bring the copy up to date; an index out of range gives an
    // empty string.
    TReadLockGuard guard(m_lock);
    return m_codes.value(Index);
}

int TZorvTableCache::InactiveFlag(int Index)
{
    // Reads the rows as they are, like Code. An index out of range gives 0, which looks like an
    // active code, so keep the index below CodeCount.
    TReadLockGuard guard(m_lock);
    return m_inactive.value(Index);
}

QString TZorvTableCache::GetTableLabel()
{
    // Refreshing the label from the source field writes it.
    TWriteLockGuard guard(m_lock);
    // The source is a QPointer and turns null when the dataset is destroyed; then, or when the
    // field is not found, the last stored label stays in use.
    if (m_displayType == 1 && m_sourceTable && !m_sourceFieldName.isEmpty()) {
        if (TField* field = m_sourceTable->FindField(m_sourceFieldName))
            m_tableLabel = field->DisplayName();
    }
    return m_tableLabel;
}

QString TZorvTableCache::GetFieldLabel()
{
    // Refreshing the label from the source field writes it.
    TWriteLockGuard guard(m_lock);
    // Reads the same source field as GetTableLabel, so with display type 1 and a source field that
    // is found both labels show the same text.
    if (m_displayType == 1 && m_sourceTable && !m_sourceFieldName.isEmpty()) {
        if (TField* field = m_sourceTable->FindField(m_sourceFieldName))
            m_fieldLabel = field->DisplayName();
    }
    return m_fieldLabel;
}

void TZorvTableCache::SetTableLabel(const QString& Label)
{
    TWriteLockGuard guard(m_lock);
    m_tableLabel = Label;
}

void TZorvTableCache::SetFieldLabel(const QString& Label)
{
    TWriteLockGuard guard(m_lock);
    m_fieldLabel = Label;
}

int TZorvTableCache::DisplayType()
{
    TReadLockGuard guard(m_lock);
    return m_displayType;
}

void TZorvTableCache::SetDisplayType(int Value)
{
    TWriteLockGuard guard(m_lock);
    m_displayType = Value;
}

QString TZorvTableCache::DefaultTableLabel()
{
    TReadLockGuard guard(m_lock);
    return m_defaultTableLabel;
}

QString TZorvTableCache::DefaultFieldLabel()
{
    TReadLockGuard guard(m_lock);
    return m_defaultFieldLabel;
}

int TZorvTableCache::Level()
{
    TReadLockGuard guard(m_lock);
    return m_level;
}

void TZorvTableCache::SetLevel(int Value)
{
    // The value is stored as given. Only 0 to 2 survive a save and load, because DecodeLevel turns
    // other numbers into 1.
    TWriteLockGuard guard(m_lock);
    m_level = Value;
}

void TZorvTableCache::IniSaveSettings(TIniMemo* Settings)
{
    TWriteLockGuard guard(m_lock);
    // The text must keep the form "<lower name>=<level>" before enciphering, since DecodeLevel
    // checks that prefix when reading it back.
    Settings->WriteString(secTableInfo, m_lookupName,
                          EncryptHexString(m_lookupName + QLatin1Char('=') + QString::number(m_level)));
    Settings->WriteInteger(secTableInfo, m_lookupName + QStringLiteral(".DisplayType"), m_displayType);
    Settings->WriteString(secTableInfo, m_lookupName + QStringLiteral(".Label"), m_tableLabel);
    Settings->WriteString(secTableInfo, m_lookupName + QStringLiteral(".FieldLabel"), m_fieldLabel);
}

void TZorvTableCache::IniLoadSettings(TIniMemo* Settings)
{
    TWriteLockGuard guard(m_lock);
    // The level does not fall back to its current value as the three settings below do: a missing
    // key resets it to 1.
    m_level = DecodeLevel(m_lookupName, Settings->ReadString(secTableInfo, m_lookupName, QString()));
    m_displayType = Settings->ReadInteger(secTableInfo, m_lookupName + QStringLiteral(".DisplayType"), m_displayType);
    m_tableLabel = Settings->ReadString(secTableInfo, m_lookupName + QStringLiteral(".Label"), m_tableLabel);
    m_fieldLabel = Settings->ReadString(secTableInfo, m_lookupName + QStringLiteral(".FieldLabel"), m_fieldLabel);
    WriteTrace(QStringLiteral("ZorvTableCache IniLoadSettings"),
               QStringLiteral("LookupName=%1, TableLabel=%2, FieldLabel=%3").arg(m_lookupName, m_tableLabel, m_fieldLabel));
}

void TZorvTableCache::LoadSettings()
{
    TZorvLookupCache* cache = Cache();
    TZorvRevisions* revisions = cache ? cache->RevisionsTracker() : ZorvRevisions();
    const QString name = PropertiesRevisionName(m_lookupName);
    // Without a tracker the properties count as up to date and the method returns early, so
    // revisions is not null at the MarkCurrent call below.
    const bool upToDate = revisions ? revisions->CheckUpToDate(name, true) : true;
    WriteTrace(QStringLiteral("ZorvTableCache LoadSettings"),
               QStringLiteral("Table=%1, UpToDate=%2").arg(m_lookupName, BoolText(upToDate)));
    if (upToDate)
        return;
    if (cache && cache->SettingsMemo) {
        // The memo is refreshed first so that the values read next come from its renewed text, not
        // from the one held before the change.
        cache->SettingsMemo->Refresh();
        IniLoadSettings(cache->SettingsMemo);
    }
    // The revision is accepted even when no settings memo is set and nothing was read.
    revisions->MarkCurrent(name);
}

bool TZorvTableCache::NewRevision()
{
    TZorvRevisions* revisions = Cache() ? Cache()->RevisionsTracker() : ZorvRevisions();
    // Concerns the rows only; the properties have a revision name of their own. Without a tracker
    // the answer is false.
    return revisions && revisions->NewRevision(m_lookupName, false);
}

void TZorvTableCache::MarkCurrent()
{
    TZorvRevisions* revisions = Cache() ? Cache()->RevisionsTracker() : ZorvRevisions();
    if (revisions)
        revisions->MarkCurrent(m_lookupName);
}

void TZorvTableCache::SetAlwaysReload(bool Flag)
{
    TZorvRevisions* revisions = Cache() ? Cache()->RevisionsTracker() : ZorvRevisions();
    if (revisions)
        revisions->SetAlwaysReload(m_lookupName, Flag);
}

// ----------------------------------------------------------------------------------
// TZorvLookupCache

TZorvLookupCache::TZorvLookupCache(QObject* Owner) : QObject(Owner) {}

TZorvLookupCache::~TZorvLookupCache()
{
    // Another cache may have been registered meanwhile, and its reference must survive this
    // object's end.
    if (g_lookupCache == this)
        g_lookupCache = nullptr;
}

TZorvRevisions* TZorvLookupCache::RevisionsTracker() const
{
    return Revisions ? Revisions : ZorvRevisions();
}

QStringList TZorvLookupCache::LookupMap()
{
    TReadLockGuard guard(m_lock);
    return m_lookupMap;
}

void TZorvLookupCache::SetLookupMap(const QStringList& Lines)
{
    TWriteLockGuard guard(m_lock);
    // Values are lowered along with names, so "Foo=Bar" is kept as "foo=bar".
    m_lookupMap = LowerLines(Lines);
}

void TZorvLookupCache::SetTableMap(const QStringList& Lines)
{
    TWriteLockGuard guard(m_lock);
    m_tableMap = LowerLines(Lines);
}

QString TZorvLookupCache::MapTableName(const QString& Name)
{
    TReadLockGuard guard(m_lock);
    // The equals sign belongs to the prefix so that "cust" does not match a line for "customer".
    // With "foo=bar" stored, "FOO" gives "bar"; the first matching line wins, and an unmapped name
    // returns in the caller's spelling.
    const QString prefix = Name.toLower() + QLatin1Char('=');
    for (const QString& line : m_tableMap) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return Name;
}

TZorvTableCache* TZorvLookupCache::FindTableCache(const QString& LookupName)
{
    TReadLockGuard guard(m_lock);
    const QString name = LookupName.toLower();
    for (TZorvTableCache* table : m_tables) {
        if (table->LookupName() == name)
            return table;
    }
    return nullptr;
}

bool TZorvLookupCache::HasTableCache(const QString& LookupName)
{
    return FindTableCache(LookupName) != nullptr;
}

TZorvTableCache* TZorvLookupCache::GetTableCache(const QString& LookupName)
{
    if (TZorvTableCache* found = FindTableCache(LookupName))
        return found;
    TWriteLockGuard guard(m_lock);
    // Passing this as owner makes the QObject tree delete the table cache and lets its Cache()
    // find the database, tracker and memo.
    auto* table = new TZorvTableCache(this, LookupName);
    m_tables.append(table);
    WriteTrace(QStringLiteral("TZorvLookupCache.GetTableCache"),
               QStringLiteral("LookupName=%1, TableName=%2, PublicTable:=%3")
                   .arg(table->LookupName(), table->TableName(), BoolText(table->SharedTable())));
    // Uses the memo's present text without a refresh and marks no properties revision.
    if (SettingsMemo)
        table->IniLoadSettings(SettingsMemo);
    return table;
}

void TZorvLookupCache::RegisterTable(const QString& LookupName, const QString& TableLabel,
                                     const QString& SourceFieldName, TDataSet* SourceTable, int DisplayType,
                                     const QString& FieldLabel)
{
    // Called before the locks below are taken, as it does its own locking and may create the
    // entry.
    TZorvTableCache* table = GetTableCache(LookupName);
    TWriteLockGuard guard(m_lock);
    // Lock order is the owning cache first, then the table, the same as when GetTableCache loads
    // settings; keep it so that two threads cannot block each other.
    TWriteLockGuard tableGuard(table->m_lock);
    table->m_sourceTable = SourceTable;
    table->m_sourceFieldName = SourceFieldName;
    table->m_displayType = DisplayType;
    table->m_defaultDisplayType = DisplayType;
    // Registration replaces labels and the display type that GetTableCache may just have read from
    // the settings memo, so saved values have to be loaded after it, for instance with
    // LoadAllSettings. The level is left alone.
    table->m_tableLabel = TableLabel.trimmed().isEmpty() ? TableNameToCaption(LookupName) : TableLabel;
    table->m_defaultTableLabel = table->m_tableLabel;
    table->m_fieldLabel = TableNameToCaption(FieldLabel);
    table->m_defaultFieldLabel = table->m_fieldLabel;
}

void TZorvLookupCache::FillTableLabels(QStringList& Labels, QList<TZorvTableCache*>& Caches, const QStringList& Names)
{
    Labels.clear();
    Caches.clear();
    QStringList names = LowerLines(Names);
    QList<TZorvTableCache*> tables;
    {
        // The list is copied and the lock released first, because GetTableLabel takes each table's
        // write lock and may ask a source dataset for its field.
        TReadLockGuard guard(m_lock);
        tables = m_tables;
    }
    for (TZorvTableCache* table : tables) {
        if (!names.contains(table->LookupName()))
            continue;
        // Both lists grow together, so a label and its cache share one index.
        Labels.append(table->GetTableLabel());
        Caches.append(table);
    }
}

QString TZorvLookupCache::CheckTableLabel(const QString& Label, TZorvTableCache* Cache)
{
    const QString label = Label.trimmed();
    QList<TZorvTableCache*> tables;
    {
        TReadLockGuard guard(m_lock);
        tables = m_tables;
    }
    for (TZorvTableCache* table : tables) {
        // A table may keep its own label. With a null Cache no table is skipped and the label is
        // checked against all of them.
        if (table == Cache)
            continue;
        const QString other = table->GetTableLabel();
        if (other.trimmed().compare(label, Qt::CaseInsensitive) != 0)
            continue;
        return QStringLiteral("'") + other + QStringLiteral("' has already been used for the '")
            + table->LookupName() + QStringLiteral("' Table Label.\r\n\r\nYou must select another Table Label.");
    }
    return QString();
}

void TZorvLookupCache::LoadAllSettings()
{
    if (!SettingsMemo)
        return;
    QList<TZorvTableCache*> tables;
    {
        TReadLockGuard guard(m_lock);
        tables = m_tables;
    }
    // Unlike LoadSettings, this reads regardless of revisions, does not refresh the memo and marks
    // nothing as current.
    for (TZorvTableCache* table : tables)
        table->IniLoadSettings(SettingsMemo);
}

int TZorvLookupCache::Count()
{
    TReadLockGuard guard(m_lock);
    return int(m_tables.size());
}

TZorvTableCache* TZorvLookupCache::Items(int Index)
{
    TReadLockGuard guard(m_lock);
    // An index out of range gives null.
    return m_tables.value(Index);
}

// ----------------------------------------------------------------------------------

TZorvLookupCache* ZorvLookupCache()
{
    return g_lookupCache;
}

void SetZorvLookupCache(TZorvLookupCache* Cache)
{
    g_lookupCache = Cache;
}

QString PropertiesRevisionName(const QString& LookupName)
{
    return (LookupName + QStringLiteral("$properties")).toLower();
}

QString TableNameToCaption(const QString& Name)
{
    return FieldNameToCaption(Name);
}

void BindTableCache(TDataSet* DataSet, TZorvTableCache* Cache)
{
    if (!DataSet)
        return;
    // Setting an invalid variant removes the dynamic property, which is how a null Cache unbinds
    // the dataset.
    DataSet->setProperty(BoundCacheProperty, Cache ? QVariant(Cache->LookupName()) : QVariant());
}

TZorvTableCache* BoundTableCache(TDataSet* DataSet)
{
    if (!DataSet || !ZorvLookupCache())
        return nullptr;
    const QVariant bound = DataSet->property(BoundCacheProperty);
    if (!bound.isValid() || bound.toString().isEmpty())
        return nullptr;
    // Looks up without creating, so a name that has no table cache in the program-wide object
    // gives null.
    return ZorvLookupCache()->FindTableCache(bound.toString());
}

void SetLookupNameOfDataSet(TDataSet* DataSet, const QString& LookupName)
{
    if (DataSet)
        DataSet->setProperty(ShownLookupProperty, LookupName.isEmpty() ? QVariant() : QVariant(LookupName));
}

QString LookupNameOfDataSet(const TDataSet* DataSet)
{
    return DataSet ? DataSet->property(ShownLookupProperty).toString() : QString();
}

QString GetRulesTableName(TDataSet* DataSet)
{
    if (!DataSet)
        return QString();
    // The bound name comes first, even for a TTable: a table or query bound to "colours" gives
    // "colours", an unbound TTable gives its own table name and an unbound query gives an empty
    // string.
    const QVariant bound = DataSet->property(BoundCacheProperty);
    if (bound.isValid() && !bound.toString().isEmpty())
        return bound.toString();
    if (auto* table = dynamic_cast<TTable*>(DataSet))
        return table->TableName();
    return QString();
}
