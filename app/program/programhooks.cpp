#include "app/startup/programhooks.h"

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

#include <QApplication>
#include <QLabel>
#include <memory>
#include "controls/data/zorvformpanel.h"
#include "controls/mail/mailaddressdlg.h"
#include "controls/shell/ownerbusy.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/databaseutility.h"
#include "controls/window/windowhooks.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "mail/mimemessage.h"
#include "platform/core/busyscope.h"
#include "platform/db/dbtrace.h"
#include "services/myapputils.h"
#include "services/rules.h"

void InstallProgramHooks()
{
    // The dataset layer traces through the program's trace; query twins name their table.
    DbTraceHook = [](const QString& category, const QString& text) { WriteTrace(category, text); };
    InstallTableNameHook();

    // Saved views open on the program's data database.
    SetDatabaseHook = [](TFilterTable* Table) { UseDataDatabase(Table); };

    // Long scans, builds and exports keep their window from input.
    BeginBusyHook = BeginOwnerBusy;

    // The mail model edits an address in the "Address" dialog.
    MailAddressEditHook = EditMailAddress;

    // Work-request filters, variables and calculated columns; the database upgrade window.
    static TZorvVariable programVariables;
    InstallWorkRequestHooks(&programVariables);
    InstallUpgradeWindow();

    // The program's host: its exception handler, its splash's status line, the login again.
    ApplicationExceptionHook = [](const Exception& e) {
        if (ProgramHost)
            ProgramHost->ApplicationException(e);
        else
            qWarning("%s", qPrintable(e.Message()));
    };
    OpenStatusHook = [](const QString& Text) {
        if (ProgramHost)
            ProgramHost->ShowStatus(Text);
    };
    HaltProgramHook = [] {
        if (ProgramHost)
            ProgramHost->Stop(0);
        else
            std::exit(0);
    };
    RecreateDatabasesHook = [] {
        if (ProgramHost)
            ProgramHost->CreateDatabases();
    };
    ExecuteLoginHook = [](const QString& RegistryKey, bool Show) { return ExecuteLogin(RegistryKey, Show); };

    // The shared window commands and the menus every data window gets.
    RunDatabaseUtilityHook = RunDatabaseUtility;
    SetupCommonMenusHook = BuildCommonMenus;
    // The windows behind the shared menus.
    InstallProgramShell();
    InstallMainWindowTabs();
    // The program's windows as the lower floors open them.
    InstallProgramWindows();
    // The lookup window: the lookup name of a dataset, the tables of the request form.
    InstallLookupWindow();
    ListFormLookupTablesHook = [] {
        QStringList labels;
        QList<TZorvTableCache*> caches;
        TZorvLookupCache* lookups = ZorvLookupCache();
        if (!lookups)
            return caches;
        TRules* rules = nullptr;
        QStringList fields;
        if (TimForm && TimForm->Log) {
            if (TRuleControl* control = ProgramRuleControl())
                rules = control->GetRules(TimForm->Log);
            TimForm->Log->GetFieldNames(fields);
        }
        // Every table the form can use gets its cache, so the list does not depend on what
        // was read before.
        QStringList names = LookupTables;
        if (rules)
            rules->ListLookupTables(names, fields);
        for (const QString& name : names)
            lookups->GetTableCache(name);
        ListFormLookupTables(rules, fields, labels, caches);
        if (!rules) {
            caches.clear();
            for (const QString& name : names)
                caches << lookups->GetTableCache(name);
        }
        return caches;
    };
    // The header menu of list and crosstab windows is the main window's.
    QuickSortFilterHook = [](TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos) {
        if (TimForm)
            TimForm->ShowQuickSortFilter(Grid, Button, Field, Pos);
    };
    InstallWindowMenuUpdates();
    // Every tooltip of the program shows a hint's long part on a second line (Long Hints).
    InstallAppShowHint();
}
