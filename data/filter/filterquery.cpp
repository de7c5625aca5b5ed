/*
 * Builds a single-record SELECT from the columns of FilterTable and steps through IDList by
 * reopening that statement with another :ID value. OpenID rebuilds the statement only when needed,
 * then opens it with hooks that bring over the table's field layout. First and Next feed it IDs
 * while UsesIDList() holds; otherwise navigation falls through to TQuery.
 */
#include "data/filter/filterquery.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filtertable.h"
#include "data/schema/zorvtables.h"

namespace {

bool IsRecordColumnType(TFieldType t)
{
    // The range test depends on the declaration order of TFieldType.
    return (t >= ftString && t <= ftDateTime) || t == ftMemo || t == ftOraClob;
}

} // namespace

TFilterQuery::TFilterQuery(QObject* owner) : TQuery(owner) {}

TFilterQuery::~TFilterQuery() = default;

QString TFilterQuery::FilterTableName() const
{
    return FilterTable ? FilterTable->TableName() : QString();
}

void TFilterQuery::BuildSelect()
{
    Close();
    DestroyFields();
    FieldDefs().Clear();
    if (!FilterTable)
        return;
    QStringList names;
    for (int i = 0; i < FilterTable->FieldCount(); ++i) {
        TField* f = FilterTable->Fields(i);
        if (f->Visible() && IsRecordColumnType(f->DataType()))
            names << f->FieldName();
    }
    // The services may add names here, so the loop below looks each one up again and drops
    // unknown, calculated and repeated fields.
    if (IDataSetServices* services = DataSetServices(FilterTable))
        services->CalcColumns(FilterTable, names, 0);
    QStringList columns;
    for (const QString& n : names) {
        TField* f = FilterTable->FindField(n);
        if (f && !f->Calculated() && !columns.contains(f->FieldName(), Qt::CaseInsensitive))
            columns << f->FieldName();
    }
    // Keeps the select list from being empty when no field qualified.
    if (columns.isEmpty() && FilterTable->FieldCount() > 0)
        columns << FilterTable->Fields(0)->FieldName();
    const QString first = FilterTable->FieldCount() > 0 ? FilterTable->Fields(0)->FieldName() : QStringLiteral("ID");
    // With first field NR and columns NR and NAME of table ORDERS, this gives "Select NR,NAME from
    // ORDERS", a carriage return, then " where NR = :ID".
    RecordSQL = QStringLiteral("Select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ")
        + FilterTable->TableName() + QLatin1Char('\r') + QStringLiteral(" where ") + first + QStringLiteral(" = :ID");
    SetSQLText(RecordSQL);
    OnCalcFields = FilterTable->OnCalcFields;
    SetAutoCalcFields(FilterTable->AutoCalcFields());
}

void TFilterQuery::OpenID(const QString& IDText)
{
    Close();
    // A text other than RecordSQL means another statement was set on this query since the last
    // build.
    if (SQLText().isEmpty() || SQLText() != RecordSQL)
        BuildSelect();
    // Text that is no integer becomes 0.
    if (Params().Count() > 0)
        Params()[0]->SetAsInteger(IDText.trimmed().toInt());
    TDataSet::BeforeOpen = [this](TDataSet* DataSet) { RecordBeforeOpen(DataSet); };
    TQuery::Open();
}

void TFilterQuery::RecordBeforeOpen(TDataSet* DataSet)
{
    if (!FilterTable)
        return;
    if (FilterTable->BeforeOpen)
        FilterTable->BeforeOpen(this);
    // Fields are made by the open that follows; give them the view's layout afterwards.
    AfterOpen = [this](TDataSet*) {
        // Checked again because this handler runs later, when FilterTable may have been cleared.
        if (!FilterTable)
            return;
        for (int i = 0; i < FieldCount(); ++i) {
            TField* f = Fields(i);
            TField* src = FilterTable->FindField(f->FieldName());
            if (!src)
                continue;
            f->SetDisplayLabel(src->DisplayLabel());
            f->SetDisplayWidth(src->DisplayWidth());
            f->SetTag(src->Tag());
            f->SetVisible(src->Visible());
        }
        for (int i = 0; i < FilterTable->FieldCount(); ++i) {
            TField* src = FilterTable->Fields(i);
            // The query can have fewer fields than the table, so the place is capped: index 7
            // among 4 fields becomes 3.
            if (TField* f = FindField(src->FieldName()))
                f->SetIndex(std::min(src->Index(), FieldCount() - 1));
        }
    };
}

void TFilterQuery::First()
{
    if (!UsesIDList()) {
        TQuery::First();
        return;
    }
    IDPosition = 0;
    if (IDList.isEmpty()) {
        Close();
        return;
    }
    OpenID(QString::number(IDList.first()));
}

void TFilterQuery::Next()
{
    if (!UsesIDList()) {
        TQuery::Next();
        return;
    }
    ++IDPosition;
    if (IDPosition < IDList.count())
        OpenID(QString::number(IDList.at(IDPosition)));
    else
        IDPosition = IDList.count();
}

bool TFilterQuery::Eof()
{
    if (!UsesIDList())
        return TQuery::Eof();
    // Only the position counts, so an ID whose record is gone doesn't end the walk.
    return IDPosition >= IDList.count();
}
