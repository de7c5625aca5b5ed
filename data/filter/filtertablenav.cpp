// The filtered table's navigation over its view, positions, keys and search.
#include "data/filter/filtertable.h"

#include "data/filter/filterquery.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/dberrors.h"
#include "platform/db/disablecontrols.h"
#include "platform/db/query.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdlib>

namespace {

// The key value of an ID text for a field: a number for integer fields, so that servers
// that compare strictly by type find it.
QVariant KeyValueFor(TField* Field, const QString& Text)
{
    // Without a field there is no type to convert to, and the text goes through as it is.
    if (!Field)
        return Text;
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBCD: {
        bool ok = false;
        // Text that is not a whole number stays text: " 42 " becomes the number 42, while "4x" or
        // "1.5" is passed on unchanged.
        const qint64 v = Text.trimmed().toLongLong(&ok);
        return ok ? QVariant(v) : QVariant(Text);
    }
    default:
        return Text;
    }
}

} // namespace

// ------------------------------------------------------------------------- walking

void TFilterTable::First()
{
    // The walking methods share three modes, tested in this order: a list of IDs with its position
    // in CurrentIndex, a query mode whose position is BrowseID, and otherwise the cursor of TTable
    // itself.
    BindFilters(this);
    if (Scanning) {
        ScanCount = 0;
        if (OnPercentStart)
            OnPercentStart(this);
    }
    if (UsesIDList()) {
        // -1 stands for "before the first entry" and remains if no listed record can be reached.
        // Dead entries at the front are dropped by the call, so position 0 is then the first live
        // one.
        CurrentIndex = -1;
        if (GotoListPosition(0, 1))
            CurrentIndex = 0;
        return;
    }
    if (m_useQuery) {
        // No query runs here: 0 lies below the IDs Bof accepts as a position, so it marks the
        // start.
        BrowseID = 0;
        CurrentIndex = -1;
        return;
    }
    TTable::First();
}

void TFilterTable::Next()
{
    BindFilters(this);
    if (Scanning) {
        ++ScanCount;
        if (OnPercentChange)
            OnPercentChange(this);
    }
    if (UsesIDList()) {
        const int from = std::max(CurrentIndex, 0);
        // CurrentIndex may go one past the last entry, which is what Eof tests. With two entries
        // and the second one deleted from the table, the step sets 1, the call shrinks the list to
        // one entry, and Eof is true.
        if (from < IDList.Count()) {
            CurrentIndex = from + 1;
            if (CurrentIndex < IDList.Count())
                GotoListPosition(CurrentIndex, 1);
        }
        return;
    }
    if (m_useQuery) {
        // The position simply counts up without asking the server, so it may rest on an ID that no
        // row has. Eof compares it with the highest ID.
        BrowseID = BrowseID <= 0 ? 1 : BrowseID + 1;
        return;
    }
    TTable::Next();
}

void TFilterTable::Prior()
{
    BindFilters(this);
    if (UsesIDList()) {
        // Already before the first entry, so there is nowhere to go. From entry 0 the step below
        // still leads to -1, which makes Bof true while the cursor stays on its record.
        if (CurrentIndex < 0)
            return;
        --CurrentIndex;
        if (CurrentIndex >= 0)
            GotoListPosition(CurrentIndex, -1);
        return;
    }
    if (m_useQuery) {
        BrowseID = std::max(BrowseID - 1, 0);
        return;
    }
    TTable::Prior();
}

