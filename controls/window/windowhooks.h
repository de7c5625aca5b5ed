// Window routines that the shell provides to every window: the logged-in user on the
// status bar, the menus all windows share, and showing or hiding a bar from its menu
// item. The shell installs the hooks during start-up; until then each routine does nothing.
#pragma once

#include <functional>

class QAction;
class QWidget;

extern std::function<void(QWidget* Window)> ShowUserOnStatusBarHook;
extern std::function<void(QWidget* Window)> SetupCommonMenusHook;
extern std::function<void(QWidget* Window, QAction* Item)> ToggleBarVisibilityHook;

// Forward to the hooks above; nothing when unset.
void ShowUserOnStatusBar(QWidget* Window);
void SetupCommonMenus(QWidget* Window);
void ToggleBarVisibility(QWidget* Window, QAction* Item);
