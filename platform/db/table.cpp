/*
 * Presents one database table as a navigable, editable data set by building SQL for key searches,
 * counts, inserts, updates and deletes. InternalOpen creates the cursor in m_cursor, which holds
 * the order, range, master restriction, window of rows and lock keys; the other methods work
 * through it until InternalClose releases the locks and drops it. A change of index, range or
 * master values alters that state, resets the cached count and repositions. ReadAheadKeys can load
 * rows in advance for FindKey, and reordering, refreshing, editing, posting, deleting or closing
 * discards them. InternalEdit takes a record lock that a post, a cancel or the end of the
 * transaction gives back.
 */
#include "platform/db/table.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/dbimpl.h"
#include "platform/db/dbtrace.h"
#include "platform/db/tablecursor.h"
#include "platform/db/lockarea.h"
#include "platform/db/session.h"

#include <QDataStream>
#include <utility>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlRecord>

#include <unordered_map>
#include <unordered_set>

// --- master link

class TTable::MasterLink : public TDataLink
{
public:
    explicit MasterLink(TTable* table) : m_table(table) {}

protected:
    // The three notifications without a field may come often and for no real change; MasterChanged
    // compares the master values itself and returns early when they are the same.
    void ActiveChanged() override { m_table->MasterChanged(); }
    void DataSetChanged() override { m_table->MasterChanged(); }
    void DataSetScrolled(int) override { m_table->MasterChanged(); }
    void RecordChanged(TField* field) override
    {
        // Without a field there is no name to look up among the master fields.
        if (!field)
            return;
        // Only a field named in the master fields can change the restriction. With "A; B" an edit
        // of "b" matches the second name, after trimming and without regard to case, while an edit
        // of C leaves the detail rows alone.
        for (const QString& n : m_table->m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (n.trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                m_table->MasterChanged();
                return;
            }
        }
    }

private:
    // Not owned. The table owns the link and resets it in its destructor, so the pointer stays
    // valid for the link's whole life.
    TTable* m_table;
};

// --- TTable

// Records read ahead for FindKey: the statement FindKey runs for one key value (its text
// and the values bound before the key), the columns read, and the rows by key. A key read
// ahead without a row has no record there.
struct TTable::ReadAhead
{
    // Compared as a whole with the text FindKey builds, so a different index, restriction or set
    // of columns simply misses and FindKey asks the database.
    QString Sql;
    // The text can be the same while the values differ, for instance after the master moved to
    // another record, so these are compared too.
    QVariantList BaseBinds;
    std::unordered_map<qint64, WRow> Rows;
    // Holds the keys that were asked for, found or not. A key here but not in Rows lets FindKey
    // answer false without a query.
    std::unordered_set<qint64> Keys;
};

TTable::TTable(QObject* owner)
    : TDataSet(owner), m_indexDefs(this)
{
}

// Closes here because virtual calls still reach this class's overrides; once the base destructor
// runs, they no longer do.
TTable::~TTable()
{
    try {
        Close();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Closing table %1").arg(m_tableName), e);
    } catch (...) {
        // Nothing may leave a destructor.
    }
    // Dropped while the table's members still exist, since the link's notifications call back into
    // the table.
    m_masterLink.reset();
}

void TTable::SetDatabaseName(const QString& name)
{
    // The comparison comes before CheckInactive, so setting the same name again is accepted on an
    // open table.
    if (name == m_databaseName)
        return;
    CheckInactive();
    m_databaseName = name;
}

void TTable::SetSessionName(const QString& name)
{
    if (name == m_sessionName)
        return;
    CheckInactive();
    m_sessionName = name;
}

void TTable::SetTableName(const QString& name)
{
    if (name == m_tableName)
        return;
    CheckInactive();
    m_tableName = name;
    // The definitions describe the previous table. They are filled again by UpdateIndexDefs or by
    // the next open.
    m_indexDefs.Clear();
}

TSession* TTable::Session() const
{
    TSession* s = FindSession(m_sessionName);
    if (!s)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    return s;
}

TDatabase* TTable::Database() const
{
    // An open table keeps to the database it was opened on. A closed one goes through the session,
    // so merely asking may open the database.
    if (m_cursor && m_cursor->Db)
        return m_cursor->Db;
    return Session()->OpenDatabase(m_databaseName);
}

void TTable::SetExclusive(bool value)
{
    // There is no shortcut for an unchanged value here: even setting the same value needs a closed
    // table. InternalOpen picks the open lock by this flag, and InternalEdit and InternalDelete
    // skip the record lock because of it.
    CheckInactive();
    m_exclusive = value;
}

void TTable::SetReadOnly(bool value)
{
    CheckInactive();
    m_readOnly = value;
}

// Applies a changed index to an open table. On a closed table it only drops the rows read ahead,
// as InternalOpen builds the order anyway. SetIndexName and SetIndexFieldNames store the new names
// first and put the old ones back if this throws.
void TTable::ReorderOpenTable()
{
    m_readAhead.reset();
    if (!Active() || !m_cursor)
        return;
    // The order must not change under a record being edited, so any edit is settled before the
    // cursor is touched.
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    // The current row is copied before the order is rebuilt, because it has to outlive the window
    // it sits in.
    const bool had = c.HasCurrent();
    WRow cur;
    if (had)
        cur = c.Current();
    c.BuildOrder();
    // A new order drops an explicit range (it belonged to the old index); the master
    // restriction is put back on the new index.
    c.RangeOn = false;
    c.RangeStart.clear();
    c.RangeEnd.clear();
    // The count may have been taken within the range just dropped.
    c.CachedCount = -1;
    MasterChanged();
    // Without a master restriction the saved row is made current again, so that changing the index
    // does not move the user to another record. With one, MasterChanged above has decided the
    // position.
    if (!c.MasterOn && had) {
        TRecordValues row;
        c.SetSingle(cur, row);
    }
    DataEvent(deDataSetChange);
}

