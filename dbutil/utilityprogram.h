// The main block of VeskAdm: one copy per desktop, then the utility's host and its window
// until the window is closed.
#pragma once

#include <functional>

class TBackupForm;

// Runs the program and returns its exit code: 0 at once when another copy runs on this
// desktop (it was asked to come to the front); the start-up's code when it stopped the
// program; otherwise the code the window's run ended with. BeforeWindow, when set, runs
// after the single-copy check and before the host and the window are created (test
// programs put their jobs there); WindowShown, when set, runs once the window is shown, and again each time
// a later copy brought it to the front.
int RunUtilityProgram(int argc, char** argv, const std::function<void()>& BeforeWindow = {},
                      const std::function<void(TBackupForm& Form)>& WindowShown = {});
