#include "platform/db/table.h"

#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/dbimpl.h"
#include "platform/db/lockarea.h"
#include "platform/db/session.h"

#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QSqlRecord>

namespace {

struct OrderCol
{
    int Col = 0;
    bool Desc = false;
    bool NoCase = false;
};

struct WRow
{
    TRecordValues Values;
    QVariant Rowid;
};

enum class Cmp { After, AtOrAfter, Before, AtOrBefore };

constexpr int FirstPageSize = 64;
constexpr int MaxPageSize = 2048;

} // namespace

// The table's cursor: the current order, the restriction (range and master values) and a
// window of rows fetched by keyset on the order columns. Rows hold values as stored; the
// dataset converts on access.
class TTable::Cursor
{
public:
    TTable* T = nullptr;
    TDatabase* Db = nullptr;
    TDatabase::Impl* Impl = nullptr;
    std::shared_ptr<TTableInfo> Info;
    QString LockTable;
    char OpenLock = 0;

    QList<OrderCol> Order;      // index columns then unique tie-breakers
    int IndexCols = 0;          // leading columns of Order that are the index key
    bool UseRowid = false;
    QList<int> UniqueCols;      // primary key columns (when not UseRowid)
    bool Pageable = true;
    QString SelectList;

    bool RangeOn = false;
    QVariantList RangeStart, RangeEnd;   // canonical values
    bool StartExclusive = false, EndExclusive = false;
    bool MasterOn = false;
    QVariantList MasterValues;

    std::vector<WRow> Win;
    int Pos = -1;
    bool WinAtStart = false, WinAtEnd = false;
    int PageSize = FirstPageSize;
    int CachedCount = -1;
    QString CountStamp;
    QString LockedKey;

    // --- SQL pieces

    QString ColName(int c) const { return Impl->Quote(Info->FieldDefs[c]->Name); }
    QString ColExpr(int c, bool noCase) const
    {
        QString e = ColName(c);
        if (noCase && Impl->IsSQLiteFamily())
            e += QStringLiteral(" COLLATE NOCASE");
        return e;
    }
    // "?" for a value of column c; on PostgreSQL binary values are cast to bytea (the ODBC
    // driver refuses binary data for other parameter types, such as a domain over bytea).
    QString Placeholder(int c) const
    {
        if (Impl->Kind == TDatabaseKind::PostgreSQL && IsBlobType(Info->FieldDefs[c]->DataType)
            && Info->FieldDefs[c]->DataType != ftMemo && Info->FieldDefs[c]->DataType != ftOraClob
            && Info->FieldDefs[c]->DataType != ftFmtMemo)
            return QStringLiteral("CAST(? AS bytea)");
        return QStringLiteral("?");
    }
    QVariant Store(int c, const QVariant& canonical) const
    {
        return Impl->ToStorage(Info->FieldDefs[c]->DataType, canonical);
    }