// Selecting an index by name and by field names exclude each other: a new name clears the field
// names, and SetIndexFieldNames does the reverse. If reordering fails, both are restored and the
// exception goes on.
void TTable::SetIndexName(const QString& name)
{
    if (name.compare(m_indexName, Qt::CaseInsensitive) == 0 && (name.isEmpty() == m_indexName.isEmpty()))
        return;
    const QString oldName = m_indexName, oldFields = m_indexFieldNames;
    m_indexName = name;
    m_indexFieldNames.clear();
    try {
        ReorderOpenTable();
    } catch (...) {
        // The names go back first and the order is rebuilt after them, so that the cursor and the
        // properties agree again whatever step failed.
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        if (m_cursor)
            m_cursor->BuildOrder();
        throw;
    }
}

void TTable::SetIndexFieldNames(const QString& names)
{
    // The same field names count as unchanged only when no index name is set; otherwise the name
    // still has to be cleared and the order rebuilt.
    if (names == m_indexFieldNames && m_indexName.isEmpty())
        return;
    const QString oldName = m_indexName, oldFields = m_indexFieldNames;
    m_indexFieldNames = names;
    m_indexName.clear();
    try {
        ReorderOpenTable();
    } catch (...) {
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        if (m_cursor)
            m_cursor->BuildOrder();
        throw;
    }
}

// Takes the first source that applies: the open cursor, the named index, the list of field names,
// then the primary index. With field names "A;B" a closed table answers 2; an index name not found
// in the definitions gives 0.
int TTable::IndexFieldCount() const
{
    if (m_cursor)
        return m_cursor->IndexCols;
    if (!m_indexName.isEmpty()) {
        const TIndexDef* def = m_indexDefs.Find(m_indexName);
        return def ? int(def->FieldList().size()) : 0;
    }
    if (!m_indexFieldNames.isEmpty())
        return int(m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts).size());
    const TIndexDef* p = m_indexDefs.Primary();
    return p ? int(p->FieldList().size()) : 0;
}

TField* TTable::IndexFields(int index) const
{
    if (!m_cursor || index < 0 || index >= m_cursor->IndexCols)
        return nullptr;
    // Order columns count from 0 and field numbers from 1, so column 0 is field 1.
    return FieldByNumber(m_cursor->Order[index].Col + 1);
}

void TTable::GetIndexNames(QStringList& list)
{
    list.clear();
    // An open table got its definitions in InternalOpen; a closed one may hold none or old ones,
    // so they are read now.
    if (!Active())
        UpdateIndexDefs();
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        if (!m_indexDefs[i]->Name.isEmpty())
            list.append(m_indexDefs[i]->Name);
    }
}

void TTable::UpdateFieldDefs()
{
    TDatabase* db = Database();
    auto info = db->Internal()->Table(m_tableName);
    m_fieldDefs.Assign(info->FieldDefs);
}

void TTable::UpdateIndexDefs()
{
    TDatabase* db = Database();
    // Unlike UpdateFieldDefs this looks the table up with FindTable, and when nothing is found the
    // definitions stay as they were.
    auto info = db->Internal()->FindTable(m_tableName);
    if (info)
        m_indexDefs.Assign(info->IndexDefs);
}

// --- open and close

void TTable::InternalOpen()
{
    m_readAhead.reset();
    // The cursor is built in a local pointer and reaches m_cursor only after the lock is granted.
    // An exception on the way destroys it and leaves the table without a half-made cursor.
    auto c = std::make_unique<Cursor>();
    c->T = this;
    c->Db = ::FindSession(m_sessionName) ? Session()->OpenDatabase(m_databaseName) : nullptr;
    if (!c->Db)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    c->Impl = c->Db->Internal();
    // Another program may have changed the structure: what was read is used only while the
    // driver knows it unchanged.
    if (!c->Impl->Driver->StructureUnchanged())
        c->Impl->Tables.clear();
    c->Info = c->Impl->Table(m_tableName);
    c->LockTable = c->Info->Name;
    m_fieldDefs.Assign(c->Info->FieldDefs);
    m_indexDefs.Assign(c->Info->IndexDefs);
    // The order is built from the table's structure, so Info has to be set by now.
    c->BuildOrder();
    if (TLockArea* locks = c->Locks()) {
        // The kind of lock is remembered in the cursor so that InternalClose releases the same
        // one: X for an exclusive open, O otherwise.
        c->OpenLock = m_exclusive ? 'X' : 'O';
        locks->Acquire(c->OpenLock, c->LockTable);
    }
    // Tells InternalFirst that the next read is the one belonging to this open; it clears the flag
    // on use.
    c->StampFirst = true;
    m_cursor = std::move(c);
    m_cursor->Impl->OpenDataSets.append(this);
    // The master values are put straight into the cursor, before any row is read, so that the
    // first rows already obey the restriction.
    if (TDataSource* source = MasterSource()) {
        QVariantList values;
        TDataSet* master = source->DataSet();
        if (master && master->Active()) {
            for (const QString& n : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                values.append(master->FieldByName(n.trimmed())->Value());
            // With no master fields the list stays empty and the table is not restricted.
            m_cursor->MasterOn = !values.isEmpty();
            m_cursor->MasterValues = values;
        }
    }
}

void TTable::InternalClose()
{
    if (!m_cursor)
        return;
    Cursor& c = *m_cursor;
    m_readAhead.reset();
    // The data set leaves the list and its locks are released while the cursor still exists,
    // because the lock keys are stored in it. The reset comes last, as c refers to the same
    // object.
    c.Impl->OpenDataSets.removeAll(this);
    if (TLockArea* locks = c.Locks()) {
        // A record lock is still held here if the table is closed in the middle of an edit.
        if (!c.LockedKey.isEmpty())
            locks->Release('K', c.LockTable, c.LockedKey);
        if (c.OpenLock)
            locks->Release(c.OpenLock, c.LockTable);
    }
    m_cursor.reset();
}

bool TTable::CanModify() const
{
    return Active() && InternalCanModify();
}

bool TTable::InternalCanModify() const
{
    if (m_readOnly || !m_cursor)
        return false;
    if (m_cursor->Db->ReadOnly())
        return false;
    // For a database kept in a file, a write-protected file makes the table read-only. A file that
    // does not exist does not count against it.
    if (!m_cursor->Db->DatabaseFile().isEmpty()) {
        const QFileInfo fi(m_cursor->Db->DatabaseFile());
        if (fi.exists() && !fi.isWritable())
            return false;
    }
    return true;
}

// --- navigation

bool TTable::InternalFirst(TRecordValues& row)
{
    Cursor& c = *m_cursor;
    // The open's read is stamped (taken before it): the refreshes that follow an open
    // (a list's view and count) then keep its window while nothing was written. It reads
    // only a few rows: many tables are opened for a row or two, or to be searched by key,
    // and a walk reads on from there.
    const bool opening = std::exchange(c.StampFirst, false);
    // Taking the stamp before the read errs on the careful side: a write that falls between the
    // two makes the stamp old, and the next refresh reads again. Taken afterwards, it would hide
    // that write.
    const QString stamp = opening && c.Pageable ? c.TakeStamp() : QString();
    const bool has = c.First(row, opening ? OpenPageSize : 0);
    // On a later First the stamp is empty, which never matches in InternalRefresh, so the next
    // refresh reads the rows again.
    c.WinStamp = stamp;
    return has;
}

bool TTable::InternalLast(TRecordValues& row)
{
    return m_cursor->Last(row);
}

bool TTable::InternalNext(TRecordValues& row)
{
    return m_cursor->Next(row);
}

bool TTable::InternalPrior(TRecordValues& row)
{
    return m_cursor->Prior(row);
}

// The bookmark is the encoded unique key and not a position, so it still finds its record after
// the window was replaced. Without a current record it is empty.
TBookmark TTable::InternalGetBookmark() const
{
    if (!m_cursor || !m_cursor->HasCurrent())
        return TBookmark();
    return Cursor::EncodeKey(m_cursor->UniqueKey(m_cursor->Current()));
}

bool TTable::InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row)
{
    WRow r;
    // The window is replaced only after the row was found, so a bookmark whose record is gone
    // leaves the position alone.
    if (!m_cursor->FetchByUnique(Cursor::DecodeKey(bookmark), r))
        return false;
    m_cursor->SetSingle(r, row);
    return true;
}

