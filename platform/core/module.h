// Parts of the program that pull in large libraries (the chart windows, the network code)
// live in modules beside libvesk, opened on first use so a start-up that needs none of them
// loads none. Each module gives one entry point, a C function returning a table of routines.
#pragma once

#include <QString>

// The entry point EntryName: from this process when it is linked in already (the libraries
// of the tests), else from the module LibraryName in the folder of the library that holds
// Anchor (any function of the caller's library), opened on the first call and kept loaded for
// the rest of the process. Null with Error set to why when the module or its entry is missing.
void* ModuleEntry(const void* Anchor, const char* LibraryName, const char* EntryName, QString* Error);
