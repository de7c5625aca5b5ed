// The backup reminder: its decisions as tables over real registry and system INI values
// (LastBackup a day number written with "."), the box's texts and buttons, and the
// utility started as a real process from "Backup".
#include "app/main/backupreminder.h"

#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/datetime.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a new server directory, its own system INI path and a cleared
// interval, so the reminder code reads really stored values. A test sets the two inputs with
// SetInterval and WriteLastBackup, then either counts boxes through RemindersShown or queues a
// dialog handler and opens the box itself. The handler has to be queued before the box opens,
// because it acts in the user's place.
class BackupReminderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir(QStringLiteral("server"));
        StartupValues.ServerDir = server;
        StartupValues.SystemIniFile = QDir(server).filePath(QStringLiteral("VeskSys.ini"));
        StartupValues.UseSQL = false;
        // Clears an interval left by an earlier test, so the default of 1 day applies until
        // SetInterval is called.
        registry.WriteString(QStringLiteral("Database Admin"), QStringLiteral("Reminder"), QString());
    }
    void TearDown() override { TDialogSeam::Reset(); }

    void WriteLastBackup(const QString& text)
    {
        QFile file(StartupValues.SystemIniFile);
        // A fatal assertion leaves just this helper; the calling test carries on after a failed
        // open.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Null and empty differ: null leaves an empty file without the section, while "" writes
        // the LastBackup key with nothing after the equals sign.
        if (!text.isNull())
            file.write(("[Database Admin]\r\nLastBackup=" + text + "\r\n").toUtf8());
    }
    // QString::number ignores the default locale, so the "." survives the German setting. Six
    // decimals of a day are about 0.09 seconds.
    static QString DayNumber(double daysAgo) { return QString::number(Now() - daysAgo, 'f', 6); }
    void SetInterval(const QString& text)
    {
        registry.WriteString(QStringLiteral("Database Admin"), QStringLiteral("Reminder"), text);
    }
    int RemindersShown()
    {
        int shown = 0;
        TDialogSeam::QueueDialogHandler([&](QDialog&) {
            ++shown;
            return int(QDialog::Rejected);
        });
        CheckBackupReminder();
        // With no box the handler is still queued and refers to the local counter, so it has to go
        // before this returns; it would also answer the next test's box.
        if (!shown)
            TDialogSeam::Reset();
        return shown;
    }

    // Members are built before SetUp and destroyed after TearDown in reverse order, so registry
    // and server go before these scopes over the program's globals.
    vesktest::ValueScope<TStartupValues> values{StartupValues};
    vesktest::ValueScope<TIniMemo*> ini{SystemIniMemo, nullptr};
    vesktest::ValueScope<TRegIniFile*> reg{RegistrySettings, nullptr};
    TRegIniFile registry;
    QString server;
};

} // namespace

TEST_F(BackupReminderTest, AgeOfTheLastBackupFromTheSystemIni)
{
    struct Case
    {
        QString stored; // null: no [Database Admin] at all
        int days;
    };
    // Ages are whole days rounded down, and -1 means no usable date. The closest row, 2.9, is 0.1
    // day (2.4 hours) short of the next whole day, so the test's own running time cannot tip it.
    const QList<Case> cases = {
        {QString(), -1},
        {QStringLiteral(""), -1},
        {QStringLiteral("0"), -1},
        {DayNumber(0.2), 0},
        {DayNumber(2.9), 2},
        {DayNumber(3.1), 3},
        {QStringLiteral("not a date"), -1},
    };
    // The day number is written with "." whatever the desktop's number format.
    QLocale::setDefault(QLocale(QLocale::German));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        WriteLastBackup(c.stored);
        EXPECT_EQ(LastBackupAge(), c.days);
    }
    // The default locale is shared by the whole process, so later tests would otherwise run with
    // German formats.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(DaysSince(0), -1);
}

