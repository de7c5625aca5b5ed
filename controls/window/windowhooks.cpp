#include "controls/window/windowhooks.h"

std::function<void(QWidget* Window)> ShowUserOnStatusBarHook;
std::function<void(QWidget* Window)> SetupCommonMenusHook;
std::function<void(QWidget* Window, QAction* Item)> ToggleBarVisibilityHook;

void ShowUserOnStatusBar(QWidget* Window)
{
    if (ShowUserOnStatusBarHook)
        ShowUserOnStatusBarHook(Window);
}

void SetupCommonMenus(QWidget* Window)
{
    if (SetupCommonMenusHook)
        SetupCommonMenusHook(Window);
}

void ToggleBarVisibility(QWidget* Window, QAction* Item)
{
    if (ToggleBarVisibilityHook)
        ToggleBarVisibilityHook(Window, Item);
}
