#include "services/myapputils.h"
#include "services/windowservices.h"

#include "data/datasetroutines.h"
#include "data/filter/zorvvariable.h"
#include "data/formlayoutinfo.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "services/rules.h"
#include "data/filter/filteritem.h"
#include "data/filter/filtereval.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shared/zorvuniqueid.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/calcfiltersql.h"
#include "services/changehistory.h"
#include "services/recorddeleter.h"
#include "services/relations.h"
#include "services/timerecords.h"

#include <QRegularExpression>
#include <cmath>

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The table a dataset reads: a table's own name, the filtered table's of a scan query.
QString DataSetTableName(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TTable*>(DataSet))
        return t->TableName();
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet))
        return q->FilterTableName();
    return RegistryTableName(DataSet);
}

TFilterTable* BoundTableOf(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TFilterTable*>(DataSet))
        return t;
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet))
        return q->FilterTable;
    return nullptr;
}

// Whole days from A to B, truncated towards zero.
int WholeDays(double A, double B)
{
    return int(std::trunc(B - A));
}

// The recipients of a flag note, one per line.
QStringList RecipientLines(const QString& Text)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    return Text.split(breaks, Qt::SkipEmptyParts);
}

// The services object of a dataset's window; a scan query belongs to its filtered table.
TMyAppUtils* OwnerUtils(TDataSet* DataSet)
{
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet); q && q->FilterTable && !q->Owner())
        return GetOwnerAppUtils(q->FilterTable);
    return GetOwnerAppUtils(DataSet);
}

} // namespace

// Field references of the dataset last prepared; null where the dataset lacks the field.
struct TMyAppUtils::Bound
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

TMyAppUtils::TMyAppUtils(QObject* Owner, TRules* Rules, TZorvPermission* Permission, const QString& SessionName)
    : QObject(Owner), m_rules(Rules), m_permission(Permission), m_sessionName(SessionName),
      m_databaseName(DataDatabaseName), m_bound(std::make_unique<Bound>())
{
    CurrentUserSource = &loginInformation.LoginID;
    m_related = new TZorvRelated(this, m_sessionName, m_databaseName, fn_Title, tnLog, tnLogRel);
    m_notesTable = new TTable(this);
    m_notesTable->SetSessionName(m_sessionName);
    m_notesTable->SetDatabaseName(m_databaseName);
    m_notesTable->SetTableName(tnLogCmt);
    BindNotesDataSet(m_notesTable);
    m_changeTable = new TTable(this);
    m_changeTable->SetSessionName(m_sessionName);
    m_changeTable->SetDatabaseName(m_databaseName);
    m_changeTable->SetTableName(tnLogChg);
    m_history = new TZorvChangeHistory(this);
    m_history->SetChangeTable(m_changeTable);
    m_timeRecorder = new TZorvTimeRecorder(this, m_sessionName, m_databaseName, tnLogTime);
    InstallDetailHandlers(m_related->RelationTable(), tnLogRel);
    InstallDetailHandlers(m_timeRecorder->TimeTable(), tnLogTime);
}

// Changes through the relation and time tables go into the change history of the request
// in their first field; a deleted row's request is kept in the Tag before the delete.
void TMyAppUtils::InstallDetailHandlers(TFilterTable* Table, const QString& Caption)
{
    if (!Table)
        return;
    Table->SetUseOrigValues(true);
    Table->BeforeEdit = [](TDataSet* d) {
        auto* t = static_cast<TFilterTable*>(d);
        t->SaveOrigValues();
        t->SetTag(t->Fields(0)->AsInteger());
    };
    Table->BeforeDelete = Table->BeforeEdit;
    Table->OnNewRecord = [](TDataSet* d) {
        auto* t = static_cast<TFilterTable*>(d);
        t->ClearOrigValues();
        t->ClearCountCache();
    };
    auto written = [this, Caption](TDataSet* d, bool Deleted) {
        auto* t = static_cast<TFilterTable*>(d);
        t->ClearCountCache();
        t->Changed = true;
        const int id = Deleted ? t->Tag() : t->Fields(0)->AsInteger();
        WriteChange(id, t->OrigValues.get(), Deleted, QString(), QString(), Caption, t);
    };
    Table->AfterPost = [written](TDataSet* d) { written(d, false); };
    Table->AfterDelete = [written](TDataSet* d) { written(d, true); };
}

TMyAppUtils::~TMyAppUtils() = default;

// ------------------------------------------------------------------------- services

QString TMyAppUtils::CurrentLogin()
{
    return loginInformation.LoginID;
}

QString TMyAppUtils::GetCurrentUser() const
{
    return CurrentUserSource ? *CurrentUserSource : CurrentLogin();
}

void TMyAppUtils::StartTransaction(TDataSet* DataSet)
{
    auto* t = dynamic_cast<TTable*>(DataSet);
    auto* q = dynamic_cast<TQuery*>(DataSet);
    TDatabase* db = t ? t->Database() : q ? q->Database() : nullptr;
    if (db && UseTransactions() && !db->InTransaction())
        db->StartTransaction();
}

void TMyAppUtils::Commit(TDataSet* DataSet)
{
    auto* t = dynamic_cast<TTable*>(DataSet);
    auto* q = dynamic_cast<TQuery*>(DataSet);
    TDatabase* db = t ? t->Database() : q ? q->Database() : nullptr;
    if (db && UseTransactions() && db->InTransaction())
        db->Commit();
}

void TMyAppUtils::Rollback(TDataSet* DataSet)
{
    auto* t = dynamic_cast<TTable*>(DataSet);
    auto* q = dynamic_cast<TQuery*>(DataSet);
    TDatabase* db = t ? t->Database() : q ? q->Database() : nullptr;
    if (db && UseTransactions() && db->InTransaction())
        db->Rollback();
}

void TMyAppUtils::WriteChange(int ID, const QStringList* OrigValues, bool Deleted, const QString& TextA,
                              const QString& TextB, const QString& Caption, TDataSet* DataSet)
{
    m_history->LoginId = GetCurrentUser();
    m_history->WriteChangedRecord(ID, OrigValues, Deleted, TextA, TextB, Caption, DataSet);
}

TTable* TMyAppUtils::FindTableByName(const QString& Name) const
{
    for (TTable* t : {static_cast<TTable*>(m_notesTable), static_cast<TTable*>(m_related->RelationTable()),
                      static_cast<TTable*>(m_timeRecorder->TimeTable())}) {
        if (!t)
            continue;
        if (Same(t->TableName().section(QLatin1Char('.'), 0, 0), Name))
            return t;
    }
    return nullptr;
}

