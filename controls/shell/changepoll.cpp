/*
 * Keeps the program's current poll in one global pointer, which is never deleted here.
 */
#include "controls/shell/changepoll.h"

namespace {
IChangePoll* g_poll = nullptr;
} // namespace

IChangePoll* ProgramChangePoll()
{
    return g_poll;
}

void SetProgramChangePoll(IChangePoll* Poll)
{
    g_poll = Poll;
}

void RunChangePoll(QObject* Except)
{
    if (g_poll)
        g_poll->PollChanges(Except);
}
