/*
 * Implements one column of a dataset: its place in the dataset's field list and the conversions
 * between the record's value and the types callers use. Writes are brought into canonical form by
 * ConvertIn or TextIn, then handed to the dataset's SetFieldValue. The string, number and date
 * reads try the raw stored value first and fall back to Value(). Field and dataset point at each
 * other, so SetDataSet changes both sides together. Display text comes from the OnGetText handler,
 * else the lookup list, else DefaultText.
 */
#include "platform/db/field.h"

#include "platform/core/formatting.h"
#include "platform/db/dataset.h"
#include "platform/db/dberrors.h"
#include "platform/db/dbimpl.h"

#include <cmath>

// Duplicate keys are kept; ValueOfKey returns the first match, so the entry added first wins.
void TLookupList::Add(const QVariant& key, const QVariant& value)
{
    m_items.append(qMakePair(key, value));
}

static bool LookupKeyEquals(const QVariant& a, const QVariant& b)
{
    // Null matches only null, so it is not confused with 0 or an empty text.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const int ta = a.typeId();
    const int tb = b.typeId();
    // One text is enough to compare both as texts, ignoring case: 7 matches "7" but not "07".
    if (ta == QMetaType::QString || tb == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    // Numbers of different types are compared as doubles, so an int 3 finds a key stored as 3.0.
    if (okA && okB)
        return da == db;
    return a == b;
}

QVariant TLookupList::ValueOfKey(const QVariant& key) const
{
    for (const auto& item : m_items) {
        if (LookupKeyEquals(item.first, key))
            return item.second;
    }
    // An invalid variant means the key was not found; DisplayText tests for it.
    return QVariant();
}

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size, TFieldKind kind)
    : m_fieldName(fieldName), m_dataType(dataType), m_size(size), m_fieldKind(kind)
{
    // Attaching comes last because the dataset's list receives this field and needs its name and
    // type already set.
    SetDataSet(dataSet);
}

TField::~TField()
{
    // Takes the field out of the dataset's list, which would otherwise keep a pointer to a
    // destroyed object.
    if (m_dataSet)
        SetDataSet(nullptr);
}

void TField::SetDataSet(TDataSet* dataSet)
{
    // Without this return, attaching to the same dataset again would move the field to the end of
    // the list.
    if (dataSet == m_dataSet)
        return;
    // Called before the list is touched; SetFieldName and SetIndex likewise call it before a name
    // or a position changes.
    ForgetFieldLookups();
    // The old list is left before the new one is joined, so the field stands in one dataset's list
    // at a time.
    if (m_dataSet) {
        auto& list = m_dataSet->m_fields.m_list;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (*it == this) {
                list.erase(it);
                break;
            }
        }
        m_dataSet->m_fields.Changed();
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->m_fields.m_list.push_back(this);
        m_dataSet->m_fields.Appended(this);
    }
}

void TField::SetFieldName(const QString& name)
{
    ForgetFieldLookups();
    m_fieldName = name;
    if (m_dataSet)
        m_dataSet->m_fields.Changed();
}

void TField::SetCalculated(bool value)
{
    m_fieldKind = value ? fkCalculated : fkData;
}

int TField::Index() const
{
    // A field without a dataset has no position and gives -1.
    return m_dataSet ? m_dataSet->m_fields.IndexOf(this) : -1;
}

void TField::SetIndex(int index)
{
    if (!m_dataSet)
        return;
    auto& list = m_dataSet->m_fields.m_list;
    const int from = Index();
    if (from < 0)
        return;
    // Out-of-range positions are clamped: among five fields, 99 means 4 and -3 means 0.
    index = qBound(0, index, int(list.size()) - 1);
    if (index == from)
        return;
    ForgetFieldLookups();
    m_dataSet->m_fields.Changed();
    // The target is the position after the move. Moving A to 2 in A B C D first leaves B C D, then
    // gives B C A D.
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, this);
    m_dataSet->DataEvent(deLayoutChange);
}

int TField::DisplayWidth() const
{
    // A negative width means none was set; 0 is a width of its own and is returned.
    if (m_displayWidth >= 0)
        return m_displayWidth;
    switch (m_dataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        // A text field is as wide as its size, or 20 when it has none.
        return m_size > 0 ? m_size : 20;
    case ftSmallint: return 6;
    case ftInteger: return 11;
    case ftWord: return 5;
    case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftDate: return 10;
    case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
    }
}

