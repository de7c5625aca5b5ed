// The program's windows as the lower floors open them (IProgramWindows of the window
// layer): the work-request window, the detail views, the lookup window and the report
// window.
#pragma once

// Sets the program's IProgramWindows (start-up).
void InstallProgramWindows();
