// The calculated fields of work-request lists (the Log table), one object per window's
// services: the days open, due and left, the overdue mark, the discussion and flag notes,
// the effort totals over a request's subtree, the current user, and the work time, person
// and date of the request's time records; the crosstab cells of those time records; the SQL
// conditions of filter items on a calculated field; and the source columns each
// calculated field reads, for queries that fetch only some columns.
//
// Calculated fields are computed only when shown or used: while the list scans (unless
// CalculateAll, the detail view), only fields that carry a use mark (a filter or sort on
// them, the four low Tag bits) are computed; outside a scan also the visible ones.
#pragma once

#include <QHash>
#include <QList>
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
class TPreparedQueries;
class TZorvRelated;
class TZorvTimeRecorder;

class TWorkCalcFields
{
public:
    // Queries, Related and TimeRecorder belong to the window's services; CurrentUser gives
    // the login at every use.
    TWorkCalcFields(TPreparedQueries& Queries, TZorvRelated* Related, TZorvTimeRecorder* TimeRecorder,
                    std::function<QString()> CurrentUser);
    ~TWorkCalcFields();

    // Gives a Log dataset its calculated fields (made when missing; "Yes"/"No" and hours
    // texts), and a filtered table the mapping of its work person and date items to the
    // time rows' columns and the typed _Target text. The dataset's handlers are the caller's.
    void SetupFields(TDataSet* DataSet);
    // Computes the calculated fields of the dataset's current record.
    void Calculate(TDataSet* DataSet, bool CalculateAll);
    // Forgets the cached delivery dates of target codes.
    void ClearTargetDateCache() { m_targetDates.clear(); }

    // The crosstab cells of the time records the last calculation loaded for the current
    // row, when one of the two fields is Work_Date or Work_Person_: Cells gets three lists
    // (row values, column values, summary values), each with one entry per record and an
    // unassigned last entry. False (Cells empty) otherwise.
    bool GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                            const QString& SummaryField);
    // An item on Work_Person_ or Work_Date passes when a time record of the row passed the
    // filter (a blank item: when the row has no time records; negated: when it has some).
    void WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled);
    // The SQL condition of a filter item on a calculated field, empty when it has none.
    void GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL);

private:
    // Field references of the dataset last prepared; null where the dataset lacks the field.
    struct Bound
    {
        TDataSet* DataSet = nullptr;
        // The dataset's first field and field count when bound: fields made again (or another
        // dataset at the same address) bind afresh.
        TField* FirstField = nullptr;
        int FieldCount = 0;
        TFilterTable* Table = nullptr;
        TField *ID = nullptr, *OpenDate = nullptr, *CloseDate = nullptr, *NxtAction = nullptr, *Target = nullptr,
               *TargetDate = nullptr, *DiscussCmt = nullptr, *FlagCmt = nullptr, *EstEffort = nullptr,
               *ActEffort = nullptr;
        TField *DaysOpen = nullptr, *DueDate = nullptr, *DaysOverdue = nullptr, *DaysLeft = nullptr, *Overdue = nullptr,
               *Discuss = nullptr, *DiscussBy = nullptr, *Flag = nullptr, *FlaggedBy = nullptr, *FlagNames = nullptr,
               *Root = nullptr, *Children = nullptr, *TotEst = nullptr, *TotAct = nullptr, *TotRem = nullptr,
               *RemEffort = nullptr, *CurrentUser = nullptr, *WorkDate = nullptr, *WorkPerson = nullptr,
               *WorkTime = nullptr, *WorkTimeTotal = nullptr;
    };

    void Bind(TDataSet* DataSet);
    void CalcWorkTime(TDataSet* DataSet, int ID);
    QString WorkRecordSQL(TFilterItem* Item);
    bool Needed(const TField* Field) const;
    double TargetDateOf(const QString& Code);
    bool FindNote(int ID, int CommentID, const QString& Fields, QVariantList& Values);
    void SumSubtree(int ID, double& Est, double& Act, int& Count, QStringList& Visited);

    TPreparedQueries& m_queries;
    TZorvRelated* m_related;
    TZorvTimeRecorder* m_timeRecorder;
    std::function<QString()> m_currentUser;
    std::unique_ptr<Bound> m_bound;
    bool m_scanning = false;
    QHash<QString, int> m_targetDates;
    // What the last work-time calculation found for the work filter: the row, its number
    // of time records, and whether one passed the filter.
    int m_workRowID = -1;
    int m_workRowCount = 0;
    bool m_workPassed = false;
};

// Whether a crosstab on these row and column fields has cells of time records (one of
// them is the work date or person), which GetTimeRecordCells hands out record by record.
bool IsTimeRecordCrosstab(const QString& RowField, const QString& ColumnField);

// Builds the source-field lists of the calculated fields (names in their column form);
// run at start-up after the schema names. The lists are built again when the names change.
void BuildCalcFieldSourceLists();

// The calculated columns of the dataset services: the source fields of the calculated fields named in Columns (and in
// mode 1 the date sources, _Flag_Cmt and _Discuss_Cmt) for Log; every non-large-object
// field for other tables.
void WorkCalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode);