int TTable::InternalRecordCount()
{
    Cursor& c = *m_cursor;
    // A count is reused only while nobody changed the database: no change on this
    // connection (total_changes) and none committed by other programs (data_version).
    const QString stamp = c.Impl->Driver->ChangeStamp();
    // An empty stamp means the driver cannot tell whether something changed, so the count is taken
    // anew.
    if (c.CachedCount >= 0 && !stamp.isEmpty() && stamp == c.CountStamp)
        return c.CachedCount;
    // Stored as it was before the count runs, so a write in between makes the next call count
    // again.
    c.CountStamp = stamp;
    QVariantList binds;
    const QString base = c.BaseWhere(binds);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + c.Info->Quoted;
    if (!base.isEmpty())
        sql += QStringLiteral(" WHERE ") + base;
    QSqlQuery& q = c.Impl->Prepared(sql);
    c.Impl->Exec(q, binds, c.Info->Name);
    c.CachedCount = c.Impl->Next(q, c.Info->Name) ? q.value(0).toInt() : 0;
    // Ends the result so that the prepared statement holds nothing open until it is used again.
    q.finish();
    return c.CachedCount;
}

// The record number is the count of rows before the current one in the current order, plus one. It
// costs at least one COUNT query when the cursor is pageable.
int TTable::InternalRecNo()
{
    Cursor& c = *m_cursor;
    // A cursor that is not pageable has its number in the window position: Pos 0 is record 1.
    // Without a current record the answer is -1.
    if (!c.HasCurrent() || !c.Pageable)
        return c.HasCurrent() ? c.Pos + 1 : -1;
    QVariantList baseBinds;
    const QString base = c.BaseWhere(baseBinds);
    const QVariantList key = c.RowKey(c.Current());
    std::vector<Cursor::KeyPart> parts;
    // The condition "before this key" is either split into parts with a query each or written as
    // one tuple comparison. The counts are added, so a row must fall into one part only: parts
    // counting 40 and 2 give record number 43.
    if (c.ReadsKeyParts(key)) {
        parts = c.KeyParts(key, Cmp::Before);
    } else {
        parts.emplace_back();
        parts.back().Cond = c.TupleCond(key, Cmp::Before, parts.back().Binds);
    }
    int before = 0;
    for (const Cursor::KeyPart& part : parts) {
        QStringList conds;
        if (!base.isEmpty())
            conds.append(base);
        if (!part.Cond.isEmpty())
            conds.append(part.Cond);
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + c.Info->Quoted;
        if (!conds.isEmpty())
            sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        QSqlQuery& q = c.Impl->Prepared(sql);
        // The values of the base condition come first because its text stands first in the WHERE
        // clause.
        c.Impl->Exec(q, baseBinds + part.Binds, c.Info->Name);
        before += c.Impl->Next(q, c.Info->Name) ? q.value(0).toInt() : 0;
        q.finish();
    }
    return before + 1;
}

bool TTable::InternalSetRecNo(int recNo, TRecordValues& row)
{
    Cursor& c = *m_cursor;
    if (!c.Pageable)
        return TDataSet::InternalSetRecNo(recNo, row);
    // Skips the rows before the wanted one: record 11 has an offset of 10 and becomes the first
    // row of the new window.
    auto rows = c.Fetch(nullptr, Cmp::After, false, c.PageSize, recNo - 1);
    // A number past the end lands on the last record.
    if (rows.empty())
        return c.Last(row);
    // Fewer rows than a full page means that nothing follows them. With a page of 50, 30 rows
    // reach the end, while exactly 50 leave it open.
    const bool atEnd = int(rows.size()) < c.PageSize;
    return c.SetWindow(std::move(rows), 0, recNo == 1, atEnd, row);
}