void TMyAppUtils::RefreshDetailTables()
{
    for (TDataSet* d : {static_cast<TDataSet*>(m_related->RelationTable()), static_cast<TDataSet*>(m_related->RecordTable()),
                        static_cast<TDataSet*>(m_notesTable)})
        if (d && d->Active() && d->State() == dsBrowse)
            d->Refresh();
}

TQuery* TMyAppUtils::Query(const QString& SQL)
{
    TQuery*& q = m_queries[SQL];
    if (!q) {
        q = new TQuery(this);
        q->SetSessionName(m_sessionName);
        q->SetDatabaseName(m_databaseName);
        q->SetSQLText(SQL);
    }
    q->Close();
    return q;
}

// ------------------------------------------------------------------------- set-up

void TMyAppUtils::PrepareDataSet(TDataSet* DataSet)
{
    if (DataSet->FieldCount() == 0 && DataSet->FieldDefs().Count() == 0)
        DataSet->UpdateFieldDefs();
    SetupCalcFields(DataSetTableName(DataSet), DataSet);
}

void TMyAppUtils::SetupCalcFields(const QString& TableName, TDataSet* DataSet)
{
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        if (ZorvTables().GetFieldType(f) != ftSmallint)
            continue;
        f->OnGetText = [](TField* Sender, QString& Text, bool) { Text = IntToYesNo(Sender->AsInteger()); };
        f->GetTextShowsValue = true;
        f->SetAlignment(taLeftJustify);
    }
    if (Same(TableName, tnLog)) {
        SetupWorkTable(DataSet);
    } else if (Same(TableName, tnRules)) {
        SetupRulesTable(DataSet);
    } else if (Same(TableName, tnPeople)) {
        SetupPeopleTable(DataSet);
    } else if (Same(TableName, tnCompany)) {
        for (int n = 1; n <= 4; ++n)
            if (TField* f = DataSet->FindField(QStringLiteral("Contact%1_").arg(n)))
                f->SetVisible(false);
    } else {
        DataSet->OnCalcFields = nullptr;
    }
}

void TMyAppUtils::SetupWorkTable(TDataSet* DataSet)
{
    DataSet->OnCalcFields = [](TDataSet* d) {
        if (TMyAppUtils* u = OwnerUtils(d))
            u->WorkTableCalcFields(d);
    };
    m_bound->DataSet = nullptr;
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    struct Def
    {
        const QString& name;
        TFieldType type;
        int size;
    };
    const Def defs[] = {{fn_Days_Open, ftInteger, 0},     {fn_Discuss, ftSmallint, 0},      {fn_DISCUSS_BY, ftString, 40},
                        {fn_Flag, ftSmallint, 0},         {fn_Flagged_By, ftString, 40},    {fn_ROOT, ftSmallint, 0},
                        {fn_Children, ftInteger, 0},      {fn_Rem_Effort, ftFloat, 0},      {fn_Tot_Est_Effort, ftFloat, 0},
                        {fn_Tot_Act_Effort, ftFloat, 0},  {fn_Tot_Rem_Effort, ftFloat, 0},  {fn_OVERDUE, ftSmallint, 0},
                        {fn_Due_Date, ftDate, 0},         {fn_Days_Overdue, ftInteger, 0},  {fn_Days_LEFT, ftInteger, 0},
                        {fn_Current_User, ftString, 40},  {fn_Flag_Names, ftString, 240},   {fnWork_Date, ftDateTime, 0},
                        {fnWork_Person_, ftString, 40},   {fnWork_Time_, ftDateTime, 0},    {fnWork_Time_Total_, ftDateTime, 0}};
    for (const Def& d : defs) {
        TField* f = EnsureField(*DataSet, d.name, d.type, d.size);
        if (d.type == ftSmallint && f->Calculated()) {
            f->OnGetText = [](TField* Sender, QString& Text, bool) {
                Text = Sender->IsNull() ? QString() : IntToYesNo(Sender->AsInteger());
            };
            f->SetAlignment(taLeftJustify);
        }
    }
    for (const QString& name : {fnWork_Time_, fnWork_Time_Total_})
        if (TField* f = DataSet->FindField(name))
            f->OnGetText = [](TField* Sender, QString& Text, bool) {
                Text = Sender->IsNull() ? QString() : FormatHoursMinutes(Sender->AsFloat());
            };
    if (auto* table = dynamic_cast<TFilterTable*>(DataSet)) {
        // Items on the work person and date test the request's time rows (see
        // CalcWorkTime): the recorder's copy of this list binds them to the rows' columns.
        table->Filters->FieldMap = QStringList{fnWork_Date + QStringLiteral("=") + fnStart_Time_,
                                               fnWork_Person_ + QStringLiteral("=") + fnPerson_};
        table->Filters->OnCalcFieldMatch = [](TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled) {
            if (TMyAppUtils* u = Sender->DataSet ? OwnerUtils(Sender->DataSet) : nullptr)
                u->WorkFilterMatch(Sender, Item, Result, Handled);
        };
        if (!table->DateFields.contains(fn_Target, Qt::CaseInsensitive))
            table->DateFields << fn_Target;
        TField* targetDate = DataSet->FindField(fn_Target_Date);
        if (TField* target = DataSet->FindField(fn_Target); target && targetDate)
            target->OnGetText = [targetDate](TField* Sender, QString& Text, bool) {
                Text = !targetDate->IsNull() ? targetDate->DisplayText() : Sender->AsString();
            };
    }
    if (OnSetFields)
        OnSetFields(DataSet);
}

