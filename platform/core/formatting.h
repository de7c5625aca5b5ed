// The program-wide value formats: locale settings taken from the system locale at start
// (changeable at run time, e.g. by tests or by the four-digit-year option), and the text
// conversions of numbers, dates and times that the whole system uses. Date and time
// format strings use the letters of the class library (see FormatDateTime), not Qt's.
#pragma once

#include "platform/core/datetime.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>

// The locale settings every conversion below reads.
struct TFormatSettings
{
    QString ShortDateFormat;    // e.g. "m/d/yyyy"
    QString LongDateFormat;     // e.g. "dddd, mmmm d, yyyy"
    QChar DateSeparator;        // what "/" stands for in date formats
    QChar TimeSeparator;        // what ":" stands for in time formats
    QString ShortTimeFormat;    // e.g. "h:nn AMPM"
    QString LongTimeFormat;     // e.g. "h:nn:ss AMPM"
    QString TimeAMString;       // "AM"
    QString TimePMString;       // "PM"
    QChar DecimalSeparator;     // "." or ","
    QChar ThousandSeparator;    // "," or "." or a blank; may be null (none)
    QStringList ShortMonthNames; // 12 entries, "Jan" ..
    QStringList LongMonthNames;  // 12 entries, "January" ..
    QStringList ShortDayNames;   // 7 entries, Sunday first
    QStringList LongDayNames;    // 7 entries, Sunday first
    int TwoDigitYearCenturyWindow = 50; // see StrToDate
};

// The current program-wide settings; read by every routine of this header. Tests save a
// copy and assign it back when done.
extern TFormatSettings FormatSettings;

// The settings derived from the system locale (what the program starts with).
TFormatSettings LocaleFormatSettings();
// The settings of a locale. The C locale behaves as a United States desktop; a locale
// whose short date spells the month gets "m/d/yyyy", so that dates can be typed back.
TFormatSettings FormatSettingsFromLocale(const QLocale& locale);
// Settings of a United States desktop: "m/d/yyyy", "h:nn:ss AMPM", "." and ",".
// Tests use these for fixed expectations.
TFormatSettings USFormatSettings();

// --- Integers ---------------------------------------------------------------------

QString IntToStr(qint64 value);
// Upper-case hexadecimal, left-padded with zeros to at least digits characters.
QString IntToHex(qint64 value, int digits);
// Accepts optional leading blanks, a sign and decimal digits, or hexadecimal after "$" or
// "0x". StrToInt raises Exception "'<text>' is not a valid integer value" for anything
// else or for a value outside 32 bits; StrToIntDef returns the default instead.
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);
bool TryStrToInt(const QString& text, int& value);
qint64 StrToInt64(const QString& text);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);
bool TryStrToInt64(const QString& text, qint64& value);

// --- Floating point ---------------------------------------------------------------

// Shortest text of the value at 15 significant digits with the program's decimal
// separator; exponent form ("1E15", "1.5E-7") for magnitudes of 1E15 and above or below
// 1E-4. NaN gives "NAN", infinities "INF" and "-INF".
QString FloatToStr(double value);
// FloatToStr with "." as decimal separator whatever the setting: for SQL text and for
// numbers in files that several desktops share.
QString FloatToStrPoint(double value);
// Reads blanks, sign, digits with the program's decimal separator and an optional
// exponent ("1.5E3"); no thousand separators. StrToFloat raises Exception
// "'<text>' is not a valid floating point value" when the text is no number.
double StrToFloat(const QString& text);
double StrToFloatDef(const QString& text, double defaultValue);
bool TryStrToFloat(const QString& text, double& value);

// Class-library style Format: "%" ["-"] [width] ["." precision] type, with types
// d (integer; precision = minimum digits, zero padded), u, x (upper-case hex),
// f (fixed; precision default 2), e (scientific, "1.50000000000000E+000"),
// g (general, 15 digits), n (fixed with thousand separators), m (as n), s (text;
// precision cuts it), p (pointer as hex) and "%%". Width and precision may be "*"
// (taken from the next argument) and "index:" picks an argument. Numbers use the
// program's decimal and thousand separators. A type that does not fit its argument or a
// missing argument raises Exception "Format '<fmt>' invalid or incompatible with argument".
QString Format(const QString& fmt, std::initializer_list<QVariant> args);
QString Format(const QString& fmt, const QVariantList& args);

// --- Dates and times --------------------------------------------------------------

// Formats with the class-library letters: c (short date, then long time unless the time is
// 00:00:00), d dd ddd dddd, ddddd (short date), dddddd (long date), m mm mmm mmmm
// (m after h/hh is the minute), yy yyyy, h hh, n nn, s ss, z zzz, t (short time),
// tt (long time), am/pm, a/p, ampm (locale strings), "/" (date separator), ":" (time
// separator), quoted text '...' or "...". An empty format is "c".
QString FormatDateTime(const QString& fmt, TDateTime value);
// FormatDateTime("ddddd"), ("tt") and ("c").
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value);

// Reads a date in the order of ShortDateFormat's first letter (m/d/y, d/m/y or y/m/d),
// numbers separated by DateSeparator (blanks allowed around them). Two numbers give a
// day in the current year. A year of at most two digits is placed in the hundred years
// that end TwoDigitYearCenturyWindow years after the current year. StrToDate raises
// Exception "'<text>' is not a valid date".
TDateTime StrToDate(const QString& text);
bool TryStrToDate(const QString& text, TDateTime& value);
// Reads h:m[:s[.zzz]] with TimeSeparator and an optional AM/PM marker (the locale
// strings or "AM"/"PM", any case). StrToTime raises "'<text>' is not a valid time".
TDateTime StrToTime(const QString& text);
bool TryStrToTime(const QString& text, TDateTime& value);
// A date optionally followed by a time. StrToDateTime raises
// "'<text>' is not a valid date and time".
TDateTime StrToDateTime(const QString& text);
bool TryStrToDateTime(const QString& text, TDateTime& value);
