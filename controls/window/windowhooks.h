// The menus every data window shares, which the window framework's set-up of a data
// window asks for: they are built by the program shell's room above it (controls/shell),
// which installs the hook during start-up; until then the set-up builds none.
#pragma once

#include <functional>

class QWidget;

extern std::function<void(QWidget* Window)> SetupCommonMenusHook;

// Forwards to the hook above; nothing when unset.
void SetupCommonMenus(QWidget* Window);