void TTable::InternalRefresh(TRecordValues& row, bool& hasRow)
{
    m_readAhead.reset();
    Cursor& c = *m_cursor;
    c.CachedCount = -1;
    // A cursor that is not pageable is read again from its first row, so the position is not kept.
    if (!c.Pageable) {
        hasRow = c.First(row);
        return;
    }
    // Nothing written since the window was read (by this connection or any other): a
    // read would give the same rows, so the window and the current row stay.
    const QString stamp = c.TakeStamp();
    if (!stamp.isEmpty() && stamp == c.WinStamp && c.HasCurrent()) {
        c.HandCurrent(row);
        hasRow = true;
        return;
    }
    if (!c.HasCurrent()) {
        hasRow = c.First(row);
    } else {
        // A copy, since settling on the key replaces the window the current row sits in.
        const WRow cur = c.Current();
        hasRow = c.SettleAt(c.RowKey(cur), row);
    }
    // This is the stamp taken before the read, so a write made during the read shows up at the
    // next refresh.
    c.WinStamp = stamp;
}

bool TTable::InternalFetchMissing(TRecordValues& row)
{
    Cursor& c = *m_cursor;
    if (!c.HasCurrent())
        return false;
    // Re-read from the current row on with the wider column set, so the rest of the
    // window does not come back one row at a time.
    const WRow cur = c.Current();
    const QVariantList unique = c.UniqueKey(cur);
    if (c.Pageable) {
        // A stamped window stays stamped: the new one is read after a new stamp.
        const QString stamp = c.WinStamp.isEmpty() ? QString() : c.TakeStamp();
        const QVariantList key = c.RowKey(cur);
        auto rows = c.Fetch(&key, Cmp::AtOrAfter, false, c.PageSize);
        // The window is taken over only if its first row is the same record. If the record was
        // deleted or its sort key changed, another row comes first, and the single read below
        // decides instead.
        if (!rows.empty() && c.UniqueKey(rows.At(0)) == unique) {
            const bool atEnd = int(rows.size()) < c.PageSize;
            const bool has = c.SetWindow(std::move(rows), 0, false, atEnd, row);
            c.WinStamp = stamp;
            return has;
        }
    }
    WRow full;
    if (!c.FetchByUnique(unique, full))
        return false;
    // Only this entry is renewed, so the window now mixes rows read at different times. Clearing
    // the stamp makes the next refresh read it again.
    c.Win.Entry(c.Pos) = full;
    c.WinStamp.clear();
    row = full.Values;
    return true;
}

void TTable::InternalCompactRow(TRecordValues& row) const
{
    row = m_cursor && m_cursor->HasCurrent() ? m_cursor->Current().Values : TRecordValues();
}

// --- keys and ranges

bool TTable::FindKey(const QVariantList& keyValues)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    if (c.IndexCols == 0)
        DatabaseError(QStringLiteral("%1: No index currently active").arg(DisplayNameForErrors()));
    // Surplus values are ignored, and fewer values search by the leading columns: two values on an
    // index of three columns compare the first two.
    const int n = std::min(int(keyValues.size()), c.IndexCols);
    QVariantList binds;
    QStringList conds;
    const QString base = c.BaseWhere(binds);
    if (!base.isEmpty())
        conds.append(base);
    for (int i = 0; i < n; ++i)
        conds.append(c.ColEq(i, c.Store(c.Order[i].Col, keyValues[i]), binds));
    const QList<int> cols = c.Projection();
    QString sql = QStringLiteral("SELECT ") + c.SelectFor(cols) + QStringLiteral(" FROM ") + c.Info->Quoted;
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    // When fewer columns are compared than the order has, several rows may match, and the order
    // decides which comes first.
    if (n < c.OrderCount())
        sql += c.OrderBy(false);
    if (c.Impl->Driver->SupportsLimit())
        sql += QStringLiteral(" LIMIT 1");
    WRow r;
    const WRow* kept = nullptr;
    bool answered = false;
    // A row read ahead is used only for a single key value, with the same statement text and the
    // same base values. FindKey's binds are the base values plus the key, hence the size of one
    // more.
    if (m_readAhead && n == 1 && sql == m_readAhead->Sql && binds.size() == m_readAhead->BaseBinds.size() + 1
        && binds.mid(0, m_readAhead->BaseBinds.size()) == m_readAhead->BaseBinds) {
        const QVariant& v = binds.last();
        const int type = v.typeId();
        // The keys are kept as 64-bit integers, so a value of another type goes to the database
        // instead of being converted.
        if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
            || type == QMetaType::UInt) {
            const qint64 key = v.toLongLong();
            // A key not read ahead leaves answered false and is queried below.
            if (m_readAhead->Keys.count(key)) {
                answered = true;
                const auto it = m_readAhead->Rows.find(key);
                if (it != m_readAhead->Rows.end())
                    kept = &it->second;
            }
        }
    }
    if (answered) {
        // The key was read ahead and has no row: a miss, reported without a query.
        if (!kept)
            return false;
        r = *kept;
    } else if (!c.FetchFirst(sql, binds, cols, r)) {
        return false;
    }
    // The scroll begins only once a row is in hand, so a failed search leaves the current record
    // in place and raises no event.
    if (BeforeScroll)
        BeforeScroll(this);
    TRecordValues row;
    c.SetSingle(r, row);
    SetCurrentRecord(row, true);
    EndScroll();
    return true;
}

// Tells whether the key was read ahead, not whether its record exists: it is true for a key known
// to have no row.
bool TTable::ReadAheadHas(qint64 key) const
{
    return m_readAhead && m_readAhead->Keys.count(key);
}

void TTable::DropReadAhead()
{
    m_readAhead.reset();
}

