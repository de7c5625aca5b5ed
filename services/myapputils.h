// TMyAppUtils: the work-request services object of one window. Every dataset on the
// work-request table (and the tables around it) that a window opens gets its calculated
// fields, display set-ups and child-table handling from the window's object; the handlers
// installed on a dataset find that object through GetOwnerAppUtils (windowservices.h) and
// do nothing when there is none.
//
// It owns the relation service on LogRel, the time recorder on LogTime, the change table
// LogChg with its change-history writer and the notes table LogCmt, and carries the open and close rules over relations,
// the cascade delete of a request, the per-record calculation of the calculated columns
// of work-request lists, and their SQL conditions for filters run on a server.
//
// Calculated fields are computed only when shown or used: while the list scans (unless
// CalculateAll, the detail view), only fields that carry a use mark (a filter or sort on
// them, the four low Tag bits) are computed; outside a scan also the visible ones.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class TDataSet;
class TField;
class TFilterItem;
class TFilterList;
class TFilterTable;
class TQuery;
class TRules;
class TTable;
class TZorvChangeHistory;
class TZorvPermission;
class TZorvRelated;
class TZorvTableCache;
class TZorvTimeRecorder;
class TZorvVariable;
class TFilterQuery;

class TMyAppUtils : public QObject
{
public:
    // Rules and Permission are not owned (either may be null). The tables live on the
    // program's data database (DataDatabaseName) in SessionName.
    TMyAppUtils(QObject* Owner, TRules* Rules, TZorvPermission* Permission, const QString& SessionName);
    ~TMyAppUtils() override;

    // --- set-up of datasets

    // The before-open handler of the program's filtered tables and queries: field
    // definitions read when the dataset has neither fields nor definitions, then the
    // set-up by the table name the dataset reads.
    void PrepareDataSet(TDataSet* DataSet);
    // Every Yes/No field (smallint by the schema registry) shows "Yes"/"No"; then by table
    // (ignoring case): Log gets its calculated fields; Rules its value lists, labels and
    // current label; People its user type and tab profile; Company hides
    // Contact1_..Contact4_; any other table loses its calculated-fields handler.
    void SetupCalcFields(const QString& TableName, TDataSet* DataSet);
    // The calculated-fields handler of a Log dataset (see the class comment).
    void WorkTableCalcFields(TDataSet* DataSet);
    // Fired at the end of the set-up of a Log dataset.
    std::function<void(TDataSet* DataSet)> OnSetFields;
    // Forgets the cached delivery dates of target codes.
    void ClearTargetDateCache() { m_targetDates.clear(); }

    // The attachment list of a request: adds _Type_Desc and Short_Name_ before open and
    // computes them per record.
    void BindDataSet(TDataSet* DataSet);
    // A notes table or query: adds _Note_ID before open, the notes numbered from the last.
    void BindNotesDataSet(TDataSet* DataSet);
    // The notes query (a filter query, parameter :ID) and the attachment query of one
    // request, owned by Utils. Raises "Apputils not assigned" without an object.
    static void CreateDetailQueries(TMyAppUtils* Utils, TFilterQuery*& Notes, TQuery*& Attachments);

    // --- lookups and choices

    // The cached lookup table of a field of Log: the one its field rule names, else People
    // for a people field; null otherwise and for other tables.
    TZorvTableCache* GetLookupCache(const QString& TableName, const QString& FieldName) const;
    TZorvTableCache* FindFieldLookup(const QString& TableName, const QString& FieldName) const
    {
        return GetLookupCache(TableName, FieldName);
    }
    // The choices a filter or condition editor offers for the field: a lookup's active
    // codes (with "[Current User]" for People), "Yes"/"No" for Yes/No fields, the date
    // variables for dates; else none. Sorted: the list is kept in sorted order, else
    // "[Current User]" goes first.
    void LoadFieldChoices(QStringList& List, TField* Field, bool Sorted = true) const;
    // "[Current User]" among the items of a list whose lookup cache is People.
    static void AddCurrentUserChoice(const TZorvTableCache* Cache, QStringList& Items, bool Sorted);

