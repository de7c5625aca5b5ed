#include "app/program/maintabsaccess.h"

#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "controls/shell/mainwindowtabs.h"

namespace {

class TProgramMainWindowTabs final : public IMainWindowTabs
{
public:
    int AskSaveTabSettings() override { return TimForm ? TimForm->AskSaveTabSettings() : 0; }
    bool SaveTabSettings(const QString& FileName) override { return TimForm && TimForm->SaveTabSettings(FileName, false); }
    void SaveTabProfile() override
    {
        if (TimForm)
            TimForm->SaveTabProfile();
    }
    void MarkTabsModified() override { TabSettingsChangedFlag = true; }
    TZorvTabList* TabList() override { return TimForm ? TimForm->TabList : nullptr; }
    void ReloadTabs() override
    {
        TabSettingsChangedFlag = false;
        if (TimForm)
            TimForm->ReloadTabs();
    }
    void ReloadUserSession() override { ::ReloadUserSession(); }
};

} // namespace

void InstallMainWindowTabs()
{
    static TProgramMainWindowTabs tabs;
    SetMainWindowTabs(&tabs);
}
