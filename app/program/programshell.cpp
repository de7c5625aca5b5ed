/*
 * Connects the menus shared by the data windows to the program's own windows, mostly by passing
 * each call to a free function of the same name. User Setup and Customize Work Request do more:
 * they refresh the main or request window afterwards.
 */
#include "app/program/programshell.h"

#include "admin/chgattachpathsform.h"
#include "admin/custworkform.h"
#include "admin/optsform.h"
#include "app/main/aboutbox.h"
#include "app/main/backupreminder.h"
#include "app/main/introform.h"
#include "app/main/readmeform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/aboutinfoform.h"
#include "controls/shell/programshell.h"
#include "data/filter/filtertable.h"

namespace {

class TProgramShell final : public IProgramShell
{
public:
    // The :: matters in these methods: without it the name would mean the method itself.
    void ShowIntroForm(QWidget* Window) override { ::ShowIntroForm(Window); }
    void ShowReadMe() override { ::ShowReadMe(false); }
    void ShowSystemInformation() override { ::ShowSystemInformation(); }
    void ShowAboutBox() override { ::ShowAboutBox(); }
    void ShowBackupReminder() override { ::ShowBackupReminder(); }
    void OpenUserOptions() override
    {
        // The callback drops the changed mark before the tabs are loaded again.
        OpenUserSetup([] {
            TabSettingsChangedFlag = false;
            if (TimForm)
                TimForm->ReloadTabs();
        });
    }
    void CustomizeWorkRequest() override
    {
        // The open request is saved first; afterwards its pages follow the new layout.
        if (ProbForm && ProbForm->TabLog && (ProbForm->TabLog->State() == dsEdit || ProbForm->TabLog->State() == dsInsert))
            ProbForm->SaveButtonClick(false);
        // ProbForm is tested again after this call, not remembered from before it.
        ShowCustWorkForm();
        if (ProbForm)
            ProbForm->LayoutWindow();
    }
    void ShowChangeAttachPaths() override { ::ShowChangeAttachPaths(); }
};

} // namespace

void InstallProgramShell()
{
    static TProgramShell shell;
    SetProgramShell(&shell);
}