    // --- time records

    // The crosstab cells of the time records the last calculation loaded for the current
    // row, when one of the two fields is Work_Date or Work_Person_: Cells gets three lists
    // (row values, column values, summary values), each with one entry per record and an
    // unassigned last entry. False (Cells empty) otherwise.
    bool GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                            const QString& SummaryField);
    // The same with the column field's values first.
    bool GetTimeEntries(const QString& ColumnField, const QString& RowField, QList<QVariantList>& Cells,
                        const QString& SummaryField)
    {
        return GetTimeRecordCells(ColumnField, RowField, Cells, SummaryField);
    }
    // OnCalcFieldMatch of a Log table's filter list: an item on Work_Person_ or Work_Date
    // passes when a time record of the row passed the filter (a blank item: when the row
    // has no time records; negated: when it has some).
    void WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled);

    // --- open and close rules

    // Message is empty when the change may be saved; otherwise the refusal: closing while a
    // request below is open, or reopening while one above is closed. A loop in the parent
    // links raises the relation service's error.
    void ValidateCloseState(int ID, bool Closing, QString& Message);
    // True when the status code is a closing one (_Action 1 in the Status lookup cache).
    static bool IsClosingStatus(const QString& StatusCode);

    // --- cascade delete

    // The confirmation text that counts the notes, attachments, relations and time records
    // of the request.
    void GetDeletePrompt(int ID, const QString& Description, QString& Text);
    // Deletes the request with its notes, attachments, relations, time records and
    // change rows and writes one "Deleted" change row, all in one transaction: on any
    // error nothing of the request is gone. With several IDs each request has its own
    // transaction; those before a failing one stay deleted.
    void DeleteWorkRequest(int ID);
    void DeleteWorkRequest(const QVariantList& IDs);

    // --- calculated filters and ranges

    // The SQL condition of a filter item on a calculated field, empty when it has none.
    void GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL);
    // RangeHook: the current user's open requests for the owner, co-owner and closer
    // indexes, the open ones for the priority index.
    void SetIndexRange(TFilterTable* Table);
    // Index fields of an SQL table from its registered index (SQL servers only).
    static void SetIndexFieldsForSQL(TFilterTable* Table);

    // --- services

    // The current login ID (also without an object: the program's login).
    QString GetCurrentUser() const;
    static QString CurrentLogin();
    // Transactions on the dataset's database, only when transactions are in use.
    static void StartTransaction(TDataSet* DataSet);
    static void Commit(TDataSet* DataSet);
    static void Rollback(TDataSet* DataSet);
    void WriteChange(int ID, const QStringList* OrigValues, bool Deleted, const QString& TextA,
                     const QString& TextB, const QString& Caption, TDataSet* DataSet);
    // The notes, relation or time table whose own name (cut before a ".") equals Name.
    TTable* FindTableByName(const QString& Name) const;
    void RefreshDetailTables();

    TZorvRelated* Related() const { return m_related; }
    TZorvTimeRecorder* TimeRecorder() const { return m_timeRecorder; }
    TZorvChangeHistory* ChangeHistory() const { return m_history; }
    TTable* ChangeTable() const { return m_changeTable; }
    TTable* NotesTable() const { return m_notesTable; }
    TRules* Rules() const { return m_rules; }
    TZorvPermission* Permission() const { return m_permission; }
    QString SessionName() const { return m_sessionName; }
    QString DatabaseName() const { return m_databaseName; }

    // Calculated fields are computed during scans too (the detail view).
    bool CalculateAll = false;
    // Free for the window that owns the object.
    int Tag = 0;
    // The window's own extra filter list (owned) and variables (not owned); null: the
    // program-wide ones.
    std::unique_ptr<TFilterList> WindowFilters;
    TZorvVariable* WindowVariables = nullptr;
    // Points at the program's current login ID text, read at every use.
    const QString* CurrentUserSource = nullptr;

