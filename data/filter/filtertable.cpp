// The filtered table: state, opening, the scan, sort keys and keeping the ID list current.
#include "data/filter/filtertable.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filtereval.h"
#include "data/filter/filterquery.h"
#include "platform/core/busyscope.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <set>

std::function<bool()> TerminatingHook;

namespace {

bool Terminating()
{
    if (TerminatingHook)
        return TerminatingHook();
    return QCoreApplication::closingDown();
}

} // namespace

TFilterTable::TFilterTable(QObject* owner)
    : TTable(owner), Filters(std::make_unique<TFilterList>()), RangeFilters(std::make_unique<TFilterList>())
{
    RangeFilters->IsRangeList = true;
    Filters->BindDataSet(this);
    RangeFilters->BindDataSet(this);
    TDataSet::BeforeOpen = [this](TDataSet* DataSet) { OwnBeforeOpen(DataSet); };
}

TFilterTable::~TFilterTable()
{
    if (BrowseQuery)
        delete BrowseQuery;
    BrowseQuery = nullptr;
    // The filter lists hold pointers to this table's fields; unbind before they go.
    Filters->BindDataSet(nullptr);
    RangeFilters->BindDataSet(nullptr);
}

// ------------------------------------------------------------------------- basics

bool TFilterTable::IsSQLTable() const
{
    try {
        TDatabase* db = Database();
        return db && db->IsSQLBased();
    } catch (const Exception& e) {
        // A table whose database is not known yet is no SQL table; opening it reports
        // the missing database.
        TraceIgnored(QStringLiteral("Filter Table"), e);
        return false;
    }
}

bool TFilterTable::IndexBypassed()
{
    return IsSQL;
}

QString TFilterTable::IndexName() const
{
    if (IsSQL)
        return m_indexName;
    return TTable::IndexName();
}

void TFilterTable::SetIndexName(const QString& Name)
{
    m_indexName = Name;
    if (!IndexBypassed())
        TTable::SetIndexName(Name);
}

TFilterList* TFilterTable::BypassRangeFilters()
{
    if (!IndexBypassed() || m_indexName.isEmpty() || RangeFilters->Count() == 0)
        return nullptr;
    return RangeFilters.get();
}

