#include "platform/core/busyscope.h"

namespace {
IBusyState* busyState = nullptr;
}

IBusyState* BusyState()
{
    return busyState;
}

void SetBusyState(IBusyState* State)
{
    busyState = State;
}

void TBusyScope::Begin(QObject* Owner, int Flags)
{
    End();
    if (busyState)
        m_end = busyState->BeginBusy(Owner, Flags);
}

void TBusyScope::End()
{
    // Taken out first: the end action runs once even if it raises.
    std::function<void()> end = std::move(m_end);
    m_end = nullptr;
    if (end)
        end();
}
