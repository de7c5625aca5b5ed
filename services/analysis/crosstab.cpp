// The crosstab engine: the scan of the source, the cells, the result table and its view
// persistence.
#include "services/analysis/crosstab.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filtereval.h"
#include "data/filter/filterquery.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/busyscope.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/compactrows.h"
#include "platform/db/dbimpl.h"
#include "platform/db/rowreader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

const QChar KeySeparator(1);

TDateTime VariantToDateTime(const QVariant& Value)
{
    switch (Value.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeFromQDateTime(Value.toDateTime());
    case QMetaType::QDate:
        return DateTimeFromQDate(Value.toDate());
    case QMetaType::QString: {
        TDateTime d = 0;
        if (TryStrToDateTime(Value.toString(), d))
            return d;
        return StrToFloatDef(Value.toString(), 0);
    }
    default:
        return Value.toDouble();
    }
}

QString VariantText(const QVariant& Value)
{
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(Value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return DateTimeToStr(VariantToDateTime(Value));
    default:
        return Value.toString();
    }
}

// A value without text: null, or a text of blanks only. Numbers and dates always show
// a text, and are not made into one just to find that out.
bool IsBlankValue(const QVariant& Value)
{
    if (Value.isNull() || !Value.isValid())
        return true;
    switch (Value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return false;
    default:
        return VariantText(Value).trimmed().isEmpty();
    }
}

bool IsIntegerKind(int Kind)
{
    return Kind >= ftSmallint && Kind <= ftBoolean;
}

bool IsFloatKind(int Kind)
{
    return Kind >= ftFloat && Kind <= ftBCD;
}

// A name less one trailing "_".
QString StripUnderscore(const QString& Name)
{
    return Name.endsWith(QLatin1Char('_')) ? Name.left(Name.size() - 1) : Name;
}

void MapName(QString& Name)
{
    if (!Name.isEmpty())
        MapLegacyFieldName(Name);
}

} // namespace

namespace {

// The scan query of a local source whose view needs calculated fields: its rows come one
// at a time from the engine's row reader, instead of the whole result being read into
// memory first, and each row is handed out in compact form: the fields read their values
// from the engine's columns as they are stored, and a value object is made only for a field
// read as one. One pass forward, as the build reads.
//
// A column is taken from the engine's row while the reader stands on it; the bytes of a
// text are kept only for the columns the calculation reads, since after the last row the
// dataset works out its calculated fields once more on that row, when the engine's row is
// gone. Columns named as deferred are read from the engine only when a field asks for one;
// from then on they are read with every row.
class TStreamQuery final : public TFilterQuery
{
public:
    using TFilterQuery::TFilterQuery;
    ~TStreamQuery() override { Close(); }

    // The reader's statement: the query's columns in another order (ReaderColumn: the
    // reader's column of each of the query's), its first Leading read with every row.
    void SetReaderOrder(const QString& Sql, std::vector<int> ReaderColumn, int Leading)
    {
        m_readerSql = Sql;
        m_readerColumn = std::move(ReaderColumn);
        m_leading = Leading;
    }
    // A column of the current row as stored, read straight from the stream (what the
    // dataset's raw read of a field of the stream gives, without its way through the
    // dataset); false for a text that is not plain ASCII and for a column the row lacks.
    bool StoredValue(int Column, TRawValue& Value) const { return InternalCompactRaw(Column, Value); }

protected:
    void InternalOpen() override
    {
        const bool ordered = !m_readerSql.isEmpty();
        m_reader = Database()->OpenRowReader(ordered ? m_readerSql : SQLText(), QVariantList(), SQLText());
        if (!m_reader)
            DatabaseError(QStringLiteral("%1: no row reader").arg(DisplayNameForErrors()));
        const int n = m_reader->ColumnCount();
        if (!ordered || int(m_readerColumn.size()) != n) {
            m_readerColumn.resize(size_t(n));
            for (int i = 0; i < n; ++i)
                m_readerColumn[size_t(i)] = i;
            m_leading = n;
        }
        m_leading = std::min(m_leading, n);
        m_raw.assign(size_t(n), TRawValue());
        m_next.assign(size_t(n), TRawValue());
        m_form.assign(size_t(n), Unread);
        m_keep.resize(size_t(n), 0);
        m_own.resize(size_t(n));
        m_wide.assign(size_t(n), QString());
        m_has = false;
        m_live = false;
        m_count = 0;
        m_started = false;
    }
    void InternalClose() override
    {
        m_reader.reset();
        m_live = false;
        m_first.clear();
    }
    bool InternalFirst(TRecordValues& row) override
    {
        if (m_started && m_count <= 1) {
            // The first row again, before the walk went on.
            row = m_first;
            m_compactPending = false;
            return m_count == 1;
        }
        if (m_started) {
            // A new walk: the statement again from its start.
            InternalOpen();
        }
        m_started = true;
        if (!Step(row))
            return false;
        InternalCompactRow(m_first);
        return true;
    }
    bool InternalNext(TRecordValues& row) override
    {
        if (!m_started)
            return InternalFirst(row);
        return Step(row);
    }
    bool InternalLast(TRecordValues&) override { return Backwards(); }
    bool InternalPrior(TRecordValues&) override { return Backwards(); }
    TBookmark InternalGetBookmark() const override { return TBookmark(); }
    bool InternalGotoBookmark(const TBookmark&, TRecordValues&) override { return Backwards(); }
    int InternalRecordCount() override { return m_count; }
    int InternalRecNo() override { return m_count; }
    bool InternalSetRecNo(int, TRecordValues&) override { return Backwards(); }
    void InternalRefresh(TRecordValues& row, bool& hasRow) override
    {
        InternalOpen();
        hasRow = InternalFirst(row);
    }
    bool InternalCompactValue(int column, TFieldType type, QVariant& value) const override
    {
        const TRawValue* v = Held(column, true);
        if (!v)
            return false;
        if (v->Storage == TRawValue::Null) {
            value = QVariant();
            return true;
        }
        const size_t r = size_t(m_readerColumn[size_t(column)]);
        if (!tablecursor::StoredFormValue(v->Storage, v->Int, v->Real, v->Data, v->Length, m_form[r] == Wide, type,
                                          [&] { return Text(r); }, value))
            value = FromStorage(type, Raw(r));
        return true;
    }
    bool InternalCompactRaw(int column, TRawValue& value) const override
    {
        if (m_has && size_t(column) < m_readerColumn.size()) {
            // Most reads: a column as it stands.
            const size_t r = size_t(m_readerColumn[size_t(column)]);
            if (m_form[r] == Own || (m_form[r] == EngineText && m_live && TDataSet::State() != dsCalcFields)) {
                value = m_raw[r];
                return true;
            }
        }
        const TRawValue* v = Held(column, true);
        if (!v || m_form[size_t(m_readerColumn[size_t(column)])] == Wide)
            return false;
        value = *v;
        return true;
    }
    void InternalCompactRow(TRecordValues& row) const override
    {
        row = TRecordValues(qsizetype(m_readerColumn.size()));
        if (!m_has)
            return;
        for (int i = 0; i < int(m_readerColumn.size()); ++i)
            if (Held(i, false))
                row[i] = Raw(size_t(m_readerColumn[size_t(i)]));
    }

private:
    // Where a column of the current row stands.
    enum TForm : char {
        Unread,     // a deferred column not read from the engine yet
        EngineText, // a plain ASCII text or a blob in the engine's row
        Own,        // a number or null, or a plain ASCII text's bytes in m_own
        Wide        // a text that is not plain ASCII, in m_wide
    };