TAlignment TField::Alignment() const
{
    // An alignment set explicitly wins; otherwise numbers go right and everything else left.
    if (m_alignmentSet)
        return m_alignment;
    switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return taRightJustify;
    default:
        return taLeftJustify;
    }
}

bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet)
        return false;
    // Data fields follow the dataset. Fields of the other kinds can be written only while the
    // dataset is calculating them.
    if (m_fieldKind == fkData)
        return m_dataSet->CanModify();
    return m_dataSet->State() == dsCalcFields || m_dataSet->State() == dsInternalCalc;
}

void TField::RefreshLookupList()
{
    // Cleared before the checks, so a closed lookup dataset or a missing field leaves an empty
    // list, and DisplayText then shows the field's own text.
    m_lookupList.Clear();
    if (!m_lookupDataSet || !m_lookupDataSet->Active())
        return;
    TField* keyField = m_lookupDataSet->FindField(m_lookupKeyFields);
    TField* resultField = m_lookupDataSet->FindField(m_lookupResultField);
    if (!keyField || !resultField)
        return;
    // The walk moves the lookup dataset's own cursor, so its position is saved here and restored
    // after the loop.
    const TBookmark mark = m_lookupDataSet->GetBookmark();
    m_lookupDataSet->DisableControls();
    try {
        for (m_lookupDataSet->First(); !m_lookupDataSet->Eof(); m_lookupDataSet->Next())
            m_lookupList.Add(keyField->Value(), resultField->Value());
        // An empty bookmark means there was no row to return to.
        if (!mark.isEmpty())
            m_lookupDataSet->GotoBookmark(mark);
    } catch (...) {
        // Each DisableControls needs its EnableControls, also when the walk fails.
        m_lookupDataSet->EnableControls();
        throw;
    }
    m_lookupDataSet->EnableControls();
}

void TField::Clear()
{
    SetValue(QVariant());
}

// The value a variant holds when it holds a T, else null: the typed reads below take a
// field's value in the type its field type reads as (the usual case) without QVariant's
// general conversion. A null value of such a type holds T's default (0, an empty text),
// which is what those reads give for null.
template <typename T>
static const T* Held(const QVariant& v)
{
    // The pointer leads into v itself: it is valid only while v lives unchanged, so callers keep
    // the value in a local variable.
    return v.metaType() == QMetaType::fromType<T>() ? static_cast<const T*>(v.constData()) : nullptr;
}

// A number held as a double, an int or a 64-bit integer, as a double; false for anything else.
static bool HeldAsDouble(const QVariant& v, double& out)
{
    if (const double* d = Held<double>(v))
        out = *d;
    else if (const int* i = Held<int>(v))
        out = *i;
    else if (const qlonglong* l = Held<qlonglong>(v))
        out = double(*l);
    else
        return false;
    return true;
}

QVariant TField::Value() const
{
    if (!m_dataSet)
        return QVariant();
    return m_dataSet->GetFieldValue(this);
}

static bool IsStringType(TFieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString;
}

static bool IsTextBlob(TFieldType t)
{
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob;
}

static bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc;
}

static bool IsFloatType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD;
}

static bool IsDateType(TFieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime;
}

// The typed reads below first ask for the value as the engine stored it (a walk's compact
// row: no value object is made) and take it when it is in the form the field's type reads
// as; anything else goes through Value().
static bool RawOf(const TField* field, TRawValue& raw)
{
    return field->DataSet() && field->DataSet()->GetRawFieldValue(field, raw);
}

static bool StoredAsInteger(TFieldType t)
{
    return IsIntegerType(t) || t == ftLargeint;
}

static bool StoredAsReal(TFieldType t)
{
    return IsFloatType(t) || IsDateType(t);
}

// An integer column as its field reads it: a 64-bit field whole, any other cut to an int.
static qint64 StoredInteger(TFieldType t, qint64 stored)
{
    // In a field that is not ftLargeint, a stored 4294967298 (2^32 + 2) reads as 2.
    return t == ftLargeint ? stored : qint64(int(stored));
}

