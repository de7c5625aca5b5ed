/*
 * Writes the visible columns of a table to a file as comma-separated lines, a header line first.
 * WriteTableCSV picks one of three sources: the table's browse query, a plain query of the
 * columns, or a walk through the table itself. It then pairs each visible field with its
 * counterpart in that source and sends the records through WriteLine and AppendCell into one
 * buffer that is flushed as it fills. TExportScope holds the wait cursor and puts the table's
 * query settings back, also when an exception ends the export.
 */
#include "analysis/csvexport.h"

#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/query.h"

#include <QFile>
#include <memory>
#include <QGuiApplication>
#include <vector>

namespace {

// What a column writes, decided once per export from the field's registered kind.
enum class CellKind { None, Text, Integer, Number, Boolean, Date, DateTime, Duration };

// The kind comes from the registered type and not from the field's own DataType. Time fields count
// as durations and are written as hours and minutes. Types not listed give None, for which
// WriteLine writes neither label nor value.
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
        // The first character beyond ASCII undoes the bytes written so far and converts the whole
        // text instead: for "né" the n is stored, then dropped by the resize, and both letters
        // come from toUtf8.
        if (c >= 0x80) {
            Out.resize(start);
            Out += Text.toUtf8();
            return;
        }
        d[i] = char(c);
    }
}

// Doubles the quotes inside the text. Each pass copies up to and including a quote and adds a
// second one: a"b is written as "a""b". Empty text gives a pair of quotes.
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

// Label and kind come from the table, the value from the dataset being read; the two fields are
// the same object when the table itself is walked.
struct Column
{
    TField* field;  // the table's field: label, visibility, kind
    TField* read;   // the same column in the dataset that is read
    CellKind kind;
};

void AppendCell(QByteArray& Out, const Column& C)
{
    // A column that the source does not have leaves its cell empty; the comma comes from
    // WriteLine, so the later cells stay under their labels.
    TField* f = C.read;
    if (!f || C.kind == CellKind::None)
        return;
    switch (C.kind) {
    case CellKind::Text:
        AppendQuoted(Out, f->DisplayText());
        return;
    case CellKind::Integer:
        // A null number is an empty cell and not 0, so the two can be told apart in the file.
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
        // A null duration is written as an empty quoted text, unlike a null number, which has no
        // quotes.
        AppendQuoted(Out, f->IsNull() ? QString() : FormatHoursMinutes(f->AsFloat()));
        return;
    case CellKind::None:
        return;
    }
}

void WriteLine(QByteArray& Out, const std::vector<Column>& Columns, bool Header)
{
    // Commas depend on whether a cell has been written before, not on the column's position. A
    // column of kind None at the front leaves no trace, one between two others leaves an empty
    // cell. Header and records pass through the same test, so their columns agree.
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
    // Without an index there is no known order that a query could repeat, and an ID list, range or
    // master table narrows the records in a way that its text would not show.
    if (Table->IsSQLTable() || !Table->Active() || Table->UsesIDList() || Table->TTable::RangeActive()
        || Table->MasterSource() || Table->IndexFieldCount() == 0)
        return false;
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* f = Table->Fields(i);
        // Hidden fields are not written and so do not matter. A visible one with a lookup cache or
        // a text handler may show something other than its stored value, which a query would miss.
        if (f->Visible() && (f->FieldKind() != fkData || f->LookupCache() || f->OnGetText))
            return false;
    }
    return true;
}

// Remembers whether the table was using its query and restores that on leaving. The table must
// outlive the scope.
class TExportScope
{
public:
    explicit TExportScope(TFilterTable* Table) : m_table(Table), m_useQuery(Table->UseQuery())
    {
        // A program without a GUI application object has no cursor to change; m_cursor records
        // that one was set, so that the restore matches it.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursor = true;
        }
    }
    ~TExportScope()
    {
        if (m_table->BrowseQuery)
            m_table->BrowseQuery->UseIDList = false;
        m_table->SetUseQuery(m_useQuery);
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
    }

private:
    TFilterTable* m_table;
    bool m_useQuery;
    bool m_cursor = false;
};

} // namespace

// Returns true when the file is complete; failures to create or write it are thrown. An exception
// during the walk leaves a partly written file behind.
bool WriteTableCSV(TFilterTable* Table, const QString& FileName)
{
    TExportScope scope(Table);
    TDataSet* read = Table;
    TFilterQuery* query = nullptr;
    if (Table->FieldCount() > 0 && Table->IsSQLTable()) {
        const TFieldType t = Table->Fields(0)->DataType();
        // An SQL table is read through its browse query if its first field is one of these numeric
        // types; otherwise it falls through to the walk at the end, because CanReadPlain refuses
        // SQL tables.
        if (t == ftInteger || t == ftBCD || t == ftSmallint || t == ftLargeint || t == ftAutoInc) {
            Table->SetUseQuery(true);
            query = Table->BrowseQuery;
            query->UseIDList = Table->UsesIDList();
            Table->OpenBrowseQuery(BrowseWholeViewFromStart, true);
            read = query;
        }
    }

    std::unique_ptr<TQuery> plain;
    if (read == Table && CanReadPlain(Table)) {
        // A view that is neither sorted nor filtered nor restricted shows the table in
        // its index order: one read of the visible columns gives the same lines.
        plain = std::make_unique<TQuery>();
        plain->SetDatabaseName(Table->DatabaseName());
        plain->SetSessionName(Table->SessionName());
        QStringList columns, order;
        // Blob columns are not fetched. If no column is left, the query selects * instead of
        // having an empty list.
        for (int i = 0; i < Table->FieldCount(); ++i)
            if (Table->Fields(i)->Visible() && !Table->Fields(i)->IsBlob())
                columns << Table->Fields(i)->FieldName();
        for (int i = 0; i < Table->IndexFieldCount(); ++i)
            order << Table->IndexFields(i)->FieldName();
        // For the visible columns A and B and an index on A this gives: Select A, B from T order
        // by A. The order is not empty here, since CanReadPlain has refused a table without index
        // fields.
        plain->SetSQLText(QStringLiteral("Select ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", ")))
                          + QStringLiteral(" from ") + Table->TableName()
                          + (order.isEmpty() ? QString() : QStringLiteral(" order by ") + order.join(QStringLiteral(", "))));
        plain->Open();
        read = plain.get();
    }

    // Opening truncates the file, so it is done after the queries have opened: if one of them
    // fails, an existing file keeps its contents.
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

    // The buffer takes 1 MiB and is written out once it passes 1,048,576 - 4,096 = 1,044,480
    // bytes, which leaves room for one more line of ordinary length. A longer line just makes it
    // grow.
    QByteArray out;
    out.reserve(1 << 20);
    auto flush = [&] {
        if (file.write(out) != out.size())
            throw Exception(QStringLiteral("Cannot write file ") + FileName + QStringLiteral(": ") + file.errorString());
        // resize(0) keeps the reserved memory, which clear() would give back.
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
    } else if (plain) {
        for (plain->First(); !plain->Eof(); plain->Next()) {
            WriteLine(out, columns, false);
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    } else {
        for (DataSetFirst(Table); !DataSetEof(Table); DataSetNext(Table)) {
            WriteLine(out, columns, false);
            if (out.size() > (1 << 20) - 4096)
                flush();
        }
    }
    flush();
    // QFile may still hold data in its own buffer; flushing here reports a full disk, which
    // close() has no result to tell.
    if (!file.flush())
        throw Exception(QStringLiteral("Cannot write file ") + FileName + QStringLiteral(": ") + file.errorString());
    file.close();
    return true;
}
