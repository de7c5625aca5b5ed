// The main window's tabs and the user's session as the other windows reach them
// (IMainWindowTabs of the window layer), on the program's main window.
#pragma once

// Sets the program's IMainWindowTabs (start-up).
void InstallMainWindowTabs();
