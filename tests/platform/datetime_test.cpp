/*
 * Checks date and time values held as one number, with the day counted in the whole part and the
 * time of day in the fraction. Fixed examples pin the day count, the conversions to and from Qt's
 * types, rounding and refused input. A sweep over the calendar then uses QDate as the reference.
 * The replaceable clock is state shared by the whole process, so the test that sets it also puts
 * it back.
 */
#include "platform/core/datetime.h"
#include "platform/core/exception.h"

#include <gtest/gtest.h>

TEST(DateTime, DayNumbersCountFrom18991230)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 12, 31), 36891);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(DateTime, ConvertsToAndFromQt)
{
    QDateTime qt(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    TDateTime value = DateTimeFromQDateTime(qt);
    EXPECT_EQ(QDateTimeFromDateTime(value), qt);
    EXPECT_EQ(QDateFromDateTime(value), QDate(2024, 2, 29));
    EXPECT_EQ(QTimeFromDateTime(value), QTime(13, 45, 30, 250));
    // Invalid Qt values become 0, the same number as midnight on 1899-12-30, so the two cannot be
    // told apart afterwards.
    EXPECT_EQ(DateTimeFromQDateTime(QDateTime()), 0);
    EXPECT_EQ(DateTimeFromQDate(QDate()), 0);
}

TEST(DateTime, ValuesBeforeDayZeroKeepTheFractionAsTimeOfDay)
{
    // -1.25 is 1899-12-29 06:00, not 1899-12-28 18:00.
    EXPECT_EQ(QDateTimeFromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // The day is cut toward zero, not rounded down to -2, and the time is the size of the
    // fraction. Before day zero a later hour is therefore a smaller number: -1.25 comes after -1.0
    // in time.
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, DecodeRoundsToTheMillisecondAndCarriesMidnight)
{
    // This is 0.2 ms before midnight; the nearest millisecond is midnight itself, so the date must
    // move on to January 2.
    TDateTime almost = EncodeDate(2001, 1, 1) + (MSecsPerDay - 0.2) / MSecsPerDay;
    int y, m, d, h, n, s, z;
    DecodeDateTime(almost, y, m, d, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(2001, 1, 2));
    EXPECT_EQ(h + n + s + z, 0);
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
    EXPECT_EQ(QTime(h, n, s, z), QTime(23, 59, 59, 999));
}

TEST(DateTime, EncodeRejectsDaysAndTimesThatDoNotExist)
{
    // The 7 is a marker: a refused date or time must leave the output argument untouched.
    TDateTime value = 7;
    EXPECT_FALSE(TryEncodeDate(2001, 2, 29, value));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
    EXPECT_FALSE(TryEncodeTime(1, 60, 0, 0, value));
    EXPECT_EQ(value, 7);
    EXPECT_THROW(EncodeDate(2001, 13, 1), Exception);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), Exception);
}

TEST(DateTime, CalendarHelpers)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(2000, 12, 31)), 1); // a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2001, 1, 6)), 7);   // a Saturday
    // January 31 plus one month is cut to February 28, and the half day is kept.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2001, 1, 31) + 0.5, 1), EncodeDate(2001, 2, 28) + 0.5);
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2001, 3, 15), -14), EncodeDate(2000, 1, 15));
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_FALSE(IsLeapYear(1900));
}

TEST(DateTime, ClockCanBeReplaced)
{
    SetNowOverride([] { return EncodeDate(2010, 5, 6) + EncodeTime(7, 8, 9, 0); });
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2010, 5, 6) + EncodeTime(7, 8, 9, 0));
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2010, 5, 6));
    EXPECT_NEAR(Time(), EncodeTime(7, 8, 9, 0), 1e-9);
    // The checks above are EXPECT, which do not leave the test on failure, so this reset is
    // reached and later tests get the real clock.
    SetNowOverride(nullptr);
    EXPECT_NEAR(Now(), DateTimeFromQDateTime(QDateTime::currentDateTime()), 1.0 / SecsPerDay * 5);
}

TEST(DateTime, CalendarAgreesWithQtOnEveryDayOfTheYears1To9999)
{
    const qint64 first = QDate(1, 1, 1).toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    const qint64 last = QDate(9999, 12, 31).toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    int wrong = 0;
    // Goes two days past each end, where encoding must fail but decoding must still agree with
    // QDate, and stops after five wrong days to keep the output short.
    for (qint64 day = first - 2; day <= last + 2 && wrong < 5; ++day) {
        const QDate qt = QDate(1899, 12, 30).addDays(day);
        int y = 0, m = 0, d = 0;
        // Decoded at noon and just before midnight (the fraction is not the day).
        DecodeDate(double(day) + (day < 0 ? -0.5 : 0.5), y, m, d);
        // Qt counts Monday as 1 and Sunday as 7; the remainder plus 1 turns Sunday into 1 and
        // Saturday into 7.
        const bool ok = QDate(y, m, d) == qt && DayOfWeek(double(day)) == qt.dayOfWeek() % 7 + 1;
        TDateTime encoded = -1e9;
        const bool inRange = day >= first && day <= last;
        const bool encodes = TryEncodeDate(qt.year(), qt.month(), qt.day(), encoded);
        if (!ok || encodes != inRange || (inRange && encoded != double(day))) {
            ADD_FAILURE() << "day " << day << ": " << y << "-" << m << "-" << d << " against "
                          << qt.toString(Qt::ISODate).toStdString();
            ++wrong;
        }
    }
    // Days that do not exist are refused, as QDate refuses them.
    for (auto [y, m, d] : {std::tuple{1900, 2, 29}, {2000, 2, 30}, {2023, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}}) {
        TDateTime v = 0;
        EXPECT_FALSE(TryEncodeDate(y, m, d, v)) << y << "-" << m << "-" << d;
    }
    TDateTime leap = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, leap));
    EXPECT_EQ(leap, EncodeDate(2000, 3, 1) - 1);
}
