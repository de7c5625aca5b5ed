// The lookup cache: one in-memory copy of each lookup table (codes, inactive flags, plain
// column values), with the labels under which the table and its field are shown and the
// access level a user group must reach to edit the table.
#pragma once

#include "platform/core/readwritelock.h"
#include "platform/db/dbtypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TDataSet;
class TDatabase;
class TIniMemo;
class TZorvLookupCache;
class TZorvRevisions;

// Filters of the code queries: every code, active codes only, inactive codes only.
constexpr int LookupFilterAll = -1;
constexpr int LookupFilterActive = 0;
constexpr int LookupFilterInactive = 1;

// The copy of one lookup table. Rows are reloaded before a query whenever the revisions
// table says that the lookup name changed (another desktop, or this one, edited the
// table); the labels and level reload when "<name>$properties" changed (LoadSettings).
//
// Codes are the key field's values as text (the first field; the second of the shared
// Lookups table, whose first field Table_ names the lookup), in row order; searches are
// linear and ignore case, and a code found twice answers with its first row.
//
// Locking: reloads and property reads and writes take the write side of the cache's
// lock, queries the read side; a query that finds the copy stale reloads while it holds
// the read side, which the re-entrant lock allows.
class TZorvTableCache : public QObject
{
    Q_OBJECT
public:
    TZorvTableCache(TZorvLookupCache* Owner, const QString& LookupName);

    // Lower case.
    QString LookupName() const { return m_lookupName; }
    // The physical table: "Lookups" for a shared lookup, else the lookup name as given.
    QString TableName() const { return m_tableName; }
    bool SharedTable() const { return m_sharedTable; }

    // The text of the code as cached when it is found and its inactive flag passes the
    // filter (-1 any, 0 active only, 1 inactive only); else empty.
    QString GetDescription(const QString& Code, int Filter);
    // GetDescription with the filter in State; State then holds the found code's
    // inactive flag (unchanged when the code is not cached).
    QString FindDescription(const QString& Code, int& State);
    // The value of the column (any case) for an active code. Default when the code is
    // missing or inactive or the column is not cached; a null cell gives Default too, and
    // a null Default gives the empty value of the column's type ("" for texts, 0 for
    // numbers and dates, false for booleans).
    QVariant LookupValue(const QString& Code, const QString& ColumnName, const QVariant& Default);
    // List := the codes that pass the filter, sorted (ignoring case), duplicates dropped.
    void FillList(QStringList& List, int Filter);
    // Number of cached codes and their inactive flags, in row order.
    int CodeCount();
    QString Code(int Index);
    int InactiveFlag(int Index);

    // The labels; with display type 1 and a source dataset and field set, the source
    // field's display label each time they are read.
    QString GetTableLabel();
    QString GetFieldLabel();
    void SetTableLabel(const QString& Label);
    void SetFieldLabel(const QString& Label);
    int DisplayType();
    void SetDisplayType(int Value);
    QString DefaultTableLabel();
    QString DefaultFieldLabel();
    // The lowest permission-group level allowed to edit the table (0 to 2, default 1).
    int Level();
    void SetLevel(int Value);
    bool Loaded() const { return m_loaded; }

    // Writes the level (enciphered), display type and labels into [TableInfo].
    void IniSaveSettings(TIniMemo* Settings);
    // Reads the four keys (defaults: the current values) and traces them. A level that is
    // missing, damaged or out of range reads as 1, so one bad value never stops start-up.
    void IniLoadSettings(TIniMemo* Settings);
    // Re-reads the properties from the settings memo when "<name>$properties" changed.
    void LoadSettings();
    // Stores an unmarked new revision of the lookup name: every desktop, this one
    // included, reloads the rows. False when the revision could not be stored.
    bool NewRevision();
    void MarkCurrent();
    void SetAlwaysReload(bool Flag);

    // Reloads when not loaded yet or not up to date (every query does this first).
    void CheckCurrent();
    // Reads the rows again now. Database errors propagate; the revision is then not
    // accepted, so the next query loads again.
    void Reload();

private:
    friend class TZorvLookupCache;
    TZorvLookupCache* Cache() const;
    int IndexOfCode(const QString& Code) const;
    bool Passes(int Index, int Filter) const;
    void BuildColumns(TDataSet* Table);
    void LoadRows(TDataSet* Data, int KeyField);

    QString m_lookupName;
    QString m_tableName;
    bool m_sharedTable = false;
    QString m_tableLabel;
    QString m_fieldLabel;
    QString m_defaultTableLabel;
    QString m_defaultFieldLabel;
    QPointer<TDataSet> m_sourceTable;
    QString m_sourceFieldName;
    int m_displayType = 0;
    int m_defaultDisplayType = 0;
    int m_level = 1;
    bool m_loaded = false;
    QStringList m_codes;
    QVector<int> m_inactive;
    QStringList m_columns;           // lower case
    QVector<TFieldType> m_columnTypes;
    QVector<QVector<QVariant>> m_rows; // [column][row]
    TReadWriteLock m_lock;
};

// The program's lookup cache: one TZorvTableCache per lookup name, in creation order.
class TZorvLookupCache : public QObject
{
    Q_OBJECT
public:
    explicit TZorvLookupCache(QObject* Owner = nullptr);
    // Clears the program-wide reference when it points here.
    ~TZorvLookupCache() override;

    // Where the lookup tables are read.
    TDatabase* Database = nullptr;
    QString DBSessionName;
    // Set to "ObjectCache" at start-up; not read by the cache.
    QString Section;
    // The system INI text holding the table properties; not owned.
    TIniMemo* SettingsMemo = nullptr;
    // The revisions tracker; null: the program-wide one.
    TZorvRevisions* Revisions = nullptr;
    TZorvRevisions* RevisionsTracker() const;

    // Lower-case "name=value" lines. Setting copies the lines in lower case.
    QStringList LookupMap();
    void SetLookupMap(const QStringList& Lines);
    void SetTableMap(const QStringList& Lines);
    // The value SetTableMap gave the lower-case name; the name itself when unmapped.
    QString MapTableName(const QString& Name);

    // The cache of the name, created when missing (table name, shared flag, labels from
    // TableNameToCaption, properties from the settings memo when one is set; traced).
    // Never null.
    TZorvTableCache* GetTableCache(const QString& LookupName);
    // Registers a lookup table's source, display type and labels (an empty or blank
    // table label becomes TableNameToCaption of the lookup name; the field label is
    // TableNameToCaption of the given text). The values also become the defaults.
    void RegisterTable(const QString& LookupName, const QString& TableLabel, const QString& SourceFieldName,
                       TDataSet* SourceTable, int DisplayType, const QString& FieldLabel);
    // Without creating.
    TZorvTableCache* FindTableCache(const QString& LookupName);
    bool HasTableCache(const QString& LookupName);
    // Labels := the table label of each cache whose lookup name is in Names (any case),
    // Caches := those caches, both in cache order.
    void FillTableLabels(QStringList& Labels, QList<TZorvTableCache*>& Caches, const QStringList& Names);
    // Empty when no other cache shows the trimmed label (ignoring case); else the message
    // naming the other lookup.
    QString CheckTableLabel(const QString& Label, TZorvTableCache* Cache);
    // Reads the properties of every cache from the settings memo.
    void LoadAllSettings();

    int Count();
    TZorvTableCache* Items(int Index);

private:
    QList<TZorvTableCache*> m_tables;
    QStringList m_lookupMap;
    QStringList m_tableMap;
    TReadWriteLock m_lock;
};

// The program-wide lookup cache (created at start-up), or null.
TZorvLookupCache* ZorvLookupCache();
void SetZorvLookupCache(TZorvLookupCache* Cache);

// "<name>$properties" in lower case: the revision name of a lookup's properties.
QString PropertiesRevisionName(const QString& LookupName);
// FieldNameToCaption of the name.
QString TableNameToCaption(const QString& Name);
// The table whose rules apply to a dataset: the lookup name of a dataset bound to a table
// cache (BindTableCache), else the dataset's table name (empty for other datasets).
QString GetRulesTableName(TDataSet* DataSet);
// Marks a dataset as showing the rows of a table cache (null: unbinds).
void BindTableCache(TDataSet* DataSet, TZorvTableCache* Cache);
// The cache a dataset was bound to (in the program-wide lookup cache), or null.
TZorvTableCache* BoundTableCache(TDataSet* DataSet);
// The lookup whose rows the lookup window's dataset shows (the shared lookups table holds
// several), which its notes and the rules window go by: set by that window as it opens a
// lookup (empty: none); empty for every other dataset.
void SetLookupNameOfDataSet(TDataSet* DataSet, const QString& LookupName);
QString LookupNameOfDataSet(const TDataSet* DataSet);
