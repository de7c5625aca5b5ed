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
    EXPECT_EQ(DateTimeFromQDateTime(QDateTime()), 0);
    EXPECT_EQ(DateTimeFromQDate(QDate()), 0);
}

TEST(DateTime, ValuesBeforeDayZeroKeepTheFractionAsTimeOfDay)
{
    // -1.25 is 1899-12-29 06:00, not 1899-12-28 18:00.
    EXPECT_EQ(QDateTimeFromDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTime, DecodeRoundsToTheMillisecondAndCarriesMidnight)
{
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
    SetNowOverride(nullptr);
    EXPECT_NEAR(Now(), DateTimeFromQDateTime(QDateTime::currentDateTime()), 1.0 / SecsPerDay * 5);
}