QString TFilterTable::OrigValue(const QString& FieldName) const
{
    if (!OrigValues)
        return QString();
    for (const QString& line : *OrigValues) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(FieldName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TFilterTable::BindFilters(TDataSet* DataSet)
{
    Filters->BindDataSet(DataSet);
    RangeFilters->BindDataSet(DataSet);
}

bool TFilterTable::UsesIDList()
{
    if (m_sortOrFilter)
        return true;
    return !BlockScanning && Filters->HasFilters();
}

void TFilterTable::TagViewFields()
{
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        f->SetTag(f->Tag() & ~3);
    }
    for (const QString& name : Sorts)
        if (TField* f = FindField(name))
            f->SetTag(f->Tag() | 1);
    Filters->TagFilterFields();
}

void TFilterTable::FindIDField()
{
    IDField = nullptr;
    if (!IDFieldName.isEmpty())
        IDField = FindField(IDFieldName);
    if (!IDField && FieldCount() > 0)
        IDField = Fields(0);
}

bool TFilterTable::IDIsInteger(TField* Field) const
{
    if (!Field)
        return false;
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------------- opening

void TFilterTable::OwnBeforeOpen(TDataSet* DataSet)
{
    if (BeforeOpen)
        BeforeOpen(DataSet);
    ApplyTranslations();
}

void TFilterTable::ApplyTranslations()
{
    for (const QString& entry : Translations) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        TField* f = FindField(entry.left(eq));
        if (!f)
            continue;
        QString text = entry.mid(eq + 1);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QStringList lines = text.split(QLatin1Char('\n'));
        f->LookupList().Clear();
        for (int i = 0; i < lines.count(); ++i)
            f->LookupList().Add(i, lines[i]);
        f->SetLookupCache(true);
        f->SetAlignment(taLeftJustify);
    }
}

void TFilterTable::SetActive(bool Value)
{
    BrowseID = 0;
    if (Value != Active()) {
        if (FieldCount() == 0)
            RecreateFieldsFromDefs(this);
        if (Value && IndexBypassed())
            TTable::SetIndexName(QString());
        if (Value)
            TTable::Open();
        else
            TTable::Close();
    }
    ClearCountCache();
    m_dormant = false;
    ScanTime = 0;
    m_keyPlanSource = nullptr;
    if (!IDList.IsEmpty())
        ClearIDList();
    if (!Active()) {
        WasOpened = false;
        return;
    }
    PrepareOpenedView();
    BindFilters(this);
    if (!BlockScanning && UsesIDList() && AutoScan)
        ScanTable();
    WasOpened = true;
}

void TFilterTable::SetDormant(bool Value)
{
    if (!WasOpened) {
        m_dormant = false;
        return;
    }
    if (Value == Active()) {
        if (FieldCount() == 0)
            RecreateFieldsFromDefs(this);
        if (Value)
            TTable::Close();
        else
            TTable::Open();
    }
    m_dormant = Value;
    m_keyPlanSource = nullptr;
    if (!Active())
        return;
    PrepareOpenedView();
}

void TFilterTable::PrepareOpenedView()
{
    BindFilters(this);
    TagViewFields();
    FindIDField();
    if (m_rangeActive)
        SetRangeActive(true);
}

void TFilterTable::SetSortOrFilter(bool Value)
{
    m_sortOrFilter = Value;
    if (Active()) {
        if (Value || Filters->HasHookFilters())
            ScanTable();
        else if (m_rangeActive)
            SetRangeActive(true);
        else
            TTable::CancelRange();
    }
    if (OnSortorFilter)
        OnSortorFilter(this);
}

void TFilterTable::Reapply()
{
    if (!Active())
        return;
    TTable::Refresh();
    BindFilters(this);
    SetRangeActive(!RangeList.isEmpty());
    SetSortOrFilter(!Sorts.isEmpty() || Filters->HasFilters());
}

void TFilterTable::SetUseOrigValues(bool Value)
{
    m_useOrigValues = Value;
    if (Value && !OrigValues)
        OrigValues = std::make_unique<QStringList>();
    if (!Value)
        OrigValues.reset();
}

void TFilterTable::SaveOrigValues()
{
    if (!OrigValues)
        return;
    OrigValues->clear();
    for (int i = 0; i < FieldCount(); ++i)
        OrigValues->append(Fields(i)->FieldName() + QLatin1Char('=') + FieldValueText(Fields(i)));
}

void TFilterTable::ClearOrigValues()
{
    if (OrigValues)
        OrigValues->clear();
}

// ------------------------------------------------------------------------- view helpers

bool TFilterTable::HasFieldFilter(const QString& FieldName)
{
    int index;
    return Filters->IndexOfField(FieldName, index);
}

void TFilterTable::DeleteFieldFilter(const QString& FieldName)
{
    Filters->DeleteField(FieldName);
}

bool TFilterTable::IsSortField(const QString& FieldName) const
{
    return Sorts.contains(FieldName, Qt::CaseInsensitive);
}

void TFilterTable::DeleteSortField(const QString& FieldName)
{
    for (int i = Sorts.count() - 1; i >= 0; --i)
        if (Sorts[i].compare(FieldName, Qt::CaseInsensitive) == 0)
            Sorts.removeAt(i);
}

void TFilterTable::SetTitle(const QString& Text)
{
    TitleLines = QStringList{Text};
}

QString TFilterTable::GetTitle() const
{
    return TitleLines.isEmpty() ? QString() : TitleLines.first();
}

bool TFilterTable::ViewChanged() const
{
    return FiltersChanged || SortsChanged || FieldsChanged || RangeChanged || TitleChanged;
}

void TFilterTable::SetViewChanged(bool Value)
{
    FiltersChanged = SortsChanged = FieldsChanged = RangeChanged = TitleChanged = Value;
}

void RecreateFieldsFromDefs(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    DataSet->DestroyFields();
    DataSet->FieldDefs().Update();
    DataSet->CreateFieldsFromDefs();
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (DataSet->Fields(i)->DataType() == ftFloat)
            DataSet->Fields(i)->SetPrecision(2);
}

bool HasFieldUseMark(const TField* Field)
{
    return Field && (Field->Tag() & 0xF) != 0;
}

// ------------------------------------------------------------------------- keys

void TFilterTable::PrepareKeyPlan(TDataSet* Source)
{
    m_keyPlan.clear();
    SortFields.assign(size_t(Sorts.count()), nullptr);
    for (int i = 0; i < Sorts.count(); ++i) {
        TField* f = Source->FindField(Sorts[i]);
        if (!f)
            continue;
        SortFields[size_t(i)] = f;
        const bool dateText = DateFields.contains(f->FieldName(), Qt::CaseInsensitive);
        m_keyPlan.push_back({f, int(ZorvTables().GetFieldType(f)), dateText});
    }
    m_keyPlanID = SourceIDField(Source);
    // The ID decides between equal sort values, unless it is the last sort field.
    m_keyPlanWithID = !Sorts.isEmpty() && m_keyPlanID
        && !(!m_keyPlan.empty() && SortFields.back() == m_keyPlanID);
    if (m_keyPlanWithID && m_keyPlanID)
        m_keyPlan.push_back({m_keyPlanID, int(ZorvTables().GetFieldType(m_keyPlanID)), false});
    m_keyPlanIndexes.clear();
    for (const KeyPart& part : m_keyPlan)
        m_keyPlanIndexes.push_back(part.field->Index());
    m_keyPlanSorts = Sorts;
    m_keyPlanDates = DateFields;
    m_keyPlanMadeFor = Source;
    m_keyPlanSource = Source;
}

bool TFilterTable::KeyPlanHolds(TDataSet* Source) const
{
    if (Source != this || m_keyPlanMadeFor != this || m_keyPlanID != IDField || m_keyPlanSorts != Sorts
        || m_keyPlanDates != DateFields || SortFields.size() != size_t(Sorts.count()))
        return false;
    // Each field is compared by address at its place before it is read, so a field that
    // went away is never touched.
    const int fields = FieldCount();
    for (size_t i = 0; i < m_keyPlan.size(); ++i) {
        const int at = m_keyPlanIndexes[i];
        if (at < 0 || at >= fields || Fields(at) != m_keyPlan[i].field)
            return false;
    }
    for (size_t i = 0; i < SortFields.size(); ++i) {
        const QString& name = Sorts[qsizetype(i)];
        if (TField* f = SortFields[i]; f ? f->FieldName().compare(name, Qt::CaseInsensitive) != 0 : FindField(name) != nullptr)
            return false;
    }
    return true;
}

void TFilterTable::EnsureKeyPlan(TDataSet* Source)
{
    // Looking the sort fields up by name and their kinds up in the registry costs more
    // than applying a few changed records: the plan is kept between calls while it holds.
    if (KeyPlanHolds(Source))
        m_keyPlanSource = Source;
    else
        PrepareKeyPlan(Source);
}

TField* TFilterTable::SourceIDField(TDataSet* Source)
{
    if (Source == this)
        return IDField;
    if (!IDField)
        return Source->FieldCount() > 0 ? Source->Fields(0) : nullptr;
    return Source->FindField(IDField->FieldName());
}

void TFilterTable::FieldKey(TField* Field, QByteArray& Key)
{
    if (!Field)
        return;
    const int kind = int(ZorvTables().GetFieldType(Field));
    AppendPartKey({Field, kind, kind == ftString && DateFields.contains(Field->FieldName(), Qt::CaseInsensitive)}, Key);
}

void TFilterTable::AppendPartKey(const KeyPart& Part, QByteArray& Key)
{
    TField* Field = Part.field;
    switch (Part.kind) {
    case ftString: {
        const QString text = Field->DisplayText();
        if (Part.dateText && !text.isEmpty() && text.at(0).isDigit()) {
            TDateTime d = 0;
            TryStrToDateTime(text, d);
            FilterKeys::AppendNumber(Key, d);
        } else {
            FilterKeys::AppendText(Key, text);
        }
        break;
    }
    case ftSmallint:
        FilterKeys::AppendFlag(Key, Field->AsInteger() != 0);
        break;
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftAutoInc:
    case ftLargeint:
        FilterKeys::AppendInteger(Key, Field->IsNull() ? 0 : Field->AsLargeInt());
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        FilterKeys::AppendNumber(Key, Field->AsFloat());
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        FilterKeys::AppendNumber(Key, Field->IsNull() ? 0 : Field->AsDateTime());
        break;
    default:
        break;
    }
}

QByteArray TFilterTable::BuildRecordKey(TDataSet* Source)
{
    QByteArray key;
    BuildRecordKeyInto(Source, key);
    return key;
}

void TFilterTable::BuildRecordKeyInto(TDataSet* Source, QByteArray& key)
{
    if (m_keyPlanSource != Source)
        PrepareKeyPlan(Source);
    key.resize(0); // keeps the buffer
    if (!Sorts.isEmpty()) {
        for (const KeyPart& part : m_keyPlan)
            AppendPartKey(part, key);
        return;
    }
    TField* id = m_keyPlanID;
    if (Source != this) {
        if (id && IDIsInteger(id)) {
            FilterKeys::AppendInteger(key, id->AsLargeInt());
            return;
        }
        for (int i = 0; i < IndexFieldCount(); ++i)
            FieldKey(Source->FindField(IndexFields(i)->FieldName()), key);
        return;
    }
    if (FieldCount() > 0 && IDIsInteger(Fields(0)))
        FilterKeys::AppendInteger(key, Fields(0)->AsLargeInt());
    else
        FilterKeys::AppendInteger(key, TTable::RecNo());
    return;
}

bool TFilterTable::AddToIDList(TDataSet* Source, bool Sorted)
{
    TField* idf = SourceIDField(Source);
    try {
        // One key buffer for every record of a scan: no allocation per record.
        QByteArray& key = m_keyBuffer;
        BuildRecordKeyInto(Source, key);
        if (IDIsInteger(idf)) {
            if (IDBufferSize == -1)
                IDBufferSize = 0;
            const qint64 id = idf->AsLargeInt();
            if (Sorted)
                IDList.Insert(key, id);
            else
                IDList.Append(key, id);
            return true;
        }
        if (IDBufferSize <= 0) {
            int size = 0;
            for (int i = 0; i < IndexFieldCount(); ++i) {
                const TFieldType t = IndexFields(i)->DataType();
                size += (t >= ftFloat && t <= ftDateTime) ? 32 : IndexFields(i)->Size() + 1;
            }
            IDBufferSize = std::max(size, 1);
        }
        QString text;
        if (IndexFieldCount() <= 1) {
            text = idf ? idf->AsString() : QString();
        } else {
            QStringList parts;
            for (int i = 0; i < IndexFieldCount(); ++i) {
                TField* f = Source->FindField(IndexFields(i)->FieldName());
                parts << (f ? f->DisplayText() : QString());
            }
            text = parts.join(QLatin1Char('\r'));
        }
        if (Sorted)
            IDList.InsertText(key, text);
        else
            IDList.AppendText(key, text);
        return true;
    } catch (const Exception& e) {
        // One record whose key cannot be built must not stop the view; it is counted in
        // SkippedRecords for the user and traced.
        ++SkippedRecords;
        TraceIgnored(QStringLiteral("ID List: Record not added: ") + (idf ? idf->AsString() : QString()), e);
        return false;
    }
}

QString TFilterTable::IDText(int Index)
{
    if (IDField) {
        const TFieldType t = IDField->DataType();
        const bool text = t == ftString || (t >= ftFloat && t <= ftCurrency) || (t >= ftDate && t <= ftDateTime)
            || t == ftFixedChar || t == ftWideString;
        if (!text && !IDIsInteger(IDField))
            throw Exception(QStringLiteral("Invalid ID Field - Illegal field type for IDField."));
    }
    return IDList.IDText(Index);
}

void TFilterTable::ClearIDList()
{
    TTable::DropReadAhead();
    IDList.Clear();
    IDBufferSize = -1;
    CurrentIndex = -1;
}

// ------------------------------------------------------------------------- scan

bool TFilterTable::RecordPassesView(TDataSet* Source)
{
    if (Filters->Count() > 0 || Filters->HasFilters())
        if (!Filters->MatchesRecord())
            return false;
    if (RangeFilters->Count() > 0 && !RangeFilters->MatchesRecord())
        return false;
    Q_UNUSED(Source);
    return true;
}

void TFilterTable::ScanRows(TDataSet* Source, int Total)
{
    const bool hasFilters = Filters->HasFilters();
    m_keyPlanSource = nullptr;
    IDList.Reserve(Total);
    // The engine's own walk (qualified), not the view's: Source may be this table.
    Source->TDataSet::First();
    while (!Source->TDataSet::Eof()) {
        ++ScanCount;
        if (OnPercentChange)
            OnPercentChange(this);
        if (!hasFilters || Filters->MatchesRecord())
            AddToIDList(Source, false);
        if (Terminating()) {
            // Stop here and let the normal shutdown run; the view is left partial.
            WriteTrace(QStringLiteral("Scan"), QStringLiteral("Scan stopped: application terminating"));
            break;
        }
        Source->TDataSet::Next();
    }
}

void TFilterTable::ScanTable()
{
    TTable::DropReadAhead();
    if (ScanDepth >= 1) {
        WriteTrace(QStringLiteral("Collision"), QStringLiteral("Table scan requested while scanning in progress"));
        return;
    }
    Scanning = true;
    TBusyScope busy(Owner(), BusyDisableOwner);

    ClearIDList();
    SkippedRecords = 0;
    BindFilters(this);
    TagViewFields();
    const int countBefore = CachedCount;
    ClearCountCache();
    std::unique_ptr<TFilterQuery> query;
    bool controlsDisabled = false;
    auto finish = [&] {
        BindFilters(this);
        query.reset();
        m_keyPlanSource = nullptr;
        if (OnPercentChange)
            OnPercentChange(this);
        if (OnPercentStop)
            OnPercentStop(this);
        ScanDepth = 0;
        if (AfterScan)
            AfterScan(this);
        Scanning = false;
        busy.End();
        if (OnSortorFilter)
            OnSortorFilter(this);
        if (controlsDisabled)
            EnableControls();
    };

    try {
        const bool sql = IsSQLTable();
        // A local view read straight from the engine walks every record of its range and
        // counts them on the way: no count is taken before (-1: not known yet).
        const bool walkCounts = !sql && !m_rangeActive && !TTable::RangeActive() && RangeFilters->Count() == 0
            && CanScanByQuery();
        // A server's view read through the row reader gets only the rows the server's
        // filter keeps, and nothing of the scan needs the table's count: it is not taken
        // before the rows (the status line takes it after the list's first paint).
        const bool serverReads = sql && CanScanByQuery();
        int n = -1;
        if (walkCounts)
            TTable::Refresh();   // as the count refreshes the table before it counts
        else if (!serverReads)
            n = CountRecords();
        if (BeforeScan)
            BeforeScan(this);
        ScanDepth = 1;
        if (sql) {
            query = std::make_unique<TFilterQuery>();
            query->SetDatabaseName(DatabaseName());
            query->SetSessionName(SessionName());
            query->SetRequestLive(false);
            query->FilterTable = this;
        }
        if (ChangeTable)
            ReadLastChange();
        auto beginProgress = [&] {
            DisableControls();
            controlsDisabled = true;
            ScanCount = 0;
            if (OnPercentStart)
                OnPercentStart(this);
            if (OnPercentChange)
                OnPercentChange(this);
        };
        if (walkCounts) {
            // The progress starts with the first record, as it starts only for a range that
            // has records.
            bool complete = false;
            ScanCount = 0;
            if (ScanByReader(countBefore, QString(), beginProgress, &complete)) {
                if (complete) {
                    CachedCount = ScanCount;
                    CountTime = Now();
                }
                if (ScanCount > 0) {
                    IDList.Sort();
                    ScanTime = Now();
                }
                n = 0;
            } else {
                n = CountRecords();
            }
        }
        bool readerTried = false;
        if (serverReads && CanScanByQuery()) {
            // The server tests the filter; the rows come straight from the driver. The
            // progress starts with the first row. When none came, the count tells an empty
            // table, which leaves the view unscanned as before, from a filter that keeps
            // none of its records.
            QString serverFilter;
            Filters->GetSQLText(serverFilter);
            ScanCount = 0;
            readerTried = true;
            if (ScanByReader(0, serverFilter, beginProgress, nullptr, true)) {
                if (ScanCount > 0 || CountRecords() != 0) {
                    IDList.Sort();
                    ScanTime = Now();
                }
                n = 0;
            }
        }
        if (n < 0)
            n = CountRecords();
        if (n != 0) {
            beginProgress();
            QString serverFilter;
            if (sql)
                Filters->GetSQLText(serverFilter);
            if (sql && !readerTried && CanScanByQuery() && ScanByReader(n, serverFilter, {}, nullptr, true)) {
                // The server tests the filter; the rows come straight from the driver.
            } else if (sql) {
                BuildScanQuery(query.get(), QString(), serverFilter);
                query->Open();
                BindFilters(query.get());
                Filters->TagFilterFields();
                WriteTrace(QStringLiteral("Filter Query"),
                           QStringLiteral("RecordCount=%1, PFilters.count=%2").arg(query->RecordCount()).arg(Filters->Count()));
                ScanRows(query.get(), query->RecordCount());
            } else {
                if (m_rangeActive)
                    SetRangeActive(true);
                if (CanScanByQuery() && ScanByReader(n)) {
                    // Read straight from the engine.
                } else if (CanScanByQuery()) {
                    // The same rows and values as walking the table, read in one pass
                    // with only the columns the view needs.
                    query = std::make_unique<TFilterQuery>();
                    query->SetDatabaseName(DatabaseName());
                    query->SetSessionName(SessionName());
                    query->FilterTable = this;
                    BuildScanQuery(query.get(), QString(), LocalPrefilterSQL());
                    query->Open();
                    BindFilters(query.get());
                    Filters->TagFilterFields();
                    ScanRows(query.get(), query->RecordCount());
                } else {
                    ScanRows(this, n);
                }
            }
            IDList.Sort();
            ScanTime = Now();
        }
    } catch (const Exception& e) {
        // finish() runs handlers of the owner, which may raise in turn: it runs here and
        // not from a destructor, so their error replaces this one instead of ending the
        // program.
        WriteTrace(QStringLiteral("Database Error"), e.Message());
        finish();
        throw;
    }
    finish();
}

bool TFilterTable::CanScanByQuery()
{
    // An engine range or a master restriction lives only on the table's own cursor, and
    // fields with their own text or calculation exist only on the table (a Yes/No field
    // whose text only shows its value is read by the value on both ways).
    if (TTable::RangeActive() || MasterSource())
        return false;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        if (!(f->Tag() & 3) && f != IDField)
            continue;
        if (f->Calculated() || f->Lookup() || f->LookupCache() || (f->OnGetText && !ShowsYesNoValue(f)))
            return false;
    }
    return true;
}

