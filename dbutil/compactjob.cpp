/*
 * Verifies tables through the window's RepairTable and, when asked, compacts their database files.
 * Run refuses at once if other users are connected; otherwise the frame calls PackOneTable row by
 * row. That method notes databases with errors in m_unsound and compacts a file at the last row of
 * its database. This relies on the window listing the tables of one database next to each other.
 */
#include "dbutil/compactjob.h"

#include "data/messagebox.h"
#include "data/schema/dbengine.h"
#include "dbutil/utilityhost.h"
#include "dbutil/utilityjob.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"

namespace {

// The hint a busy table gets: somebody still works with the database.
QString BusyHint()
{
    return QStringLiteral("\r\r") + QStringLiteral("Make sure that no users are using Vesk.\r")
        + QStringLiteral("You can use the Shutdown option to stop Vesk.\r") + QStringLiteral("If you use VeskWeb, you may have to stop the\r")
        + QStringLiteral("World Wide Web Publishing Service.\r");
}

// An exception that is not an engine error makes the cast null and so counts as not busy.
bool IsBusy(const Exception& Error)
{
    const auto* engine = dynamic_cast<const EDBEngineError*>(&Error);
    return engine && (engine->ErrorCode() == DBIERR_LOCKTIMEOUT || engine->ErrorCode() == DBIERR_FILEBUSY);
}

// Compacts the file of the table's database.
void PackTable(TTable* Table)
{
    // The table must not itself hold the file open while its database is being compacted.
    Table->Close();
    Table->Database()->PackTable(Table->TableName());
}

} // namespace

TCompactJob::TCompactJob(TUtilityJobFrame& Frame) : m_frame(Frame) {}

bool TCompactJob::Run(const QString& Verb, bool Compact)
{
    TUtilityHost& host = m_frame.Host();
    TUtilityJobWindow& window = m_frame.Window();
    m_refused = false;
    // Nothing of the old engine's lock files exists here: the layer keeps its own locks.
    // The log opens first, so that a refusal is in it.
    host.OpenLog();
    int count = 0;
    QString users;
    window.CountNetworkConnections(count, users);
    if (count > 0) {
        m_refused = true;
        host.ShowMessageAndLog(QStringLiteral("Cannot ") + Verb, QString::number(count) + QStringLiteral(" users are active."),
                               mtCustom, true);
        // An unattended run has nobody to answer a dialog, so the log entry has to do.
        if (!host.Autorun())
            window.Ask(QStringLiteral("Cannot ") + Verb,
                       QStringLiteral("Cannot ") + Verb + QStringLiteral(" because users are currently using the database.")
                           + QStringLiteral("\r\n\r\n") + QStringLiteral("All users must log off before you can continue.")
                           + QStringLiteral("\r\n") + QStringLiteral("You can use the Shutdown Tab to log off users and try again.")
                           + QStringLiteral("\r\n\r\n") + users,
                       mtError, mbOK);
        // The refusal returns before the frame's Run, so the log opened above is closed here.
        host.CloseLog();
        window.ClearWorkLine();
        // An unattended run ends here, as a failure.
        if (host.Autorun()) {
            m_frame.MarkRefused();
            window.JobFinishing(false);
        }
        return false;
    }

    // A database that had errors in an earlier run gets a new chance, as it may have been repaired
    // since.
    m_unsound.clear();
    TUtilityJob job;
    job.Verb = Verb;
    job.StartingText = QStringLiteral("Starting ") + Verb + QLatin1Char(' ');
    job.AbortedText = Verb + QStringLiteral(" Aborted");
    job.FailedText = Verb + QStringLiteral(" Failed");
    job.CompletedText = Verb + QStringLiteral(" Completed");
    job.SourceName = [this](int Row) { return m_frame.SourceName(Row); };
    job.DoTable = [this, Compact](int Row) { PackOneTable(Row, Compact); };
    const bool completed = m_frame.Run(job);
    m_frame.SetEngineProgress(false);
    m_source.Close();
    return completed;
}

void TCompactJob::PackOneTable(int Row, bool Compact)
{
    TUtilityHost& host = m_frame.Host();
    TUtilityJobWindow& window = m_frame.Window();
    TDatabase* database = m_frame.SourceDatabase(Row);
    const QString table = window.TableName(Row);
    // Closed so that this job has no table open while the repair window works on the file.
    m_source.Close();
    window.ShowProgress(false);
    window.SetProgress(0);
    host.ShowMessageAndLog(QStringLiteral("Checking ") + table, QString(), mtCustom, true);
    // Zero counts as sound and 3 fails the table. Any other result lets the job go on but keeps
    // the database from being compacted.
    const int result = window.RepairTable(table, database->Directory());
    window.Repaint();
    if (result != 0 && !m_unsound.contains(database))
        m_unsound.append(database);
    // A table that cannot be repaired fails the job; its message was shown.
    if (result == 3)
        m_frame.TableFailed();
    // Leaving early on the last table of a database loses nothing: a result other than zero has
    // just barred its file from compacting.
    if (result != 0 || !Compact)
        return;

    // The file is compacted once, after the last of its tables, when all verified sound.
    const bool lastOfDatabase = Row + 1 >= window.TableCount() || m_frame.SourceDatabase(Row + 1) != database;
    // With rows 0 to 2 in database A and 3 to 4 in B, row 2 sees B next and compacts A, and row 4
    // compacts B because 5 reaches TableCount(). An error in row 0 holds back A but not B.
    if (!lastOfDatabase || m_unsound.contains(database))
        return;
    host.ShowMessageAndLog(QStringLiteral("Compacting ") + database->Directory(), QString(), mtCustom, true);
    try {
        m_source.SetDatabaseName(database->DatabaseName());
        m_source.SetTableName(table);
        m_frame.SetEngineProgress(true);
        window.SetProgressRange(100);
        window.SetProgress(0);
        window.ShowProgress(true);
        PackTable(&m_source);
        window.SetProgress(100);
        window.HandleInput();
    } catch (const EAbort&) {
        // An abort goes on unchanged, without the busy hint. Both handlers switch off the engine
        // progress and close the table before throwing, since the lines after the try are then
        // skipped.
        m_frame.SetEngineProgress(false);
        m_source.Close();
        throw;
    } catch (const Exception& e) {
        m_frame.SetEngineProgress(false);
        m_source.Close();
        // The hint needs a new, plain Exception, so the engine error's type and code end here.
        // Other errors are rethrown as they are.
        if (IsBusy(e))
            throw Exception(e.Message() + BusyHint());
        throw;
    }
    m_frame.SetEngineProgress(false);
    m_source.Close();
}
