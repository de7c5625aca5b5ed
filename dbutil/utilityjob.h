// The frame every job of the database utility runs in (backup, compact and repair, the SQL
// upload), and what a job asks of the window that shows it. The frame logs the separator
// and the starting line, walks the window's table list row by row (stopping when Cancel was
// pressed), asks what to do when a table fails, and reports the result; the engine's
// progress reports go to the window's progress bar. Nothing here is a widget: the utility's
// window answers through TUtilityJobWindow, and so can a test.
#pragma once

#include "platform/ui/msgdlgtypes.h"

#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TUtilityHost;
class TVeskCallBack;

// One job run in the frame: DoTable does the work of one row and raises an Exception when
// that table fails.
struct TUtilityJob
{
    QString Verb;            // in "Cannot <verb> table: ..." and its caption
    QString StartingText;    // "Starting Backup "
    QString AbortedText;     // "Backup Aborted"
    QString FailedText;      // "Backup Failed"
    QString CompletedText;   // "Backup Completed"
    std::function<void(int Row)> DoTable;
    // The failed row's source table as "<database>/<table>" for the question.
    std::function<QString(int Row)> SourceName;
    // The job's lines show in the work line only; the run log stays closed.
    bool WithoutLog = false;
    // Work before the first table; when it fails the question names PrepareName.
    std::function<void()> Prepare;
    QString PrepareName;
};

// The window a job runs in, as the job sees it.
class TUtilityJobWindow
{
public:
    virtual ~TUtilityJobWindow() = default;

    // --- the table list
    virtual int TableCount() const = 0;
    virtual QString TableName(int Row) const = 0;
    // Whether the row's table is a lookup table (kept apart on the two-directory layout).
    virtual bool LookupTable(int Row) const = 0;
    // The row the job works on shows selected.
    virtual void ShowTable(int Row) = 0;

    // --- a job's start and end
    // Before the first table: the controls fixed, Cancel enabled as the job's Cancel.
    virtual void JobStarting() = 0;
    // The result is known, before it is logged and shown: a completed job clears the
    // table selection; an unattended run schedules the program's end.
    virtual void JobFinishing(bool Completed) = 0;
    // After the result: the controls free again, the progress hidden, the work line empty.
    virtual void JobEnded() = 0;
    virtual void ClearWorkLine() = 0;

    // --- input and Cancel
    // Waiting input is handled (Cancel may be pressed meanwhile).
    virtual void HandleInput() = 0;
    virtual bool Cancelled() const = 0;
    // The job stops as cancelled (the engine stopped inside a table).
    virtual void Cancel() = 0;
    // The box that stops a job at its first failing table.
    virtual bool HaltOnError() const = 0;

    // --- progress
    virtual void ShowProgress(bool Visible) = 0;
    virtual void SetProgressRange(int Maximum) = 0;
    virtual void SetProgress(int Value) = 0;
    // The window painted now, after a long step.
    virtual void Repaint() = 0;

    // --- questions
    // A box of DialogType with Buttons (data/messagebox.h); the button chosen.
    virtual int Ask(const QString& Caption, const QString& Text, int DialogType, TMsgDlgButtons Buttons) = 0;

    // --- what the window's other parts know
    // Verifies one table in the repair window and rebuilds it when that can help: 0 sound,
    // 2 repaired (or rebuild attempted), 3 cannot be repaired.
    virtual int RepairTable(const QString& Table, const QString& Directory) = 0;
    // The count of the other users connected and the text naming them.
    virtual void CountNetworkConnections(int& Count, QString& Text) = 0;
};

class TUtilityJobFrame
{
public:
    TUtilityJobFrame(TUtilityHost& Host, TUtilityJobWindow& Window);
    ~TUtilityJobFrame();

    TUtilityHost& Host() const { return m_host; }
    TUtilityJobWindow& Window() const { return m_window; }

    // Runs the job; true when it completed (no table failed, not aborted).
    bool Run(const TUtilityJob& Job);
    bool Running() const { return m_running; }
    bool Done() const { return m_done; }
    bool LastJobCompleted() const { return m_lastJobCompleted; }
    // A job that ended before it ran (refused): done, not completed.
    void MarkRefused();

    // --- what a table step tells the frame
    // The job has failed and stops at once.
    void StopJob() { m_stopJob = true; }
    // This table has failed and the step reported why itself (no question is asked).
    void TableFailed() { m_tableFailed = true; }

    // The engine's progress reports go to the window's progress bar while on; Cancel
    // pressed meanwhile stops the engine's operation.
    void SetEngineProgress(bool On);
    // The database of a row's table: "Lookups" for a lookup table on level 0, else the
    // main database.
    TDatabase* SourceDatabase(int Row) const;
    // "<database>/<table>" of a row.
    QString SourceName(int Row) const;
    // Logs and asks after a failed table; true when the user chose Cancel (never on an
    // unattended run).
    bool AskCancel(const QString& Verb, const QString& ErrorMessage, const QString& SourceName);

private:
    TUtilityHost& m_host;
    TUtilityJobWindow& m_window;
    std::unique_ptr<TVeskCallBack> m_callBack;
    bool m_running = false;
    bool m_done = false;
    bool m_lastJobCompleted = false;
    bool m_stopJob = false;
    bool m_tableFailed = false;
};
