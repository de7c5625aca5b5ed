/*
 * Gives the datasets of a window one object that sets up their calculated fields, logs detail
 * changes and passes deletes, close checks and lookups to the specialised services with the right
 * session, database and user. Dataset handlers mostly do not hold this object: they find it
 * through the dataset's owner each time they run. The second half adapts it to IDataSetServices,
 * the interface through which the data layer asks for filters, variables, SQL and ranges. When no
 * window object is found, program-wide values or an empty result take its place.
 */
#include "services/myapputils.h"
#include "services/windowservices.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/filter/zorvvariable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "services/changehistory.h"
#include "services/closerules.h"
#include "services/datasetsetup.h"
#include "services/detaildatasets.h"
#include "services/fieldchoices.h"
#include "services/preparedqueries.h"
#include "services/relations.h"
#include "services/requestdelete.h"
#include "services/timerecords.h"
#include "services/workcalcfields.h"
#include "services/workranges.h"

#include <QPointer>

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// A filter query without an owner cannot lead to a window by itself, so the search starts from the
// filter table it serves. Every other dataset is resolved through its own owner. Callers must
// expect null.
TMyAppUtils* DataSetAppUtils(TDataSet* DataSet)
{
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet); q && q->FilterTable && !q->Owner())
        return GetOwnerAppUtils(q->FilterTable);
    return GetOwnerAppUtils(DataSet);
}

TMyAppUtils::TMyAppUtils(QObject* Owner, TRules* Rules, TZorvPermission* Permission, const QString& SessionName)
    : QObject(Owner), m_rules(Rules), m_permission(Permission), m_sessionName(SessionName),
      m_databaseName(DataDatabaseName)
{
    // A pointer, not a copy, so a login that changes later is seen at once. Whoever points it at
    // another string must keep that string alive as long as this object uses it.
    CurrentUserSource = &loginInformation.LoginID;
    m_queries = std::make_unique<TPreparedQueries>(this, m_sessionName, m_databaseName);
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
    // Built last because it is given the queries, relations and time recorder created above. The
    // user is passed as a function, so a change of CurrentUserSource takes effect without
    // rebuilding this object.
    m_calcFields = std::make_unique<TWorkCalcFields>(*m_queries, m_related, m_timeRecorder,
                                                     [this] { return GetCurrentUser(); });
}

