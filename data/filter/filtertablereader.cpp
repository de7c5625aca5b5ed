// The scan straight from the engine (a local database, or the rows a server's filter
// leaves): when the view's filter and sort keys can be decided on the values alone, the
// rows are read with the database's row reader and each value goes straight into the
// record test and the sort key, with no field or value object in between. Anything else
// takes the scan through the fields.
#include "data/filter/filtertable.h"

#include "data/filter/filtereval.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/rowreader.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <optional>

namespace {

enum class TValueFamily { None, Text, Integer, Float, Date };

TValueFamily FamilyOf(TFieldType Type)
{
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return TValueFamily::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return TValueFamily::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return TValueFamily::Float;
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TValueFamily::Date;
    default:
        return TValueFamily::None;
    }
}

bool AsciiBytes(const char* Data, int Length)
{
    for (int i = 0; i < Length; ++i) {
        const unsigned char c = (unsigned char)Data[i];
        if (c >= 0x80 || c == 0)
            return false;
    }
    return true;
}

struct TColumn
{
    TField* Field = nullptr;
    TFieldType Type = ftUnknown;
    TValueFamily Family = TValueFamily::None;
    QByteArray Scratch;   // the UTF-8 of a value that took the general conversion
};

// The value of column C as the field reads it, decoded from the engine's row. Values in
// the storage the field's type keeps are decoded here; any other storage takes the
// layer's general conversion (FromStorage) of the value the Qt driver would give.
void DecodeValue(TFieldType Type, TValueFamily Family, QByteArray& Scratch, const TRawValue& Raw, const TRowReader& Reader,
                 int Index, TFieldValue& Out)
{
    Out.Ascii = true;
    switch (Raw.Storage) {
    case TRawValue::Null:
        Out.Kind = TFieldValue::Null;
        return;
    case TRawValue::Text:
        if (Family == TValueFamily::Text) {
            Out.Kind = TFieldValue::Text;
            Out.Data = Raw.Data;
            Out.Length = Raw.Length;
            if (!AsciiBytes(Raw.Data, Raw.Length)) {
                Out.Ascii = false;
                Out.Wide = Reader.Value(Index).toString();
            }
            return;
        }
        if (Family == TValueFamily::Date) {
            if (Raw.Length == 0) {
                Out.Kind = TFieldValue::Null;
                return;
            }
            if (ParseIsoDateTimeUtf8(Raw.Data, Raw.Length, Out.D)) {
                Out.Kind = TFieldValue::Real;
                return;
            }
        }
        break;
    case TRawValue::Integer:
        if (Family == TValueFamily::Integer) {
            Out.Kind = TFieldValue::Int;
            Out.I = Type == ftLargeint ? Raw.Int : qint64(int(Raw.Int));
            return;
        }
        if (Family == TValueFamily::Float || Family == TValueFamily::Date) {
            Out.Kind = TFieldValue::Real;
            Out.D = double(Raw.Int);
            return;
        }
        break;
    case TRawValue::Float:
        if (Family == TValueFamily::Float || Family == TValueFamily::Date) {
            Out.Kind = TFieldValue::Real;
            Out.D = Raw.Real;
            return;
        }
        break;
    default:
        break;
    }
    const QVariant v = FromStorage(Type, Reader.Value(Index));
    if (v.isNull()) {
        Out.Kind = TFieldValue::Null;
        return;
    }
    switch (Family) {
    case TValueFamily::Text:
        Out.Kind = TFieldValue::Text;
        Out.Wide = v.toString();
        Scratch = Out.Wide.toUtf8();
        Out.Data = Scratch.constData();
        Out.Length = int(Scratch.size());
        Out.Ascii = AsciiBytes(Out.Data, Out.Length);
        return;
    case TValueFamily::Integer:
        Out.Kind = TFieldValue::Int;
        Out.I = v.toLongLong();
        return;
    default:
        Out.Kind = TFieldValue::Real;
        Out.D = v.toDouble();
        return;
    }
}

void Decode(TColumn& C, const TRawValue& Raw, const TRowReader& Reader, int Index, TFieldValue& Out)
{
    DecodeValue(C.Type, C.Family, C.Scratch, Raw, Reader, Index, Out);
}