// A number as AsFloat and AsDateTime read it from the stored value (null: 0); false when
// the stored value is not of the field's own kind.
static bool StoredNumber(const TField* field, double& out)
{
    TRawValue raw;
    if (!RawOf(field, raw))
        return false;
    const TFieldType type = field->DataType();
    // Pairs that do not match, such as an integer stored in a float field or an empty date text,
    // give false, and the caller then goes through Value().
    if (raw.Storage == TRawValue::Null)
        out = 0;
    else if (raw.Storage == TRawValue::Float && StoredAsReal(type))
        out = raw.Real;
    else if (raw.Storage == TRawValue::Integer && StoredAsInteger(type))
        out = double(StoredInteger(type, raw.Int));
    else if (raw.Storage == TRawValue::Text && IsDateType(type) && raw.Length > 0)
        return ParseIsoDateTimeUtf8(raw.Data, raw.Length, out);   // a date kept as its ISO text
    else
        return false;
    return true;
}

bool TField::IsNull() const
{
    // A value of the field's own kind as stored is not null (a text is read as one even
    // when empty); anything else is told by the value the field reads.
    if (TRawValue raw; RawOf(this, raw)) {
        const TFieldType t = m_dataType;
        if (raw.Storage == TRawValue::Null)
            return true;
        // Other pairs are not decided from storage, because the conversion can still make them
        // null: FromStorage turns a text that is no number into null for an integer field.
        if ((raw.Storage == TRawValue::Text && (IsStringType(t) || IsTextBlob(t)))
            || (raw.Storage == TRawValue::Integer && (StoredAsInteger(t) || IsFloatType(t)))
            || (raw.Storage == TRawValue::Float && StoredAsReal(t)))
            return false;
    }
    return Value().isNull();
}

// Callers put no return after this call; they rely on control not coming back.
[[noreturn]] static void ConvertError(const QString& text, const char* what)
{
    DatabaseError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)));
}

// Brings a value into the canonical form the record buffers hold for the field's type:
// QString for texts, int / qint64 for integers, bool, double for numbers and date-times,
// QByteArray for binary data; null stays null.
QVariant TField::ConvertIn(const QVariant& value) const
{
    // Null is accepted for every field type and clears the field.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int tid = value.typeId();
    const bool isText = tid == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    if (IsStringType(m_dataType) || IsTextBlob(m_dataType)) {
        QString s;
        // Bytes are taken as UTF-8. Doubles and booleans get the layer's own spelling, the one
        // DefaultText uses, instead of QVariant's.
        if (tid == QMetaType::QByteArray)
            s = QString::fromUtf8(value.toByteArray());
        else if (tid == QMetaType::Double)
            s = FloatToStr(value.toDouble());
        else if (tid == QMetaType::Bool)
            s = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else
            s = value.toString();
        return TextIn(s);
    }
    if (IsIntegerType(m_dataType) || m_dataType == ftLargeint) {
        qint64 v = 0;
        if (isText) {
            // A blank text clears a number, boolean or date field; only a text with content can
            // fail to convert.
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!TryStrToInt64(text, v))
                ConvertError(text, "integer");
        } else if (tid == QMetaType::Double || tid == QMetaType::Float) {
            // Fractions are rounded, halves away from zero: 2.5 is stored as 3.
            v = qint64(std::llround(value.toDouble()));
        } else if (tid == QMetaType::Bool) {
            v = value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                ConvertError(value.toString(), "integer");
        }
        // 64-bit fields leave before the range tests, which apply to the narrower types.
        if (m_dataType == ftLargeint)
            return QVariant(v);
        // The value is still 64 bits wide here, so it is tested before it is narrowed: 40000 fails
        // in ftSmallint but fits ftWord, and 70000 fits neither.
        if (m_dataType == ftSmallint && (v < -32768 || v > 32767))
            DatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is -32768 to 32767").arg(v).arg(m_fieldName));
        if (m_dataType == ftWord && (v < 0 || v > 65535))
            DatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is 0 to 65535").arg(v).arg(m_fieldName));
        if (v < INT_MIN || v > INT_MAX)
            DatabaseError(QStringLiteral("%1 is not a valid value for field '%2'").arg(v).arg(m_fieldName));
        return QVariant(int(v));
    }
    if (m_dataType == ftBoolean) {
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            // Each beginning of "true" counts, such as "t" or "TR". An empty text begins every
            // word, so the blank test above must come first.
            if (QStringLiteral("true").startsWith(t, Qt::CaseInsensitive) || t == QLatin1String("1") || t == QLatin1String("-1")
                || t.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (QStringLiteral("false").startsWith(t, Qt::CaseInsensitive) || t == QLatin1String("0")
                || t.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
            ConvertError(text, "boolean");
        }
        if (tid == QMetaType::Double)
            return QVariant(value.toDouble() != 0);
        return QVariant(value.toLongLong() != 0 || value.toBool());
    }
    if (IsFloatType(m_dataType)) {
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            double d = 0;
            if (!TryStrToFloat(text.trimmed(), d)) {
                bool ok = false;
                d = text.trimmed().toDouble(&ok);
                if (!ok)
                    ConvertError(text, "floating point");
            }
            return QVariant(d);
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            ConvertError(value.toString(), "floating point");
        return QVariant(d);
    }
    if (IsDateType(m_dataType)) {
        double d = 0;
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            // The field type picks the reader, so what is accepted as text differs between date,
            // time and date-time fields.
            if (m_dataType == ftDate)
                ok = TryStrToDate(t, d);
            else if (m_dataType == ftTime)
                ok = TryStrToTime(t, d);
            else
                ok = TryStrToDateTime(t, d);
            if (!ok)
                ConvertError(text, m_dataType == ftTime ? "time" : (m_dataType == ftDate ? "date" : "date and time"));
        } else if (tid == QMetaType::QDateTime) {
            d = DateTimeFromQDateTime(value.toDateTime());
        } else if (tid == QMetaType::QDate) {
            d = DateTimeFromQDate(value.toDate());
        } else if (tid == QMetaType::QTime) {
            d = DateTimeFromQTime(value.toTime());
        } else {
            bool ok = false;
            d = value.toDouble(&ok);
            if (!ok)
                ConvertError(value.toString(), "date and time");
        }
        // A date field keeps the whole days and a time field the fraction: 45000.25 is stored as
        // 45000 or as 0.25.
        if (m_dataType == ftDate)
            d = DateOf(d);
        else if (m_dataType == ftTime)
            d = TimeOf(d);
        return QVariant(d);
    }
    // What remains are binary and other types: texts become UTF-8 bytes, and empty texts or byte
    // arrays become null.
    if (tid == QMetaType::QString)
        return text.isEmpty() ? QVariant() : QVariant(text.toUtf8());
    if (tid == QMetaType::QByteArray) {
        const QByteArray b = value.toByteArray();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    return value;
}