TEST_F(BackupReminderTest, ReminderDecisions)
{
    struct Case
    {
        QString interval; // registry text; empty: not stored (1)
        double daysAgo;   // < 0: no backup recorded
        int reminders;
    };
    // The box is due once the whole-day age reaches the interval: 3.5 days gives 3, which meets 3,
    // while 2.5 gives 2 and does not. An unknown age counts as due unless the interval is 0 or
    // unreadable.
    const QList<Case> cases = {
        {QString(), -1, 1},                  // default every day, no backup: shown
        {QStringLiteral("1"), 0.3, 0},       // every day, backup made today: 0 < 1
        {QStringLiteral("1"), 1.2, 1},
        {QStringLiteral("3"), 2.5, 0},
        {QStringLiteral("3"), 3.5, 1},
        {QStringLiteral("0"), -1, 0},        // never
        {QStringLiteral("junk"), -1, 0},     // a value that cannot be read reminds never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.interval + QStringLiteral(" / ") + QString::number(c.daysAgo)).toStdString());
        SetInterval(c.interval);
        WriteLastBackup(c.daysAgo < 0 ? QString() : DayNumber(c.daysAgo));
        EXPECT_EQ(RemindersShown(), c.reminders);
    }
    // Nothing in SQL mode.
    StartupValues.UseSQL = true;
    // The same situation as the table's first row, which did show the box, so the SQL flag alone
    // accounts for the 0.
    SetInterval(QStringLiteral("1"));
    WriteLastBackup(QString());
    EXPECT_EQ(RemindersShown(), 0);
}

TEST_F(BackupReminderTest, BoxTextsButtonsAndTheUtility)
{
    const QString programDir = vesktest::newTempDir(QStringLiteral("program"));
    ASSERT_TRUE(QFile::copy(vesktest::helperProgram(QStringLiteral("controls"), QStringLiteral("veskadm_standin")),
                            QDir(programDir).filePath(QStringLiteral("VeskAdm"))));
    StartupValues.ProgramDir = programDir;
    SetInterval(QStringLiteral("2"));
    WriteLastBackup(QString());
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");

    // Cancel stores nothing.
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& box = static_cast<TBackReminder&>(dialog);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Backup Reminder!"));
        EXPECT_EQ(box.AgeLabel->text(), QStringLiteral("The last backup date cannot be determined."));
        // The list index is the interval in days, with 0 for never, so the stored 2 selects entry
        // 2.
        EXPECT_EQ(box.IntervalCombo->currentIndex(), 2);
        EXPECT_EQ(box.IntervalCombo->itemText(0), QStringLiteral("Never!"));
        EXPECT_EQ(box.IntervalCombo->itemText(5), QStringLiteral("After 5 Days"));
        box.show();
        QApplication::processEvents();
        vesktest::KeepPicture(box.grab().toImage(), QStringLiteral("backupreminder-unknown-%1.png").arg(scale));
        // Moves the choice away from the stored 2, so that Cancel has a change to discard.
        box.IntervalCombo->setCurrentIndex(4);
        box.CancelButton->click();
        return box.result();
    });
    ShowBackupReminder();
    EXPECT_EQ(ReminderInterval(), 2);

    // OK stores the interval and starts nothing.
    WriteLastBackup(DayNumber(4.5));
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& box = static_cast<TBackReminder&>(dialog);
        EXPECT_EQ(box.AgeLabel->text(), QStringLiteral("Backup is 4 day(s) old."));
        box.show();
        QApplication::processEvents();
        vesktest::KeepPicture(box.grab().toImage(), QStringLiteral("backupreminder-old-%1.png").arg(scale));
        box.IntervalCombo->setCurrentIndex(5);
        box.OKButton->click();
        return box.result();
    });
    ShowBackupReminder();
    EXPECT_EQ(ReminderInterval(), 5);

    // Backup stores the interval and starts the utility on page 1.
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        auto& box = static_cast<TBackReminder&>(dialog);
        box.IntervalCombo->setCurrentIndex(1);
        box.BackupButton->click();
        return box.result();
    });
    ShowBackupReminder();
    EXPECT_EQ(ReminderInterval(), 1);
    const QString run = QDir(server).filePath(QStringLiteral("utility-run.txt"));
    // The utility is a separate process, so its output file is polled every 20 ms for up to 20
    // seconds.
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(run) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(run);
    // After a timeout the file is missing and the test stops here.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The recorded run must list /T and then 1 as separate arguments, with the working directory
    // line straight after, so a third argument would fail.
    EXPECT_TRUE(text.contains(QStringLiteral("arg:/T\narg:1\ncwd:"))) << text.toStdString();
}