void TMyAppUtils::Bind(TDataSet* DataSet)
{
    Bound& b = *m_bound;
    b = Bound();
    b.DataSet = DataSet;
    b.FirstField = DataSet->FieldCount() > 0 ? DataSet->Fields(0) : nullptr;
    b.FieldCount = DataSet->FieldCount();
    b.Table = BoundTableOf(DataSet);
    auto f = [DataSet](const QString& n) { return DataSet->FindField(n); };
    b.ID = f(fn_ID);
    b.OpenDate = f(fn_OPEN_DATE);
    b.CloseDate = f(fn_CLOSE_DATE);
    b.NxtAction = f(fn_Nxt_Action);
    b.Target = f(fn_Target);
    b.TargetDate = f(fn_Target_Date);
    b.DiscussCmt = f(fn_Discuss_Cmt);
    b.FlagCmt = f(fn_Flag_Cmt);
    b.EstEffort = f(fn_Est_Effort);
    b.ActEffort = f(fn_Act_Effort);
    b.DaysOpen = f(fn_Days_Open);
    b.DueDate = f(fn_Due_Date);
    b.DaysOverdue = f(fn_Days_Overdue);
    b.DaysLeft = f(fn_Days_LEFT);
    b.Overdue = f(fn_OVERDUE);
    b.Discuss = f(fn_Discuss);
    b.DiscussBy = f(fn_DISCUSS_BY);
    b.Flag = f(fn_Flag);
    b.FlaggedBy = f(fn_Flagged_By);
    b.FlagNames = f(fn_Flag_Names);
    b.Root = f(fn_ROOT);
    b.Children = f(fn_Children);
    b.TotEst = f(fn_Tot_Est_Effort);
    b.TotAct = f(fn_Tot_Act_Effort);
    b.TotRem = f(fn_Tot_Rem_Effort);
    b.RemEffort = f(fn_Rem_Effort);
    b.CurrentUser = f(fn_Current_User);
    b.WorkDate = f(fnWork_Date);
    b.WorkPerson = f(fnWork_Person_);
    b.WorkTime = f(fnWork_Time_);
    b.WorkTimeTotal = f(fnWork_Time_Total_);
    // Only calculated fields receive values; a stored column of the same name keeps its own.
    for (TField** target : {&b.DaysOpen, &b.DueDate, &b.DaysOverdue, &b.DaysLeft, &b.Overdue, &b.Discuss, &b.DiscussBy,
                            &b.Flag, &b.FlaggedBy, &b.FlagNames, &b.Root, &b.Children, &b.TotEst, &b.TotAct, &b.TotRem,
                            &b.RemEffort, &b.CurrentUser, &b.WorkDate, &b.WorkPerson, &b.WorkTime, &b.WorkTimeTotal})
        if (*target && !(*target)->Calculated())
            *target = nullptr;
}

bool TMyAppUtils::Needed(const TField* Field) const
{
    return Field && (HasFieldUseMark(Field) || (!m_scanning && Field->Visible()));
}

double TMyAppUtils::TargetDateOf(const QString& Code)
{
    if (!m_targetDates.isEmpty()) {
        TZorvRevisions* revisions = ZorvRevisions();
        if (revisions && !revisions->IsUpToDate(tnTarget))
            m_targetDates.clear();
    }
    const QString key = Code.toLower();
    auto it = m_targetDates.constFind(key);
    if (it != m_targetDates.constEnd())
        return it.value();
    double value = 0;
    if (TZorvLookupCache* cache = ZorvLookupCache())
        value = cache->GetTableCache(tnTarget)->LookupValue(Code, fn_Delivery_Date, 0).toDouble();
    const int day = int(std::trunc(value));
    m_targetDates.insert(key, day);
    return day;
}

bool TMyAppUtils::FindNote(int ID, int CommentID, const QString& Fields, QVariantList& Values)
{
    // The IDs go in as parameters; the query is prepared once per field list.
    TQuery* q = Query(QStringLiteral("Select ") + Fields + QStringLiteral(" from ") + tnLogCmt + QStringLiteral(" where ")
                      + fn_ID + QStringLiteral(" = :RID AND ") + fn_Comment_ID + QStringLiteral(" = :CID"));
    q->ParamByName(QStringLiteral("RID"))->SetAsInteger(ID);
    q->ParamByName(QStringLiteral("CID"))->SetAsInteger(CommentID);
    q->Open();
    Values.clear();
    if (q->IsEmpty())
        return false;
    for (int i = 0; i < q->FieldCount(); ++i)
        Values << q->Fields(i)->Value();
    return true;
}

void TMyAppUtils::SumSubtree(int ID, double& Est, double& Act, int& Count, QStringList& Visited)
{
    TQuery* children = Query(QStringLiteral("Select ") + fnOther_ID_ + QStringLiteral(" from ") + tnLogRel
                             + QStringLiteral(" where ") + fnID_ + QStringLiteral(" = :RID AND ") + fnRelation_
                             + QStringLiteral(" = 2 order by ") + fnOther_ID_);
    children->ParamByName(QStringLiteral("RID"))->SetAsInteger(ID);
    children->Open();
    QList<int> ids;
    for (children->First(); !children->Eof(); children->Next())
        ids << children->Fields(0)->AsInteger();
    children->Close();
    for (int child : ids) {
        TQuery* row = Query(QStringLiteral("Select ") + fn_Est_Effort + QStringLiteral(", ") + fn_Act_Effort
                            + QStringLiteral(" from ") + tnLog + QStringLiteral(" where ") + fn_ID + QStringLiteral(" = :RID"));
        row->ParamByName(QStringLiteral("RID"))->SetAsInteger(child);
        row->Open();
        if (!row->IsEmpty()) {
            Est += row->Fields(0)->AsFloat();
            Act += row->Fields(1)->AsFloat();
            ++Count;
            const QString text = QString::number(child);
            if (Visited.contains(text)) {
                const QString message = QStringLiteral("Invalid Tree Structure: Invalid Link to ") + text;
                WriteTrace(QStringLiteral("Relation Error"), message);
                throw Exception(message);
            }
            Visited << text;
        }
        row->Close();
        SumSubtree(child, Est, Act, Count, Visited);
    }
}

