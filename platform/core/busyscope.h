// Long work over data that a window shows (a scan, a crosstab build, an export). The
// engine names the window that owns the data; the program's busy state (the window
// layer's, set by the program's wiring at start-up) keeps that window from taking input
// and shows the wait cursor while the work runs. Without it (tests of the engines, the
// utility's jobs) the scope does nothing.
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

class IBusyState
{
public:
    virtual ~IBusyState() = default;
    // Begins the busy state the flags ask for, for Owner (may be null), and returns what
    // ends it.
    virtual std::function<void()> BeginBusy(QObject* Owner, int Flags) = 0;
};

// The program's busy state; null (the default): the scope does nothing.
IBusyState* BusyState();
void SetBusyState(IBusyState* State);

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
