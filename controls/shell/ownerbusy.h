// The window side of the engines' busy state: the owner window is disabled and the
// wait cursor shown while a scan, crosstab build or export runs.
#pragma once

#include <functional>

class QObject;

// The program's busy state (IBusyState) forwards here: begins the busy state the flags ask for and returns the
// action that ends it (the owner enabled again when it was enabled before, the cursor
// as it was).
std::function<void()> BeginOwnerBusy(QObject* Owner, int Flags);
