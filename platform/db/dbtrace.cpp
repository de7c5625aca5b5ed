#include "platform/db/dbtrace.h"

#include "platform/core/exception.h"

std::function<void(const QString& category, const QString& text)> DbTraceHook;

void DbTraceIgnored(const QString& where, const Exception& e)
{
    if (DbTraceHook)
        DbTraceHook(QStringLiteral("Database error ignored"), where + QStringLiteral(": ") + e.Message());
}