// In list mode the result is the signed distance really covered, which may be less than N near
// either end.
int TFilterTable::MoveBy(int N)
{
    BindFilters(this);
    if (UsesIDList()) {
        const int from = std::max(CurrentIndex, 0);
        // Unlike Next, this never stops past the end: from position 7 of 10 entries, a move by 5
        // gives 9 and returns 2.
        CurrentIndex = std::clamp(from + N, 0, std::max(IDList.Count() - 1, 0));
        if (!IDList.IsEmpty())
            GotoListPosition(CurrentIndex, N < 0 ? -1 : 1);
        ScanCount = CurrentIndex;
        return CurrentIndex - from;
    }
    if (m_useQuery) {
        if (!IDField)
            return 0;
        PrepareWorkQuery();
        QString sql = QStringLiteral("Select ") + IDField->FieldName() + QStringLiteral(" from ") + TableName()
            + QStringLiteral(" where ") + IDField->FieldName() + QStringLiteral(" <= ") + QString::number(BrowseID);
        const QString range = RangeSQL();
        if (!range.isEmpty())
            sql += QStringLiteral(" AND ") + range;
        sql += QStringLiteral(" Order By ") + IDField->FieldName() + QStringLiteral(" DESC");
        WorkQuery->SetSQLText(sql);
        WorkQuery->Open();
        const int skip = std::abs(N);
        WorkQuery->First();
        const int moved = WorkQuery->MoveBy(skip);
        if (!WorkQuery->IsEmpty()) {
            BrowseID = WorkQuery->Fields(0)->AsInteger();
            // Running off the end of the descending result means no lower ID is left; 0 then makes
            // Bof true.
            if (WorkQuery->Eof())
                BrowseID = 0;
        }
        BrowseID = std::max(BrowseID, 0);
        WorkQuery->Close();
        return -moved;
    }
    const int moved = TTable::MoveBy(N);
    ScanCount = 0;
    return moved;
}

void TFilterTable::Last()
{
    BindFilters(this);
    if (UsesIDList()) {
        // An empty list gives -1, which the next test keeps away from GotoListPosition.
        CurrentIndex = IDList.Count() - 1;
        if (CurrentIndex >= 0 && GotoListPosition(CurrentIndex, -1))
            CurrentIndex = std::min(CurrentIndex, IDList.Count() - 1);
        return;
    }
    if (m_useQuery) {
        BrowseID = GetMaxID();
        return;
    }
    TTable::Last();
}

// For an empty list both Bof and Eof are true, so a loop over the view ends at once.
bool TFilterTable::Bof()
{
    if (UsesIDList())
        return CurrentIndex < 0 || IDList.IsEmpty();
    if (m_useQuery)
        return BrowseID < 1;
    return TTable::Bof();
}

// This test has a side effect: the first time it is true during a scan it reports the stop and
// ends the scan, so later calls do not report again. Scanning is still true while the handler
// runs.
bool TFilterTable::Eof()
{
    bool result;
    if (UsesIDList())
        result = CurrentIndex >= IDList.Count() || IDList.IsEmpty();
    else if (m_useQuery)
        result = BrowseID >= GetMaxID();
    else
        result = TTable::Eof();
    if (result && Scanning && OnPercentStop) {
        OnPercentStop(this);
        Scanning = false;
    }
    return result;
}

// During a block scan the list is not used for the count, and the records are counted instead.
int TFilterTable::RecNum()
{
    if (UsesIDList() && !BlockScanning)
        return IDList.Count();
    return CountRecords();
}

// In list mode the number starts at 1, and 0 means before the first entry.
int TFilterTable::ViewRecNo()
{
    if (UsesIDList())
        return CurrentIndex + 1;
    return RecNo();
}

// ------------------------------------------------------------------------- positions

void TFilterTable::BeginReadAhead(int Window)
{
    // Calls may be nested. The outermost one sets the window, at least 1, and the window of an
    // inner call is ignored.
    if (m_readAheadDepth++ == 0)
        m_readAheadWindow = std::max(Window, 1);
}

// The rows read ahead are dropped when the outermost block ends. A surplus call does nothing, as
// the depth never falls below zero.
void TFilterTable::EndReadAhead()
{
    if (m_readAheadDepth > 0 && --m_readAheadDepth == 0)
        TTable::DropReadAhead();
}

// Does nothing if the record is already held; otherwise it requests a block of neighbouring IDs in
// list order, so that the searches that follow can be served together.
void TFilterTable::ReadAheadFrom(int N)
{
    // Integer IDs on the key FindKeyInView searches directly; other views read record by
    // record.
    if (IDBufferSize != 0 || !TTable::IndexName().isEmpty() || IndexFieldCount() != 1)
        return;
    const qint64 id = IDList.ID(N);
    if (TTable::ReadAheadHas(id))
        return;
    // The block starts two entries early to cover a short step back. For N 10 and a window of 50
    // it takes entries 8 to 57, if the list is that long.
    const int from = std::max(N - 2, 0);
    const int to = std::min(from + m_readAheadWindow, IDList.Count());
    std::vector<qint64> ids;
    ids.reserve(size_t(to - from));
    for (int i = from; i < to; ++i)
        ids.push_back(IDList.ID(i));
    TTable::ReadAheadKeys(ids);
}

