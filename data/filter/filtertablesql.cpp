// The filtered table's SQL services: range and its SQL condition, record count with its
// cache, lowest and highest ID, the scan query, the browse query, view IDs and change
// polling.
#include "data/filter/filtertable.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filtereval.h"
#include "data/filter/filterquery.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/disablecontrols.h"
#include "platform/db/query.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace {

// Date-times are counted in days, so 30 / 86400 is thirty seconds. CountRecords compares this with
// Now() - CountTime.
constexpr double CountCacheDays = 30.0 / 86400.0;

// The first test relies on the order of the TFieldType enumeration: every type from ftString
// through ftDateTime counts. The four types named after it are accepted separately, so they hold
// wherever they stand in the enumeration.
bool IsBrowseColumnType(TFieldType t)
{
    return (t >= ftString && t <= ftDateTime) || t == ftMemo || t == ftOraClob || t == ftAutoInc || t == ftLargeint;
}

// Carriage returns become line feeds first, so a CR LF pair leaves an empty piece that the split
// drops. "A\r\n B \n" gives "A" and "B".
QStringList SplitLines(const QString& Text)
{
    QString t = Text;
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out;
}

} // namespace

// ------------------------------------------------------------------------- range

void TFilterTable::SetRangeActive(bool Value)
{
    // The flag is stored even while the table is closed; nothing is applied then, and RangeApplied
    // keeps its value.
    m_rangeActive = Value;
    BrowseID = 0;
    if (!Active())
        return;
    if (Value) {
        {
            const TDisableControlsScope controls(this);
            IDataSetServices* services = DataSetServices(this);
            if (services && services->SetIndexRange(this)) {
                WriteTrace(QStringLiteral("Range Set"), IndexName());
            } else {
                RangeApplied = true;
            }
        }
        RangeApplied = true;
        return;
    }
    // Emptying RangeFilters matters as much as cancelling the table's range: without a master
    // source, GetRangeSQL builds its condition from them, and counts and scans would otherwise
    // stay limited.
    TTable::CancelRange();
    RangeFilters->Clear();
    WriteTrace(QStringLiteral("Range Cleared"), IndexName());
    // Set after clearing as well: RangeApplied tells that the last request was carried out, while
    // m_rangeActive tells whether a range is wanted.
    RangeApplied = true;
}

void TFilterTable::SetRangeApplied(bool Value)
{
    // The old value must be taken before the assignment, because only the step from false to true
    // applies a wanted range again. SetRangeActive writes the field directly and so does not come
    // back here.
    const bool was = RangeApplied;
    RangeApplied = Value;
    if (Value && m_rangeActive && !was)
        SetRangeActive(true);
}

// The list is copied, so the caller keeps its own; a null pointer empties the range list.
void TFilterTable::SetRangeList(const QStringList* List)
{
    if (List)
        RangeList = *List;
    else
        RangeList.clear();
}