void TTable::ReadAheadKeys(const std::vector<qint64>& keys)
{
    // The old rows go first, even if one of the checks below then ends the call with nothing read.
    m_readAhead.reset();
    if (!Active() || !m_cursor || keys.empty() || State() != dsBrowse)
        return;
    Cursor& c = *m_cursor;
    // Only a one-column integer primary key finds at most one row per key, the row
    // FindKey finds, and compares exactly by the integer read back.
    if (c.IndexCols != 1 || c.UseRowid || c.UniqueCols.size() != 1 || c.Order.size() != 1
        || c.Order[0].Col != c.UniqueCols[0] || c.Db->IsSQLBased())
        return;
    const int col = c.Order[0].Col;
    switch (c.Info->FieldDefs[col]->DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        break;
    default:
        return;
    }
    // FindKey's statement for one key, as FindKey builds it: the rows are served only
    // while it is still the same.
    auto ahead = std::make_unique<ReadAhead>();
    QStringList conds;
    const QString base = c.BaseWhere(ahead->BaseBinds);
    if (!base.isEmpty())
        conds.append(base);
    QVariantList keyBinds = ahead->BaseBinds;
    // The zero only stands in for a key: the condition's text is wanted here, and keyBinds is not
    // used again.
    conds.append(c.ColEq(0, QVariant(qint64(0)), keyBinds));
    const QList<int> cols = c.Projection();
    ahead->Sql = QStringLiteral("SELECT ") + c.SelectFor(cols) + QStringLiteral(" FROM ") + c.Info->Quoted
        + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    if (c.Impl->Driver->SupportsLimit())
        ahead->Sql += QStringLiteral(" LIMIT 1");
    // The keys are rows joined to the table (an IN list would have the engine build a
    // temporary index of its values each time). The list has a size from 1, 2, 4, ...
    // with NULL in the unused places (it matches no row), so the engine sees a handful
    // of statement texts.
    constexpr size_t most = 256;
    // Keys past the first 256 are not read and not recorded, so FindKey queries them as usual.
    const size_t count = std::min(keys.size(), most);
    size_t places = 1;
    // Five keys take eight places, the last three bound as NULL; 256 keys fill 256 places exactly.
    while (places < count)
        places *= 2;
    QVariantList binds;
    binds.reserve(qsizetype(places) + ahead->BaseBinds.size());
    QString joined = QStringLiteral("(VALUES (?)");
    for (size_t i = 0; i < places; ++i) {
        binds << (i < count ? QVariant(keys[i]) : QVariant());
        if (i > 0)
            joined += QStringLiteral(", (?)");
    }
    joined += QStringLiteral(") AS ReadAheadKeys_ CROSS JOIN ");
    // The binds follow the order of the question marks: the joined list stands in the FROM clause,
    // before the base condition in WHERE.
    binds << ahead->BaseBinds;
    QStringList where;
    if (!base.isEmpty())
        where.append(base);
    where.append(c.ColName(col) + QStringLiteral(" = ReadAheadKeys_.column1"));
    QStringList names;
    // An empty projection means all columns, so they are listed one by one. The names carry the
    // table's name because the joined key list is a source of columns too.
    if (cols.isEmpty()) {
        for (int i = 0; i < c.Info->FieldDefs.Count(); ++i)
            names.append(c.Info->Quoted + QLatin1Char('.') + c.ColName(i));
    } else {
        for (int i : cols)
            names.append(c.Info->Quoted + QLatin1Char('.') + c.ColName(i));
    }
    const QString sql = QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + joined
        + c.Info->Quoted + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    c.Impl->ReconnectIfLost();
    std::unique_ptr<TRowReader> reader
        = c.Impl->RetryingAfterLoss([&] { return c.Impl->Driver->OpenRowReader(sql, binds, c.Info->Name); });
    if (!reader)
        return;
    const QVariant present = cols.isEmpty() ? QVariant() : QVariant(c.PresentMarker(cols));
    while (reader->Next(nullptr)) {
        WRow r;
        c.ReadRow(*reader, r, cols, present);
        const QVariant id = r.Values.value(col);
        bool ok = false;
        const qint64 key = id.toLongLong(&ok);
        // A row is filed under the key read back from it; one whose key is null or not a number is
        // left out.
        if (ok && !id.isNull())
            ahead->Rows.emplace(key, std::move(r));
    }
    // The keys are recorded only after the whole result was read. An exception before that leaves
    // no read-ahead at all, so a key is never taken for missing because the read broke off.
    for (size_t i = 0; i < count; ++i)
        ahead->Keys.insert(keys[i]);
    m_readAhead = std::move(ahead);
}

bool TTable::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    const QString noCase = c.Impl->Driver->NoCaseCollation();
    QList<TField*> fields;
    for (const QString& n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(FieldByName(n.trimmed()));
    // The search runs in SQL only if the driver allows it, the cursor is pageable and the fields
    // are plain data columns. A calculated field, for example, has no column to compare, so the
    // base class does the search.
    bool plain = !fields.isEmpty() && c.Pageable && c.Impl->Driver->LocateInSql();
    for (TField* f : fields)
        plain = plain && f->FieldKind() == fkData && f->BufferIndex() >= 0;
    if (!plain)
        return TDataSet::Locate(keyFields, keyValues, options);
    QVariantList values;
    // A single field may come with a bare value or with a list, of which the first value counts.
    if (fields.size() == 1)
        values.append(keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList().value(0) : keyValues);
    else
        values = keyValues.toList();
    QVariantList binds;
    QStringList conds;
    const QString base = c.BaseWhere(binds);
    if (!base.isEmpty())
        conds.append(base);
    const bool ci = options & loCaseInsensitive;
    for (int k = 0; k < fields.size(); ++k) {
        TField* f = fields[k];
        const int col = f->BufferIndex();
        m_accessed[size_t(col)] = 1;
        const QString name = c.ColName(col);
        const QVariant v = values.value(k);
        const TFieldType type = c.Info->FieldDefs[col]->DataType;
        const bool text = type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
        // For text, null and the empty string are the same and find both kinds of row; for other
        // types only NULL matches. Nothing is bound in this case, so the loop goes on at once.
        if (v.isNull() || (text && v.toString().isEmpty())) {
            conds.append(text ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(name) : name + QStringLiteral(" IS NULL"));
            continue;
        }
        // Numbers, dates and other types are compared exactly, whatever the options say.
        if (!text) {
            conds.append(name + QStringLiteral(" = ") + c.Placeholder(col));
            binds.append(c.Store(col, v));
            continue;
        }
        const QString want = v.toString();
        QString lhs = name;
        // A partial key compares as many leading characters as the wanted text has: "Sm" is
        // compared with substr(name, 1, 2) and finds "Smith".
        if (options & loPartialKey)
            lhs = QStringLiteral("substr(%1, 1, %2)").arg(name).arg(want.size());
        // The driver's own collation is preferred for ignoring case; without one both sides are
        // lowered in SQL.
        if (ci && !noCase.isEmpty())
            conds.append(lhs + QStringLiteral(" = ?") + noCase);
        else if (ci)
            conds.append(QStringLiteral("lower(%1) = lower(?)").arg(lhs));
        else
            conds.append(lhs + QStringLiteral(" = ?"));
        binds.append(want);
    }
    // The order together with LIMIT 1 yields the first match in the current order within range and
    // master restriction, wherever the current record is.
    const QList<int> cols = c.Projection();
    const QString sql = QStringLiteral("SELECT ") + c.SelectFor(cols) + QStringLiteral(" FROM ") + c.Info->Quoted
        + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND ")) + c.OrderBy(false) + QStringLiteral(" LIMIT 1");
    WRow r;
    if (!c.FetchFirst(sql, binds, cols, r))
        return false;
    if (BeforeScroll)
        BeforeScroll(this);
    TRecordValues row;
    c.SetSingle(r, row);
    SetCurrentRecord(row, true);
    EndScroll();
    return true;
}

