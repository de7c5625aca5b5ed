/*
 * Holds the one shell pointer that callers fetch, null until set.
 */
#include "controls/shell/programshell.h"

namespace {
IProgramShell* g_programShell = nullptr;
}

IProgramShell* ProgramShell()
{
    return g_programShell;
}

void SetProgramShell(IProgramShell* Shell)
{
    g_programShell = Shell;
}