// Changes through the relation and time tables go into the change history of the request
// in their first field; a deleted row's request is kept in the Tag before the delete.
void TMyAppUtils::InstallDetailHandlers(TFilterTable* Table, const QString& Caption)
{
    if (!Table)
        return;
    Table->SetUseOrigValues(true);
    // The casts in these handlers hold because they are installed on filter tables only. Original
    // values must be saved before the edit begins, as the row's old content is gone once it is
    // posted.
    Table->BeforeEdit = [](TDataSet* d) {
        auto* t = static_cast<TFilterTable*>(d);
        t->SaveOrigValues();
        t->SetTag(t->Fields(0)->AsInteger());
    };
    // A delete needs the same snapshot and Tag as an edit. The handler is copied here, so
    // assigning BeforeEdit later leaves BeforeDelete as it is.
    Table->BeforeDelete = Table->BeforeEdit;
    // Without this, values saved by an earlier edit would be logged as the old values of the new
    // row.
    Table->OnNewRecord = [](TDataSet* d) {
        auto* t = static_cast<TFilterTable*>(d);
        t->ClearOrigValues();
        t->ClearCountCache();
    };
    // After a delete the cursor no longer stands on the removed row. Deleting a row whose first
    // field is 57 puts 57 in Tag, and the change is logged under 57 whatever row is now current.
    // After a post the row is still current, so its first field is read directly.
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

// Defaulted here, where the types held by unique_ptr are complete, as their deletion requires.
TMyAppUtils::~TMyAppUtils() = default;

// ------------------------------------------------------------------------- services

QString TMyAppUtils::GetCurrentUser() const
{
    return CurrentUserSource ? *CurrentUserSource : loginInformation.LoginID;
}

void TMyAppUtils::WriteChange(int ID, const QStringList* OrigValues, bool Deleted, const QString& TextA,
                              const QString& TextB, const QString& Caption, TDataSet* DataSet)
{
    // Set before each write, since the current user may have changed since the last one.
    m_history->LoginId = GetCurrentUser();
    m_history->WriteChangedRecord(ID, OrigValues, Deleted, TextA, TextB, Caption, DataSet);
}

TTable* TMyAppUtils::FindTableByName(const QString& Name) const
{
    for (TTable* t : {static_cast<TTable*>(m_notesTable), static_cast<TTable*>(m_related->RelationTable()),
                      static_cast<TTable*>(m_timeRecorder->TimeTable())}) {
        if (!t)
            continue;
        // Only the part of the table's name before the first dot is compared, so a file extension
        // does not matter, while Name itself must come without one. Case is ignored. The change
        // table is not among those searched.
        if (Same(t->TableName().section(QLatin1Char('.'), 0, 0), Name))
            return t;
    }
    return nullptr;
}

void TMyAppUtils::RefreshDetailTables()
{
    // Only open tables in browse state are refreshed, which leaves an edit or insert in progress
    // alone.
    for (TDataSet* d : {static_cast<TDataSet*>(m_related->RelationTable()), static_cast<TDataSet*>(m_related->RecordTable()),
                        static_cast<TDataSet*>(m_notesTable)})
        if (d && d->Active() && d->State() == dsBrowse)
            d->Refresh();
}

// ------------------------------------------------------------------------- set-up

void TMyAppUtils::PrepareDataSet(TDataSet* DataSet)
{
    // Definitions are read only when the dataset has neither fields nor definitions, sparing a
    // prepared dataset another read.
    if (DataSet->FieldCount() == 0 && DataSet->FieldDefs().Count() == 0)
        DataSet->UpdateFieldDefs();
    SetupCalcFields(WorkDataSetTableName(DataSet), DataSet);
}

// Chooses the set-up by table name, ignoring case. The name is passed separately because
// QueryOpening calls this with the name it was given for the query.
void TMyAppUtils::SetupCalcFields(const QString& TableName, TDataSet* DataSet)
{
    SetupYesNoFields(DataSet);
    if (Same(TableName, tnLog)) {
        SetupWorkTable(DataSet);
    } else if (Same(TableName, tnRules)) {
        SetupRulesDataSet(DataSet);
    } else if (Same(TableName, tnPeople)) {
        SetupPeopleDataSet(DataSet, [](TDataSet* d) {
            if (TMyAppUtils* u = DataSetAppUtils(d))
                PeopleCalcFields(d, u->Permission());
        });
    } else if (Same(TableName, tnCompany)) {
        SetupCompanyDataSet(DataSet);
    } else {
        // Clears the handler so that a dataset reused for another table does not go on calculating
        // the former table's fields.
        DataSet->OnCalcFields = nullptr;
    }
}

void TMyAppUtils::SetupWorkTable(TDataSet* DataSet)
{
    // Captures nothing and looks the services object up for each calculation; when none is found,
    // the row's calculated fields are left alone.
    DataSet->OnCalcFields = [](TDataSet* d) {
        if (TMyAppUtils* u = DataSetAppUtils(d))
            u->WorkTableCalcFields(d);
    };
    m_calcFields->SetupFields(DataSet);
    if (auto* table = dynamic_cast<TFilterTable*>(DataSet))
        table->Filters->OnCalcFieldMatch = [](TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled) {
            // Without a dataset or services object, Result and Handled keep the values the caller
            // gave them.
            if (TMyAppUtils* u = Sender->DataSet ? DataSetAppUtils(Sender->DataSet) : nullptr)
                u->WorkFilterMatch(Sender, Item, Result, Handled);
        };
    // Runs last, so a window's own adjustments are applied on top of the standard field set-up.
    if (OnSetFields)
        OnSetFields(DataSet);
}

// ------------------------------------------------------------------------- calculated fields

void TMyAppUtils::WorkTableCalcFields(TDataSet* DataSet)
{
    m_calcFields->Calculate(DataSet, CalculateAll);
}

void TMyAppUtils::ClearTargetDateCache()
{
    m_calcFields->ClearTargetDateCache();
}

bool TMyAppUtils::GetTimeRecordCells(const QString& RowField, const QString& ColumnField, QList<QVariantList>& Cells,
                                     const QString& SummaryField)
{
    return m_calcFields->GetTimeRecordCells(RowField, ColumnField, Cells, SummaryField);
}

void TMyAppUtils::WorkFilterMatch(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled)
{
    m_calcFields->WorkFilterMatch(Sender, Item, Result, Handled);
}

void TMyAppUtils::GetCalcSQLText(TFilterItem* Item, TDataSet* DataSet, QString& SQL)
{
    m_calcFields->GetCalcSQLText(Item, DataSet, SQL);
}

// ------------------------------------------------------------------------- detail datasets

void TMyAppUtils::BindDataSet(TDataSet* DataSet)
{
    BindAttachmentDataSet(DataSet, m_sessionName);
}

// The leading "::" selects the free function; without it the name would resolve to this
// one-parameter member, which does not accept three arguments.
void TMyAppUtils::BindNotesDataSet(TDataSet* DataSet)
{
    ::BindNotesDataSet(DataSet, m_sessionName, m_databaseName);
}

void TMyAppUtils::CreateDetailQueries(TMyAppUtils* Utils, TFilterQuery*& Notes, TQuery*& Attachments)
{
    // Raised before anything is created, so both output pointers are still as the caller passed
    // them.
    if (!Utils)
        throw Exception(QStringLiteral("Apputils not assigned"));
    ::CreateDetailQueries(Utils, Utils->m_sessionName, Utils->m_databaseName, Notes, Attachments);
}

// ------------------------------------------------------------------------- lookups and choices

TZorvTableCache* TMyAppUtils::GetLookupCache(const QString& TableName, const QString& FieldName) const
{
    return WorkFieldLookupCache(m_rules, TableName, FieldName);
}

void TMyAppUtils::LoadFieldChoices(QStringList& List, TField* Field, bool Sorted) const
{
    LoadWorkFieldChoices(m_rules, List, Field, Sorted);
}

// ------------------------------------------------------------------------- close rules, delete, ranges

void TMyAppUtils::ValidateCloseState(int ID, bool Closing, QString& Message)
{
    ValidateRequestCloseState(*m_queries, m_related, ID, Closing, Message);
}

void TMyAppUtils::GetDeletePrompt(int ID, const QString& Description, QString& Text)
{
    // The change table serves here, and in the deletes below, only as the way to the database
    // connection.
    Text = WorkRequestDeletePrompt(m_changeTable->Database(), ID, Description);
}

void TMyAppUtils::DeleteWorkRequest(int ID)
{
    CascadeDeleteWorkRequest(m_changeTable->Database(), *m_queries, m_related, ID, GetCurrentUser());
}

void TMyAppUtils::DeleteWorkRequest(const QVariantList& IDs)
{
    QList<int> ids;
    ids.reserve(IDs.size());
    // A value that does not convert becomes 0 and stays in the list, so callers must pass numeric
    // IDs.
    for (const QVariant& id : IDs)
        ids << id.toInt();
    CascadeDeleteWorkRequests(m_changeTable->Database(), *m_queries, m_related, ids, GetCurrentUser());
}

// ------------------------------------------------------------------------- dataset services

namespace {

// Not owned here; it may be null, and whoever installs it must keep it alive while the program
// services are in use.
TZorvVariable* programVariables = nullptr;

// The datasets of one window (or, without one, of the program) work through the window's
// services object, found at each call: the main window's serves the host's tables only
// while it is there.
class TWorkDataSetServices final : public IDataSetServices
{
public:
    explicit TWorkDataSetServices(QObject* Window) : m_window(Window) {}

    TFilterList* ExtraFilters(TDataSet* DataSet) override
    {
        // Extra filters apply to the request table alone. The window's own list comes before the
        // program's, and the caller gets a plain pointer to a list it does not own.
        if (!DataSet || !Same(WorkDataSetTableName(DataSet), tnLog))
            return nullptr;
        TMyAppUtils* utils = Utils();
        if (utils && utils->WindowFilters)
            return utils->WindowFilters.get();
        return ProgramExtraFilters;
    }
    TZorvVariable* Variables() override
    {
        TMyAppUtils* utils = Utils();
        if (utils && utils->WindowVariables)
            return utils->WindowVariables;
        return programVariables;
    }
    void CalcFieldSQL(TFilterItem* Item, TDataSet* DataSet, QString& SQL) override
    {
        TMyAppUtils* utils = Utils();
        WriteTrace(QStringLiteral("GetCalcSQLText"),
                   QStringLiteral("assigned(appUtil)") + (utils ? QStringLiteral("true") : QStringLiteral("false")));
        // Emptied first, so without a services object the caller gets empty text and not what the
        // string held before.
        SQL.clear();
        if (utils)
            utils->GetCalcSQLText(Item, DataSet, SQL);
    }
    void CalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode) override
    {
        WorkCalcColumns(DataSet, Columns, Mode);
    }
    void QueryOpening(const QString& TableName, TQuery* Query) override
    {
        if (TMyAppUtils* utils = Utils())
            utils->SetupCalcFields(TableName, Query);
    }
    bool SetIndexRange(TFilterTable* Table) override
    {
        // The ranges are the logged-in user's, whichever window the list stands in.
        SetWorkIndexRange(Table, loginInformation.LoginID);
        return true;
    }

private:
    TMyAppUtils* Utils() const { return m_window ? GetOwnerAppUtils(m_window) : nullptr; }

    // Becomes null by itself when the window is destroyed, after which Utils() returns null and
    // the program-wide fallbacks apply.
    QPointer<QObject> m_window;
};

} // namespace

std::unique_ptr<IDataSetServices> NewWorkDataSetServices(QObject* Window)
{
    return std::make_unique<TWorkDataSetServices>(Window);
}

void InstallWorkRequestServices(TZorvVariable* ProgramVariables)
{
    // Static, so the address handed over below stays valid after this function returns. With no
    // window, Utils() is always null here: filters and variables are the program's, and
    // calculated-field SQL is empty. A second call keeps this object and only replaces the
    // variables.
    static TWorkDataSetServices program(nullptr);
    programVariables = ProgramVariables;
    // [Current User] in a filter is the login of whoever runs the program.
    if (ProgramVariables)
        ProgramVariables->OnGetCurrentUser = [](QString& Text) { Text = loginInformation.LoginID; };
    SetProgramDataSetServices(&program);
}