void TMyAppUtils::WorkTableCalcFields(TDataSet* DataSet)
{
    if (!DataSet->AutoCalcFields())
        return;
    if (m_bound->DataSet != DataSet || m_bound->FieldCount != DataSet->FieldCount()
        || (DataSet->FieldCount() > 0 && m_bound->FirstField != DataSet->Fields(0)))
        Bind(DataSet);
    const Bound& b = *m_bound;
    const bool tableScanning = b.Table && b.Table->Scanning;
    m_scanning = tableScanning && !CalculateAll;
    if (b.Table && !b.Table->Scanning && dynamic_cast<TFilterTable*>(DataSet) && !m_targetDates.isEmpty())
        m_targetDates.clear();

    if (Needed(b.CurrentUser))
        b.CurrentUser->SetAsString(GetCurrentUser());

    const TDateTime now = Now();
    const double closeDate = b.CloseDate ? b.CloseDate->AsFloat() : 0;
    if (b.CloseDate && Needed(b.DaysOpen)) {
        const double open = b.OpenDate ? b.OpenDate->AsFloat() : 0;
        b.DaysOpen->SetAsInteger(WholeDays(open, closeDate != 0 ? closeDate : now));
    }

    if (b.CloseDate && b.NxtAction && b.Target
        && (Needed(b.DueDate) || Needed(b.DaysOverdue) || Needed(b.DaysLeft) || Needed(b.Overdue))) {
        const double next = b.NxtAction->IsNull() ? 0 : b.NxtAction->AsFloat();
        double target = 0;
        const QString code = b.Target->AsString();
        if (!code.trimmed().isEmpty()) {
            if (IsDateText(code))
                target = b.TargetDate ? b.TargetDate->AsFloat() : 0;
            else
                target = TargetDateOf(code);
        }
        double due = 0;
        if (target != 0 && next != 0)
            due = std::min(target, next);
        else
            due = target != 0 ? target : next;
        if (b.DueDate) {
            if (due != 0)
                b.DueDate->SetAsDateTime(due);
            else
                b.DueDate->Clear();
        }
        const int days = due != 0 ? WholeDays(due, closeDate != 0 ? closeDate : now) : 0;
        if (b.DaysLeft) {
            if (due != 0)
                b.DaysLeft->SetAsInteger(-days);
            else
                b.DaysLeft->Clear();
        }
        if (b.DaysOverdue) {
            if (due > 0)
                b.DaysOverdue->SetAsInteger(days);
            else
                b.DaysOverdue->Clear();
        }
        // Due today counts as overdue, as the SQL form of the field says.
        if (b.Overdue)
            b.Overdue->SetAsInteger(closeDate == 0 && due != 0 && std::floor(due) <= DateOf(now) ? 1 : 0);
    }

    const int id = b.ID ? b.ID->AsInteger() : 0;
    if (b.DiscussCmt && (Needed(b.Discuss) || Needed(b.DiscussBy))) {
        const int cmt = b.DiscussCmt->AsInteger();
        QVariantList values;
        const bool withBy = Needed(b.DiscussBy);
        if (cmt < 0 && FindNote(id, cmt, withBy ? fn_Updated_By : fn_Comment_ID, values)) {
            if (b.Discuss)
                b.Discuss->SetAsInteger(1);
            if (b.DiscussBy) {
                if (withBy)
                    b.DiscussBy->SetAsString(values.value(0).toString());
                else
                    b.DiscussBy->Clear();
            }
        } else {
            if (b.Discuss)
                b.Discuss->SetAsInteger(0);
            if (b.DiscussBy)
                b.DiscussBy->Clear();
        }
    }

    if (b.FlagCmt && (Needed(b.Flag) || Needed(b.FlaggedBy) || Needed(b.FlagNames))) {
        const int cmt = b.FlagCmt->AsInteger();
        const bool withBy = Needed(b.FlaggedBy);
        QVariantList values;
        if (cmt < 0
            && FindNote(id, cmt, withBy ? fn_Recipients + QStringLiteral(",") + fn_Updated_By : fn_Recipients, values)) {
            const QString recipients = values.value(0).toString();
            const QString login = GetCurrentUser();
            bool flagged = false;
            for (const QString& line : RecipientLines(recipients))
                if (UpperAscii(line) == UpperAscii(login)) {
                    flagged = true;
                    break;
                }
            if (b.Flag)
                b.Flag->SetAsInteger(flagged ? 1 : 0);
            if (b.FlaggedBy) {
                if (flagged && withBy)
                    b.FlaggedBy->SetAsString(values.value(1).toString());
                else
                    b.FlaggedBy->Clear();
            }
            if (b.FlagNames) {
                QString names = recipients;
                if (names.endsWith(QStringLiteral("\r\n")))
                    names.chop(2);
                else if (names.endsWith(QLatin1Char('\n')) || names.endsWith(QLatin1Char('\r')))
                    names.chop(1);
                names.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
                b.FlagNames->SetAsString(names);
            }
        } else {
            if (b.Flag)
                b.Flag->SetAsInteger(0);
            if (b.FlaggedBy)
                b.FlaggedBy->Clear();
            if (b.FlagNames)
                b.FlagNames->Clear();
        }
    }

    if (Needed(b.RemEffort)) {
        const double rem = (b.EstEffort ? b.EstEffort->AsFloat() : 0) - (b.ActEffort ? b.ActEffort->AsFloat() : 0);
        if (rem != 0)
            b.RemEffort->SetAsFloat(rem);
        else
            b.RemEffort->Clear();
    }

    if (!b.ID)
        return;
    CalcWorkTime(DataSet, id);
    if (Needed(b.Root))
        b.Root->SetAsInteger(m_related->HasRelation(id, RelationParent) ? 0 : 1);
    if (Needed(b.TotAct) || Needed(b.TotEst) || Needed(b.Children) || Needed(b.TotRem)) {
        double est = b.EstEffort ? b.EstEffort->AsFloat() : 0;
        double act = b.ActEffort ? b.ActEffort->AsFloat() : 0;
        int count = 0;
        QStringList visited;
        SumSubtree(id, est, act, count, visited);
        if (b.TotAct)
            b.TotAct->SetAsFloat(act);
        if (b.TotEst)
            b.TotEst->SetAsFloat(est);
        if (b.TotRem)
            b.TotRem->SetAsFloat(est - act);
        if (b.Children)
            b.Children->SetAsInteger(count);
    }
}

// ------------------------------------------------------------------------- time records

void TMyAppUtils::CalcWorkTime(TDataSet* DataSet, int ID)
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

