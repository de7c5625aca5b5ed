/*
 * Finds out how old the last backup of the local database is and, when it is old enough, asks the
 * user to make a new one. CheckBackupReminder takes the interval from the registry and the age
 * from the system INI, lets BackupReminderDue compare them, and opens TBackReminder only outside
 * SQL mode. The box stores the chosen interval itself; ShowBackupReminder looks at its result code
 * alone to decide whether the database utility starts. A negative age means "unknown" all along
 * this path and counts as due unless the interval is 0.
 */
#include "app/main/backupreminder.h"

#include "controls/shell/databaseutility.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
const QString kAdminSection = QStringLiteral("Database Admin");
const QString kReminder = QStringLiteral("Reminder");

TRegIniFile& Registry()
{
    // Serves while RegistrySettings is null; being static, it stays valid after the reference is
    // returned.
    static TRegIniFile fallback;
    return RegistrySettings ? *RegistrySettings : fallback;
}
} // namespace

int DaysSince(TDateTime Date)
{
    // Non-finite values have to leave here, because converting them to int below would be
    // undefined.
    if (Date == 0 || !std::isfinite(Date))
        return -1;
    // Cuts toward zero: a backup 1.9 days old gives 1, a date half a day ahead gives 0, and one
    // 1.5 days ahead gives -1, which callers read as unknown.
    return int(std::trunc(Now() - Date));
}

int LastBackupAge()
{
    TIniMemo own(StartupValues.SystemIniFile);
    TIniMemo* ini = SystemIniMemo ? SystemIniMemo : &own;
    // The shared memo may have been read before the utility wrote a newer LastBackup, so it is
    // read again first.
    ini->Refresh();
    const QString text = ini->ReadString(kAdminSection, QStringLiteral("LastBackup"), QString()).trimmed();
    if (text.isEmpty())
        return -1;
    // The utility writes the day number with "." whatever the desktop's format.
    bool ok = false;
    const double day = QLocale::c().toDouble(text, &ok);
    return ok ? DaysSince(day) : -1;
}

int ReminderInterval()
{
    const QString text = Registry().ReadString(kAdminSection, kReminder, QString()).trimmed();
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const int interval = text.toInt(&ok);
    return ok ? interval : 0;
}

bool BackupReminderDue(int Interval, int Days)
{
    // With interval 2 the ages 0 and 1 are not due, while 2 and -1 are. A negative interval passes
    // ReminderInterval unchanged and makes every age due.
    return Interval != 0 && (Days < 0 || Days >= Interval);
}

void CheckBackupReminder()
{
    if (StartupValues.UseSQL)
        return;
    if (BackupReminderDue(ReminderInterval(), LastBackupAge()))
        ShowBackupReminder();
}

QString TBackReminder::AgeText(int Days)
{
    if (Days < 0)
        return QStringLiteral("The last backup date cannot be determined.");
    return QStringLiteral("Backup is ") + QString::number(Days) + QStringLiteral(" day(s) old.");
}

TBackReminder::TBackReminder(int Days, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("BackReminder"));
    setWindowTitle(QStringLiteral("Backup Reminder!"));

    RemindLabel = new QLabel(QStringLiteral("Remind Me to Backup:"), this);
    IntervalCombo = new QComboBox(this);
    IntervalCombo->setObjectName(QStringLiteral("IntervalCombo"));
    IntervalCombo->addItems({QStringLiteral("Never!"), QStringLiteral("Every Day"), QStringLiteral("After 2 Days"),
                             QStringLiteral("After 3 Days"), QStringLiteral("After 4 Days"), QStringLiteral("After 5 Days")});
    const int interval = ReminderInterval();
    // The combo index is the interval in days, so the entries must keep their order. A stored 7 or
    // -1 has no entry and shows as "Never!".
    IntervalCombo->setCurrentIndex(interval >= 0 && interval < IntervalCombo->count() ? interval : 0);
    RemindLabel->setBuddy(IntervalCombo);
    AgeLabel = new QLabel(AgeText(Days), this);
    AgeLabel->setObjectName(QStringLiteral("AgeLabel"));
    QFont bold = AgeLabel->font();
    bold.setBold(true);
    AgeLabel->setFont(bold);
    QuestionLabel = new QLabel(QStringLiteral("Would you like to backup the database now?"), this);

    BackupButton = new QPushButton(QStringLiteral("Backup"), this);
    BackupButton->setDefault(true);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto* interval_row = new QHBoxLayout;
    interval_row->addWidget(RemindLabel);
    interval_row->addWidget(IntervalCombo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {BackupButton, OKButton, CancelButton})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(interval_row);
    layout->addSpacing(8);
    layout->addWidget(AgeLabel);
    layout->addWidget(QuestionLabel);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto store = [this] { Registry().WriteInteger(kAdminSection, kReminder, IntervalCombo->currentIndex()); };
    connect(BackupButton, &QPushButton::clicked, this, [this, store] {
        store();
        // Accepted is 1, so this gives 2, a result that neither OK nor Cancel can return.
        done(QDialog::Accepted + 1);
    });
    connect(OKButton, &QPushButton::clicked, this, [this, store] {
        store();
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowBackupReminder()
{
    TBackReminder box(LastBackupAge());
    // Backup closes the box with its own result.
    if (TDialogSeam::ExecModal(box) == QDialog::Accepted + 1)
        RunDatabaseUtility(1, QString());
}