    // The query's column of the current row, taken from the engine when it is still there;
    // null when the row lacks it. A field's read (Learn) of a deferred column has the
    // deferred columns read with every row from then on.
    const TRawValue* Held(int column, bool Learn) const
    {
        if (!m_has || column < 0 || size_t(column) >= m_readerColumn.size())
            return nullptr;
        const size_t r = size_t(m_readerColumn[size_t(column)]);
        if (m_form[r] == Unread) {
            if (!m_live)
                return nullptr;
            m_reader->ReadRest(m_raw.data(), m_leading);
            for (size_t k = size_t(m_leading); k < m_raw.size(); ++k) {
                if (Bytes(m_raw[k]))
                    Classify(k);
                else
                    m_form[k] = Own;
            }
            if (Learn)
                m_leading = int(m_raw.size());
        }
        if (m_form[r] == EngineText) {
            if (!m_live)
                return nullptr;
            // What the calculation reads it reads again on the last row when the engine's
            // row is gone: its bytes are kept from now on.
            if (TDataSet::State() == dsCalcFields) {
                m_keep[r] = 1;
                if (m_form[r] == EngineText)
                    Keep(r);
            }
        }
        return &m_raw[r];
    }
    static bool Bytes(const TRawValue& V) { return V.Storage == TRawValue::Text || V.Storage == TRawValue::Blob; }
    // PlainAscii, a short text (an owner, a code) tested here byte by byte.
    static bool Plain(const char* Data, int Length)
    {
        if (Length >= 8)
            return PlainAscii(Data, Length);
        for (int i = 0; i < Length; ++i)
            if (unsigned(static_cast<unsigned char>(Data[i])) - 1u >= 0x7Fu)
                return false;
        return true;
    }
    // A text as plain ASCII in the engine's row or as the reader converts it.
    void Classify(size_t r) const
    {
        const TRawValue& v = m_raw[r];
        if (v.Storage == TRawValue::Text && !Plain(v.Data, v.Length)) {
            m_wide[r] = m_reader->Value(int(r)).toString();
            m_form[r] = Wide;
        } else {
            m_form[r] = EngineText;
        }
    }
    void Keep(size_t r) const
    {
        TRawValue& v = m_raw[r];
        std::vector<char>& own = m_own[r];
        const size_t length = size_t(std::max(v.Length, 0));
        if (own.size() < length)
            own.resize(std::max<size_t>(length, 32));
        if (length > 0)
            std::memcpy(own.data(), v.Data, length);
        v.Data = own.data();
        m_form[r] = Own;
    }
    QString Text(size_t r) const
    {
        const TRawValue& v = m_raw[r];
        return m_form[r] == Wide ? m_wide[r] : QString::fromLatin1(v.Data, v.Length);
    }
    // A column as the reader gives it (the stored form).
    QVariant Raw(size_t r) const
    {
        const TRawValue& v = m_raw[r];
        switch (v.Storage) {
        case TRawValue::Integer:
            return QVariant(v.Int);
        case TRawValue::Float:
            return QVariant(v.Real);
        case TRawValue::Text:
            return Text(r);
        case TRawValue::Blob:
            return QVariant(QByteArray(v.Data, v.Length));
        default:
            return QVariant(QMetaType::fromType<QString>());
        }
    }
    bool Step(TRecordValues& row)
    {
        const int n = int(m_raw.size());
        // The row is read aside: after the last one the current row stays as it is.
        m_live = false;
        if (!(m_leading < n ? m_reader->NextLeading(m_next.data(), m_leading) : m_reader->Next(m_next.data())))
            return false;
        m_raw.swap(m_next);
        m_live = true;
        for (int k = 0; k < n; ++k) {
            if (k >= m_leading) {
                m_form[size_t(k)] = Unread;
            } else if (!Bytes(m_raw[size_t(k)])) {
                m_form[size_t(k)] = Own;
            } else {
                Classify(size_t(k));
                if (m_keep[size_t(k)] && m_form[size_t(k)] == EngineText)
                    Keep(size_t(k));
            }
        }
        m_has = true;
        row.clear();
        m_compactPending = true;
        ++m_count;
        return true;
    }
    bool Backwards()
    {
        DatabaseError(QStringLiteral("%1: the rows are read forward only").arg(DisplayNameForErrors()));
        return false;
    }

    std::unique_ptr<TRowReader> m_reader;
    QString m_readerSql;
    std::vector<int> m_readerColumn;            // by the query's column
    mutable int m_leading = 0;                  // reader columns read with every row
    // By reader column: the current row, the row being read, where each column stands,
    // whether the calculation reads it, kept bytes and converted texts.
    mutable std::vector<TRawValue> m_raw;
    std::vector<TRawValue> m_next;
    mutable std::vector<TForm> m_form;
    mutable std::vector<char> m_keep;
    mutable std::vector<std::vector<char>> m_own;
    mutable std::vector<QString> m_wide;
    bool m_has = false;
    bool m_live = false;                        // the reader stands on the current row
    TRecordValues m_first;
    int m_count = 0;
    bool m_started = false;
};

} // namespace

// ------------------------------------------------------------------------- value texts

QString CrosstabValueText(const QVariant& Value, int Kind)
{
    const bool blank = IsBlankValue(Value);
    if (blank)
        return (Kind == ftInteger || Kind == ftFloat) ? QStringLiteral("0") : QString();
    if (Kind == ftDate || Kind == ftDateTime)
        return DateToStr(std::floor(VariantToDateTime(Value)));
    if (Kind == ftTime)
        return FormatHoursMinutes(VariantToDateTime(Value));
    return VariantText(Value);
}

QString CrosstabFieldText(TField* Field, int Kind)
{
    if (Field->IsNull())
        return (Kind == ftInteger || Kind == ftFloat) ? QStringLiteral("0") : QString();
    QString text;
    switch (Kind) {
    case ftDate:
    case ftDateTime:
        return DateToStr(std::floor(Field->AsDateTime()));
    case ftTime:
        return FormatHoursMinutes(Field->AsFloat());
    default:
        text = Field->AsString();
        break;
    }
    if (text.trimmed().isEmpty())
        return (Kind == ftInteger || Kind == ftFloat) ? QStringLiteral("0") : QString();
    if (Kind == ftString && text != QLatin1String("0") && (Field->OnGetText || Field->LookupCache()))
        return Field->DisplayText();
    return text;
}

void DeleteTableFiles(const QString& Path)
{
    const QFileInfo info(Path);
    QDir dir(info.absolutePath());
    const QString base = info.completeBaseName().isEmpty() ? info.fileName() : info.fileName();
    const QStringList files = dir.entryList({base + QStringLiteral(".*")}, QDir::Files);
    for (const QString& f : files) {
        if (!dir.remove(f))
            // One file that cannot go must not keep the others: noted and passed over.
            WriteTrace(QStringLiteral("Crosstab"), QStringLiteral("Cannot delete ") + dir.filePath(f));
    }
}

// ------------------------------------------------------------------------- lifetime

TCrosstab::TCrosstab(QObject* owner)
    : TFilterTable(owner), m_ownSource(std::make_unique<TFilterTable>())
{
    m_source = m_ownSource.get();
    InstallCalcTotals();
}

TCrosstab::~TCrosstab()
{
    DropResultTable(this);
}

void TCrosstab::InstallCalcTotals()
{
    TDataSet::OnCalcFields = [this](TDataSet* DataSet) { CalcTotals(DataSet); };
}

void TCrosstab::SetSourceDataSet(TFilterTable* Source)
{
    if (!Source)
        Source = m_ownSource.get();
    if (Source != m_source)
        ClearColumnNames();
    m_source = Source;
}

void TCrosstab::SetColumnFieldName(const QString& Name)
{
    if (Name != m_columnFieldName)
        ClearColumnNames();
    m_columnFieldName = Name;
}

void TCrosstab::SetOptions(XTabOptions Value)
{
    if (Value != m_options)
        ClearColumnNames();
    m_options = Value;
    if (onOptionsChange)
        onOptionsChange(this);
}

void TCrosstab::SetTotalsRow(const QString& Value)
{
    if (Value != m_totalsRow)
        ClearColumnNames();
    m_totalsRow = Value;
}

void TCrosstab::ClearColumnNames()
{
    ColumnNames.clear();
}

void TCrosstab::LoadColumnNames()
{
    ColumnNames.clear();
    if (!Active())
        return;
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i)->Visible())
            ColumnNames << StripUnderscore(Fields(i)->FieldName());
}

// ------------------------------------------------------------------------- captions

QString TCrosstab::SummaryCaption()
{
    static const char* const names[] = {"Count", "Sum", "Average", "Minimum", "Maximum"};
    if (SummaryType == xtCount)
        return QStringLiteral("Count");
    QString label = SummaryFieldName;
    if (m_source)
        if (TField* f = m_source->FindField(SummaryFieldName))
            label = f->DisplayLabel();
    return QLatin1String(names[SummaryType]) + QStringLiteral(" of ") + label;
}

QString TCrosstab::Description()
{
    auto label = [this](const QString& name) {
        if (m_source)
            if (TField* f = m_source->FindField(name))
                return f->DisplayLabel();
        return name;
    };
    QString text = label(RowFieldName) + QStringLiteral(" by ") + label(m_columnFieldName);
    if (SummaryType != xtCount)
        text += QStringLiteral(" with ") + SummaryCaption();
    return text;
}

void TCrosstab::SetTitleSuffix(const QString& Name)
{
    if (TitleSetByUser || Name.isEmpty())
        return;
    SetTitle(Description() + QLatin1Char(' ') + Name);
}

// ------------------------------------------------------------------------- cells