    void BuildOrder()
    {
        Order.clear();
        QStringList names;
        TIndexOptions options = 0;
        QString descFields, caseFields;
        if (!T->m_indexName.isEmpty()) {
            const TIndexDef* def = Info->IndexDefs.Find(T->m_indexName);
            if (!def)
                throw EDBEngineError(DBIERR_NOSUCHINDEX,
                                     QStringLiteral("Index does not exist.\nIndex: %1").arg(T->m_indexName));
            names = def->FieldList();
            options = def->Options;
            descFields = def->DescFields;
            caseFields = def->CaseInsFields;
        } else if (!T->m_indexFieldNames.trimmed().isEmpty()) {
            for (const QString& n : T->m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                names.append(n.trimmed());
            if (const TIndexDef* def = Info->IndexDefs.GetIndexForFields(T->m_indexFieldNames, false)) {
                if (def->FieldList().size() == names.size()) {
                    options = def->Options & (ixCaseInsensitive | ixDescending);
                    descFields = def->DescFields;
                    caseFields = def->CaseInsFields;
                }
            }
        } else if (const TIndexDef* def = Info->IndexDefs.Primary()) {
            names = def->FieldList();
            options = def->Options;
        }
        for (const QString& n : names) {
            const int c = Info->FieldDefs.IndexOf(n);
            if (c < 0)
                throw EDBEngineError(DBIERR_INVALIDFIELDNAME, QStringLiteral("Field '%1' not found").arg(n));
            OrderCol oc;
            oc.Col = c;
            oc.Desc = (options & ixDescending) || descFields.split(QLatin1Char(';')).contains(n, Qt::CaseInsensitive);
            oc.NoCase = (options & ixCaseInsensitive) || caseFields.split(QLatin1Char(';')).contains(n, Qt::CaseInsensitive);
            Order.append(oc);
        }
        IndexCols = Order.size();
        UniqueCols = Info->PrimaryColumns;
        UseRowid = UniqueCols.isEmpty() && Info->HasRowid;
        Pageable = UseRowid || !UniqueCols.isEmpty();
        if (!UseRowid) {
            for (int c : UniqueCols) {
                bool present = false;
                for (const OrderCol& oc : Order)
                    present = present || oc.Col == c;
                if (!present)
                    Order.append(OrderCol{c, false, false});
            }
        }
        QStringList cols;
        for (int i = 0; i < Info->FieldDefs.Count(); ++i)
            cols.append(ColName(i));
        if (UseRowid)
            cols.append(QStringLiteral("rowid"));
        SelectList = cols.join(QStringLiteral(", "));
    }

    int OrderCount() const { return Order.size() + (UseRowid ? 1 : 0); }
    QString OrderColExpr(int j) const { return j < Order.size() ? ColExpr(Order[j].Col, Order[j].NoCase) : QStringLiteral("rowid"); }
    bool OrderDesc(int j) const { return j < Order.size() && Order[j].Desc; }

    QString OrderBy(bool reverse) const
    {
        QStringList parts;
        for (int j = 0; j < OrderCount(); ++j) {
            const bool desc = OrderDesc(j) != reverse;
            parts.append(OrderColExpr(j) + (desc ? QStringLiteral(" DESC") : QString()) + Impl->NullsOrder(desc));
        }
        return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
    }

    // One column's comparison with a value, in the column's order direction; NULL is the
    // smallest value.
    QString ColCmp(int j, const QVariant& v, bool after, QVariantList& binds) const
    {
        const QString e = OrderColExpr(j);
        const bool up = after != OrderDesc(j);   // true: the column must be greater
        if (v.isNull())
            return up ? e + QStringLiteral(" IS NOT NULL") : QStringLiteral("0=1");
        binds.append(v);
        if (up)
            return e + QStringLiteral(" > ?");
        return QStringLiteral("(") + e + QStringLiteral(" < ? OR ") + e + QStringLiteral(" IS NULL)");
    }
    QString ColEq(int j, const QVariant& v, QVariantList& binds) const
    {
        const QString e = OrderColExpr(j);
        if (v.isNull())
            return e + QStringLiteral(" IS NULL");
        binds.append(v);
        return e + QStringLiteral(" = ?");
    }

    // The condition "row's first n order columns compare cmp to key" (key in stored form).
    QString TupleCond(const QVariantList& key, Cmp cmp, QVariantList& binds) const
    {
        const int n = int(key.size());
        if (n == 0)
            return QString();
        const bool after = cmp == Cmp::After || cmp == Cmp::AtOrAfter;
        const bool inclusive = cmp == Cmp::AtOrAfter || cmp == Cmp::AtOrBefore;
        QStringList ors;
        // A bound on the leading column first, so an index can seek to it.
        QString lead;
        {
            const QString e = OrderColExpr(0);
            const bool up = after != OrderDesc(0);
            const QVariant& v = key[0];
            if (v.isNull()) {
                if (!up)
                    lead = e + QStringLiteral(" IS NULL");
            } else {
                binds.append(v);
                lead = up ? e + QStringLiteral(" >= ?")
                          : QStringLiteral("(") + e + QStringLiteral(" <= ? OR ") + e + QStringLiteral(" IS NULL)");
            }
        }
        for (int j = 0; j < n; ++j) {
            QStringList ands;
            for (int i = 0; i < j; ++i)
                ands.append(ColEq(i, key[i], binds));
            ands.append(ColCmp(j, key[j], after, binds));
            ors.append(ands.join(QStringLiteral(" AND ")));
        }
        if (inclusive) {
            QStringList ands;
            for (int i = 0; i < n; ++i)
                ands.append(ColEq(i, key[i], binds));
            ors.append(ands.join(QStringLiteral(" AND ")));
        }
        QString cond = QStringLiteral("(") + ors.join(QStringLiteral(") OR (")) + QStringLiteral(")");
        if (!lead.isEmpty())
            cond = lead + QStringLiteral(" AND (") + cond + QStringLiteral(")");
        return cond;
    }

    QVariantList StoredPrefix(const QVariantList& canonical) const
    {
        QVariantList out;
        for (int i = 0; i < canonical.size() && i < IndexCols; ++i)
            out.append(Store(Order[i].Col, canonical[i]));
        return out;
    }

    // The restriction of range and master values.
    QString BaseWhere(QVariantList& binds) const
    {
        QStringList conds;
        if (MasterOn) {
            for (int i = 0; i < MasterValues.size() && i < IndexCols; ++i)
                conds.append(ColEq(i, Store(Order[i].Col, MasterValues[i]), binds));
        }
        if (RangeOn) {
            if (!RangeStart.isEmpty())
                conds.append(TupleCond(StoredPrefix(RangeStart), StartExclusive ? Cmp::After : Cmp::AtOrAfter, binds));
            if (!RangeEnd.isEmpty())
                conds.append(TupleCond(StoredPrefix(RangeEnd), EndExclusive ? Cmp::Before : Cmp::AtOrBefore, binds));
        }
        return conds.join(QStringLiteral(" AND "));
    }

    QVariantList RowKey(const WRow& r) const
    {
        QVariantList key;
        for (const OrderCol& oc : Order)
            key.append(r.Values.value(oc.Col));
        if (UseRowid)
            key.append(r.Rowid);
        return key;
    }

    // --- fetching

    void ReadRow(QSqlQuery& q, WRow& r) const
    {
        const int n = Info->FieldDefs.Count();
        r.Values.resize(n);
        for (int i = 0; i < n; ++i)
            r.Values[i] = q.value(i);
        if (UseRowid)
            r.Rowid = q.value(n);
    }

    // The columns to fetch for windows and seeks: once fields have been read, only the
    // columns read so far plus the order and unique-key columns (a walk that reads three
    // fields of a wide table fetches three columns); every column before that, or when
    // most of them are read anyway. Empty: all columns.
    QList<int> Projection() const
    {
        const int n = Info->FieldDefs.Count();
        const std::vector<char>& used = T->m_accessed;
        if (int(used.size()) != n)
            return {};
        QVector<char> take(n, 0);
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (used[size_t(i)]) {
                take[i] = 1;
                ++count;
            }
        }
        if (count == 0)
            return {};
        for (const OrderCol& oc : Order)
            take[oc.Col] = 1;
        for (int c : UniqueCols)
            take[c] = 1;
        QList<int> cols;
        for (int i = 0; i < n; ++i) {
            if (take[i])
                cols.append(i);
        }
        if (cols.size() * 3 >= n * 2)
            return {};
        return cols;
    }

    QString SelectFor(const QList<int>& cols) const
    {
        if (cols.isEmpty())
            return SelectList;
        QStringList names;
        for (int c : cols)
            names.append(ColName(c));
        if (UseRowid)
            names.append(QStringLiteral("rowid"));
        return names.join(QStringLiteral(", "));
    }

    void ReadRow(QSqlQuery& q, WRow& r, const QList<int>& cols) const
    {
        if (cols.isEmpty()) {
            ReadRow(q, r);
            return;
        }
        const int n = Info->FieldDefs.Count();
        QByteArray present(n, '\0');
        r.Values = TRecordValues(n + 1);
        for (int k = 0; k < cols.size(); ++k) {
            r.Values[cols[k]] = q.value(k);
            present[cols[k]] = 1;
        }
        r.Values[n] = present;
        if (UseRowid)
            r.Rowid = q.value(int(cols.size()));
    }