void TField::SetValue(const QVariant& value)
{
    // Writing without a dataset is an error, while reading without one gives null.
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    // ConvertIn runs first, so a value it refuses raises its error before the dataset is asked to
    // change anything.
    m_dataSet->SetFieldValue(this, ConvertIn(value));
}

QString TField::AsString() const
{
    if (TRawValue raw; RawOf(this, raw)) {
        if (raw.Storage == TRawValue::Null)
            return QString();
        // A compact row keeps plain ASCII texts as they are (others are not handed out raw).
        if (raw.Storage == TRawValue::Text && (IsStringType(m_dataType) || IsTextBlob(m_dataType)))
            return KeptText(raw.Data, raw.Length);
    }
    return DefaultText(false);
}

QString TField::KeptText(const char* data, int length) const
{
    // The buffer is reused only when nobody else holds the text last returned and it is large
    // enough. While it is shared, a new string is made, and the earlier caller's text stays as it
    // was.
    if (!m_keptText.isDetached() || m_keptText.capacity() < length) {
        m_keptText = QString::fromLatin1(data, length);
        return m_keptText;
    }
    m_keptText.resize(length);
    char16_t* out = reinterpret_cast<char16_t*>(m_keptText.data());
    // One byte becomes one UTF-16 unit, which is right for ASCII only. The uchar cast prevents
    // sign extension.
    for (int i = 0; i < length; ++i)
        out[i] = uchar(data[i]);
    return m_keptText;
}

QVariant TField::TextIn(const QString& text) const
{
    // An empty text is written as null, so empty and null are not told apart after a write through
    // this field.
    if (text.isEmpty())
        return QVariant();
    // Longer texts are cut without an error: with size 5, "Orders" becomes "Order". Size 0 sets no
    // limit, and memos are not cut.
    if (IsStringType(m_dataType) && m_size > 0 && text.size() > m_size)
        return text.left(m_size);
    return text;
}

void TField::SetAsString(const QString& value)
{
    // A text into a text field as ConvertIn takes it, without its detours.
    if (m_dataSet && (IsStringType(m_dataType) || IsTextBlob(m_dataType))) {
        m_dataSet->SetFieldValue(this, TextIn(value));
        return;
    }
    SetValue(value);
}