void TMyAppUtils::WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled)
{
    if (!Same(Item->FieldName, fnWork_Person_) && !Same(Item->FieldName, fnWork_Date))
        return;
    if (!Sender->DataSet || !Same(DataSetTableName(Sender->DataSet), tnLog))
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

bool TMyAppUtils::GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                                     const QString& SummaryField)
{
    Cells.clear();
    if (RowField.isEmpty() || ColumnField.isEmpty())
        return false;
    auto isWork = [](const QString& n) { return Same(n, fnWork_Date) || Same(n, fnWork_Person_); };
    if (!isWork(RowField) && !isWork(ColumnField))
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

// ------------------------------------------------------------------------- rules and people

void TMyAppUtils::SetupRulesTable(TDataSet* DataSet)
{
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    // Codes stored as small numbers show as their words.
    auto words = [DataSet](const QString& Name, const QStringList& Texts) {
        TField* f = DataSet->FindField(Name);
        if (!f)
            return;
        f->OnGetText = nullptr;
        f->GetTextShowsValue = false;
        f->LookupList().Clear();
        for (int i = 0; i < Texts.size(); ++i)
            f->LookupList().Add(i, Texts.at(i));
        f->SetLookupCache(true);
    };
    words(rkProtected, {QStringLiteral("User"), QStringLiteral("Admin"), QStringLiteral("System")});
    words(rkCharCase, {QStringLiteral("Mixed Case"), QStringLiteral("Uppercase"), QStringLiteral("Lowercase")});
    words(rkRequired, {QStringLiteral("Never"), QStringLiteral("Always"), QStringLiteral("Conditionally")});
    words(rkFlags, {QString(), QStringLiteral("Hidden"), QStringLiteral("Cannot Delete")});
    TField* label = DataSet->FindField(rkLabel);
    if (!DataSet->FindField(rkCurrentLabel)) {
        TField* current = EnsureField(*DataSet, rkCurrentLabel, ftString, label ? label->Size() : 40);
        current->SetIndex(std::min(2, DataSet->FieldCount() - 1));
        current->SetDisplayLabel(QStringLiteral("Label"));
        current->SetVisible(true);
    }
    if (TField* f = DataSet->FindField(rkCalendar))
        f->SetVisible(false);
    const std::pair<const QString&, const char*> labels[] = {
        {rkTableName, "Table"},          {rkProtected, "Access Level"}, {rkCharCase, "Text Case"},
        {rkLabel, "New Label"},          {rkRequired, "Required"},      {rkDefault, "Default Value"},
        {rkHint, "New Hint"},            {rkLookupTab, "Lookup Table"}, {rkFieldName, "Database Column"}};
    for (const auto& [name, text] : labels)
        if (TField* f = DataSet->FindField(name))
            f->SetDisplayLabel(QString::fromLatin1(text));
    if (dynamic_cast<TFilterTable*>(DataSet)) {
        DataSet->OnCalcFields = [](TDataSet* d) {
            TField* current = d->FindField(rkCurrentLabel);
            if (!current || !current->Calculated())
                return;
            TField* stored = d->FindField(rkLabel);
            QString text = stored ? stored->AsString() : QString();
            if (text.isEmpty()) {
                TField* field = d->FindField(rkFieldName);
                text = FieldNameToCaption(MapLegacyFieldNameOf(field ? field->AsString() : QString()));
            }
            current->SetAsString(text);
        };
    } else {
        DataSet->OnCalcFields = nullptr;
    }
}

void TMyAppUtils::SetupPeopleTable(TDataSet* DataSet)
{
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    EnsureField(*DataSet, fn_User_Type, ftInteger, 0);
    if (!DataSet->FindField(fn_Tab_Settings)) {
        TField* tabs = EnsureField(*DataSet, fn_Tab_Settings, ftString, 255);
        if (TField* inactive = DataSet->FindField(fn_Inactive))
            tabs->SetIndex(inactive->Index());
        tabs->SetVisible(true);
    }
    for (const QString& name : {fn_User_Type, fn_Profile, fn_Profile_Info, fn_Profile_Type, fn_Settings, fn_Password})
        if (TField* f = DataSet->FindField(name))
            f->SetVisible(false);
    DataSet->OnCalcFields = [](TDataSet* d) {
        if (TMyAppUtils* u = OwnerUtils(d))
            u->PeopleCalcFields(d);
    };
}

void TMyAppUtils::PeopleCalcFields(TDataSet* DataSet)
{
    if (TField* tabs = DataSet->FindField(fn_Tab_Settings); tabs && tabs->Calculated()) {
        int type = 0;
        QString name;
        GetUserProfile(DataSet, type, name);
        tabs->SetAsString(name);
    }
    TField* userType = DataSet->FindField(fn_User_Type);
    if (!userType || !userType->Calculated())
        return;
    TField* inactive = DataSet->FindField(fn_Inactive);
    int type = 4;
    if (inactive && inactive->AsInteger() == 1) {
        type = 1;
    } else if (DataSet->FieldCount() > 0 && Same(DataSet->Fields(0)->AsString(), QStringLiteral("Admin"))) {
        type = 0;
    } else if (TField* perm = DataSet->FindField(fn_Perm)) {
        // Without a permission object of the window, the program's fixed groups decide.
        static TZorvPermission fixedGroups;
        const TZorvPermission* groups = m_permission ? m_permission : &fixedGroups;
        if (groups->GetGroupLevel(perm->AsString()) < 0)
            type = 3;
    }
    userType->SetAsInteger(type);
}

// ------------------------------------------------------------------------- detail datasets

namespace {

void SetDataSetSession(TDataSet* DataSet, const QString& Session)
{
    if (auto* t = dynamic_cast<TTable*>(DataSet))
        t->SetSessionName(Session);
    else if (auto* q = dynamic_cast<TQuery*>(DataSet))
        q->SetSessionName(Session);
}

// The before-open handler of a dataset: a filtered table's own, else the dataset's.
TDataSetNotifyEvent& BeforeOpenOf(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TFilterTable*>(DataSet))
        return t->BeforeOpen;
    return DataSet->BeforeOpen;
}

} // namespace

void TMyAppUtils::BindDataSet(TDataSet* DataSet)
{
    SetDataSetSession(DataSet, m_sessionName);
    BeforeOpenOf(DataSet) = [](TDataSet* d) {
        if (d->FieldCount() == 0)
            RecreateFields(*d);
        EnsureField(*d, fn_Type_Desc, ftString, 40);
        EnsureField(*d, fnShort_Name_, ftString, 255);
    };
    DataSet->OnCalcFields = [](TDataSet* d) {
        TField* type = d->FindField(fn_Type);
        const int kind = type ? type->AsInteger() : 0;
        if (TField* shortName = d->FindField(fnShort_Name_)) {
            TField* longName = d->FindField(fnLong_Name_);
            TField* name = d->FindField(fn_Name);
            // Long_Name_ is the stored file, _Name the title the user gave.
            shortName->SetAsString(AttachmentDisplayName(longName ? longName->AsString() : QString(),
                                                         name ? name->AsString() : QString(), kind == 2));
        }
        if (TField* desc = d->FindField(fn_Type_Desc)) {
            switch (kind) {
            case 0:
                desc->SetAsString(QStringLiteral("Linked to: "));
                break;
            case 1:
                desc->SetAsString(QStringLiteral("Copied from: "));
                break;
            case 2:
                desc->SetAsString(QStringLiteral("Copied and linked to: "));
                break;
            default:
                desc->Clear();
            }
        }
    };
}

void TMyAppUtils::BindNotesDataSet(TDataSet* DataSet)
{
    SetDataSetSession(DataSet, m_sessionName);
    if (auto* q = dynamic_cast<TQuery*>(DataSet))
        q->SetDatabaseName(m_databaseName);
    BeforeOpenOf(DataSet) = [](TDataSet* d) {
        if (d->FieldCount() == 0)
            RecreateFields(*d);
        EnsureField(*d, fn_Note_ID, ftInteger, 0);
    };
    // Notes are numbered from the last one: the newest note is number 1.
    DataSet->OnCalcFields = [](TDataSet* d) {
        if (TField* number = d->FindField(fn_Note_ID); number && number->Calculated())
            number->SetAsInteger(d->RecordCount() - d->RecNo() + 1);
    };
}