void TFilterTable::ReadLastChange()
{
    if (IsSQLTable()) {
        LastChange = ReadIntegerSQL(QStringLiteral("Select MAX(") + ChangeFieldName + QStringLiteral(") from ")
                                    + ChangeTable->TableName());
        return;
    }
    if (!ChangeTable->Active())
        ChangeTable->Open();
    ChangeTable->Refresh();
    ChangeTable->Last();
    if (TField* f = ChangeTable->FindField(ChangeFieldName))
        LastChange = f->AsInteger();
}

// ------------------------------------------------------------------------- keeping current

bool TFilterTable::RefreshView()
{
    BindFilters(this);
    const bool used = UsesIDList();
    TTable::Refresh();
    BindFilters(this);
    // The extra-filter list may have changed: a view whose use of the ID list changed
    // is scanned again, as is one that uses it and was never scanned.
    if ((used && ScanTime == 0) || used != UsesIDList()) {
        SetSortOrFilter(true);
        return true;
    }
    return false;
}

bool TFilterTable::ApplyChangedRecords(const QList<int>& IDs)
{
    // Records read ahead may be older than the change.
    TTable::DropReadAhead();
    BindFilters(this);
    if (!UsesIDList()) {
        TTable::Refresh();
        return true;
    }
    if (IDs.isEmpty())
        return false;
    // Text IDs, and views restricted by an engine range or a master, take the
    // record-by-record way through the table's own cursor.
    if (IDList.HasTextIDs() || !IDIsInteger(IDField) || TTable::RangeActive() || MasterSource()) {
        bool changed = false;
        for (int id : IDs)
            changed = RefreshRecord(id) || changed;
        return changed;
    }
    // Integer IDs: drop all changed entries in one pass, read the changed records with
    // one statement, and merge those that pass back in one pass. The table's own position is
    // not touched, so nothing needs restoring.
    bool changed = false;
    {
        // However the read ends, the filters are bound to this table again.
        const auto rebind = qScopeGuard([this] {
            BindFilters(this);
            m_keyPlanSource = nullptr;
        });
        // Per-record trace lines cost more than the update itself: only when tracing.
        const bool tracing = IsTracing();
        std::vector<qint64> ids(IDs.begin(), IDs.end());
        std::vector<std::pair<QByteArray, qint64>> add;
        std::set<qint64> found;
        // A local database hands the rows straight over; a query opens a statement,
        // field definitions and a value per column, which costs more than the update itself.
        if (!ReadChangedByReader(ids, add, found)) {
            add.clear();
            found.clear();
            ReadChangedByQuery(ids, add, found);
        }
        if (tracing)
            for (qint64 id : ids)
                WriteTrace(QStringLiteral("Refresh Record: ") + QString::number(id),
                           QStringLiteral("Found: ") + (found.count(id) ? QStringLiteral("true") : QStringLiteral("false")));
        // What follows touches only the ID list: the filters are bound again when the
        // scope ends. Only now that the changed records were read do their old entries
        // go: a failed read leaves the view as it was.
        changed = IDList.RemoveIDs(ids) > 0;
        if (!add.empty()) {
            IDList.InsertSorted(std::move(add));
            changed = true;
        }
    }
    SetRangeApplied(true);
    return changed;
}

