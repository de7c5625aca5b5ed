/*
 * Forwards trace lines to one shared trace pointer, dropping them while it is null.
 */
#include "platform/db/dbtrace.h"

#include "platform/core/exception.h"

namespace {
IDbTrace* dbTrace = nullptr;
}

IDbTrace* DbTrace()
{
    return dbTrace;
}

void SetDbTrace(IDbTrace* Trace)
{
    // Stored without ownership, so the trace must outlive its use here.
    dbTrace = Trace;
}

void DbTraceLine(const QString& category, const QString& text)
{
    if (dbTrace)
        dbTrace->Trace(category, text);
}

void DbTraceIgnored(const QString& where, const Exception& e)
{
    if (dbTrace)
        dbTrace->Trace(QStringLiteral("Database error ignored"), where + QStringLiteral(": ") + e.Message());
}
