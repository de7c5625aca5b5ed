/*
 * Checks a weekly or daily shutdown window: whether a given moment falls inside it, how long it
 * lasts, how its parts read as text, and how it loads from an ini section. Window builds a
 * schedule and Moment a point in a fixed week; InWindowAt replaces the clock with that moment
 * before it asks IsInShutdownWindow, which takes no time argument of its own. The clock
 * replacement is global state, so TearDown clears it after each test. US formats hold for the
 * whole fixture because the expected texts and one parsed date depend on them.
 */
#include "services/shutdownschedule.h"

#include "data/inimemo.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "fixedlocale.h"
#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString AdminSection = QStringLiteral("Database Admin");

// 2024-01-01 is a Monday; the days of that week by the schedule's numbering.
TDateTime Moment(int dayOfWeek, int hour, int minute)
{
    // dayOfWeek 1 Sunday .. 7 Saturday; Sunday 2023-12-31 starts the week.
    return EncodeDate(2023, 12, 31) + (dayOfWeek - 1) + EncodeTime(hour, minute, 0, 0);
}

// Builds an active schedule from the day, the disable time and the enable time. Day 0 means every
// day, 1 to 7 are Sunday to Saturday. The remaining fields keep their initial values.
TShutdownSchedule Window(int day, int dh, int dm, int eh, int em)
{
    TShutdownSchedule s;
    s.Active = true;
    s.DisableDay = day;
    s.DisableHour = dh;
    s.DisableMin = dm;
    s.EnableHour = eh;
    s.EnableMin = em;
    return s;
}

class ShutdownSchedule : public ::testing::Test
{
protected:
    // An empty function removes the replaced clock. Without this the last moment set by a test
    // would stay "now" for whatever runs next in the process.
    void TearDown() override { SetNowOverride({}); }
    static bool InWindowAt(const TShutdownSchedule& s, TDateTime moment)
    {
        // The lambda holds its own copy of the moment, so it stays valid after this call returns;
        // the replacement remains in force until the next call or TearDown.
        SetNowOverride([moment] { return moment; });
        return IsInShutdownWindow(s);
    }

private:
    vesktest::USFormatScope m_usFormats;
};

// Starts at 1 to match both Moment and DisableDay, which leaves 0 free for every day.
enum { Sun = 1, Mon, Tue, Wed, Thu, Fri, Sat };

} // namespace

