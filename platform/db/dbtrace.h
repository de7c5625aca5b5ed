// Tracing for the dataset layer, which sits below the program's trace: each program's
// wiring sets the trace the layer writes to (the program's WriteTrace) as it starts.
// Errors the layer deliberately ignores (closing what is already failing, undoing after
// a failure) are traced through it.
#pragma once

#include <QString>

class Exception;

class IDbTrace
{
public:
    virtual ~IDbTrace() = default;
    // Writes one trace line (category, text).
    virtual void Trace(const QString& category, const QString& text) = 0;
};

// The trace the layer writes to; null (the default): nothing is written.
IDbTrace* DbTrace();
void SetDbTrace(IDbTrace* Trace);

// Writes one trace line through the layer's trace, when there is one.
void DbTraceLine(const QString& category, const QString& text);

// Traces an error the layer ignores on purpose: where it happened and its message.
void DbTraceIgnored(const QString& where, const Exception& e);
