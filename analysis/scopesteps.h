// Small steps the analysis windows run around a piece of work: a last step that runs when
// the work leaves its scope, also when it raised, and the hourglass while the work runs.
#pragma once

#include <QApplication>

// Runs the step when it leaves scope, also when a step before it raised.
template <class F>
struct TFinally
{
    F f;
    ~TFinally() { f(); }
};
template <class F>
TFinally(F) -> TFinally<F>;

// Waits with the hourglass while it lives.
struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};