void TFilterTable::ReadChangedByQuery(const std::vector<qint64>& ids, std::vector<std::pair<QByteArray, qint64>>& add,
                                      std::set<qint64>& found)
{
    {
        const bool tracing = IsTracing();
        QStringList idTexts;
        for (qint64 id : ids)
            idTexts << QString::number(id);
        TFilterQuery q;
        q.SetDatabaseName(DatabaseName());
        q.SetSessionName(SessionName());
        q.FilterTable = this;
        QString extra;
        for (int i = 0; i < RangeFilters->Count(); ++i)
            extra += RangeFilters->GetItem(i)->FieldName + QLatin1Char('\n');
        bool needsCalc = false;
        const QString columns = BuildScanFieldList(this, extra, needsCalc);
        q.SetSQLText(QStringLiteral("Select ") + columns + QStringLiteral(" from ") + TableName()
                     + QStringLiteral(" where ") + IDField->FieldName() + QStringLiteral(" IN (")
                     + idTexts.join(QStringLiteral(", ")) + QLatin1Char(')'));
        if (needsCalc) {
            q.FieldDefs().Update();
            q.CreateFieldsFromDefs();
            q.SetAutoCalcFields(true);
            if (IDataSetServices* services = DataSetServices(&q))
                services->QueryOpening(TableName(), &q);
        }
        q.Open();
        BindFilters(&q);
        m_keyPlanSource = nullptr;
        TField* qid = q.FindField(IDField->FieldName());
        for (q.TQuery::First(); !q.Eof(); q.TQuery::Next()) {
            found.insert(qid->AsLargeInt());
            if (!RecordPassesView(&q))
                continue;
            add.push_back({BuildRecordKey(&q), qid->AsLargeInt()});
            if (tracing)
                WriteTrace(QStringLiteral("Add Filtered"), qid->AsString());
        }
    }
}

