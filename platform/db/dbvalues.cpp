// Values between the layer's canonical form (see TField) and the form stored.
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"

#include "platform/core/datetime.h"

#include <cmath>
#include <cstring>

// Takes the last path component, whichever slash is used, and removes at most one table extension:
// "data\Orders.DB" gives "Orders", and "a.db.dbf" gives "a.db".
QString BareTableName(const QString& tableName)
{
    QString name = tableName.trimmed();
    // lastIndexOf gives -1 for a missing slash, so the maximum is the rightmost separator of
    // either kind, or -1 when the name has no path.
    const int slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    for (const char* ext : {".db", ".dbf", ".DB", ".DBF"}) {
        if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
            name.chop(int(qstrlen(ext)));
            break;
        }
    }
    return name;
}

// --- value conversion

template <class Char>
static int ParseDigits(const Char* p, int n, bool& ok)
{
    // ok is cleared on a bad character but not set here, so a caller can pass one flag through
    // several calls and test it once at the end.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned c = unsigned(p[i]);
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + int(c - '0');
    }
    return v;
}

// Reads a date, a time or both, finding each part by its separators at fixed offsets. A date alone
// gives whole days and a time alone a fraction of a day. Characters after the recognised parts are
// not examined.
template <class Char>
static bool ParseIsoDateTimeOf(const Char* p, int len, double& value)
{
    bool ok = true;
    double date = 0;
    int pos = 0;
    // The length is tested first because p[4] and p[7] are read next.
    if (len >= 10 && unsigned(p[4]) == '-' && unsigned(p[7]) == '-') {
        const int y = ParseDigits(p, 4, ok);
        const int m = ParseDigits(p + 5, 2, ok);
        const int d = ParseDigits(p + 8, 2, ok);
        if (!ok || !TryEncodeDate(y, m, d, date))
            return false;
        pos = 10;
        if (pos < len && (unsigned(p[pos]) == ' ' || unsigned(p[pos]) == 'T'))
            ++pos;
    }
    double time = 0;
    // Seconds are required: "12:30" is too short to count as a time, and without a date before it
    // the text is refused.
    if (pos + 8 <= len && unsigned(p[pos + 2]) == ':' && unsigned(p[pos + 5]) == ':') {
        const int h = ParseDigits(p + pos, 2, ok);
        const int mi = ParseDigits(p + pos + 3, 2, ok);
        const int s = ParseDigits(p + pos + 6, 2, ok);
        int ms = 0;
        int q = pos + 8;
        if (q < len && unsigned(p[q]) == '.') {
            ++q;
            int digits = 0;
            int frac = 0;
            // The first three digits make the milliseconds; further ones are consumed without
            // rounding, so ".1239" gives 123.
            while (q < len) {
                // ASCII digits directly; any other digit as Unicode counts it.
                const unsigned c = unsigned(p[q]);
                int digit;
                if (c >= '0' && c <= '9')
                    digit = int(c - '0');
                else if (c >= 0x80 && c <= 0xFFFF && QChar(char16_t(c)).isDigit())
                    digit = QChar(char16_t(c)).digitValue();
                else
                    break;
                if (digits < 3) {
                    frac = frac * 10 + digit;
                    ++digits;
                }
                ++q;
            }
            // A short fraction is filled up to thousandths: ".5" becomes 500 and ".05" becomes 50.
            while (digits < 3) {
                frac *= 10;
                ++digits;
            }
            ms = frac;
        }
        if (!ok || h > 23 || mi > 59 || s > 59)
            return false;
        // The time becomes a fraction of a day; 06:00:00 is 21600000 ms, or 0.25.
        time = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / MSecsPerDay;
    } else if (pos == 0) {
        return false;
    }
    // The fraction counts away from zero for days before day zero: day -2 at 06:00 is -2.25, not
    // -1.75.
    value = date < 0 ? date - time : date + time;
    return true;
}

bool ParseIsoDateTime(const QString& text, double& value)
{
    // QString holds UTF-16, so its characters can be read in place without a copy.
    return ParseIsoDateTimeOf(reinterpret_cast<const char16_t*>(text.constData()), int(text.size()), value);
}

// A zero byte makes the answer false, and an empty text gives true.
bool PlainAscii(const char* data, int length)
{
    // Eight bytes at a time: a byte of 0x80 or more, or a zero byte (the has-zero test). A
    // text of eight bytes or more ends with its last eight, overlapping those before.
    auto plainWord = [](const char* at) {
        // memcpy reads the word without requiring data to be aligned to eight bytes.
        quint64 word;
        std::memcpy(&word, at, 8);
        return !((word & 0x8080808080808080ULL) || ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL));
    };
    if (length >= 8) {
        // The loop stops short of the last eight bytes, which the return below tests. With 11
        // bytes it tests those from 0, then those from 3; with 16, those from 0 and from 8.
        for (int i = 0; i + 8 < length; i += 8) {
            if (!plainWord(data + i))
                return false;
        }
        return plainWord(data + length - 8);
    }
    for (int i = 0; i < length; ++i) {
        if ((unsigned char)data[i] >= 0x80 || data[i] == 0)
            return false;
    }
    return true;
}

