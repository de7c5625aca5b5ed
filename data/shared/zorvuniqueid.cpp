/*
 * Gives new records of a dataset their number, one step beyond the highest existing ID, or beyond
 * the lowest when IDs run negative. SetDataset takes over four of the dataset's events.
 * DoBeforeInsert works out NextID, DoAfterInsert writes it into the ID field, and DoPostError
 * picks a later number and retries when another user took the first one. A filter query holds its
 * ID in a parameter instead of a field, so most steps have a branch for each.
 */
#include "data/shared/zorvuniqueid.h"

#include "data/filter/filterquery.h"
#include "data/datasetroutines.h"
#include "data/filter/filtertable.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"


namespace {

bool IsIDKind(TFieldType type)
{
    return type == ftString || type == ftSmallint || type == ftInteger;
}

} // namespace

TZorvUniqueID::TZorvUniqueID(QObject* Owner) : QObject(Owner) {}

TZorvUniqueID::~TZorvUniqueID()
{
    if (!m_dataset)
        return;
    // The handlers capture this component, so a dataset that outlives it must not keep them.
    m_dataset->OnPostError = nullptr;
    m_dataset->AfterOpen = nullptr;
    m_dataset->BeforeInsert = nullptr;
    m_dataset->AfterInsert = nullptr;
}

void TZorvUniqueID::SetNegativeID(bool Value)
{
    // The sign of the step sets the direction everywhere: whether the highest or lowest ID is
    // looked up, and which way a retry moves.
    m_step = Value ? -1 : 1;
}

void TZorvUniqueID::SetDataset(TDataSet* Value)
{
    // The dataset served before gives its events back: they would call this component
    // for a dataset it no longer serves, or after it is gone.
    if (m_dataset && m_dataset != Value) {
        m_dataset->OnPostError = nullptr;
        m_dataset->AfterOpen = nullptr;
        m_dataset->BeforeInsert = nullptr;
        m_dataset->AfterInsert = nullptr;
    }
    m_dataset = Value;
    // Both pointers belong to the dataset served before and are looked up again when the new one
    // opens or inserts.
    m_idField = nullptr;
    m_idParam = nullptr;
    if (Value) {
        Value->OnPostError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) { DoPostError(d, e, a); };
        Value->AfterOpen = [this](TDataSet* d) { DoAfterOpen(d); };
        Value->BeforeInsert = [this](TDataSet* d) { DoBeforeInsert(d); };
        Value->AfterInsert = [this](TDataSet* d) { DoAfterInsert(d); };
    }
    // ReadEndID uses this query without a check, so SetDataset has to run before any number is
    // asked for.
    if (!m_query)
        m_query = std::make_unique<TQuery>();
}

TParam* TZorvUniqueID::FindIDParam(TDataSet* DataSet) const
{
    auto* query = dynamic_cast<TFilterQuery*>(DataSet);
    return query ? query->Params().FindParam(IDFieldName) : nullptr;
}

// For a filter query the name comes from its FilterTable. The result is empty when there is no
// such table or the dataset is of another kind.
QString TZorvUniqueID::TableNameOf(TDataSet* DataSet) const
{
    if (auto* query = dynamic_cast<TFilterQuery*>(DataSet))
        return query->FilterTable ? query->FilterTable->TableName() : QString();
    if (auto* table = dynamic_cast<TTable*>(DataSet))
        return table->TableName();
    return QString();
}

void TZorvUniqueID::DoAfterOpen(TDataSet* DataSet)
{
    if (dynamic_cast<TFilterQuery*>(DataSet))
        m_idParam = FindIDParam(DataSet);
    else
        m_idField = DataSet->FieldByName(IDFieldName);
    // This component occupies the dataset's own event, so it passes the call on through an event
    // of its own; the other handlers do the same.
    if (AfterOpen)
        AfterOpen(DataSet);
}

