#include "services/analysis/csvexport.h"

#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/zorvtables.h"
#include "platform/core/busyscope.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dbtypes.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"

#include <QFile>
#include <QHash>
#include <charconv>
#include <cstring>
#include <memory>
#include <QGuiApplication>
#include <vector>

namespace {

// What a column writes, decided once per export from the field's registered kind.
enum class CellKind { None, Text, Integer, Number, Boolean, Date, DateTime, Duration };

CellKind KindOf(TField* Field)
{
    switch (int(ZorvTables().GetFieldType(Field))) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return CellKind::Text;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return CellKind::Integer;
    case ftBoolean:
        return CellKind::Boolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return CellKind::Number;
    case ftDate:
        return CellKind::Date;
    case ftTime:
        return CellKind::Duration;
    case ftDateTime:
        return CellKind::DateTime;
    default:
        return CellKind::None;
    }
}

// Text in UTF-8; plain ASCII, the usual case, byte by byte without a temporary copy.
void AppendUtf8(QByteArray& Out, QStringView Text)
{
    const qsizetype start = Out.size();
    Out.resize(start + Text.size());
    char* d = Out.data() + start;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= 0x80) {
            Out.resize(start);
            Out += Text.toUtf8();
            return;
        }
        d[i] = char(c);
    }
}

void AppendQuoted(QByteArray& Out, const QString& Text)
{
    Out += '"';
    qsizetype from = 0;
    for (qsizetype i = Text.indexOf(QLatin1Char('"')); i >= 0; i = Text.indexOf(QLatin1Char('"'), from)) {
        AppendUtf8(Out, QStringView(Text).mid(from, i + 1 - from));
        Out += '"';
        from = i + 1;
    }
    AppendUtf8(Out, QStringView(Text).mid(from));
    Out += '"';
}

// An unquoted cell unless its text would split or end the cell.
void AppendPlain(QByteArray& Out, const QString& Text)
{
    for (QChar c : Text)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            AppendQuoted(Out, Text);
            return;
        }
    AppendUtf8(Out, Text);
}

struct Column
{
    TField* field;  // the table's field: label, visibility, kind
    TField* read;   // the same column in the dataset that is read
    CellKind kind;
};

void AppendCell(QByteArray& Out, const Column& C)
{
    TField* f = C.read;
    if (!f || C.kind == CellKind::None)
        return;
    switch (C.kind) {
    case CellKind::Text:
        AppendQuoted(Out, f->DisplayText());
        return;
    case CellKind::Integer:
        if (!f->IsNull())
            Out += QByteArray::number(f->AsLargeInt());
        return;
    case CellKind::Number:
        if (!f->IsNull())
            AppendUtf8(Out, FloatToStrPoint(f->AsFloat()));
        return;
    case CellKind::Boolean:
        AppendPlain(Out, f->Text());
        return;
    case CellKind::Date:
        AppendPlain(Out, f->Text());
        return;
    case CellKind::DateTime:
        AppendQuoted(Out, f->Text());
        return;
    case CellKind::Duration:
        AppendQuoted(Out, f->IsNull() ? QString() : FormatHoursMinutes(f->AsFloat()));
        return;
    case CellKind::None:
        return;
    }
}

void WriteLine(QByteArray& Out, const std::vector<Column>& Columns, bool Header)
{
    bool written = false;
    for (const Column& c : Columns) {
        if (written)
            Out += ',';
        if (c.kind == CellKind::None)
            continue;
        if (Header)
            AppendQuoted(Out, c.field->DisplayLabel());
        else
            AppendCell(Out, c);
        written = true;
    }
    Out += "\r\n";
}

