// The main window's refresh: the three refresh kinds, the refresh messages, requests
// changed elsewhere, the engine's notice of a changed Log table, the column widths shared
// by the tabs, and logging in as another user.
#include "app/main/timform.h"

#include "controls/buttons/speedbtn.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/peopletable.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/windowclosing.h"
#include "controls/window/datawindow.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvtabcontrol.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "controls/shell/programwindows.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "services/myapputils.h"
#include "services/requestformfields.h"
#include "services/rules.h"

#include <QLineEdit>

namespace {

// Sets a flag for the life of the scope and clears it at the end, also on an exception.
struct TFlagScope
{
    // The flag is held by reference and its earlier value is not kept. Of two nested scopes on one
    // flag the inner would clear it too soon, so test the flag first.
    explicit TFlagScope(bool& Flag) : m_flag(Flag) { m_flag = true; }
    ~TFlagScope() { m_flag = false; }
    bool& m_flag;
};

// True when the table filters or sorts on one of the four fields below. Then new targets can
// change which rows belong and in what order, and RefreshMessage runs the full refresh 2;
// otherwise refreshing the page is enough.
bool UsesDueDateFields(TFilterTable* Table)
{
    if (!Table)
        return false;
    static const QStringList names{QStringLiteral("_Due_Date"), QStringLiteral("_Target_Date"),
                                   QStringLiteral("_Days_LEFT"), QStringLiteral("_OVERDUE")};
    for (const QString& name : names) {
        if (Table->HasFieldFilter(name) || Table->IsSortField(name))
            return true;
    }
    return false;
}

} // namespace

// Kind 3 only refreshes the grid's page, kind 1 applies sort and filter through the grid, and kind
// 2 reapplies the table itself and goes to the first page. Another kind still passes through the
// rules check and the cleanup.
void TTimForm::RefreshGrid(int Kind)
{
    // m_refreshDown is the guard against a second refresh inside a running one. ReloadTabs raises
    // it too, so nothing refreshes while the tabs are being replaced.
    if (!m_started || m_refreshDown)
        return;
    TSpeedBtn* refresh = Button(TCommandId::Refresh);
    m_refreshDown = true;
    refresh->SetDown(true);
    m_refreshing = true;
    Grid->BlockRefresh = true;
    BeginBusy();
    // The cleanup is a destructor so that a throw from the rules, the table or the grid cannot
    // leave the button down and the guards set. AutoSaveTabs is caught inside it, since an
    // exception leaving a destructor ends the program.
    struct TAfter
    {
        TTimForm* Form;
        ~TAfter()
        {
            try {
                Form->AutoSaveTabs(false);
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("Tabs"), e);
            }
            Form->ApplyFitWidth();
            Form->m_refreshing = false;
            Form->Grid->BlockRefresh = false;
            Form->Button(TCommandId::Refresh)->SetDown(false);
            Form->m_refreshDown = false;
            Form->UpdateCommands();
            Form->EndBusy();
        }
    } after{this};
    TFilterTable* table = m_currentTable;
    if (m_rules && table && !m_rules->IsUpToDate())
        m_rules->LoadRules(table, nullptr);
    switch (Kind) {
    case 3:
        Grid->RefreshPage();
        m_gridLoadTime = QDateTime::currentDateTime();
        break;
    case 1:
        // Kind 1 lifts the block early, so the sort, the filter and SelectTab run with the grid
        // free to refresh; kinds 2 and 3 keep it until the cleanup.
        Grid->BlockRefresh = false;
        Grid->ApplySortAndFilter();
        m_gridLoadTime = QDateTime::currentDateTime();
        SelectTab(NoteBook->TabIndex() < 0 ? 0 : NoteBook->TabIndex());
        break;
    case 2:
        // The cached target dates must go before Reapply, or the table would be rebuilt from old
        // ones.
        if (m_services)
            m_services->ClearTargetDateCache();
        if (table && table->Active())
            table->Reapply();
        Grid->FirstPage();
        m_gridLoadTime = QDateTime::currentDateTime();
        SelectTab(NoteBook->TabIndex() < 0 ? 0 : NoteBook->TabIndex());
        break;
    default:
        break;
    }
}

void TTimForm::RefreshClick()
{
    if (isEnabled() && TitlePanel->CaptionEditor() && TitlePanel->CaptionEditor()->hasFocus())
        Grid->SetFocus();
    RefreshGrid(1);
}