// With a master source, the index fields are paired by position with the master's fields, and the
// last index field is left out. An index "A;B;ID" over master fields X and Y gives A = value of X
// AND B = value of Y; an index of one field gives no condition. Without a master, the range
// filters supply the text. An empty result means no restriction.
void TFilterTable::GetRangeSQL(QString& SQL)
{
    SQL.clear();
    TDataSource* master = MasterSource();
    if (master) {
        QStringList fields;
        if (!IndexFieldNames().isEmpty()) {
            for (const QString& f : IndexFieldNames().split(QLatin1Char(';')))
                fields << f.trimmed();
        } else {
            // Without a list of index field names, the fields come from the named index, or from
            // the primary one when no name is set. If neither is found, SQL stays empty.
            const QString name = IndexName();
            TIndexDef* def = name.isEmpty() ? IndexDefs().Primary() : IndexDefs().Find(name);
            if (!def)
                return;
            fields = def->FieldList();
        }
        TDataSet* ds = master->DataSet();
        for (int i = 0; i + 1 < fields.count(); ++i) {
            // A master with fewer fields than the index needs ends the condition early, which
            // leaves a wider range on the leading fields.
            if (!ds || i >= ds->FieldCount())
                break;
            TField* mf = ds->Fields(i);
            const QString value = mf->AsString();
            TField* own = FindField(fields[i]);
            // The type of this table's own field decides how the literal is written, since the
            // comparison is made against that column. The master field's type serves only when the
            // name is not found here.
            const TFieldType type = own ? ZorvTables().GetFieldType(own) : mf->DataType();
            // An empty master value has no literal to compare with, so it selects the rows where
            // the own field passes the null test.
            if (value.isEmpty())
                AppendAndCondition(SQL, QStringLiteral("( ") + SQLNullTest(fields[i], type) + QStringLiteral(" )"));
            else
                // SQLValueLiteral quotes texts and refuses a "number" that is not one.
                AppendAndCondition(SQL, fields[i] + QStringLiteral(" = ") + SQLValueLiteral(value, type));
        }
    } else if (RangeFilters->Count() > 0) {
        RangeFilters->BindDataSet(this);
        RangeFilters->GetSQLText(SQL);
    }
    if (!SQL.isEmpty())
        WriteTrace(QStringLiteral("Range SQL"), SQL);
}

// ------------------------------------------------------------------------- counts

void TFilterTable::ClearCountCache()
{
    // Zero in CachedCount is the mark for "nothing cached", which CountRecords tests before it
    // looks at the time.
    CachedCount = 0;
    CountTime = 0;
}

void TFilterTable::RefreshData()
{
    if (Active())
        TTable::Refresh();
    // Dropped after the refresh and also for a closed table, so the next CountRecords cannot
    // answer with a count from before the call.
    ClearCountCache();
}

// One query object serves ReadIntegerSQL, OpenBrowseQuery and GetViewIDs. Each call closes it and
// drops its fields and definitions, because the next statement may have other columns. A caller
// must finish reading its rows before anything else that uses the work query runs.
void TFilterTable::PrepareWorkQuery()
{
    if (!WorkQuery)
        WorkQuery = std::make_unique<TQuery>();
    WorkQuery->SetSessionName(SessionName());
    WorkQuery->SetDatabaseName(DatabaseName());
    WorkQuery->Close();
    WorkQuery->DestroyFields();
    WorkQuery->FieldDefs().Clear();
}

// Reads the first column of the first row and closes the query again. A statement that returns no
// row or no column gives 0, so callers cannot tell that from a stored 0.
int TFilterTable::ReadIntegerSQL(const QString& SQL)
{
    PrepareWorkQuery();
    WorkQuery->SetSQLText(SQL);
    WorkQuery->Open();
    const int value = WorkQuery->FieldCount() > 0 && !WorkQuery->IsEmpty() ? WorkQuery->Fields(0)->AsInteger() : 0;
    WorkQuery->Close();
    return value;
}

int TFilterTable::CountRecords()
{
    if (!Active())
        return 0;
    // A detail table whose master is missing or closed has no current range, so it counts as
    // empty.
    if (TDataSource* master = MasterSource()) {
        if (!master->DataSet() || !master->DataSet()->Active())
            return 0;
    }
    // A count taken at 12:00:00 is reused up to 12:00:30. A count of zero is never reused, since 0
    // also means that nothing is cached, so an empty table is counted on every call.
    if (UseCountCache && CachedCount != 0 && Now() - CountTime <= CountCacheDays)
        return CachedCount;
    int count = 0;
    // Without an ID field the type is ftUnknown and numericID is false. That keeps the SQL branch
    // below, which uses IDField unchecked, from running with a null pointer.
    const TFieldType idType = IDField ? IDField->DataType() : ftUnknown;
    const bool numericID = idType == ftInteger || idType == ftSmallint || idType == ftWord || idType == ftAutoInc
        || idType == ftLargeint || idType == ftFloat || idType == ftBCD;
    if (IsSQLTable() && numericID) {
        QString condition;
        GetRangeSQL(condition);
        // On Oracle a count without a range takes this condition instead, so it covers positive
        // IDs only.
        if (condition.isEmpty() && IsOracle())
            condition = IDField->FieldName() + QStringLiteral(" > 0");
        // COUNT of a column leaves out the rows where that column is NULL, so this counts rows
        // that have an ID.
        QString sql = QStringLiteral("Select Count(") + IDField->FieldName() + QStringLiteral(") from ") + TableName();
        if (!condition.isEmpty())
            sql += QStringLiteral(" WHERE \r") + condition;
        WriteTrace(QStringLiteral("Select Count"), sql);
        count = ReadIntegerSQL(sql);
        WriteTrace(QStringLiteral("Select Count"), QString::number(count));
    } else {
        TTable::Refresh();
        count = TTable::RecordCount();
    }
    CachedCount = count;
    CountTime = Now();
    return count;
}