// Moves the cursor to the record of entry N and drops entries whose record cannot be found in the
// view. The list may be shorter afterwards, so callers must compare their position with the new
// count.
bool TFilterTable::GotoListPosition(int N, int Direction)
{
    if (!Active())
        return false;
    while (!IDList.IsEmpty()) {
        // Repeated on each pass because a deletion may have left N past the end.
        N = std::clamp(N, 0, IDList.Count() - 1);
        const QString id = IDText(N);
        // In query mode the entry is accepted without moving the table's cursor.
        if (m_useQuery)
            return true;
        if (m_readAheadDepth > 0)
            ReadAheadFrom(N);
        if (IsTracing())
            WriteTrace(QStringLiteral("SortPosition ") + QString::number(N), id);
        // A search that fails with an error raises it: it proves nothing about the record,
        // so the entry stays (a locked database must not empty the view).
        if (FindKeyInView(id))
            return true;
        // The record was deleted or no longer passes the view: it leaves the list now.
        IDList.Delete(N);
        if (IDList.IsEmpty())
            return false;
        // After a deletion the following entry has moved into place N, so going forward needs no
        // step. Going backward has to step down, except at 0, where the new first entry is tried.
        if (Direction < 0 && N > 0)
            --N;
    }
    return false;
}

// Searches by the primary key whatever index the view uses, then puts that index back. A record
// that exists but fails the filters counts as not found, which makes GotoListPosition remove its
// entry.
bool TFilterTable::FindKeyInView(const QString& KeyText)
{
    bool found = false;
    const QString savedIndex = TTable::IndexName();
    const QString savedFields = TTable::IndexFieldNames();
    // An empty index name selects the primary key. The switch is skipped when the table already
    // stands on a single-field key without a named index.
    if (!savedIndex.isEmpty() || IndexFieldCount() != 1) {
        TTable::SetIndexName(QString());
        RangeApplied = false;
        const auto restoreIndex = [&] {
            if (!savedIndex.isEmpty())
                TTable::SetIndexName(savedIndex);
            else if (!savedFields.isEmpty())
                TTable::SetIndexFieldNames(savedFields);
        };
        try {
            // The count is asked again because it now describes the primary key, not the index of
            // the view.
            if (IndexFieldCount() == 1)
                found = TTable::FindKey({KeyValueFor(IndexFields(0), KeyText)});
            else
                found = FindByKeyText(KeyText);
        } catch (const Exception&) {
            // The view keeps its index; the error goes to the caller, never "not found".
            restoreIndex();
            throw;
        }
        // The bookmark is taken before the index changes back, as that may move the cursor. The
        // jump below is made only if the first field no longer shows the wanted key.
        const TBookmark mark = found ? TTable::GetBookmark() : TBookmark();
        restoreIndex();
        if (found && FieldCount() > 0 && Fields(0)->AsString().compare(KeyText, Qt::CaseInsensitive) != 0)
            TTable::GotoBookmark(mark);
    } else {
        found = TTable::FindKey({KeyValueFor(IndexFields(0), KeyText)});
    }
    if (!found)
        return false;
    BindFilters(this);
    // The key search ignores the filters of the view, so the record just reached is tested here,
    // first against the filters and then against those of the range.
    if (Filters->Count() > 0 && !Filters->MatchesRecord())
        return false;
    if (RangeFilters->Count() > 0 && !RangeFilters->MatchesRecord())
        return false;
    return true;
}

// A key of several fields comes as one text with its parts separated by carriage returns. For an
// integer and a string field, "12" and "A" joined that way become the values 12 and "A". Missing
// parts give a shorter key, and surplus ones are ignored.
bool TFilterTable::FindByKeyText(const QString& KeyText)
{
    const int n = IndexFieldCount();
    if (n <= 1)
        return TTable::FindKey({KeyValueFor(n == 1 ? IndexFields(0) : nullptr, KeyText)});
    const QStringList parts = KeyText.split(QLatin1Char('\r'));
    QVariantList values;
    for (int i = 0; i < n && i < parts.count(); ++i)
        values << KeyValueFor(IndexFields(i), parts[i]);
    return TTable::FindKey(values);
}

