// Long work over data that a window shows (a scan, a crosstab build, an export). The
// engine names the window that owns the data; the window layer, which sets the hook,
// keeps that window from taking input and shows the wait cursor while the work runs.
// Without the hook (tests of the engines, the utility's jobs) the scope does nothing.
#pragma once

#include <functional>

class QObject;

enum TBusyFlag {
    // The owner, when it is a window that is enabled, is disabled for the work.
    BusyDisableOwner = 1,
    // The wait cursor is shown for the work.
    BusyWaitCursor = 2,
    // An override cursor that the work's progress handlers left is taken back at the
    // end, unless the wait cursor was already showing when the work began.
    BusyDropCursor = 4,
};

// Begins the busy state for Owner (may be null) and returns what ends it.
using TBeginBusy = std::function<std::function<void()>(QObject* Owner, int Flags)>;
extern TBeginBusy BeginBusyHook;

// The busy state from Begin (or construction) to End (or destruction), ended once,
// also when the work raises.
class TBusyScope
{
public:
    TBusyScope() = default;
    TBusyScope(QObject* Owner, int Flags) { Begin(Owner, Flags); }
    ~TBusyScope() { End(); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

    void Begin(QObject* Owner, int Flags);
    void End();

private:
    std::function<void()> m_end;
};
