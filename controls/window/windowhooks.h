// The menus every data window shares, which the window framework's set-up of a data
// window asks for: they are built by the program shell's room above it (controls/shell),
// which the program's wiring sets at start-up; until then the set-up builds none.
#pragma once

class QWidget;

class ICommonMenus
{
public:
    virtual ~ICommonMenus() = default;
    // Builds the shared menus of Window.
    virtual void SetupCommonMenus(QWidget* Window) = 0;
};

// The program's shared menus; null until the program sets them.
ICommonMenus* CommonMenus();
void SetCommonMenus(ICommonMenus* Menus);

// Builds the shared menus of Window; nothing while none are set.
void SetupCommonMenus(QWidget* Window);