// Leaves the table on its primary key, unlike FindKeyInView, which restores the index. Filters are
// not consulted; LocateID adds that test.
bool TFilterTable::FindID(const QVariant& Value)
{
    if (!TTable::IndexName().isEmpty() || !TTable::IndexFieldNames().isEmpty())
        TTable::SetIndexName(QString());
    RangeApplied = false;
    // Read after the switch, so the type of the key value follows the primary key. The ID field
    // stands in when the index reports no fields.
    TField* key = IndexFieldCount() > 0 ? IndexFields(0) : IDField;
    return TTable::FindKey({KeyValueFor(key, Value.toString())});
}

bool TFilterTable::LocateID(const QVariant& Value)
{
    // The controls' refresh may fail: the scope passes its error on, where a scope guard
    // would end the program.
    const TDisableControlsScope controls(this);
    // The present ID must be noted before the search moves the cursor, since it is the way back.
    const QString was = IDField ? IDField->AsString() : QString();
    bool found = FindID(Value);
    BindFilters(this);
    // A record the filters reject counts as not found, and the cursor returns to the former record
    // if its ID was known.
    if (found && Filters->HasFilters() && !Filters->MatchesRecord()) {
        if (!was.isEmpty())
            FindID(was);
        found = false;
    }
    return found;
}

// ------------------------------------------------------------------------- bookmarks

void TFilterTable::GetFilterBookmark(std::unique_ptr<TFilterBookMarkRec>& Rec)
{
    // The position is stored in several forms at once, because GotoFilterBookmark chooses among
    // them by the mode in force when it is called. Whatever Rec owned before is released.
    Rec = std::make_unique<TFilterBookMarkRec>();
    if (Active())
        Rec->Bookmark = TTable::GetBookmark();
    if (IsSQLTable() && IDField) {
        if (IDIsInteger(IDField)) {
            Rec->BrowseID = BrowseID;
        } else if (IDField->DataType() == ftString) {
            // Every index field is kept, however many the index has.
            for (int i = 0; i < IndexFieldCount(); ++i)
                Rec->KeyValues << IndexFields(i)->Value();
        }
    }
    Rec->ListIndex = CurrentIndex;
}

// Leaves the pointer null, which GotoFilterBookmark answers with false.
void TFilterTable::FreeFilterBookmark(std::unique_ptr<TFilterBookMarkRec>& Rec)
{
    Rec.reset();
}

// The forms are tried in a fixed order: list position, browse ID, key values, and last the plain
// bookmark.
bool TFilterTable::GotoFilterBookmark(const TFilterBookMarkRec* Rec)
{
    if (!Rec)
        return false;
    if (UsesIDList()) {
        CurrentIndex = Rec->ListIndex;
        // A stored position before the first entry counts as reached although no record is sought.
        // An empty list cannot satisfy any other position.
        if (CurrentIndex < 0 || IDList.IsEmpty())
            return CurrentIndex < 0;
        // Direction 0 acts like forward: if the marked record is gone, the entry after it takes
        // its place and the result is still true.
        return GotoListPosition(Rec->ListIndex, 0);
    }
    if (m_useQuery) {
        BrowseID = Rec->BrowseID;
        return true;
    }
    if (IsSQLTable() && IDField && IDField->DataType() == ftString && !Rec->KeyValues.isEmpty()) {
        // The index may have another number of fields than when the position was stored, so the
        // shorter of the two is used.
        const int n = std::min<int>(IndexFieldCount(), Rec->KeyValues.count());
        if (n == 1) {
            const QString value = Rec->KeyValues.first().toString();
            if (value.isEmpty()) {
                TTable::First();
                return false;
            }
            // The cursor lands on the nearest key even without an exact match; the result tells
            // whether it is the wanted one, ignoring case.
            TTable::FindNearest({value});
            return FieldCount() > 0 && Fields(0)->AsString().compare(value, Qt::CaseInsensitive) == 0;
        }
        QStringList names;
        for (int i = 0; i < n; ++i)
            names << IndexFields(i)->FieldName();
        return TTable::Locate(names.join(QLatin1Char(';')), QVariant(Rec->KeyValues.mid(0, n)), loCaseInsensitive);
    }
    if (Rec->Bookmark.isEmpty())
        return false;
    try {
        TTable::GotoBookmark(Rec->Bookmark);
        return true;
    } catch (const EDBEngineError& e) {
        // The marked record is gone: the position cannot be reached. Any other error is
        // a failure, not an answer.
        if (e.ErrorCode() != DBIERR_RECNOTFOUND)
            throw;
        return false;
    }
}