    // Rows in order (reverse: backwards) starting after/at the key; at most limit rows.
    std::vector<WRow> Fetch(const QVariantList* key, Cmp cmp, bool reverse, int limit, int offset = 0)
    {
        const QList<int> cols = Projection();
        QVariantList binds;
        QStringList conds;
        const QString base = BaseWhere(binds);
        if (!base.isEmpty())
            conds.append(base);
        if (key)
            conds.append(TupleCond(*key, cmp, binds));
        QString sql = QStringLiteral("SELECT ") + SelectFor(cols) + QStringLiteral(" FROM ") + Info->Quoted;
        if (!conds.isEmpty())
            sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        sql += OrderBy(reverse);
        const bool limitClause = Impl->SupportsLimit() && limit > 0;
        if (limitClause) {
            sql += QStringLiteral(" LIMIT %1").arg(limit);
            if (offset > 0)
                sql += QStringLiteral(" OFFSET %1").arg(offset);
        }
        QSqlQuery& q = Impl->Prepared(sql);
        Impl->Exec(q, binds, Info->Name);
        std::vector<WRow> rows;
        int skipped = limitClause ? offset : 0;
        while (Impl->Next(q, Info->Name)) {
            if (skipped < offset) {
                ++skipped;
                continue;
            }
            rows.emplace_back();
            ReadRow(q, rows.back(), cols);
            if (limit > 0 && int(rows.size()) >= limit)
                break;
        }
        q.finish();
        if (reverse)
            std::reverse(rows.begin(), rows.end());
        return rows;
    }

    bool SetWindow(std::vector<WRow>&& rows, int pos, bool atStart, bool atEnd, TRecordValues& out)
    {
        Win = std::move(rows);
        if (Win.empty()) {
            Pos = -1;
            WinAtStart = WinAtEnd = false;
            return false;
        }
        Pos = pos < 0 ? int(Win.size()) - 1 : pos;
        WinAtStart = atStart;
        WinAtEnd = atEnd;
        out = Win[size_t(Pos)].Values;
        return true;
    }

    bool HasCurrent() const { return Pos >= 0 && Pos < int(Win.size()); }
    const WRow& Current() const { return Win[size_t(Pos)]; }

    bool First(TRecordValues& out)
    {
        PageSize = FirstPageSize;
        if (!Pageable) {
            auto rows = Fetch(nullptr, Cmp::After, false, 0);
            return SetWindow(std::move(rows), 0, true, true, out);
        }
        auto rows = Fetch(nullptr, Cmp::After, false, PageSize);
        const bool atEnd = int(rows.size()) < PageSize;
        return SetWindow(std::move(rows), 0, true, atEnd, out);
    }

    bool Last(TRecordValues& out)
    {
        PageSize = FirstPageSize;
        if (!Pageable) {
            auto rows = Fetch(nullptr, Cmp::After, false, 0);
            return SetWindow(std::move(rows), -1, true, true, out);
        }
        auto rows = Fetch(nullptr, Cmp::After, true, PageSize);
        const bool atStart = int(rows.size()) < PageSize;
        return SetWindow(std::move(rows), -1, atStart, true, out);
    }

    bool Next(TRecordValues& out)
    {
        if (!HasCurrent())
            return false;
        if (Pos + 1 < int(Win.size())) {
            ++Pos;
            out = Win[size_t(Pos)].Values;
            return true;
        }
        if (WinAtEnd || !Pageable)
            return false;
        const QVariantList key = RowKey(Current());
        PageSize = std::min(PageSize * 2, MaxPageSize);
        auto rows = Fetch(&key, Cmp::After, false, PageSize);
        if (rows.empty()) {
            WinAtEnd = true;
            return false;
        }
        const bool atEnd = int(rows.size()) < PageSize;
        return SetWindow(std::move(rows), 0, false, atEnd, out);
    }

    bool Prior(TRecordValues& out)
    {
        if (!HasCurrent())
            return false;
        if (Pos > 0) {
            --Pos;
            out = Win[size_t(Pos)].Values;
            return true;
        }
        if (WinAtStart || !Pageable)
            return false;
        const QVariantList key = RowKey(Current());
        PageSize = std::min(PageSize * 2, MaxPageSize);
        auto rows = Fetch(&key, Cmp::Before, true, PageSize);
        if (rows.empty()) {
            WinAtStart = true;
            return false;
        }
        const bool atStart = int(rows.size()) < PageSize;
        return SetWindow(std::move(rows), -1, atStart, false, out);
    }

    // The row with the given unique key, as stored; nullopt when gone.
    bool FetchByUnique(const QVariantList& unique, WRow& row)
    {
        QVariantList binds;
        QStringList conds;
        AppendUniqueConditions(unique, conds, binds);
        if (conds.isEmpty())
            return false;
        const QString sql = QStringLiteral("SELECT ") + SelectList + QStringLiteral(" FROM ") + Info->Quoted
            + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        QSqlQuery& q = Impl->Prepared(sql);
        Impl->Exec(q, binds, Info->Name);
        const bool found = Impl->Next(q, Info->Name);
        if (found)
            ReadRow(q, row);
        q.finish();
        return found;
    }

    // The first row the statement gives, read into row with the given columns.
    bool FetchFirst(const QString& sql, const QVariantList& binds, const QList<int>& cols, WRow& row)
    {
        QSqlQuery& q = Impl->Prepared(sql);
        Impl->Exec(q, binds, Info->Name);
        const bool found = Impl->Next(q, Info->Name);
        if (found)
            ReadRow(q, row, cols);
        q.finish();
        return found;
    }

    // Conditions that pick the one row with this unique key (a null key column is
    // matched with IS NULL), appended to conds with their values to binds.
    void AppendUniqueConditions(const QVariantList& unique, QStringList& conds, QVariantList& binds) const
    {
        if (UseRowid) {
            conds.append(QStringLiteral("rowid = ?"));
            binds.append(unique.value(0));
            return;
        }
        for (int k = 0; k < UniqueCols.size(); ++k) {
            if (unique.value(k).isNull()) {
                conds.append(ColName(UniqueCols[k]) + QStringLiteral(" IS NULL"));
            } else {
                conds.append(ColName(UniqueCols[k]) + QStringLiteral(" = ?"));
                binds.append(unique.value(k));
            }
        }
    }

    QVariantList UniqueKey(const WRow& r) const
    {
        QVariantList key;
        if (UseRowid) {
            key.append(r.Rowid);
            return key;
        }
        for (int c : UniqueCols)
            key.append(r.Values.value(c));
        return key;
    }

    // Canonical row values (edit buffer) to the unique key in stored form.
    QVariantList UniqueKeyOfValues(const TRecordValues& values, const QVariant& rowid) const
    {
        QVariantList key;
        if (UseRowid) {
            key.append(rowid);
            return key;
        }
        for (int c : UniqueCols)
            key.append(Store(c, values.value(c)));
        return key;
    }

