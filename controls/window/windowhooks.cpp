/*
 * Holds the one global pointer to the shared menus' builder and forwards window set-up to it.
 */
#include "controls/window/windowhooks.h"

namespace {
ICommonMenus* commonMenus = nullptr;
}

ICommonMenus* CommonMenus()
{
    return commonMenus;
}

void SetCommonMenus(ICommonMenus* Menus)
{
    commonMenus = Menus;
}

void SetupCommonMenus(QWidget* Window)
{
    if (commonMenus)
        commonMenus->SetupCommonMenus(Window);
}
