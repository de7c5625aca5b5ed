#include "app/program/programhooks.h"

#include "admin/chgattachpathsform.h"
#include "admin/custworkform.h"
#include "admin/lookupform.h"
#include "analysis/listviewform.h"
#include "analysis/reportwindow.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "admin/optsform.h"
#include "admin/updatedbform.h"
#include "app/detail/changeinfoform.h"
#include "app/detail/detailtreeform.h"
#include "app/detail/knowledgesearchform.h"
#include "app/detail/searchform.h"
#include "app/detail/viewmemoform.h"
#include "controls/data/veskdatacontrol.h"
#include "app/detail/printviewform.h"
#include "app/main/aboutbox.h"
#include "app/main/backupreminder.h"
#include "app/main/introform.h"
#include "app/main/readmeform.h"
#include "app/program/maintabsaccess.h"
#include "app/program/programwindows.h"
#include "app/main/timform.h"
#include "app/program/programshell.h"
#include "controls/shell/lookupcheck.h"
#include "app/request/probform.h"
#include "app/startup/aboutinfoform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "controls/shell/peopletable.h"
#include "controls/window/datawindow.h"
#include "data/filter/zorvvariable.h"
#include "data/shared/lookupcache.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/session.h"
#include "platform/ui/application.h"
#include "platform/ui/hostservices.h"

#include <QApplication>
#include <QLabel>
#include <memory>
#include "controls/data/zorvformpanel.h"
#include "controls/mail/mailaddressdlg.h"
#include "controls/shell/ownerbusy.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/databaseutility.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/appglobals.h"
#include "data/dbtracing.h"
#include "data/trace.h"
#include "mail/notifysend.h"
#include "platform/core/busyscope.h"
#include "services/myapputils.h"
#include "services/rules.h"

namespace {

// The program's host as the lower floors see it: the start-up host (ProgramHost) while it
// is there.
class TProgramHostServices final : public IProgramHost
{
public:
    void ApplicationException(const Exception& Error) override
    {
        if (ProgramHost)
            ProgramHost->ApplicationException(Error);
        else
            qWarning("%s", qPrintable(Error.Message()));
    }
    // The program ships no help text: its Help buttons open nothing.
    void ShowHelp(int) override {}
    void HaltProgram() override
    {
        if (ProgramHost)
            ProgramHost->Stop(0);
        else
            std::exit(0);
    }
    void ShowOpenStatus(const QString& Text) override
    {
        if (ProgramHost)
            ProgramHost->ShowStatus(Text);
    }
    bool CanRunDatabaseUtility() const override { return true; }
    void RunDatabaseUtility(int Page, const QString& Extra) override { ::RunDatabaseUtility(Page, Extra); }
    void RecreateDatabases() override
    {
        if (ProgramHost)
            ProgramHost->CreateDatabases();
    }
    int ExecuteLogin(const QString& RegistryKey, bool Show) override { return ::ExecuteLogin(RegistryKey, Show); }
};

// The program's busy state: the window layer's (the owner window disabled, the wait
// cursor shown).
class TProgramBusyState final : public IBusyState
{
public:
    std::function<void()> BeginBusy(QObject* Owner, int Flags) override { return BeginOwnerBusy(Owner, Flags); }
};

} // namespace

void InstallProgramHooks()
{
    // The dataset layer traces through the program's trace.
    TraceDatabaseLayer();

    // Long scans, builds and exports keep their window from input.
    static TProgramBusyState busy;
    SetBusyState(&busy);

    // The mail model edits an address in the "Address" dialog.
    InstallMailAddressDialog();

    // The datasets of windows without a services object (and the program's variables); the
    // database upgrade window.
    static TZorvVariable programVariables;
    InstallWorkRequestServices(&programVariables);
    InstallUpgradeWindow();
    // A kept save of a request notifies it.
    InstallSavedRequestNotifications();

    // The program's host: its exception handler, its splash's status line, its databases,
    // the login again, the database utility, the stop.
    static TProgramHostServices host;
    SetHostServices(&host);

    // The menus every data window gets.
    InstallCommonMenus();
    // The windows behind the shared menus.
    InstallProgramShell();
    InstallMainWindowTabs();
    // The program's windows as the lower floors open them.
    InstallProgramWindows();
    InstallWindowMenuUpdates();
    // Every tooltip of the program shows a hint's long part on a second line (Long Hints).
    InstallAppShowHint();
}