    static QByteArray EncodeKey(const QVariantList& key)
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << key;
        return out;
    }
    static QVariantList DecodeKey(const QByteArray& bytes)
    {
        QVariantList key;
        QDataStream s(bytes);
        s >> key;
        return key;
    }
    static QString KeyText(const QVariantList& key)
    {
        QStringList parts;
        for (const QVariant& v : key)
            parts.append(v.isNull() ? QStringLiteral("\\N") : v.toString());
        return parts.join(QChar(0x1f));
    }

    // Puts the window on one row (neighbours fetched on demand).
    void SetSingle(const WRow& row, TRecordValues& out)
    {
        Win.clear();
        Win.push_back(row);
        Pos = 0;
        WinAtStart = WinAtEnd = false;
        PageSize = FirstPageSize;
        out = row.Values;
    }

    // After the current row vanished or a seek: the first row at or after key, else the last
    // row before it.
    bool SettleAt(const QVariantList& key, TRecordValues& out)
    {
        auto rows = Fetch(&key, Cmp::AtOrAfter, false, PageSize);
        if (!rows.empty()) {
            const bool atEnd = int(rows.size()) < PageSize;
            return SetWindow(std::move(rows), 0, false, atEnd, out);
        }
        auto before = Fetch(&key, Cmp::Before, true, PageSize);
        if (!before.empty())
            return SetWindow(std::move(before), -1, false, true, out);
        Win.clear();
        Pos = -1;
        return false;
    }

    TLockArea* Locks() const
    {
        if (!Impl->IsLocal())
            return nullptr;
        return Impl->Locks.get();
    }
};

// --- master link

class TTable::MasterLink : public TDataLink
{
public:
    explicit MasterLink(TTable* table) : m_table(table) {}

protected:
    void ActiveChanged() override { m_table->MasterChanged(); }
    void DataSetChanged() override { m_table->MasterChanged(); }
    void DataSetScrolled(int) override { m_table->MasterChanged(); }
    void RecordChanged(TField* field) override
    {
        if (!field)
            return;
        for (const QString& n : m_table->m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (n.trimmed().compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                m_table->MasterChanged();
                return;
            }
        }
    }

private:
    TTable* m_table;
};

// --- TTable

TTable::TTable(QObject* owner)
    : TDataSet(owner), m_indexDefs(this)
{
}

TTable::~TTable()
{
    try {
        Close();
    } catch (...) {
    }
    m_masterLink.reset();
}

void TTable::SetDatabaseName(const QString& name)
{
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
    if (m_cursor && m_cursor->Db)
        return m_cursor->Db;
    return Session()->OpenDatabase(m_databaseName);
}

void TTable::SetExclusive(bool value)
{
    CheckInactive();
    m_exclusive = value;
}

void TTable::SetReadOnly(bool value)
{
    CheckInactive();
    m_readOnly = value;
}

void TTable::ReorderOpenTable()
{
    if (!Active() || !m_cursor)
        return;
    CheckBrowseMode();
    Cursor& c = *m_cursor;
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
    c.CachedCount = -1;
    MasterChanged();
    if (!c.MasterOn && had) {
        TRecordValues row;
        c.SetSingle(cur, row);
    }
    DataEvent(deDataSetChange);
}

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
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        if (m_cursor)
            m_cursor->BuildOrder();
        throw;
    }
}

void TTable::SetIndexFieldNames(const QString& names)
{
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
    return FieldByNumber(m_cursor->Order[index].Col + 1);
}

void TTable::GetIndexNames(QStringList& list)
{
    list.clear();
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
    auto info = db->Internal()->FindTable(m_tableName);
    if (info)
        m_indexDefs.Assign(info->IndexDefs);
}

// --- open and close

