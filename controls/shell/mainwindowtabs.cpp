/*
 * Holds one process-wide pointer, null until set, without owning its object.
 */
#include "controls/shell/mainwindowtabs.h"

namespace {
IMainWindowTabs* g_mainWindowTabs = nullptr;
}

IMainWindowTabs* MainWindowTabs()
{
    return g_mainWindowTabs;
}

void SetMainWindowTabs(IMainWindowTabs* Tabs)
{
    g_mainWindowTabs = Tabs;
}
