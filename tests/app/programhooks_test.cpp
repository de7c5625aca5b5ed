// The start-up wiring sets every program-wide hook. A hook still unset after it ran must
// be named below with the window work that will set it; that list only shrinks.
#include "app/startup/programhooks.h"

#include "analysis/crosstabform.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/notesform.h"
#include "controls/dialogs/veskcalendar.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/windowopeners.h"
#include "controls/veskparam.h"
#include "controls/window/datawindow.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/windowhooks.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "mail/mimemessage.h"
#include "platform/core/busyscope.h"
#include "platform/db/dbtrace.h"
#include "platform/ui/application.h"
#include "services/admin/dbupgrade.h"
#include "services/formdefs.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Every program-wide hook, by name: true when set.
QMap<QString, bool> ProgramHooks()
{
    return {
        {QStringLiteral("ApplicationExceptionHook"), bool(ApplicationExceptionHook)},
        {QStringLiteral("ApplicationHelpHook"), bool(ApplicationHelpHook)},
        {QStringLiteral("BeginBusyHook"), bool(BeginBusyHook)},
        {QStringLiteral("CalcColumnsHook"), bool(CalcColumnsHook)},
        {QStringLiteral("CalcFieldSQLHook"), bool(CalcFieldSQLHook)},
        {QStringLiteral("CreateLookupCacheHook"), bool(CreateLookupCacheHook)},
        {QStringLiteral("CustomizeWorkRequestHook"), bool(CustomizeWorkRequestHook)},
        {QStringLiteral("DataSetTableNameHook"), bool(DataSetTableNameHook)},
        {QStringLiteral("DbTraceHook"), bool(DbTraceHook)},
        {QStringLiteral("ExecuteLoginHook"), bool(ExecuteLoginHook)},
        {QStringLiteral("ExtraFilterHook"), bool(ExtraFilterHook)},
        {QStringLiteral("FieldLinesMapHook"), bool(FieldLinesMapHook)},
        {QStringLiteral("FieldNameMapHook"), bool(FieldNameMapHook)},
        {QStringLiteral("FieldTypeHook"), bool(FieldTypeHook)},
        {QStringLiteral("HaltProgramHook"), bool(HaltProgramHook)},
        {QStringLiteral("FormDefChooser"), bool(FormDefChooser)},
        {QStringLiteral("GetOwnerAppUtilsHook"), bool(GetOwnerAppUtilsHook)},
        {QStringLiteral("HookFilterListHook"), bool(HookFilterListHook)},
        {QStringLiteral("IndexBypassHook"), bool(IndexBypassHook)},
        {QStringLiteral("IndexNameMapHook"), bool(IndexNameMapHook)},
        {QStringLiteral("ListFormLookupTablesHook"), bool(ListFormLookupTablesHook)},
        {QStringLiteral("LookupNameOfDataSetHook"), bool(LookupNameOfDataSetHook)},
        {QStringLiteral("MailAddressEditHook"), bool(MailAddressEditHook)},
        {QStringLiteral("OpenChangeHistoryHook"), bool(OpenChangeHistoryHook)},
        {QStringLiteral("OpenStatusHook"), bool(OpenStatusHook)},
        {QStringLiteral("OpenUserOptionsHook"), bool(OpenUserOptionsHook)},
        {QStringLiteral("SaveMainTabSettingsHook"), bool(SaveMainTabSettingsHook)},
        {QStringLiteral("SaveMainTabProfileHook"), bool(SaveMainTabProfileHook)},
        {QStringLiteral("MarkMainTabsModifiedHook"), bool(MarkMainTabsModifiedHook)},
        {QStringLiteral("MainTabListHook"), bool(MainTabListHook)},
        {QStringLiteral("ReloadUserSessionHook"), bool(ReloadUserSessionHook)},
        {QStringLiteral("RecreateDatabasesHook"), bool(RecreateDatabasesHook)},
        {QStringLiteral("QueryOpenProc"), bool(QueryOpenProc)},
        {QStringLiteral("QuickSortFilterHook"), bool(QuickSortFilterHook)},
        {QStringLiteral("RangeHook"), bool(RangeHook)},
        {QStringLiteral("RunDatabaseUtilityHook"), bool(RunDatabaseUtilityHook)},
        {QStringLiteral("SetDatabaseHook"), bool(SetDatabaseHook)},
        {QStringLiteral("SetupCommonMenusHook"), bool(SetupCommonMenusHook)},
        {QStringLiteral("ShowAboutBoxHook"), bool(ShowAboutBoxHook)},
        {QStringLiteral("ShowBackupReminderHook"), bool(ShowBackupReminderHook)},
        {QStringLiteral("ShowChangeAttachPathsHook"), bool(ShowChangeAttachPathsHook)},
        {QStringLiteral("ShowIntroFormHook"), bool(ShowIntroFormHook)},
        {QStringLiteral("ShowLookupEditorHook"), bool(ShowLookupEditorHook)},
        {QStringLiteral("ShowMemoViewerHook"), bool(ShowMemoViewerHook)},
        {QStringLiteral("ShowProjectTreeHook"), bool(ShowProjectTreeHook)},
        {QStringLiteral("ShowSearchDialogHook"), bool(ShowSearchDialogHook)},
        {QStringLiteral("OpenKnowledgeSearchHook"), bool(OpenKnowledgeSearchHook)},
        {QStringLiteral("OpenReportWindowHook"), bool(OpenReportWindowHook)},
        {QStringLiteral("OpenTableReportHook"), bool(OpenTableReportHook)},
        {QStringLiteral("ReloadMainTabsHook"), bool(ReloadMainTabsHook)},
        {QStringLiteral("ShowReadMeHook"), bool(ShowReadMeHook)},
        {QStringLiteral("ShowRecordDetailHook"), bool(ShowRecordDetailHook)},
        {QStringLiteral("ShowSystemInformationHook"), bool(ShowSystemInformationHook)},
        {QStringLiteral("ShowUserOnStatusBarHook"), bool(ShowUserOnStatusBarHook)},
        {QStringLiteral("ShowWorkRequestHook"), bool(ShowWorkRequestHook)},
        {QStringLiteral("SortNamesMapHook"), bool(SortNamesMapHook)},
        {QStringLiteral("TVeskStatusPanel::SummaryTableHook"), bool(TVeskStatusPanel::SummaryTableHook)},
        {QStringLiteral("TZorvFormPanel::FieldNameHook"), bool(TZorvFormPanel::FieldNameHook)},
        {QStringLiteral("TimeFieldTest"), bool(TimeFieldTest)},
        {QStringLiteral("ToggleBarVisibilityHook"), bool(ToggleBarVisibilityHook)},
        {QStringLiteral("UpgradeWindowHook"), bool(UpgradeWindowHook)},
        {QStringLiteral("VariableHook"), bool(VariableHook)},
    };
}