void TTable::InternalOpen()
{
    auto c = std::make_unique<Cursor>();
    c->T = this;
    c->Db = ::FindSession(m_sessionName) ? Session()->OpenDatabase(m_databaseName) : nullptr;
    if (!c->Db)
        DatabaseError(QStringLiteral("Session '%1' not found").arg(m_sessionName));
    c->Impl = c->Db->Internal();
    c->Impl->Forget(m_tableName);   // another program may have changed the structure
    c->Info = c->Impl->Table(m_tableName);
    c->LockTable = c->Info->Name;
    m_fieldDefs.Assign(c->Info->FieldDefs);
    m_indexDefs.Assign(c->Info->IndexDefs);
    c->BuildOrder();
    if (TLockArea* locks = c->Locks()) {
        c->OpenLock = m_exclusive ? 'X' : 'O';
        locks->Acquire(c->OpenLock, c->LockTable);
    }
    m_cursor = std::move(c);
    m_cursor->Impl->OpenDataSets.append(this);
    if (TDataSource* source = MasterSource()) {
        QVariantList values;
        TDataSet* master = source->DataSet();
        if (master && master->Active()) {
            for (const QString& n : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                values.append(master->FieldByName(n.trimmed())->Value());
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
    c.Impl->OpenDataSets.removeAll(this);
    if (TLockArea* locks = c.Locks()) {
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
    if (m_cursor->Impl->IsLocal()) {
        const QFileInfo fi(m_cursor->Db->DatabaseFile());
        if (fi.exists() && !fi.isWritable())
            return false;
    }
    return true;
}

// --- navigation

bool TTable::InternalFirst(TRecordValues& row)
{
    return m_cursor->First(row);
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

TBookmark TTable::InternalGetBookmark() const
{
    if (!m_cursor || !m_cursor->HasCurrent())
        return TBookmark();
    return Cursor::EncodeKey(m_cursor->UniqueKey(m_cursor->Current()));
}

bool TTable::InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row)
{
    WRow r;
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
    QString stamp;
    if (c.Impl->IsSQLiteFamily()) {
        QSqlQuery& v = c.Impl->Prepared(QStringLiteral("SELECT total_changes(), data_version FROM pragma_data_version"));
        c.Impl->Exec(v, {}, c.Info->Name);
        if (c.Impl->Next(v, c.Info->Name))
            stamp = v.value(0).toString() + QLatin1Char('/') + v.value(1).toString();
        v.finish();
    }
    if (c.CachedCount >= 0 && !stamp.isEmpty() && stamp == c.CountStamp)
        return c.CachedCount;
    c.CountStamp = stamp;
    QVariantList binds;
    const QString base = c.BaseWhere(binds);
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + c.Info->Quoted;
    if (!base.isEmpty())
        sql += QStringLiteral(" WHERE ") + base;
    QSqlQuery& q = c.Impl->Prepared(sql);
    c.Impl->Exec(q, binds, c.Info->Name);
    c.CachedCount = c.Impl->Next(q, c.Info->Name) ? q.value(0).toInt() : 0;
    q.finish();
    return c.CachedCount;
}

int TTable::InternalRecNo()
{
    Cursor& c = *m_cursor;
    if (!c.HasCurrent() || !c.Pageable)
        return c.HasCurrent() ? c.Pos + 1 : -1;
    QVariantList binds;
    QStringList conds;
    const QString base = c.BaseWhere(binds);
    if (!base.isEmpty())
        conds.append(base);
    conds.append(c.TupleCond(c.RowKey(c.Current()), Cmp::Before, binds));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + c.Info->Quoted + QStringLiteral(" WHERE ")
        + conds.join(QStringLiteral(" AND "));
    QSqlQuery& q = c.Impl->Prepared(sql);
    c.Impl->Exec(q, binds, c.Info->Name);
    const int before = c.Impl->Next(q, c.Info->Name) ? q.value(0).toInt() : 0;
    q.finish();
    return before + 1;
}

bool TTable::InternalSetRecNo(int recNo, TRecordValues& row)
{
    Cursor& c = *m_cursor;
    if (!c.Pageable)
        return TDataSet::InternalSetRecNo(recNo, row);
    auto rows = c.Fetch(nullptr, Cmp::After, false, c.PageSize, recNo - 1);
    if (rows.empty())
        return c.Last(row);
    const bool atEnd = int(rows.size()) < c.PageSize;
    return c.SetWindow(std::move(rows), 0, recNo == 1, atEnd, row);
}

void TTable::InternalRefresh(TRecordValues& row, bool& hasRow)
{
    Cursor& c = *m_cursor;
    c.CachedCount = -1;
    if (!c.HasCurrent()) {
        hasRow = c.First(row);
        return;
    }
    const WRow cur = c.Current();
    const QVariantList key = c.RowKey(cur);
    if (!c.Pageable) {
        hasRow = c.First(row);
        return;
    }
    hasRow = c.SettleAt(key, row);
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
        const QVariantList key = c.RowKey(cur);
        auto rows = c.Fetch(&key, Cmp::AtOrAfter, false, c.PageSize);
        if (!rows.empty() && c.UniqueKey(rows.front()) == unique) {
            const bool atEnd = int(rows.size()) < c.PageSize;
            return c.SetWindow(std::move(rows), 0, false, atEnd, row);
        }
    }
    WRow full;
    if (!c.FetchByUnique(unique, full))
        return false;
    c.Win[size_t(c.Pos)] = full;
    row = full.Values;
    return true;
}

// --- keys and ranges

bool TTable::FindKey(const QVariantList& keyValues)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    if (c.IndexCols == 0)
        DatabaseError(QStringLiteral("%1: No index currently active").arg(DisplayNameForErrors()));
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
    if (n < c.OrderCount())
        sql += c.OrderBy(false);
    if (c.Impl->SupportsLimit())
        sql += QStringLiteral(" LIMIT 1");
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

bool TTable::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    const bool sqlite = c.Impl->IsSQLiteFamily();
    const bool pg = c.Impl->Kind == TDatabaseKind::PostgreSQL;
    QList<TField*> fields;
    for (const QString& n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(FieldByName(n.trimmed()));
    bool plain = !fields.isEmpty() && c.Pageable && (sqlite || pg);
    for (TField* f : fields)
        plain = plain && f->FieldKind() == fkData && f->BufferIndex() >= 0;
    if (!plain)
        return TDataSet::Locate(keyFields, keyValues, options);
    QVariantList values;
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
        if (v.isNull() || (text && v.toString().isEmpty())) {
            conds.append(text ? QStringLiteral("(%1 IS NULL OR %1 = '')").arg(name) : name + QStringLiteral(" IS NULL"));
            continue;
        }
        if (!text) {
            conds.append(name + QStringLiteral(" = ") + c.Placeholder(col));
            binds.append(c.Store(col, v));
            continue;
        }
        const QString want = v.toString();
        QString lhs = name;
        if (options & loPartialKey)
            lhs = QStringLiteral("substr(%1, 1, %2)").arg(name).arg(want.size());
        if (ci && sqlite)
            conds.append(lhs + QStringLiteral(" = ? COLLATE NOCASE"));
        else if (ci)
            conds.append(QStringLiteral("lower(%1) = lower(?)").arg(lhs));
        else
            conds.append(lhs + QStringLiteral(" = ?"));
        binds.append(want);
    }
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

QVariant TTable::GetKeyFieldValue(const TField* field) const
{
    const TRecordValues& buf = m_keyBuffers[m_keyWhich];
    const int i = field->BufferIndex();
    if (field->FieldKind() != fkData || i < 0 || i >= buf.size())
        return QVariant();
    return buf[i];
}

void TTable::SetKeyFieldValue(TField* field, const QVariant& value)
{
    TRecordValues& buf = m_keyBuffers[m_keyWhich];
    const int i = field->BufferIndex();
    if (field->FieldKind() != fkData || i < 0)
        return;
    if (buf.size() < m_fieldDefs.Count())
        buf.resize(m_fieldDefs.Count());
    if (m_keyAssigned[m_keyWhich].size() < m_fieldDefs.Count()) {
        while (m_keyAssigned[m_keyWhich].size() < m_fieldDefs.Count())
            m_keyAssigned[m_keyWhich].append(false);
    }
    buf[i] = value;
    m_keyAssigned[m_keyWhich][i] = true;
}

void TTable::ApplyKeyState(int which, bool clear)
{
    CheckActive();
    CheckBrowseMode();
    m_keyWhich = which;
    if (clear || m_keyBuffers[which].size() != m_fieldDefs.Count()) {
        m_keyBuffers[which] = TRecordValues(m_fieldDefs.Count());
        m_keyAssigned[which].clear();
        for (int i = 0; i < m_fieldDefs.Count(); ++i)
            m_keyAssigned[which].append(false);
    }
    SetState(dsSetKey);
}

QVariantList TTable::KeyBufferValues(int which) const
{
    QVariantList values;
    if (!m_cursor)
        return values;
    int last = -1;
    for (int j = 0; j < m_cursor->IndexCols; ++j) {
        const int col = m_cursor->Order[j].Col;
        if (col < m_keyAssigned[which].size() && m_keyAssigned[which][col])
            last = j;
    }
    for (int j = 0; j <= last; ++j)
        values.append(m_keyBuffers[which].value(m_cursor->Order[j].Col));
    return values;
}

void TTable::SetKey()
{
    ApplyKeyState(0, true);
}

void TTable::EditKey()
{
    ApplyKeyState(0, false);
}

bool TTable::GotoKey()
{
    CheckActive();
    if (State() == dsSetKey)
        SetState(dsBrowse);
    return FindKey(KeyBufferValues(0));
}

void TTable::GotoNearest()
{
    CheckActive();
    if (State() == dsSetKey)
        SetState(dsBrowse);
    FindNearest(KeyBufferValues(0));
}

void TTable::SetRangeStart()
{
    ApplyKeyState(1, true);
}

void TTable::SetRangeEnd()
{
    ApplyKeyState(2, true);
}

void TTable::EditRangeStart()
{
    ApplyKeyState(1, false);
}

void TTable::EditRangeEnd()
{
    ApplyKeyState(2, false);
}

void TTable::ApplyRange()
{
    CheckActive();
    if (State() == dsSetKey)
        SetState(dsBrowse);
    Cursor& c = *m_cursor;
    c.RangeOn = true;
    c.RangeStart = KeyBufferValues(1);
    c.RangeEnd = KeyBufferValues(2);
    c.StartExclusive = c.EndExclusive = m_keyExclusive;
    c.CachedCount = -1;
    First();
}

void TTable::CancelRange()
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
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
    First();
}

void TTable::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckActive();
    CheckBrowseMode();
    Cursor& c = *m_cursor;
    c.RangeOn = true;
    c.RangeStart = startValues.mid(0, c.IndexCols);
    c.RangeEnd = endValues.mid(0, c.IndexCols);
    c.StartExclusive = c.EndExclusive = m_keyExclusive;
    c.CachedCount = -1;
    First();
}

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
    if (!source && m_cursor) {
        m_cursor->MasterOn = false;
        m_cursor->CachedCount = -1;
        if (Active())
            First();
    }
}

