// Tracing for the dataset layer, which sits below the program's trace: the shell sets the
// hook to its WriteTrace. Errors the layer deliberately ignores (closing what is already
// failing, undoing after a failure) are traced through it.
#pragma once

#include <QString>
#include <functional>

class Exception;

// Writes one trace line (category, text); unset: nothing is written.
extern std::function<void(const QString& category, const QString& text)> DbTraceHook;

// Traces an error the layer ignores on purpose: where it happened and its message.
void DbTraceIgnored(const QString& where, const Exception& e);