void TZorvUniqueID::DoBeforeInsert(TDataSet* DataSet)
{
    const bool isFilterQuery = dynamic_cast<TFilterQuery*>(DataSet) != nullptr;
    if (!isFilterQuery)
        m_idField = DataSet->FieldByName(IDFieldName);
    // Retries are counted per insert, so each new record starts with the full allowance.
    m_retries = 0;

    // A local table without a master asks for the highest integer ID with one statement
    // too: walking the table in ID order costs a sort of the whole table when no index
    // leads with the ID (the change table's key starts with the request).
    const bool localByStatement = !IsSQL && !isFilterQuery && MasterFieldName.isEmpty() && m_idField
                                  && m_idField->DataType() != ftString;
    if (IsSQL || localByStatement) {
        if (isFilterQuery)
            m_idParam = FindIDParam(DataSet);
        if (!MasterFieldName.isEmpty()) {
            TField* masterField = MasterTable ? MasterTable->Fields(0) : nullptr;
            if (!masterField || masterField->AsString().isEmpty()) {
                // Without a master value there are no sibling records to search, so numbering
                // starts at 1, or at -1 for negative IDs.
                NextID = m_step;
                return;
            }
        }
        // With 41 as the highest ID this gives 42. An empty table reads as 0, so its first record
        // gets 1.
        NextID = ReadEndID(DataSet) + m_step;
    } else {
        // What is left for this branch is a local table that has a master or a string ID; its end
        // ID is found by moving to the end row.
        auto* table = dynamic_cast<TTable*>(DataSet);
        if (!table)
            DatabaseError(QStringLiteral("%1: unique IDs on a local database need a table").arg(DataSet->Name()));
        // The order must be right before the range and the move below: SetRange works on the
        // leading index fields, and the end row holds the end ID only when the rows of one master
        // are sorted by ID.
        if (table->IndexFieldNames().compare(IndexFieldNames, Qt::CaseInsensitive) != 0)
            table->SetIndexFieldNames(IndexFieldNames);
        if (!MasterFieldName.isEmpty() && MasterTable) {
            const QVariant master = MasterTable->Fields(0)->Value();
            table->SetRange({master}, {master});
        }
        WriteTrace(QStringLiteral("ZorvUnique IndexFieldNames"), IndexFieldNames);
        // The table's own order (qualified): a filtered table's view may be sorted otherwise.
        if (NegativeID())
            table->TDataSet::First();
        else
            table->TDataSet::Last();
        // String IDs are sorted as text, where "9" comes after "10", so this relies on an IDFormat
        // that pads numbers to equal length.
        NextID = IDValueOf(m_idField) + m_step;
    }

    if (BeforeInsert)
        BeforeInsert(DataSet);
    WriteTrace(QStringLiteral("ZorvUnique ID"), QString::number(NextID));
}

void TZorvUniqueID::DoAfterInsert(TDataSet* DataSet)
{
    // For a filter query the parameter is only looked up here; the number stays in NextID.
    if (dynamic_cast<TFilterQuery*>(DataSet))
        m_idParam = FindIDParam(DataSet);
    else if (m_idField)
        SetIDValue(m_idField, NextID);
    if (AfterInsert)
        AfterInsert(DataSet);
}

void TZorvUniqueID::DoPostError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)
{
    const bool isFilterQuery = dynamic_cast<TFilterQuery*>(DataSet) != nullptr;
    const TFieldType idType = isFilterQuery ? (m_idParam ? m_idParam->DataType() : ftUnknown)
                                            : (m_idField ? m_idField->DataType() : ftUnknown);
    if (!IsIDKind(idType))
        return;

    const auto* engine = dynamic_cast<const EDBEngineError*>(&E);
    // Only a new row whose own ID collided is renumbered: changing the ID of an edited row,
    // or retrying a violation of some other unique key, would never succeed or would
    // silently renumber a record.
    const bool ownID = engine && engine->ErrorCode() == DBIERR_KEYVIOL && DataSet->State() == dsInsert
                       && ViolatesKeyOf(E, IDFieldName, DataSet, TableNameOf(DataSet));
    // The first number was tried before any retry, so m_retries + 1 numbers have failed by now.
    if (ownID && m_retries >= MaxKeyRetries) {
        // Others kept taking every number this insert tried: said as such, not as a key
        // violation the user cannot act on.
        throw EDBEngineError(
            DBIERR_KEYVIOL,
            QStringLiteral("The new record could not be given a number: other users took each of the %1 numbers "
                           "tried while they were adding records to %2. Please save the record again.")
                .arg(m_retries + 1)
                .arg(TableNameOf(DataSet)));
    }
    if (ownID) {
        ++m_retries;
        // Others are inserting too: going on from the number just tried would fall behind
        // them, so the retry goes on from the current end of the IDs.
        const int tried = isFilterQuery ? IDValueOfParam(m_idParam) : IDValueOf(m_idField);
        const int fresh = ReadEndID(DataSet) + m_step;
        // Takes whichever is further along. If 42 was tried and others have reached 45, the result
        // is 46. If the highest ID still reads as 41, because the colliding row is not visible
        // yet, fresh would be 42 again, and tried + 1 gives 43 instead.
        NextID = m_step > 0 ? std::max(tried + m_step, fresh) : std::min(tried + m_step, fresh);
        if (isFilterQuery)
            SetIDParam(m_idParam, NextID);
        else
            SetIDValue(m_idField, NextID);
        WriteTrace(QStringLiteral("ZorvUnique ID"), QString::number(NextID));
        // The dataset posts again with the new number, and OnPostError is not told of the
        // collision.
        Action = daRetry;
        return;
    }
    if (OnPostError)
        OnPostError(DataSet, E, Action);
}