bool TFilterTable::RefreshRecord(int ID)
{
    // Records read ahead may be older than the change.
    TTable::DropReadAhead();
    if (!UsesIDList())
        return false;
    bool result = false;
    TBookmark mark;
    const auto restore = qScopeGuard([this, &mark] { RestoreRangeAndPosition(mark); });
    if (!IsSQLTable())
        TTable::Refresh();
    mark = TTable::GetBookmark();
    // Remove the record's entry whatever kind of ID the list holds, so a record that
    // is added back is never listed twice.
    const int at = IDList.HasTextIDs() ? IDList.IndexOfIDText(QString::number(ID)) : IDList.IndexOfID(ID);
    const bool found = FindKeyInView(QString::number(ID));
    if (at >= 0) {
        IDList.Delete(at);
        result = true;
    }
    WriteTrace(QStringLiteral("Refresh Record: ") + QString::number(ID),
               QStringLiteral("Found: ") + (found ? QStringLiteral("true") : QStringLiteral("false")));
    BindFilters(this);
    if (found && (!Filters->HasFilters() || Filters->MatchesRecord())) {
        m_keyPlanSource = nullptr;
        if (AddToIDList(this, true)) {
            WriteTrace(QStringLiteral("Add Filtered"), QString::number(ID));
            result = true;
        }
    }
    return result;
}

void TFilterTable::RestoreRangeAndPosition(const TBookmark& Mark)
{
    // Runs after the list was brought up to date, also while an error unwinds: the range
    // and the position are comfort for the user, and failing here would hide the result
    // (or the error) that matters. Failures are traced.
    try {
        SetRangeApplied(true);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Refresh Record"), e);
    }
    if (Mark.isEmpty())
        return;
    try {
        TTable::GotoBookmark(Mark);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Refresh Record"), e);
    }
}
