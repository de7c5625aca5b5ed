// The cursor of a TTable and the SQL it is built of: the current order, the restriction
// (range and master values) and a window of rows fetched by keyset on the order columns.
// Private to platform/db.
#pragma once

#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/table.h"

#include <QDataStream>
#include <QIODevice>
#include <QSqlQuery>

namespace tablecursor {

struct OrderCol
{
    int Col = 0;
    bool Desc = false;
    bool NoCase = false;
};

// The rows of a fetch of some columns, in compact form: a typed slot per fetched column
// (and the rowid) and the texts in one byte store, so a window of rows costs a few vectors
// however many rows it holds, and nothing is made per value until a field reads it.
struct CompactRows
{
    struct Slot
    {
        TRawValue::TStorage Storage = TRawValue::Null;
        bool Wide = false;      // Text as UTF-16 (not plain ASCII in the row)
        int Length = 0;         // bytes in Bytes
        union {
            qint64 Int;
            double Real;
            size_t Offset;
        };
    };
    QList<int> Cols;             // the fetched columns, in the order of the statement
    std::vector<int> Position;   // per column: its slot in a row, -1 when not fetched
    int Width = 0;               // slots per row: Cols, then the rowid when used
    std::vector<Slot> Slots;
    std::vector<char> Bytes;
    QVariant Present;            // the marker of the partial row form

    void Reset(const QList<int>& cols, int fieldCount, bool rowid, const QVariant& present)
    {
        if (cols != Cols || int(Position.size()) != fieldCount) {
            Cols = cols;
            Position.assign(size_t(fieldCount), -1);
            for (int k = 0; k < cols.size(); ++k)
                Position[size_t(cols[k])] = k;
        }
        Width = int(cols.size()) + (rowid ? 1 : 0);
        Present = present;
        Slots.clear();
        Bytes.clear();
    }
    // Stores the reader's current row; returns its index.
    int Append(const TRawValue* raw, const TRowReader& reader)
    {
        const int index = int(Slots.size()) / std::max(1, Width);
        for (int k = 0; k < Width; ++k) {
            const TRawValue& v = raw[k];
            Slot slot;
            slot.Storage = v.Storage;
            slot.Int = 0;
            switch (v.Storage) {
            case TRawValue::Integer:
                slot.Int = v.Int;
                break;
            case TRawValue::Float:
                slot.Real = v.Real;
                break;
            case TRawValue::Text: {
                bool ascii = true;
                for (int i = 0; i < v.Length && ascii; ++i)
                    ascii = (unsigned char)v.Data[i] < 0x80 && v.Data[i] != 0;
                slot.Offset = Bytes.size();
                if (ascii) {
                    slot.Length = v.Length;
                    Bytes.insert(Bytes.end(), v.Data, v.Data + v.Length);
                } else {
                    // As the reader converts it (rare: kept exactly as the slow path reads it).
                    const QString text = reader.Value(k).toString();
                    slot.Wide = true;
                    slot.Length = int(text.size() * sizeof(QChar));
                    const char* data = reinterpret_cast<const char*>(text.constData());
                    Bytes.insert(Bytes.end(), data, data + slot.Length);
                }
                break;
            }
            case TRawValue::Blob:
                slot.Offset = Bytes.size();
                slot.Length = v.Length;
                Bytes.insert(Bytes.end(), v.Data, v.Data + v.Length);
                break;
            default:
                break;
            }
            Slots.push_back(slot);
        }
        return index;
    }
    const Slot* Find(int row, int col) const
    {
        if (col < 0 || size_t(col) >= Position.size() || Position[size_t(col)] < 0)
            return nullptr;
        return &Slots[size_t(row) * size_t(Width) + size_t(Position[size_t(col)])];
    }
    QString Text(const Slot& s) const
    {
        const char* data = Bytes.data() + s.Offset;
        if (s.Wide)
            return QString(reinterpret_cast<const QChar*>(data), s.Length / int(sizeof(QChar)));
        return QString::fromLatin1(data, s.Length);
    }
    // A value as the reader gives it (the stored form the rows of the table hold).
    QVariant Raw(const Slot& s) const
    {
        switch (s.Storage) {
        case TRawValue::Integer:
            return QVariant(s.Int);
        case TRawValue::Float:
            return QVariant(s.Real);
        case TRawValue::Text:
            return Text(s);
        case TRawValue::Blob:
            return QVariant(QByteArray(Bytes.data() + s.Offset, s.Length));
        default:
            return QVariant(QMetaType::fromType<QString>());
        }
    }
    QVariant Raw(int row, int col) const
    {
        const Slot* s = Find(row, col);
        return s ? Raw(*s) : QVariant();
    }
    QVariant Rowid(int row) const { return Raw(Slots[size_t(row) * size_t(Width) + size_t(Width - 1)]); }
    // The value a field of the type reads (as FromStorage makes it of the raw value);
    // false when the row lacks the column.
    bool Value(int row, int col, TFieldType type, QVariant& out) const
    {
        const Slot* s = Find(row, col);
        if (!s)
            return false;
        if (s->Storage == TRawValue::Null) {
            out = QVariant();
            return true;
        }
        switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo:
        case ftOraClob:
            if (s->Storage == TRawValue::Text) {
                out = Text(*s);
                return true;
            }
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            if (s->Storage == TRawValue::Integer) {
                out = int(s->Int);
                return true;
            }
            break;
        case ftLargeint:
            if (s->Storage == TRawValue::Integer) {
                out = s->Int;
                return true;
            }
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDate:
        case ftTime:
        case ftDateTime:
            if (s->Storage == TRawValue::Float) {
                out = s->Real;
                return true;
            }
            break;
        default:
            break;
        }
        out = FromStorage(type, Raw(*s));
        return true;
    }
    // The row in the partial form of the dataset (one entry per column and the marker).
    void Expand(int row, int fieldCount, TRecordValues& values, QVariant& rowid) const
    {
        values = TRecordValues(fieldCount + 1);
        for (int k = 0; k < Cols.size(); ++k)
            values[Cols[k]] = Raw(Slots[size_t(row) * size_t(Width) + size_t(k)]);
        values[fieldCount] = Present;
        rowid = Width > Cols.size() ? Rowid(row) : QVariant();
    }
};