// The result respects the range but not the view's filters, so the ID found may belong to a record
// the view does not show. Without an ID field the answer is 0.
int TFilterTable::GetMaxID()
{
    if (!IDField)
        return 0;
    QString sql = QStringLiteral("Select MAX(") + IDField->FieldName() + QStringLiteral(") from ") + TableName();
    const QString range = RangeSQL();
    if (!range.isEmpty())
        sql += QStringLiteral("\rwhere ") + range;
    return ReadIntegerSQL(sql);
}

// The lower counterpart of GetMaxID, with the same range, the same disregard of the filters and
// the same 0 without an ID field.
int TFilterTable::GetMinID()
{
    if (!IDField)
        return 0;
    QString sql = QStringLiteral("Select MIN(") + IDField->FieldName() + QStringLiteral(") from ") + TableName();
    const QString range = RangeSQL();
    if (!range.isEmpty())
        sql += QStringLiteral("\rwhere ") + range;
    return ReadIntegerSQL(sql);
}

// ------------------------------------------------------------------------- scan query

QString TFilterTable::BuildScanFieldList(TDataSet* Source, const QString& Extra, bool& NeedsCalc)
{
    // Names are first gathered without regard to case or to whether they can be selected, then
    // sorted and reduced to stored columns. The table's first field stays first and the rest
    // follow by name: first field ID, sort key Name and filter field City give "ID, City, Name".
    // The order in which the names were gathered therefore does not affect the statement.
    Q_UNUSED(Source);
    QStringList names;
    auto add = [&names](const QString& name) {
        const QString n = name.trimmed();
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    };
    for (int i = 0; i < IndexFieldCount(); ++i)
        add(IndexFields(i)->FieldName());
    if (FieldCount() > 0)
        add(Fields(0)->FieldName());
    if (IDField)
        add(IDField->FieldName());
    for (const QString& n : SplitLines(Extra))
        add(n);
    for (const QString& n : Sorts)
        add(n);
    QString text;
    Filters->QueryFieldNames(text);
    for (const QString& n : SplitLines(text))
        add(n);
    NeedsCalc = false;
    for (const QString& n : names)
        if (TField* f = FindField(n); f && f->Calculated())
            NeedsCalc = true;
    // Calculated columns are not selected themselves, so the services are asked which columns they
    // need. They work on a copy, because add() changes names and must not do so while that list is
    // being walked.
    IDataSetServices* services = NeedsCalc ? DataSetServices(this) : nullptr;
    if (services) {
        QStringList extra = names;
        services->CalcColumns(this, extra, 0);
        for (const QString& n : extra)
            add(n);
    }
    // When some filter items cannot be expressed in SQL, the record test has to decide them on the
    // fetched row, so the fields of all items must be among the columns.
    if (!Filters->AllItemsInSQL()) {
        Filters->AllFieldNames(text);
        for (const QString& n : SplitLines(text))
            add(n);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QStringList columns;
    if (FieldCount() > 0)
        columns << Fields(0)->FieldName();
    for (const QString& n : names) {
        TField* f = FindField(n);
        // Unknown names and calculated fields are dropped here, as the database has no such
        // column. The comparison uses the field's own name, which keeps the first field from being
        // selected twice.
        if (!f || f->Calculated() || columns.contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        columns << f->FieldName();
    }
    return columns.join(QStringLiteral(", "));
}

// Prepares the query but does not open it. Old fields and definitions are removed before the new
// text is set, so that none of them survive into a statement with other columns.
void TFilterTable::BuildScanQuery(TQuery* Query, const QString& Extra, const QString& Where)
{
    bool needsCalc = false;
    const QString columns = BuildScanFieldList(this, Extra, needsCalc);
    QString sql = QStringLiteral("Select ") + columns + QStringLiteral(" from ") + TableName();
    const QString where = Where;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE \r") + where;
    Query->Close();
    Query->DestroyFields();
    Query->FieldDefs().Clear();
    Query->SetSQLText(sql);
    Query->SetAutoCalcFields(needsCalc);
    if (!needsCalc)
        return;
    WriteTrace(QStringLiteral("Filter Query"), sql);
    // The order matters: the definitions are read for the new statement, the fields are made from
    // them, and only then do the services get the query, which by that time has its fields.
    Query->FieldDefs().Update();
    Query->CreateFieldsFromDefs();
    IDataSetServices* services = DataSetServices(Query);
    WriteTrace(QStringLiteral("Filter Query"),
               QStringLiteral("Assigned(QueryOpenProc)=") + (services ? QStringLiteral("true") : QStringLiteral("false")));
    if (services)
        services->QueryOpening(TableName(), Query);
}

// The condition may let through rows that the record test rejects, but must not hold back one it
// would pass. An item that cannot be expressed that way is therefore left out, which in an AND
// chain only widens the result. An empty string means that no row can be excluded beforehand.
QString TFilterTable::LocalPrefilterSQL()
{
    // Only a plain AND chain (each item one level deeper than the one before) can be cut
    // down to some of its items and still keep every row that passes the whole list.
    const int n = Filters->Count();
    // Levels 0, 1, 2 form such a chain; levels 0, 1, 1 do not, and then no prefilter is made at
    // all.
    for (int i = 1; i < n; ++i)
        if (Filters->GetItem(i)->Level <= Filters->GetItem(i - 1)->Level)
            return QString();
    QStringList conditions;
    for (int i = 0; i < n; ++i) {
        TFilterItem* item = Filters->GetItem(i);
        TField* f = item->Field;
        // The stored column must be what the record test sees. That does not hold for fields of
        // another data set, calculated or lookup fields, or fields whose text comes from a
        // handler.
        if (!f || f->DataSet() != this || f->Calculated() || f->Lookup() || f->LookupCache() || f->OnGetText)
            continue;
        if (item->Preset || item->MatchNot || item->Changed > 0 || item->Values.isEmpty())
            continue;
        // The engine's UPPER folds ASCII letters only; the record test folds every letter, so
        // a case-blind value with other letters is left to the record test.
        bool plain = true;
        for (const QString& v : item->Values)
            plain = plain && !v.contains(QLatin1Char('[')) && (item->MatchCase || UpperAscii(v) == FoldFilterText(v));
        if (!plain)
            continue;
        const TFieldType kind = ZorvTables().GetFieldType(f);
        const QString name = f->FieldName();
        // Column and literal are folded by the same rule, both left alone when case matters and
        // both in ASCII capitals otherwise.
        const QString text = item->MatchCase ? name : QStringLiteral("UPPER(") + name + QLatin1Char(')');
        auto literal = [&](const QString& v) { return QuoteSQLString(item->MatchCase ? v : UpperAscii(v)); };
        QString condition;
        if (item->Kind == fkSingleValue || item->Kind == fkValueList) {
            QStringList values;
            // One value that cannot be written takes the whole item out. An IN list without it
            // would lose the rows that match just that value.
            bool ok = true;
            for (const QString& v : item->Values) {
                if (kind == ftString) {
                    // IN compares whole values, so a text item that also matches parts of a value
                    // cannot use it.
                    ok = ok && item->MatchWhole && !v.isEmpty();
                    values << literal(v);
                } else if (kind == ftSmallint || kind == ftInteger) {
                    bool isInt = false;
                    const qint64 x = v.trimmed().toLongLong(&isInt);
                    const bool yesNo = v.trimmed().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0
                        || v.trimmed().compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
                    if (kind == ftSmallint && (isInt || yesNo))
                        values << QString::number(YesNoToInt(v.trimmed()));
                    else if (kind == ftInteger && isInt)
                        values << QString::number(x);
                    else
                        ok = false;
                } else {
                    ok = false;
                }
            }
            if (ok)
                condition = (kind == ftString ? text : name) + QStringLiteral(" IN (") + values.join(QStringLiteral(", "))
                    + QLatin1Char(')');
        } else if (item->Kind == fkRange) {
            const QString start = item->Values.value(0);
            // A range with a single value has that value as both ends; an empty end leaves its
            // side open.
            const QString end = item->Values.size() > 1 ? item->Values.value(1) : start;
            QStringList bounds;
            if (kind == ftString) {
                if (!start.isEmpty())
                    bounds << text + QStringLiteral(" >= ") + literal(start);
                // The upper end is compared with only as many leading characters as it has itself.
                // With the end "M", "MILLER" is cut to "M" and passes, while the full text would
                // sort after "M" and be lost.
                if (!end.isEmpty())
                    bounds << QStringLiteral("substr(") + text + QStringLiteral(", 1, ") + QString::number(end.size())
                            + QStringLiteral(") <= ") + literal(end);
            } else if (kind == ftInteger || kind == ftSmallint || kind == ftFloat || kind == ftCurrency || kind == ftBCD) {
                bool okStart = false, okEnd = false;
                // An end that is not a number sets no bound. A lower end of 1000 becomes
                // 999.999998999; the fixed 1e-9 keeps a margin even at 0, and 17 significant
                // digits carry the double into the text without loss.
                const double lo = start.trimmed().toDouble(&okStart);
                const double hi = end.trimmed().toDouble(&okEnd);
                // Widened a little: the record test compares within a tolerance.
                if (okStart && !start.trimmed().isEmpty())
                    bounds << name + QStringLiteral(" >= ") + QString::number(lo - std::abs(lo) * 1e-9 - 1e-9, 'g', 17);
                if (okEnd && !end.trimmed().isEmpty())
                    bounds << name + QStringLiteral(" <= ") + QString::number(hi + std::abs(hi) * 1e-9 + 1e-9, 'g', 17);
            }
            condition = bounds.join(QStringLiteral(" AND "));
        }
        // Empty for item kinds and field types not handled above, for a refused value list and for
        // a range open on both sides.
        if (condition.isEmpty())
            continue;
        // A row without a value may still pass the record test: it is always read.
        conditions << QStringLiteral("(") + condition + QStringLiteral(" OR ") + name + QStringLiteral(" IS NULL)");
    }
    return conditions.join(QStringLiteral(" AND "));
}

// ------------------------------------------------------------------------- browse query

void TFilterTable::SetUseQuery(bool Value)
{
    // The table creates and deletes the browse query itself. Setting true again keeps the existing
    // query; setting false deletes it, so a pointer to it must not be kept beyond that call.
    m_useQuery = Value;
    if (Value && !BrowseQuery) {
        BrowseQuery = new TFilterQuery(this);
        BrowseQuery->FilterTable = this;
    }
    if (!Value && BrowseQuery) {
        delete BrowseQuery;
        BrowseQuery = nullptr;
    }
}

void TFilterTable::OpenBrowseQuery(int Count, bool Forward)
{
    // The query is made on demand here, so this also works when SetUseQuery was not called first.
    // The whole view is selected by its conditions; a page is selected by a list of IDs, taken
    // from IDList or, without one, from the work query.
    if (!BrowseQuery) {
        BrowseQuery = new TFilterQuery(this);
        BrowseQuery->FilterTable = this;
    }
    TFilterQuery* q = BrowseQuery;
    q->Close();
    q->DestroyFields();
    q->FieldDefs().Clear();
    q->OnCalcFields = OnCalcFields;
    q->TDataSet::BeforeOpen = BeforeOpen;
    q->SetAutoCalcFields(AutoCalcFields());
    q->SetDatabaseName(DatabaseName());
    q->SetSessionName(SessionName());
    if (Count == BrowseWholeViewFromStart) {
        BrowseID = 0;
        CurrentIndex = 0;
    }

    QStringList names;
    if (IDField)
        names << IDField->FieldName();
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        if (f->Visible() && IsBrowseColumnType(f->DataType()) && !names.contains(f->FieldName(), Qt::CaseInsensitive))
            names << f->FieldName();
    }
    if (IDataSetServices* services = DataSetServices(this))
        services->CalcColumns(this, names, 1);
    QStringList columns;
    for (const QString& n : names) {
        // CalcColumns may have changed the names, so each is looked up again and only stored
        // fields are selected, each once.
        TField* f = FindField(n);
        if (f && !f->Calculated() && !columns.contains(f->FieldName(), Qt::CaseInsensitive))
            columns << f->FieldName();
    }
    QString sql = QStringLiteral("Select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + TableName();
    q->IDList.clear();
    const QString idName = IDField ? IDField->FieldName() : QStringLiteral("ID");

    QStringList ids;
    QString order;
    BindFilters(this);
    if (Count == BrowseWholeView) {
        QString range, filter;
        GetRangeSQL(range);
        Filters->GetSQLText(filter);
        if (!range.isEmpty() || !filter.isEmpty()) {
            sql += QStringLiteral(" WHERE \r") + range;
            if (!range.isEmpty() && !filter.isEmpty())
                sql += QStringLiteral(" AND ");
            sql += filter;
        }
        q->IDListReady = false;
    } else if (UsesIDList()) {
        q->IDListReady = true;
        // CurrentIndex is left on the last ID taken, so the next page begins with that record
        // again. With IDs 10, 20, 30, 40 and three taken forward from index 0, it ends at 2 and
        // the next page starts at 30.
        int i = CurrentIndex < 0 ? 0 : CurrentIndex;
        int taken = 0;
        while (taken < Count && i >= 0 && i < IDList.Count()) {
            const qint64 id = IDList.ID(i);
            q->IDList.append(int(id));
            ids << IDList.IDText(i);
            CurrentIndex = i;
            ++taken;
            i += Forward ? 1 : -1;
        }
    } else {
        q->IDListReady = false;
        PrepareWorkQuery();
        // The comparison includes BrowseID itself, and the sort direction follows the walk.
        // Without the descending order, a backward page would start at the lowest IDs instead of
        // those next to BrowseID.
        QString w = QStringLiteral("Select ") + idName + QStringLiteral(" from ") + TableName() + QStringLiteral(" where ")
            + idName + (Forward ? QStringLiteral(" >= ") : QStringLiteral(" <= ")) + QString::number(BrowseID);
        const QString range = RangeSQL();
        if (!range.isEmpty())
            w += QStringLiteral(" AND ") + range;
        order = QStringLiteral(" Order By ") + idName + (Forward ? QString() : QStringLiteral(" DESC"));
        w += order;
        WriteTrace(QStringLiteral("Work Query"), w);
        WorkQuery->SetSQLText(w);
        WorkQuery->Open();
        WriteTrace(QStringLiteral("Work Query"), QStringLiteral("Opened"));
        int taken = 0;
        // The page size is kept by ending the loop, not by the statement. BrowseID moves with each
        // row and stays on the last one, which is where the next page starts.
        for (WorkQuery->First(); !WorkQuery->Eof() && taken < Count; WorkQuery->Next()) {
            BrowseID = WorkQuery->Fields(0)->AsInteger();
            ids << QString::number(BrowseID);
            ++taken;
        }
        WorkQuery->Close();
    }
    // The IDs are filled only by the two paged ways, so the whole-view statement, which may
    // already have its WHERE, does not get a second one. A page without IDs returns with the query
    // closed.
    if (!ids.isEmpty())
        sql += QStringLiteral("\rWhere ") + idName + QStringLiteral(" IN (") + ids.join(QStringLiteral(", ")) + QStringLiteral(") ") + order;
    else if (Count != BrowseWholeView)
        return;
    WriteTrace(QStringLiteral("Browse Query"), sql);
    if (q->UsesIDList()) {
        // A walk opens one record at a time; the page statement stays as the text.
        q->SetSQLText(sql);
        return;
    }
    q->SetSQLText(sql);
    q->Open();
    WriteTrace(QStringLiteral("Browse Query"), QStringLiteral("Opened"));
    for (int i = 0; i < q->FieldCount(); ++i) {
        TField* f = q->Fields(i);
        TField* src = FindField(f->FieldName());
        if (!src)
            continue;
        f->SetVisible(src->Visible());
        f->SetDisplayLabel(src->DisplayLabel());
        f->SetDisplayWidth(src->DisplayWidth());
    }
    // Positions are counted only for fields the query really has: if the table shows ID, Name and
    // Note and the query lacks Name, ID gets 0 and Note gets 1. The minimum keeps the index within
    // the query's fields.
    int pos = 0;
    for (int i = 0; i < FieldCount(); ++i)
        if (TField* f = q->FindField(Fields(i)->FieldName()))
            f->SetIndex(std::min(pos++, q->FieldCount() - 1));
    q->TQuery::First();
}

// ------------------------------------------------------------------------- view IDs

void TFilterTable::GetViewIDs(QVariantList& IDs)
{
    // The caller's list is replaced, with at most RecNum() entries. The bookmark is taken first
    // because the walk below moves the table, and it is restored on both the normal and the
    // failing way out.
    IDs.clear();
    const int total = RecNum();
    std::unique_ptr<TFilterBookMarkRec> mark;
    GetFilterBookmark(mark);
    try {
        // A view served from its ID list is read from that list, so the IDs come in view
        // order also when only filters (not the sort flag) put it there.
        const bool fromList = UsesIDList();
        // A server table without an ID list is read through the work query with range and filter
        // as conditions, so the table itself is not walked.
        if (!fromList && IsSQLTable()) {
            QString range, filter;
            GetRangeSQL(range);
            BindFilters(this);
            Filters->GetSQLText(filter);
            QString sql = QStringLiteral("select ") + Fields(0)->FieldName() + QStringLiteral(" from ") + TableName();
            QString where = range;
            if (!filter.isEmpty())
                where = where.isEmpty() ? filter : where + QStringLiteral(" AND ") + filter;
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE \r") + where;
            PrepareWorkQuery();
            WorkQuery->SetSQLText(sql);
            WorkQuery->Open();
            for (WorkQuery->First(); !WorkQuery->Eof() && IDs.count() < total; WorkQuery->Next())
                IDs << WorkQuery->Fields(0)->Value();
            WorkQuery->Close();
        } else {
            for (First(); !Eof() && IDs.count() < total; Next()) {
                // From the ID list the entries are the IDs as text, otherwise they are the first
                // field's values, so a consumer must accept both forms. A position outside the
                // list gives 0, which keeps one entry per record.
                if (fromList)
                    IDs << (CurrentIndex >= 0 && CurrentIndex < IDList.Count() ? QVariant(IDText(CurrentIndex)) : QVariant(0));
                else
                    IDs << Fields(0)->Value();
            }
        }
    } catch (const Exception&) {
        // The position is restored before the exception goes on, so a failed read does not leave
        // the table on another record.
        GotoFilterBookmark(mark.get());
        FreeFilterBookmark(mark);
        throw;
    }
    GotoFilterBookmark(mark.get());
    FreeFilterBookmark(mark);
}

// ------------------------------------------------------------------------- change polling

void TFilterTable::GetChangedRecords(QList<int>& IDs, int& LastChange)
{
    // LastChange goes in as the last change seen and comes out as the newest one read. Zero asks
    // only for the starting point and adds no IDs. With LastChange 7 and change rows 8 and 9 both
    // for record 41, the list gains 41 once and LastChange becomes 9. IDs already in the caller's
    // list stay there. Nothing is done during a scan.
    if (ScanDepth > 0 || !Active() || !ChangeTable)
        return;
    TDataSet* rows = nullptr;
    std::unique_ptr<TQuery> query;
    if (IsSQLTable()) {
        query = std::make_unique<TQuery>();
        query->SetSessionName(SessionName());
        query->SetDatabaseName(DatabaseName());
        if (LastChange == 0) {
            const QString sql = QStringLiteral(" Select Max(") + ChangeFieldName + QStringLiteral(") FROM ") + ChangeTable->TableName();
            WriteTrace(QStringLiteral("Change Query: "), sql);
            query->SetSQLText(sql);
            query->Open();
            LastChange = query->IsEmpty() ? 0 : query->Fields(0)->AsInteger();
            WriteTrace(QStringLiteral("Change Query: "), QStringLiteral("Last Change=") + QString::number(LastChange));
            return;
        }
        // The change number is an integer: the statement carries no outside text.
        query->SetSQLText(QStringLiteral("Select ") + Fields(0)->FieldName() + QStringLiteral(", ") + ChangeFieldName
                          + QStringLiteral(" FROM ") + ChangeTable->TableName() + QStringLiteral(" WHERE ") + ChangeFieldName
                          + QStringLiteral(" > ") + QString::number(LastChange) + QStringLiteral(" ORDER BY ") + ChangeFieldName);
        query->Open();
        rows = query.get();
        rows->First();
    } else {
        // The change rows are sought by their number: order the table by it.
        if (ChangeTable->IndexFieldCount() == 0
            || ChangeTable->IndexFields(0)->FieldName().compare(ChangeFieldName, Qt::CaseInsensitive) != 0)
            ChangeTable->SetIndexFieldNames(ChangeFieldName);
        if (!ChangeTable->Active())
            ChangeTable->Open();
        ChangeTable->Refresh();
        if (LastChange == 0) {
            ChangeTable->Last();
            if (TField* f = ChangeTable->FindField(ChangeFieldName); f && !ChangeTable->IsEmpty())
                LastChange = f->AsInteger();
            return;
        }
        ChangeTable->FindNearest({LastChange});
        rows = ChangeTable;
    }
    TField* number = rows->FindField(ChangeFieldName);
    if (!number || rows->FieldCount() == 0)
        return;
    // The search on a local table can land on the row already seen, which must not be reported
    // again. If that row is gone, the position is on a later change and nothing may be skipped;
    // the server's statement leaves it out itself.
    if (!rows->Eof() && number->AsInteger() == LastChange)
        rows->Next();
    // The changed record's ID: the change row's column named like this table's first
    // field, else its first column.
    TField* idField = FieldCount() > 0 ? rows->FindField(Fields(0)->FieldName()) : nullptr;
    // The change number must not be taken for a record ID, so a match on that same column falls
    // back to the first column.
    if (!idField || idField == number)
        idField = rows->Fields(0);
    for (; !rows->Eof(); rows->Next()) {
        const int id = idField->AsInteger();
        if (!IDs.contains(id))
            IDs.append(id);
        // This ends on the highest number only because the rows come in ascending order, by ORDER
        // BY or by the index set above.
        LastChange = number->AsInteger();
    }
}
