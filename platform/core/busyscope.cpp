#include "platform/core/busyscope.h"

TBeginBusy BeginBusyHook;

void TBusyScope::Begin(QObject* Owner, int Flags)
{
    End();
    if (BeginBusyHook)
        m_end = BeginBusyHook(Owner, Flags);
}

void TBusyScope::End()
{
    // Taken out first: the end action runs once even if it raises.
    std::function<void()> end = std::move(m_end);
    m_end = nullptr;
    if (end)
        end();
}
