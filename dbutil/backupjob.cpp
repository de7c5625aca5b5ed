/*
 * Backs up the window's tables by handing the job frame a job whose DoTable callback lands in
 * BackupTable. For each row that method first writes the table's field definitions, then copies
 * the whole database file the first time its destination comes up. m_copied holds the outcome per
 * destination, so later tables of the same file reuse it, and m_fieldDefs collects the definitions
 * until Run drops it. The static functions only work out directory names and share none of this
 * state.
 */
#include "dbutil/backupjob.h"

#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/schema/zorvtables.h"
#include "dbutil/utilityhost.h"
#include "dbutil/utilityjob.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"

#include <QDir>
#include <QFileInfo>

int TBackupJob::BackupStepPages = 1024;

TBackupJob::TBackupJob(TUtilityJobFrame& Frame) : m_frame(Frame) {}

TBackupJob::~TBackupJob() = default;

// "D:/Bak/Day3/" loses its final slash, its last segment "Day3" has four characters, and "D:/Bak"
// comes back. "D:/Bak/Daily/" has a five-character segment and is returned untouched, final slash
// included.
QString TBackupJob::StripDaySuffix(const QString& Directory)
{
    // Only the last segment can be a day suffix: "Daytona/Day5" loses "Day5".
    QString directory = Directory;
    if (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    const int slash = directory.lastIndexOf(QLatin1Char('/'));
    const QString last = directory.mid(slash + 1);
    // Without a slash there is no parent to fall back on, so a bare "Day5" stays as it is.
    if (slash < 0 || last.size() != 4 || !last.startsWith(QLatin1String("Day")))
        return Directory;
    return directory.left(slash);
}

QString TBackupJob::DaySuffix(TDateTime When)
{
    return QStringLiteral("/Day") + QString::number(DayOfWeek(When));
}

// The old suffix goes before the new one is added, so the function can be applied to its own
// result: "D:/Bak/Day2" on a Wednesday becomes "D:/Bak/Day4", not "D:/Bak/Day2/Day4".
QString TBackupJob::DailyDirectory(const QString& Directory, bool Daily, TDateTime When)
{
    QString base = StripDaySuffix(Directory);
    if (!base.isEmpty()) {
        base = RemoveTrailingBackslash(base);
        if (Daily)
            base += DaySuffix(When);
    }
    return base;
}

QString TBackupJob::TableDirectory(const QString& BackupDir, int DatabaseLevel, bool Lookups)
{
    if (DatabaseLevel >= 1)
        return BackupDir + QStringLiteral("Database");
    return BackupDir + (Lookups ? QStringLiteral("Lookups") : QStringLiteral("Log"));
}

bool TBackupJob::Run(const QString& BackupDir)
{
    // An entry left from an earlier run would make BackupTable take the file as already dealt with
    // and skip the copy.
    m_copied.clear();
    m_fieldDefs.reset();

    TUtilityJob job;
    job.Verb = QStringLiteral("Backup");
    job.StartingText = QStringLiteral("Starting Backup ");
    job.AbortedText = QStringLiteral("Backup Aborted");
    job.FailedText = QStringLiteral("Backup Failed");
    job.CompletedText = QStringLiteral("Backup Completed");
    job.SourceName = [this](int Row) { return m_frame.SourceName(Row); };
    job.DoTable = [this, BackupDir](int Row) { BackupTable(Row, BackupDir); };
    const bool completed = m_frame.Run(job);
    // Reached whether the job completed or not. The definition file object is dropped as well, so
    // that the next run makes one for its own BackupDir.
    m_frame.SetEngineProgress(false);
    m_source.Close();
    m_fieldDefs.reset();
    return completed;
}

void TBackupJob::BackupTable(int Row, const QString& BackupDir)
{
    TUtilityHost& host = m_frame.Host();
    TUtilityJobWindow& window = m_frame.Window();
    const bool lookups = window.LookupTable(Row);
    TDatabase* source = m_frame.SourceDatabase(Row);
    const QString destination = TableDirectory(BackupDir, host.Paths().DatabaseLevel, lookups);
    // The message is shown here, so the job is stopped through the frame and no exception is
    // thrown.
    if (!QDir().mkpath(destination) || !QFileInfo(destination).isDir()) {
        host.ShowMessageAndLog(QStringLiteral("Cannot Create Directory"), QStringLiteral("Cannot Create Directory:\r") + destination,
                               mtError, true);
        m_frame.StopJob();
        return;
    }
    const QString table = window.TableName(Row);
    host.ShowMessageAndLog(QStringLiteral("Saving ") + table, QString(), mtCustom, true);

    // The table's field definitions, typed as the schema registry knows them; its section
    // is written anew, so a field that went away leaves no key behind.
    m_source.Close();
    m_source.SetDatabaseName(source->DatabaseName());
    m_source.SetTableName(table);
    m_source.Open();
    // Never opened: it only carries the name and the retyped definitions to WriteFieldDefs.
    TTable definitions;
    definitions.SetTableName(table);
    for (int i = 0; i < m_source.FieldDefs().Count(); ++i) {
        const TFieldDef* def = m_source.FieldDefs()[i];
        definitions.FieldDefs().Add(def->Name, ZorvTables().GetTableFieldType(table, def->DataType, def->Name), def->Size,
                                    def->Required);
    }
    m_source.Close();
    // The definitions go through a scratch memo to get them as plain lines, which can then replace
    // the whole section in the real file at once.
    TIniMemo scratch;
    scratch.TextOnly = true;
    ZorvFields().WriteFieldDefs(&scratch, &definitions);
    const QString section = (table + QStringLiteral(".fields")).toLower();
    QStringList lines;
    scratch.ReadSectionLines(section, lines);
    QList<std::pair<QString, QString>> values;
    for (const QString& line : std::as_const(lines)) {
        // Split at the first "=" only, so "A=B=C" gives the key "A" and the value "B=C".
        const int eq = line.indexOf(QLatin1Char('='));
        values.append({line.left(eq), line.mid(eq + 1)});
    }
    // Made with the first table, when mkpath has already created BackupDir as the parent of the
    // destination.
    if (!m_fieldDefs)
        m_fieldDefs = std::make_unique<TIniMemo>(BackupDir + QStringLiteral("VeskDB.def"));
    m_fieldDefs->WriteSectionValues(section, values);

    // The database file holding the table, once per run: all its tables in one image.
    auto copied = m_copied.constFind(destination);
    // An empty text means the file was copied and this table is in it. Any other text is the
    // earlier failure, thrown again so that this table does not pass as backed up.
    if (copied != m_copied.constEnd()) {
        if (!copied->isEmpty())
            throw Exception(*copied);
        return;
    }
    // Entered as failed before the copy starts: an abort leaves the entry as it is, and only a
    // finished copy clears it.
    m_copied.insert(destination, QStringLiteral("The database file was not copied."));
    m_frame.SetEngineProgress(true);
    window.SetProgressRange(100);
    window.SetProgress(0);
    window.ShowProgress(true);
    try {
        if (!source->BackupTo(destination + QLatin1Char('/') + QLatin1String(LocalDatabaseFileName), BackupStepPages))
            throw EAbort();
    } catch (const EAbort&) {
        // An abort passes through without its message being recorded. This handler must stay ahead
        // of the one for Exception, which would otherwise take it.
        throw;
    } catch (const Exception& e) {
        m_copied[destination] = e.Message();
        throw;
    }
    m_copied[destination] = QString();
    window.SetProgress(100);
}