// A missing field, a null and a text that is not a whole number all count as 0, so numbering then
// starts at the first step.
int TZorvUniqueID::IDValueOf(const TField* Field)
{
    if (!Field || Field->IsNull())
        return 0;
    if (Field->DataType() == ftString)
        return StrToIntDef(Field->AsString(), 0);
    return Field->AsInteger();
}

int TZorvUniqueID::IDValueOfParam(const TParam* Param)
{
    if (!Param || Param->IsNull())
        return 0;
    if (Param->DataType() == ftString)
        return StrToIntDef(Param->AsString(), 0);
    return Param->AsInteger();
}

void TZorvUniqueID::SetIDValue(TField* Field, int Value) const
{
    if (!Field)
        return;
    const bool readOnly = Field->ReadOnly();
    // The ID field may be read-only for users, so the flag is lifted just for this write. Restore
    // puts it back on leaving the method, also when the assignment raises.
    Field->SetReadOnly(false);
    struct Restore
    {
        TField* field;
        bool readOnly;
        ~Restore() { field->SetReadOnly(readOnly); }
    } restore{Field, readOnly};
    if (Field->DataType() != ftString)
        Field->SetAsInteger(Value);
    else if (IDFormat.isEmpty())
        Field->SetAsString(QString::number(Value));
    else
        Field->SetAsString(Format(IDFormat, {Value}));
}

void TZorvUniqueID::SetIDParam(TParam* Param, int Value) const
{
    if (!Param)
        return;
    if (Param->DataType() != ftString)
        Param->SetAsInteger(Value);
    else if (IDFormat.isEmpty())
        Param->SetAsString(QString::number(Value));
    else
        Param->SetAsString(Format(IDFormat, {Value}));
}

// True when the ID is among the columns of the violated key, so a key made of master and ID counts
// as well. The database stays null for a dataset that is neither a table nor a query.
bool TZorvUniqueID::ViolatesKeyOf(const EDatabaseError& E, const QString& IDField, TDataSet* DataSet,
                                  const QString& TableName)
{
    TDatabase* database = nullptr;
    if (auto* table = dynamic_cast<TTable*>(DataSet))
        database = table->Database();
    else if (auto* query = dynamic_cast<TQuery*>(DataSet))
        database = query->Database();
    return ViolatedKeyColumns(E, database, TableName, PrimaryIndexName(TableName)).contains(IDField, Qt::CaseInsensitive);
}

int TZorvUniqueID::ReadEndID(TDataSet* DataSet)
{
    // The query runs in the dataset's own database and session, so it looks at the same table the
    // record will be posted to.
    QString databaseName;
    QString sessionName;
    if (auto* table = dynamic_cast<TTable*>(DataSet)) {
        databaseName = table->DatabaseName();
        sessionName = table->SessionName();
    } else if (auto* query = dynamic_cast<TQuery*>(DataSet)) {
        databaseName = query->DatabaseName();
        sessionName = query->SessionName();
    }
    TField* masterField = nullptr;
    if (!MasterFieldName.isEmpty() && MasterTable)
        masterField = MasterTable->Fields(0);
    // The query object is shared by all calls, so it is closed before its names and statement
    // change.
    m_query->Close();
    m_query->SetSessionName(sessionName);
    m_query->SetDatabaseName(databaseName);
    QString sql = QStringLiteral("Select ") + (NegativeID() ? QStringLiteral("MIN") : QStringLiteral("MAX"))
                  + QLatin1Char('(') + IDFieldName + QStringLiteral(") from ") + TableNameOf(DataSet);
    // With a master the search covers only that master's records, so each master has its own
    // number series. The value is bound as a parameter; only the column name goes into the text.
    if (masterField)
        sql += QStringLiteral(" Where ") + MasterFieldName + QStringLiteral(" = :MasterValue");
    m_query->SetSQLText(sql);
    if (masterField)
        m_query->ParamByName(QStringLiteral("MasterValue"))->AssignField(masterField);
    int id = 0;
    try {
        m_query->Open();
        // MIN and MAX return one row even for an empty table, holding null, which IDValueOf turns
        // into 0.
        id = IDValueOf(m_query->Fields(0));
    } catch (const Exception&) {
        m_query->Close();
        throw;
    }
    m_query->Close();
    return id;
}