bool TTimForm::RefreshMessage(int Code)
{
    WriteTrace(QStringLiteral("WM_USER"), QStringLiteral("Main window code %1").arg(Code));
    // While m_updating is set, UpdateCommands and ShowTabDataProperties return at once. Codes 0 to
    // 4 and 6 drop it before their work, so the UpdateCommands that closes RefreshGrid takes
    // effect; for code 5 it stays up until the handler ends.
    m_updating = true;
    struct TClear
    {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{m_updating};
    if ((Code >= 0 && Code <= 4) || Code == 6)
        m_updating = false;
    switch (Code) {
    case rcViewChanged:
        Grid->ResetColumnWidths();
        SaveAllColumnWidths();
        RefreshGrid(3);
        break;
    case rcSortChanged:
    case rcDefinitionChanged:
    case rcRecordSetChanged:
        Grid->ResetColumnWidths();
        Grid->FreeBookmarks();
        SaveAllColumnWidths();
        RefreshGrid(2);
        break;
    case rcRulesChanged:
        if (m_rules && m_currentTable)
            m_rules->LoadRules(m_currentTable, nullptr);
        HideUnusedFields(Log, m_rules);
        SaveAllColumnWidths();
        Grid->ResetColumnWidths();
        CopyLogLayoutToTabs(Log);
        RefreshGrid(3);
        break;
    case rcUserChanged:
        ResetGrid();
        ReloadTabs();
        RefreshClick();
        LoadUserColumns();
        break;
    case rcRecordsChangedElsewhere:
        if (m_started)
            ApplyChangedRecords();
        break;
    case rcTargetsChanged:
        if (m_services)
            m_services->ClearTargetDateCache();
        RefreshGrid(UsesDueDateFields(m_currentTable) ? 2 : 3);
        break;
    case rcHintsChanged:
        BuildTabHints();
        break;
    default:
        break;
    }
    return true;
}

void TTimForm::ApplyChangedRecords()
{
    // A call that arrives while the window is disabled or another call is at work is dropped, not
    // queued.
    if (!isEnabled() || m_applyingChanges)
        return;
    TFlagScope applying(m_applyingChanges);
    struct TClearSwitch
    {
        bool& Flag;
        ~TClearSwitch() { Flag = false; }
    } clearSwitch{m_tabSwitching};
    TFilterTable* table = m_currentTable;
    if (table && table->Active() && !table->UseQuery())
        table->RefreshData();
    bool anyChanged = false;
    const bool haveList = ChangedRecords && !ChangedRecords->isEmpty();
    if (haveList) {
        m_changeStamps.insert(Log, QDateTime::currentDateTime());
        BeginBusy();
        if (StatusPanel)
            StatusPanel->SetMessage(QStringLiteral("Refreshing..."));
        m_tabSwitching = true;
        Grid->setEnabled(false);
        for (int i = 0; i < TabList->Count(); ++i) {
            TFilterTable* tab = TabList->GetTable(i);
            // Dormant tabs are brought up to date as well, because SelectTab wakes them without a
            // Refresh. A tab that fails is traced and the others still get the changes.
            if (tab && (tab->Active() || tab->Dormant())) {
                try {
                    if (tab->ApplyChangedRecords(*ChangedRecords)) {
                        anyChanged = true;
                        m_changeStamps.insert(tab, QDateTime::currentDateTime());
                    }
                } catch (const Exception& e) {
                    TraceIgnored(QStringLiteral("Apply Changes"), e);
                }
            }
        }
        RefreshListWindows = true;
    }
    // The tab is stale if it was stamped after the grid last loaded: stamp 10:05 against load time
    // 10:00 gives a refresh, which moves the load time past the stamp. The stamp may come from
    // TableChangedCallBack, with no record list. A table without a stamp yields an invalid time
    // and is not stale.
    const bool stale = table && !table->UsesIDList() && m_changeStamps.value(table).isValid()
        && m_changeStamps.value(table) > m_gridLoadTime;
    if (table && (anyChanged || stale)) {
        table->ClearCountCache();
        if (m_services)
            m_services->RefreshDetailTables();
        Grid->RefreshPage();
        m_gridLoadTime = QDateTime::currentDateTime();
        UpdateCommands();
    }
    if (haveList) {
        Grid->setEnabled(true);
        if (StatusPanel)
            StatusPanel->SetMessage(QString());
        EndBusy();
        UpdateCommands();
    }
}

// Only stamps the tabs and tells the list windows; the grid is not touched. The new time lets the
// next ApplyChangedRecords treat a current tab without an ID list as stale.
void TTimForm::TableChangedCallBack(QObject*)
{
    if (m_destroying)
        return;
    WriteTrace(QStringLiteral("Table Changed"), QStringLiteral("From callback"));
    const QDateTime now = QDateTime::currentDateTime();
    m_changeStamps.insert(Log, now);
    for (int i = 0; i < TabList->Count(); ++i)
        if (TFilterTable* tab = TabList->GetTable(i))
            m_changeStamps.insert(tab, now);
    BroadcastToListWindows(this, rcLogTableChanged);
}

// Makes the current tab the pattern: its layout goes to each other tab that has fields and to Log.
// Log gets it before the save, because the stored column list is taken from Log.
void TTimForm::SaveAllColumnWidths()
{
    TFilterTable* table = m_currentTable;
    if (!table)
        return;
    for (int i = 0; i < TabList->Count(); ++i)
        if (TFilterTable* tab = TabList->GetTable(i); tab && tab != table && tab->FieldCount() > 0)
            CopyFieldLayout(tab, table, true);
    if (table != Log)
        CopyFieldLayout(Log, table, true);
    try {
        SaveColumnWidths(Log, QStringLiteral("Log:DefaultColumns"));
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Columns"), e);
    }
}

void TTimForm::CopyLogLayoutToTabs(TFilterTable* Table)
{
    BeginBusy();
    struct TEnd
    {
        TTimForm* Form;
        ~TEnd() { Form->EndBusy(); }
    } end{this};
    if (Table)
        Table->Changed = true;
    for (int i = 0; i < TabList->Count(); ++i) {
        TFilterTable* tab = TabList->GetTable(i);
        if (!tab || tab == Table || tab->FieldCount() == 0)
            continue;
        tab->DisableControls();
        CopyFieldLayout(tab, Table, false);
        tab->EnableControls();
    }
}

// The login LoadUserColumns last accepted, kept in m_login to restore an emptied global login and
// to notice a change of user.
struct TTimForm::TLoginCopy
{
    TLoginInformation Login;
};

void TTimForm::LoadUserColumns()
{
    // An empty login is restored from the kept copy. Without one the program is asked to halt; if
    // that call returns with the login still empty, nothing more is done.
    if (loginInformation.LoginID.isEmpty()) {
        if (m_login && !m_login->Login.LoginID.isEmpty())
            loginInformation = m_login->Login;
        else
            HaltUnlessTerminating();
        if (loginInformation.LoginID.isEmpty())
            return;
    }
    if (DefaultColumnList)
        TabList->SetDefaultColumns(*DefaultColumnList);
    TabList->SetPerTabColumns(!ProgramUserOptions || ProgramUserOptions->PrivateColumns);
    if (UserSettings && UserSettings->MemoField && Log && Log->Active()) {
        try {
            QStringList columns;
            ReadSettingsList(columns, QStringLiteral("Log:DefaultColumns"));
            ApplyColumnList(columns, Log, fn_ID);
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Columns"), e);
        }
    }
    ShowUserOnStatusBar(this);
    // Must be worked out before the copy below is overwritten. On the first call there is no copy,
    // so the user does not count as another one and the tab stays.
    const bool otherUser = m_login && m_login->Login.LoginID != loginInformation.LoginID;
    if (m_started && otherUser && NoteBook->TabCount() > 0)
        NoteBook->SetTabIndex(0);
    if (!m_login)
        m_login = std::make_shared<TLoginCopy>();
    m_login->Login = loginInformation;
}

void TTimForm::ResetGrid()
{
    BeginBusy();
    Grid->ResetColumnWidths();
    Grid->RefreshColumns();
    Grid->RefreshPage();
    m_gridLoadTime = QDateTime::currentDateTime();
    if (CommandAction(this, TCommandId::Autosize)->isChecked())
        Grid->SetSqueezeColumns(true);
    ApplyFitWidth();
    EndBusy();
}

void TTimForm::UpdateCommands()
{
    TFilterTable* table = m_currentTable;
    if (!table || m_updating)
        return;
    if (StatusPanel && StatusPanel->Table() == table) {
        StatusPanel->SetRecordSetIndex(FindRecordSetIndex(table));
        StatusPanel->UpdateCounts();
    }
    UpdateCommandStates(this, {TCommandId::NewRequest, TCommandId::OpenRequest, TCommandId::NewRequestWindow,
                               TCommandId::ChangeHistory, TCommandId::ProjectTree, TCommandId::Search,
                               TCommandId::SearchKnowledgeBase});
    EnableAdminMenus(this, true);
    UpdateTabCommands();
}

void TTimForm::LogInClick()
{
    // Asked before the login changes, while the tabs and loginInformation still belong to the old
    // user. No goes on without saving; Cancel leaves everything as it is.
    if (AskSaveTabSettings() == mrCancel)
        return;
    BeginBusy();
    struct TEnd
    {
        TTimForm* Form;
        ~TEnd() { Form->EndBusy(); }
    } end{this};
    CloseAnalysisWindows();
    if (!ReLoginUser(this))
        return;
    // The user's columns and options come before ReloadTabs, so the new tabs are built with them;
    // the broadcast waits until this window has reloaded its own tabs.
    LoadUserColumns();
    ResetGrid();
    ReloadTabs();
    GridClick();
    BroadcastTableChange(Log, rcUserChanged);
    SelectTab(NoteBook->TabIndex() < 0 ? 0 : NoteBook->TabIndex());
    Grid->SetFocus();
}
