// Where the program wires its floors together: the program-wide hooks through which lower
// code calls higher code, and the window interfaces, are set at start-up, before any window
// opens. The start-up host calls it while it starts; the wiring itself is the program's
// top room (app/program/programhooks.cpp), which knows every window. Hooks bound to one
// window's own objects are set by that window (the main window's range hooks).
#pragma once

// Sets every program-wide hook and window interface; safe to call more than once.
void InstallProgramHooks();