// ------------------------------------------------------------------------- search

bool TFilterTable::SeekRecord(int Mode)
{
    // Mode 0 seeks the first match, 1 the previous, 2 the next and 3 the last. SQL tables are
    // searched through queries over the ID, other tables record by record.
    BindFilters(this);
    const bool hasFilters = Filters->HasFilters();
    const bool autoCalc = AutoCalcFields();
    const QString startID = IDField ? IDField->AsString() : QString();
    // Automatic calculation comes back before the controls show the record.
    const TDisableControlsScope controls(this);
    // Declared after the controls scope and therefore destroyed before it, which gives the order
    // the comment above asks for.
    const auto restore = qScopeGuard([this, autoCalc] { SetAutoCalcFields(autoCalc); });
    bool found = false;
    if (IsSQLTable()) {
        int window = 0;
        bool more = true;
        found = SeekWindow(Mode, window, more);
        // Modes 1 and 3 go down through windows of 500 IDs until one holds a match or More says
        // that no lower IDs remain. Modes 0 and 2 need a single query.
        while (!found && more && (Mode == 1 || Mode == 3))
            found = SeekWindow(Mode, window, more);
    } else {
        found = SeekPlain(Mode, hasFilters);
    }
    SeekFailed = !found;
    return found;
}

// Walks the cursor itself and reports each step through OnSeekRecord. Without filters any record
// will do, so the first and last need no loop.
bool TFilterTable::SeekPlain(int Mode, bool HasFilters)
{
    const QString startFirst = FieldCount() > 0 ? Fields(0)->AsString() : QString();
    const QString startID = IDField ? IDField->AsString() : QString();
    auto passes = [&] { return !HasFilters || Filters->MatchesRecord(); };
    auto seek = [&](int n) {
        if (OnSeekRecord)
            OnSeekRecord(this, n);
    };
    if (!HasFilters) {
        switch (Mode) {
        case 0:
            TTable::First();
            return !TTable::IsEmpty();
        case 3:
            TTable::Last();
            return !TTable::IsEmpty();
        default: {
            const bool back = Mode == 1;
            while (true) {
                if (back)
                    TTable::Prior();
                else
                    TTable::Next();
                // Tested before the record is compared, because at either end the cursor has not
                // moved to a new one.
                if (back ? TTable::Bof() : TTable::Eof())
                    return false;
                seek(1);
                // Records that share the first field's value with the starting one are passed
                // over, so the search ends on a different value.
                if (Fields(0)->AsString() != startFirst)
                    return true;
            }
        }
        }
    }
    bool found = false;
    switch (Mode) {
    case 0:
        for (TTable::First(); !TTable::Eof(); TTable::Next()) {
            if (passes()) {
                found = true;
                break;
            }
            seek(1);
        }
        break;
    case 3:
        TTable::Last();
        while (!TTable::IsEmpty()) {
            if (passes()) {
                found = true;
                break;
            }
            seek(1);
            TTable::Prior();
            if (TTable::Bof())
                break;
        }
        // The loop leaves when Bof turns true without testing the record it then stands on, so
        // that record gets its test here.
        if (!found && TTable::Bof() && !TTable::IsEmpty() && passes())
            found = true;
        break;
    default: {
        const bool back = Mode == 1;
        while (true) {
            if (back)
                TTable::Prior();
            else
                TTable::Next();
            if (back ? TTable::Bof() : TTable::Eof())
                break;
            if (Fields(0)->AsString() != startFirst && passes()) {
                found = true;
                break;
            }
            seek(1);
        }
        break;
    }
    }
    // After a failed search the cursor may stand on a record the filters reject, so it goes back
    // to the starting one. A non-empty startID also proves that IDField is set.
    if (!found && !TTable::IsEmpty() && !passes() && !startID.isEmpty())
        TTable::Locate(IDField->FieldName(), KeyValueFor(IDField, startID), 0);
    return found;
}

