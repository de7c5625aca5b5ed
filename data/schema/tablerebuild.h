// Rebuilding a table into a new structure without losing its rows.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class TDataSet;
class TFieldDef;
class TQuery;
class TTable;
class TTableCreate;

// Called per old field before its new definition is made. The handler may add the new
// definition itself to DestTab's field definitions and return it in FieldDef (then no
// default copy is made), and may change the field number fno.
using CreateFieldEvent = std::function<void(TFieldDef*& FieldDef, TFieldDef* SrcFieldDef,
                                            TDataSet* SrcTab, TDataSet* DestTab, int& fno)>;
// Called after each new field definition; may add further definitions and advance fno.
using AfterCreateFieldEvent = std::function<void(TTable* Table, TFieldDef* FieldDef, int& fno)>;
// Called when all definitions are made, before the new table is created.
using BeforeCreateEvent = std::function<void(TDataSet* SrcDataset, TDataSet* DestDataset)>;
// Called per row after the values are copied, before the row is posted.
using CopyFieldEvent = std::function<void(TDataSet* SoureTab, TDataSet* DestTab)>;

// Copies RebuildTable into a freshly created table of the new structure, row by row and
// under exclusive access, and swaps it into the old table's place:
//   1. the new table "X" + name is defined from the old one (shaped by the events) and
//      created; a leftover table of that name from an earlier run is deleted only when
//      the user agrees, otherwise the rebuild stops;
//   2. every row is copied (values routed through FieldNameMap); a row that cannot be
//      stored is skipped only when the user agrees;
//   3. the old table is renamed "O" + name (again a leftover is deleted only with the
//      user's consent), the new table takes the old name, its indexes are made (SQL
//      servers), and only then the old copy is deleted.
// Nothing is lost without the user knowing: skipped rows, field values that could not
// be read or written and memos cut for the server are counted (SkippedRecords,
// LostValues, TruncatedValues), traced, and reported in one message at the end.
class TTableRebuilder {
public:
    TTableRebuilder();
    ~TTableRebuilder();

    // The table to rebuild; its field definitions describe the old structure.
    TTable* RebuildTable = nullptr;
    // Optional: shows rows copied out of the row count (a progress bar: its minimum,
    // maximum, value and visible properties are set).
    QObject* ProgressBar = nullptr;
    // Optional: shows the current step (a label: its text property is set).
    QObject* StatusLabel = nullptr;

    CreateFieldEvent CreateField;
    AfterCreateFieldEvent AfterCreateField;
    BeforeCreateEvent BeforeCreateTable;
    CopyFieldEvent OnCopyRecord;

    // Old field name -> new field name, "old=new" lines; emptied at the start of every
    // rebuild and filled by the events. Unmapped names copy to the field of the same name.
    QStringList FieldNameMap;

    // Runs the rebuild. True on success. Any failure is raised after RebuildTable was put
    // back as it was (open when it was open); before the swap the old table is untouched
    // and this run's partial new table is deleted, after it the old rows stay in the "O"
    // copy.
    bool Rebuild();

    // True when RebuildTable's field definitions hold Name (ignoring case).
    bool HasField(const QString& Name) const;

    // What the last Rebuild had to leave out or shorten.
    int SkippedRecords = 0;
    int LostValues = 0;
    int TruncatedValues = 0;
    // Rows copied into the new table by the last Rebuild.
    int CopiedRecords = 0;

    // The name for the primary-key constraint of the new table (SQL servers only; empty
    // locally): the number in the old constraint name "IDX_<n>_..." plus 1 (the key-name
    // number when there is none), so the new constraint never carries the old name:
    // "IDX_" + number + "_" + table name, upper-cased.
    QString NextPrimaryKeyName(TTable* Table);
    // The number used when the old key name carries none.
    int KeyNameNumber = 1;

private:
    struct State;
    void SetStatus(const QString& Text);
    QString MappedName(const QString& Name) const;
    void CopyRow(State& st);
    void PostRow(State& st);
    bool TruncateLongMemos(State& st);
    bool AskSkipRecord(State& st, const QString& Message);
    void ZeroNullNumbers(TDataSet* DataSet);
    bool DropLeftover(TTable& Table, const QString& Name);
    void Report(const QString& TableName);

    std::unique_ptr<TTable> newTable_;
    std::unique_ptr<TQuery> query_;
    std::unique_ptr<TTableCreate> creator_;
};

// Prefix + the table name up to its first ".", cut to 8 characters: "X" names the new
// table, "O" the old one while it is being replaced (PEOPLE.DB -> XPEOPLE).
QString RebuildTableName(const QString& TableName, const QString& Prefix);
