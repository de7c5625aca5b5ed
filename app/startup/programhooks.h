// Where the program wires its floors together: the program-wide hooks through which lower
// code calls higher code are set here, at start-up, before any window opens. Hooks bound to
// one window's own objects are set by that window (the main window's range hooks).
#pragma once

// Sets every program-wide hook whose routine exists; safe to call more than once.
void InstallProgramHooks();