// A row's sort key, written in place: the pieces cost no call each, and the buffer
// grows only for the longest key of a scan.
class TRowKey
{
public:
    void Clear() { m_size = 0; }
    const char* Data() const { return m_data.data(); }
    qsizetype Size() const { return qsizetype(m_size); }
    // Room for Count more bytes at the end.
    char* Extend(size_t Count)
    {
        if (m_size + Count > m_data.size())
            m_data.resize(std::max(m_data.size() * 2, m_size + Count));
        char* out = m_data.data() + m_size;
        m_size += Count;
        return out;
    }
    void AddInteger(qint64 Value) { FilterKeys::PutInteger(Extend(8), Value); }
    void AddNumber(double Value) { FilterKeys::PutNumber(Extend(8), Value); }
    void AddFlag(bool Set) { *Extend(1) = Set ? '\0' : '\1'; }
    // The case-folded piece of a text (FilterKeys::AppendText), without a QString for
    // plain ASCII.
    void AddText(const TFieldValue& V)
    {
        if (V.Kind == TFieldValue::Null) {
            *Extend(1) = '\0';
            return;
        }
        if (!V.Ascii) {
            m_wide.resize(0);
            FilterKeys::AppendText(m_wide, V.Wide);
            std::memcpy(Extend(size_t(m_wide.size())), m_wide.constData(), size_t(m_wide.size()));
            return;
        }
        char* out = Extend(size_t(V.Length) + 1);
        for (int i = 0; i < V.Length; ++i) {
            const char c = V.Data[i];
            *out++ = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
        }
        *out = '\0';
    }

private:
    std::vector<char> m_data = std::vector<char>(64);
    size_t m_size = 0;
    QByteArray m_wide;
};

} // namespace

bool DecodeFieldValue(TFieldType Type, const TRawValue& Raw, const TRowReader& Reader, int Index, TFieldValue& Out,
                      QByteArray& Scratch)
{
    const TValueFamily family = FamilyOf(Type);
    if (family == TValueFamily::None)
        return false;
    DecodeValue(Type, family, Scratch, Raw, Reader, Index, Out);
    return true;
}

// One piece of the sort key: the column and what the key takes of it.
struct TFilterTable::ReaderKeyPart
{
    int Column;
    int Kind;
    bool DateText;
};

bool TFilterTable::ScanByReader(int Total, const QString& Where, const std::function<void()>& FirstRow, bool* Complete,
                                bool WhereIsFilter)
{
    bool started = false;
    if (Complete)
        *Complete = false;
    bool stopped = false;
    const bool read = ReadByReader(Where, QVariantList(), false, [&](qint64 id, bool passes, const char* rowKey, qsizetype keyLength) {
        if (!started) {
            if (FirstRow)
                FirstRow();
            IDList.Reserve(Total);
            started = true;
        }
        ++ScanCount;
        if (OnPercentChange)
            OnPercentChange(this);
        if (passes) {
            try {
                if (IDBufferSize == -1)
                    IDBufferSize = 0;
                IDList.Append(rowKey, keyLength, id);
            } catch (const Exception& e) {
                // As in the scan through the fields: one record that cannot be listed
                // must not stop the view; it is counted and traced.
                ++SkippedRecords;
                TraceIgnored(QStringLiteral("ID List: Record not added: ") + QString::number(id), e);
            }
        }
        if (TerminatingHook ? TerminatingHook() : QCoreApplication::closingDown()) {
            WriteTrace(QStringLiteral("Scan"), QStringLiteral("Scan stopped: application terminating"));
            stopped = true;
            return false;
        }
        return true;
    }, QString(), WhereIsFilter);
    if (Complete)
        *Complete = read && !stopped;
    return read;
}

