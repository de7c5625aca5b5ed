/*
 * Turns numbers, dates and times into text and back and fills %-style format strings, taking
 * separators, names and patterns from one global FormatSettings. Those settings are built from a
 * QLocale at startup, after its Qt patterns have been rewritten into the letters the date
 * formatter reads. The TryStrTo functions do the parsing and return false with the result
 * untouched on bad text; the StrTo and Def variants call them and raise Exception or fall back to
 * a default. FormatDateTime splits a value into calendar fields and walks the pattern, while a
 * per-thread cache skips that walk for patterns that depend on the date alone. Dates and times are
 * read by Scanner, a cursor that takes day, month and year in the order of the short date pattern.
 */
#include "platform/core/formatting.h"

#include "platform/core/exception.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// ---------------------------------------------------------------------------------------
// Locale settings

namespace {

// Qt date pattern ("M/d/yy", "dd.MM.yyyy") to the class-library letters, with the date
// separator written as "/".
QString dateFormatFromQt(const QString& qt, QChar separator)
{
    // With '.' as the separator "dd.MM.yyyy" becomes "dd/mm/yyyy"; the '/' prints whatever
    // DateSeparator holds at the time of formatting. The letters d and y pass through unchanged.
    QString out;
    for (int i = 0; i < qt.size(); ++i) {
        QChar c = qt[i];
        if (c == u'\'') {
            // Quoted text is copied whole, so an M inside it is not rewritten. A quote that is
            // never closed runs to the end of the pattern.
            int end = qt.indexOf(u'\'', i + 1);
            if (end < 0)
                end = qt.size();
            out += u'"' + qt.mid(i + 1, end - i - 1) + u'"';
            i = end;
            continue;
        }
        if (c == u'M')
            out += u'm';
        else if (c == separator)
            out += u'/';
        else
            out += c;
    }
    return out;
}

// Qt time pattern ("h:mm:ss AP t") to the class-library letters ("h:nn:ss AMPM").
QString timeFormatFromQt(const QString& qt, QChar separator)
{
    QString out;
    for (int i = 0; i < qt.size(); ++i) {
        QChar c = qt[i];
        if (c == u'\'') {
            int end = qt.indexOf(u'\'', i + 1);
            if (end < 0)
                end = qt.size();
            out += u'"' + qt.mid(i + 1, end - i - 1) + u'"';
            i = end;
            continue;
        }
        // Both hour letters become h, because the choice between the 12-hour and 24-hour clock is
        // made later by hasAmPmAfter, from the presence of a marker. Minutes become n, which
        // appendFormatted never mistakes for the month.
        if (c == u'H' || c == u'h')
            out += u'h';
        else if (c == u'm')
            out += u'n';
        else if (c == u'A' || c == u'a') {
            // The P belongs to the same marker, so it is swallowed here; otherwise it would be
            // printed as a literal letter after the marker.
            while (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p'))
                ++i;
            out += QStringLiteral("AMPM");
        } else if (c == u't')
            continue; // time zone: the system's values carry none
        else if (c == separator)
            out += u':';
        else
            out += c;
    }
    // Dropping the t from "HH:mm:ss t" leaves a trailing blank, and trimming gives "hh:nn:ss".
    return out.trimmed();
}

// Takes the first character that is not a letter, a quote or a blank: '.' for "dd.MM.yyyy". The
// fallback serves patterns made of letters and blanks alone.
QChar firstSeparator(const QString& pattern, QChar fallback)
{
    for (QChar c : pattern) {
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

TFormatSettings USFormatSettings()
{
    TFormatSettings s;
    s.ShortDateFormat = QStringLiteral("m/d/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ShortTimeFormat = QStringLiteral("h:nn AMPM");
    s.LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    QLocale en(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames << en.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames << en.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // Qt counts Monday as 1 and Sunday as 7, while the name lists start with Sunday, so that
        // index 0 must ask Qt for day 7. appendFormatted relies on this order when it looks up dow
        // - 1.
        int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames << en.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames << en.dayName(qtDay, QLocale::LongFormat);
    }
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings LocaleFormatSettings() { return FormatSettingsFromLocale(QLocale::system()); }

TFormatSettings FormatSettingsFromLocale(const QLocale& loc)
{
    // The C/POSIX locale has no desktop conventions of its own; it behaves as a United
    // States desktop.
    if (loc.language() == QLocale::C)
        return USFormatSettings();
    TFormatSettings s;
    QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    s.DateSeparator = firstSeparator(shortDate, u'/');
    s.ShortDateFormat = dateFormatFromQt(shortDate, s.DateSeparator);
    // A null separator matches no character of the pattern, so the punctuation of the long date
    // stays literal and does not follow DateSeparator.
    s.LongDateFormat = dateFormatFromQt(loc.dateFormat(QLocale::LongFormat), QChar());
    QString longTime = loc.timeFormat(QLocale::LongFormat);
    s.TimeSeparator = firstSeparator(longTime, u':');
    s.ShortTimeFormat = timeFormatFromQt(loc.timeFormat(QLocale::ShortFormat), s.TimeSeparator);
    s.LongTimeFormat = timeFormatFromQt(longTime, s.TimeSeparator);
    s.TimeAMString = loc.amText();
    s.TimePMString = loc.pmText();
    QString point = loc.decimalPoint();
    s.DecimalSeparator = point.isEmpty() ? QChar(u'.') : point[0];
    QString group = loc.groupSeparator();
    // A locale without grouping gets a null character, which fixedFloat takes as "do not group".
    s.ThousandSeparator = group.isEmpty() ? QChar() : group[0];
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames << loc.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames << loc.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames << loc.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames << loc.dayName(qtDay, QLocale::LongFormat);
    }
    // A locale whose short date spells the month cannot be typed back; keep numbers.
    if (s.ShortDateFormat.contains(QStringLiteral("mmm"), Qt::CaseInsensitive)) {
        // Pattern and separator are replaced together: Scanner::date expects DateSeparator between
        // the numbers, and '/' in the pattern prints it.
        s.ShortDateFormat = QStringLiteral("m/d/yyyy");
        s.DateSeparator = u'/';
    }
    return s;
}

// Filled once during static initialisation, so the initialisers of globals in other source files
// cannot count on it being ready. Formatting and parsing read it on each call, and an assignment
// takes effect at once.
TFormatSettings FormatSettings = LocaleFormatSettings();

// ---------------------------------------------------------------------------------------
// Integers

QString IntToStr(qint64 value) { return QString::number(value); }

// A negative value shows its 64-bit two's complement pattern, so -1 gives sixteen F's. The digits
// argument is a minimum: longer numbers are not cut.
QString IntToHex(qint64 value, int digits)
{
    QString text = QString::number(static_cast<quint64>(value), 16).toUpper();
    if (text.size() < digits)
        text = QString(digits - text.size(), u'0') + text;
    return text;
}

// Accepts leading blanks, one sign and then decimal digits, or hexadecimal ones after "$" or "0x".
// Everything up to the end must be a digit, so a trailing blank makes it fail, as does a sign or
// prefix with nothing behind it.
bool TryStrToInt64(const QString& text, qint64& value)
{
    int i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    quint64 result = 0;
    for (; i < text.size(); ++i) {
        int digit = -1;
        QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            return false;
        // Tested before the multiplication, so that result * base + digit cannot wrap around 64
        // bits and pass as a small number.
        if (result > (~quint64(0) - digit) / base)
            return false;
        result = result * base + digit;
    }
    if (base == 10) {
        if (!negative && result > quint64(std::numeric_limits<qint64>::max()))
            return false;
        // The negative side reaches one further than the positive, so -9223372036854775808 is
        // accepted. Negating in unsigned arithmetic below avoids the signed overflow that value
        // would cause.
        if (negative && result > quint64(std::numeric_limits<qint64>::max()) + 1)
            return false;
        value = negative ? static_cast<qint64>(0 - result) : static_cast<qint64>(result);
        return true;
    }
    // Hexadecimal is a bit pattern: "$FFFFFFFFFFFFFFFF" is -1.
    value = static_cast<qint64>(result);
    if (negative)
        value = -value;
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 wide = 0;
    if (!TryStrToInt64(text, wide))
        return false;
    // Hexadecimal text up to 32 bits is taken as a bit pattern: "$FFFFFFFF" reads as 4294967295
    // and becomes -1. The same number in decimal fails the range check below.
    bool hex = text.contains(u'$') || text.contains(QStringLiteral("0x"), Qt::CaseInsensitive);
    if (hex && wide >= 0 && wide <= 0xFFFFFFFFLL) {
        value = static_cast<int>(static_cast<quint32>(wide));
        return true;
    }
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

// The default also replaces numbers that are well formed but do not fit an int, not just text that
// is no number.
int StrToIntDef(const QString& text, int defaultValue)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

qint64 StrToInt64(const QString& text)
{
    qint64 value = 0;
    if (!TryStrToInt64(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue)
{
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

// ---------------------------------------------------------------------------------------
// Floating point

namespace {

// The significant digits (no trailing zeros, at least "0") into Digits and the exponent
// e10 with value = d.ddd * 10^e10, rounded to precision digits; returns the digit count.
// Formatting numbers is on the path of every export and summary: no allocation here.
int decimalDigits(double value, int precision, char* Digits, int& e10)
{
    // Scientific notation does the rounding and puts one digit before the point, so 1234.5 comes
    // as "1.2345", zeros and "e+03". The loop drops the point, which leaves the digits 12345 and
    // the exponent 3. The sign is lost through fabs, and the caller has to write it.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
    const char* e = std::find(buf, r.ptr, 'e');
    int n = 0;
    for (const char* c = buf; c < e; ++c)
        if (*c != '.')
            Digits[n++] = *c;
    e10 = 0;
    // from_chars does not accept a leading plus sign, so it is stepped over; a minus is read as
    // part of the number.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, e10);
    while (n > 1 && Digits[n - 1] == '0')
        --n;
    return n;
}

// Writes the shortest form at the given precision: plain notation while the exponent lies between
// -4 and precision - 1, exponent notation outside that. At precision 15, 1E14 is written out in
// full and 1E15 is not.
QString generalFloat(double value, int precision, QChar decimal)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    if (precision < 1)
        precision = 1;
    // The cap also keeps the fixed buffers large enough: 18 digits plus sign, point and leading
    // zeros stay well below 64 characters.
    if (precision > 18)
        precision = 18;
    char digits[32];
    int e10 = 0;
    const int n = decimalDigits(value, precision, digits, e10);
    char16_t out[64];
    int k = 0;
    if (value < 0)
        out[k++] = u'-';
    if (e10 >= precision || e10 < -4) {
        // exponent form: d[.ddd]E[-]x
        out[k++] = char16_t(digits[0]);
        if (n > 1) {
            out[k++] = decimal.unicode();
            for (int i = 1; i < n; ++i)
                out[k++] = char16_t(digits[i]);
        }
        out[k++] = u'E';
        char exp[8];
        const auto r = std::to_chars(exp, exp + sizeof exp, e10);
        for (const char* c = exp; c < r.ptr; ++c)
            out[k++] = char16_t(*c);
    } else if (e10 < 0) {
        // For 0.00012 the digits are 12 and the exponent is -4, so three zeros follow the point
        // before the digits.
        out[k++] = u'0';
        out[k++] = decimal.unicode();
        for (int i = 0; i < -e10 - 1; ++i)
            out[k++] = u'0';
        for (int i = 0; i < n; ++i)
            out[k++] = char16_t(digits[i]);
    } else {
        // Runs to e10 + 1 when there are fewer digits than integer places, filling with zeros: 100
        // has the single digit 1 and exponent 2. For 1234.5 the point goes in before index 4.
        for (int i = 0; i < std::max(n, e10 + 1); ++i) {
            if (i == e10 + 1)
                out[k++] = decimal.unicode();
            out[k++] = i < n ? char16_t(digits[i]) : u'0';
        }
    }
    return QString(reinterpret_cast<const QChar*>(out), k);
}

// Writes a fixed number of decimals, with grouping when thousands is not null. The sign is taken
// off first and put back last, so that it neither counts as a digit in the grouping nor survives
// on a result that rounds to zero.
QString fixedFloat(double value, int decimals, QChar decimal, QChar thousands)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    // The largest double has 309 integer digits, so with sign, point and 18 decimals it fits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buf);
    bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    // "-0.00" reads as 0.
    bool allZero = true;
    for (QChar c : text)
        if (c != u'0' && c != u'.')
            allZero = false;
    if (allZero)
        negative = false;
    int point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    QString frac = point < 0 ? QString() : text.mid(point + 1);
    if (!thousands.isNull()) {
        // Works from the right so that earlier positions stay valid: 1234567 gets a separator at
        // 4, then at 1, and becomes 1,234,567.
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, thousands);
    }
    QString out = whole;
    if (!frac.isEmpty())
        out += decimal + frac;
    return negative ? u'-' + out : out;
}

// The precision counts all digits of the mantissa, hence one less after the point: 1234 with
// precision 3 gives "1.23E+003".
QString exponentFloat(double value, int precision, QChar decimal)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
    QString text = QString::fromLatin1(buf);
    int ePos = text.indexOf(u'E');
    QString mantissa = text.left(ePos);
    mantissa.replace(u'.', decimal);
    int exponent = text.mid(ePos + 1).toInt();
    // snprintf writes at least two exponent digits; the exponent is rebuilt to have a sign and at
    // least three.
    QString expText = QString::number(std::abs(exponent)).rightJustified(3, u'0');
    return mantissa + u'E' + (exponent < 0 ? u'-' : u'+') + expText;
}

} // namespace

QString FloatToStr(double value)
{
    return generalFloat(value, 15, FormatSettings.DecimalSeparator);
}

// Ignores the settings, so the text is the same on every desktop. TryStrToFloat reads such a
// fraction back only while DecimalSeparator is a point.
QString FloatToStrPoint(double value)
{
    return generalFloat(value, 15, QLatin1Char('.'));
}

// Checks the text by hand and copies it into plain with '.' for the local decimal separator, so
// strtod sees only characters accepted here. Words such as "INF", hexadecimal floats and thousands
// separators are therefore rejected.
bool TryStrToFloat(const QString& text, double& value)
{
    const QChar decimal = FormatSettings.DecimalSeparator;
    QString s = text.trimmed();
    QByteArray plain;
    int i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        plain += char(s[i++].unicode());
    int digits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        plain += char(s[i++].unicode());
        ++digits;
    }
    if (i < s.size() && s[i] == decimal) {
        plain += '.';
        ++i;
        while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            plain += char(s[i++].unicode());
            ++digits;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, a lone separator
    // does not.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            plain += char(s[i++].unicode());
        int expDigits = 0;
        while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            plain += char(s[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != s.size())
        return false;
    char* end = nullptr;
    double result = std::strtod(plain.constData(), &end);
    // A number too large for a double comes back as infinity and counts as invalid, as does text
    // that strtod did not use up.
    if (end != plain.constData() + plain.size() || std::isinf(result))
        return false;
    value = result;
    return true;
}

double StrToFloat(const QString& text)
{
    double value = 0;
    if (!TryStrToFloat(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    double value = 0;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

// ---------------------------------------------------------------------------------------
// Format

namespace {

// Booleans and characters are not in the list, so passing one to %d, %u or %x makes Format raise.
bool isIntegerVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Integers are welcome where a float is expected, but not the reverse: %d refuses a double.
bool isFloatVariant(const QVariant& v)
{
    int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float || isIntegerVariant(v);
}

// True when the integer argument is held in 32 bits (its hexadecimal and unsigned forms
// are then 32-bit patterns).
bool is32Bit(const QVariant& v)
{
    int id = v.metaType().id();
    return id != QMetaType::LongLong && id != QMetaType::ULongLong && id != QMetaType::Long
        && id != QMetaType::ULong;
}

} // namespace

QString Format(const QString& fmt, std::initializer_list<QVariant> args)
{
    return Format(fmt, QVariantList(args));
}

// Walks the pattern once, with i as the position in it and argIndex as the next argument; the two
// lambdas below move both. A missing argument, a wrong type or an unknown letter raises Exception,
// while surplus arguments are ignored.
QString Format(const QString& fmt, const QVariantList& args)
{
    auto fail = [&]() -> Exception {
        return Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
    };
    QString out;
    int argIndex = 0;
    const int n = fmt.size();
    int i = 0;
    auto nextArg = [&]() -> const QVariant& {
        if (argIndex >= args.size())
            throw fail();
        return args[argIndex++];
    };
    // Reads a number or "*" (next argument); -1 when neither is there.
    auto readNumber = [&]() -> int {
        // A star uses up an argument of its own, before the value: "%*.*f" takes width, precision
        // and value in that order.
        if (i < n && fmt[i] == u'*') {
            ++i;
            const QVariant& v = nextArg();
            if (!isIntegerVariant(v))
                throw fail();
            return v.toInt();
        }
        if (i >= n || !fmt[i].isDigit())
            return -1;
        int value = 0;
        while (i < n && fmt[i].isDigit()) {
            value = value * 10 + (fmt[i].unicode() - u'0');
            // The limit stops the accumulation long before an int could overflow.
            if (value > 100000)
                throw fail();
            ++i;
        }
        return value;
    };
    while (i < n) {
        QChar c = fmt[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            throw fail();
        if (fmt[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        int save = i;
        // A number here may be an index or a width, and only the colon tells. Without it the
        // position goes back and the digits are read again as the width, as in "%10s". A star must
        // not be tried here, since going back would not return the argument it used.
        int number = i < n && fmt[i].isDigit() ? readNumber() : -1;
        if (number >= 0 && i < n && fmt[i] == u':') {
            // The index also moves the running position: after "%1:s" a plain "%s" takes argument
            // 2.
            argIndex = number;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        int width = readNumber();
        int precision = -1;
        if (i < n && fmt[i] == u'.') {
            ++i;
            precision = readNumber();
            // A point with no number after it means precision 0, which differs from no point at
            // all, where -1 lets each type choose its default.
            if (precision < 0)
                precision = 0;
        }
        if (i >= n)
            throw fail();
        QChar type = fmt[i].toLower();
        ++i;
        const QVariant& arg = nextArg();
        const QChar decimal = FormatSettings.DecimalSeparator;
        QString piece;
        switch (type.unicode()) {
        case u'd': {
            if (!isIntegerVariant(arg))
                throw fail();
            qint64 v = arg.toLongLong();
            // Negating as unsigned gives the right digits even for the smallest qint64, whose
            // positive counterpart does not exist.
            QString digits = QString::number(v < 0 ? -static_cast<quint64>(v) : static_cast<quint64>(v));
            // Values above the signed range would turn negative in v, so an unsigned 64-bit
            // argument is printed from its own type and never gets a sign.
            if (arg.metaType().id() == QMetaType::ULongLong)
                digits = QString::number(arg.toULongLong());
            if (precision > digits.size())
                digits = QString(precision - digits.size(), u'0') + digits;
            // The sign goes on after the zero padding, so the precision counts digits only: -42
            // with "%.5d" gives "-00042".
            piece = (v < 0 && arg.metaType().id() != QMetaType::ULongLong ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case u'u': {
            if (!isIntegerVariant(arg))
                throw fail();
            // Narrowing keeps the sign extension of small negative values out of the upper half:
            // an int -1 prints 4294967295, a 64-bit -1 prints 18446744073709551615.
            quint64 v = is32Bit(arg) ? static_cast<quint32>(arg.toLongLong()) : arg.toULongLong();
            piece = QString::number(v);
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            break;
        }
        case u'x': {
            if (!isIntegerVariant(arg))
                throw fail();
            quint64 v = is32Bit(arg) ? static_cast<quint32>(arg.toLongLong()) : arg.toULongLong();
            piece = QString::number(v, 16).toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            break;
        }
        case u'f':
            if (!isFloatVariant(arg))
                throw fail();
            piece = fixedFloat(arg.toDouble(), precision < 0 ? 2 : precision, decimal, QChar());
            break;
        case u'n':
        case u'm':
            if (!isFloatVariant(arg))
                throw fail();
            // Both letters group the thousands, and no currency symbol is added for m.
            piece = fixedFloat(arg.toDouble(), precision < 0 ? 2 : precision, decimal,
                               FormatSettings.ThousandSeparator);
            break;
        case u'e':
            if (!isFloatVariant(arg))
                throw fail();
            piece = exponentFloat(arg.toDouble(), precision < 0 ? 15 : precision, decimal);
            break;
        case u'g':
            if (!isFloatVariant(arg))
                throw fail();
            piece = generalFloat(arg.toDouble(), precision < 0 ? 15 : precision, decimal);
            break;
        case u's':
            if (!arg.canConvert<QString>())
                throw fail();
            piece = arg.toString();
            // For text the precision is a maximum length; it cuts and does not pad.
            if (precision >= 0 && piece.size() > precision)
                piece.truncate(precision);
            break;
        case u'p':
            piece = QString::number(arg.toULongLong(), 16).toUpper().rightJustified(8, u'0');
            break;
        default:
            throw fail();
        }
        // The width is a minimum: longer pieces go out whole.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width, u' ') : piece.rightJustified(width, u' ');
        out += piece;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Dates and times

namespace {

// True when an am/pm marker follows position from in the format (outside quotes): the
// hours before it are then on the twelve-hour clock.
bool hasAmPmAfter(const QString& fmt, int from)
{
    // Holds the open quote character while inside quoted text, so that the other kind of quote may
    // occur there and an "a/p" in a literal does not switch the clock.
    QChar quote;
    for (int i = from; i < fmt.size(); ++i) {
        QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c != u'a' && c != u'A')
            continue;
        QStringView rest = QStringView(fmt).mid(i);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive) || rest.startsWith(u"a/p", Qt::CaseInsensitive)
            || rest.startsWith(u"ampm", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The fields of one value, split once and shared by nested patterns. The weekday runs from 1 for
// Sunday, so name lists are read at dow - 1.
struct DateParts
{
    int year, month, day, hour, min, sec, msec, dow;
};

// value in decimal, left-padded with zeros to width, without a temporary string.
void appendNum(QString& out, int value, int width)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    const int len = int(r.ptr - buf);
    // The padded number in one piece: one append instead of one per digit.
    char16_t text[32];
    // At most 16 zeros plus the 11 characters of the longest int fit the 32 places. The width only
    // pads; a longer number is not cut.
    int n = 0;
    for (int i = len; i < width && n < 16; ++i)
        text[n++] = u'0';
    for (const char* c = buf; c < r.ptr; ++c)
        text[n++] = char16_t(*c);
    out.append(QStringView(text, n));
}

// QChar::toLower, without the Unicode table for the ASCII letters every format is made of.
QChar lowerOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
    return c.toLower();
}

// Consumes the pattern run by run, where the length of a run of the same letter picks the form.
// Letters without a meaning are copied, and upper and lower case count the same.
void appendFormatted(QString& out, const QString& fmt, const DateParts& p, int depth)
{
    const TFormatSettings& fs = FormatSettings;
    // The patterns in the settings may themselves contain c, t or ddddd and so refer to each
    // other; the limit ends such a circle.
    if (depth > 2)
        return;
    // Local to this call, so a nested pattern starts without a preceding hour.
    bool lastWasHour = false;
    int i = 0;
    const int n = fmt.size();
    auto runLength = [&](QChar letter) {
        int count = 0;
        while (i + count < n && lowerOf(fmt[i + count]) == letter)
            ++count;
        return count;
    };
    while (i < n) {
        QChar c = fmt[i];
        QChar lower = lowerOf(c);
        if (c == u'\'' || c == u'"') {
            int end = fmt.indexOf(c, i + 1);
            if (end < 0)
                end = n;
            out += fmt.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        bool hourToken = false;
        switch (lower.unicode()) {
        case u'y': {
            int count = runLength(u'y');
            i += count;
            // One or two letters give the year within the century, 2005 as "05"; three or more
            // give four digits.
            if (count <= 2)
                appendNum(out, p.year % 100, 2);
            else
                appendNum(out, p.year, 4);
            break;
        }
        case u'm': {
            int count = runLength(u'm');
            i += count;
            // In "h:mm" this is the minute, but in "h:nn dd/mm" the n and d in between have
            // cleared the flag and it is the month. Three or more letters are a month name even
            // after an hour.
            if (lastWasHour && count <= 2) {
                appendNum(out, p.min, count == 1 ? 1 : 2);
                break;
            }
            if (count == 1)
                appendNum(out, p.month, 1);
            else if (count == 2)
                appendNum(out, p.month, 2);
            else if (count == 3)
                out += fs.ShortMonthNames.value(p.month - 1);
            else
                out += fs.LongMonthNames.value(p.month - 1);
            break;
        }
        case u'd': {
            int count = runLength(u'd');
            i += count;
            if (count == 1)
                appendNum(out, p.day, 1);
            else if (count == 2)
                appendNum(out, p.day, 2);
            else if (count == 3)
                out += fs.ShortDayNames.value(p.dow - 1);
            else if (count == 4)
                out += fs.LongDayNames.value(p.dow - 1);
            else if (count == 5)
                appendFormatted(out, fs.ShortDateFormat, p, depth + 1);
            else
                appendFormatted(out, fs.LongDateFormat, p, depth + 1);
            break;
        }
        case u'h': {
            int count = runLength(u'h');
            int hour = p.hour;
            // Only a marker later in the same pattern counts. With one, 15 becomes 3, and both
            // midnight and noon become 12.
            if (hasAmPmAfter(fmt, i + count)) {
                hour = hour % 12;
                if (hour == 0)
                    hour = 12;
            }
            i += count;
            appendNum(out, hour, count == 1 ? 1 : 2);
            hourToken = true;
            break;
        }
        case u'n': {
            int count = runLength(u'n');
            i += count;
            appendNum(out, p.min, count == 1 ? 1 : 2);
            break;
        }
        case u's': {
            int count = runLength(u's');
            i += count;
            appendNum(out, p.sec, count == 1 ? 1 : 2);
            break;
        }
        case u'z': {
            int count = runLength(u'z');
            i += count;
            // One or two letters write the milliseconds without padding, three or more with
            // leading zeros: 7 becomes "7" or "007".
            appendNum(out, p.msec, count < 3 ? 1 : 3);
            break;
        }
        case u't': {
            int count = runLength(u't');
            i += count;
            appendFormatted(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, depth + 1);
            break;
        }
        case u'c': {
            int count = runLength(u'c');
            i += count;
            appendFormatted(out, fs.ShortDateFormat, p, depth + 1);
            // A value at midnight prints as a date alone. Milliseconds do not count, so half a
            // second past midnight also shows no time.
            if (p.hour != 0 || p.min != 0 || p.sec != 0) {
                out += u' ';
                appendFormatted(out, fs.LongTimeFormat, p, depth + 1);
            }
            break;
        }
        case u'a': {
            QStringView rest = QStringView(fmt).mid(i);
            bool pm = p.hour >= 12;
            // The text comes from the pattern itself and keeps its case: "am/pm" gives "pm" and
            // "AM/PM" gives "PM". Only "ampm" uses the strings from the settings.
            if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
                QStringView marker = pm ? rest.mid(3, 2) : rest.left(2);
                out += marker.toString();
                i += 5;
            } else if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
                out += pm ? rest.mid(2, 1).toString() : rest.left(1).toString();
                i += 3;
            } else if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        }
        case u'/':
            out += fs.DateSeparator;
            ++i;
            break;
        case u':':
            out += fs.TimeSeparator;
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
        // An "m" right after an hour (blanks and separators in between) is the minute.
        if (hourToken)
            lastWasHour = true;
        else if (lower.isLetter())
            lastWasHour = false;
    }
}

// Whether the text of a format follows from the year, month and day alone, whatever the
// format settings say: years, months and days as numbers ("yyyy", "yy", "m", "mm", "d",
// "dd"), quoted texts, and characters that are neither letters nor the separators the
// settings give ('/' and ':'). Days counts whether the day is part of it.
bool plainDateFormat(const QString& fmt, bool& days)
{
    // Set as soon as a day is seen and valid only when the result is true. FormatDateTime stores
    // it to decide whether the day belongs in the cache key.
    days = false;
    const int n = fmt.size();
    int i = 0;
    while (i < n) {
        const QChar c = fmt[i];
        if (c == u'\'' || c == u'"') {
            const int end = fmt.indexOf(c, i + 1);
            if (end < 0)
                return true;
            i = end + 1;
            continue;
        }
        const QChar lower = lowerOf(c);
        if (lower == u'y' || lower == u'm' || lower == u'd') {
            int count = 0;
            while (i + count < n && lowerOf(fmt[i + count]) == lower)
                ++count;
            // Longer runs of m or d give names or whole patterns from the settings. A cached text
            // would keep the old ones after the settings change, since the cache is reset only for
            // a new format.
            if (lower != u'y' && count > 2)
                return false;
            if (lower == u'd')
                days = true;
            i += count;
            continue;
        }
        // All other letters are refused, even those that would be copied literally, which covers
        // the time letters and the markers.
        if (c == u'/' || c == u':' || c.isLetter())
            return false;
        ++i;
    }
    return true;
}

// The texts a plain date format (see plainDateFormat) gave lately, by date: a list or a
// crosstab formats the same few months or days over and over, and a text found here costs
// neither the formatting nor a new string. One per thread; a new format starts it afresh.
struct DateTextCache
{
    // Each date has exactly one slot and a colliding date overwrites it, so the table never grows.
    // With 32 keys to a month, 1024 slots hold 32 neighbouring month keys without a clash.
    static constexpr int Size = 1024;
    struct Entry
    {
        qint64 Key = 0;
        // Marks a filled slot, since a Key of 0 alone would not tell an empty one.
        bool Used = false;
        QString Text;
    };
    QString Format;
    bool Plain = false;
    bool Days = false;
    std::vector<Entry> Entries;
};

DateTextCache& dateTextCache()
{
    // Being per thread, the cache needs no lock.
    thread_local DateTextCache cache;
    return cache;
}

} // namespace

QString FormatDateTime(const QString& fmt, TDateTime value)
{
    // An empty format means "c", which depends on the settings, so it goes straight to the full
    // path below.
    if (!fmt.isEmpty()) {
        DateTextCache& cache = dateTextCache();
        // The table serves a single format: two formats used in turn on one thread empty it at
        // each switch. Non-plain formats are remembered too, with no entries, so that they are
        // examined only once in a row.
        if (cache.Format != fmt) {
            cache.Format = fmt;
            cache.Plain = plainDateFormat(fmt, cache.Days);
            cache.Entries.assign(cache.Plain ? DateTextCache::Size : 0, DateTextCache::Entry());
        }
        if (cache.Plain) {
            // Time and weekday stay 0 here, which no plain format can show.
            DateParts p{};
            DecodeDate(value, p.year, p.month, p.day);
            // Multiplying by 13 and 32 leaves room for months up to 12 and days up to 31, so
            // different dates get different keys. May 2024 without a day gives (26312 + 5) * 32 =
            // 842144, which falls in slot 416. Without a day in the format, all days of a month
            // share one text.
            const qint64 key = (qint64(p.year) * 13 + p.month) * 32 + (cache.Days ? p.day : 0);
            DateTextCache::Entry& e = cache.Entries[size_t(quint64(key) % DateTextCache::Size)];
            if (!e.Used || e.Key != key) {
                // A text returned earlier is a QString with its own share of the data, so
                // refilling the slot leaves the caller's copy as it was.
                e.Text.clear();
                e.Text.reserve(fmt.size() + 8);
                appendFormatted(e.Text, fmt, p, 0);
                e.Key = key;
                e.Used = true;
            }
            return e.Text;
        }
    }
    DateParts p{};
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.min, p.sec, p.msec);
    p.dow = DayOfWeek(value);
    QString out;
    out.reserve(32);
    appendFormatted(out, fmt.isEmpty() ? QStringLiteral("c") : fmt, p, 0);
    return out;
}

// Five d's expand to ShortDateFormat, so the result follows the settings and does not go through
// the cache.
QString DateToStr(TDateTime value) { return FormatDateTime(QStringLiteral("ddddd"), value); }

QString TimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("tt"), value); }

QString DateTimeToStr(TDateTime value) { return FormatDateTime(QStringLiteral("c"), value); }

namespace {

// A small cursor over user text that reads dates and times the way the class library does.
class Scanner
{
public:
    // Only a reference to the text is kept, so the string must outlive the scanner. The reading
    // methods skip blanks first and move the position even when they then return false; there is
    // no way back.
    explicit Scanner(const QString& text) : m_s(text) {}
    bool atEnd() const { return m_pos >= m_s.size(); }
    void blanks()
    {
        while (m_pos < m_s.size() && m_s[m_pos] == u' ')
            ++m_pos;
    }
    // Up to four digits; count receives how many were read.
    bool number(int& value, int& count)
    {
        blanks();
        value = 0;
        count = 0;
        // A fifth digit stays unread and makes the next step fail, so "20240517" is not taken as a
        // date. The caller uses count to tell "24" from "0024".
        while (m_pos < m_s.size() && m_s[m_pos] >= u'0' && m_s[m_pos] <= u'9' && count < 4) {
            value = value * 10 + (m_s[m_pos].unicode() - u'0');
            ++m_pos;
            ++count;
        }
        return count > 0;
    }
    bool character(QChar c)
    {
        blanks();
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool word(const QString& w)
    {
        blanks();
        // Some locales have no am/pm text. An empty prefix would match anywhere and make time()
        // treat every hour as a 12-hour one.
        if (w.isEmpty())
            return false;
        if (QStringView(m_s).mid(m_pos).startsWith(w, Qt::CaseInsensitive)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }
    bool date(TDateTime& value);
    bool time(TDateTime& value);

private:
    const QString& m_s;
    int m_pos = 0;
};

enum DateOrder { doMDY, doDMY, doYMD };

// The first M, D, Y or E in the pattern settles the whole order: "dd/mm/yyyy" gives doDMY. Without
// any of them month, day, year is assumed.
DateOrder dateOrder(const QString& fmt)
{
    for (QChar c : fmt) {
        QChar u = c.toUpper();
        if (u == u'M')
            return doMDY;
        if (u == u'D')
            return doDMY;
        if (u == u'Y' || u == u'E')
            return doYMD;
    }
    return doMDY;
}

// Reads two or three numbers with DateSeparator between them and leaves the cursor after them, so
// that a time may follow. TryEncodeDate at the end rejects days that do not exist.
bool Scanner::date(TDateTime& value)
{
    const TFormatSettings& fs = FormatSettings;
    int n1, n2, n3, l1, l2, l3 = 0;
    if (!(number(n1, l1) && character(fs.DateSeparator) && number(n2, l2)))
        return false;
    int y, m, d;
    DateOrder order = dateOrder(fs.ShortDateFormat);
    if (character(fs.DateSeparator)) {
        if (!number(n3, l3))
            return false;
        int yearLength;
        switch (order) {
        case doMDY: y = n3; yearLength = l3; m = n1; d = n2; break;
        case doDMY: y = n3; yearLength = l3; m = n2; d = n1; break;
        default: y = n1; yearLength = l1; m = n2; d = n3; break;
        }
        // Decided by the digits typed, not by the value, so "0024" stays the year 24.
        if (yearLength <= 2) {
            int year, month, day;
            DecodeDate(Now(), year, month, day);
            // Moves the year into the hundred years that begin at start. In 2024 with a window of
            // 50, start is 1974: 74 becomes 1974, while 24 becomes 1924 and then 2024. A window of
            // 0 simply takes the century of the current year.
            int start = year - fs.TwoDigitYearCenturyWindow;
            y += start / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < start)
                y += 100;
        }
    } else {
        // Without a third number the current year is used. A pattern that begins with the year
        // still has the month before the day, so it shares the branch with month-first.
        int month, day;
        DecodeDate(Now(), y, month, day);
        if (order == doDMY) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // Some short dates end with the separator, as in "24.12.2024."; it is taken here, with the
    // blanks after it, so that atEnd() holds.
    character(fs.DateSeparator);
    blanks();
    return TryEncodeDate(y, m, d, value);
}

// Only the hour is required; minutes and seconds default to 0. The am/pm marker may stand before
// or after the numbers, and hour ranges without a marker are left to TryEncodeTime.
bool Scanner::time(TDateTime& value)
{
    const TFormatSettings& fs = FormatSettings;
    int baseHour = -1;
    // The English words are tried after the local ones, so "AM" and "PM" are understood under all
    // settings.
    if (word(fs.TimeAMString) || word(QStringLiteral("AM")))
        baseHour = 0;
    else if (word(fs.TimePMString) || word(QStringLiteral("PM")))
        baseHour = 12;
    int hour, min = 0, sec = 0, msec = 0, count;
    if (!number(hour, count))
        return false;
    if (character(fs.TimeSeparator)) {
        if (!number(min, count))
            return false;
        if (character(fs.TimeSeparator)) {
            if (!number(sec, count))
                return false;
            if (character(fs.DecimalSeparator) && !number(msec, count))
                return false;
        }
    }
    // Looked for only when none came first; a second marker stays unread and fails the caller's
    // atEnd() test.
    if (baseHour < 0) {
        if (word(fs.TimeAMString) || word(QStringLiteral("AM")))
            baseHour = 0;
        else if (word(fs.TimePMString) || word(QStringLiteral("PM")))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12, so "15:00 PM" fails. Twelve counts as 0 before
        // the offset is added: 12 AM is 0 and 12 PM is 12.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    blanks();
    return TryEncodeTime(hour, min, sec, msec, value);
}

} // namespace

bool TryStrToDate(const QString& text, TDateTime& value)
{
    Scanner scan(text);
    // A separate result is needed because date() may succeed and store a value before the text
    // behind it is found to be wrong.
    TDateTime result = 0;
    if (!scan.date(result) || !scan.atEnd())
        return false;
    value = result;
    return true;
}

TDateTime StrToDate(const QString& text)
{
    TDateTime value = 0;
    if (!TryStrToDate(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid date").arg(text));
    return value;
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    Scanner scan(text);
    TDateTime result = 0;
    if (!scan.time(result) || !scan.atEnd())
        return false;
    value = result;
    return true;
}

TDateTime StrToTime(const QString& text)
{
    TDateTime value = 0;
    if (!TryStrToTime(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid time").arg(text));
    return value;
}

// The date is required and the time optional: a date alone means midnight, a time alone fails.
bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    Scanner scan(text);
    TDateTime date = 0, time = 0;
    if (!scan.date(date))
        return false;
    if (!scan.atEnd() && !scan.time(time))
        return false;
    if (!scan.atEnd())
        return false;
    // Before 1899-12-30 the time counts away from zero: the 29th is -1, and 06:00 on that day is
    // -1 - 0.25 = -1.25. Adding would give -0.75, which is a time on the 30th.
    value = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDateTime(const QString& text)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value))
        throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}