void TMyAppUtils::CreateDetailQueries(TMyAppUtils* Utils, TFilterQuery*& Notes, TQuery*& Attachments)
{
    if (!Utils)
        throw Exception(QStringLiteral("Apputils not assigned"));
    Notes = new TFilterQuery(Utils);
    Notes->SetDatabaseName(Utils->m_databaseName);
    Notes->SetSQLText(QStringLiteral("Select * from ") + tnLogCmt + QStringLiteral(" where ") + fn_ID
                      + QStringLiteral(" = :ID"));
    Utils->BindNotesDataSet(Notes);
    Attachments = new TQuery(Utils);
    Attachments->SetDatabaseName(Utils->m_databaseName);
    Attachments->SetSQLText(QStringLiteral("Select ")
                            + QStringList{fn_ID, fn_Attach_ID, fn_Attach_Date, fn_Updated_By, fn_Name, fnLong_Name_, fn_Type}
                                  .join(QLatin1Char(','))
                            + QStringLiteral(" from ") + tnLogAtt + QStringLiteral(" where ") + fn_ID
                            + QStringLiteral(" = :ID"));
    Utils->BindDataSet(Attachments);
}

// ------------------------------------------------------------------------- lookups and choices

TZorvTableCache* TMyAppUtils::GetLookupCache(const QString& TableName, const QString& FieldName) const
{
    if (!Same(TableName, tnLog))
        return nullptr;
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return nullptr;
    QString lookup = m_rules ? m_rules->GetLookupTable(FieldName) : QString();
    if (lookup.isEmpty() && PeopleFieldList.contains(FieldName, Qt::CaseInsensitive))
        lookup = tnPeople;
    return lookup.isEmpty() ? nullptr : cache->GetTableCache(lookup);
}