template <class RowFn>
bool TFilterTable::ReadByReader(const QString& Where, const QVariantList& Binds, bool EveryID, RowFn&& Row,
                                const QString& Joined, bool WhereIsFilter)
{
    TDatabase* db = Database();
    if (!db || !IDIsInteger(IDField) || FamilyOf(IDField->DataType()) != TValueFamily::Integer)
        return false;
    if (Filters->HasHookFilters())
        return false;

    // The columns: every field the record test reads, the ID, then the fields of the sort
    // keys. A row the record test rejects is read no further than its tested columns (and
    // its ID where every ID is wanted).
    std::vector<TColumn> columns;
    auto columnOf = [&columns](TField* f) -> int {
        if (!f || f->FieldKind() != fkData || FamilyOf(f->DataType()) == TValueFamily::None)
            return -1;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Field == f)
                return int(i);
        TColumn c;
        c.Field = f;
        c.Type = f->DataType();
        c.Family = FamilyOf(c.Type);
        columns.push_back(c);
        return int(columns.size()) - 1;
    };
    // Where PostgreSQL tests the view's filter, the items whose SQL condition passes only
    // rows their record test passes (integer equalities and ranges at the head of the
    // filter) are left to the server: the record test skips them and their columns are
    // read only for the ID or a sort key. Nothing left to test: no record test.
    std::unique_ptr<TCompiledFilter> filter;
    if (Filters->HasFilters()) {
        filter = CompileFilter(*Filters, columnOf, WhereIsFilter && db->Kind() == TDatabaseKind::PostgreSQL);
        if (!filter)
            return false;
        if (filter->PassesAll())
            filter.reset();
    }
    const int tested = int(columns.size());
    const int idColumn = columnOf(IDField);
    if (idColumn < 0)
        return false;
    const int leading = EveryID ? std::max(tested, idColumn + 1) : tested;

    EnsureKeyPlan(this);
    std::vector<ReaderKeyPart> keyParts;
    if (!Sorts.isEmpty()) {
        for (const KeyPart& part : m_keyPlan) {
            const int col = columnOf(part.field);
            if (col < 0)
                return false;
            const TValueFamily family = columns[size_t(col)].Family;
            bool fits = true;
            switch (part.kind) {
            case ftString:
                fits = family == TValueFamily::Text;
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftBoolean:
            case ftAutoInc:
            case ftLargeint:
                fits = family == TValueFamily::Integer;
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
                fits = family == TValueFamily::Float || family == TValueFamily::Integer;
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                fits = family == TValueFamily::Date;
                break;
            default:
                break;   // adds nothing to the key
            }
            if (!fits)
                return false;
            keyParts.push_back({col, part.kind, part.dateText});
        }
    }

    // PostgreSQL sends a date or timestamp column as its ISO text (the connection's date
    // style), which the scan reads as the field reads a date kept as text: the ODBC
    // driver's conversion to its date structure costs about as much as reading every other
    // column of the row together. Times keep the driver's reading (it drops a fraction of
    // a second).
    const bool datesAsText = db->Kind() == TDatabaseKind::PostgreSQL;
    QStringList names;
    for (const TColumn& c : columns) {
        const QString name = c.Field->FieldName();
        if (datesAsText && (c.Type == ftDate || c.Type == ftDateTime))
            names << QStringLiteral("CAST(") + name + QStringLiteral(" AS varchar)");
        else
            names << name;
    }
    // No condition for SQLite to test first: the compiled record test costs less per row
    // than the engine's functions (UPPER, substr) would, and so the record test alone
    // decides every row, also one whose stored value the engine compares otherwise (a
    // text in a number column). A server tests the view's filter itself (Where), as the
    // scan through a query does: the rows it leaves out never cross the wire; the record
    // test still decides each row it sends, on the items the server's answer does not
    // settle.
    QString sql = QStringLiteral("Select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + Joined + TableName();
    if (!Where.isEmpty())
        sql += QStringLiteral(" where ") + Where;
    // A view's scan reads the whole table; the changed records of a view only a few rows.
    std::optional<TDatabase::TLargeScanScope> largeScan;
    if (Joined.isEmpty() && Binds.isEmpty())
        largeScan.emplace(*db);
    std::unique_ptr<TRowReader> reader = db->OpenRowReader(sql, Binds, TableName());
    if (!reader)
        return false;
    if (Binds.isEmpty())
        WriteTrace(QStringLiteral("Filter Query"), sql);

    const int n = int(columns.size());
    std::vector<TRawValue> raw(static_cast<size_t>(n));
    std::vector<TFieldValue> values(static_cast<size_t>(n));
    TRowKey key;
    while (reader->NextLeading(raw.data(), leading)) {
        for (int i = 0; i < leading; ++i)
            Decode(columns[size_t(i)], raw[size_t(i)], *reader, i, values[size_t(i)]);
        const bool passes = !filter || CompiledFilterMatches(*filter, values.data());
        key.Clear();
        if (passes && leading < n) {
            reader->ReadRest(raw.data(), leading);
            for (int i = leading; i < n; ++i)
                Decode(columns[size_t(i)], raw[size_t(i)], *reader, i, values[size_t(i)]);
        }
        const TFieldValue& idValue = values[size_t(idColumn)];
        const qint64 id = !(passes || EveryID) || idValue.Kind == TFieldValue::Null ? 0 : idValue.I;
        if (passes) {
            if (Sorts.isEmpty()) {
                key.AddInteger(id);
            } else {
                for (const ReaderKeyPart& part : keyParts) {
                    const TFieldValue& v = values[size_t(part.Column)];
                    const bool null = v.Kind == TFieldValue::Null;
                    switch (part.Kind) {
                    case ftString:
                        if (part.DateText && !null && v.Length > 0
                            && (v.Ascii ? (v.Data[0] >= '0' && v.Data[0] <= '9') : v.Wide.at(0).isDigit())) {
                            TDateTime d = 0;
                            TryStrToDateTime(v.Ascii ? QString::fromLatin1(v.Data, v.Length) : v.Wide, d);
                            key.AddNumber(d);
                        } else {
                            key.AddText(v);
                        }
                        break;
                    case ftSmallint:
                        key.AddFlag(!null && int(v.I) != 0);
                        break;
                    case ftInteger:
                    case ftWord:
                    case ftBoolean:
                    case ftAutoInc:
                    case ftLargeint:
                        key.AddInteger(null ? 0 : v.I);
                        break;
                    case ftFloat:
                    case ftCurrency:
                    case ftBCD:
                        key.AddNumber(null ? 0 : (v.Kind == TFieldValue::Int ? double(v.I) : v.D));
                        break;
                    case ftDate:
                    case ftTime:
                    case ftDateTime:
                        key.AddNumber(null ? 0 : v.D);
                        break;
                    default:
                        break;
                    }
                }
            }
        }
        if (!Row(id, passes, key.Data(), key.Size()))
            break;
    }
    m_keyPlanSource = nullptr;
    return true;
}

