/*
 * Converts between a floating-point count of days from 1899-12-30 and Qt's dates and times or
 * plain calendar fields. Decoding goes through splitValue, which settles the day and the rounded
 * milliseconds together, so a date and a time taken separately from one value agree. Encoding
 * makes a whole day and a fraction, and combine joins them with the sign splitValue expects. Now,
 * Date and Time read one replaceable clock, the mutable state shared between calls.
 */
#include "platform/core/datetime.h"

#include "platform/core/exception.h"

#include <cmath>

namespace {

const qint64 BaseJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr qint64 MSecsPerDayInt = 86400000;

std::function<TDateTime()>& clockOverride()
{
    // Constructed on the first call, so an override can be set even while other static objects are
    // being initialized.
    static std::function<TDateTime()> clock;
    return clock;
}

// Day number and time of day of a value, as every decoder reads it: the integral part is
// the day, the absolute fraction the time; a time that rounds to 24:00 moves to the next
// calendar day.
void splitValue(TDateTime value, qint64& day, qint64& msecs)
{
    // NaN and the infinities read as midnight of day 0, since casting them to an integer would be
    // undefined.
    if (!std::isfinite(value)) {
        day = 0;
        msecs = 0;
        return;
    }
    // Truncation is toward zero: -1.25 gives day -1 and 06:00, while -0.25 gives day 0 and 06:00,
    // just as 0.25 does.
    double whole = std::trunc(value);
    day = static_cast<qint64>(whole);
    msecs = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // For example, 1.999999999 rounds to 86400000 ms and becomes day 2 at 00:00; without the carry
    // the time would be outside QTime's range.
    if (msecs >= MSecsPerDayInt) {
        msecs -= MSecsPerDayInt;
        day += 1;
    }
}

// The value of a day number plus a time fraction; before day 0 the time is subtracted so
// that the fraction still reads as time of the same day.
TDateTime combine(double day, double time)
{
    // Day -1 at 06:00 becomes -1.25; adding would give -0.75, which reads as 18:00 on day 0.
    return day < 0 ? day - time : day + time;
}

// The calendar by arithmetic (proleptic Gregorian, as QDate counts), for the years 1 to
// 9999 the program's dates live in; QDate, which has no year 0, answers outside them.
constexpr qint64 FirstDay = -693593;    // 0001-01-01
constexpr qint64 LastDay = 2958465;     // 9999-12-31
constexpr qint64 DaysBefore1970 = 25569;

qint64 dayFromCivil(int year, int month, int day)
{
    // Years are counted from March, so a leap day falls at the end of its year: 2000-02-29 has y =
    // 1999, era 4, yoe 399, doy 365 and doe 146096, which gives day 36585.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;   // y >= 0 for the years 1 to 9999
    const int yoe = y - era * 400;
    const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468 + DaysBefore1970;
}

void civilFromDay(qint64 dayNumber, int& year, int& month, int& day)
{
    const qint64 z = dayNumber - DaysBefore1970 + 719468;   // >= 0 from 0001-01-01 on
    const int era = int(z / 146097);
    const int doe = int(z - qint64(era) * 146097);
    // The corrections take out the leap days before dividing; the last one keeps doe 146096, the
    // final day of an era, in year 399 instead of 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

TDateTime DateTimeFromQDate(const QDate& value)
{
    // An invalid date gives 0, which callers cannot tell from a real 1899-12-30.
    if (!value.isValid())
        return 0;
    return static_cast<double>(value.toJulianDay() - BaseJulianDay);
}

QDate QDateFromDateTime(TDateTime value)
{
    qint64 day, msecs;
    splitValue(value, day, msecs);
    return QDate::fromJulianDay(day + BaseJulianDay);
}

TDateTime DateTimeFromQTime(const QTime& value)
{
    if (!value.isValid())
        return 0;
    return value.msecsSinceStartOfDay() / MSecsPerDay;
}

QTime QTimeFromDateTime(TDateTime value)
{
    qint64 day, msecs;
    splitValue(value, day, msecs);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
}

TDateTime DateTimeFromQDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    return combine(DateTimeFromQDate(value.date()), DateTimeFromQTime(value.time()));
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    return QDateTime(QDateFromDateTime(value), QTimeFromDateTime(value));
}

TDateTime Now()
{
    if (clockOverride())
        return clockOverride()();
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

// Date and Time each read the clock anew, so a pair of calls around midnight can belong to
// different days; split one Now() value when both must match.
TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

void SetNowOverride(std::function<TDateTime()> clock) { clockOverride() = std::move(clock); }

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // Year and month are checked before DaysInAMonth is asked, and result stays untouched on
    // failure.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = static_cast<double>(dayFromCivil(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw Exception(QStringLiteral("Invalid argument to date encode"));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0
        || msec > 999)
        return false;
    // The factor 1000.0 moves the sum to floating point; 23:59:59.999 gives 86399999 ms, still
    // below one whole day.
    result = (((hour * 60 + min) * 60 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw Exception(QStringLiteral("Invalid argument to time encode"));
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 d, msecs;
    splitValue(value, d, msecs);
    if (d >= FirstDay && d <= LastDay)
        civilFromDay(d, year, month, day);
    else
        QDate::fromJulianDay(d + BaseJulianDay).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    qint64 d, msecs;
    splitValue(value, d, msecs);
    msec = static_cast<int>(msecs % 1000);
    qint64 secs = msecs / 1000;
    sec = static_cast<int>(secs % 60);
    min = static_cast<int>(secs / 60 % 60);
    hour = static_cast<int>(secs / 3600);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime value)
{
    qint64 day, msecs;
    splitValue(value, day, msecs);
    return static_cast<double>(day);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 day, msecs;
    splitValue(value, day, msecs);
    return msecs / MSecsPerDay;
}

int DayOfWeek(TDateTime value)
{
    // Sunday 1 to Saturday 7; day 0 (1899-12-30) was a Saturday.
    qint64 d, msecs;
    splitValue(value, d, msecs);
    // Adding 7 keeps the remainder of negative days positive: day -1 gives (-1 + 13) % 7 + 1 = 6,
    // a Friday.
    return int(((d % 7) + 7 + 6) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    // addMonths shortens the day to fit the target month, so January 31 plus one month is February
    // 28 or 29.
    QDate date = QDateFromDateTime(value).addMonths(months);
    return combine(DateTimeFromQDate(date), TimeOf(value));
}

bool IsLeapYear(int year)
{
    if (year < 1 || year > 9999)
        return QDate::isLeapYear(year);
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInAMonth(int year, int month)
{
    // A month outside 1 to 12 must not reach the table below; the invalid QDate answers 0 days for
    // it.
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        return QDate(year, month, 1).daysInMonth();
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}
