// Where the program wires its floors together: the program's host (platform/ui/
// hostservices.h), the program-wide hooks through which lower code calls higher code, the
// window interfaces and the dataset services of windows without their own are set as the
// program starts, before its host and any window. The program's main block calls it
// (programs/vesk_main.cpp); the wiring is the program's top room, which knows every window.
#pragma once

// Sets the program's host, every program-wide hook and window interface; safe to call more
// than once.
void InstallProgramHooks();