void TTable::SetMasterFields(const QString& fields)
{
    m_masterFields = fields;
    if (Active())
        MasterChanged();
}

void TTable::MasterChanged()
{
    TDataSource* source = MasterSource();
    if (!Active() || !m_cursor || !source)
        return;
    TDataSet* master = source->DataSet();
    QVariantList values;
    bool on = false;
    if (master && master->Active() && !m_masterFields.trimmed().isEmpty()) {
        for (const QString& n : m_masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            values.append(master->FieldByName(n.trimmed())->Value());
        on = true;
    }
    Cursor& c = *m_cursor;
    if (on == c.MasterOn && values == c.MasterValues && c.HasCurrent())
        return;
    if (State() == dsEdit || State() == dsInsert)
        CheckBrowseMode();
    c.MasterOn = on;
    c.MasterValues = values;
    c.CachedCount = -1;
    First();
}

// --- editing

void TTable::DoOnNewRecord()
{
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
    Cursor& c = *m_cursor;
    if (!c.HasCurrent())
        throw EDBEngineError(DBIERR_NOCURRREC, QStringLiteral("No current record."));
    const QVariantList unique = c.UniqueKey(c.Current());
    QString lockKey;
    if (TLockArea* locks = c.Locks(); locks && !m_exclusive) {
        lockKey = Cursor::KeyText(unique);
        locks->Acquire('K', c.LockTable, lockKey);
    }
    WRow fresh;
    bool found = false;
    try {
        found = c.FetchByUnique(unique, fresh);
    } catch (...) {
        if (!lockKey.isEmpty())
            c.Locks()->Release('K', c.LockTable, lockKey);
        throw;
    }
    if (!found) {
        if (!lockKey.isEmpty())
            c.Locks()->Release('K', c.LockTable, lockKey);
        throw EDBEngineError(DBIERR_KEYORRECDELETED, QStringLiteral("Record/Key deleted.\nTable: %1").arg(c.Info->Name));
    }
    c.LockedKey = lockKey;
    c.Win[size_t(c.Pos)] = fresh;
    row = fresh.Values;
}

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
        if (cols.isEmpty())
            sql = QStringLiteral("INSERT INTO ") + c.Info->Quoted + QStringLiteral(" DEFAULT VALUES");
        else
            sql = QStringLiteral("INSERT INTO ") + c.Info->Quoted + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
        QSqlQuery& q = impl.Prepared(sql);
        impl.Exec(q, binds, c.Info->Name);
        q.finish();
        if (c.UseRowid || c.Info->AutoIncColumn >= 0) {
            if (impl.IsSQLiteFamily()) {
                QSqlQuery& id = impl.Prepared(QStringLiteral("SELECT last_insert_rowid()"));
                impl.Exec(id, {}, c.Info->Name);
                if (impl.Next(id, c.Info->Name))
                    newRowid = id.value(0);
                id.finish();
            }
        }
        if (c.Info->AutoIncColumn >= 0 && newRow.value(c.Info->AutoIncColumn).isNull() && newRowid.isValid())
            newRow[c.Info->AutoIncColumn] = newRowid.toInt();
    } else {
        const QVariantList unique = c.HasCurrent() ? c.UniqueKey(c.Current()) : c.UniqueKeyOfValues(oldRow, QVariant());
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < defs.Count(); ++i) {
            const QVariant nv = FromStorage(defs[i]->DataType, newRow.value(i));
            const QVariant ov = FromStorage(defs[i]->DataType, oldRow.value(i));
            if (nv == ov && nv.isNull() == ov.isNull())
                continue;
            sets.append(c.ColName(i) + QStringLiteral(" = ") + c.Placeholder(i));
            binds.append(c.Store(i, nv));
        }
        if (!sets.isEmpty()) {
            QStringList conds;
            c.AppendUniqueConditions(unique, conds, binds);
            if (conds.isEmpty())
                throw EDBEngineError(DBIERR_NOTSUPPORTED,
                                     QStringLiteral("Table has no unique key to update by.\nTable: %1").arg(c.Info->Name));
            const QString sql = QStringLiteral("UPDATE ") + c.Info->Quoted + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
            QSqlQuery& q = impl.Prepared(sql);
            impl.Exec(q, binds, c.Info->Name);
            const int affected = q.numRowsAffected();
            q.finish();
            if (affected == 0)
                throw EDBEngineError(DBIERR_KEYORRECDELETED, QStringLiteral("Record/Key deleted.\nTable: %1").arg(c.Info->Name));
        }
        if (c.UseRowid)
            newRowid = unique.value(0);
        InternalCancel();   // the record lock ends with the post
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
        WRow r;
        r.Values = newRow;
        r.Rowid = newRowid;
        c.SetSingle(r, row);
    }
}

