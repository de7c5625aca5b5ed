// The administrator's shutdown schedule: the keys the database utility writes into
// [Database Admin] of the shared system INI file, read back by every running main
// program on its timer, the test whether the present moment lies in the disable window,
// and the texts both programs use to describe a schedule.
#pragma once

#include "platform/core/datetime.h"

#include <QString>

class TIniMemo;

// One schedule as read from the INI file. A window whose enable time is earlier than its
// disable time runs through midnight.
struct TShutdownSchedule
{
    bool Active = false;           // ShutdownActive: the daily/weekly window is in force
    int DisableDay = 0;            // DisableDay: 0 every day, 1 Sunday .. 7 Saturday
    int DisableHour = 1;           // DisableHour
    int DisableMin = 0;            // DisableMin
    int EnableHour = 2;            // EnableHour
    int EnableMin = 0;             // EnableMin
    bool ShutDown = false;         // ShutDown: a manual shutdown is in force
    TDateTime ShutDownTime = 0;    // ShutDownTime: when the manual shutdown was ordered

    // The two times of day made of the hours and minutes above (seconds 0), as
    // fractions of a day; not range-checked.
    TDateTime DisableTime() const;
    TDateTime EnableTime() const;
};

// Makes IniFile see the latest writes of other programs (TIniMemo::Refresh), then fills
// Schedule from Section: booleans read as integers (non-zero true), missing keys take
// the defaults above; an hour outside 0..23 becomes 1 (EnableHour too), a minute outside
// 0..59 becomes 0; ShutDownTime is read as a date-time or a number (0 when neither).
// Errors of reading the file propagate.
void ReadShutdownSchedule(TShutdownSchedule& Schedule, TIniMemo& IniFile, const QString& Section);

// True when the schedule is active and the present moment (Now()) lies in its window:
// from the disable time (included) to the enable time (excluded). With a disable day
// the window starts on that weekday; a window through midnight then ends on the next
// day ("Monday 23:00 to 2:00" holds from Monday 23:00 to Tuesday 2:00). Equal times, or
// a negative hour or minute, never hold.
bool IsInShutdownWindow(const TShutdownSchedule& Schedule);

// "Every Day" for 0; the long weekday name of the program's settings for 1 (Sunday) to
// 7 (Saturday); empty for any other number.
QString GetDisableDayText(int Day);

// The time of day formatted "h:mm ampm" ("1:05 PM"). Raises Exception for an hour or
// minute out of range.
QString FormatHourMinute(int Hour, int Minute);

// WithTime: the date formatted "c " followed by the time formatted "t"; otherwise the
// value formatted "c" (short date, plus the long time when the time is not 00:00:00).
QString FormatDateTimeText(bool WithTime, TDateTime Value);

// The date of Value formatted "c " (the short date and one blank).
QString FormatDateText(TDateTime Value);

// The length of the disable window as "<h> hour[s] and <m> minutes" ("s" unless the
// hours are 1). A window through midnight counts to the next day's enable time; equal
// times read "0 hours and 0 minutes".
QString FormatShutdownWindowLength(const TShutdownSchedule& Schedule);
