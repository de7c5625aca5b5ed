// The time-record side of the calculated fields of work-request lists: the work time,
// person and date of a request's time records that passed the list's filter, the filter
// items on them, their crosstab cells, and the SQL conditions of filter items on the
// calculated fields for lists filtered on a server.
#include "services/workcalcfields.h"

#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"
#include "services/calcfiltersql.h"
#include "services/datasetsetup.h"
#include "services/timerecords.h"

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ------------------------------------------------------------------------- time records

void TWorkCalcFields::CalcWorkTime(TDataSet* DataSet, int ID)
{
    const Bound& b = *m_bound;
    const bool mapped = Needed(b.WorkTime) || Needed(b.WorkDate) || Needed(b.WorkPerson);
    if (!mapped && !Needed(b.WorkTimeTotal))
        return;
    TZorvTimeRecorder* recorder = m_timeRecorder;
    TFilterList* filters = recorder->Filters();
    // Each time row is tested by the list's own filter: the items on the work person and
    // date read the row's columns (FieldMap), the others the request.
    if (mapped && b.Table) {
        filters->Assign(*b.Table->Filters);
        recorder->HostDataSet = DataSet;
        TField* workDate = b.WorkDate;
        TField* workPerson = b.WorkPerson;
        recorder->OnLoadRecord = [DataSet, workDate, workPerson](TZorvTimeRecord* Record) {
            if (DataSet->State() != dsCalcFields)
                return;
            if (workDate)
                workDate->SetAsDateTime(Record->Start);
            if (workPerson)
                workPerson->SetAsString(Record->Person);
        };
    } else {
        filters->Clear();
    }
    struct Unhook
    {
        TZorvTimeRecorder* recorder;
        ~Unhook()
        {
            recorder->Filters()->Clear();
            recorder->OnLoadRecord = nullptr;
            recorder->HostDataSet = nullptr;
        }
    } unhook{recorder};
    m_workRowID = -1;
    recorder->LoadRecords(ID);
    m_workRowID = ID;
    m_workRowCount = recorder->RowCount;
    m_workPassed = recorder->Count() > 0;
    if (b.WorkTime)
        b.WorkTime->SetAsFloat(recorder->FilteredWorked);
    if (b.WorkPerson)
        b.WorkPerson->SetAsString(recorder->Person);
    if (b.WorkTimeTotal)
        b.WorkTimeTotal->SetAsFloat(recorder->TotalWorked);
    if (b.WorkDate) {
        if (recorder->LatestStart != 0)
            b.WorkDate->SetAsDateTime(recorder->LatestStart);
        else
            b.WorkDate->Clear();
    }
}

void TWorkCalcFields::WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled)
{
    if (!Same(Item->FieldName, fnWork_Person_) && !Same(Item->FieldName, fnWork_Date))
        return;
    if (!Sender->DataSet || !Same(WorkDataSetTableName(Sender->DataSet), tnLog))
        return;
    Handled = true;
    // The row's time records were loaded when its fields were calculated; a row whose
    // work fields were not calculated has none that passed.
    TField* id = Sender->DataSet->FindField(fn_ID);
    const bool current = id && m_workRowID >= 0 && id->AsInteger() == m_workRowID;
    const int rows = current ? m_workRowCount : 0;
    if (Item->IsBlank())
        Result = Item->MatchNot ? rows > 0 : rows == 0;
    else
        Result = current && m_workPassed;
}

bool IsTimeRecordCrosstab(const QString& RowField, const QString& ColumnField)
{
    auto isWork = [](const QString& n) { return Same(n, fnWork_Date) || Same(n, fnWork_Person_); };
    return isWork(RowField) || isWork(ColumnField);
}