void TMyAppUtils::AddCurrentUserChoice(const TZorvTableCache* Cache, QStringList& Items, bool Sorted)
{
    if (!Cache || !Same(Cache->LookupName(), tnPeople))
        return;
    const QString choice = QStringLiteral("[Current User]");
    if (Items.contains(choice, Qt::CaseInsensitive))
        return;
    if (!Sorted) {
        Items.insert(0, choice);
        return;
    }
    auto at = std::lower_bound(Items.begin(), Items.end(), choice,
                               [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    Items.insert(at, choice);
}

void TMyAppUtils::LoadFieldChoices(QStringList& List, TField* Field, bool Sorted) const
{
    List.clear();
    if (!Field)
        return;
    if (TZorvTableCache* cache = GetLookupCache(DataSetTableName(Field->DataSet()), Field->FieldName())) {
        cache->FillList(List, 0);
        AddCurrentUserChoice(cache, List, Sorted);
        return;
    }
    switch (EffectiveFieldType(Field)) {
    case ftSmallint:
    case ftBoolean:
        List << QStringLiteral("Yes") << QStringLiteral("No");
        break;
    case ftDate:
    case ftDateTime:
        List = DateVariableNames();
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------- close rules

bool TMyAppUtils::IsClosingStatus(const QString& StatusCode)
{
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return false;
    return cache->GetTableCache(tnStatus)->LookupValue(StatusCode, fn_Action, 0).toInt() == 1;
}

void TMyAppUtils::ValidateCloseState(int ID, bool Closing, QString& Message)
{
    Message.clear();
    QList<int> relatives;
    if (Closing) {
        // Every request below, depth first in the order of the relation rows; a request met
        // twice (a loop in the stored links) is not walked again.
        QSet<int> seen{ID};
        std::function<void(int)> walk = [&](int parent) {
            TQuery* q = Query(QStringLiteral("Select ") + fnOther_ID_ + QStringLiteral(" from ") + tnLogRel
                              + QStringLiteral(" where ") + fnID_ + QStringLiteral(" = :RID AND ") + fnRelation_
                              + QStringLiteral(" = 2 order by ") + fnOther_ID_);
            q->ParamByName(QStringLiteral("RID"))->SetAsInteger(parent);
            q->Open();
            QList<int> kids;
            for (q->First(); !q->Eof(); q->Next())
                kids << q->Fields(0)->AsInteger();
            q->Close();
            for (int kid : kids) {
                if (seen.contains(kid))
                    continue;
                seen.insert(kid);
                relatives << kid;
                walk(kid);
            }
        };
        walk(ID);
    } else {
        QStringList chain;
        m_related->FindRootRecord(ID, &chain, Message);
        for (const QString& s : chain)
            relatives << s.toInt();
        if (relatives.isEmpty())
            return;
    }
    relatives.removeAll(ID);
    for (int other : relatives) {
        TQuery* q = Query(QStringLiteral("Select ") + fn_STATUS + QStringLiteral(" from ") + tnLog
                          + QStringLiteral(" where ") + fn_ID + QStringLiteral(" = :RID"));
        q->ParamByName(QStringLiteral("RID"))->SetAsInteger(other);
        q->Open();
        const bool found = !q->IsEmpty();
        const QString status = found ? q->Fields(0)->AsString() : QString();
        q->Close();
        const QString idText = QString::number(other);
        if (!found) {
            Message = QStringLiteral("Cannot find related record: ") + idText + QStringLiteral(".") + QStringLiteral("\r\r")
                      + QStringLiteral("Delete the relationship before trying to close this item.");
            return;
        }
        const bool closed = IsClosingStatus(status);
        if (Closing && !closed) {
            Message = QStringLiteral("A Child of this item is open: Work Request ") + idText + QStringLiteral(".")
                      + QStringLiteral("\r\r") + QStringLiteral("You cannot close this item until all child items are closed.");
            return;
        }
        if (!Closing && closed) {
            Message = QStringLiteral("A Parent of this record is closed: Work Request ") + idText + QStringLiteral(".")
                      + QStringLiteral("\r\r") + QStringLiteral("You must open all Parents of this item before you can")
                      + QStringLiteral("\r") + QStringLiteral(" open the Work Request.");
            return;
        }
    }
}

// ------------------------------------------------------------------------- cascade delete

namespace {

std::unique_ptr<TZorvRecordDeleter> MakeWorkRequestDeleter(TDatabase* Database)
{
    auto deleter = std::make_unique<TZorvRecordDeleter>(nullptr, Database, fn_ID);
    deleter->AddTable(tnLog, QStringLiteral("Work Request"), 0);
    deleter->AddTable(tnLogCmt, QStringLiteral("Note(s)"), rdfCount);
    deleter->AddTable(tnLogAtt, QStringLiteral("Attachment(s)"), rdfCount);
    deleter->AddTable(tnLogRel, QStringLiteral("Related(s)"), rdfCount | rdfNoDelete);
    deleter->AddTable(tnLogTime, QStringLiteral("Time Record(s)"), rdfCount);
    deleter->AddTable(tnLogChg, QStringLiteral("Changes"), 0);
    return deleter;
}

} // namespace

void TMyAppUtils::GetDeletePrompt(int ID, const QString& Description, QString& Text)
{
    auto deleter = MakeWorkRequestDeleter(m_changeTable->Database());
    Text = deleter->GetConfirmText(ID, Description);
}

void TMyAppUtils::DeleteOne(int ID)
{
    TDatabase* db = m_changeTable->Database();
    if (!db->Connected())
        db->Open();
    // The change IDs of the request go with it; the row that records the delete must not
    // take one of them again, or the change poll of other desktops would miss it.
    int noted = 0;
    {
        TQuery* q = Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
        q->Open();
        noted = q->Fields(0)->AsInteger() + 1;
        q->Close();
    }
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    try {
        m_related->DeleteAllRelations(ID);
        MakeWorkRequestDeleter(db)->DeleteRecord(ID);
        int next = noted;
        {
            TQuery* q = Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
            q->Open();
            next = std::max(noted, q->Fields(0)->AsInteger() + 1);
            q->Close();
        }
        db->Execute(QStringLiteral("Insert into ") + tnLogChg + QStringLiteral(" (") + fn_ID + QStringLiteral(", ")
                        + fn_Change_ID + QStringLiteral(", ") + fn_UPDATED + QStringLiteral(", ") + fn_UPDATED_BY
                        + QStringLiteral(", ") + fn_Change_Info + QStringLiteral(") values (?, ?, ?, ?, ?)"),
                    {ID, next, QDateTimeFromDateTime(Now()), GetCurrentUser(), QStringLiteral("Deleted")});
    } catch (const Exception&) {
        if (own && db->InTransaction()) {
            try {
                db->Rollback();
            } catch (const Exception& rollback) {
                // The caller must see the first error.
                TraceIgnored(QStringLiteral("DeleteWorkRequest: Rollback failed"), rollback);
            }
        }
        throw;
    }
    if (own)
        db->Commit();
}

void TMyAppUtils::DeleteWorkRequest(int ID)
{
    DeleteOne(ID);
}

void TMyAppUtils::DeleteWorkRequest(const QVariantList& IDs)
{
    for (const QVariant& id : IDs)
        DeleteOne(id.toInt());
}

// ------------------------------------------------------------------------- calculated filters

void TMyAppUtils::GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL)
{
    SQL.clear();
    if (DataSet && (m_bound->DataSet != DataSet || m_bound->FieldCount != DataSet->FieldCount()))
        Bind(DataSet);
    const QString& name = Item->FieldName;
    if (Same(name, fn_Discuss)) {
        SQL = YesNoItemSQL(Item, DiscussTrueSQL(), DiscussFalseSQL());
    } else if (Same(name, fn_Flag)) {
        const QString login = GetCurrentUser();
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

QString TMyAppUtils::WorkRecordSQL(TFilterItem* Item)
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

// ------------------------------------------------------------------------- ranges

int GetWorkIndexKind(TFilterTable* Table)
{
    const QString index = Table->IndexName();
    if (Same(index, ix_OWNER_IDX))
        return 0;
    if (Same(index, ix_COWNER_IDX))
        return 1;
    if (Same(index, ix_CLOSER_IDX))
        return 2;
    if (Same(index, ix_PRI_IDX))
        return 3;
    return 4;
}

namespace {

const QString* UserFieldOfKind(int Kind)
{
    switch (Kind) {
    case 0:
        return &fn_OWNER;
    case 1:
        return &fn_CO_OWNER;
    case 2:
        return &fn_CLOSED_BY;
    default:
        return nullptr;
    }
}

} // namespace

void TMyAppUtils::SetIndexFieldsForSQL(TFilterTable* Table)
{
    if (!IsSQL)
        return;
    TZorvTableDef* def = ZorvTables().FindTableDef(Table->TableName());
    TZorvIndexDef* index = def ? def->FindIndexDef(Table->IndexName()) : nullptr;
    if (!index)
        return;
    if ((index->Options & ixPrimary) || index->Name.isEmpty())
        Table->SetIndexFieldNames(QString());
    else
        Table->SetIndexFieldNames(index->Fields);
}

void TMyAppUtils::SetIndexRange(TFilterTable* Table)
{
    const bool doRange = !Table->Database()->IsSQLBased() || Table->ForceRange;
    WriteTrace(QStringLiteral("SetIndexRange"), QStringLiteral("ForceRange=%1, DoRange=%2")
                                                    .arg(Table->ForceRange ? QStringLiteral("true") : QStringLiteral("false"),
                                                         doRange ? QStringLiteral("true") : QStringLiteral("false")));
    const int kind = GetWorkIndexKind(Table);
    const QString login = GetCurrentUser();
    if (const QString* userField = UserFieldOfKind(kind)) {
        if (doRange) {
            SetIndexFieldsForSQL(Table);
            Table->SetRange({login, 0}, {login, 0});
            if (kind == 0)
                WriteTrace(QStringLiteral("SetIndexRange TTable:"),
                           QStringLiteral("Records: %1").arg(Table->TTable::RecordCount()));
        }
        Table->RangeFilters->Clear();
        Table->RangeFilters->AddValue(*userField, login)->MatchWhole = true;
        Table->RangeFilters->AddValue(fnClosed_, QStringLiteral("No"))->MatchWhole = true;
    } else if (kind == 3) {
        if (doRange) {
            SetIndexFieldsForSQL(Table);
            Table->SetRange({0}, {0});
        }
        Table->RangeFilters->Clear();
        Table->RangeFilters->AddValue(fnClosed_, QStringLiteral("No"))->MatchWhole = true;
    } else {
        if (doRange)
            Table->CancelRange();
        Table->RangeFilters->Clear();
    }
}

void ViewRangeOnOpen(TFilterTable* Table, QStringList& RangeList)
{
    const int kind = GetWorkIndexKind(Table);
    const QString login = TMyAppUtils::CurrentLogin();
    RangeList.clear();
    if (const QString* userField = UserFieldOfKind(kind)) {
        RangeList << *userField + QStringLiteral("=") + login + QStringLiteral("=") + login;
        RangeList << fn_PRIORITY + QStringLiteral("==");
    } else if (kind == 3) {
        RangeList << fn_PRIORITY + QStringLiteral("==");
    }
}

void ViewRangeOnSave(TFilterTable* Table, QStringList& RangeList)
{
    if (const QString* userField = UserFieldOfKind(GetWorkIndexKind(Table)); userField && !RangeList.isEmpty())
        RangeList[0] = *userField + QStringLiteral("==");
}

// ------------------------------------------------------------------------- target entry

void TargetTextEntry(TDataSet* DataSet, const QString& Text)
{
    TField* target = DataSet->FieldByName(fn_Target);
    TField* targetDate = DataSet->FindField(fn_Target_Date);
    TDateTime date = 0;
    if (TryStrToDate(Text.trimmed(), date) && date != 0) {
        target->SetAsString(DateToStr(date));
        if (targetDate)
            targetDate->SetAsDateTime(date);
        return;
    }
    target->SetAsString(Text);
    if (targetDate)
        targetDate->Clear();
}

// ------------------------------------------------------------------------- unused fields

void HideUnusedFields(TDataSet* DataSet, TRules* Rules)
{
    // The form's placement decides; the field rules add nothing here.
    Q_UNUSED(Rules);
    constexpr int hiddenMark = 0x8000;
    constexpr int systemMark = 0x4000;
    auto hide = [DataSet](const QString& Name) {
        if (TField* f = DataSet->FindField(Name)) {
            f->SetVisible(false);
            f->SetTag(f->Tag() | hiddenMark);
        }
    };
    for (const QString& name : {fn_Discuss_Cmt, fn_Flag_Cmt, fn_Approved, fn_Approve_By, fn_Check_Cmt})
        hide(name);
    for (const QString& name : {fnClosed_, fn_CLOSE_DATE, fn_UPDATED_BY, fn_UPDATED})
        if (TField* f = DataSet->FindField(name))
            f->SetTag(f->Tag() | systemMark);
    TFormLayoutInfo* layouts = FormLayoutInfo();
    for (const QString& name : CustomizableFields) {
        if (LogSystemFields.contains(name, Qt::CaseInsensitive))
            continue;
        TField* f = DataSet->FindField(name);
        if (!f)
            continue;
        if (layouts && !layouts->IsFieldInLayouts(name))
            hide(name);
        else
            f->SetTag(f->Tag() & ~hiddenMark);
    }
    if (!layouts || !layouts->IsInTabFields(QStringLiteral("Time")))
        for (const QString& name : {fnWork_Time_Total_, fnWork_Time_, fnWork_Date, fnWork_Person_})
            hide(name);
}

// ------------------------------------------------------------------------- hooks

namespace {

// The source fields of each calculated field, lower-case name = sources.
const QHash<QString, QStringList>& CalcSources()
{
    static QHash<QString, QStringList> map;
    static QString builtFor;
    if (builtFor == fn_ID + fn_Days_Open && !map.isEmpty())
        return map;
    map.clear();
    builtFor = fn_ID + fn_Days_Open;
    const QStringList dates{fn_CLOSE_DATE, fn_Nxt_Action, fn_Target, fn_OPEN_DATE, fn_Target_Date};
    const QStringList efforts{fn_Est_Effort, fn_Act_Effort};
    for (const QString& n : {fn_Days_Open, fn_OVERDUE, fn_Due_Date, fn_Days_Overdue, fn_Days_LEFT})
        map.insert(n.toLower(), dates);
    for (const QString& n : {fn_Discuss, fn_DISCUSS_BY})
        map.insert(n.toLower(), {fn_Discuss_Cmt});
    for (const QString& n : {fn_Flag, fn_Flagged_By, fn_Flag_Names})
        map.insert(n.toLower(), {fn_Flag_Cmt});
    for (const QString& n : {fn_Rem_Effort, fn_Tot_Est_Effort, fn_Tot_Act_Effort, fn_Tot_Rem_Effort})
        map.insert(n.toLower(), efforts);
    return map;
}

} // namespace

void BuildCalcFieldSourceLists()
{
    CalcSources();
}

void WorkCalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode)
{
    if (!Same(DataSetTableName(DataSet), tnLog)) {
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField* f = DataSet->Fields(i);
            const TFieldType t = ZorvTables().GetFieldType(f);
            if ((int(t) >= 15 && int(t) <= 22) && !Same(f->FieldName(), fn_Profile_Info))
                continue;
            if (!Columns.contains(f->FieldName(), Qt::CaseInsensitive))
                Columns << f->FieldName();
        }
        return;
    }
    const QHash<QString, QStringList>& sources = CalcSources();
    auto add = [&](const QString& n) {
        if (!Columns.contains(n, Qt::CaseInsensitive))
            Columns << n;
    };
    const QStringList given = Columns;
    for (const QString& c : given)
        for (const QString& s : sources.value(c.toLower()))
            add(s);
    if (Mode == 1) {
        for (const QString& s : {fn_CLOSE_DATE, fn_Nxt_Action, fn_Target, fn_OPEN_DATE, fn_Target_Date, fn_Flag_Cmt,
                                 fn_Discuss_Cmt})
            add(s);
    }
    Columns.sort(Qt::CaseInsensitive);
}

TFilterList* WorkExtraFilters(TDataSet* DataSet)
{
    if (!DataSet || !Same(DataSetTableName(DataSet), tnLog))
        return nullptr;
    TMyAppUtils* utils = OwnerUtils(DataSet);
    if (utils && utils->WindowFilters)
        return utils->WindowFilters.get();
    return ProgramExtraFilters;
}

TZorvVariable* WorkVariables(QObject* Owner, TZorvVariable* ProgramWide)
{
    TMyAppUtils* utils = Owner ? GetOwnerAppUtils(Owner) : nullptr;
    if (utils && utils->WindowVariables)
        return utils->WindowVariables;
    return ProgramWide;
}

void InstallWorkRequestHooks(TZorvVariable* ProgramVariables)
{
    ExtraFilterHook = WorkExtraFilters;
    if (ProgramVariables)
        VariableHook = [ProgramVariables](QObject* Owner) { return WorkVariables(Owner, ProgramVariables); };
    CalcFieldSQLHook = [](TFilterItem* Item, TDataSet* DataSet, QString& SQL) {
        TMyAppUtils* utils = OwnerUtils(DataSet);
        WriteTrace(QStringLiteral("GetCalcSQLText"),
                   QStringLiteral("assigned(appUtil)") + (utils ? QStringLiteral("true") : QStringLiteral("false")));
        SQL.clear();
        if (utils)
            utils->GetCalcSQLText(Item, DataSet, SQL);
    };
    CalcColumnsHook = WorkCalcColumns;
    QueryOpenProc = [](const QString& TableName, TQuery* Query) {
        if (TMyAppUtils* utils = OwnerUtils(Query))
            utils->SetupCalcFields(TableName, Query);
    };
}

