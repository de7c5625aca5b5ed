// The cursor of a TTable: the SQL of its order and restriction, its window of rows and the
// compact store those rows are kept in.
#include "platform/db/tablecursor.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <utility>

namespace tablecursor {

// Prepares the store for a new set of rows and must run before Append, which relies on Width.
// Position maps a field number to its slot within a row, with -1 for a field that is not read:
// cols {0, 3, 5} of 6 fields give {0, -1, -1, 1, -1, 2}. It is rebuilt only when the columns or
// the field count change.
void CompactRows::Reset(const QList<int>& cols, int fieldCount, bool rowid, const QVariant& present)
{
    if (cols != Cols || int(Position.size()) != fieldCount) {
        Cols = cols;
        Position.assign(size_t(fieldCount), -1);
        for (int k = 0; k < cols.size(); ++k)
            Position[size_t(cols[k])] = k;
    }
    // The rowid, when it is read, takes one more slot at the end of each row. Three columns and a
    // rowid make Width 4, so row r starts at Slots[r * 4] and its rowid is at r * 4 + 3.
    Width = int(cols.size()) + (rowid ? 1 : 0);
    Present = present;
    Slots.clear();
    Bytes.clear();
    Rows = 0;
}

// Copies one row of Width raw values and returns its index in the store. The content of texts and
// blobs goes into Bytes, and the slot refers to it by offset rather than by pointer, because Bytes
// may move when it grows.
int CompactRows::Append(const TRawValue* raw, const TRowReader& reader)
{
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
        case TRawValue::Text:
            PutText(slot, v.Data, v.Length, reader, k);
            break;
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
    return Rows++;
}

// Keeps a text as UTF-16 in Bytes. Length is in bytes, so three characters give 6. Offset is not
// set here: it has to be the size of Bytes before this call, or Text would read another value's
// bytes.
void CompactRows::PutWide(Slot& slot, const TRowReader& reader, int k)
{
    // As the reader converts it (rare: kept exactly as the slow path reads it).
    const QString text = reader.Value(k).toString();
    slot.Wide = true;
    slot.Length = int(text.size() * sizeof(QChar));
    const char* data = reinterpret_cast<const char*>(text.constData());
    Bytes.insert(Bytes.end(), data, data + slot.Length);
}

// Length counts bytes in both forms: a wide text is divided back into characters, a narrow one has
// one byte per Latin-1 character. The result is a copy, so it outlives a Reset of the store.
QString CompactRows::Text(const Slot& s) const
{
    const char* data = Bytes.data() + s.Offset;
    if (s.Wide)
        return QString(reinterpret_cast<const QChar*>(data), s.Length / int(sizeof(QChar)));
    return QString::fromLatin1(data, s.Length);
}

QVariant CompactRows::Raw(const Slot& s) const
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

// An invalid variant means the column has no slot in this store; a stored NULL comes back as a
// null string variant instead. Both answer true to isNull, so use Find or Value where the
// difference matters.
QVariant CompactRows::Raw(int row, int col) const
{
    const Slot* s = Find(row, col);
    return s ? Raw(*s) : QVariant();
}

// Reads the last slot of the row, so it may be called only on a store that was Reset with a rowid.
// Without one that slot belongs to an ordinary column.
QVariant CompactRows::Rowid(int row) const
{
    return Raw(Slots[size_t(row) * size_t(Width) + size_t(Width - 1)]);
}

// False means that the column was not read into this store and out is unchanged; a NULL that was
// read gives true and an invalid variant. A caller must not take the first case for an empty
// field.
bool CompactRows::Value(int row, int col, TFieldType type, QVariant& out) const
{
    const Slot* s = Find(row, col);
    if (!s)
        return false;
    if (s->Storage == TRawValue::Null) {
        out = QVariant();
        return true;
    }
    const qint64 whole = s->Storage == TRawValue::Integer ? s->Int : 0;
    const double real = s->Storage == TRawValue::Float ? s->Real : 0;
    const char* data = s->Storage == TRawValue::Text || s->Storage == TRawValue::Blob ? Bytes.data() + s->Offset : nullptr;
    // The direct conversion works on the slot's raw parts, and the text is built only if the
    // lambda is called. Where the direct way declines, the value takes the longer route through
    // Raw and FromStorage.
    if (!StoredFormValue(s->Storage, whole, real, data, s->Length, s->Wide, type, [&] { return Text(*s); }, out))
        out = FromStorage(type, Raw(*s));
    return true;
}

// Turns a compact row into the full form: one entry per field plus a last one holding the marker
// of the columns read. With 6 fields that is 7 entries, the marker at index 6; fields that were
// not read stay invalid.
void CompactRows::Expand(int row, int fieldCount, TRecordValues& values, QVariant& rowid) const
{
    values = TRecordValues(fieldCount + 1);
    for (int k = 0; k < Cols.size(); ++k)
        values[Cols[k]] = Raw(Slots[size_t(row) * size_t(Width) + size_t(k)]);
    values[fieldCount] = Present;
    rowid = Width > Cols.size() ? Rowid(row) : QVariant();
}

// In the store form the result is only a handle, the shared store and a row index, so no values
// are copied. The handle keeps the store alive, which also keeps ReadRows from filling it again.
WRow Window::At(int i) const
{
    if (!Store)
        return Rows[size_t(i)];
    WRow r;
    r.Store = Store;
    r.Index = StoreRow(i);
    return r;
}

// Gives a row that can be changed in place. A window in the store form is first turned into one
// entry per row, each still pointing into the store; the values themselves are not expanded here.
WRow& Window::Entry(int i)
{
    if (Store) {
        const int n = Store->Rows;
        Rows.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            Rows[size_t(k)].Store = Store;
            Rows[size_t(k)].Index = StoreRow(k);
        }
        // Only after the loop, since StoreRow needs the window's own state to map positions. The
        // entries now stand in window order, so the Reversed flag has to go as well.
        Store.reset();
        Reversed = false;
    }
    return Rows[size_t(i)];
}

void Window::clear()
{
    Rows.clear();
    Store.reset();
    Reversed = false;
}

} // namespace tablecursor

// The raw buffer is sized by the store's Width, so the statement must select exactly the columns
// the store was Reset for, in that order, with the rowid last. At the end of the rows nothing is
// appended.
bool TRowReader::NextInto(CompactRows& rows)
{
    m_raw.resize(size_t(rows.Width));
    if (!Next(m_raw.data()))
        return false;
    rows.Append(m_raw.data(), *this);
    return true;
}

// --- the cursor

QString TTable::Cursor::ColName(int c) const
{
    return Impl->Quote(Info->FieldDefs[c]->Name);
}

QString TTable::Cursor::ColExpr(int c, bool noCase) const
{
    QString e = ColName(c);
    if (noCase)
        e += Impl->Driver->NoCaseCollation();
    return e;
}

// Blob types take the driver's own binary placeholder, but the memo types ftMemo, ftOraClob and
// ftFmtMemo are bound like ordinary values although IsBlobType covers them.
QString TTable::Cursor::Placeholder(int c) const
{
    const TFieldType type = Info->FieldDefs[c]->DataType;
    if (IsBlobType(type) && type != ftMemo && type != ftOraClob && type != ftFmtMemo)
        return Impl->Driver->BinaryPlaceholder();
    return QStringLiteral("?");
}

QVariant TTable::Cursor::Store(int c, const QVariant& canonical) const
{
    return Impl->ToStorage(Info->FieldDefs[c]->DataType, canonical);
}

