/*
 * Sends trace lines to a trace window, a file writer or both, whichever is registered in the
 * globals here. WriteTrace is the central path: TraceIgnored, WriteTraceLine and the dataset
 * layer's trace all end there, and it hands the line to the window and then to
 * TZorvFileTrace::AddLine. A writer registers itself when created and withdraws when destroyed.
 * The level and detail globals decide what the writer keeps.
 */
#include "data/trace.h"

#include "data/dbtracing.h"
#include "platform/db/dbtrace.h"

#include "data/generalroutines.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

#include <QFile>
#include <QWriteLocker>

namespace {

// Neither pointer is owned here; whoever registers a window must clear it before the window is
// gone.
TTraceWindowLink* g_window = nullptr;
TZorvFileTrace* g_writer = nullptr;
QString g_path;
int g_level = 0;
bool g_detail = false;

QString stamp() { return FormatDateTime(QStringLiteral("c"), Now()); }

} // namespace

TTraceWindowLink* TraceWindow() { return g_window; }

void SetTraceWindow(TTraceWindowLink* window) { g_window = window; }

TZorvFileTrace* CurrentFileTrace() { return g_writer; }

void SetCurrentFileTrace(TZorvFileTrace* writer) { g_writer = writer; }

QString TraceFilePath() { return g_path; }

void SetTraceFilePath(const QString& path) { g_path = path; }

// Only suggests a path; it takes effect once passed to SetTraceFilePath.
QString DefaultTraceFilePath() { return GetTempFolder() + QStringLiteral("/VeskTrace.txt"); }

int TraceLevel() { return g_level; }

void SetTraceLevel(int level) { g_level = level; }

bool TraceDetail() { return g_detail; }

void SetTraceDetail(bool detail) { g_detail = detail; }

TZorvFileTrace::TZorvFileTrace(QObject* owner) : QObject(owner)
{
    g_writer = this;
    // WriteTrace adds its lines at level 1, so a lower level would drop them unless detail is on.
    // A higher level is kept.
    if (g_level < 1)
        g_level = 1;
}

TZorvFileTrace::~TZorvFileTrace()
{
    SaveAll();
    // A writer created later may have taken the place; it must stay registered.
    if (g_writer == this)
        g_writer = nullptr;
}

void TZorvFileTrace::SetFileName(const QString& path) { m_fileName = path; }

bool TZorvFileTrace::AddLine(const QString& text, int level)
{
    QString when = stamp();
    // The stamp padded by one blank, then a blank: stamp, two blanks, text.
    QString line = Format(QStringLiteral("%-") + QString::number(when.size() + 1) + QStringLiteral("s %s"),
                          {when, text});
    // A line filtered out counts as success; false is left for a file that could not be written.
    if (g_level < level && !g_detail)
        return true;
    m_lines.append(line);
    return AppendToFile(line);
}

bool TZorvFileTrace::AppendToFile(const QString& line)
{
    // The lock keeps lines from several threads whole and apart in the file.
    QWriteLocker lock(&m_lock);
    if (m_fileName.isEmpty() || !(g_detail || g_level >= 0))
        return true;
    // Opened and closed for every line, so the file holds each line as soon as the call returns.
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QByteArray bytes = line.toUtf8();
    bytes += '\n';
    bool ok = file.write(bytes) == bytes.size();
    // flush stands first so that it runs even after a short write.
    ok = file.flush() && ok;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

void TZorvFileTrace::SaveAll()
{
    QWriteLocker lock(&m_lock);
    if (m_fileName.isEmpty() || !g_detail || g_level < 0)
        return;
    QFile file(m_fileName);
    // Truncating avoids doubling the lines already appended; the rewrite from memory also brings
    // in those added before a file name was set.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    for (const QString& line : std::as_const(m_lines)) {
        file.write(line.toUtf8());
        file.write("\n");
    }
    file.flush();
}

void WriteTrace(const QString& category, const QString& text)
{
    // Without a window or a file writer there is nowhere to put the line: skip the
    // time stamp too, since callers trace on hot paths.
    if (!IsTracing() || (g_window && g_window->IsDestroying()))
        return;
    // Tracing must never disturb the operation it describes.
    try {
        QString when = stamp();
        if (g_window)
            g_window->AppendTraceLine(when + u'\t' + category + u'\t' + text);
        if (!g_writer)
            return;
        // The file is created with the first line, not when the path is set. With no path the
        // writer only collects lines in memory.
        if (g_writer->FileName().isEmpty() && !g_path.isEmpty()) {
            try {
                CreateEmptyFile(g_path);
                g_writer->SetFileName(g_path);
            } catch (const Exception&) {
                // The file stays unset; the next line tries again.
            }
            if (g_window)
                g_window->AppendTraceLine(when + u'\t' + QStringLiteral("TraceFile:") + u'\t' + g_path);
        }
        g_writer->AddLine(Format(QStringLiteral("%-20s %s"), {category, text}), 1);
    } catch (const Exception& e) {
        // Tracing must never disturb the operation it describes, and a line that could
        // not be formatted has nowhere else to go.
        Q_UNUSED(e);
    }
}

void TraceIgnored(const QString& category, const Exception& error)
{
    WriteTrace(category, QStringLiteral("Ignored: ") + error.Message());
}

void WriteTraceLine(const QString& text)
{
    // "SQL\nselect 1" gives category "SQL" and text "select 1"; later line feeds stay in the text.
    int feed = text.indexOf(u'\n');
    if (feed < 0) {
        WriteTrace(QString(), text);
        return;
    }
    WriteTrace(text.left(feed), text.mid(feed + 1));
}

bool IsTracing()
{
    return g_writer != nullptr || (g_window != nullptr && !g_window->IsDestroying());
}

namespace {
// The dataset layer's trace: the program's.
class TDatabaseLayerTrace final : public IDbTrace
{
public:
    void Trace(const QString& category, const QString& text) override { WriteTrace(category, text); }
};
} // namespace

void TraceDatabaseLayer()
{
    // Static, so the pointer handed over stays valid after this function returns; repeated calls
    // pass the same object.
    static TDatabaseLayerTrace trace;
    SetDbTrace(&trace);
}