// Goes to the first record at or after the key, or to the last one if none follows. With keys 10,
// 20 and 30, searching 15 finds 20 and searching 35 finds 30. Without a usable key the first
// record is taken.
void TTable::FindNearest(const QVariantList& keyValues)
{
    CheckActive();
    BeginScroll();
    Cursor& c = *m_cursor;
    const QVariantList key = c.StoredPrefix(keyValues);
    TRecordValues row;
    bool has = false;
    if (key.isEmpty() || !c.Pageable) {
        has = c.First(row);
    } else {
        auto rows = c.Fetch(&key, Cmp::AtOrAfter, false, c.PageSize);
        if (rows.empty()) {
            has = c.Last(row);
        } else {
            const bool atEnd = int(rows.size()) < c.PageSize;
            has = c.SetWindow(std::move(rows), 0, false, atEnd, row);
        }
    }
    SetCurrentRecord(row, has);
    EndScroll();
}

void TTable::CancelRange()
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    // Nothing to cancel, so position and count stay. A master restriction is separate and is not
    // touched here.
    if (!c.RangeOn)
        return;
    c.RangeOn = false;
    c.RangeStart.clear();
    c.RangeEnd.clear();
    c.CachedCount = -1;
    // The current record stays current when there is one.
    if (c.HasCurrent()) {
        const WRow cur = c.Current();
        TRecordValues row;
        c.SetSingle(cur, row);
        DataEvent(deDataSetChange);
        return;
    }
    // The range had no current record, for instance because it was empty, so the table starts at
    // its first row.
    TDataSet::First();
}

void TTable::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    c.RangeOn = true;
    // Values beyond the number of index columns are cut off, as there is no column to compare them
    // with.
    c.RangeStart = startValues.mid(0, c.IndexCols);
    c.RangeEnd = endValues.mid(0, c.IndexCols);
    // The setting is copied at this moment; a later change of m_keyExclusive does not affect a
    // range already set.
    c.StartExclusive = c.EndExclusive = m_keyExclusive;
    c.CachedCount = -1;
    TDataSet::First();
}

// A master restriction counts as a range as well, since it limits the rows in the same way.
bool TTable::RangeActive() const
{
    return m_cursor && (m_cursor->RangeOn || m_cursor->MasterOn);
}

// --- master-detail

TDataSource* TTable::MasterSource() const
{
    // Through the link: it forgets a data source that is destroyed.
    return m_masterLink ? m_masterLink->DataSource() : nullptr;
}

void TTable::SetMasterSource(TDataSource* source)
{
    if (source == MasterSource())
        return;
    m_masterSource = source;
    if (!m_masterLink)
        m_masterLink = std::make_unique<MasterLink>(this);
    m_masterLink->SetDataSource(source);
    // MasterChanged returns at once when there is no source, so the restriction has to be lifted
    // here; otherwise the rows of the last master record would remain.
    if (!source && m_cursor) {
        m_cursor->MasterOn = false;
        m_cursor->CachedCount = -1;
        if (Active())
            TDataSet::First();
    }
}

void TTable::SetMasterFields(const QString& fields)
{
    m_masterFields = fields;
    // A closed table needs nothing more: InternalOpen reads the master fields itself.
    if (Active())
        MasterChanged();
}