int TCrosstab::ColumnKindValueCompare(const QString& A, const QString& B) const
{
    const int k = m_columnKind;
    if (k >= ftSmallint && k <= ftBoolean) {
        const qint64 a = StrToInt64Def(A.trimmed(), 0), b = StrToInt64Def(B.trimmed(), 0);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    double a = 0, b = 0;
    if (k >= ftFloat && k <= ftBCD) {
        a = StrToFloatDef(A.trimmed(), 0);
        b = StrToFloatDef(B.trimmed(), 0);
    } else if (k == ftTime) {
        a = TextToDuration(A);
        b = TextToDuration(B);
    } else if (k == ftDate || k == ftDateTime) {
        if (!TryStrToDateTime(A, a))
            a = 0;
        if (!TryStrToDateTime(B, b))
            b = 0;
    } else {
        // Texts compare byte by byte, letter case included: "Zeta" precedes "alpha".
        const QByteArray x = A.toUtf8(), y = B.toUtf8();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

void TCrosstab::AddColumnValue(const QString& Text)
{
    for (const QString& v : ColumnValues)
        if (v.compare(Text, Qt::CaseInsensitive) == 0)
            return;
    int at = int(ColumnValues.size());
    for (int i = 0; i < ColumnValues.size(); ++i)
        if (ColumnKindValueCompare(ColumnValues[i], Text) > 0) {
            at = i;
            break;
        }
    const int id = int(m_columnTexts.size());
    m_columnTexts << Text;
    ColumnValues.insert(at, Text);
    m_columnOfPosition.insert(m_columnOfPosition.begin() + at, id);
    m_columnExact.insert(Text, id);
}

int TCrosstab::FindColumnID(const QString& Text)
{
    auto it = m_columnExact.constFind(Text);
    if (it != m_columnExact.constEnd())
        return it.value();
    for (int i = 0; i < m_columnTexts.size(); ++i)
        if (m_columnTexts[i].compare(Text, Qt::CaseInsensitive) == 0) {
            m_columnExact.insert(Text, i);
            return i;
        }
    AddColumnValue(Text);
    return int(m_columnTexts.size()) - 1;
}

int TCrosstab::FindRowID(const QString& Text)
{
    auto it = m_rowExact.constFind(Text);
    if (it != m_rowExact.constEnd())
        return it.value();
    const QString folded = Text.toCaseFolded();
    int id;
    auto f = m_rowFolded.constFind(folded);
    if (f != m_rowFolded.constEnd()) {
        id = f.value();
    } else {
        id = int(m_rowTexts.size());
        m_rowTexts << Text;
        m_rowFolded.insert(folded, id);
    }
    m_rowExact.insert(Text, id);
    return id;
}

void TCrosstab::AddToCell(const QString& ColumnText, const QString& RowText, double X)
{
    const int column = FindColumnID(ColumnText);
    AddToCellIDs(column, FindRowID(RowText), X);
}

void TCrosstab::AddToCellIDs(int Column, int Row, double X)
{
    const quint64 key = (quint64(quint32(Column)) << 32) | quint32(Row);
    Cell& c = m_cells[key];
    if (!c.hasData || c.count == 0) {
        c.hasData = true;
        c.count = 1;
        c.total = c.minimum = c.maximum = X;
        return;
    }
    ++c.count;
    if (SummaryType == xtCount)
        return;
    if (X < c.minimum)
        c.minimum = X;
    if (X > c.maximum)
        c.maximum = X;
    c.total += X;
}

double TCrosstab::CellValue(const Cell& C) const
{
    if (SummaryType == xtCount)
        return C.hasData ? C.count : 0;
    if (!C.hasData)
        return 0;
    switch (SummaryType) {
    case xtSum:
        return C.total;
    case xtAverage:
        return C.count > 0 ? C.total / C.count : 0;
    case xtMin:
        return C.minimum;
    case xtMax:
        return C.maximum;
    default:
        return C.count;
    }
}

bool TCrosstab::SummaryValue(const QVariant& Value, double& X) const
{
    if (SummaryType == xtCount) {
        X = 1;
        return true;
    }
    if (IsBlankValue(Value)) {
        X = 0;
        return BlankAsZero;
    }
    if (Value.typeId() == QMetaType::QString) {
        const QString text = Value.toString().trimmed();
        if (m_summaryKind == ftTime && text.contains(QLatin1Char(':'))) {
            X = ParseDuration(text);
            return true;
        }
        // A text that is no number fails the build with the conversion error.
        X = StrToFloat(NormalizeDecimalSeparator(text));
        return true;
    }
    X = VariantToDateTime(Value);
    return true;
}

void TCrosstab::EnsureColumn(const QString& Value)
{
    bool seen = false;
    m_cells.ForEach([&](quint64 Key, const Cell&) { seen = seen || m_columnTexts[int(Key >> 32)] == Value; });
    if (seen)
        return;
    const int col = FindColumnID(Value);
    const int row = FindRowID(QString());
    const quint64 key = (quint64(quint32(col)) << 32) | quint32(row);
    if (!m_cells.contains(key))
        m_cells[key] = Cell();
}

void TCrosstab::FreeCells()
{
    m_cells.clear();
    m_rowTexts.clear();
    m_rowExact.clear();
    m_rowFolded.clear();
}

void TCrosstab::PrepareCellType()
{
    TField* summary = nullptr;
    if (SummaryType != xtCount && m_source && !SummaryFieldName.isEmpty())
        summary = m_source->FindField(SummaryFieldName);
    CellDecimals = 0;
    if (summary) {
        int kind = int(ZorvTables().GetFieldType(summary));
        if (kind == ftTime)
            kind = ftDateTime;
        if (IsFloatKind(kind) || ((IsIntegerKind(kind) || kind == ftLargeint) && SummaryType == xtAverage)) {
            CellType = ftFloat;
            CellDecimals = 1;
        } else if (kind == ftDateTime || kind == ftDate) {
            CellType = ftDateTime;
        } else if (IsIntegerKind(kind) || kind == ftLargeint || kind == ftAutoInc) {
            CellType = ftInteger;
        } else {
            // A summary over a field that is no number or date: float cells.
            CellType = ftFloat;
        }
        return;
    }
    if (SummaryType == xtCount) {
        CellType = ftInteger;
    } else {
        // Sum, minimum, maximum or average of a field the source does not have.
        CellType = ftFloat;
        CellDecimals = SummaryType == xtAverage ? 1 : 0;
    }
}

QString TCrosstab::ResultColumnName(const QString& Value)
{
    if (Value.isEmpty())
        return BlankColumnName;
    int n = 0;
    for (int i = 0; i < ColumnValues.size(); ++i)
        if (ColumnValues[i].compare(Value, Qt::CaseInsensitive) == 0) {
            n = i;
            break;
        }
    const QString p = (QStringLiteral("C") + QString::number(n) + QLatin1Char('_')).left(5);
    QString name;
    if (TableType() == ttDBase) {
        name = (QStringLiteral("Z") + p + QLatin1Char('_') + Value).left(10);
    } else if (m_columnKind == ftDate || m_columnKind == ftDateTime) {
        TDateTime d = 0;
        if (!TryStrToDateTime(Value, d))
            d = 0;
        name = p + QLatin1Char('_') + QString::number(qint64(std::floor(d)));
    } else if (m_columnKind == ftTime) {
        name = p + QLatin1Char('_') + QString::number(qint64(std::floor(TextToDuration(Value))));
    } else {
        name = (p + QLatin1Char('_') + Value).left(20);
    }
    MapName(name);
    return name;
}

// ------------------------------------------------------------------------- build

void TCrosstab::ScanTable()
{
    if (m_building) {
        m_scanPending = true;
        return;
    }
    TFilterTable::ScanTable();
}

bool TCrosstab::CanReadByQuery()
{
    TFilterTable* src = m_source;
    if (src->TTable::RangeActive() || src->MasterSource() || GetRecordEntries)
        return false;
    // Calculated fields can be read through a query only when the program sets them up
    // on scan queries (the same set-up the SQL path uses).
    const bool calculatedOnQueries = DataSetServices(src) != nullptr;
    auto plain = [calculatedOnQueries](TField* f) {
        if (f->Lookup() || f->LookupCache() || f->OnGetText)
            return false;
        return !f->Calculated() || calculatedOnQueries;
    };
    for (const QString& name : {RowFieldName, m_columnFieldName, SummaryFieldName}) {
        if (name.isEmpty())
            continue;
        TField* f = src->FindField(name);
        if (!f || !plain(f))
            return false;
    }
    for (int i = 0; i < src->FieldCount(); ++i) {
        TField* f = src->Fields(i);
        if ((f->Tag() & 2) && !plain(f))
            return false;
    }
    return true;
}

TFilterQuery* TCrosstab::OpenLocalQuery()
{
    // The same rows and values as walking the local table, in one read of the columns
    // the crosstab and the filter need.
    TFilterTable* src = m_source;
    // Locally the rows stream from the engine; only the statement's field definitions
    // are read through the Qt driver (they are there already when calculated fields are).
    TDatabase* db = src->Database();
    TStreamQuery* stream = nullptr;
    if (db && !db->IsSQLBased())
        m_readQuery.reset(stream = new TStreamQuery());
    else
        m_readQuery = std::make_unique<TFilterQuery>();
    TFilterQuery* q = m_readQuery.get();
    q->SetDatabaseName(src->DatabaseName());
    q->SetSessionName(src->SessionName());
    q->FilterTable = src;
    q->SetRequestLive(false);
    src->BuildScanQuery(q, RowFieldName + QLatin1Char('\n') + m_columnFieldName + QLatin1Char('\n') + SummaryFieldName, QString());
    if (q->FieldDefs().Count() == 0)
        q->FieldDefs().Update();
    if (stream) {
        // Every scan query starts with the table's first field; where the crosstab does not
        // name it, the stream reads it last and only when a field asks for it.
        QStringList names;
        for (int i = 0; i < q->FieldDefs().Count(); ++i)
            names << q->FieldDefs()[i]->Name;
        const QString plain = QStringLiteral("Select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + src->TableName();
        auto named = [&](const QString& name) {
            for (const QString& n : {RowFieldName, m_columnFieldName, SummaryFieldName})
                if (name.compare(n, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        if (names.size() > 1 && q->SQLText() == plain && !named(names.first())) {
            std::vector<int> readerColumn(size_t(names.size()));
            for (int i = 1; i < names.size(); ++i)
                readerColumn[size_t(i)] = i - 1;
            readerColumn[0] = int(names.size()) - 1;
            const QStringList order = names.mid(1) << names.first();
            stream->SetReaderOrder(QStringLiteral("Select ") + order.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                                       + src->TableName(),
                                   std::move(readerColumn), int(names.size()) - 1);
        }
    }
    q->Open();
    return q;
}

TFilterQuery* TCrosstab::OpenSourceQuery()
{
    TFilterTable* src = m_source;
    m_readQuery = std::make_unique<TFilterQuery>();
    TFilterQuery* q = m_readQuery.get();
    q->TDataSet::BeforeOpen = src->BeforeOpen;
    q->SetDatabaseName(src->DatabaseName());
    q->SetSessionName(src->SessionName());
    q->FilterTable = src;
    q->SetRequestLive(false);
    src->Filters->BindDataSet(q);
    QStringList extra;
    if (src->FieldCount() > 0)
        extra << src->Fields(0)->FieldName();
    if (src->IDField)
        extra << src->IDField->FieldName();
    extra << RowFieldName << m_columnFieldName << SummaryFieldName;
    QString range;
    src->GetRangeSQL(range);
    QString filter;
    src->Filters->GetSQLText(filter);
    const QString where = range.isEmpty() ? filter : (filter.isEmpty() ? range : range + QStringLiteral(" AND ") + filter);
    src->BuildScanQuery(q, extra.join(QLatin1Char('\n')), where);
    WriteTrace(QStringLiteral("Crosstab Query"), q->SQLText());
    q->Open();
    return q;
}

namespace {

// A hash of a value's bytes, eight at a time.
inline quint64 MixBits(quint64 X)
{
    X ^= X >> 32;
    X *= 0xd6e8feb86659fd93ull;
    X ^= X >> 32;
    return X;
}

quint64 HashBytes(const char* P, size_t N, quint64 Seed)
{
    quint64 h = Seed ^ (quint64(N) * 0x9E3779B97F4A7C15ull);
    if (N > 8 && N <= 16) {
        // Nine to sixteen bytes (a date, a short text in UTF-16): the first and the last
        // eight, overlapping.
        quint64 first, last;
        std::memcpy(&first, P, 8);
        std::memcpy(&last, P + N - 8, 8);
        return MixBits(MixBits(h ^ first) * 0x9E3779B97F4A7C15ull ^ last);
    }
    for (; N >= 8; P += 8, N -= 8) {
        quint64 w;
        std::memcpy(&w, P, 8);
        h = MixBits(h ^ w) * 0x9E3779B97F4A7C15ull;
    }
    quint64 w = 0;
    for (size_t i = 0; i < N; ++i)
        w |= quint64(static_cast<unsigned char>(P[i])) << (8 * i);
    return MixBits(h ^ w);
}

// The bytes of a value of at most eight bytes as one word, which with the length tells
// the value apart from any other of that length.
inline quint64 ShortWord(const char* P, size_t N)
{
    if (N >= 4) {
        quint32 low, high;
        std::memcpy(&low, P, 4);
        std::memcpy(&high, P + N - 4, 4);
        return quint64(low) | (quint64(high) << 32);
    }
    if (N == 0)
        return 0;
    auto byte = [P](size_t i) { return quint64(static_cast<unsigned char>(P[i])); };
    return byte(0) | (byte(N / 2) << 8) | (byte(N - 1) << 16);
}

// IDs of the distinct values of a column as the engine stores them: a value seen before is
// found by its storage and bytes alone, without being decoded; New makes the ID of a value
// met for the first time (from its text, so that values stored apart that read as one
// text share their ID).
class TStoredIDs
{
public:
    template <class Make>
    int Find(const TRawValue& Raw, Make&& New)
    {
        const char* data = nullptr;
        size_t length = 8;
        quint64 word = 0;
        switch (Raw.Storage) {
        case TRawValue::Null:
            if (m_null < 0)
                m_null = New();
            return m_null;
        case TRawValue::Integer:
            std::memcpy(&word, &Raw.Int, 8);
            break;
        case TRawValue::Float:
            std::memcpy(&word, &Raw.Real, 8);
            break;
        default:
            data = Raw.Data;
            length = Raw.Length > 0 ? size_t(Raw.Length) : 0;
            break;
        }
        const bool isShort = !data || length <= 8;
        if (data && isShort)
            word = ShortWord(data, length);
        const quint64 tag = quint64(length) * 8 + Raw.Storage;
        const quint64 hash = isShort ? MixBits(word * 0x9E3779B97F4A7C15ull + tag) : HashBytes(data, length, tag);
        if (!m_slots.empty())
            for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
                const Slot& s = m_slots[i];
                if (s.id < 0)
                    break;
                if (s.hash == hash && s.tag == tag
                    && (isShort ? s.word == word : std::memcmp(s.bytes.data(), data, length) == 0))
                    return s.id;
            }
        // The bytes are taken before New runs: making the value's text may read the field
        // again, and the bytes need not outlive that.
        std::string bytes;
        if (!isShort)
            bytes.assign(data, length);
        const int id = New();
        if ((m_count + 1) * 2 > m_slots.size())
            Rehash(m_slots.empty() ? 32 : m_slots.size() * 2);
        size_t i = hash & m_mask;
        while (m_slots[i].id >= 0)
            i = (i + 1) & m_mask;
        Slot& s = m_slots[i];
        s.hash = hash;
        s.tag = tag;
        s.word = word;
        s.id = id;
        s.bytes = std::move(bytes);
        ++m_count;
        return id;
    }

private:
    struct Slot
    {
        quint64 hash = 0;
        quint64 tag = 0;   // length and storage
        quint64 word = 0;  // a short value's bytes
        int id = -1;
        std::string bytes; // a longer value's bytes
    };
    void Rehash(size_t Size)
    {
        std::vector<Slot> old(Size);
        old.swap(m_slots);
        m_mask = Size - 1;
        for (Slot& s : old)
            if (s.id >= 0) {
                size_t i = s.hash & m_mask;
                while (m_slots[i].id >= 0)
                    i = (i + 1) & m_mask;
                m_slots[i] = std::move(s);
            }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
    int m_null = -1;
};


// Where a field's key and summary are read from in the current row: a data field's stored
// value, a calculated field's held value, or neither (a field with a text handler or a
// lookup, or one without a dataset). Settled once per scan.
enum class TStoredForm { None, Data, Calculated };

TStoredForm StoredFormOf(TField* F)
{
    if (!F || F->Lookup() || F->LookupCache() || F->OnGetText || !F->DataSet())
        return TStoredForm::None;
    if (F->FieldKind() == fkCalculated)
        return TStoredForm::Calculated;
    return F->FieldKind() == fkData ? TStoredForm::Data : TStoredForm::None;
}

// The key of a field's value as stored in the current row, for a field whose crosstab text
// follows from that value alone (a data field without text handler or lookup); false when
// the row does not give it so. A calculated text keys by the text the calculation stored,
// as its UTF-16 code units (told apart from stored texts by the storage kind Blob, which
// no key of a data field has); Hold keeps a text the dataset does not hold itself.
// A data field's value as stored in the current row: from the stream itself when the
// field is one of the stream's.
bool RawOf(TField* F, const TStreamQuery* Stream, TRawValue& Out)
{
    if (Stream && F->DataSet() == Stream)
        return Stream->StoredValue(F->BufferIndex(), Out);
    return F->DataSet()->GetRawFieldValue(F, Out);
}

bool StoredKey(TField* F, TStoredForm Form, const TStreamQuery* Stream, TRawValue& Out, QVariant& Hold)
{
    if (Form == TStoredForm::Calculated) {
        const QVariant* v = F->DataSet()->HeldCalcValue(F);
        if (!v) {
            Hold = F->Value();
            v = &Hold;
        }
        if (v->isNull()) {
            Out.Storage = TRawValue::Null;
            return true;
        }
        if (v->typeId() != QMetaType::QString)
            return false;
        const QString& text = *static_cast<const QString*>(v->constData());
        Out.Storage = TRawValue::Blob;
        Out.Data = reinterpret_cast<const char*>(text.constData());
        Out.Length = int(text.size() * qsizetype(sizeof(QChar)));
        return true;
    }
    if (Form != TStoredForm::Data)
        return false;
    if (!RawOf(F, Stream, Out))
        return false;
    return Out.Storage != TRawValue::Blob;
}

// The number a summary field of a number type holds, read from the row as stored; false
// when the row does not give it so (a null or a text is read through the field's value).
bool StoredSummary(TField* F, TStoredForm Form, const TStreamQuery* Stream, double& X)
{
    if (Form != TStoredForm::Data)
        return false;
    TRawValue raw;
    if (!RawOf(F, Stream, raw))
        return false;
    switch (F->DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        if (raw.Storage == TRawValue::Float)
            X = raw.Real;
        else if (raw.Storage == TRawValue::Integer)
            X = double(raw.Int);
        else
            return false;
        return true;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (raw.Storage != TRawValue::Integer)
            return false;
        X = double(int(raw.Int));
        return true;
    case ftLargeint:
        if (raw.Storage != TRawValue::Integer)
            return false;
        X = double(raw.Int);
        return true;
    default:
        return false;
    }
}

} // namespace

void TCrosstab::ScanSource(TDataSet* Read, TField* SummaryField, TField* ColumnField, TField* RowField)
{
    TFilterTable* src = m_source;
    const bool hasFilters = src->Filters->HasFilters() || src->Filters->Count() > 0;
    const bool totalsRow = (m_options & ColumnTotals) && !m_totalsRow.isEmpty();
    const int colKind = m_columnKind, rowKind = m_rowKind;
    if (src->OnPercentStart)
        src->OnPercentStart(src);
    if (src->OnPercentChange)
        src->OnPercentChange(src);
    src->ScanCount = 0;
    TStoredIDs rows, columns;
    QVariant holdColumn, holdRow;   // see StoredKey
    const TStoredForm columnForm = StoredFormOf(ColumnField), rowForm = StoredFormOf(RowField);
    const TStoredForm summaryForm = StoredFormOf(SummaryField);
    // Read through its own scan query, the row is that query's current one throughout.
    const TStreamQuery* stream = Read == m_readQuery.get() ? dynamic_cast<const TStreamQuery*>(Read) : nullptr;
    std::vector<QVariantList> entries;
    // The dataset's own walk (qualified): table order, not the source's ID list.
    Read->TDataSet::First();
    while (!Read->TDataSet::Eof()) {
        if (!hasFilters || src->Filters->MatchesRecord()) {
            double x = 0;
            entries.clear();
            if (GetRecordEntries
                && GetRecordEntries(GetRecordEntriesData, ColumnField, RowField, SummaryField, entries)
                && entries.size() >= 3) {
                const qsizetype n = std::min({entries[0].size(), entries[1].size(), entries[2].size()});
                for (qsizetype i = 0; i < n; ++i) {
                    x = 0;
                    if (SummaryField && !SummaryValue(entries[2][i], x))
                        continue;
                    ++CountedRecords;
                    AddToCell(CrosstabValueText(entries[0][i], colKind), CrosstabValueText(entries[1][i], rowKind), x);
                    if (totalsRow)
                        AddToCell(ColumnField->AsString(), m_totalsRow, x);
                }
            } else if (!SummaryField
                       || (SummaryType == xtCount ? SummaryValue(QVariant(), x)
                                                  : StoredSummary(SummaryField, summaryForm, stream, x) || SummaryValue(SummaryField->Value(), x))) {
                ++CountedRecords;
                // A value seen before finds its column and row by the value as stored.
                TRawValue cv, rv;
                const int col = StoredKey(ColumnField, columnForm, stream, cv, holdColumn)
                                    ? columns.Find(cv, [&] { return FindColumnID(CrosstabFieldText(ColumnField, colKind)); })
                                    : FindColumnID(CrosstabFieldText(ColumnField, colKind));
                const int rowID = StoredKey(RowField, rowForm, stream, rv, holdRow)
                                      ? rows.Find(rv, [&] { return FindRowID(CrosstabFieldText(RowField, rowKind)); })
                                      : FindRowID(CrosstabFieldText(RowField, rowKind));
                AddToCellIDs(col, rowID, x);
                if (totalsRow)
                    AddToCell(ColumnField->AsString(), m_totalsRow, x);
            }
        }
        Read->TDataSet::Next();
        ++src->ScanCount;
        if (src->OnPercentChange)
            src->OnPercentChange(src);
    }
}

// ------------------------------------------------------------------------- engine rows

namespace {

bool IsTextFieldType(TFieldType T)
{
    return T == ftString || T == ftFixedChar || T == ftWideString;
}

// A field whose value alone gives its crosstab text and summary value, so that the
// engine's row serves it: a data field of text, number or date type without text handler
// or lookup; a date or duration kind only over a number or date type (over a text it
// needs the field's own conversion and its errors).
bool ReadsByValue(TField* F)
{
    if (!F)
        return true;
    if (F->FieldKind() != fkData || F->Lookup() || F->LookupCache() || F->OnGetText)
        return false;
    const TFieldType t = F->DataType();
    const bool text = IsTextFieldType(t);
    const bool number = t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint
                        || t == ftFloat || t == ftCurrency || t == ftBCD || t == ftDate || t == ftTime || t == ftDateTime;
    if (!text && !number)
        return false;
    const int kind = int(ZorvTables().GetFieldType(F));
    return !(text && (kind == ftDate || kind == ftDateTime || kind == ftTime));
}

QString PlainText(const TFieldValue& V, TFieldType Type)
{
    switch (V.Kind) {
    case TFieldValue::Null:
        return QString();
    case TFieldValue::Text:
        return V.Ascii ? QString::fromLatin1(V.Data, V.Length) : V.Wide;
    case TFieldValue::Int:
        return QString::number(V.I);
    case TFieldValue::Real:
        if (Type == ftDate)
            return DateToStr(V.D);
        if (Type == ftTime)
            return TimeToStr(V.D);
        if (Type == ftDateTime)
            return DateTimeToStr(V.D);
        return FloatToStr(V.D);
    }
    return QString();
}

// CrosstabFieldText of a field of Type that holds V (see ReadsByValue).
QString ValueText(const TFieldValue& V, TFieldType Type, int Kind)
{
    const QString blank = (Kind == ftInteger || Kind == ftFloat) ? QStringLiteral("0") : QString();
    if (V.Kind == TFieldValue::Null)
        return blank;
    const double number = V.Kind == TFieldValue::Int ? double(V.I) : V.D;
    if (Kind == ftDate || Kind == ftDateTime)
        return DateToStr(std::floor(number));
    if (Kind == ftTime)
        return FormatHoursMinutes(number);
    const QString text = PlainText(V, Type);
    if (text.trimmed().isEmpty())
        return blank;
    return text;
}

} // namespace

namespace {

// The key of a stored date or date-time value for a column grouped by day: a text in the
// form dates are stored in, "yyyy-mm-dd hh:mm:ss" (or "T" between) or "yyyy-mm-dd", of a
// valid date from 1900 on, keys by its date part, so that the times of one day are one
// value met once; anything else (other forms, numbers, blanks, earlier dates, whose day
// is not their date part) keys as stored.
TRawValue DayKey(const TRawValue& Raw)
{
    if (Raw.Storage != TRawValue::Text || (Raw.Length != 19 && Raw.Length != 10))
        return Raw;
    const char* p = Raw.Data;
    auto digits = [p](int At, int Count, int& Value) {
        Value = 0;
        for (int i = At; i < At + Count; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            Value = Value * 10 + (p[i] - '0');
        }
        return true;
    };
    int y, m, d;
    if (!digits(0, 4, y) || p[4] != '-' || !digits(5, 2, m) || p[7] != '-' || !digits(8, 2, d))
        return Raw;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leap ? 1 : 0))
        return Raw;
    if (Raw.Length == 19) {
        int h, mi, sec;
        if ((p[10] != ' ' && p[10] != 'T') || !digits(11, 2, h) || p[13] != ':' || !digits(14, 2, mi) || p[16] != ':'
            || !digits(17, 2, sec) || h > 23 || mi > 59 || sec > 59)
            return Raw;
    }
    TRawValue key = Raw;
    key.Length = 10;
    return key;
}

bool IsDateKind(int Kind)
{
    return Kind == ftDate || Kind == ftDateTime;
}

} // namespace

struct TCrosstab::ReaderPlan
{
    std::unique_ptr<TRowReader> Reader;
    std::unique_ptr<TCompiledFilter> Filter;
    std::vector<TFieldType> Types;   // by column: row, column, summary (when summed), then filter fields
    int SummaryColumn = -1;
};

bool TCrosstab::PrepareReader()
{
    TFilterTable* src = m_source;
    TDatabase* db = src->Database();
    if (!db || db->IsSQLBased())
        return false;
    TField* row = src->FindField(RowFieldName);
    TField* column = src->FindField(m_columnFieldName);
    TField* summary = SummaryType == xtCount || SummaryFieldName.isEmpty() ? nullptr : src->FindField(SummaryFieldName);
    if (!row || !column || (SummaryType != xtCount && !SummaryFieldName.isEmpty() && !summary))
        return false;
    if (!ReadsByValue(row) || !ReadsByValue(column) || !ReadsByValue(summary))
        return false;
    src->Filters->BindDataSet(src);
    if (src->Filters->HasHookFilters())
        return false;

    auto plan = std::make_unique<ReaderPlan>();
    std::vector<TField*> fields{row, column};
    if (summary) {
        plan->SummaryColumn = 2;
        fields.push_back(summary);
    }
    auto columnOf = [&fields](TField* f) -> int {
        if (!ReadsByValue(f))
            return -1;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == f)
                return int(i);
        fields.push_back(f);
        return int(fields.size()) - 1;
    };
    if (src->Filters->HasFilters() || src->Filters->Count() > 0) {
        plan->Filter = CompileFilter(*src->Filters, columnOf);
        if (!plan->Filter)
            return false;
    }
    QStringList names;
    for (TField* f : fields) {
        names << f->FieldName();
        plan->Types.push_back(f->DataType());
    }
    // Table order, as the walk of the table's own rows.
    const QString sql = QStringLiteral("Select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + src->TableName();
    plan->Reader = db->OpenRowReader(sql, QVariantList(), src->TableName());
    if (!plan->Reader)
        return false;
    WriteTrace(QStringLiteral("Crosstab Query"), sql);
    m_plan = std::move(plan);
    return true;
}

void TCrosstab::ScanByReader()
{
    TFilterTable* src = m_source;
    ReaderPlan& plan = *m_plan;
    const bool totalsRow = (m_options & ColumnTotals) && !m_totalsRow.isEmpty();
    const int colKind = m_columnKind, rowKind = m_rowKind;
    const TFieldType rowType = plan.Types[0], columnType = plan.Types[1];
    // Dates grouped by day, stored as texts, key by their date part (see DayKey).
    const bool rowByDay = IsDateKind(rowKind) && IsDateKind(rowType);
    const bool columnByDay = IsDateKind(colKind) && IsDateKind(columnType);
    const size_t n = plan.Types.size();
    std::vector<TRawValue> raw(n);
    std::vector<TFieldValue> values(n);
    std::vector<QByteArray> scratch(n);
    TStoredIDs rows, columns, plainColumns;
    const int totalsRowID = totalsRow ? FindRowID(m_totalsRow) : -1;
    // Without a filter only the summed column is decoded for every record; the row's and
    // the column's values are decoded when first met, to make their texts.
    const bool decodeAll = plan.Filter != nullptr;
    const size_t summaryColumn = plan.SummaryColumn >= 0 ? size_t(plan.SummaryColumn) : n;
    auto decoded = [&](size_t i) -> const TFieldValue& {
        if (!decodeAll)
            DecodeFieldValue(plan.Types[i], raw[i], *plan.Reader, int(i), values[i], scratch[i]);
        return values[i];
    };
    if (src->OnPercentStart)
        src->OnPercentStart(src);
    if (src->OnPercentChange)
        src->OnPercentChange(src);
    src->ScanCount = 0;
    while (plan.Reader->Next(raw.data())) {
        if (decodeAll) {
            for (size_t i = 0; i < n; ++i)
                DecodeFieldValue(plan.Types[i], raw[i], *plan.Reader, int(i), values[i], scratch[i]);
        } else if (summaryColumn < n) {
            DecodeFieldValue(plan.Types[summaryColumn], raw[summaryColumn], *plan.Reader, int(summaryColumn),
                             values[summaryColumn], scratch[summaryColumn]);
        }
        if (!plan.Filter || CompiledFilterMatches(*plan.Filter, values.data())) {
            double x = 0;
            bool counts = true;
            if (summaryColumn < n) {
                const TFieldValue& v = values[summaryColumn];
                switch (v.Kind) {
                case TFieldValue::Null:
                    counts = SummaryValue(QVariant(), x);
                    break;
                case TFieldValue::Int:
                    x = double(v.I);
                    break;
                case TFieldValue::Real:
                    x = v.D;
                    break;
                case TFieldValue::Text:
                    counts = SummaryValue(v.Ascii ? QString::fromLatin1(v.Data, v.Length) : v.Wide, x);
                    break;
                }
            }
            if (counts) {
                ++CountedRecords;
                const int col = columns.Find(columnByDay ? DayKey(raw[1]) : raw[1],
                                             [&] { return FindColumnID(ValueText(decoded(1), columnType, colKind)); });
                const int rowID = rows.Find(rowByDay ? DayKey(raw[0]) : raw[0],
                                            [&] { return FindRowID(ValueText(decoded(0), rowType, rowKind)); });
                AddToCellIDs(col, rowID, x);
                if (totalsRow)
                    AddToCellIDs(plainColumns.Find(raw[1], [&] { return FindColumnID(PlainText(decoded(1), columnType)); }),
                                 totalsRowID, x);
            }
        }
        ++src->ScanCount;
        if (src->OnPercentChange)
            src->OnPercentChange(src);
    }
}

QString TCrosstab::NewTempTableName()
{
    TTable probe;
    probe.SetDatabaseName(DatabaseName());
    probe.SetSessionName(SessionName());
    TDatabase* db = probe.Database();
    for (;;) {
        const QString name = QStringLiteral("Xtb") + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0')).toUpper();
        if (!db->TableExists(name))
            return name;
    }
}

void TCrosstab::CreateResultTable(TField* SourceRow, int RowType)
{
    DestroyFields();
    FieldDefs().Clear();
    int size = 0;
    if (RowType == ftString)
        size = std::max(SourceRow->Size(), 5);
    FieldDefs().Add(RowFieldName, TFieldType(RowType), size);
    for (const QString& v : ColumnValues)
        FieldDefs().Add(ResultColumnName(v), CellType, 0);
    CreateFieldsFromDefs();
    IndexDefs().Clear();
    IndexDefs().Add(RowFieldName, RowFieldName, TableType() == ttDBase ? 0 : (ixPrimary | ixUnique));
    CreateTable();
}

namespace {

bool CanInsertRows(TCrosstab* X, TFieldType RowResultType, const QHash<QString, QVector<QPair<int, double>>>& Rows)
{
    // The rows a post of the dataset would write, written by plain statements: a local
    // table with a text row field and number cells, and nothing that would see or change a
    // record on its way (events of the dataset, its calculation, or of the fields written), every integer
    // cell in its field's range (a post refuses the others with its own message).
    if (X->Database()->IsSQLBased() || RowResultType != ftString)
        return false;
    if (X->BeforeInsert || X->AfterInsert || X->OnNewRecord || X->BeforePost || X->AfterPost || X->OnPostError
        || X->BeforeScroll || X->AfterScroll || X->BeforeCancel || X->AfterCancel || X->OnCalcFields)
        return false;
    auto plain = [](TField* f) { return !f->OnSetText && !f->OnChange && !f->OnValidate && f->FieldKind() == fkData; };
    TField* row = X->Fields(0);
    if (row->DataType() != ftString || !plain(row))
        return false;
    for (auto it = Rows.constBegin(); it != Rows.constEnd(); ++it)
        for (const auto& cell : it.value()) {
            TField* f = X->Fields(cell.first);
            if (!plain(f))
                return false;
            if (f->DataType() == ftInteger) {
                const double v = std::round(cell.second);
                if (!(v >= double(INT_MIN) && v <= double(INT_MAX)))
                    return false;
            } else if (f->DataType() != ftFloat) {
                return false;
            }
        }
    return true;
}

void InsertRows(TCrosstab* X, const QStringList& RowOrder, const QHash<QString, QVector<QPair<int, double>>>& Rows)
{
    // The values as a post stores them: the row text cut to the field's size (an empty
    // one left out, as a blank), whole numbers for integer cells; a cell given twice in a
    // row keeps its last value.
    auto quote = [](QString Name) { return QLatin1Char('"') + Name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); };
    const QString table = quote(BareTableName(X->TableName()));
    TField* rowField = X->Fields(0);
    const QString rowColumn = quote(rowField->FieldName());
    std::vector<QString> columns(size_t(X->FieldCount()));
    for (int i = 1; i < X->FieldCount(); ++i)
        columns[size_t(i)] = quote(X->Fields(i)->FieldName());
    TDatabase* db = X->Database();
    std::vector<int> slot(size_t(X->FieldCount()), -1);
    for (const QString& rowText : RowOrder) {
        QString names, marks;
        QVariantList values;
        QString text = rowText;
        if (rowField->Size() > 0 && text.size() > rowField->Size())
            text = text.left(rowField->Size());
        std::fill(slot.begin(), slot.end(), -1);
        if (!text.isEmpty()) {
            names = rowColumn;
            marks = QStringLiteral("?");
            values << text;
        }
        for (const auto& cell : Rows[rowText]) {
            TField* f = X->Fields(cell.first);
            const QVariant v = f->DataType() == ftInteger ? QVariant(int(std::llround(cell.second))) : QVariant(cell.second);
            int& at = slot[size_t(cell.first)];
            if (at >= 0) {
                values[at] = v;
                continue;
            }
            at = int(values.size());
            if (!names.isEmpty()) {
                names += QStringLiteral(", ");
                marks += QStringLiteral(", ");
            }
            names += columns[size_t(cell.first)];
            marks += QLatin1Char('?');
            values << v;
        }
        db->Execute(names.isEmpty() ? QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES")
                                    : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names
                                          + QStringLiteral(") VALUES (") + marks + QLatin1Char(')'),
                    values);
    }
}

} // namespace

void TCrosstab::FillResultTable(int RowKind)
{
    // Cells in key order (column text, separator, row text; letter case ignored): the
    // order decides which column is first to reach the largest value.
    struct Entry
    {
        QString key;
        int column, row;
        double value;
    };
    std::vector<Entry> cells;
    cells.reserve(size_t(m_cells.size()));
    // The key order is the order of the column texts, then of the row texts, when no text
    // holds a character that sorts at or below the separator: the texts are ranked once
    // and the cells sorted by their ranks. Otherwise the keys themselves are compared.
    auto ranks = [](const QStringList& Texts, std::vector<int>& Rank) {
        std::vector<int> order(size_t(Texts.size()));
        for (int i = 0; i < int(order.size()); ++i)
            order[size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(), [&Texts](int a, int b) {
            return Texts[a].compare(Texts[b], Qt::CaseInsensitive) < 0;
        });
        Rank.assign(order.size(), 0);
        for (size_t i = 1; i < order.size(); ++i)
            Rank[size_t(order[i])] = Texts[order[i - 1]].compare(Texts[order[i]], Qt::CaseInsensitive) == 0
                                         ? Rank[size_t(order[i - 1])]
                                         : int(i);
    };
    auto lowCharacter = [](const QStringList& Texts) {
        for (const QString& t : Texts)
            for (QChar c : t)
                if (c.unicode() <= KeySeparator.unicode())
                    return true;
        return false;
    };
    const bool byRank = !lowCharacter(m_columnTexts) && !lowCharacter(m_rowTexts);
    std::vector<int> columnRank, rowRank;
    if (byRank) {
        ranks(m_columnTexts, columnRank);
        ranks(m_rowTexts, rowRank);
    }
    m_cells.ForEach([&](quint64 Key, const Cell& C) {
        const int col = int(Key >> 32), row = int(quint32(Key));
        cells.push_back({byRank ? QString() : m_columnTexts[col] + KeySeparator + m_rowTexts[row], col, row, CellValue(C)});
    });
    if (byRank)
        std::stable_sort(cells.begin(), cells.end(), [&](const Entry& a, const Entry& b) {
            const int ca = columnRank[size_t(a.column)], cb = columnRank[size_t(b.column)];
            if (ca != cb)
                return ca < cb;
            return rowRank[size_t(a.row)] < rowRank[size_t(b.row)];
        });
    else
        std::stable_sort(cells.begin(), cells.end(), [](const Entry& a, const Entry& b) {
            return a.key.compare(b.key, Qt::CaseInsensitive) < 0;
        });
    std::vector<int> positionOfColumn(size_t(m_columnTexts.size()), -1);
    for (int p = 0; p < int(m_columnOfPosition.size()); ++p)
        positionOfColumn[size_t(m_columnOfPosition[size_t(p)])] = p;

    // The row values as the result's key holds them; cells of one result row together.
    const bool stringRow = m_rowResultType == ftString;
    QStringList rowOrder;
    QHash<QString, QVector<QPair<int, double>>> rows;
    double running = -1.0;
    MaxColumn = -1;
    for (const Entry& e : cells) {
        const int fieldIndex = positionOfColumn[size_t(e.column)] + 1;
        if (fieldIndex <= 0) {
            MessageBoxDlg(QStringLiteral("Database Error"),
                          QStringLiteral("Error Column data not found: ") + m_columnTexts[e.column], mtError, mbOK);
            Abort();
        }
        if (e.value > running) {
            running = e.value;
            MaxColumn = fieldIndex;
        }
        QString rowText = m_rowTexts[e.row];
        if (stringRow && rowText.isEmpty())
            rowText = BlankString;
        if (SummaryType == xtCount && e.value == 0) {
            // A column added without data: no value, and no row of its own.
            continue;
        }
        if (!rows.contains(rowText))
            rowOrder << rowText;
        rows[rowText].append({fieldIndex, e.value});
    }

    TDatabase* db = Database();
    const bool ownTransaction = !db->InTransaction();
    if (ownTransaction)
        db->StartTransaction();
    // The row totals are worked out as each result row is read, not again for every cell
    // stored while it is filled.
    const bool autoCalc = AutoCalcFields();
    SetAutoCalcFields(false);
    try {
        TField* rowField = Fields(0);
        if (CanInsertRows(this, m_rowResultType, rows)) {
            InsertRows(this, rowOrder, rows);
        } else {
            for (const QString& rowText : rowOrder) {
                Append();
                if (RowKind == ftTime)
                    rowField->SetAsDateTime(ParseDuration(rowText));
                else
                    rowField->SetAsString(rowText);
                for (const auto& cell : rows[rowText]) {
                    TField* f = Fields(cell.first);
                    if (f->DataType() == ftInteger || f->DataType() == ftSmallint)
                        f->SetAsLargeInt(qint64(std::llround(cell.second)));
                    else
                        f->SetAsFloat(cell.second);
                }
                Post();
            }
        }
        SetAutoCalcFields(autoCalc);
        if (ownTransaction)
            db->Commit();
    } catch (const Exception&) {
        SetAutoCalcFields(autoCalc);
        if (State() == dsInsert || State() == dsEdit)
            Cancel();
        if (ownTransaction)
            db->Rollback();
        throw;
    }
}

void TCrosstab::FinishResultFields(TField* SourceRow)
{
    for (int i = 1; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        const int pos = i - 1;
        if (f->FieldName().compare(BlankColumnName, Qt::CaseInsensitive) == 0)
            f->SetDisplayLabel(BlankString);
        else if (!f->Calculated() && pos < ColumnValues.size())
            f->SetDisplayLabel(ColumnValues[pos]);
        if (ColumnWidth != 0)
            f->SetDisplayWidth(ColumnWidth);
        if (!ColumnNames.isEmpty())
            f->SetVisible(ColumnNames.contains(StripUnderscore(f->FieldName()), Qt::CaseInsensitive));
        if (f->DataType() == ftFloat)
            f->SetPrecision(std::max(CellDecimals, 2));
    }
    int position = 0;
    for (const QString& name : ColumnNames) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* f = Fields(i);
            if (StripUnderscore(f->FieldName()).compare(name, Qt::CaseInsensitive) == 0) {
                f->SetIndex(position);
                break;
            }
        }
        ++position;
    }
    if (TField* row = FindField(RowFieldName)) {
        row->SetDisplayLabel(SourceRow->DisplayLabel());
        const TFieldType t = SourceRow->DataType();
        row->SetDisplayWidth((t == ftDate || t == ftDateTime) ? 15 : SourceRow->DisplayWidth());
    }
}

bool TCrosstab::Build()
{
    TFilterTable* src = m_source;
    // Refused before anything changes: the source is never left scanning.
    if (!src || !src->Active())
        throw Exception(QStringLiteral("Inactive source table"));

    m_summaryField = nullptr;
    TBusyScope busy;
    src->OnPercentStart = OnPercentStart;
    src->OnPercentStop = OnPercentStop;
    src->OnPercentChange = OnPercentChange;
    src->Scanning = true;

    std::vector<TField*> marked;
    TBookmark mark;
    bool ok = false;
    m_building = true;
    m_scanPending = false;
    try {
        BlankColumnName = BlankString;
        MapName(SummaryFieldName);
        MapName(m_columnFieldName);
        MapName(RowFieldName);
        MapName(TotalsColumn);
        MapName(BlankColumnName);
        busy.Begin(Owner(), BusyDisableOwner | BusyDropCursor);
        mark = src->TTable::GetBookmark();
        FreeCells();
        m_columnTexts.clear();
        m_columnExact.clear();
        m_columnOfPosition.clear();
        ColumnValues.clear();

        // What is read: on an SQL server a query of the needed columns; locally the same
        // when the fields allow it, else the table itself.
        m_readQuery.reset();
        m_plan.reset();
        TDataSet* read = src;
        if (src->IsSQLTable())
            read = OpenSourceQuery();
        else if (CanReadByQuery() && !PrepareReader())
            read = OpenLocalQuery();
        src->Filters->BindDataSet(read);
        src->Filters->TagFilterFields();
        CountedRecords = 0;
        SetSortOrFilter(false);

        TField* summary = SummaryFieldName.isEmpty() ? nullptr : read->FindField(SummaryFieldName);
        if (SummaryType == xtCount)
            summary = nullptr;
        TField* column = read->FieldByName(m_columnFieldName);
        TField* row = read->FieldByName(RowFieldName);
        TField* sourceRow = src->FindField(RowFieldName);
        if (!sourceRow)
            sourceRow = row;
        auto kindOf = [src](TField* f) {
            if (TField* own = src->FindField(f->FieldName()))
                return int(ZorvTables().GetFieldType(own));
            return int(ZorvTables().GetFieldType(f));
        };
        m_columnKind = kindOf(column);
        m_rowKind = kindOf(row);
        m_summaryKind = summary ? kindOf(summary) : 0;
        m_summaryField = summary;
        for (TField* f : {summary, column, row})
            if (f && std::find(marked.begin(), marked.end(), f) == marked.end()) {
                marked.push_back(f);
                f->SetTag(f->Tag() | 4);
            }
        int rowType = m_rowKind;
        if (rowType == ftDateTime)
            rowType = ftDate;
        else if (rowType == ftTime)
            rowType = ftDateTime;
        else if (rowType == ftUnknown || IsBlobType(TFieldType(rowType)))
            rowType = ftString;
        m_rowResultType = TFieldType(rowType);
        if (!m_plan)
            read->SetAutoCalcFields(true);

        if (m_plan)
            ScanByReader();
        else
            ScanSource(read, summary, column, row);
        m_plan.reset();

        src->Scanning = false;
        if (src->OnPercentChange)
            src->OnPercentChange(src);
        if (src->OnPercentStop)
            src->OnPercentStop(src);
        PrepareCellType();
        if ((m_options & MakeAllColumns) && FindTableCache)
            if (TZorvTableCache* cache = FindTableCache(src->TableName(), m_columnFieldName)) {
                QStringList values;
                cache->FillList(values, 0);
                for (const QString& v : values)
                    EnsureColumn(v);
                EnsureColumn(QString());
            }

        // The result table. The engine's shared lock and control files are left alone:
        // other programs may be working in that directory.
        Close();
        SetReadOnly(false);
        if (TableName().isEmpty())
            SetTableName(NewTempTableName());
        ZorvTables().RemoveTableDef(TableName());
        if (TableType() != ttDBase)
            SetTableType(ttParadox);
        if (ColumnValues.size() > 255)
            throw ETooManyColumns(QStringLiteral("Maximum of 255 columns exceeded. Attempted to create ")
                                  + QString::number(ColumnValues.size()) + QStringLiteral(" columns."));
        // The old table's removal, the new table and its rows in one transaction, so that
        // the result's database is written and synced once per build, not once per step.
        TDatabase* resultDb = Database();
        const bool ownTransaction = !resultDb->InTransaction();
        if (ownTransaction)
            resultDb->StartTransaction();
        try {
            CreateResultTable(sourceRow, rowType);
            if (TField* blank = FindField(BlankColumnName))
                blank->SetDisplayLabel(BlankString);
            AddTotalsColumn();
            const bool blocked = BlockScanning;
            BlockScanning = true;
            Open();
            BlockScanning = blocked;
            RegisterDurationFields();
            FillResultTable(m_rowKind);
            Close();
            if (ownTransaction)
                resultDb->Commit();
        } catch (const Exception&) {
            if (ownTransaction && resultDb->InTransaction()) {
                // The table goes back to what it was: nothing may stay open on it.
                try {
                    Close();
                } catch (const Exception& e) {
                    // The build's own error is the one the caller must see.
                    TraceIgnored(QStringLiteral("Crosstab"), e);
                }
                resultDb->Rollback();
            }
            throw;
        }

        SetExclusive(false);
        m_building = false;
        m_scanPending = false;
        // Opening with the crosstab's own sorts or filter scans the finished table.
        SetSortOrFilter(!Sorts.isEmpty() || Filters->Count() > 0);
        Open();
        FinishResultFields(sourceRow);
        NeedsBuild = false;
        ok = true;
    } catch (const Exception& e) {
        BuildError = e.Message();
        WriteTrace(QStringLiteral("Crosstab"), BuildError);
    }
    m_building = false;
    src->Scanning = false;
    for (TField* f : marked)
        if (f->DataSet())
            f->SetTag(f->Tag() & ~4);
    src->Filters->BindDataSet(src);
    m_plan.reset();
    m_readQuery.reset();
    m_summaryField = nullptr;
    FreeCells();
    if (!mark.isEmpty()) {
        try {
            src->TTable::GotoBookmark(mark);
        } catch (const EDatabaseError& e) {
            // The record was deleted meanwhile: the source stays where the scan left it.
            TraceIgnored(QStringLiteral("Crosstab"), e);
        }
    }
    busy.End();
    return ok;
}

void TCrosstab::AddTotalsColumn()
{
    PrepareCellType();
    TotalsColumn = (CellType == ftDateTime || CellType == ftTime) ? QStringLiteral("Total_Time_")
                                                                 : QStringLiteral("Totals_");
    MapName(TotalsColumn);
    if (SummaryType != xtCount && SummaryType != xtSum)
        return;
    if (FindField(TotalsColumn))
        return;
    TField* f = CreateField(TotalsColumn, CellType, 0, fkCalculated);
    f->SetDisplayLabel(QStringLiteral("Totals"));
}

void TCrosstab::CalcTotals(TDataSet* DataSet)
{
    if (Active() && !TotalsColumn.isEmpty()) {
        if (TField* totals = FindField(TotalsColumn)) {
            const TFieldType t = totals->DataType();
            const bool asFloat = t == ftFloat || t == ftDateTime;
            double sum = 0;
            try {
                for (int i = 1; i < FieldCount(); ++i) {
                    TField* f = Fields(i);
                    if (f == totals || !f->Visible())
                        continue;
                    sum += asFloat ? f->AsFloat() : double(f->AsLargeInt());
                }
            } catch (const Exception& e) {
                // A cell that cannot be read makes the row total 0, as the grid shows it.
                TraceIgnored(QStringLiteral("Crosstab"), e);
                sum = 0;
            }
            if (t == ftFloat)
                totals->SetAsFloat(sum);
            else if (t == ftDateTime)
                totals->SetAsDateTime(sum);
            else
                totals->SetAsLargeInt(qint64(sum));
        }
    }
    if (OnCalcFields)
        OnCalcFields(DataSet);
}

void TCrosstab::RegisterDurationFields()
{
    ZorvTables().RemoveTableDef(TableName());
    for (const QString& name : {RowFieldName, m_columnFieldName}) {
        TField* f = m_source ? m_source->FindField(name) : nullptr;
        if (f && ZorvTables().GetFieldType(f) == ftTime && FindField(name))
            ZorvTables().SetFieldType(TableName(), name, ftTime, 8);
    }
    TField* summary = m_source && !SummaryFieldName.isEmpty() ? m_source->FindField(SummaryFieldName) : nullptr;
    if (summary && SummaryType != xtCount && ZorvTables().GetFieldType(summary) == ftTime)
        for (int i = 1; i < FieldCount(); ++i)
            if (Fields(i)->DataType() == ftDateTime)
                ZorvTables().SetFieldType(TableName(), Fields(i)->FieldName(), ftTime, 8);
}

// ------------------------------------------------------------------------- copies

void TCrosstab::DropResultTable(TCrosstab* Crosstab)
{
    if (!Crosstab || Crosstab->TableName().isEmpty() || Crosstab->DatabaseName().isEmpty())
        return;
    try {
        Crosstab->Close();
    } catch (const Exception& e) {
        // Dropping goes on: a table that will not close is still unregistered and deleted.
        TraceIgnored(QStringLiteral("Crosstab"), e);
    }
    ZorvTables().RemoveTableDef(Crosstab->TableName());
    try {
        TDatabase* db = Crosstab->Database();
        if (db->TableExists(Crosstab->TableName()))
            Crosstab->DeleteTable();
    } catch (const Exception& e) {
        // A temporary table left behind costs space only; noted and passed over.
        TraceIgnored(QStringLiteral("Crosstab: Cannot drop ") + Crosstab->TableName(), e);
    }
    DeleteTableFiles(QDir(Crosstab->DatabaseName()).filePath(Crosstab->TableName()));
}

bool TCrosstab::CopySettings(TCrosstab* Other, bool WithSource)
{
    try {
        Close();
        TDataSet::AfterClose = nullptr;
        ClearColumnNames();
        TitleLines = Other->TitleLines;
        RowFieldName = Other->RowFieldName;
        m_columnFieldName = Other->m_columnFieldName;
        SummaryFieldName = Other->SummaryFieldName;
        SummaryType = Other->SummaryType;
        TotalsColumn = Other->TotalsColumn;
        m_totalsRow = Other->m_totalsRow;
        m_options = Other->m_options;
        FindTableCache = Other->FindTableCache;
        if (WithSource)
            SetSourceDataSet(Other->m_source);
        ClearColumnNames();
        InstallCalcTotals();
        return true;
    } catch (const Exception&) {
        MessageBoxDlg(QStringLiteral("Operation Failed"),
                      QStringLiteral("Unable to assign Crosstab: ") + Other->TableName(), mtError, mbOK);
        return false;
    }
}

void TCrosstab::AssignCrosstab(TCrosstab* Other)
{
    DropResultTable(this);
    SetTableName(QString());
    CopySettings(Other, false);
    SetDatabaseName(Other->DatabaseName());
    m_source->CopyFrom(Other->m_source);
    m_source->SetSortOrFilter(false);
    m_source->Open();
    CopyFieldLayout(m_source, Other->m_source, true);
    ClearColumnNames();
    // The copy is built from the copied source: the same cells as the other's table.
    Build();
}

// ------------------------------------------------------------------------- view files

bool TCrosstab::SaveToIni(TIniMemo* Memo)
{
    if (!Memo) {
        MessageBoxDlg(QStringLiteral("Cannot Save Crosstab"), QStringLiteral("Null ini file pointer."), mtWarning, mbOK);
        return false;
    }
    const QString s = QStringLiteral("Crosstab");
    try {
        Memo->EraseSection(s);
        m_source->SaveToIni(Memo, QStringLiteral("Crosstab_Source"));
        Memo->WriteString(s, QStringLiteral("ColField"), m_columnFieldName);
        Memo->WriteString(s, QStringLiteral("RowField"), RowFieldName);
        Memo->WriteInteger(s, QStringLiteral("SummaryType"), int(SummaryType));
        Memo->WriteString(s, QStringLiteral("SummaryField"), SummaryFieldName);
        Memo->WriteString(s, QStringLiteral("TotalsRow"), m_totalsRow);
        Memo->WriteBool(s, QStringLiteral("MakeAllColumns"), (m_options & MakeAllColumns) != 0);
        Memo->WriteBool(s, QStringLiteral("RowTotals"), (m_options & RowTotals) != 0);
        Memo->WriteBool(s, QStringLiteral("ColumnTotals"), (m_options & ColumnTotals) != 0);
        TFilterTable::SaveToIni(Memo, QString());
        return true;
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Crosstab"), e.Message());
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        MessageBoxDlg(QStringLiteral("Cannot Save Crosstab"), QStringLiteral("Unable to save Crosstab information."),
                      mtWarning, mbOK);
        return false;
    }
}

bool TCrosstab::LoadFromIni(TIniMemo* Memo, TDataSet* LayoutTable)
{
    if (!Memo) {
        MessageBoxDlg(QStringLiteral("Cannot Save Crosstab"),
                      QStringLiteral("Crosstab Save Error - Null ini file pointer."), mtWarning, mbOK);
        return false;
    }
    const QString s = QStringLiteral("Crosstab");
    const bool blocked = m_source->BlockScanning;
    m_source->BlockScanning = true;
    try {
        if (!m_source->LoadFromIni(Memo, QStringLiteral("Crosstab_Source"), nullptr, 0)) {
            m_source->BlockScanning = blocked;
            return false;
        }
        m_source->BlockScanning = blocked;
        m_source->SetSortOrFilter(false);
        m_source->Open();
        if (LayoutTable)
            CopyFieldLayout(m_source, LayoutTable, true);
        SetColumnFieldName(Memo->ReadString(s, QStringLiteral("ColField"), QString()));
        RowFieldName = Memo->ReadString(s, QStringLiteral("RowField"), QString());
        SummaryFieldName = Memo->ReadString(s, QStringLiteral("SummaryField"), QString());
        SetTotalsRow(Memo->ReadString(s, QStringLiteral("TotalsRow"), QString()));
        SummaryType = XTabSummaryType(std::clamp(Memo->ReadInteger(s, QStringLiteral("SummaryType"), 0), 0, 4));
        XTabOptions options = 0;
        if (Memo->ReadBool(s, QStringLiteral("MakeAllColumns"), true))
            options |= MakeAllColumns;
        if (Memo->ReadBool(s, QStringLiteral("RowTotals"), true))
            options |= RowTotals;
        if (Memo->ReadBool(s, QStringLiteral("ColumnTotals"), true))
            options |= ColumnTotals;
        m_options = options;
        Filters->Clear();
        ColumnNames.clear();
        Build();
        // Without a stored field list the build's columns keep their labels and visibility.
        if (!(IniOptions & excludeFields))
            LoadFieldsFromIni(Memo, QString());
        LoadViewFromIni(Memo, QString());
        LoadColumnNames();
        InstallCalcTotals();
        return true;
    } catch (const Exception& e) {
        m_source->BlockScanning = blocked;
        WriteTrace(QStringLiteral("Crosstab"), e.Message());
        if (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        MessageBoxDlg(QStringLiteral("Cannot Open Crosstab"),
                      QStringLiteral("Unable to open Crosstab: ") + Memo->FileName(), mtWarning, mbOK);
        return false;
    }
}
