// The SQL dialect of the shared database and the schema registry.
//
// The shared tables live in the local SQLite database (the "Paradox" path, IsSQL false)
// or on an SQL server of one of two kinds (DriverType 0 MSSQL, 1 ORACLE). Code that
// writes SQL text asks here for type names, literals and NULL tests; code that needs
// the effective kind of a field (a flag stored as a small integer, a time stored as a
// date-time) asks TZorvTables::GetFieldType instead of the field's own type.
#pragma once

#include "platform/core/readwritelock.h"
#include "platform/core/datetime.h"
#include "platform/db/dbtypes.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QObject;
class TDataSet;
class TField;
class TIniMemo;
class TQuery;
class TTable;

// ---------------------------------------------------------------------------------
// Program-wide dialect values, set once during start-up.

// The shared tables live on an SQL server.
extern bool IsSQL;
// [Settings] "ForceTransactions" of the system INI (default false).
extern bool ForceTransactions;
// 0 = MSSQL, 1 = ORACLE; [Settings] "DriverType" (default 0); stays 0 locally.
extern int DriverType;

constexpr int DriverMSSQL = 0;
constexpr int DriverOracle = 1;

// INI section names of the connection settings, by driver type: "MSSQL", "ORACLE".
extern const QString DriverSectionNames[2];
// Display names by driver type: "Microsoft SQL", "Oracle".
extern const QString DriverNames[2];

// SQL column type name by field type, filled by SetSQLDialect; a kind without a name
// reads as the empty text (SQLTypeNames.value(ft)).
extern QMap<TFieldType, QString> SQLTypeNames;

// True on an ORACLE server (IsSQL and DriverType 1).
bool IsOracle();

// Reads [Settings] "DriverType" (default 0) and runs SetSQLDialect with it, and
// [Settings] "ForceTransactions" (default false) into ForceTransactions.
void LoadDriverSettings(TIniMemo* SystemIni);

// Stores the driver type and switches the ORACLE column defaults off (they belong to the
// dialect before); for 0 and 1 also fills SQLTypeNames for that dialect. Any other value
// changes nothing else.
void SetSQLDialect(int NewDriverType);

// True when writers should wrap their changes in a transaction: on an SQL server that
// is ORACLE, or when ForceTransactions is set. False locally.
bool UseTransactions();

// The numeric kinds of the dialect helpers: ftSmallint, ftInteger, ftWord, ftFloat,
// ftBCD.
bool IsSQLNumericKind(TFieldType FieldType);

// A condition true for the rows whose field holds no value, the same on both
// dialects: "Field is NULL"; for the numeric kinds, where 0 also counts as no value,
// "(Field is NULL or Field = 0)".
QString SQLNullTest(const QString& Field, TFieldType FieldType);

// The SQL literal of a value for a field of the given kind. Numeric kinds: the
// trimmed value unquoted when it is a valid number ("12", "-1.5", "2e3"), "0" when it
// is empty; anything else raises Exception("'<value>' is not a valid number"), so a
// value can never add SQL text of its own. Every other kind: the value in single
// quotes with embedded quotes doubled (QuoteSQLString).
QString SQLValueLiteral(const QString& Value, TFieldType FieldType);

// Appends a non-empty Condition to Conditions; when Conditions already holds text,
// " AND " and a CR line break come before it. An empty Condition changes nothing.
void AppendAndCondition(QString& Conditions, const QString& Condition);

// Text between two QuoteChar characters, each QuoteChar inside it doubled.
QString QuoteText(const QString& Text, QChar QuoteChar);
// QuoteText with the single quote: O'Brien -> 'O''Brien'.
QString QuoteSQLString(const QString& Text);

// The date of DateTime as 'yyyy-mm-dd'; on ORACLE wrapped as
// to_date('yyyy-mm-dd','yyyy-mm-dd'). The time of day is dropped.
QString SQLDateLiteral(TDateTime DateTime);

// Sets the query's SQL text and executes it; every error is swallowed.
void ExecSQLIgnoreErrors(TQuery* Query, const QString& Text);

// Creates Query (owned by Owner) when it is null, else closes it; drops its fields and
// field definitions; sets its session and database names.
void PrepareQuery(TQuery*& Query, QObject* Owner, const QString& SessionName,
                  const QString& DatabaseName);

// ORACLE only, while Table is being edited or inserted and has index definitions:
// every string field of its first index definition whose value is null or empty gets
// a single blank (ORACLE stores '' as NULL, which a key may not hold). Elsewhere does
// nothing.
void PadEmptyKeyFields(TTable* Table);

// True when the effective kind of the field (TZorvTables::GetFieldType) is ftSmallint
// or ftBoolean.
bool IsFlagField(const TField* Field);

// "Yes" for a non-zero value, else "No".
QString IntToYesNo(int Value);
// 1 for "Yes" in any letter case; otherwise the text's integer value with values above
// 1 made 1; 0 when the text is no integer.
int YesNoToInt(const QString& Text);

// ---------------------------------------------------------------------------------
// Field type codes: the two-way map between field types, one-byte type codes and
// two-letter type names used where a field's type is written as text.

class TZorvFields {
public:
    // Enters the standard rows: ftString 0 "ST", ftSmallint 1 "SI", ftInteger 2 "IN",
    // ftFloat 3 "FL", ftCurrency 4 "$$", ftBoolean 5 "BO", ftDateTime 6 "DT", ftDate 7
    // "DA", ftAutoInc 9 "AI", ftBlob 10 "BL", ftMemo 11 "ME". Code 8 has no row (the
    // registry uses it for ftTime).
    TZorvFields();