int TField::AsInteger() const
{
    if (TRawValue raw; RawOf(this, raw)) {
        if (raw.Storage == TRawValue::Null)
            return 0;
        // A 64-bit value is narrowed to int here; AsLargeInt returns it whole.
        if (raw.Storage == TRawValue::Integer && StoredAsInteger(m_dataType))
            return int(raw.Int);
        if (raw.Storage == TRawValue::Float && StoredAsReal(m_dataType))
            return int(std::llround(raw.Real));
    }
    // Reached when the stored form is not available or not of the field's kind; Value() gives the
    // converted value.
    const QVariant v = Value();
    if (const int* i = Held<int>(v))
        return *i;
    if (const qlonglong* l = Held<qlonglong>(v))
        return int(*l);
    if (const double* d = Held<double>(v))
        return int(std::llround(*d));
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return int(v.toLongLong());
    case QMetaType::Double:
        return int(std::llround(v.toDouble()));
    default: {
        const QString s = v.toString().trimmed();
        int r = 0;
        // A text that is not a whole number raises an error instead of reading as 0.
        if (!TryStrToInt(s, r))
            ConvertError(s, "integer");
        return r;
    }
    }
}

void TField::SetAsInteger(int value)
{
    SetValue(QVariant(value));
}

qint64 TField::AsLargeInt() const
{
    if (TRawValue raw; RawOf(this, raw)) {
        if (raw.Storage == TRawValue::Null)
            return 0;
        // StoredInteger narrows fields that are not ftLargeint, so this read agrees with AsInteger
        // for them.
        if (raw.Storage == TRawValue::Integer && StoredAsInteger(m_dataType))
            return StoredInteger(m_dataType, raw.Int);
        if (raw.Storage == TRawValue::Float && StoredAsReal(m_dataType))
            return std::llround(raw.Real);
    }
    const QVariant v = Value();
    if (const qlonglong* l = Held<qlonglong>(v))
        return *l;
    if (const int* i = Held<int>(v))
        return *i;
    if (const double* d = Held<double>(v))
        return std::llround(*d);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return std::llround(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        qint64 r = 0;
        // Text is read at full 64-bit width, so values beyond the int range do not fail here.
        if (!TryStrToInt64(v.toString().trimmed(), r))
            ConvertError(v.toString(), "integer");
        return r;
    }
    return v.toLongLong();
}

void TField::SetAsLargeInt(qint64 value)
{
    SetValue(QVariant(value));
}

double TField::AsFloat() const
{
    if (double n; StoredNumber(this, n))
        return n;
    const QVariant v = Value();
    // A null that carries a number type is answered here with its default 0; the null test below
    // serves the others.
    if (double n; HeldAsDouble(v, n))
        return n;
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        double d = 0;
        // Blank text counts as not null here, so it goes through TryStrToFloat like other text and
        // is not taken for 0 beforehand.
        if (!TryStrToFloat(v.toString().trimmed(), d))
            ConvertError(v.toString(), "floating point");
        return d;
    }
    return v.toDouble();
}

void TField::SetAsFloat(double value)
{
    SetValue(QVariant(value));
}

TDateTime TField::AsDateTime() const
{
    if (double n; StoredNumber(this, n))
        return n;
    const QVariant v = Value();
    if (double n; HeldAsDouble(v, n))
        return n;
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        // This path serves text fields whose content is a date; unreadable content raises an
        // error.
        TDateTime d = 0;
        if (!TryStrToDateTime(v.toString().trimmed(), d))
            ConvertError(v.toString(), "date and time");
        return d;
    }
    return v.toDouble();
}

void TField::SetAsDateTime(TDateTime value)
{
    // A text field gets the written date. Passed on as a double, the value would be stored as the
    // digits of its day count.
    if (IsStringType(m_dataType)) {
        SetValue(DateTimeToStr(value));
        return;
    }
    SetValue(QVariant(double(value)));
}

bool TField::AsBoolean() const
{
    // Reads through Value() without trying the stored form first; null counts as false.
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Texts beginning with T or Y in either case and non-zero integers are true. Everything
        // else is false without an error, whereas ConvertIn refuses texts it does not know.
        return s.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) || s.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)
            || (s.toInt() != 0);
    }
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0;
    return v.toLongLong() != 0 || v.toBool();
}