// Runs one query for candidate IDs and tries them on the table in order. Window grows by 500 per
// call and must start at 0; More tells the caller whether a further window is worthwhile.
bool TFilterTable::SeekWindow(int Mode, int& Window, bool& More)
{
    Window += 500;
    // Cleared first, so that every path that does not set it ends the caller's loop.
    More = false;
    if (!IDField)
        return false;
    const QString id = IDField->FieldName();
    QString condition, direction;
    const int second = IndexFieldCount() > 1 ? 1 : -1;
    switch (Mode) {
    case 0:
        condition = QStringLiteral(" > 0");
        direction = QStringLiteral(" ASC");
        break;
    case 1: {
        const int c = IDField->AsInteger();
        // With the current ID at 2000, a Window of 500 covers 1500 to 1999 and a Window of 1000
        // covers 1000 to 1499. More is true while the lowest ID lies below the window.
        condition = QStringLiteral(" < ") + QString::number(c - Window + 500) + QStringLiteral(" and ") + id
            + QStringLiteral(" >= ") + QString::number(c - Window);
        direction = QStringLiteral(" DESC");
        More = GetMinID() < c - Window;
        break;
    }
    case 2:
        condition = QStringLiteral(" > ") + QString::number(FieldCount() > 0 ? Fields(0)->AsInteger() : 0);
        direction = QStringLiteral(" ASC");
        break;
    default: {
        // The last match: windows below the highest ID, as far down as IDs go.
        const int m = GetMaxID();
        // With a highest ID of 2000, the first window covers 1501 to 2000 and the second 1001 to
        // 1500. The upper end is included here, since the highest ID may itself be the match.
        condition = QStringLiteral(" <= ") + QString::number(m - Window + 500) + QStringLiteral(" and ") + id
            + QStringLiteral(" >= ") + QString::number(m - Window + 1);
        direction = QStringLiteral(" DESC");
        More = GetMinID() <= m - Window;
        break;
    }
    }
    QString sql = QStringLiteral("Select ") + id;
    if (second > 0)
        sql += QStringLiteral(", ") + IndexFields(second)->FieldName();
    sql += QStringLiteral(" FROM ") + TableName() + QStringLiteral(" WHERE (") + id + condition + QStringLiteral(") ");
    BindFilters(this);
    if (Filters->HasFilters()) {
        QString filter;
        Filters->GetSQLText(filter);
        // If the filters give no SQL text, the query returns unfiltered IDs and the record test
        // below does all the filtering.
        if (!filter.isEmpty())
            sql += QStringLiteral(" and ") + filter;
    }
    // The sort direction puts the nearest candidate first, so the first one accepted is the
    // answer.
    sql += QStringLiteral(" order by ") + id + direction;
    PrepareWorkQuery();
    WorkQuery->SetSQLText(sql);
    WorkQuery->Open();
    if (WorkQuery->IsEmpty()) {
        // An empty window counts as 500 records of progress. More keeps its value, so the caller
        // can go on to the next window.
        if (OnSeekRecord)
            OnSeekRecord(this, 500);
        WorkQuery->Close();
        return false;
    }
    // The keys are copied out and the query closed before the table's cursor moves or the filters
    // test a record.
    QList<QVariantList> keys;
    for (WorkQuery->First(); !WorkQuery->Eof(); WorkQuery->Next()) {
        QVariantList k{WorkQuery->Fields(0)->Value()};
        if (second > 0)
            k << WorkQuery->Fields(1)->Value();
        keys << k;
    }
    WorkQuery->Close();
    for (const QVariantList& k : keys) {
        // The collected values are key values, so the search needs the primary key in place of a
        // named index.
        if (!TTable::IndexName().isEmpty())
            TTable::SetIndexName(QString());
        const bool found = TTable::FindKey(k);
        if (OnSeekRecord)
            OnSeekRecord(this, 1);
        BindFilters(this);
        // A candidate may have vanished since the query ran, or fail a condition the SQL text did
        // not carry, so the table's own record decides.
        if (found && (!Filters->HasFilters() || Filters->MatchesRecord())) {
            More = false;
            return true;
        }
    }
    return false;
}
