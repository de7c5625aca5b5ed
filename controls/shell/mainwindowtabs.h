// What the other windows ask of the main window's tabs and of the logged-in user's
// session: the User Setup dialog stores, marks and reads the main window's tabs, and a
// saved People row of the user's own loads his session and the tabs again; the Lookup
// Tables menu and the lookup window list the lookup tables of the main window's request
// form, and the list and crosstab windows show its quick sort and filter menu. The program
// implements it once and sets it at start-up; null (as in the database utility and in
// tests without a main window) means "not available": the callers then do nothing.
#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QPoint;
class TField;
class TFilterDBGrid;
class TZorvTableCache;
class TZorvTabList;

class IMainWindowTabs
{
public:
    virtual ~IMainWindowTabs() = default;
    // Asks whether the main window's changed tab settings are to be saved, and saves them
    // on Yes: the answer (mrCancel stops what asked), 0 when nothing was asked.
    virtual int AskSaveTabSettings() = 0;
    // Writes the main window's current tabs to FileName; true when they were stored.
    virtual bool SaveTabSettings(const QString& FileName) = 0;
    // Stores the main window's tabs in the user's tab source.
    virtual void SaveTabProfile() = 0;
    // Marks the main window's tab settings as changed since they were stored.
    virtual void MarkTabsModified() = 0;
    // The main window's tab list; null while there is no main window.
    virtual TZorvTabList* TabList() = 0;
    // Makes the main window read its tabs again (the user's own tab settings changed).
    virtual void ReloadTabs() = 0;
    // Loads the logged-in user's settings again from the current row of the People table.
    virtual void ReloadUserSession() = 0;
    // The lookup tables the fields of the work-request form use, in any order.
    virtual QList<TZorvTableCache*> FormLookupTables() = 0;
    // The main window's quick sort and filter menu for a press on a column header of
    // Grid: Field is the field of the table the menu changes, Pos the press on the screen.
    // Nothing while there is no main window.
    virtual void ShowQuickSortFilter(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos) = 0;
};

// The program's main-window tabs, or null.
IMainWindowTabs* MainWindowTabs();
// Sets them (null clears); the object stays the caller's.
void SetMainWindowTabs(IMainWindowTabs* Tabs);
