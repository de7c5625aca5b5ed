#include "platform/core/datetime.h"

#include "platform/core/exception.h"

#include <cmath>

namespace {

const qint64 BaseJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr qint64 MSecsPerDayInt = 86400000;

std::function<TDateTime()>& clockOverride()
{
    static std::function<TDateTime()> clock;
    return clock;
}

// Day number and time of day of a value, as every decoder reads it: the integral part is
// the day, the absolute fraction the time; a time that rounds to 24:00 moves to the next
// calendar day.
void splitValue(TDateTime value, qint64& day, qint64& msecs)
{
    if (!std::isfinite(value)) {
        day = 0;
        msecs = 0;
        return;
    }
    double whole = std::trunc(value);
    day = static_cast<qint64>(whole);
    msecs = std::llround(std::fabs(value - whole) * MSecsPerDay);
    if (msecs >= MSecsPerDayInt) {
        msecs -= MSecsPerDayInt;
        day += 1;
    }
}

// The value of a day number plus a time fraction; before day 0 the time is subtracted so
// that the fraction still reads as time of the same day.
TDateTime combine(double day, double time)
{
    return day < 0 ? day - time : day + time;
}

} // namespace

TDateTime DateTimeFromQDate(const QDate& value)
{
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

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

void SetNowOverride(std::function<TDateTime()> clock) { clockOverride() = std::move(clock); }

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    result = DateTimeFromQDate(QDate(year, month, day));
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
    QDateFromDateTime(value).getDate(&year, &month, &day);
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
    return QDateFromDateTime(value).dayOfWeek() % 7 + 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    QDate date = QDateFromDateTime(value).addMonths(months);
    return combine(DateTimeFromQDate(date), TimeOf(value));
}

bool IsLeapYear(int year) { return QDate::isLeapYear(year); }

int DaysInAMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }
