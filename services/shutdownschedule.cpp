/*
 * Keeps a shutdown window as hours and minutes and does its arithmetic in whole seconds since
 * midnight. ReadShutdownSchedule brings the hours and minutes into range, so the window test and
 * the formatting functions can work directly on a schedule it has filled. IsInShutdownWindow reads
 * the clock itself and stores nothing, so two calls with the same schedule may answer differently.
 */
#include "services/shutdownschedule.h"

#include "data/inimemo.h"
#include "platform/core/formatting.h"

namespace {

constexpr int SecondsPerDay = 24 * 60 * 60;

int SecondOfDay(int Hour, int Minute) { return Hour * 3600 + Minute * 60; }

int NowSecondOfDay()
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(Now(), hour, minute, second, msec);
    return hour * 3600 + minute * 60 + second;
}

} // namespace

TDateTime TShutdownSchedule::DisableTime() const
{
    // The division must be done in double: 1:30 is 5400 seconds, and 5400 / 86400.0 gives 0.0625
    // of a day, while integer division would give 0.
    return SecondOfDay(DisableHour, DisableMin) / double(SecondsPerDay);
}

TDateTime TShutdownSchedule::EnableTime() const
{
    return SecondOfDay(EnableHour, EnableMin) / double(SecondsPerDay);
}

void ReadShutdownSchedule(TShutdownSchedule& Schedule, TIniMemo& IniFile, const QString& Section)
{
    IniFile.Refresh();
    // The values go into a local copy that is assigned at the end, so an exception during reading
    // leaves the caller's schedule as it was.
    TShutdownSchedule s;
    s.Active = IniFile.ReadBool(Section, QStringLiteral("ShutdownActive"), false);
    s.DisableDay = IniFile.ReadInteger(Section, QStringLiteral("DisableDay"), 0);
    s.DisableHour = IniFile.ReadInteger(Section, QStringLiteral("DisableHour"), 1);
    s.DisableMin = IniFile.ReadInteger(Section, QStringLiteral("DisableMin"), 0);
    s.EnableHour = IniFile.ReadInteger(Section, QStringLiteral("EnableHour"), 2);
    s.EnableMin = IniFile.ReadInteger(Section, QStringLiteral("EnableMin"), 0);
    s.ShutDown = IniFile.ReadBool(Section, QStringLiteral("ShutDown"), false);
    s.ShutDownTime = IniFile.ReadDateTime(Section, QStringLiteral("ShutDownTime"), 0);

    // Both hours fall back to 1, as the utility has always read them.
    if (s.DisableHour < 0 || s.DisableHour > 23)
        s.DisableHour = 1;
    if (s.DisableMin < 0 || s.DisableMin > 59)
        s.DisableMin = 0;
    if (s.EnableHour < 0 || s.EnableHour > 23)
        s.EnableHour = 1;
    if (s.EnableMin < 0 || s.EnableMin > 59)
        s.EnableMin = 0;
    Schedule = s;
}

bool IsInShutdownWindow(const TShutdownSchedule& Schedule)
{
    if (!Schedule.Active)
        return false;
    if (Schedule.DisableHour < 0 || Schedule.DisableMin < 0 || Schedule.EnableHour < 0 || Schedule.EnableMin < 0)
        return false;

    const int disable = SecondOfDay(Schedule.DisableHour, Schedule.DisableMin);
    const int enable = SecondOfDay(Schedule.EnableHour, Schedule.EnableMin);
    if (enable == disable)
        return false;

    const int now = NowSecondOfDay();
    const int today = DayOfWeek(Now());
    // Days run from 1 to 7, so the day before day 1 (Sunday) is day 7.
    const int yesterday = today == 1 ? 7 : today - 1;
    const bool everyDay = Schedule.DisableDay == 0;

    if (enable > disable)
        return (everyDay || Schedule.DisableDay == today) && now >= disable && now < enable;

    // Through midnight: the evening part belongs to the scheduled day, the morning part
    // to the day after it.
    if (now >= disable)
        return everyDay || Schedule.DisableDay == today;
    // With day 2 and a window from 23:00 to 2:00, Tuesday 1:00 gives now 3600, below enable 7200;
    // today is 3 and yesterday 2, so the window holds.
    if (now < enable)
        return everyDay || Schedule.DisableDay == yesterday;
    return false;
}

QString GetDisableDayText(int Day)
{
    if (Day == 0)
        return QStringLiteral("Every Day");
    // The size test keeps the index below in range if the settings hold fewer than seven names;
    // day 1 is index 0.
    if (Day < 1 || Day > 7 || Day > FormatSettings.LongDayNames.size())
        return QString();
    return FormatSettings.LongDayNames.at(Day - 1);
}

QString FormatHourMinute(int Hour, int Minute)
{
    return FormatDateTime(QStringLiteral("h:mm ampm"), EncodeTime(Hour, Minute, 0, 0));
}

QString FormatDateTimeText(bool WithTime, TDateTime Value)
{
    if (!WithTime)
        return FormatDateTime(QStringLiteral("c"), Value);
    // Format c leaves out a time of 00:00:00, so date and time are formatted apart and midnight is
    // still printed.
    return FormatDateTime(QStringLiteral("c "), DateOf(Value)) + FormatDateTime(QStringLiteral("t"), Value);
}

QString FormatDateText(TDateTime Value)
{
    return FormatDateTime(QStringLiteral("c "), DateOf(Value));
}

QString FormatShutdownWindowLength(const TShutdownSchedule& Schedule)
{
    const int disable = SecondOfDay(Schedule.DisableHour, Schedule.DisableMin);
    const int enable = SecondOfDay(Schedule.EnableHour, Schedule.EnableMin);
    // From 23:00 to 2:00 this is (86399 - 82800) + 1 + 7200 = 10800 seconds, printed as 3 hours
    // and 0 minutes.
    int length = enable > disable ? enable - disable : (SecondsPerDay - 1 - disable) + 1 + enable;
    // Only the time of day of the length is printed: a full day reads as 0 hours.
    length = ((length % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    const int hours = length / 3600;
    const int minutes = (length % 3600) / 60;
    return QString::number(hours) + QStringLiteral(" hour") + (hours == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" and ") + QString::number(minutes) + QStringLiteral(" minutes");
}
