// Date and time values as the whole system passes them around: a TDateTime is a double
// counting days since 1899-12-30 00:00, the fraction being the time of day. For values
// before that day the integral part still counts the day and the absolute value of the
// fraction is the time (-1.25 is 1899-12-29 06:00). A value of 0 is commonly used as
// "no date".
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

using TDateTime = double;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = 24.0 * 60 * 60 * 1000;

// Converts a Qt local date-time; an invalid one gives 0. Milliseconds are kept.
TDateTime DateTimeFromQDateTime(const QDateTime& value);
// Converts back to a local QDateTime; the time is rounded to the millisecond.
QDateTime QDateTimeFromDateTime(TDateTime value);
// Date part only; an invalid QDate gives 0.
TDateTime DateTimeFromQDate(const QDate& value);
QDate QDateFromDateTime(TDateTime value);
// Time part only, as a fraction of a day (0 <= result < 1); invalid gives 0.
TDateTime DateTimeFromQTime(const QTime& value);
QTime QTimeFromDateTime(TDateTime value);

// The current local date and time; tests can replace the clock with SetNowOverride.
TDateTime Now();
// Today at 00:00 (the date part of Now()).
TDateTime Date();
// The current time of day without date (the fraction of Now()).
TDateTime Time();
// Replaces the clock that Now(), Date() and Time() read; an empty function restores the
// system clock.
void SetNowOverride(std::function<TDateTime()> clock);

// The date value of a calendar day. EncodeDate raises Exception for a day that does not
// exist (year 1..9999); TryEncodeDate returns false instead and leaves the result alone.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// The fraction of a day for a time of day. EncodeTime raises Exception for hour > 23,
// min > 59, sec > 59 or msec > 999 (or negatives); TryEncodeTime returns false instead.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Splits a value into its calendar day / time of day. The time is rounded to the
// millisecond; a time that rounds up to 24:00 moves to 00:00 of the next day.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day,
                    int& hour, int& min, int& sec, int& msec);

// The date part (time 00:00) and the time part (fraction, always >= 0) of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Day of the week, 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
// The same day of the month n months later (earlier for negative n), cut to the month's
// last day when the month is shorter; the time of day is kept.
TDateTime IncMonth(TDateTime value, int months = 1);
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