// Works out the order columns from the table's index settings and makes the order total, so that a
// row's key names one position. With an index on City and a primary key Id, Order becomes City, Id
// while IndexCols stays 1. Run it again after a change of index or definitions, as all the SQL
// below is built from its results.
void TTable::Cursor::BuildOrder()
{
    WinStamp.clear();
    Order.clear();
    Indexed = false;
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
        Indexed = true;
    } else if (!T->m_indexFieldNames.trimmed().isEmpty()) {
        for (const QString& n : T->m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            names.append(n.trimmed());
        if (const TIndexDef* def = Info->IndexDefs.GetIndexForFields(T->m_indexFieldNames, false)) {
            Indexed = true;
            // The index's direction and case rules are taken over only when it has as many fields
            // as were asked for. For the field list "A" and an index on A and B, the order is
            // plain ascending A, yet Indexed is still set because the index leads with it.
            if (def->FieldList().size() == names.size()) {
                options = def->Options & (ixCaseInsensitive | ixDescending);
                descFields = def->DescFields;
                caseFields = def->CaseInsFields;
            }
        }
    } else if (const TIndexDef* def = Info->IndexDefs.Primary()) {
        names = def->FieldList();
        options = def->Options;
        Indexed = true;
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
    // Taken before the key columns are appended below: master values and range keys may match only
    // the index's own fields, not the ones added as tie-breakers.
    IndexCols = Order.size();
    UniqueCols = Info->PrimaryColumns;
    UseRowid = UniqueCols.isEmpty() && Info->HasRowid;
    // Paging by key needs a unique last part, either the primary key or the rowid. Without it,
    // rows with equal index values at the edge of a page would be skipped, so First and Last then
    // read the whole result at once.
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

// Positions 0 to Order.size() - 1 are the order columns; the one after them is the rowid, which is
// not kept in Order. RowKey lists its values in the same sequence, so j means the same thing in
// both.
QString TTable::Cursor::OrderColExpr(int j) const
{
    return j < Order.size() ? ColExpr(Order[j].Col, Order[j].NoCase) : QStringLiteral("rowid");
}

bool TTable::Cursor::OrderDesc(int j) const
{
    return j < Order.size() && Order[j].Desc;
}

bool TTable::Cursor::OrderNullable(int j) const
{
    return j < Order.size() && !Info->FieldDefs[Order[j].Col]->Required;
}

// Reversing flips the direction of each column, the tie-breakers included, so the result is the
// exact mirror of the forward order. The driver's text for nulls has to agree with ColCmp, which
// counts NULL as the smallest value.
QString TTable::Cursor::OrderBy(bool reverse) const
{
    QStringList parts;
    for (int j = 0; j < OrderCount(); ++j) {
        const bool desc = OrderDesc(j) != reverse;
        parts.append(OrderColExpr(j) + (desc ? QStringLiteral(" DESC") : QString())
                     + Impl->Driver->NullsOrder(desc, OrderNullable(j)));
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// The condition for order column j to lie strictly after or before v in walking order; on a
// descending column, "after" means smaller. NULL is the smallest value: nothing lies below it,
// hence "0=1", and everything that is not NULL lies above it.
QString TTable::Cursor::ColCmp(int j, const QVariant& v, bool after, QVariantList& binds) const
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

QString TTable::Cursor::ColEq(int j, const QVariant& v, QVariantList& binds) const
{
    const QString e = OrderColExpr(j);
    if (v.isNull())
        return e + QStringLiteral(" IS NULL");
    binds.append(v);
    return e + QStringLiteral(" = ?");
}

// Builds one condition comparing whole keys. For After with ascending columns a, b and key (5, 7)
// it gives a >= 5 AND ((a > 5) OR (a = 5 AND b > 7)). Values are appended to binds in the order
// their placeholders appear in the text, 5, 5, 5, 7 here, so a change to the text must move its
// bind too.
QString TTable::Cursor::TupleCond(const QVariantList& key, Cmp cmp, QVariantList& binds) const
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

// Splits the comparison of TupleCond into separate conditions, nearest rows first, which do not
// overlap. AtOrAfter with ascending a, b and key (5, 7) gives a = 5 AND b = 7, then a = 5 AND b >
// 7, then a > 5. Read one after the other, they deliver the rows in order without sorting across
// parts.
std::vector<TTable::Cursor::KeyPart> TTable::Cursor::KeyParts(const QVariantList& key, Cmp cmp) const
{
    const int n = int(key.size());
    const bool after = cmp == Cmp::After || cmp == Cmp::AtOrAfter;
    const bool inclusive = cmp == Cmp::AtOrAfter || cmp == Cmp::AtOrBefore;
    std::vector<KeyPart> parts;
    // A part: the key's first j columns, then the column's own condition (binding v).
    const auto add = [&](int j, const QString& last, const QVariant* v) {
        KeyPart p;
        QStringList ands;
        for (int i = 0; i < j; ++i)
            ands.append(ColEq(i, key[i], p.Binds));
        if (!last.isEmpty())
            ands.append(last);
        if (v)
            p.Binds.append(*v);
        p.Cond = ands.join(QStringLiteral(" AND "));
        parts.push_back(std::move(p));
    };
    if (inclusive)
        add(n, QString(), nullptr);
    // From the last column to the first, because rows sharing the longest start of the key are the
    // closest to it. Any other sequence would put the parts' rows out of order in the window.
    for (int j = n - 1; j >= 0; --j) {
        const QString e = OrderColExpr(j);
        const QVariant& v = key[j];
        // As ColCmp: NULL is the smallest value.
        if (after != OrderDesc(j)) {
            if (v.isNull())
                add(j, e + QStringLiteral(" IS NOT NULL"), nullptr);
            else
                add(j, e + QStringLiteral(" > ?"), &v);
        } else if (!v.isNull()) {
            // NULL comes after the smaller values when walking down, so it gets a part of its own
            // behind them, and only where the column can hold it.
            add(j, e + QStringLiteral(" < ?"), &v);
            if (OrderNullable(j))
                add(j, e + QStringLiteral(" IS NULL"), nullptr);
        }
    }
    return parts;
}

// Parts pay off only with an index to seek on and a row limit in the SQL; without the limit, each
// statement could run far past the page that is wanted.
bool TTable::Cursor::ReadsKeyParts(const QVariantList& key) const
{
    return !key.isEmpty() && Indexed && Impl->Driver->SeeksKeyParts() && Impl->Driver->SupportsLimit();
}

// Converts key values to the form kept in the database and drops those beyond the index's own
// fields: with IndexCols 1, the key (5, 7) becomes (5).
QVariantList TTable::Cursor::StoredPrefix(const QVariantList& canonical) const
{
    QVariantList out;
    for (int i = 0; i < canonical.size() && i < IndexCols; ++i)
        out.append(Store(Order[i].Col, canonical[i]));
    return out;
}

// The restriction that Fetch puts on its statements: master values first, then the range. Master
// values beyond the index's fields are ignored, and a null one matches NULL through ColEq.
QString TTable::Cursor::BaseWhere(QVariantList& binds) const
{
    QStringList conds;
    if (MasterOn) {
        for (int i = 0; i < MasterValues.size() && i < IndexCols; ++i)
            conds.append(ColEq(i, Store(Order[i].Col, MasterValues[i]), binds));
    }
    // The keys are compared in stored form, as the statement will compare them. They must have
    // equal length: from (5) to (5, 7) is not a single key, as it also takes in the rows of 5 with
    // a smaller second field.
    if (RangeOn && !StartExclusive && !EndExclusive && !RangeStart.isEmpty() && RangeStart.size() == RangeEnd.size()
        && StoredPrefix(RangeStart) == StoredPrefix(RangeEnd)) {
        // A range of one key: the rows equal to it, a condition an index seeks.
        const QVariantList key = StoredPrefix(RangeStart);
        for (int i = 0; i < key.size(); ++i)
            conds.append(ColEq(i, key[i], binds));
    } else if (RangeOn) {
        if (!RangeStart.isEmpty())
            conds.append(TupleCond(StoredPrefix(RangeStart), StartExclusive ? Cmp::After : Cmp::AtOrAfter, binds));
        if (!RangeEnd.isEmpty())
            conds.append(TupleCond(StoredPrefix(RangeEnd), EndExclusive ? Cmp::Before : Cmp::AtOrBefore, binds));
    }
    return conds.join(QStringLiteral(" AND "));
}

QVariant TTable::Cursor::Stored(const WRow& r, int c)
{
    return r.Compact() ? r.Store->Raw(r.Index, c) : r.Values.value(c);
}

QVariant TTable::Cursor::RowidOf(const WRow& r)
{
    return r.Compact() ? r.Store->Rowid(r.Index) : r.Rowid;
}

void TTable::Cursor::Expand(WRow& r) const
{
    if (!r.Compact())
        return;
    r.Store->Expand(r.Index, Info->FieldDefs.Count(), r.Values, r.Rowid);
    r.Store.reset();
    r.Index = -1;
}

// Passes a row to the table in one of two ways: a compact row is announced to it by store and
// index with out left empty, a full one is copied to out. In the second case the pending flag is
// cleared, so that an earlier compact row does not stand in for this one.
void TTable::Cursor::Hand(const WRow& r, TRecordValues& out) const
{
    if (r.Compact()) {
        out = TRecordValues();
        T->HandCompactRow(r.Store, r.Index);
    } else {
        out = r.Values;
        T->m_compactPending = false;
    }
}

QString TTable::Cursor::TakeStamp() const
{
    if (Impl->Owner && Impl->Owner->InTransaction())
        return QString();
    return Impl->Driver->ChangeStamp();
}

// The row's position in the total order, in stored form and so ready to bind. It reads the order
// columns from the row itself, which is why Projection always includes them.
QVariantList TTable::Cursor::RowKey(const WRow& r) const
{
    QVariantList key;
    for (const OrderCol& oc : Order)
        key.append(Stored(r, oc.Col));
    if (UseRowid)
        key.append(RowidOf(r));
    return key;
}

void TTable::Cursor::ReadRow(QSqlQuery& q, WRow& r) const
{
    const int n = Info->FieldDefs.Count();
    r.Values.resize(n);
    for (int i = 0; i < n; ++i)
        r.Values[i] = q.value(i);
    if (UseRowid)
        r.Rowid = q.value(n);
}

// Chooses the columns a page reads, from the fields the table has marked as accessed; an empty
// list means all of them. Order and unique columns are added even if nobody asked for them, since
// RowKey and UniqueKey take their values from the row.
QList<int> TTable::Cursor::Projection() const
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
    // Leaving columns out is done only when fewer than two thirds are needed. Of 9 fields, 6 give
    // 18 >= 18 and the whole row is read; 5 give 15 and only those are.
    if (cols.size() * 3 >= n * 2)
        return {};
    return cols;
}

QString TTable::Cursor::SelectFor(const QList<int>& cols) const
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

// One byte per field, 1 where the column was read. It lets a field that was left out be told from
// one that is NULL.
QByteArray TTable::Cursor::PresentMarker(const QList<int>& cols) const
{
    QByteArray present(Info->FieldDefs.Count(), '\0');
    for (int c : cols)
        present[c] = 1;
    return present;
}

void TTable::Cursor::ReadRow(QSqlQuery& q, WRow& r, const QList<int>& cols) const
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

void TTable::Cursor::ReadRow(const TRowReader& reader, WRow& r, const QList<int>& cols, const QVariant& present) const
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
    // All rows of a fetch get the same marker variant, so they share one byte array instead of
    // building one each.
    r.Values[n] = present;
    if (UseRowid)
        r.Rowid = reader.Value(int(cols.size()));
}

// Reads up to limit rows (0: no limit) within BaseWhere, and beyond key if one is given; without a
// key, cmp has no effect. With reverse it reads backwards from the key, yet the window returned is
// in the table's forward order.
Window TTable::Cursor::Fetch(const QVariantList* key, Cmp cmp, bool reverse, int limit, int offset)
{
    const QList<int> cols = Projection();
    QVariantList baseBinds;
    const QString base = BaseWhere(baseBinds);
    std::vector<KeyPart> parts;
    // An offset rules out the parts, because it counts rows over the whole result while each part
    // is a statement of its own.
    if (key && offset == 0 && limit > 0 && ReadsKeyParts(*key)) {
        parts = KeyParts(*key, cmp);
    } else {
        parts.emplace_back();
        if (key)
            parts.back().Cond = TupleCond(*key, cmp, parts.back().Binds);
    }
    const QString select = QStringLiteral("SELECT ") + SelectFor(cols) + QStringLiteral(" FROM ") + Info->Quoted;
    QString tail = OrderBy(reverse);
    if (Impl->Driver->SupportsLimit() && limit > 0) {
        tail += QStringLiteral(" LIMIT %1").arg(limit);
        if (offset > 0)
            tail += QStringLiteral(" OFFSET %1").arg(offset);
    }
    Window rows;
    for (const KeyPart& part : parts) {
        QStringList conds;
        if (!base.isEmpty())
            conds.append(base);
        if (!part.Cond.isEmpty())
            conds.append(part.Cond);
        QString sql = select;
        if (!conds.isEmpty())
            sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        ReadRows(sql + tail, baseBinds + part.Binds, cols, limit, offset, rows);
        // Each further part continues the same window. With a limit of 200 and 150 rows from the
        // first part, ReadRows stops after 50 of the second, and the remaining parts are not run.
        if (limit > 0 && rows.size() >= limit)
            break;
    }
    if (reverse) {
        std::reverse(rows.Rows.begin(), rows.Rows.end());
        // The rows in a store are not moved; the flag makes the window count them from the other
        // end.
        rows.Reversed = bool(rows.Store);
    }
    return rows;
}

void TTable::Cursor::ReadRows(const QString& sql, const QVariantList& binds, const QList<int>& cols, int limit,
                              int offset, Window& rows)
{
    // Where the SQL already carries the offset, it counts as done. Otherwise that many rows are
    // read and thrown away below, and the limit is kept by leaving the loop early.
    int skipped = Impl->Driver->SupportsLimit() && limit > 0 ? offset : 0;
    // A local database reads its rows straight from the engine.
    Impl->ReconnectIfLost();
    if (std::unique_ptr<TRowReader> reader
        = Impl->RetryingAfterLoss([&] { return Impl->Driver->OpenRowReader(sql, binds, Info->Name); })) {
        if (!cols.isEmpty() && Impl->Driver->RawRowsAsConnection()) {
            // Some columns, from a reader whose raw values are what its connection reads:
            // the rows go into a compact store (the spare one when no row of it is held
            // any more), with no entry each. Other readers' rows keep the values as the
            // connection reads them.
            std::shared_ptr<CompactRows>& store = rows.Store;
            // Only the first part sets up the store. Resetting it for a later one would lose the
            // rows already read.
            if (!store) {
                // Two stores take turns: the window being replaced still uses CurrentStore while
                // the new one fills the spare. A use count of 1 means only SpareStore holds it; if
                // a window or a row handle still does, refilling would change rows under its
                // holder, so a new store is made.
                store = SpareStore.use_count() == 1 ? SpareStore : std::make_shared<CompactRows>();
                SpareStore = CurrentStore;
                CurrentStore = store;
                // SpareStore is by now the store filled last, and SpareCols are its columns, so
                // its marker can be shared when the columns are the same.
                store->Reset(cols, Info->FieldDefs.Count(), UseRowid,
                             cols == SpareCols && SpareStore ? SpareStore->Present : QVariant(PresentMarker(cols)));
                SpareCols = cols;
            }
            for (; skipped < offset; ++skipped) {
                if (!reader->Next(nullptr))
                    return;
            }
            while (reader->NextInto(*store)) {
                if (limit > 0 && store->Rows >= limit)
                    break;
            }
            return;
        }
        TakeRoom(rows, limit);
        const QVariant present = cols.isEmpty() ? QVariant() : QVariant(PresentMarker(cols));
        while (reader->Next(nullptr)) {
            if (skipped < offset) {
                ++skipped;
                continue;
            }
            rows.Rows.emplace_back();
            ReadRow(*reader, rows.Rows.back(), cols, present);
            if (limit > 0 && int(rows.Rows.size()) >= limit)
                break;
        }
        return;
    }
    TakeRoom(rows, limit);
    QSqlQuery& q = Impl->Prepared(sql);
    Impl->Exec(q, binds, Info->Name);
    while (Impl->Next(q, Info->Name)) {
        if (skipped < offset) {
            ++skipped;
            continue;
        }
        rows.Rows.emplace_back();
        ReadRow(q, rows.Rows.back(), cols);
        if (limit > 0 && int(rows.Rows.size()) >= limit)
            break;
    }
    // Ends the statement even when the loop stopped at the limit, so that it does not stay open
    // between calls.
    q.finish();
}

void TTable::Cursor::TakeRoom(Window& rows, int limit)
{
    // The entries of a window before, emptied: their room is used again.
    if (rows.Rows.capacity() == 0) {
        rows.Rows = std::exchange(SpareWin, {});
        if (limit > 0)
            rows.Rows.reserve(size_t(limit));
    }
}

// Makes rows the current window and hands out the row at pos, a negative pos meaning the last. An
// empty window leaves no current row, returns false and does not touch out, so callers that must
// keep their position check for empty rows first.
bool TTable::Cursor::SetWindow(Window&& rows, int pos, bool atStart, bool atEnd, TRecordValues& out)
{
    std::swap(Win, rows);
    WinStamp.clear();
    rows.Rows.clear();
    if (rows.Rows.capacity() > 0)
        SpareWin = std::move(rows.Rows);
    // After the swap this is the old window's store. Letting go of it here leaves it free to be
    // filled again by a later fetch.
    rows.Store.reset();
    if (Win.empty()) {
        Pos = -1;
        WinAtStart = WinAtEnd = false;
        return false;
    }
    Pos = pos < 0 ? int(Win.size()) - 1 : pos;
    WinAtStart = atStart;
    WinAtEnd = atEnd;
    HandCurrent(out);
    return true;
}

void TTable::Cursor::HandCurrent(TRecordValues& out) const
{
    if (Win.Store) {
        if (!out.isEmpty())
            out = TRecordValues();
        T->HandCompactRow(Win.Store, Win.StoreRow(Pos));
        return;
    }
    Hand(Win.Rows[size_t(Pos)], out);
}

// The current row with its values in place, for callers that need more than a handle. The
// reference holds only until the window is replaced or cleared.
const WRow& TTable::Cursor::Current()
{
    WRow& r = Win.Entry(Pos);
    Expand(r);
    return r;
}

bool TTable::Cursor::First(TRecordValues& out, int limit)
{
    PageSize = FirstPageSize;
    if (!Pageable) {
        auto rows = Fetch(nullptr, Cmp::After, false, 0);
        return SetWindow(std::move(rows), 0, true, true, out);
    }
    const int count = limit > 0 ? limit : PageSize;
    auto rows = Fetch(nullptr, Cmp::After, false, count);
    // Fewer rows than asked for prove that the end was reached. A page that is exactly full proves
    // nothing, so the flag stays off and a later Next finds out by an empty fetch.
    const bool atEnd = int(rows.size()) < count;
    return SetWindow(std::move(rows), 0, true, atEnd, out);
}

bool TTable::Cursor::Last(TRecordValues& out)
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

// Moves within the window while it can, then fetches the page after the current row's key. Page
// sizes double up to MaxPageSize, so a short look stays cheap and a long walk needs few
// statements.
bool TTable::Cursor::Next(TRecordValues& out)
{
    if (!HasCurrent())
        return false;
    if (Pos + 1 < Win.size()) {
        ++Pos;
        HandCurrent(out);
        return true;
    }
    if (WinAtEnd || !Pageable)
        return false;
    const QVariantList key = RowKey(Peek());
    PageSize = std::min(PageSize * 2, MaxPageSize);
    auto rows = Fetch(&key, Cmp::After, false, PageSize);
    // The old window is kept, so the last row stays current, and the flag spares further calls the
    // statement.
    if (rows.empty()) {
        WinAtEnd = true;
        return false;
    }
    const bool atEnd = int(rows.size()) < PageSize;
    return SetWindow(std::move(rows), 0, false, atEnd, out);
}

// The mirror of Next: the page before the key is read backwards and turned round, so its last row
// is the one directly before the current row.
bool TTable::Cursor::Prior(TRecordValues& out)
{
    if (!HasCurrent())
        return false;
    if (Pos > 0) {
        --Pos;
        HandCurrent(out);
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

// Reads one row with all its columns, whatever Projection would choose. Ranges and master values
// do not apply here. Without a unique key there is no condition, and it returns false rather than
// take an arbitrary row.
bool TTable::Cursor::FetchByUnique(const QVariantList& unique, WRow& row, bool LockRow)
{
    QVariantList binds;
    QStringList conds;
    AppendUniqueConditions(unique, conds, binds);
    if (conds.isEmpty())
        return false;
    const QString where = conds.join(QStringLiteral(" AND "));
    const QString sql = LockRow ? Impl->Driver->RowLockingSelect(SelectList, Info->Quoted, where)
                                : QStringLiteral("SELECT ") + SelectList + QStringLiteral(" FROM ") + Info->Quoted
                                      + QStringLiteral(" WHERE ") + where;
    QSqlQuery& q = Impl->Prepared(sql);
    Impl->Exec(q, binds, Info->Name);
    const bool found = Impl->Next(q, Info->Name);
    if (found)
        ReadRow(q, row);
    q.finish();
    return found;
}

// Reads the row through the driver's locking select and notes the lock under its KeyText. False
// means that the row no longer exists, and then no lock is noted. A refused lock becomes a
// DBIERR_LOCKED error with the table and, if known, the user; other errors pass through unchanged.
bool TTable::Cursor::FetchLocked(const QVariantList& unique, WRow& row, bool Writes)
{
    try {
        TWriteSavepoint savepoint(*Impl, Writes);
        const bool found = FetchByUnique(unique, row, true);
        if (found)
            Impl->Driver->MarkRowLock(Info->Name, KeyText(unique));
        savepoint.Done();
        return found;
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != DBIERR_LOCKED)
            throw;
    }
    // The savepoint is gone with the refused statement: the server can be asked who holds it.
    const QString holder = Impl->Driver->RowLockHolder(Info->Name, KeyText(unique));
    QString text = QStringLiteral("Record locked by another user.\nTable: %1").arg(Info->Name);
    // The user is what follows the first colon: "17:clerk" gives "User: clerk". A holder text
    // without a colon adds no user line.
    const qsizetype colon = holder.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        text += QStringLiteral("\nUser: ") + holder.mid(colon + 1);
    throw EDBEngineError(DBIERR_LOCKED, text);
}

// The SQL must select what SelectFor(cols) lists, in that order, as ReadRow takes the values by
// position.
bool TTable::Cursor::FetchFirst(const QString& sql, const QVariantList& binds, const QList<int>& cols, WRow& row)
{
    QSqlQuery& q = Impl->Prepared(sql);
    Impl->Exec(q, binds, Info->Name);
    const bool found = Impl->Next(q, Info->Name);
    if (found)
        ReadRow(q, row, cols);
    q.finish();
    return found;
}

// NULL needs IS NULL, since "= ?" bound to NULL matches no row. A value missing at the end of the
// key counts as NULL too.
void TTable::Cursor::AppendUniqueConditions(const QVariantList& unique, QStringList& conds, QVariantList& binds) const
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

QVariantList TTable::Cursor::UniqueKey(const WRow& r) const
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

// As UniqueKey, but from a record in the dataset's own form, so the values are converted to
// storage form first. A rowid is not part of such a record and has to be passed in.
QVariantList TTable::Cursor::UniqueKeyOfValues(const TRecordValues& values, const QVariant& rowid) const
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

// The stream writes each variant with its type, so DecodeKey returns values that bind as the
// originals did.
QByteArray TTable::Cursor::EncodeKey(const QVariantList& key)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << key;
    return out;
}

QVariantList TTable::Cursor::DecodeKey(const QByteArray& bytes)
{
    QVariantList key;
    QDataStream s(bytes);
    s >> key;
    return key;
}

// Names a record for the driver's row locks. MarkRowLock and RowLockHolder must be given identical
// text for the same row, so a change here affects both. The unit separator 0x1f keeps (1, 23)
// apart from (12, 3).
QString TTable::Cursor::KeyText(const QVariantList& key)
{
    QStringList parts;
    for (const QVariant& v : key)
        parts.append(v.isNull() ? QStringLiteral("\\N") : v.toString());
    return parts.join(QChar(0x1f));
}

// Makes a window of one row whose neighbours are unknown. Both end flags are off, so the next step
// either way fetches a page from this row's key.
void TTable::Cursor::SetSingle(const WRow& row, TRecordValues& out)
{
    Win.clear();
    WinStamp.clear();
    Win.Rows.push_back(row);
    Pos = 0;
    WinAtStart = WinAtEnd = false;
    PageSize = FirstPageSize;
    Hand(Win.Rows.front(), out);
}

// Finds a position for a key whose row may be gone: the first row at or after it, else the last
// one before it. With keys 1, 2 and 5, key 3 settles on 5, and so does key 9. False, with an empty
// window, means that no row is left in the restriction.
bool TTable::Cursor::SettleAt(const QVariantList& key, TRecordValues& out)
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
    WinStamp.clear();
    Pos = -1;
    return false;
}
