// The SQL name rule and the creation of SQL tables from a table's definitions.
#pragma once

#include "platform/db/dbtypes.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TQuery;
class TTable;

// ---------------------------------------------------------------------------------
// The SQL name rule: every internal field and index name has one column form.
//   1. An empty name stays empty.
//   2. A name that is, as a whole and ignoring case (leading "_" included), one of the
//      ReservedSQLNames is replaced by its mapped name ("Perm" -> "User_Perm").
//      Otherwise one leading "_" is dropped.
//   3. "_" is appended unless the result already ends with one.
//   4. Every blank and every "-" becomes "_".
// So "_ID" -> "ID_", "Closed_" -> "Closed_", "Update" -> "Updated_", "E-Mail" ->
// "Email_", "Perm" -> "User_Perm_", "_Perm" -> "Perm_", "Request Type" ->
// "Request_Type_". A column form passes through unchanged.

// "Default" -> "Default_Value", "Update" -> "Updated", "E-Mail" -> "Email",
// "Perm" -> "User_Perm"; looked up ignoring case.
extern const QMap<QString, QString> ReservedSQLNames;

// Replaces Name by its column form.
void ToSQLName(QString& Name);
// The column form of Name.
QString ToSQLNameOf(const QString& Name);
// Clears List and adds the column form of every name of a ";"-separated list, in order
// (empty entries are skipped).
void SplitSQLNames(const QString& Names, QStringList& List);
// The column forms of a ";"-separated list joined with ";".
QString ToSQLNameList(const QString& Names);
// "(" + the entries joined with ", " + ")".
QString SQLColumnList(const QStringList& List);
// " CLUSTERED" on MSSQL, empty on ORACLE.
QString ClusteredKeyword();

// The DEFAULT clause value of a field type, empty when the type has none: ftString
// "''", ftSmallint "0", ftBoolean "0"; after the first table creation on ORACLE also
// ftFloat "0" and ftBCD "0" (until the dialect is set again).
QString SQLDefaultValue(TFieldType FieldType);
// Switches the ORACLE float and BCD defaults on (the table creation on ORACLE) or back off
// (SetSQLDialect: the defaults belong to the dialect that switched them on).
void SetOracleDefaultValues();
void ResetOracleDefaultValues();

// Names kept with the table creation, passed through the name rule by the schema name
// set-up: the index of active rows "_ALL_IDX" and the inactive flag "_Inactive" of
// lookup rows.
extern QString ix_ALL_IDX;
extern QString fn_Inactive;
// Puts the two names above into their column form.
void TranslateTableCreateNames();

// ---------------------------------------------------------------------------------

// One column of the table being created.
struct TFieldDesc {
    QString Name; // column form
    TFieldType FieldType = ftUnknown;
    int Size = 0;
    bool Indexed = false; // belongs to some index
    bool SoleKey = false; // the only field of the primary key
    bool Key = false;     // belongs to the primary key
    bool Spare = false;   // always cleared
    QString SQLType;      // SQLTypeNames of FieldType
    QString Clause;       // the column line of the CREATE TABLE statement
};

// One index (or the primary-key constraint) of the table being created.
struct TIndexDesc {
    QString DefName;     // the index definition's own name
    QString Name;        // column form of DefName, upper-cased
    QStringList Columns; // column forms
    TIndexOptions Options = 0;
    QString Statement;   // the constraint text of a primary index
};

// Creates an SQL table, its primary-key constraint and its indexes from a TTable's field
// and index definitions, in the dialect of DriverType. Usage: set Query (on the target
// database), CreateTable, then CreateIndexes for the same table.
class TTableCreate {
public:
    TTableCreate();
    ~TTableCreate();

    // The query through which every statement runs; set by the caller, not owned.
    TQuery* Query = nullptr;

    // Creates the table TableName from Table's field and index definitions.
    //  UpdateIndexDefs: first refresh Table's index definitions from the existing table
    //    (errors there are ignored).
    //  WithPrimaryKey: put the primary-key constraint into the CREATE TABLE statement.
    //  KeyName: the constraint name; empty gives "IDX_0_" + the upper-cased table name.
    //  RegistryName: the registered table whose primary key marks the primary index
    //    when no index definition carries the primary option.
    //  FreshTable: an existing table of that name is dropped first (its rows are lost);
    //    without it an existing table makes the CREATE TABLE fail with the server's
    //    error, so no caller loses a table it did not mean to replace.
    // Index definitions whose name starts with "WA_Sys_" and indexes without fields are
    // left out; an index field that is not among the field definitions raises
    // Exception. Errors of the statements are raised unchanged.
    void CreateTable(TTable* Table, const QString& TableName, bool UpdateIndexDefs,
                     bool WithPrimaryKey, const QString& KeyName,
                     const QString& RegistryName, bool FreshTable = false);

    // Creates the indexes described by the preceding CreateTable: the primary-key
    // constraint (left out with SkipPrimary, when it was made inside the table) and
    // every other index. The first failing statement raises and stops the rest.
    void CreateIndexes(TTable* Table, const QString& TableName, bool SkipPrimary,
                       const QString& KeyName);

    // The pieces of the two calls above, for callers that need the text only.
    // Describe fills the field and index descriptions from Table (steps before the
    // statements); CreateTableStatement and IndexStatements give the statements that
    // CreateTable and CreateIndexes run.
    void Describe(TTable* Table, const QString& TableName, const QString& KeyName,
                  const QString& RegistryName);
    QString CreateTableStatement(const QString& TableName, bool WithPrimaryKey) const;
    QStringList IndexStatements(const QString& TableName, bool SkipPrimary,
                                const QString& KeyName) const;

    // True when the index names get the table's name and "_" in front: on ORACLE, and
    // wherever the Query's server has index names unique in the whole database rather than
    // per table (see IndexNamesDatabaseWide).
    bool PrefixesIndexNames() const;
    // The name under which CreateIndexes creates the index for the table.
    QString IndexNameOf(const QString& TableName, const TIndexDesc& Index) const;

    const std::vector<TFieldDesc>& Fields() const { return fields_; }
    const std::vector<TIndexDesc>& Indexes() const { return indexes_; }

private:
    TFieldDesc* FindField(const QString& Name);
    void Execute(const QString& Category, const QString& Statement);

    std::vector<TFieldDesc> fields_;
    std::vector<TIndexDesc> indexes_;
    QStringList working_;
};
