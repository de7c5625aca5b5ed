// Tracing: the single diagnostic routine WriteTrace and its file writer. Tracing is off
// until start-up creates a file writer ("/Tracefile") or the trace window ("/Trace").
// Tracing never reports failures to the user and never aborts the operation it traces:
// a trace file that cannot be written is skipped.
#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

class Exception;

// What the trace needs of the trace window, which lives in a higher layer. The window
// registers itself with SetTraceWindow while it exists.
class TTraceWindowLink
{
public:
    virtual ~TTraceWindowLink() = default;
    // True while the window is being destroyed: WriteTrace then does nothing.
    virtual bool IsDestroying() const = 0;
    // Appends one line (stamp, tab, category, tab, text) to the window and repaints it.
    virtual void AppendTraceLine(const QString& line) = 0;
};

// The trace window, or null when it is closed.
TTraceWindowLink* TraceWindow();
void SetTraceWindow(TTraceWindowLink* window);

// A file writer: formats file lines, keeps every line written in this run and appends
// each line to its file (opened, written, flushed and closed per line, so a crash loses
// nothing already traced).
class TZorvFileTrace : public QObject
{
    Q_OBJECT
public:
    // Creates the writer and makes it the current writer. Tracing to a file must reach the
    // file, so the trace level is raised to 1 when it is below.
    explicit TZorvFileTrace(QObject* owner = nullptr);
    // Writes the whole line list when SaveAll's conditions hold; clears the current-writer
    // reference when it points here.
    ~TZorvFileTrace() override;

    // Formats "stamp  text" (stamp, two blanks, text) and, when level passes (trace level
    // >= level, or the detail flag), adds it to Lines() and appends it to the file.
    // Returns false when the file could not be written (the line stays in Lines()).
    bool AddLine(const QString& text, int level);
    // Sets the file the lines go to (not created here).
    void SetFileName(const QString& path);
    QString FileName() const { return m_fileName; }
    // When the file name is set, the detail flag is on and the trace level is not
    // negative: writes the whole line list to the file.
    void SaveAll();
    // Every line added in this run, formatted.
    QStringList Lines() const { return m_lines; }

    bool ShowDetail() const { return m_showDetail; }

private:
    bool AppendToFile(const QString& line);

    bool m_showDetail = false;
    QStringList m_lines;
    QString m_fileName;
    QReadWriteLock m_lock;
};

// The current file writer, or null.
TZorvFileTrace* CurrentFileTrace();
// Makes a writer current (null: none). The writer is not owned by this reference.
void SetCurrentFileTrace(TZorvFileTrace* writer);

// The trace file path (the TEMP folder followed by "/VeskTrace.txt"); empty until the
// start-up sets it. The first traced line after it is known empties the file.
QString TraceFilePath();
void SetTraceFilePath(const QString& path);
// The default trace file path: GetTempFolder() + "/VeskTrace.txt".
QString DefaultTraceFilePath();

// A file line of level n is written when the trace level is at least n or the detail
// flag is set. Initially 0 and false.
int TraceLevel();
void SetTraceLevel(int level);
bool TraceDetail();
void SetTraceDetail(bool detail);

// Adds category and text to the trace window (stamp, tab, category, tab, text) and to the
// current writer's file (category left-justified in 20 characters, a blank, the text).
// Does nothing while the trace window is being destroyed; never raises.
void WriteTrace(const QString& category, const QString& text);
// The one way to go on past an error on purpose: traces the error's message under the
// category ("Ignored: " and the message) so it is never lost. The caller says in a comment
// why going on is right; catch only the project's exception types around it.
void TraceIgnored(const QString& category, const Exception& error);
// Splits at the first line feed: before it the category, after it the text; without
// one the category is empty and the whole is the text.
void WriteTraceLine(const QString& text);
// True when a file writer exists or the trace window exists and is not being destroyed.
bool IsTracing();