// Brings the detail rows in line with the master's current values. It is reached from the link's
// notifications, from SetMasterFields and from ReorderOpenTable, so it has to cope with calls that
// change nothing.
void TTable::MasterChanged()
{
    TDataSource* source = MasterSource();
    if (!Active() || !m_cursor || !source)
        return;
    TDataSet* master = source->DataSet();
    QVariantList values;
    bool on = false;
    // If the master is closed or no fields are named, on stays false and the restriction is
    // lifted.
    if (master && master->Active() && !m_masterFields.trimmed().isEmpty()) {
        for (const QString& n : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            values.append(master->FieldByName(n.trimmed())->Value());
        on = true;
    }
    Cursor& c = *m_cursor;
    // Unchanged values keep the detail's position. Without a current record the rows are read
    // again, as matching ones may have appeared.
    if (on == c.MasterOn && values == c.MasterValues && c.HasCurrent())
        return;
    m_readAhead.reset();
    // A pending edit belongs to the old master values, so it is settled before the new ones are
    // stored below.
    if (State() == dsEdit || State() == dsInsert)
        CheckBrowseMode();
    c.MasterOn = on;
    c.MasterValues = values;
    c.CachedCount = -1;
    TDataSet::First();
}

// --- editing

void TTable::DoOnNewRecord()
{
    // A new detail record gets the master values in its leading index columns. With an index on A
    // and B and one master value 7, A becomes 7 and B is left alone. This happens before the base
    // class does its part, which therefore finds them filled in.
    if (m_cursor && m_cursor->MasterOn) {
        const Cursor& c = *m_cursor;
        for (int i = 0; i < c.MasterValues.size() && i < c.IndexCols; ++i) {
            if (TField* f = FieldByNumber(c.Order[i].Col + 1))
                f->SetValue(c.MasterValues[i]);
        }
    }
    TDataSet::DoOnNewRecord();
}

void TTable::InternalEdit(TRecordValues& row)
{
    m_readAhead.reset();
    Cursor& c = *m_cursor;
    if (!c.HasCurrent())
        throw EDBEngineError(DBIERR_NOCURRREC, QStringLiteral("No current record."));
    const QVariantList unique = c.UniqueKey(c.Current());
    QString lockKey;
    // The lock comes before the row is read again, so that no session honouring the lock changes
    // the record in between. An exclusively opened table needs none.
    if (TLockArea* locks = c.Locks(); locks && !m_exclusive) {
        lockKey = Cursor::KeyText(unique);
        locks->Acquire('K', c.LockTable, lockKey);
    }
    WRow fresh;
    bool found = false;
    try {
        // An SQL server has no lock area: the row read for the edit is locked on the server
        // until the edit's transaction ends, so that no other desktop saves it in between.
        // A refusal leaves the transaction as it was.
        TDatabase::Impl& impl = *c.Impl;
        // An empty lockKey means that no record lock was taken. The server's row lock is used only
        // within a transaction, since it would not last until the post without one.
        const bool lockRow = lockKey.isEmpty() && !m_exclusive && impl.Owner && impl.Owner->InTransaction()
            && impl.Driver->LocksRows();
        if (!lockRow) {
            found = c.FetchByUnique(unique, fresh);
        } else {
            found = c.FetchLocked(unique, fresh, false);
        }
    } catch (...) {
        // The lock is not yet noted in the cursor, so nobody else would release it; the same holds
        // when the row is not found.
        if (!lockKey.isEmpty())
            c.Locks()->Release('K', c.LockTable, lockKey);
        throw;
    }
    if (!found) {
        if (!lockKey.isEmpty())
            c.Locks()->Release('K', c.LockTable, lockKey);
        throw EDBEngineError(DBIERR_KEYORRECDELETED, QStringLiteral("Record/Key deleted.\nTable: %1").arg(c.Info->Name));
    }
    // From here on InternalCancel, InternalPost or InternalClose gives the lock back.
    c.LockedKey = lockKey;
    // The edit starts from the row as it is now in the database, not from the possibly older copy
    // in the window.
    c.Win.Entry(c.Pos) = fresh;
    row = fresh.Values;
}

// Releases the record lock and clears its key, so a second call does nothing. InternalPost and
// InternalDelete rely on this when they call it at their end.
void TTable::InternalCancel()
{
    if (!m_cursor)
        return;
    Cursor& c = *m_cursor;
    if (!c.LockedKey.isEmpty()) {
        if (TLockArea* locks = c.Locks())
            locks->Release('K', c.LockTable, c.LockedKey);
        c.LockedKey.clear();
    }
}

void TTable::InternalPost(bool inserting, const TRecordValues& oldRow, TRecordValues& newRow)
{
    m_readAhead.reset();
    Cursor& c = *m_cursor;
    TDatabase::Impl& impl = *c.Impl;
    const TFieldDefs& defs = c.Info->FieldDefs;
    WRow posted;
    QVariant newRowid;
    if (inserting) {
        QStringList cols, marks;
        QVariantList binds;
        for (int i = 0; i < defs.Count(); ++i) {
            const QVariant v = newRow.value(i);
            if (v.isNull())
                continue;   // omitted, so the column's default applies
            cols.append(c.ColName(i));
            marks.append(c.Placeholder(i));
            binds.append(c.Store(i, v));
        }
        QString sql;
        // Every value is null, so there is no column to name and the database fills the whole row.
        if (cols.isEmpty())
            sql = QStringLiteral("INSERT INTO ") + c.Info->Quoted + QStringLiteral(" DEFAULT VALUES");
        else
            sql = QStringLiteral("INSERT INTO ") + c.Info->Quoted + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
        TWriteSavepoint savepoint(impl);
        QSqlQuery& q = impl.Prepared(sql);
        impl.Exec(q, binds, c.Info->Name);
        q.finish();
        // Reached only if the statement succeeded; an exception leaves the scope without it.
        savepoint.Done();
        // Asked right after the insert, before another statement can change the answer.
        if (c.UseRowid || c.Info->AutoIncColumn >= 0)
            newRowid = impl.Driver->LastInsertId();
        // A number given by the caller is kept; only an empty one is filled in, so that the row
        // can be found by its key below.
        if (c.Info->AutoIncColumn >= 0 && newRow.value(c.Info->AutoIncColumn).isNull() && newRowid.isValid())
            newRow[c.Info->AutoIncColumn] = newRowid.toInt();
    } else {
        // Identifies the record by its key from before the edit, so an update that changes a key
        // field still finds the old row.
        const QVariantList unique = c.HasCurrent() ? c.UniqueKey(c.Current()) : c.UniqueKeyOfValues(oldRow, QVariant());
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < defs.Count(); ++i) {
            // Both values go through the same conversion, so that a mere difference in
            // representation does not count as a change.
            const QVariant nv = FromStorage(defs[i]->DataType, newRow.value(i));
            const QVariant ov = FromStorage(defs[i]->DataType, oldRow.value(i));
            // Comparing nullness as well keeps a change between null and an empty or zero value
            // from being lost.
            if (nv == ov && nv.isNull() == ov.isNull())
                continue;
            sets.append(c.ColName(i) + QStringLiteral(" = ") + c.Placeholder(i));
            binds.append(c.Store(i, nv));
        }
        // If nothing changed, no UPDATE runs, but the lock is still released and the row read
        // again.
        if (!sets.isEmpty()) {
            QStringList conds;
            // Adds its values after those of the SET list, matching the order of the placeholders
            // in the statement.
            c.AppendUniqueConditions(unique, conds, binds);
            if (conds.isEmpty())
                throw EDBEngineError(DBIERR_NOTSUPPORTED,
                                     QStringLiteral("Table has no unique key to update by.\nTable: %1").arg(c.Info->Name));
            const QString sql = QStringLiteral("UPDATE ") + c.Info->Quoted + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
            TWriteSavepoint savepoint(impl);
            QSqlQuery& q = impl.Prepared(sql);
            impl.Exec(q, binds, c.Info->Name);
            const int affected = q.numRowsAffected();
            q.finish();
            savepoint.Done();
            // No row matched the old key any more, so the record was deleted or its key changed
            // meanwhile.
            if (affected == 0)
                throw EDBEngineError(DBIERR_KEYORRECDELETED, QStringLiteral("Record/Key deleted.\nTable: %1").arg(c.Info->Name));
        }
        if (c.UseRowid)
            newRowid = unique.value(0);
        // The record lock ends with the post; inside a transaction, with the transaction:
        // until then another session would read the row as it was before this post.
        if (!c.LockedKey.isEmpty() && impl.Owner && impl.Owner->InTransaction()) {
            // Held weakly, so that a waiting release does not keep the lock area alive; if it is
            // gone by then, nothing is done.
            std::weak_ptr<TLockArea> area = impl.Locks;
            // Taking the key out of the cursor hands the lock over to the transaction.
            // InternalCancel below then finds no key and does not release it early.
            impl.AtTransactionEnd.append([area, table = c.LockTable, key = std::exchange(c.LockedKey, QString())] {
                if (const auto locks = area.lock())
                    locks->Release('K', table, key);
            });
        }
        InternalCancel();
    }
    c.CachedCount = -1;
    // Re-read the row: the database may have filled defaults or adjusted values.
    const QVariantList unique = c.UniqueKeyOfValues(newRow, newRowid);
    bool found = false;
    if (c.UseRowid ? newRowid.isValid() : !unique.isEmpty())
        found = c.FetchByUnique(unique, posted);
    TRecordValues row;
    if (found) {
        c.SetSingle(posted, row);
        newRow = posted.Values;
    } else {
        // The row cannot be read back, for instance for want of a key, so the posted values are
        // shown as they were sent.
        WRow r;
        r.Values = newRow;
        r.Rowid = newRowid;
        c.SetSingle(r, row);
    }
}

