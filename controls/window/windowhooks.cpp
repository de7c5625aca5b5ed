#include "controls/window/windowhooks.h"

std::function<void(QWidget* Window)> SetupCommonMenusHook;

void SetupCommonMenus(QWidget* Window)
{
    if (SetupCommonMenusHook)
        SetupCommonMenusHook(Window);
}
