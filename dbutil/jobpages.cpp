// The backup and the compact and repair pages of the utility's window: the backup directory
// with its day suffix, and the pages' jobs (backupjob.h, compactjob.h) run with the pages'
// settings, which are then kept in the system INI file with the date of the last run that
// completed.
#include "dbutil/backupform.h"

#include "data/inimemo.h"
#include "data/pathroutines.h"
#include "dbutil/backupjob.h"
#include "dbutil/compactjob.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

std::function<QString(const QString& Start)> TBackupForm::BrowseDirectoryHook;

namespace {

const QString AdminSection = QStringLiteral("Database Admin");

QString WithSlash(const QString& Directory)
{
    return Directory.endsWith(QLatin1Char('/')) ? Directory : Directory + QLatin1Char('/');
}

} // namespace

QString TBackupForm::GetBaseBackupDir() const
{
    return TBackupJob::StripDaySuffix(PathEdit->text());
}

void TBackupForm::SetBackupDir()
{
    const QString directory = TBackupJob::DailyDirectory(PathEdit->text(), BackupDaysBox->isChecked(), Now());
    // Paths are shown as they are: their case is the path used.
    if (PathEdit->text() != directory)
        PathEdit->setText(directory);
}

void TBackupForm::CheckBackupPath()
{
    QString path = PathEdit->text();
    if (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    // A backup never goes into the server directory itself.
    if (!path.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(m_host->Paths().ServerPath))
        path += QStringLiteral("/Backup");
    if (PathEdit->text() != path)
        PathEdit->setText(path);
}

void TBackupForm::BrowseDestClick()
{
    PathEdit->setFocus();
    SetBackupDir();
    // The day suffix is off while browsing: SetBackupDir put it back only when ticked.
    const QString start = GetBaseBackupDir();
    QString chosen;
    if (BrowseDirectoryHook)
        chosen = BrowseDirectoryHook(start);
    else
        chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Select the destinition direcory for the backup. "),
                                                   start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        PathEdit->setText(RemoveTrailingBackslash(chosen));
    SetBackupDir();
}

void TBackupForm::DoBackup()
{
    // Today's directory first: the field-definition file goes where the tables go.
    SetBackupDir();
    TBackupJob job(*m_jobs);
    const bool completed = job.Run(WithSlash(PathEdit->text()));

    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("DailyBackup"), BackupDaysBox->isChecked());
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("HaltOnError"), HaltOnErrorBox->isChecked());
    m_host->SystemIni()->WriteString(AdminSection, QStringLiteral("BackupPath"), GetBaseBackupDir());
    if (completed) {
        const TDateTime now = Now();
        LastBackupEdit->setText(FormatDateTime(QStringLiteral("c"), now));
        m_host->SystemIni()->WriteFloat(AdminSection, QStringLiteral("LastBackup"), now);
    }
}

void TBackupForm::DoPack()
{
    const bool compact = CompactCheck->isChecked();
    TCompactJob job(*m_jobs);
    const bool completed = job.Run(DoitButton->text(), compact);
    if (job.Refused())
        return;
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("HaltOnError"), HaltOnErrorBox->isChecked());
    if (completed && compact) {
        const TDateTime now = Now();
        LastCompactEdit->setText(FormatDateTime(QStringLiteral("c"), now));
        m_host->SystemIni()->WriteFloat(AdminSection, QStringLiteral("LastCompact"), now);
    }
}