// True when the table's view is its whole table in index order and every visible field
// is a plain column, so that a query of those columns reads the same values.
bool CanReadPlain(TFilterTable* Table)
{
    if (Table->IsSQLTable() || !Table->Active() || Table->UsesIDList() || Table->TTable::RangeActive()
        || Table->MasterSource() || Table->IndexFieldCount() == 0)
        return false;
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* f = Table->Fields(i);
        if (f->Visible() && (f->FieldKind() != fkData || f->LookupCache() || f->OnGetText))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ the engine's rows

// The written cells of a column by value: a value met again (days and amounts repeat a
// lot in a list) is copied instead of formatted anew. Bounded: past its limit a new value
// is formatted each time it comes.
class TCellMemo
{
public:
    template <class Format>
    void Append(QByteArray& Out, double Value, Format&& Write)
    {
        quint64 key;
        std::memcpy(&key, &Value, sizeof key);
        const auto it = m_cells.constFind(key);
        if (it != m_cells.constEnd()) {
            Out += it.value();
            return;
        }
        const qsizetype start = Out.size();
        Write();
        if (m_cells.size() < 4096)
            m_cells.insert(key, Out.sliced(start));
    }

private:
    QHash<quint64, QByteArray> m_cells;
};

// A column of the plain read taken straight from the engine's row: the table field's type
// decides the value (as the field reads it), the cell kind how it is written.
struct ReaderColumn
{
    CellKind kind;
    TFieldType type;
    int index;   // in the statement; -1: written empty
    std::shared_ptr<TCellMemo> memo = std::make_shared<TCellMemo>();
};

// Whether the engine's row gives this column's cell as the field would: the cell kind and
// the field's type go together the usual way (a kind registered over a type of another
// family writes what that type's text is, which only the field knows).
bool ReadsFromEngine(CellKind Kind, TFieldType Type)
{
    switch (Kind) {
    case CellKind::None:
        return true;
    case CellKind::Text:
        return IsStringFieldType(Type);
    case CellKind::Integer:
        return IsIntegerFieldType(Type);
    case CellKind::Number:
        return IsFloatFieldType(Type);
    case CellKind::Boolean:
        return Type == ftBoolean || IsIntegerFieldType(Type);
    case CellKind::Date:
    case CellKind::DateTime:
        return IsDateFieldType(Type);
    case CellKind::Duration:
        return IsDateFieldType(Type) || IsFloatFieldType(Type);
    }
    return false;
}

bool AsciiOnly(const char* Data, int Length)
{
    for (int i = 0; i < Length; ++i)
        if ((unsigned char)Data[i] >= 0x80 || Data[i] == 0)
            return false;
    return true;
}

void AppendQuotedUtf8(QByteArray& Out, const char* Data, qsizetype Length)
{
    Out += '"';
    const char* end = Data + Length;
    for (const char* p = Data; p < end;) {
        const char* q = static_cast<const char*>(memchr(p, '"', size_t(end - p)));
        if (!q) {
            Out.append(p, end - p);
            break;
        }
        Out.append(p, q + 1 - p);
        Out += '"';
        p = q + 1;
    }
    Out += '"';
}

// The field's value of the column as a number (integer, float or day number); false for
// a null value. Storage of another kind takes the layer's general conversion, as the
// field's own read does.
bool NumberOf(const ReaderColumn& C, const TRawValue& Raw, const TRowReader& Reader, qint64& I, double& D)
{
    const bool integral = IsIntegerFieldType(C.type) || C.type == ftBoolean;
    switch (Raw.Storage) {
    case TRawValue::Null:
        return false;
    case TRawValue::Integer:
        if (integral) {
            I = C.type == ftLargeint ? Raw.Int : C.type == ftBoolean ? qint64(Raw.Int != 0) : qint64(int(Raw.Int));
            return true;
        }
        D = double(Raw.Int);
        return true;
    case TRawValue::Float:
        if (!integral) {
            D = Raw.Real;
            return true;
        }
        break;
    case TRawValue::Text:
        if (IsDateFieldType(C.type)) {
            if (Raw.Length == 0)
                return false;
            if (ParseIsoDateTimeUtf8(Raw.Data, Raw.Length, D))
                return true;
        }
        break;
    default:
        break;
    }
    const QVariant v = FromStorage(C.type, Reader.Value(C.index));
    if (v.isNull())
        return false;
    if (integral)
        I = C.type == ftBoolean ? qint64(v.toBool()) : v.toLongLong();
    else
        D = v.toDouble();
    return true;
}

void AppendText(QByteArray& Out, const QString& Text, bool Quoted)
{
    if (Quoted)
        AppendQuoted(Out, Text);
    else
        AppendPlain(Out, Text);
}

void AppendInteger(QByteArray& Out, qint64 Value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, Value).ptr;
    Out.append(digits, end - digits);
}

void AppendReaderCell(QByteArray& Out, const ReaderColumn& C, const TRawValue* Row, const TRowReader& Reader)
{
    if (C.index < 0)
        return;
    const TRawValue& raw = Row[C.index];
    if (C.kind == CellKind::Text) {
        if (raw.Storage == TRawValue::Text && AsciiOnly(raw.Data, raw.Length)) {
            AppendQuotedUtf8(Out, raw.Data, raw.Length);
        } else if (raw.Storage == TRawValue::Null) {
            Out += "\"\"";
        } else {
            // Not plain ASCII, or no text in storage: as the Qt driver and the field read it.
            AppendQuoted(Out, FromStorage(C.type, Reader.Value(C.index)).toString());
        }
        return;
    }
    qint64 i = 0;
    double d = 0;
    const bool present = NumberOf(C, raw, Reader, i, d);
    switch (C.kind) {
    case CellKind::Integer:
        if (present)
            AppendInteger(Out, i);
        return;
    case CellKind::Number:
        if (present)
            C.memo->Append(Out, d, [&] { AppendUtf8(Out, FloatToStrPoint(d)); });
        return;
    case CellKind::Boolean:
        if (!present)
            return;
        if (C.type == ftBoolean)
            Out += i ? QByteArrayView("True") : QByteArrayView("False");
        else
            AppendInteger(Out, i);
        return;
    case CellKind::Date:
    case CellKind::DateTime:
        if (present)
            C.memo->Append(Out, d, [&] {
                AppendText(Out, C.type == ftDate ? DateToStr(d) : C.type == ftTime ? TimeToStr(d) : DateTimeToStr(d),
                           C.kind == CellKind::DateTime);
            });
        else if (C.kind == CellKind::DateTime)
            Out += "\"\"";
        return;
    case CellKind::Duration:
        if (present)
            C.memo->Append(Out, d, [&] { AppendQuoted(Out, FormatHoursMinutes(d)); });
        else
            Out += "\"\"";
        return;
    default:
        return;
    }
}

