// TMyAppUtils: the work-request services object of one window. Every dataset on the
// work-request table (and the tables around it) that a window opens gets its calculated
// fields, display set-ups and child-table handling from the window's object; the handlers
// installed on a dataset find that object through GetOwnerAppUtils (windowservices.h) and
// do nothing when there is none.
//
// It owns the relation service on LogRel, the time recorder on LogTime, the change table
// LogChg with its change-history writer, the notes table LogCmt, the window's prepared
// queries and its calculated fields (workcalcfields.h), and answers for the window what the
// units beside it do on those: the set-up of datasets by table (datasetsetup.h), the notes
// and attachment datasets (detaildatasets.h), lookups and choices (fieldchoices.h), the
// open and close rules (closerules.h) and the cascade delete (requestdelete.h). Below the
// class: the dataset services through which a window's datasets reach the object, which
// also give a list the logged-in user's index ranges (workranges.h).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class IDataSetServices;
class TDataSet;
class TField;
class TFilterItem;
class TFilterList;
class TFilterQuery;
class TFilterTable;
class TPreparedQueries;
class TQuery;
class TRules;
class TTable;
class TWorkCalcFields;
class TZorvChangeHistory;
class TZorvPermission;
class TZorvRelated;
class TZorvTableCache;
class TZorvTimeRecorder;
class TZorvVariable;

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
    // The calculated-fields handler of a Log dataset (workcalcfields.h).
    void WorkTableCalcFields(TDataSet* DataSet);
    // Fired at the end of the set-up of a Log dataset.
    std::function<void(TDataSet* DataSet)> OnSetFields;
    // Forgets the cached delivery dates of target codes.
    void ClearTargetDateCache();

    // The attachment list of a request: adds _Type_Desc and Short_Name_ before open and
    // computes them per record.
    void BindDataSet(TDataSet* DataSet);
    // A notes table or query: adds _Note_ID before open, the notes numbered from the last.
    void BindNotesDataSet(TDataSet* DataSet);
    // The notes query (a filter query, parameter :ID) and the attachment query of one
    // request, owned by Utils. Raises "Apputils not assigned" without an object.
    static void CreateDetailQueries(TMyAppUtils* Utils, TFilterQuery*& Notes, TQuery*& Attachments);

    // --- lookups and choices (fieldchoices.h)

    TZorvTableCache* GetLookupCache(const QString& TableName, const QString& FieldName) const;
    TZorvTableCache* FindFieldLookup(const QString& TableName, const QString& FieldName) const
    {
        return GetLookupCache(TableName, FieldName);
    }
    void LoadFieldChoices(QStringList& List, TField* Field, bool Sorted = true) const;

    // --- time records (workcalcfields.h)

    bool GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                            const QString& SummaryField);
    // The same with the column field's values first.
    bool GetTimeEntries(const QString& ColumnField, const QString& RowField, QList<QVariantList>& Cells,
                        const QString& SummaryField)
    {
        return GetTimeRecordCells(ColumnField, RowField, Cells, SummaryField);
    }
    // OnCalcFieldMatch of a Log table's filter list.
    void WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled);

    // --- open and close rules (closerules.h)

    void ValidateCloseState(int ID, bool Closing, QString& Message);

    // --- cascade delete (requestdelete.h)

    void GetDeletePrompt(int ID, const QString& Description, QString& Text);
    // Several IDs are deleted as one: all their locks first, then every delete in one
    // transaction; a request edited elsewhere, or any error, leaves every request in place.
    void DeleteWorkRequest(int ID);
    void DeleteWorkRequest(const QVariantList& IDs);

    // --- calculated filters

    // The SQL condition of a filter item on a calculated field, empty when it has none.
    void GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL);

    // --- services

    // The current login ID (also without an object: the program's login).
    QString GetCurrentUser() const;
    void WriteChange(int ID, const QStringList* OrigValues, bool Deleted, const QString& TextA,
                     const QString& TextB, const QString& Caption, TDataSet* DataSet);
    // The notes, relation or time table whose own name (cut before a ".") equals Name.
    TTable* FindTableByName(const QString& Name) const;
    void RefreshDetailTables();

    TZorvRelated* Related() const { return m_related; }
    TZorvTimeRecorder* TimeRecorder() const { return m_timeRecorder; }
    TZorvChangeHistory* ChangeHistory() const { return m_history; }
    TTable* ChangeTable() const { return m_changeTable; }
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
    void InstallDetailHandlers(TFilterTable* Table, const QString& Caption);
    void SetupWorkTable(TDataSet* DataSet);

    TRules* m_rules;
    TZorvPermission* m_permission;
    QString m_sessionName;
    QString m_databaseName;
    std::unique_ptr<TPreparedQueries> m_queries;
    TZorvRelated* m_related = nullptr;
    TZorvTimeRecorder* m_timeRecorder = nullptr;
    TTable* m_notesTable = nullptr;
    TTable* m_changeTable = nullptr;
    TZorvChangeHistory* m_history = nullptr;
    std::unique_ptr<TWorkCalcFields> m_calcFields;
};

// The services object of a dataset's window; a scan query belongs to its filtered table.
// Null when there is none.
TMyAppUtils* DataSetAppUtils(TDataSet* DataSet);

// The dataset services (data/filter/datasetservices.h) of the datasets a window owns,
// answered by the window's services object (GetOwnerAppUtils) at each call; without a
// window or an object, the program's: a Log dataset gets its window's filter list when its
// services object has one, else the program-wide ProgramExtraFilters, other tables none;
// the variables are the window's own, else the program's; a calculated field's SQL and
// the set-up of a scan query come from the window's object (none without one); the
// calculated columns are WorkCalcColumns; the index range is the current user's, set by
// the main window's object while there is a main window.
std::unique_ptr<IDataSetServices> NewWorkDataSetServices(QObject* Window);
// Makes the program's dataset services those without a window, with ProgramVariables as
// the program-wide variables (null: none), which give the current login for [Current User].
void InstallWorkRequestServices(TZorvVariable* ProgramVariables = nullptr);