private:
    struct Bound;
    void Bind(TDataSet* DataSet);
    void InstallDetailHandlers(TFilterTable* Table, const QString& Caption);
    void SetupWorkTable(TDataSet* DataSet);
    void SetupRulesTable(TDataSet* DataSet);
    void SetupPeopleTable(TDataSet* DataSet);
    void PeopleCalcFields(TDataSet* DataSet);
    void CalcWorkTime(TDataSet* DataSet, int ID);
    QString WorkRecordSQL(TFilterItem* Item);
    bool Needed(const TField* Field) const;
    double TargetDateOf(const QString& Code);
    bool FindNote(int ID, int CommentID, const QString& Fields, QVariantList& Values);
    TQuery* Query(const QString& SQL);
    void SumSubtree(int ID, double& Est, double& Act, int& Count, QStringList& Visited);
    void DeleteOne(int ID);

    TRules* m_rules;
    TZorvPermission* m_permission;
    QString m_sessionName;
    QString m_databaseName;
    TZorvRelated* m_related = nullptr;
    TZorvTimeRecorder* m_timeRecorder = nullptr;
    // What the last work-time calculation found for the work filter hook: the row, its
    // number of time records, and whether one passed the filter.
    int m_workRowID = -1;
    int m_workRowCount = 0;
    bool m_workPassed = false;
    TTable* m_notesTable = nullptr;
    TTable* m_changeTable = nullptr;
    TZorvChangeHistory* m_history = nullptr;
    std::unique_ptr<Bound> m_bound;
    bool m_scanning = false;
    QHash<QString, int> m_targetDates;
    QHash<QString, TQuery*> m_queries;
};

// The kind of index a work-request table is ordered by: 0 owner, 1 co-owner, 2 closer,
// 3 priority, 4 any other.
int GetWorkIndexKind(TFilterTable* Table);
// The view range hooks: on open the range list of the user indexes becomes the current
// login's requests ("field=login=login" and "_PRIORITY=="), of the priority index
// "_PRIORITY==", of any other index empty; on save the user field's line is stored
// without the login ("field==").
void ViewRangeOnOpen(TFilterTable* Table, QStringList& RangeList);
void ViewRangeOnSave(TFilterTable* Table, QStringList& RangeList);

// The _Target text typed on a request being edited: stored as typed, or, when it reads as
// a date, as that date in the short date format with _Target_Date set to it; any other
// text clears _Target_Date.
void TargetTextEntry(TDataSet* DataSet, const QString& Text);

// Hides the fields of Log that the request form does not use (mark 0x8000): the note and
// approval links, every optional field that no layout places, and the work-time fields
// unless a layout has the Time page; marks the fields the system keeps (0x4000).
void HideUnusedFields(TDataSet* DataSet, TRules* Rules);

// Builds the source-field lists of the calculated fields (names in their column form);
// run at start-up after the schema names. The lists are built again when the names change.
void BuildCalcFieldSourceLists();

// CalcColumnsHook: the source fields of the calculated fields named in Columns (and in
// mode 1 the date sources, _Flag_Cmt and _Discuss_Cmt) for Log; every non-large-object
// field for other tables.
void WorkCalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode);

// The extra filter of a dataset (ExtraFilterHook):
// a Log dataset gets its window's filter list when its services object has one, else the
// program-wide ProgramExtraFilters; other tables none.
TFilterList* WorkExtraFilters(TDataSet* DataSet);
// The variables for the datasets of an owner (VariableHook): its window's own, else
// ProgramWide.
TZorvVariable* WorkVariables(QObject* Owner, TZorvVariable* ProgramWide);

// Installs CalcFieldSQLHook, CalcColumnsHook, QueryOpenProc and ExtraFilterHook with the
// routines of the services objects (found through GetOwnerAppUtils); with ProgramVariables
// also VariableHook.
void InstallWorkRequestHooks(TZorvVariable* ProgramVariables = nullptr);