bool TWorkCalcFields::GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                                     const QString& SummaryField)
{
    Cells.clear();
    if (RowField.isEmpty() || ColumnField.isEmpty())
        return false;
    if (!IsTimeRecordCrosstab(RowField, ColumnField))
        return false;
    const Bound& b = *m_bound;
    if (!b.DataSet || !b.ID || !b.DataSet->Active())
        return false;
    TZorvTimeRecorder* recorder = m_timeRecorder;
    const int n = recorder->Count();
    if (n == 0 || recorder->LoadedID != b.ID->AsInteger())
        return false;
    auto value = [&b](const QString& Field, const TZorvTimeRecord* Record) -> QVariant {
        if (Field.isEmpty())
            return QVariant();
        if (Same(Field, fnWork_Date))
            return QDateTimeFromDateTime(Record->Start);
        if (Same(Field, fnWork_Person_))
            return Record->Person;
        if (Same(Field, fnWork_Time_))
            return Record->Worked;
        TField* f = b.DataSet->FindField(Field);
        return f ? f->Value() : QVariant();
    };
    Cells = {QVariantList(), QVariantList(), QVariantList()};
    for (int i = 0; i < n; ++i) {
        const TZorvTimeRecord* record = recorder->GetRecord(i);
        Cells[0] << value(RowField, record);
        Cells[1] << value(ColumnField, record);
        Cells[2] << value(SummaryField, record);
    }
    // The last entry stays unassigned, as in the view's ID array.
    for (QVariantList& line : Cells)
        line << QVariant();
    return true;
}

// ------------------------------------------------------------------------- calculated filters

void TWorkCalcFields::GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL)
{
    SQL.clear();
    if (DataSet && (m_bound->DataSet != DataSet || m_bound->FieldCount != DataSet->FieldCount()))
        Bind(DataSet);
    const QString& name = Item->FieldName;
    if (Same(name, fn_Discuss)) {
        SQL = YesNoItemSQL(Item, DiscussTrueSQL(), DiscussFalseSQL());
    } else if (Same(name, fn_Flag)) {
        const QString login = m_currentUser();
        SQL = YesNoItemSQL(Item, FlagTrueSQL(login), FlagFalseSQL(login));
    } else if (Same(name, fn_OVERDUE)) {
        const TDateTime today = Date();
        SQL = YesNoItemSQL(Item, OverdueSQL(today, false), OverdueSQL(today, true));
    } else if (Same(name, fnWork_Time_) || Same(name, fnWork_Time_Total_)) {
        SQL = WorkTimeItemSQL(Item);
    } else if (Same(name, fnWork_Person_) || Same(name, fnWork_Date)) {
        SQL = WorkRecordSQL(Item);
    }
}

QString TWorkCalcFields::WorkRecordSQL(TFilterItem* Item)
{
    // The item's condition on the time rows' own column, for the rows of the request.
    TFilterTable* time = m_timeRecorder->TimeTable();
    const bool wasOpen = time->Active();
    if (!wasOpen)
        time->Open();
    struct CloseAgain
    {
        TFilterTable* table;
        bool wasOpen;
        ~CloseAgain()
        {
            if (!wasOpen)
                table->Close();
        }
    } closeAgain{time, wasOpen};
    const QString rows = QStringLiteral("( ") + fn_ID + QStringLiteral(" in ") + QStringLiteral("( select ") + fnID_
                         + QStringLiteral(" from ") + tnLogTime;
    if (Item->IsBlank()) {
        // No value asks for requests without time rows, as the per-record test does.
        const QString any = rows + QStringLiteral("))");
        return Item->MatchNot ? any : QStringLiteral("( Not ") + any + QStringLiteral(" )");
    }
    TFilterItem copy;
    copy.Assign(*Item);
    copy.List = Item->List;
    copy.FieldName = Same(Item->FieldName, fnWork_Person_) ? fnPerson_ : fnStart_Time_;
    copy.Field = time->FindField(copy.FieldName);
    copy.MatchNot = false;
    if (!copy.Field)
        return QString();
    QString condition;
    copy.GetSQLText(condition);
    return rows + QStringLiteral(" where (") + (Item->MatchNot ? QStringLiteral("Not ") : QString()) + condition
           + QStringLiteral(")) )");
}