void TTable::InternalDelete(const TRecordValues& row, TRecordValues& newRow, bool& hasRow)
{
    Q_UNUSED(row);
    Cursor& c = *m_cursor;
    if (!c.HasCurrent())
        throw EDBEngineError(DBIERR_NOCURRREC, QStringLiteral("No current record."));
    const WRow cur = c.Current();
    const QVariantList unique = c.UniqueKey(cur);
    const QString lockKey = Cursor::KeyText(unique);
    TLockArea* locks = m_exclusive ? nullptr : c.Locks();
    const bool ownLock = !c.LockedKey.isEmpty();
    if (locks && !ownLock)
        locks->Acquire('K', c.LockTable, lockKey);
    try {
        QStringList conds;
        QVariantList binds;
        c.AppendUniqueConditions(unique, conds, binds);
        if (conds.isEmpty())
            throw EDBEngineError(DBIERR_NOTSUPPORTED,
                                 QStringLiteral("Table has no unique key to delete by.\nTable: %1").arg(c.Info->Name));
        const QString sql = QStringLiteral("DELETE FROM ") + c.Info->Quoted + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        QSqlQuery& q = c.Impl->Prepared(sql);
        c.Impl->Exec(q, binds, c.Info->Name);
        q.finish();
    } catch (...) {
        if (locks && !ownLock)
            locks->Release('K', c.LockTable, lockKey);
        throw;
    }
    if (locks && !ownLock)
        locks->Release('K', c.LockTable, lockKey);
    InternalCancel();
    c.CachedCount = -1;
    const QVariantList key = c.RowKey(cur);
    if (!c.Pageable) {
        hasRow = c.First(newRow);
        return;
    }
    auto rows = c.Fetch(&key, Cmp::After, false, c.PageSize);
    if (!rows.empty()) {
        const bool atEnd = int(rows.size()) < c.PageSize;
        hasRow = c.SetWindow(std::move(rows), 0, false, atEnd, newRow);
        return;
    }
    auto before = c.Fetch(&key, Cmp::Before, true, c.PageSize);
    hasRow = c.SetWindow(std::move(before), -1, false, true, newRow);
}

// --- table management

static void CheckTableFree(TDatabase* db, const QString& table)
{
    TDatabase::Impl* impl = db->Internal();
    if (impl->IsLocal() && impl->Locks && impl->Locks->OthersHold(BareTableName(table)))
        throw EDBEngineError(DBIERR_FILEBUSY, QStringLiteral("Table is busy.\nTable: %1").arg(BareTableName(table)));
}

bool TTable::Exists()
{
    return Database()->Internal()->FindTable(m_tableName) != nullptr;
}

static QString ColumnDdl(TDatabase::Impl& impl, const TFieldDef& def, bool inlinePrimaryAutoInc)
{
    QString type;
    if (impl.IsLocal()) {
        type = DeclaredTypeOf(def);
    } else {
        switch (def.DataType) {
        case ftString:
        case ftWideString:
        case ftFixedChar: type = QStringLiteral("VARCHAR(%1)").arg(def.Size > 0 ? def.Size : 255); break;
        case ftSmallint: type = QStringLiteral("SMALLINT"); break;
        case ftInteger:
        case ftWord:
        case ftAutoInc: type = QStringLiteral("INTEGER"); break;
        case ftLargeint: type = QStringLiteral("BIGINT"); break;
        case ftBoolean: type = QStringLiteral("SMALLINT"); break;
        case ftFloat:
        case ftCurrency: type = impl.Kind == TDatabaseKind::PostgreSQL ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT"); break;
        case ftBCD: type = QStringLiteral("DECIMAL(18,4)"); break;
        case ftDate: type = QStringLiteral("DATE"); break;
        case ftTime: type = QStringLiteral("TIME"); break;
        case ftDateTime: type = QStringLiteral("TIMESTAMP"); break;
        case ftMemo:
        case ftFmtMemo:
        case ftOraClob: type = QStringLiteral("TEXT"); break;
        default: type = impl.Kind == TDatabaseKind::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"); break;
        }
    }
    QString ddl = impl.DdlName(def.Name) + QLatin1Char(' ') + type;
    if (inlinePrimaryAutoInc)
        ddl += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    else if (def.Required)
        ddl += QStringLiteral(" NOT NULL");
    return ddl;
}

static QString IndexColumns(TDatabase::Impl& impl, const TIndexDef& def)
{
    QStringList cols;
    const QStringList desc = def.DescFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QStringList ci = def.CaseInsFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& f : def.FieldList()) {
        QString c = impl.DdlName(f);
        if (impl.IsSQLiteFamily() && ((def.Options & ixCaseInsensitive) || ci.contains(f, Qt::CaseInsensitive)))
            c += QStringLiteral(" COLLATE NOCASE");
        if ((def.Options & ixDescending) || desc.contains(f, Qt::CaseInsensitive))
            c += QStringLiteral(" DESC");
        cols.append(c);
    }
    return cols.join(QStringLiteral(", "));
}

static QString PhysicalIndexName(TDatabase::Impl& impl, const QString& table, const QString& index)
{
    return impl.IsLocal() ? table + QLatin1Char('$') + index : index;
}

static void CreateSecondaryIndex(TDatabase::Impl& impl, const QString& table, const TIndexDef& def)
{
    const QString sql = QStringLiteral("CREATE ") + ((def.Options & ixUnique) ? QStringLiteral("UNIQUE ") : QString())
        + QStringLiteral("INDEX ") + impl.DdlName(PhysicalIndexName(impl, table, def.Name)) + QStringLiteral(" ON ")
        + impl.DdlName(table) + QStringLiteral(" (") + IndexColumns(impl, def) + QStringLiteral(")");
    impl.ExecDirect(sql);
}

