// The backup page's job: every database file copied with the engine's online backup into
// the backup directory, the field definitions of every table in "VeskDB.def" beside them.
#include "dbutil/backupform.h"

#include "controls/data/zorvcontrols.h"
#include "controls/veskcallback.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/schema/zorvtables.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

std::function<QString(const QString& Start)> TBackupForm::BrowseDirectoryHook;
int TBackupForm::BackupStepPages = 1024;

namespace {

const QString AdminSection = QStringLiteral("Database Admin");

QString WithSlash(const QString& Directory)
{
    return Directory.endsWith(QLatin1Char('/')) ? Directory : Directory + QLatin1Char('/');
}

} // namespace

QString TBackupForm::StripDaySuffix(const QString& Directory)
{
    // Only the last segment can be a day suffix: "Daytona/Day5" loses "Day5".
    QString directory = Directory;
    if (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const int slash = directory.lastIndexOf(QLatin1Char('/'));
    const QString last = directory.mid(slash + 1);
    if (slash < 0 || last.size() != 4 || !last.startsWith(QLatin1String("Day")))
        return Directory;
    return directory.left(slash);
}

QString TBackupForm::GetBaseBackupDir() const
{
    return StripDaySuffix(PathEdit->text());
}

QString TBackupForm::GetDaySuffix() const
{
    return QStringLiteral("/Day") + QString::number(DayOfWeek(Now()));
}

void TBackupForm::SetBackupDir()
{
    QString base = GetBaseBackupDir();
    if (!base.isEmpty()) {
        base = RemoveTrailingBackslash(base);
        if (BackupDaysBox->isChecked())
            base += GetDaySuffix();
    }
    // Paths are shown as they are: their case is the path used.
    if (PathEdit->text() != base)
        PathEdit->setText(base);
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

QString TBackupForm::GetBackupTableDir(const QString& BackupDir, bool Lookups) const
{
    if (m_host->Paths().DatabaseLevel >= 1)
        return BackupDir + QStringLiteral("Database");
    return BackupDir + (Lookups ? QStringLiteral("Lookups") : QStringLiteral("Log"));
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

TDatabase* TBackupForm::SourceDatabase(int Row) const
{
    const bool lookups = TableList->item(Row)->data(Qt::UserRole).toInt() == 1;
    return lookups && m_host->Paths().DatabaseLevel == 0 ? m_host->Databases().value(1) : m_host->Databases().value(0);
}

void TBackupForm::DoBackup()
{
    // Today's directory first: the field-definition file goes where the tables go.
    SetBackupDir();
    const QString backupDir = WithSlash(PathEdit->text());
    m_copied.clear();
    m_fieldDefs.reset();

    TUtilityJob job;
    job.Verb = QStringLiteral("Backup");
    job.StartingText = QStringLiteral("Starting Backup ");
    job.AbortedText = QStringLiteral("Backup Aborted");
    job.FailedText = QStringLiteral("Backup Failed");
    job.CompletedText = QStringLiteral("Backup Completed");
    job.SourceName = [this](int Row) {
        return SourceDatabase(Row)->DatabaseName() + QLatin1Char('/') + TableList->item(Row)->text();
    };
    job.DoTable = [this, backupDir](int Row) { BackupTable(Row, backupDir); };
    const bool completed = RunJob(job);
    CallBack->SetActive(false);
    TabSrc->Close();
    m_fieldDefs.reset();

    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("DailyBackup"), BackupDaysBox->isChecked());
    m_host->SystemIni()->WriteBool(AdminSection, QStringLiteral("HaltOnError"), HaltOnErrorBox->isChecked());
    m_host->SystemIni()->WriteString(AdminSection, QStringLiteral("BackupPath"), GetBaseBackupDir());
    if (completed) {
        const TDateTime now = Now();
        LastBackupEdit->setText(FormatDateTime(QStringLiteral("c"), now));
        m_host->SystemIni()->WriteFloat(AdminSection, QStringLiteral("LastBackup"), now);
    }
}

void TBackupForm::BackupTable(int Row, const QString& BackupDir)
{
    const bool lookups = TableList->item(Row)->data(Qt::UserRole).toInt() == 1;
    TDatabase* source = SourceDatabase(Row);
    const QString destination = GetBackupTableDir(BackupDir, lookups);
    if (!QDir().mkpath(destination) || !QFileInfo(destination).isDir()) {
        ShowMessageAndLog(QStringLiteral("Cannot Create Directory"), QStringLiteral("Cannot Create Directory:\r") + destination,
                          mtError, true);
        m_stopJob = true;
        return;
    }
    const QString table = TableList->item(Row)->text();
    ShowMessageAndLog(QStringLiteral("Saving ") + table, QString(), mtCustom, true);

    // The table's field definitions, typed as the schema registry knows them; its section
    // is written anew, so a field that went away leaves no key behind.
    TabSrc->Close();
    TabSrc->SetDatabaseName(source->DatabaseName());
    TabSrc->SetTableName(table);
    TabSrc->Open();
    TTable definitions;
    definitions.SetTableName(table);
    for (int i = 0; i < TabSrc->FieldDefs().Count(); ++i) {
        const TFieldDef* def = TabSrc->FieldDefs()[i];
        definitions.FieldDefs().Add(def->Name, ZorvTables().GetTableFieldType(table, def->DataType, def->Name), def->Size,
                                    def->Required);
    }
    TabSrc->Close();
    TIniMemo scratch;
    scratch.TextOnly = true;
    ZorvFields().WriteFieldDefs(&scratch, &definitions);
    const QString section = (table + QStringLiteral(".fields")).toLower();
    QStringList lines;
    scratch.ReadSectionLines(section, lines);
    QList<std::pair<QString, QString>> values;
    for (const QString& line : std::as_const(lines)) {
        const int eq = line.indexOf(QLatin1Char('='));
        values.append({line.left(eq), line.mid(eq + 1)});
    }
    if (!m_fieldDefs)
        m_fieldDefs = std::make_unique<TIniMemo>(BackupDir + QStringLiteral("VeskDB.def"));
    m_fieldDefs->WriteSectionValues(section, values);

    // The database file holding the table, once per run: all its tables in one image.
    auto copied = m_copied.constFind(destination);
    if (copied != m_copied.constEnd()) {
        if (!copied->isEmpty())
            throw Exception(*copied);
        return;
    }
    m_copied.insert(destination, QStringLiteral("The database file was not copied."));
    CallBack->SetActive(true);
    Progbar->setRange(0, 100);
    Progbar->setValue(0);
    ShowProgress(true);
    try {
        if (!source->BackupTo(destination + QLatin1Char('/') + QLatin1String(LocalDatabaseFileName), BackupStepPages))
            throw EAbort();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        m_copied[destination] = e.Message();
        throw;
    }
    m_copied[destination] = QString();
    Progbar->setValue(100);
}
