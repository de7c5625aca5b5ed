/*
 * Carries a job through the rows of the window's table list and boils what happened down to one
 * result: completed, failed or aborted. Run calls the job's own functions for the work, takes rows
 * and Cancel from the window and hands the host the lines to log. A table step can report trouble
 * by an exception, which leads to the question in AskCancel, or through the flags m_stopJob and
 * m_tableFailed, which ask nothing.
 */
#include "dbutil/utilityjob.h"

#include "controls/veskcallback.h"
#include "data/messagebox.h"
#include "dbutil/utilityhost.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"

#include <utility>

namespace {

const QString SeparatorLine = QString(80, QLatin1Char('-'));

} // namespace

TUtilityJobFrame::TUtilityJobFrame(TUtilityHost& Host, TUtilityJobWindow& Window)
    : m_host(Host), m_window(Window), m_callBack(std::make_unique<TVeskCallBack>())
{
    // HandleInput lets a press of Cancel arrive while a table is still in work. The abort is
    // requested only while Run is active, so a report outside a job does not stop the engine.
    m_callBack->OnCallBack = [this](TVeskCallBack*) {
        m_window.SetProgress(m_callBack->progress);
        m_window.HandleInput();
        // Cancel pressed meanwhile: the engine stops the operation it is in.
        if (m_running && m_window.Cancelled())
            m_callBack->AbortRequested = true;
    };
}

TUtilityJobFrame::~TUtilityJobFrame()
{
    m_callBack->SetActive(false);
}

void TUtilityJobFrame::SetEngineProgress(bool On)
{
    m_callBack->SetActive(On);
}

TDatabase* TUtilityJobFrame::SourceDatabase(int Row) const
{
    const bool lookups = m_window.LookupTable(Row);
    // QList::value gives a null pointer when the list is too short for the index; SourceName
    // dereferences the result, so it needs the database to be there.
    return lookups && m_host.Paths().DatabaseLevel == 0 ? m_host.Databases().value(1) : m_host.Databases().value(0);
}

QString TUtilityJobFrame::SourceName(int Row) const
{
    return SourceDatabase(Row)->DatabaseName() + QLatin1Char('/') + m_window.TableName(Row);
}

bool TUtilityJobFrame::AskCancel(const QString& Verb, const QString& ErrorMessage, const QString& SourceName)
{
    const QString caption = QStringLiteral("Cannot ") + Verb;
    // With Verb "Backup", the error "Disk full" and the table "Main/Orders" the text reads "Disk
    // full", "Cannot Backup table: Main/Orders", an empty line, "Backup incomplete."
    const QString text = (ErrorMessage.isEmpty() ? QString() : ErrorMessage + QStringLiteral("\r\n")) + QStringLiteral("Cannot ")
        + Verb + QStringLiteral(" table: ") + SourceName + QStringLiteral("\r\n\r\n") + Verb + QStringLiteral(" incomplete.");
    m_host.ShowMessageAndLog(caption, text, mtCustom, true);
    // Unattended, nobody answers: the job goes on (or stops with "/Stoponerror").
    if (m_host.Autorun())
        return false;
    return m_window.Ask(caption, text, mtError, mbOKCancel) == mrCancel;
}

void TUtilityJobFrame::MarkRefused()
{
    m_done = true;
    m_lastJobCompleted = false;
}

bool TUtilityJobFrame::Run(const TUtilityJob& Job)
{
    if (!Job.WithoutLog)
        m_host.OpenLog();
    m_host.ShowMessageAndLog(SeparatorLine, QString(), mtCustom, false);
    m_host.ShowMessageAndLog(Job.StartingText, QString(), mtCustom, true);
    m_window.JobStarting();
    m_done = false;
    m_running = true;
    m_stopJob = false;
    m_tableFailed = false;
    bool failed = false;
    QString failure;
    bool stop = false;
    if (Job.Prepare) {
        try {
            Job.Prepare();
        } catch (const EAbort&) {
            // An abort during the preparation counts as Cancel: the result below becomes the
            // aborted one, and stop keeps the first row from starting.
            m_window.Cancel();
            stop = true;
        } catch (const Exception& e) {
            failed = true;
            failure = e.Message();
            // A failed preparation does not by itself skip the tables: they still run unless the
            // user chooses Cancel or the window halts on errors. The job ends as failed either
            // way.
            stop = AskCancel(Job.Verb, failure, Job.PrepareName) || m_window.HaltOnError();
        }
    }
    for (int row = 0; !stop && row < m_window.TableCount(); ++row) {
        m_window.HandleInput();
        if (m_window.Cancelled())
            break;
        m_window.ShowTable(row);
        try {
            if (Job.DoTable)
                Job.DoTable(row);
            if (m_stopJob) {
                failed = true;
                break;
            }
            // Reads and clears the flag in one step, so a failure in row 2 is not counted again
            // after row 3.
            if (std::exchange(m_tableFailed, false)) {
                failed = true;
                if (m_window.HaltOnError())
                    break;
            }
        } catch (const EAbort&) {
            // Cancelled inside the table's work: the job ends as aborted.
            m_window.Cancel();
            break;
        } catch (const Exception& e) {
            failed = true;
            failure = e.Message();
            const QString source = Job.SourceName ? Job.SourceName(row) : m_window.TableName(row);
            if (AskCancel(Job.Verb, failure, source))
                break;
            if (m_window.HaltOnError())
                break;
        }
    }
    const bool aborted = m_window.Cancelled();
    // Switched off however the loop ended, since an exception may have left a table step before it
    // could do so.
    m_callBack->SetActive(false);
    m_done = true;
    m_running = false;
    const int type = m_host.Autorun() ? mtCustom : (failed || aborted ? mtError : mtInformation);
    // Aborted outranks failed: one failed table followed by Cancel gives AbortedText.
    const QString result = aborted ? Job.AbortedText : failed ? Job.FailedText : Job.CompletedText;
    m_lastJobCompleted = !aborted && !failed;
    m_window.JobFinishing(m_lastJobCompleted);
    m_host.ShowMessageAndLog(result, result, mtCustom, true);
    // The log is closed before the box below waits for an answer, so the file is not held open
    // meanwhile.
    m_host.CloseLog();
    if (type != mtCustom)
        m_window.Ask(result, result, type, mbOK);
    m_window.JobEnded();
    return m_lastJobCompleted;
}