struct WRow
{
    TRecordValues Values;
    QVariant Rowid;
    // A compact row: its rows' store and its place there (Values and Rowid unused).
    std::shared_ptr<const CompactRows> Store;
    int Index = -1;
    bool Compact() const { return Index >= 0; }
};

enum class Cmp { After, AtOrAfter, Before, AtOrBefore };

constexpr int FirstPageSize = 64;
constexpr int MaxPageSize = 2048;

} // namespace tablecursor

using namespace tablecursor;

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
    // The compact stores of the last two fetches of some columns: a walk fills the older
    // one again once no row of it is held (SpareCols: the columns of the last fetch).
    std::shared_ptr<CompactRows> CurrentStore, SpareStore;
    QList<int> SpareCols;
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
        if (noCase)
            e += Impl->Driver->NoCaseCollation();
        return e;
    }
    // The parameter marker for a value of column c (binary values: the driver's marker).
    QString Placeholder(int c) const
    {
        const TFieldType type = Info->FieldDefs[c]->DataType;
        if (IsBlobType(type) && type != ftMemo && type != ftOraClob && type != ftFmtMemo)
            return Impl->Driver->BinaryPlaceholder();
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
    bool OrderNullable(int j) const { return j < Order.size() && !Info->FieldDefs[Order[j].Col]->Required; }

    QString OrderBy(bool reverse) const
    {
        QStringList parts;
        for (int j = 0; j < OrderCount(); ++j) {
            const bool desc = OrderDesc(j) != reverse;
            parts.append(OrderColExpr(j) + (desc ? QStringLiteral(" DESC") : QString())
                         + Impl->Driver->NullsOrder(desc, OrderNullable(j)));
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

    // A column of a row as stored (null when the row lacks it).
    static QVariant Stored(const WRow& r, int c)
    {
        return r.Compact() ? r.Store->Raw(r.Index, c) : r.Values.value(c);
    }
    static QVariant RowidOf(const WRow& r) { return r.Compact() ? r.Store->Rowid(r.Index) : r.Rowid; }
    // A compact row turned into the partial row form.
    void Expand(WRow& r) const
    {
        if (!r.Compact())
            return;
        r.Store->Expand(r.Index, Info->FieldDefs.Count(), r.Values, r.Rowid);
        r.Store.reset();
        r.Index = -1;
    }
    // Hands a row to the dataset: a compact row stays in the window, read from there.
    void Hand(const WRow& r, TRecordValues& out) const
    {
        if (r.Compact()) {
            out = TRecordValues();
            T->m_compactPending = true;
        } else {
            out = r.Values;
            T->m_compactPending = false;
        }
    }

    QVariantList RowKey(const WRow& r) const
    {
        QVariantList key;
        for (const OrderCol& oc : Order)
            key.append(Stored(r, oc.Col));
        if (UseRowid)
            key.append(RowidOf(r));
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
    // most of them are read anyway, or when a row cannot be read again by a key (the
    // missing columns of a partial row could not be fetched later). Empty: all columns.
    QList<int> Projection() const
    {
        if (!Pageable)
            return {};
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

    // The marker of the columns a partial row holds (shared by the rows of one fetch).
    QByteArray PresentMarker(const QList<int>& cols) const
    {
        QByteArray present(Info->FieldDefs.Count(), '\0');
        for (int c : cols)
            present[c] = 1;
        return present;
    }

    void ReadRow(QSqlQuery& q, WRow& r, const QList<int>& cols) const
    {
        if (cols.isEmpty()) {
            ReadRow(q, r);
            return;
        }
        const int n = Info->FieldDefs.Count();
        r.Values = TRecordValues(n + 1);
        for (int k = 0; k < cols.size(); ++k)
            r.Values[cols[k]] = q.value(k);
        r.Values[n] = PresentMarker(cols);
        if (UseRowid)
            r.Rowid = q.value(int(cols.size()));
    }

    // A row from the engine's row reader, values as the Qt driver gives them.
    void ReadRow(const TRowReader& reader, WRow& r, const QList<int>& cols, const QVariant& present) const
    {
        const int n = Info->FieldDefs.Count();
        if (cols.isEmpty()) {
            r.Values.resize(n);
            for (int i = 0; i < n; ++i)
                r.Values[i] = reader.Value(i);
            if (UseRowid)
                r.Rowid = reader.Value(n);
            return;
        }
        // A spare row of the same columns that nothing else holds is filled in place.
        if (!(r.Values.size() == n + 1 && r.Values.isDetached()))
            r.Values = TRecordValues(n + 1);
        for (int k = 0; k < cols.size(); ++k)
            r.Values[cols[k]] = reader.Value(k);
        r.Values[n] = present;
        if (UseRowid)
            r.Rowid = reader.Value(int(cols.size()));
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
        const bool limitClause = Impl->Driver->SupportsLimit() && limit > 0;
        if (limitClause) {
            sql += QStringLiteral(" LIMIT %1").arg(limit);
            if (offset > 0)
                sql += QStringLiteral(" OFFSET %1").arg(offset);
        }
        std::vector<WRow> rows;
        int skipped = limitClause ? offset : 0;
        // A local database reads its rows straight from the engine.
        if (std::unique_ptr<TRowReader> reader = Impl->Driver->OpenRowReader(sql, binds, Info->Name)) {
            if (limit > 0)
                rows.reserve(size_t(limit));
            if (!cols.isEmpty() && Impl->Kind == TDatabaseKind::Local) {
                // Some columns of a local table: the rows go into a compact store (the spare
                // one when no row of it is held any more). The engine's raw values are what
                // its connection reads; a server's reader gives dates and nulls otherwise,
                // so its rows keep the values as the connection reads them.
                std::shared_ptr<CompactRows> store = SpareStore.use_count() == 1 ? SpareStore : std::make_shared<CompactRows>();
                SpareStore = CurrentStore;
                CurrentStore = store;
                store->Reset(cols, Info->FieldDefs.Count(), UseRowid,
                             cols == SpareCols && SpareStore ? SpareStore->Present : QVariant(PresentMarker(cols)));
                SpareCols = cols;
                std::vector<TRawValue> raw(size_t(store->Width));
                while (reader->Next(raw.data())) {
                    if (skipped < offset) {
                        ++skipped;
                        continue;
                    }
                    rows.emplace_back();
                    WRow& r = rows.back();
                    r.Index = store->Append(raw.data(), *reader);
                    r.Store = store;
                    if (limit > 0 && int(rows.size()) >= limit)
                        break;
                }
                if (reverse)
                    std::reverse(rows.begin(), rows.end());
                return rows;
            }
            const QVariant present = cols.isEmpty() ? QVariant() : QVariant(PresentMarker(cols));
            while (reader->Next(nullptr)) {
                if (skipped < offset) {
                    ++skipped;
                    continue;
                }
                rows.emplace_back();
                ReadRow(*reader, rows.back(), cols, present);
                if (limit > 0 && int(rows.size()) >= limit)
                    break;
            }
            if (reverse)
                std::reverse(rows.begin(), rows.end());
            return rows;
        }
        QSqlQuery& q = Impl->Prepared(sql);
        Impl->Exec(q, binds, Info->Name);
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
        Hand(Win[size_t(Pos)], out);
        return true;
    }

    bool HasCurrent() const { return Pos >= 0 && Pos < int(Win.size()); }
    // The current row, in the ordinary form (a compact one is expanded in place).
    const WRow& Current()
    {
        Expand(Win[size_t(Pos)]);
        return Win[size_t(Pos)];
    }
    // The current row as it is (compact or not).
    const WRow& Peek() const { return Win[size_t(Pos)]; }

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
            Hand(Win[size_t(Pos)], out);
            return true;
        }
        if (WinAtEnd || !Pageable)
            return false;
        const QVariantList key = RowKey(Peek());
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
            Hand(Win[size_t(Pos)], out);
            return true;
        }
        if (WinAtStart || !Pageable)
            return false;
        const QVariantList key = RowKey(Peek());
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
            key.append(RowidOf(r));
            return key;
        }
        for (int c : UniqueCols)
            key.append(Stored(r, c));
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
        Hand(Win.front(), out);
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
        return Impl->Locks.get();   // local databases only
    }
};