    // Enters one row.
    void AddType(TFieldType FieldType, int Code, const QString& Name);
    // The code of a field type; 0 when none was entered.
    int CodeOf(TFieldType FieldType) const;
    // The field type of a code; ftUnknown for codes without a row.
    TFieldType TypeOf(int Code) const;
    // The two-letter name of a code; empty for codes without a row.
    QString NameOf(int Code) const;
    // The code of a two-letter name (ignoring case); -1 when unknown.
    int CodeOfName(const QString& Name) const;

    static constexpr int CodeCount = 12;

    // Writes the table's field definitions into Ini, the backup's field-definition
    // format: section "<table name>.fields" in lower case; key n (from 0) for field
    // definition n holds "<field name>,<two-letter code>,<size>", "ST" standing for any
    // type without a code. Keys already there are overwritten one by one; nothing else of
    // the section is removed. The table need not be open when it has its definitions.
    void WriteFieldDefs(TIniMemo* Ini, TTable* Table) const;

private:
    std::map<TFieldType, int> codes_;
    TFieldType types_[CodeCount];
    QString names_[CodeCount];
};

// The program-wide instance; exists before any start-up code runs.
TZorvFields& ZorvFields();

// ---------------------------------------------------------------------------------
// Schema registry. All name lookups ignore letter case.

class TZorvFieldDef {
public:
    QString Name;
    TFieldType FieldType = ftUnknown;
    int Code = 0;
};

class TZorvIndexDef {
public:
    QString Name;    // as registered
    QString Fields;  // names separated by ";"
    TIndexOptions Options = 0; // ixPrimary, ixUnique, ixDescending, ixCaseInsensitive
};

class TZorvTableDef {
public:
    explicit TZorvTableDef(const QString& Name) : Name(Name) {}

    // The table name, upper-cased.
    const QString Name;

    // The field definition or null.
    TZorvFieldDef* FindFieldDef(const QString& Name) const;
    // Finds or creates the definition and sets its name, type and code; returns it.
    TZorvFieldDef* AddFieldDef(const QString& Name, TFieldType FieldType, int Code);
    // The registered type of the field's name, else the field's own type; ftOraClob is
    // returned as ftMemo. A null field gives ftUnknown.
    TFieldType GetFieldType(const TField* Field) const;
    // The registered type of a field name, else Default.
    TFieldType GetFieldTypeOr(const QString& FieldName, TFieldType Default) const;

    // The index definition or null. A name that starts with this table's name and "_"
    // (ignoring case; ORACLE index names carry it) is also looked up without that
    // prefix.
    TZorvIndexDef* FindIndexDef(const QString& Name) const;
    // Finds or creates the index definition and sets its name, fields and options; an
    // empty name or the primary bit also makes Fields the primary key. Returns it.
    TZorvIndexDef* AddIndexDef(const QString& Name, const QString& Fields,
                               TIndexOptions Options);

    // The primary key: field names separated by ";" (empty when none is registered).
    QString GetPrimaryKey() const { return primaryKey_; }
    void SetPrimaryKey(const QString& Fields) { primaryKey_ = Fields; }

    // Registered names, in registration order.
    QStringList FieldNames() const;
    QStringList IndexNames() const;

private:
    std::vector<std::unique_ptr<TZorvFieldDef>> fields_;
    std::vector<std::unique_ptr<TZorvIndexDef>> indexes_;
    QString primaryKey_;
};

class TZorvTables {
public:
    TZorvTables();
    ~TZorvTables();

    // The definition or null; takes no lock.
    TZorvTableDef* FindTableDef(const QString& Name) const;
    // The definition of the (upper-cased) name, created empty when missing; takes no
    // lock (writers hold the write lock, the start-up registration runs alone).
    TZorvTableDef* GetTableDef(const QString& Name);
    // Under the write lock: frees and unlists the table's definition when present.
    void RemoveTableDef(const QString& Name);
    // Under the write lock: AddFieldDef on GetTableDef(Table).
    void SetFieldType(const QString& Table, const QString& Field, TFieldType FieldType,
                      int Code);

    // Under the read lock: the effective kind of a field. Null field: ftUnknown. The
    // table comes from the field's dataset (RegistryTableName); a registered table gives its
    // TZorvTableDef::GetFieldType, an unregistered one the field's own type unchanged.
    TFieldType GetFieldType(const TField* Field);
    // Under the read lock: the same for a given table name.
    TFieldType GetFieldTypeByName(const QString& TableName, const TField* Field);
    // Under the read lock: when DataSet is a TTable with a definition, the registered
    // type of FieldName (Default when not registered), else Default.
    TFieldType GetDataSetFieldType(const TDataSet* DataSet, TFieldType Default,
                                   const QString& FieldName);
    // Under the read lock: the registered type of the named table's field, or Default.
    TFieldType GetTableFieldType(const QString& TableName, TFieldType Default,
                                 const QString& FieldName);

    // Names of the registered tables (upper case), in registration order.
    QStringList TableNames() const;

    // The registry's lock; writers that register through GetTableDef hold the write
    // side. The writer may re-enter.
    TReadWriteLock& Lock() { return lock_; }

private:
    std::vector<std::unique_ptr<TZorvTableDef>> tables_;
    TReadWriteLock lock_;
};

// The program-wide registry; exists before any start-up code runs.
TZorvTables& ZorvTables();

// The table name the registry uses for a dataset: the table it reads
// (TDataSet::SourceTableName: a TTable's table name, a filtered table's query twin its
// table's), else empty.
QString RegistryTableName(const TDataSet* DataSet);