bool TFilterTable::ReadChangedByReader(const std::vector<qint64>& IDs, std::vector<std::pair<QByteArray, qint64>>& Add,
                                       std::set<qint64>& Found)
{
    // The range filters are tested only through the fields; a server's changed records
    // take the query.
    if (IsSQLTable() || !CanScanByQuery() || RangeFilters->Count() > 0 || (Filters->Count() > 0 && !Filters->HasFilters()))
        return false;
    // The changed IDs are a list of rows joined to the table: an IN list would make the
    // engine build a temporary index of its values on every run, which costs more than
    // reading the rows. The list has a size from 1, 2, 4, 8, ... with NULL in the unused
    // places (it matches no row), so the engine sees a handful of statement texts, each
    // parsed once, however many records change. Large batches are read in chunks to stay
    // far below the engine's limit of bound values.
    constexpr size_t chunk = 256;
    const bool tracing = IsTracing();
    // An ID given twice must not be read by two chunks and listed twice.
    std::vector<qint64> ids = IDs;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const QString where = IDField->FieldName() + QStringLiteral(" = ChangedIDs_.column1");
    for (size_t from = 0; from < ids.size(); from += chunk) {
        const size_t count = std::min(chunk, ids.size() - from);
        size_t places = 1;
        while (places < count)
            places *= 2;
        QVariantList binds;
        binds.reserve(qsizetype(places));
        for (size_t i = 0; i < places; ++i)
            binds << (i < count ? QVariant(ids[from + i]) : QVariant());
        QString joined = QStringLiteral("(VALUES (?)");
        for (size_t i = 1; i < places; ++i)
            joined += QStringLiteral(", (?)");
        joined += QStringLiteral(") AS ChangedIDs_ CROSS JOIN ");
        const bool read = ReadByReader(where, binds, true, [&](qint64 id, bool passes, const char* rowKey, qsizetype keyLength) {
            Found.insert(id);
            if (passes) {
                Add.push_back({QByteArray(rowKey, keyLength), id});
                if (tracing)
                    WriteTrace(QStringLiteral("Add Filtered"), QString::number(id));
            }
            return true;
        }, joined);
        // The plan does not change between chunks: only the first can find that the
        // reader cannot serve.
        if (!read)
            return false;
    }
    return true;
}
