// A scope that collects every traced line of a test and puts the program's trace state
// (current writer, level, detail flag) back when it goes. Header only: the trace lives in
// the data library, which only the tests above the platform link.
#pragma once

#include "data/trace.h"

#include <QString>
#include <QStringList>

namespace vesktest {

class TraceCaptureScope
{
public:
    TraceCaptureScope()
        : m_savedWriter(CurrentFileTrace()), m_savedLevel(TraceLevel()), m_savedDetail(TraceDetail())
    {
        m_writer = new TZorvFileTrace();
        SetCurrentFileTrace(m_writer);
    }
    ~TraceCaptureScope()
    {
        delete m_writer;
        SetCurrentFileTrace(m_savedWriter);
        SetTraceLevel(m_savedLevel);
        SetTraceDetail(m_savedDetail);
    }
    TraceCaptureScope(const TraceCaptureScope&) = delete;
    TraceCaptureScope& operator=(const TraceCaptureScope&) = delete;

    // The lines traced while the scope lives, as the file gets them.
    QStringList Lines() const { return m_writer->Lines(); }
    // True when some traced line contains the text.
    bool Contains(const QString& Text) const
    {
        for (const QString& line : m_writer->Lines())
            if (line.contains(Text))
                return true;
        return false;
    }

private:
    TZorvFileTrace* m_savedWriter = nullptr;
    int m_savedLevel = 0;
    bool m_savedDetail = false;
    TZorvFileTrace* m_writer = nullptr;
};

} // namespace vesktest