class TExportScope
{
public:
    explicit TExportScope(TFilterTable* Table)
        : m_busy(nullptr, BusyWaitCursor), m_table(Table), m_useQuery(Table->UseQuery())
    {
    }
    ~TExportScope()
    {
        if (m_table->BrowseQuery)
            m_table->BrowseQuery->UseIDList = false;
        m_table->SetUseQuery(m_useQuery);
    }

private:
    TBusyScope m_busy;
    TFilterTable* m_table;
    bool m_useQuery;
};

} // namespace

bool WriteTableCSV(TFilterTable* Table, const QString& FileName)
{
    TExportScope scope(Table);
    TDataSet* read = Table;
    TFilterQuery* query = nullptr;
    if (Table->FieldCount() > 0 && Table->IsSQLTable()) {
        const TFieldType t = Table->Fields(0)->DataType();
        if (t == ftInteger || t == ftBCD || t == ftSmallint || t == ftLargeint || t == ftAutoInc) {
            Table->SetUseQuery(true);
            query = Table->BrowseQuery;
            query->UseIDList = Table->UsesIDList();
            Table->OpenBrowseQuery(BrowseWholeViewFromStart, true);
            read = query;
        }
    }

    // A view that is neither sorted nor filtered nor restricted shows the table in its
    // index order: one read of the visible columns gives the same lines.
    const bool readPlain = read == Table && CanReadPlain(Table);
    QString plainSQL;
    std::vector<ReaderColumn> readerColumns;
    bool fromEngine = readPlain;
    if (readPlain) {
        QStringList columns, order;
        for (int i = 0; i < Table->FieldCount(); ++i) {
            TField* f = Table->Fields(i);
            if (!f->Visible())
                continue;
            const CellKind kind = KindOf(f);
            fromEngine = fromEngine && ReadsFromEngine(kind, f->DataType());
            const bool selected = !f->IsBlob();
            readerColumns.push_back({kind, f->DataType(), selected && kind != CellKind::None ? int(columns.size()) : -1});
            if (selected)
                columns << f->FieldName();
        }
        for (int i = 0; i < Table->IndexFieldCount(); ++i)
            order << Table->IndexFields(i)->FieldName();
        plainSQL = QStringLiteral("Select ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", ")))
                   + QStringLiteral(" from ") + Table->TableName()
                   + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QStringLiteral(", ")));
    }
    // On the local database the rows come straight from the engine, each value written
    // into the file's buffer as it is decoded.
    std::unique_ptr<TRowReader> reader;
    if (fromEngine && !Table->Database()->IsSQLBased())
        reader = Table->Database()->OpenRowReader(plainSQL, QVariantList(), Table->TableName());
    std::unique_ptr<TQuery> plain;
    if (readPlain && !reader) {
        plain = std::make_unique<TQuery>();
        plain->SetDatabaseName(Table->DatabaseName());
        plain->SetSessionName(Table->SessionName());
        plain->SetSQLText(plainSQL);
        plain->Open();
        read = plain.get();
    }

    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file ") + FileName + QStringLiteral(": ") + file.errorString());

    std::vector<Column> columns;
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* f = Table->Fields(i);
        if (!f->Visible())
            continue;
        TField* r = read == Table ? f : read->FindField(f->FieldName());
        columns.push_back({f, r, KindOf(f)});
    }

    QByteArray out;
    out.reserve(1 << 20);
    auto flush = [&] {
        if (file.write(out) != out.size())
            throw Exception(QStringLiteral("Cannot write file ") + FileName + QStringLiteral(": ") + file.errorString());
        out.resize(0);
    };
    WriteLine(out, columns, true);
    if (query) {
        query->First();
        // The walk may reopen the query one record at a time: find its fields anew.
        for (; !query->Eof(); query->Next()) {
            for (Column& c : columns)
                c.read = query->FindField(c.field->FieldName());
            WriteLine(out, columns, false);
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    } else if (reader) {
        std::vector<TRawValue> row(size_t(std::max(reader->ColumnCount(), 1)));
        while (reader->Next(row.data())) {
            bool written = false;
            for (const ReaderColumn& c : readerColumns) {
                if (written)
                    out += ',';
                if (c.kind == CellKind::None)
                    continue;
                AppendReaderCell(out, c, row.data(), *reader);
                written = true;
            }
            out += "\r\n";
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    } else if (plain) {
        for (plain->First(); !plain->Eof(); plain->Next()) {
            WriteLine(out, columns, false);
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    } else {
        for (Table->First(); !Table->Eof(); Table->Next()) {
            WriteLine(out, columns, false);
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    }
    flush();
    if (!file.flush())
        throw Exception(QStringLiteral("Cannot write file ") + FileName + QStringLiteral(": ") + file.errorString());
    file.close();
    return true;
}
