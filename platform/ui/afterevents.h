// Work that waits until the events already queued have been handled: those posted so far
// and those they post in turn at the usual priority (the paints of a window's first show
// and what those paints queue), as long as the work's context lives.
#pragma once

#include <functional>

class QObject;

// Runs Work once the event loop has handled every event of normal priority queued before
// it and after it; nothing runs when Context is gone by then.
void RunAfterPendingEvents(QObject* Context, std::function<void()> Work);