namespace {

// Two ASCII digits as their number; -1 when either is not a digit.
inline int TwoDigits(const char* p)
{
    // Unsigned subtraction wraps characters below '0' to huge values, so the single test against 9
    // rejects both sides of the digit range.
    const unsigned a = unsigned(static_cast<unsigned char>(p[0])) - '0', b = unsigned(static_cast<unsigned char>(p[1])) - '0';
    return (a > 9 || b > 9) ? -1 : int(a * 10 + b);
}

// The form nearly every stored date has, "yyyy-mm-dd hh:mm:ss" (or with "T"), read in
// one pass; false when the text is not of that form, for the general reading to take.
inline bool ParseFixedIsoDateTime(const char* p, double& value)
{
    // Reads up to p[18], so the caller must have checked for 19 characters. The year comes in two
    // halves: 20 and 24 make 2024.
    const int c = TwoDigits(p), y = TwoDigits(p + 2), m = TwoDigits(p + 5), d = TwoDigits(p + 8);
    const int h = TwoDigits(p + 11), mi = TwoDigits(p + 14), s = TwoDigits(p + 17);
    // A -1 from TwoDigits has its sign bit set, so the OR of the parts is negative as soon as one
    // of them is not a number.
    if ((c | y | m | d | h | mi | s) < 0 || p[4] != '-' || p[7] != '-' || (p[10] != ' ' && p[10] != 'T') || p[13] != ':'
        || p[16] != ':' || h > 23 || mi > 59 || s > 59)
        return false;
    double date = 0;
    if (!TryEncodeDate(c * 100 + y, m, d, date))
        return false;
    const double time = (h * 3600000.0 + mi * 60000.0 + s * 1000.0) / MSecsPerDay;
    value = date < 0 ? date - time : date + time;
    return true;
}

} // namespace

bool ParseIsoDateTimeUtf8(const char* text, int length, double& value)
{
    // A failure here is not final: dates alone, times alone and fractions of a second are left to
    // the general reading below.
    if (length == 19 && ParseFixedIsoDateTime(text, value))
        return true;
    // Only plain ASCII here (every byte one character); other texts take the QString form.
    // Eight bytes at a time, then the rest one by one.
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 word;
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < length; ++i)
        if ((unsigned char)text[i] >= 0x80)
            return false;
    return ParseIsoDateTimeOf(text, length, value);
}

QString IsoDateTimeText(double value, TFieldType type)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    QString time = QStringLiteral("%1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    // Milliseconds appear only when they are not zero, always with three digits: 5 ms is written
    // ".005", which the parser above reads back as 5.
    if (ms)
        time += QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0'));
    // The zero padding keeps the separators at the offsets the parser tests.
    const QString date = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(mo, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    if (type == ftDate)
        return date;
    if (type == ftTime)
        return time;
    return date + QLatin1Char(' ') + time;
}

// Brings a driver's value into the canonical form of the field type. A value already in that form
// is returned unchanged; texts that cannot be read as a number or date become null rather than an
// error.
QVariant FromStorage(TFieldType type, const QVariant& raw)
{
    if (raw.isNull())
        return QVariant();
    const int tid = raw.typeId();
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        if (tid == QMetaType::QString)
            return raw;
        if (tid == QMetaType::QByteArray)
            return QString::fromUtf8(raw.toByteArray());
        return raw.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (tid == QMetaType::Int)
            return raw;
        // llround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        if (tid == QMetaType::Double)
            return int(std::llround(raw.toDouble()));
        if (tid == QMetaType::QString) {
            // The text is read as a double first, so "12.6" is accepted and gives 13.
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(int(std::llround(d))) : QVariant();
        }
        return int(raw.toLongLong());
    case ftLargeint:
        if (tid == QMetaType::LongLong)
            return raw;
        return raw.toLongLong();
    case ftBoolean:
        if (tid == QMetaType::Bool)
            return raw;
        if (tid == QMetaType::QString) {
            // "1", "-1" and texts beginning with t in either case are true; other texts, the empty
            // one included, are false.
            const QString s = raw.toString().trimmed();
            return s == QLatin1String("1") || s.startsWith(QLatin1Char('t'), Qt::CaseInsensitive)
                || s.startsWith(QLatin1Char('T')) || s == QLatin1String("-1");
        }
        return raw.toLongLong() != 0;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        if (tid == QMetaType::Double)
            return raw;
        if (tid == QMetaType::QString) {
            bool ok = false;
            const double d = raw.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return raw.toDouble();
    case ftDate:
    case ftTime:
    case ftDateTime: {
        double v = 0;
        if (tid == QMetaType::Double)
            return raw;
        if (tid == QMetaType::QString) {
            const QString s = raw.toString();
            if (s.isEmpty())
                return QVariant();
            // ISO text is tried first, then a day count written as a number, such as "45000.5".
            if (ParseIsoDateTime(s, v))
                return v;
            bool ok = false;
            v = s.toDouble(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        if (tid == QMetaType::QDateTime)
            return DateTimeFromQDateTime(raw.toDateTime());
        if (tid == QMetaType::QDate)
            return DateTimeFromQDate(raw.toDate());
        if (tid == QMetaType::QTime)
            return DateTimeFromQTime(raw.toTime());
        return raw.toDouble();
    }
    default:
        // Types without a case of their own hold bytes, so a text becomes its UTF-8 form; other
        // values pass as they are.
        if (tid == QMetaType::QString)
            return raw.toString().toUtf8();
        return raw;
    }
}

QVariant TDatabase::Impl::ToStorage(TFieldType type, const QVariant& value) const
{
    // Null goes to storage as a null of type QString, not as an invalid variant.
    if (value.isNull() || !value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    // Normalising first means the switch sees only canonical values. A text that is no number in
    // an integer field turns null here and is stored as null.
    const QVariant v = FromStorage(type, value);
    if (v.isNull())
        return QVariant(QMetaType::fromType<QString>());
    switch (type) {
    case ftBoolean:
        return v.toBool() ? 1 : 0;
    case ftDate:
    case ftTime:
    case ftDateTime:
        // The driver decides the stored form of dates, which is why FromStorage accepts both
        // numbers and texts for them.
        return Driver->DateTimeToStorage(type, v.toDouble());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return v.toInt();
    default:
        return v;
    }
}

