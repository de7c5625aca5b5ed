#include "data/shared/zorvuniqueid.h"

#include "data/filter/filterquery.h"
#include "data/datasetroutines.h"
#include "data/filter/filtertable.h"
#include "data/shell/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QRegularExpression>

namespace {

bool IsIDKind(TFieldType type)
{
    return type == ftString || type == ftSmallint || type == ftInteger;
}

QString Unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('[')
                             || name.front() == QLatin1Char('`')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// Every text the engine gave for the error.
QString ErrorTexts(const EDatabaseError& e)
{
    QString text = e.Message();
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&e)) {
        for (int i = 0; i < engine->ErrorCount(); ++i)
            text += QLatin1Char('\n') + engine->Errors(i).Message;
    }
    return text;
}

// Columns the error lists as the violated key; empty when it lists none.
QStringList ViolatedColumns(const QString& text)
{
    static const QRegularExpression sqlite(QStringLiteral("UNIQUE constraint failed: ([^\\n]*)"));
    static const QRegularExpression postgres(QStringLiteral("Key \\((.*)\\)=\\("));
    QStringList columns;
    QRegularExpressionMatch m = sqlite.match(text);
    if (m.hasMatch()) {
        QString list = m.captured(1);
        list.remove(QRegularExpression(QStringLiteral("\\s*\\(\\d+\\)\\s*$"))); // driver's "(19)"
        for (const QString& item : list.split(QLatin1Char(','))) {
            QString column = item.trimmed().section(QLatin1Char(' '), 0, 0);
            columns.append(Unquoted(column.section(QLatin1Char('.'), -1)));
        }
        return columns;
    }
    m = postgres.match(text);
    if (m.hasMatch()) {
        for (const QString& item : m.captured(1).split(QLatin1Char(',')))
            columns.append(Unquoted(item));
    }
    return columns;
}

// The constraint or index the error names; empty when it names none.
QString ViolatedConstraint(const QString& text)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("unique constraint \"([^\"]+)\"")),            // PostgreSQL
        QRegularExpression(QStringLiteral("unique index '([^']+)'")),                    // MS SQL
        QRegularExpression(QStringLiteral("(?:PRIMARY KEY|UNIQUE KEY) constraint '([^']+)'")),
        QRegularExpression(QStringLiteral("unique constraint \\(([^)]+)\\) violated")), // Oracle
    };
    for (const QRegularExpression& re : patterns) {
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            return Unquoted(m.captured(1).section(QLatin1Char('.'), -1));
    }
    return QString();
}

} // namespace

TZorvUniqueID::TZorvUniqueID(QObject* Owner) : QObject(Owner) {}

TZorvUniqueID::~TZorvUniqueID()
{
    if (!m_dataset)
        return;
    m_dataset->OnPostError = nullptr;
    m_dataset->AfterOpen = nullptr;
    m_dataset->BeforeInsert = nullptr;
    m_dataset->AfterInsert = nullptr;
}

void TZorvUniqueID::SetNegativeID(bool Value)
{
    m_step = Value ? -1 : 1;
}

void TZorvUniqueID::SetDataset(TDataSet* Value)
{
    m_dataset = Value;
    m_idField = nullptr;
    m_idParam = nullptr;
    if (Value) {
        Value->OnPostError = [this](TDataSet* d, EDatabaseError& e, TDataAction& a) { DoPostError(d, e, a); };
        Value->AfterOpen = [this](TDataSet* d) { DoAfterOpen(d); };
        Value->BeforeInsert = [this](TDataSet* d) { DoBeforeInsert(d); };
        Value->AfterInsert = [this](TDataSet* d) { DoAfterInsert(d); };
    }
    if (!m_query)
        m_query = std::make_unique<TQuery>();
}

TParam* TZorvUniqueID::FindIDParam(TDataSet* DataSet) const
{
    auto* query = dynamic_cast<TFilterQuery*>(DataSet);
    return query ? query->Params().FindParam(IDFieldName) : nullptr;
}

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
    if (AfterOpen)
        AfterOpen(DataSet);
}

