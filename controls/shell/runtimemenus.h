// The menus every data window gets at run time: the Edit commands, the Help menu, the
// Options command of the Tools menu, the Admin menu with one "Set up" entry per lookup
// table of the request form, and the Window menu that lists the open data windows.
//
// A window's menus are QActions it owns, found by their object names: "Edit1", "Help1",
// "Tools1", "Admin1" and "Window" are items whose menu() gets the entries (an "Admin1" may
// also be a QMenu of its own, a popup). A window gets only the parts whose menus it has.
// Items carry their hint as status tip and tool tip, their help context in the property
// "HelpContext".
//
// The items are the command catalogue's (controls/buttons/commandcatalog.h): their names,
// captions, hints and help contexts come from it, and they run as the shell's shared
// commands (controls/shell/commandactions.h), so a window may answer for one itself.
// The windows these menus open live above this floor; they are reached through the
// program's shell (controls/shell/programshell.h) and windows, which the start-up sets.
// Without them an item exists with its name, caption and hint but stays disabled.
#pragma once

#include <QAction>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QMenu;
class QWidget;
class TZorvTableCache;

// ---------------------------------------------------------------------------------
// Windows the menus open.

// Opens a document or address with the desktop's program; false when none is found.
// Unset: QDesktopServices.
extern std::function<bool(const QString& Target)> OpenWithDesktopHook;

// The maker's web page of the Help menu.
extern const QString MakerWebAddress;

// ---------------------------------------------------------------------------------
// Set-up.

// What the program's shared menus (ICommonMenus) build: Edit items, Help menu, Tools menu, Admin menu,
// Window menu, in this order. Names of the items built here:
//  Help1:  "HelpContents1", "HelpSearch1", "WelcomeScreen1", "ReadMe1", "SystemInfo1",
//          "WebPage1", "About1"
//  Tools1: "OptionsMenu1"
//  Admin1: "People1", "Rules1" (disabled; the window that has a Rules command binds and
//          enables it), "BackupRem1" (not in SQL mode), "DBUtility1", and the lookup items
//  Window: "MinimizeAll1" and one TWindowMenuItem per open data window
// The Admin menu's earlier items are freed: a window adds its own (AddCustomizeFormItem,
// AddAttachPathsItem, ...) after this ran. A window that runs its own Admin-menu handler
// connects it to the menu's aboutToShow before this runs; the lookup items are filled
// after it.
void BuildCommonMenus(QWidget* Window);
// Makes BuildCommonMenus the shared menus the window framework's set-up builds (the
// program's wiring calls it at start-up).
void InstallCommonMenus();
// Refreshes the Window menus of every open data window: an item takes its window's
// caption and visibility and is checked when that window is active; an item whose window
// is gone is freed. Called when the active window changes (InstallWindowMenuUpdates) and
// when a Window menu opens.
void UpdateWindowMenu(QWidget* Window = nullptr);
// Connects UpdateWindowMenu to the application's active-window changes (once).
void InstallWindowMenuUpdates();
// One Admin item inserted right after Item in its menu; each returns the new item.
// "&Table Properties..." (no handler; the caller binds it).
QAction* AddTablePropertiesItem(QAction* Item);
// "&Customize Work Request..." ("CustomizeWorkRequest1"), through the program's shell.
QAction* AddCustomizeFormItem(QAction* Item);
// "Change &Attachment Paths..." ("ChangeAttachementPaths1"), through the program's shell.
QAction* AddAttachPathsItem(QAction* Item);

// The lookup-table entries (help context 122) of an Admin menu item (after "People" and
// the first separator; People itself skipped) or of a popup (all its items replaced:
// People first, a separator, then the others). Captions are the table labels sorted, each
// "&" doubled, followed by "..."; a click opens the lookup editor on the table at the text
// of the window's focused lookup combo when that combo is bound to the same table.
void FillLookupTableItems(QAction* MenuItem);
void FillLookupTableItems(QMenu* Popup);
// Opens the help file with the desktop's viewer (nothing without a help file); both
// help items and the welcome screen's "View Help".
bool HasHelpFile();
void OpenHelpContents();

// An item of a Window menu: the window it stands for (null once that window is gone).
class TWindowMenuItem : public QAction
{
public:
    TWindowMenuItem(QWidget* Target, QObject* Parent);
    QPointer<QWidget> Target;
};