TEST_F(ShutdownSchedule, WindowTest)
{
    struct Case {
        const char* what;
        TShutdownSchedule schedule;
        int day, hour, minute;
        bool expected;
    };
    // The start belongs to the window and the end does not: 23:00 is inside, 2:00 is outside. With
    // an enable time earlier than the disable time, the window crosses midnight.
    const TShutdownSchedule nightly = Window(0, 23, 0, 2, 0);
    // The day names the evening on which the window opens. Tuesday 1:00 is therefore inside, as
    // the tail of Monday's window, while Monday 1:00 is outside because it would belong to
    // Sunday's.
    const TShutdownSchedule mondayNight = Window(Mon, 23, 0, 2, 0);
    const TShutdownSchedule mondayDay = Window(Mon, 9, 0, 17, 30);
    // The day before Sunday (1) must wrap to Saturday (7), otherwise Sunday 0:59 would be missed.
    const TShutdownSchedule saturdayNight = Window(Sat, 22, 15, 1, 0);
    TShutdownSchedule inactive = nightly;
    inactive.Active = false;
    TShutdownSchedule negative = nightly;
    // Differs from nightly only in this minute, so the false result at Wednesday 23:30, where
    // nightly gives true, comes from the negative value alone.
    negative.EnableMin = -1;

    // Equal disable and enable times make an empty window, not one of 24 hours. Day 9 is tested at
    // 12:00, well within its hours, so that only the day can exclude it.
    const Case cases[] = {
        {"every day, evening", nightly, Wed, 23, 30, true},
        {"every day, at the start", nightly, Wed, 23, 0, true},
        {"every day, before the end", nightly, Thu, 1, 59, true},
        {"every day, at the end", nightly, Thu, 2, 0, false},
        {"every day, before the start", nightly, Thu, 22, 59, false},
        {"every day, midday", nightly, Thu, 12, 0, false},
        {"Monday night, Monday evening", mondayNight, Mon, 23, 30, true},
        {"Monday night, Tuesday morning", mondayNight, Tue, 1, 0, true},
        {"Monday night, Tuesday at the end", mondayNight, Tue, 2, 0, false},
        {"Monday night, Monday morning", mondayNight, Mon, 1, 0, false},
        {"Monday night, Tuesday evening", mondayNight, Tue, 23, 30, false},
        {"Monday night, Sunday evening", mondayNight, Sun, 23, 30, false},
        {"Saturday night runs into Sunday", saturdayNight, Sun, 0, 59, true},
        {"Saturday night, Saturday morning", saturdayNight, Sat, 0, 30, false},
        {"Saturday night, start", saturdayNight, Sat, 22, 15, true},
        {"Saturday night, just before", saturdayNight, Sat, 22, 14, false},
        {"Monday day, start", mondayDay, Mon, 9, 0, true},
        {"Monday day, before the end", mondayDay, Mon, 17, 29, true},
        {"Monday day, end", mondayDay, Mon, 17, 30, false},
        {"Monday day, on Tuesday", mondayDay, Tue, 10, 0, false},
        {"equal times", Window(0, 1, 0, 1, 0), Mon, 1, 0, false},
        {"equal times, other hour", Window(0, 1, 0, 1, 0), Mon, 0, 30, false},
        {"inactive", inactive, Wed, 23, 30, false},
        {"negative minute", negative, Wed, 23, 30, false},
        {"day out of range", Window(9, 0, 0, 23, 0), Wed, 12, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InWindowAt(c.schedule, Moment(c.day, c.hour, c.minute)), c.expected) << c.what;

    // Seconds count: a moment half a minute before the enable time is still inside.
    EXPECT_TRUE(InWindowAt(nightly, Moment(Thu, 1, 59) + EncodeTime(0, 0, 30, 0)));
}

TEST_F(ShutdownSchedule, WindowLengthAndTimes)
{
    struct Case {
        int dh, dm, eh, em;
        const char* expected;
    };
    // An end at or past midnight counts into the next day: 22:45 to 0:00 is 1440 - 1365 = 75
    // minutes, shown as 1 hour and 15 minutes. Only the hour has a singular form, hence "1
    // minutes".
    const Case cases[] = {
        {23, 0, 2, 0, "3 hours and 0 minutes"},
        {1, 0, 1, 0, "0 hours and 0 minutes"},
        {1, 0, 2, 30, "1 hour and 30 minutes"},
        {22, 45, 0, 0, "1 hour and 15 minutes"},
        {0, 0, 23, 59, "23 hours and 59 minutes"},
        {2, 0, 1, 59, "23 hours and 59 minutes"},
        {8, 0, 8, 1, "0 hours and 1 minutes"},
    };
    for (const Case& c : cases) {
        const TShutdownSchedule s = Window(0, c.dh, c.dm, c.eh, c.em);
        EXPECT_EQ(FormatShutdownWindowLength(s), QString::fromUtf8(c.expected)) << c.dh << ":" << c.dm;
    }

    const TShutdownSchedule s = Window(0, 23, 30, 2, 15);
    // Times are fractions of a day, so 23:30 is 23.5 / 24, about 0.979.
    EXPECT_DOUBLE_EQ(s.DisableTime(), EncodeTime(23, 30, 0, 0));
    EXPECT_DOUBLE_EQ(s.EnableTime(), EncodeTime(2, 15, 0, 0));
}

TEST_F(ShutdownSchedule, Texts)
{
    EXPECT_EQ(GetDisableDayText(0), QStringLiteral("Every Day"));
    EXPECT_EQ(GetDisableDayText(1), QStringLiteral("Sunday"));
    EXPECT_EQ(GetDisableDayText(2), QStringLiteral("Monday"));
    EXPECT_EQ(GetDisableDayText(7), QStringLiteral("Saturday"));
    // Numbers outside 0 to 7 give an empty text and no exception, unlike the hour 24 below.
    EXPECT_EQ(GetDisableDayText(8), QString());
    EXPECT_EQ(GetDisableDayText(-1), QString());

    EXPECT_EQ(FormatHourMinute(13, 5), QStringLiteral("1:05 PM"));
    EXPECT_EQ(FormatHourMinute(0, 30), QStringLiteral("12:30 AM"));
    EXPECT_EQ(FormatHourMinute(12, 0), QStringLiteral("12:00 PM"));
    EXPECT_THROW(FormatHourMinute(24, 0), Exception);

    const TDateTime afternoon = EncodeDate(2024, 1, 2) + EncodeTime(15, 4, 0, 0);
    // The flag drops the seconds. A value with no time part shows the date alone, even with the
    // flag off.
    EXPECT_EQ(FormatDateTimeText(true, afternoon), QStringLiteral("1/2/2024 3:04 PM"));
    EXPECT_EQ(FormatDateTimeText(false, afternoon), QStringLiteral("1/2/2024 3:04:00 PM"));
    EXPECT_EQ(FormatDateTimeText(false, EncodeDate(2024, 1, 2)), QStringLiteral("1/2/2024"));
    // The trailing space is part of the result.
    EXPECT_EQ(FormatDateText(afternoon), QStringLiteral("1/2/2024 "));
}

TEST_F(ShutdownSchedule, ReadFromIniFile)
{
    const QString file = vesktest::newTempDir() + QStringLiteral("/VeskSys.ini");
    // The path does not exist yet, and constructing the reader accepts that; only the read fails.
    // The same reader serves every read below, so it has to pick up changes made to the file in
    // between.
    TIniMemo reader(file);
    TShutdownSchedule s;

    // A missing file is the reader's error.
    EXPECT_THROW(ReadShutdownSchedule(s, reader, AdminSection), Exception);

    // A file without the section gives the defaults.
    {
        QFile empty(file);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // Values other than the defaults, to show that a read overwrites the fields when their keys
    // are absent.
    s.Active = true;
    s.DisableHour = 7;
    ReadShutdownSchedule(s, reader, AdminSection);
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(s.DisableDay, 0);
    EXPECT_EQ(s.DisableHour, 1);
    EXPECT_EQ(s.DisableMin, 0);
    EXPECT_EQ(s.EnableHour, 2);
    EXPECT_EQ(s.EnableMin, 0);
    EXPECT_FALSE(s.ShutDown);
    EXPECT_EQ(s.ShutDownTime, 0);

    // Another program writes the keys; the next read sees them.
    {
        TIniMemo writer(file);
        // A nonzero number other than 1 still reads as active.
        writer.WriteInteger(AdminSection, QStringLiteral("ShutdownActive"), 5);
        writer.WriteInteger(AdminSection, QStringLiteral("DisableDay"), 3);
        writer.WriteInteger(AdminSection, QStringLiteral("DisableHour"), 22);
        writer.WriteInteger(AdminSection, QStringLiteral("DisableMin"), 45);
        writer.WriteInteger(AdminSection, QStringLiteral("EnableHour"), 4);
        writer.WriteInteger(AdminSection, QStringLiteral("EnableMin"), 15);
        writer.WriteString(AdminSection, QStringLiteral("ShutDown"), QStringLiteral("1"));
        // A plain number is taken as a date-time directly: day 45292 is 2024-01-01 and .75 is
        // 18:00.
        writer.WriteString(AdminSection, QStringLiteral("ShutDownTime"), QStringLiteral("45292.75"));
    }
    ReadShutdownSchedule(s, reader, AdminSection);
    EXPECT_TRUE(s.Active);
    EXPECT_EQ(s.DisableDay, 3);
    EXPECT_EQ(s.DisableHour, 22);
    EXPECT_EQ(s.DisableMin, 45);
    EXPECT_EQ(s.EnableHour, 4);
    EXPECT_EQ(s.EnableMin, 15);
    EXPECT_TRUE(s.ShutDown);
    EXPECT_DOUBLE_EQ(s.ShutDownTime, 45292.75);

    // Out-of-range values follow the range rules; a date text is read as a date-time.
    {
        TIniMemo writer(file);
        writer.WriteInteger(AdminSection, QStringLiteral("ShutdownActive"), 0);
        writer.WriteInteger(AdminSection, QStringLiteral("DisableHour"), -1);
        writer.WriteInteger(AdminSection, QStringLiteral("DisableMin"), 75);
        // A missing hour and an invalid one end differently: without the key EnableHour becomes 2,
        // with 30 it becomes 1. Invalid minutes, 75 and 60 here, become 0.
        writer.WriteInteger(AdminSection, QStringLiteral("EnableHour"), 30);
        writer.WriteInteger(AdminSection, QStringLiteral("EnableMin"), 60);
        writer.WriteString(AdminSection, QStringLiteral("ShutDown"), QStringLiteral("yes"));
        writer.WriteString(AdminSection, QStringLiteral("ShutDownTime"), QStringLiteral("1/2/2024 3:30:00 PM"));
    }
    ReadShutdownSchedule(s, reader, AdminSection);
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(s.DisableHour, 1);
    EXPECT_EQ(s.DisableMin, 0);
    EXPECT_EQ(s.EnableHour, 1);   // not the default 2
    EXPECT_EQ(s.EnableMin, 0);
    EXPECT_FALSE(s.ShutDown);     // no integer: the default
    EXPECT_DOUBLE_EQ(s.ShutDownTime, EncodeDate(2024, 1, 2) + EncodeTime(15, 30, 0, 0));
}