void TZorvUniqueID::DoBeforeInsert(TDataSet* DataSet)
{
    const bool isFilterQuery = dynamic_cast<TFilterQuery*>(DataSet) != nullptr;
    if (!isFilterQuery)
        m_idField = DataSet->FieldByName(IDFieldName);
    m_retries = 0;

    if (IsSQL) {
        if (isFilterQuery)
            m_idParam = FindIDParam(DataSet);
        const QString tableName = TableNameOf(DataSet);
        TField* masterField = nullptr;
        if (!MasterFieldName.isEmpty()) {
            masterField = MasterTable ? MasterTable->Fields(0) : nullptr;
            if (!masterField || masterField->AsString().isEmpty()) {
                NextID = m_step;
                return;
            }
        }
        QString databaseName;
        QString sessionName;
        if (auto* table = dynamic_cast<TTable*>(DataSet)) {
            databaseName = table->DatabaseName();
            sessionName = table->SessionName();
        } else if (auto* query = dynamic_cast<TQuery*>(DataSet)) {
            databaseName = query->DatabaseName();
            sessionName = query->SessionName();
        }
        m_query->Close();
        m_query->SetSessionName(sessionName);
        m_query->SetDatabaseName(databaseName);
        QString sql = QStringLiteral("Select ") + (NegativeID() ? QStringLiteral("MIN") : QStringLiteral("MAX"))
                      + QLatin1Char('(') + IDFieldName + QStringLiteral(") from ") + tableName;
        if (masterField)
            sql += QStringLiteral(" Where ") + MasterFieldName + QStringLiteral(" = :MasterValue");
        m_query->SetSQLText(sql);
        if (masterField)
            m_query->ParamByName(QStringLiteral("MasterValue"))->AssignField(masterField);
        try {
            m_query->Open();
            NextID = IDValueOf(m_query->Fields(0)) + m_step;
        } catch (...) {
            m_query->Close();
            throw;
        }
        m_query->Close();
    } else {
        auto* table = dynamic_cast<TTable*>(DataSet);
        if (!table)
            DatabaseError(QStringLiteral("%1: unique IDs on a local database need a table").arg(DataSet->Name()));
        if (table->IndexFieldNames().compare(IndexFieldNames, Qt::CaseInsensitive) != 0)
            table->SetIndexFieldNames(IndexFieldNames);
        if (!MasterFieldName.isEmpty() && MasterTable) {
            const QVariant master = MasterTable->Fields(0)->Value();
            table->SetRange({master}, {master});
        }
        WriteTrace(QStringLiteral("ZorvUnique IndexFieldNames"), IndexFieldNames);
        if (NegativeID())
            table->First();
        else
            table->Last();
        NextID = IDValueOf(m_idField) + m_step;
    }

    if (BeforeInsert)
        BeforeInsert(DataSet);
    WriteTrace(QStringLiteral("ZorvUnique ID"), QString::number(NextID));
}

void TZorvUniqueID::DoAfterInsert(TDataSet* DataSet)
{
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
    const bool retry = engine && engine->ErrorCode() == DBIERR_KEYVIOL && DataSet->State() == dsInsert
                       && m_retries < MaxKeyRetries
                       && ViolatesKeyOf(E, IDFieldName, DataSet, TableNameOf(DataSet));
    if (retry) {
        ++m_retries;
        if (isFilterQuery) {
            NextID = IDValueOfParam(m_idParam) + m_step;
            SetIDParam(m_idParam, NextID);
        } else {
            NextID = IDValueOf(m_idField) + m_step;
            SetIDValue(m_idField, NextID);
        }
        WriteTrace(QStringLiteral("ZorvUnique ID"), QString::number(NextID));
        Action = daRetry;
        return;
    }
    if (OnPostError)
        OnPostError(DataSet, E, Action);
}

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

bool TZorvUniqueID::ViolatesKeyOf(const EDatabaseError& E, const QString& IDField, TDataSet* DataSet,
                                  const QString& TableName)
{
    const QString text = ErrorTexts(E);
    const QStringList columns = ViolatedColumns(text);
    if (!columns.isEmpty())
        return columns.contains(IDField, Qt::CaseInsensitive);
    const QString constraint = ViolatedConstraint(text);
    if (constraint.isEmpty() || TableName.isEmpty())
        return false;

    // Only the name of the key is known: its fields come from the table's index
    // definitions, read through a table object of our own so the served dataset keeps
    // its state.
    TTable probe;
    if (auto* table = dynamic_cast<TTable*>(DataSet)) {
        probe.SetSessionName(table->SessionName());
        probe.SetDatabaseName(table->DatabaseName());
    } else if (auto* query = dynamic_cast<TQuery*>(DataSet)) {
        probe.SetSessionName(query->SessionName());
        probe.SetDatabaseName(query->DatabaseName());
    }
    probe.SetTableName(TableName);
    try {
        probe.IndexDefs().Update();
    } catch (const std::exception&) {
        return false;
    }
    const TIndexDef* index = probe.IndexDefs().Find(constraint);
    // The primary key is created under the table's primary index name; engines that keep
    // no name for it report it nameless.
    if (!index && constraint.compare(PrimaryIndexName(TableName), Qt::CaseInsensitive) == 0)
        index = probe.IndexDefs().Primary();
    return index && index->FieldList().contains(IDField, Qt::CaseInsensitive);
}