void TField::SetAsBoolean(bool value)
{
    SetValue(QVariant(value));
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QByteArray();
    // Texts are given as UTF-8, the encoding SetAsBytes decodes, so text bytes survive a round
    // trip.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void TField::SetAsBytes(const QByteArray& value)
{
    if (IsStringType(m_dataType) || IsTextBlob(m_dataType)) {
        SetValue(QString::fromUtf8(value));
        return;
    }
    // Empty data clears the field.
    SetValue(value.isEmpty() ? QVariant() : QVariant(value));
}

QVariant TField::OldValue() const
{
    if (!m_dataSet)
        return QVariant();
    return m_dataSet->GetOldFieldValue(this);
}

QString TField::DefaultText(bool display) const
{
    QVariant v = Value();
    // v is a local copy of the value, so its text can be moved out before the null test; a null
    // text comes out as an empty string.
    if (IsStringType(m_dataType) || IsTextBlob(m_dataType)) {
        // The text is taken out of the value (no copy of it is left to release).
        if (v.metaType() == QMetaType::fromType<QString>())
            return std::move(*static_cast<QString*>(v.data()));
    }
    if (v.isNull())
        return QString();
    if (IsStringType(m_dataType) || IsTextBlob(m_dataType))
        return v.toString();
    if (IsIntegerType(m_dataType) || m_dataType == ftLargeint)
        return QString::number(v.toLongLong());
    if (m_dataType == ftBoolean)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (IsFloatType(m_dataType)) {
        const double d = v.toDouble();
        // Display formats apply only when display is true; the editing text keeps the plain form.
        if (display && !m_displayFormat.isEmpty()) {
            // A numeric display format: as many decimals as the format has after its point.
            const int decimals = m_displayFormat.contains(QLatin1Char('.')) ? int(m_displayFormat.section(QLatin1Char('.'), 1).size()) : 0;
            // With the format "0.00", 1.5 becomes "1.50"; with "0", 2.7 becomes "3".
            QString s = QString::number(d, 'f', decimals);
            // QString::number writes a point whatever the settings, so the configured separator is
            // put in afterwards.
            if (FormatSettings.DecimalSeparator != QLatin1Char('.'))
                s.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
            return s;
        }
        // A precision of 0, or of 15 and more, falls through to FloatToStr.
        if (display && m_precision > 0 && m_precision < 15) {
            // General format with Precision significant digits; the exponent form is
            // written "1.5E2" / "1E-7" as the class library writes it.
            QString s = QString::number(d, 'g', m_precision);
            const int e = int(s.indexOf(QLatin1Char('e')));
            // Qt writes the exponent with a sign and at least two digits. Passing it through toInt
            // drops the plus and the leading zeros: 1234567 with precision 3 goes from "1.23e+06"
            // to "1.23E6".
            if (e >= 0)
                s = s.left(e) + QLatin1Char('E') + QString::number(s.mid(e + 1).toInt());
            if (FormatSettings.DecimalSeparator != QLatin1Char('.'))
                s.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
            return s;
        }
        return FloatToStr(d);
    }
    if (IsDateType(m_dataType)) {
        const double d = v.toDouble();
        if (display && !m_displayFormat.isEmpty())
            return FormatDateTime(m_displayFormat, d);
        if (m_dataType == ftDate)
            return DateToStr(d);
        if (m_dataType == ftTime)
            return TimeToStr(d);
        return DateTimeToStr(d);
    }
    // Binary data is shown as one character per byte, without decoding.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    return v.toString();
}

QString TField::DisplayText() const
{
    // A handler replaces the lookup and the default text entirely; if it leaves text alone, the
    // result is empty.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    // An empty lookup list is passed over, so the field then shows its own value.
    if (m_lookupCache && m_fieldKind == fkData && m_lookupList.Count() > 0) {
        const QVariant v = Value();
        if (v.isNull())
            return QString();
        const QVariant shown = m_lookupList.ValueOfKey(v);
        // A key missing from the list shows as empty text, not as the key.
        return shown.isValid() ? shown.toString() : QString();
    }
    return DefaultText(true);
}

QString TField::Text() const
{
    // The lookup list is not consulted for editing, so without a handler the user edits the key
    // itself and not the text shown for it.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return DefaultText(false);
}

void TField::SetText(const QString& text)
{
    // A handler takes over the whole write: it must set the field's value itself, because nothing
    // is stored after it returns.
    if (OnSetText) {
        OnSetText(this, text);
        return;
    }
    SetValue(text);
}