void TTable::InternalDelete(const TRecordValues& row, TRecordValues& newRow, bool& hasRow)
{
    m_readAhead.reset();
    Q_UNUSED(row);
    Cursor& c = *m_cursor;
    if (!c.HasCurrent())
        throw EDBEngineError(DBIERR_NOCURRREC, QStringLiteral("No current record."));
    // Copied because the row's keys are still needed after the delete, to find its neighbour.
    const WRow cur = c.Current();
    const QVariantList unique = c.UniqueKey(cur);
    const QString lockKey = Cursor::KeyText(unique);
    TLockArea* locks = m_exclusive ? nullptr : c.Locks();
    // A lock already held from an edit is neither taken a second time nor released if the delete
    // fails.
    const bool ownLock = !c.LockedKey.isEmpty();
    if (locks && !ownLock)
        locks->Acquire('K', c.LockTable, lockKey);
    try {
        // An SQL server has no lock area: the row is first read under the server's row lock,
        // which is refused at once while another desktop edits it, where the delete itself
        // would wait for that edit to end. Within a transaction the lock lasts until it ends.
        if (!locks && !m_exclusive && c.Impl->Driver->LocksRows()) {
            WRow fresh;
            c.FetchLocked(unique, fresh);
        }
        QStringList conds;
        QVariantList binds;
        c.AppendUniqueConditions(unique, conds, binds);
        // Without a condition the statement would delete every row of the table, so it is refused.
        if (conds.isEmpty())
            throw EDBEngineError(DBIERR_NOTSUPPORTED,
                                 QStringLiteral("Table has no unique key to delete by.\nTable: %1").arg(c.Info->Name));
        const QString sql = QStringLiteral("DELETE FROM ") + c.Info->Quoted + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        TWriteSavepoint savepoint(*c.Impl);
        QSqlQuery& q = c.Impl->Prepared(sql);
        c.Impl->Exec(q, binds, c.Info->Name);
        q.finish();
        savepoint.Done();
    } catch (...) {
        if (locks && !ownLock)
            locks->Release('K', c.LockTable, lockKey);
        throw;
    }
    // The record lock ends with the delete; inside a transaction, with the transaction, as
    // after a post: until then another session would still read the row.
    if (locks) {
        // Whichever way the lock was obtained, this call now has its key, and the cursor no longer
        // does.
        const QString held = ownLock ? std::exchange(c.LockedKey, QString()) : lockKey;
        TDatabase::Impl& impl = *c.Impl;
        if (impl.Owner && impl.Owner->InTransaction()) {
            std::weak_ptr<TLockArea> area = impl.Locks;
            impl.AtTransactionEnd.append([area, table = c.LockTable, held] {
                if (const auto locked = area.lock())
                    locked->Release('K', table, held);
            });
        } else {
            locks->Release('K', c.LockTable, held);
        }
    }
    InternalCancel();
    c.CachedCount = -1;
    // The deleted row's place in the order still serves as a starting point, although the row
    // itself is gone.
    const QVariantList key = c.RowKey(cur);
    if (!c.Pageable) {
        hasRow = c.First(newRow);
        return;
    }
    // The next record becomes current, and if there is none, the nearest one before. With keys 10,
    // 20 and 30, deleting 20 leads to 30 and deleting 30 leads to 20.
    auto rows = c.Fetch(&key, Cmp::After, false, c.PageSize);
    if (!rows.empty()) {
        const bool atEnd = int(rows.size()) < c.PageSize;
        hasRow = c.SetWindow(std::move(rows), 0, false, atEnd, newRow);
        return;
    }
    auto before = c.Fetch(&key, Cmp::Before, true, c.PageSize);
    hasRow = c.SetWindow(std::move(before), -1, false, true, newRow);
}

void TTable::LockTable(TLockType type)
{
    CheckActive();
    // Without a lock area nothing is locked and the call simply returns.
    if (TLockArea* locks = m_cursor->Locks())
        locks->Acquire(type == ltReadLock ? 'R' : 'W', m_cursor->LockTable);
}

QList<TLockHolder> TTable::GetLockHolders(bool allUsers, bool allLockTypes)
{
    // Also works on a closed table, since Database() then obtains the database through the
    // session.
    return Session()->GetLockHolders(Database(), m_tableName, allUsers, allLockTypes);
}