const QString mainWindow = QStringLiteral(
    "Main window: shared commands, run-time menus, refresh, tabs, welcome screen, About, Read Me and backup reminder");

// Hooks not set yet, each with the work that sets it. Only shrinks.
const QMap<QString, QString>& NotYetSet()
{
    static const QMap<QString, QString> pending{
        {QStringLiteral("FormDefChooser"), mainWindow},
        {QStringLiteral("TimeFieldTest"), mainWindow},
        {QStringLiteral("ApplicationHelpHook"), mainWindow},
        {QStringLiteral("IndexBypassHook"), mainWindow},
        {QStringLiteral("RangeHook"), mainWindow},
    };
    return pending;
}

} // namespace

// Test seams, never set by the program: DesktopOpenHook, TerminatingHook,
// TVeskParam::HaltHook, TVeskCalendar::TodayHook, TSpeedBtn::PopupMenuHook, OpenWithDesktopHook.
TEST(ProgramHooks, StartUpWiringSetsEveryHook)
{
    InstallProgramHooks();
    const QMap<QString, bool> hooks = ProgramHooks();
    QStringList unsetUnlisted;
    QStringList setButListed;
    for (auto it = hooks.cbegin(); it != hooks.cend(); ++it) {
        const bool listed = NotYetSet().contains(it.key());
        if (!it.value() && !listed)
            unsetUnlisted << it.key();
        if (it.value() && listed)
            setButListed << it.key();
    }
    EXPECT_TRUE(unsetUnlisted.isEmpty()) << "set in InstallProgramHooks: "
                                         << unsetUnlisted.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(setButListed.isEmpty()) << "now set, take off the pending list: "
                                        << setButListed.join(QStringLiteral(", ")).toStdString();
    for (auto it = NotYetSet().cbegin(); it != NotYetSet().cend(); ++it)
        EXPECT_TRUE(hooks.contains(it.key())) << it.key().toStdString();
    EXPECT_FALSE(DesktopOpenHook);
    EXPECT_FALSE(TerminatingHook);
    EXPECT_FALSE(OpenWithDesktopHook);
}