void TTable::CreateTable()
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    const QString name = BareTableName(m_tableName);
    if (m_fieldDefs.Count() == 0)
        DatabaseError(QStringLiteral("%1: Missing field definitions").arg(DisplayNameForErrors()));
    if (auto old = impl.FindTable(name)) {
        CheckTableFree(db, name);
        impl.ExecDirect(QStringLiteral("DROP TABLE ") + old->Quoted);
        impl.Forget(name);
    }
    const TIndexDef* primary = m_indexDefs.Primary();
    QStringList pkFields = primary ? primary->FieldList() : QStringList();
    int inlineAuto = -1;
    if (impl.IsLocal() && pkFields.size() == 1) {
        const int c = m_fieldDefs.IndexOf(pkFields.first());
        if (c >= 0 && m_fieldDefs[c]->DataType == ftAutoInc)
            inlineAuto = c;
    }
    QStringList parts;
    for (int i = 0; i < m_fieldDefs.Count(); ++i)
        parts.append(ColumnDdl(impl, *m_fieldDefs[i], i == inlineAuto));
    if (!pkFields.isEmpty() && inlineAuto < 0) {
        QStringList cols;
        for (const QString& f : pkFields)
            cols.append(impl.DdlName(f));
        parts.append(QStringLiteral("PRIMARY KEY (") + cols.join(QStringLiteral(", ")) + QStringLiteral(")"));
    }
    impl.ExecDirect(QStringLiteral("CREATE TABLE ") + impl.DdlName(name) + QStringLiteral(" (") + parts.join(QStringLiteral(", "))
                    + QStringLiteral(")"));
    impl.Forget(name);
    for (int i = 0; i < m_indexDefs.Count(); ++i) {
        const TIndexDef* def = m_indexDefs[i];
        if (def->Options & ixPrimary)
            continue;
        CreateSecondaryIndex(impl, name, *def);
    }
    impl.Forget(name);
}

void TTable::DeleteTable()
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    impl.ExecDirect(QStringLiteral("DROP TABLE ") + info->Quoted);
    impl.Forget(m_tableName);
}

void TTable::RenameTable(const QString& newTableName)
{
    CheckInactive();
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    const QString newName = BareTableName(newTableName);
    if (impl.FindTable(newName))
        throw EDBEngineError(DBIERR_TABLEEXISTS, QStringLiteral("Table already exists.\nTable: %1").arg(newName));
    const TIndexDefs indexes = info->IndexDefs;
    const bool own = !db->InTransaction() && impl.IsLocal();
    if (own)
        db->StartTransaction();
    try {
        if (impl.IsLocal()) {
            for (int i = 0; i < indexes.Count(); ++i) {
                if (!(indexes[i]->Options & ixPrimary))
                    impl.ExecDirect(QStringLiteral("DROP INDEX ") + impl.DdlName(PhysicalIndexName(impl, info->Name, indexes[i]->Name)));
            }
        }
        impl.ExecDirect(QStringLiteral("ALTER TABLE ") + info->Quoted + QStringLiteral(" RENAME TO ") + impl.DdlName(newName));
        if (impl.IsLocal()) {
            for (int i = 0; i < indexes.Count(); ++i) {
                if (!(indexes[i]->Options & ixPrimary))
                    CreateSecondaryIndex(impl, newName, *indexes[i]);
            }
        }
        if (own)
            db->Commit();
    } catch (...) {
        if (own)
            db->Rollback();
        impl.ForgetAll();
        throw;
    }
    impl.ForgetAll();
    m_tableName = newTableName;
}

void TTable::EmptyTable()
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    CheckTableFree(db, info->Name);
    if (Active())
        CheckBrowseMode();
    impl.ExecDirect(QStringLiteral("DELETE FROM ") + info->Quoted);
    if (Active()) {
        m_cursor->CachedCount = -1;
        First();
    }
}

void TTable::AddIndex(const QString& name, const QString& fields, TIndexOptions options, const QString& descFields)
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    TIndexDef def(name, fields, options);
    def.DescFields = descFields;
    if (options & ixPrimary) {
        if (!impl.IsLocal()) {
            QStringList cols;
            for (const QString& f : def.FieldList())
                cols.append(impl.DdlName(f));
            impl.ExecDirect(QStringLiteral("ALTER TABLE ") + info->Quoted + QStringLiteral(" ADD ")
                            + (name.isEmpty() ? QString() : QStringLiteral("CONSTRAINT ") + impl.DdlName(name) + QLatin1Char(' '))
                            + QStringLiteral("PRIMARY KEY (") + cols.join(QStringLiteral(", ")) + QStringLiteral(")"));
        } else {
            // SQLite cannot add a primary key to a table: a unique index stands in for it.
            def.Options |= ixUnique;
            def.Name = name.isEmpty() ? QStringLiteral("PRIMARY") : name;
            CreateSecondaryIndex(impl, info->Name, def);
        }
    } else {
        CreateSecondaryIndex(impl, info->Name, def);
    }
    impl.Forget(m_tableName);
    auto fresh = impl.Table(m_tableName);
    m_indexDefs.Assign(fresh->IndexDefs);
    if (Active() && m_cursor)
        m_cursor->Info = fresh;
}

void TTable::DeleteIndex(const QString& name)
{
    TDatabase* db = Database();
    TDatabase::Impl& impl = *db->Internal();
    auto info = impl.Table(m_tableName);
    if (!info->IndexDefs.Find(name))
        throw EDBEngineError(DBIERR_NOSUCHINDEX, QStringLiteral("Index does not exist.\nIndex: %1").arg(name));
    impl.ExecDirect(QStringLiteral("DROP INDEX ") + impl.DdlName(PhysicalIndexName(impl, info->Name, name)));
    impl.Forget(m_tableName);
    auto fresh = impl.Table(m_tableName);
    m_indexDefs.Assign(fresh->IndexDefs);
    if (Active() && m_cursor)
        m_cursor->Info = fresh;
}

int TTable::BatchMove(TDataSet* source, TBatchMode mode)
{
    TBatchMove move;
    move.Source = source;
    move.Destination = this;
    move.Mode = mode;
    move.Execute();
    return move.MovedCount();
}

void TTable::LockTable(TLockType type)
{
    CheckActive();
    if (TLockArea* locks = m_cursor->Locks())
        locks->Acquire(type == ltReadLock ? 'R' : 'W', m_cursor->LockTable);
}

void TTable::UnlockTable(TLockType type)
{
    CheckActive();
    if (TLockArea* locks = m_cursor->Locks())
        locks->Release(type == ltReadLock ? 'R' : 'W', m_cursor->LockTable);
}

QList<TLockHolder> TTable::GetLockHolders(bool allUsers, bool allLockTypes)
{
    return Session()->GetLockHolders(Database(), m_tableName, allUsers, allLockTypes);
}

void TTable::GotoCurrent(TTable* other)
{
    CheckActive();
    if (!other || !other->Active())
        return;
    const TBookmark mark = other->GetBookmark();
    if (!mark.isEmpty())
        GotoBookmark(mark);
}
