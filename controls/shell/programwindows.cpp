/*
 * Holds the one pointer to the program's windows, null until set.
 */
#include "controls/shell/programwindows.h"

namespace {
IProgramWindows* g_programWindows = nullptr;
}

IProgramWindows* ProgramWindows()
{
    return g_programWindows;
}

void SetProgramWindows(IProgramWindows* Windows)
{
    g_programWindows = Windows;
}
