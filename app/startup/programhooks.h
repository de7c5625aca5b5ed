// The one place where the program wires its floors together: every program-wide hook
// through which lower code calls higher code is set here, at start-up, before any
// window opens.
#pragma once

// Sets every program-wide hook whose routine exists; safe to call more than once.
void InstallProgramHooks();
