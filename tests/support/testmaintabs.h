// A test's own main window (IMainWindowTabs): the lookup tables of the request form and
// the quick sort and filter menu run what the test gave them; the rest does nothing, as
// without a main window. While it lives it stands for the program's main window; the one
// set before comes back when it goes.
#pragma once

#include "controls/shell/mainwindowtabs.h"

#include <QList>
#include <QPoint>
#include <functional>

namespace vesktest {

class TestMainWindowTabs final : public IMainWindowTabs
{
public:
    TestMainWindowTabs() : m_before(MainWindowTabs()) { SetMainWindowTabs(this); }
    ~TestMainWindowTabs() override { SetMainWindowTabs(m_before); }
    TestMainWindowTabs(const TestMainWindowTabs&) = delete;
    TestMainWindowTabs& operator=(const TestMainWindowTabs&) = delete;

    std::function<QList<TZorvTableCache*>()> OnFormLookupTables;
    std::function<void(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos)> OnQuickSortFilter;

    int AskSaveTabSettings() override { return 0; }
    bool SaveTabSettings(const QString&) override { return false; }
    void SaveTabProfile() override {}
    void MarkTabsModified() override {}
    TZorvTabList* TabList() override { return nullptr; }
    void ReloadTabs() override {}
    void ReloadUserSession() override {}
    QList<TZorvTableCache*> FormLookupTables() override
    {
        return OnFormLookupTables ? OnFormLookupTables() : QList<TZorvTableCache*>();
    }
    void ShowQuickSortFilter(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos) override
    {
        if (OnQuickSortFilter)
            OnQuickSortFilter(Grid, Button, Field, Pos);
    }

private:
    IMainWindowTabs* m_before;
};

} // namespace vesktest
