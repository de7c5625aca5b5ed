// The backup reminder: when an administrator closes the main window and the last backup
// of the local database is older than the chosen interval (or unknown), a box offers to
// start the database utility. The interval is kept per desktop in the registry
// (Database Admin\Reminder: 0 never, 1 to 5 days); the date of the last backup is the
// system INI's [Database Admin] LastBackup, a day number counted from 1899-12-30 written
// with "." as decimal separator.
#pragma once

#include "platform/core/datetime.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TBackReminder : public QDialog
{
    Q_OBJECT
public:
    // Days: the age of the last backup, negative when it cannot be determined.
    explicit TBackReminder(int Days, QWidget* Parent = nullptr);

    QLabel* RemindLabel = nullptr;
    QComboBox* IntervalCombo = nullptr;
    QLabel* AgeLabel = nullptr;
    QLabel* QuestionLabel = nullptr;
    QPushButton* BackupButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The text of the age line for a number of days.
    static QString AgeText(int Days);
};

// Whole days from the date to now, the fraction cut off; -1 for date 0.
int DaysSince(TDateTime Date);
// The last backup's age in days by the system INI (read again); -1 when there is none or
// it cannot be read.
int LastBackupAge();
// The registry interval: 1 when none is stored, 0 (never) when the stored value is no
// number.
int ReminderInterval();
// The decision: a reminder is due for an interval and an age.
bool BackupReminderDue(int Interval, int Days);
// Called when the main window closes for users who may edit tables: nothing in SQL mode,
// else the reminder when it is due.
void CheckBackupReminder();
// The reminder box. "Backup" and "OK" store the chosen interval; "Backup" then starts the
// database utility on page 1; "Cancel" stores nothing.
void ShowBackupReminder();
