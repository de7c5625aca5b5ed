/*
 * Runs the common part of a window that shows a filtered table in a paged grid under an editable
 * title. Create puts the window together in a fixed order: menus, tool bar and body first, then
 * the kind's own parts, services and stored layout, and the handlers last. Menu items and buttons
 * end in the same handlers through RunCommand, and CommandEnabled says which of them are offered.
 * A change of content goes through DisplayGrid, which opens and binds the table, sizes the window
 * and finishes with SetButtons. CurrentTable is the table shown and saved; TabSource is the source
 * behind it, and the two may differ, so code here often treats both.
 */
#include "analysis/viewgridform.h"

#include "analysis/chartwindow.h"
#include "analysis/datapropform.h"
#include "analysis/reportwindow.h"
#include "analysis/scopesteps.h"
#include "analysis/viewfileopen.h"
#include "analysis/viewfiles.h"
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandbuttons.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/programwindows.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/statusbarsetup.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/menubar.h"
#include "controls/window/recordstates.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/windowbars.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "services/myapputils.h"
#include "services/requestformfields.h"
#include "services/rules.h"
#include "services/windowservices.h"
#include "services/workranges.h"
#include "controls/shell/mainwindowtabs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>


namespace {

void Trace(const QString& Category, const QString& Text)
{
    WriteTrace(Category, Text);
}

} // namespace

// ------------------------------------------------------------------------------- frame

TViewGridForm::TViewGridForm(int FileKind, QSize Size, QWidget* Owner)
    : TPagedGridWindow(Owner), m_fileKind(FileKind), m_kindWord(ViewFileKindWord(FileKind)), m_size(Size)
{
    // An accepted close also destroys the window, so it has to live on the heap, and a pointer to
    // it must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
}

// The order matters: the tool buttons refer to commands whose items BuildMenus makes, BuildBody
// hands PopupMenu to the grid, and FormCreate works on the grid, TabSource and the BoldFont item.
// ConnectCommands comes last because SetUpKind, run inside FormCreate, may have dropped buttons.
void TViewGridForm::Create()
{
    BuildMenus();
    BuildToolbar();
    BuildBody();
    FormCreate();
    ConnectCommands();
}

// The kind's part of the object is already gone here, so virtual calls no longer reach its
// overrides. If the kind has called ReleaseGrid itself, this second call does nothing.
TViewGridForm::~TViewGridForm()
{
    ReleaseGrid();
}

void TViewGridForm::ReleaseGrid()
{
    // The flag is set before the work starts, so a later call returns at once and does not touch
    // tables that the kind has freed in between.
    if (m_released)
        return;
    m_released = true;
    // This runs during destruction, where an escaping exception would end the program. A layout
    // that cannot be stored is traced, and the detaching below still takes place.
    try {
        if (LayoutIni) {
            SaveGridLayout(KindWord());
            SaveFormLayout(this, LayoutIni, KindWord(), true);
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("CrosstabForm"), e);
    }
    // The grid, the data source and the status panel each let go of their table, so that none of
    // them holds a pointer to a table the kind frees next.
    Grid->SetDatasource(nullptr);
    DataCross->SetDataSet(nullptr);
    StatusPanel->SetTable(nullptr);
}

// Fixed by FileKind in the constructor and not virtual, so it gives the same word during
// destruction, when ReleaseGrid uses it as the layout section.
QString TViewGridForm::KindWord() const
{
    return m_kindWord;
}

void TViewGridForm::BuildMenus()
{
    MainMenu = BuildMenuBar(QStringLiteral("MainMenu"));
    TMenuBarBuilder mb(MainMenu, MenuItems());
    // The window's commands from the catalogue; these windows show no hints on their items.
    using C = TCommandId;
    // Returns the new action so that a caller can change it at once, as the Save and Close items
    // do with their shortcuts. An empty Caption is passed on when the caller gives none.
    auto item = [this](QMenu* Menu, TCommandId Id, const QString& Caption = QString()) {
        return NewCommandAction(this, Id, Menu, Caption, TItemHint::None);
    };
    auto items = [&](QMenu* Menu, std::initializer_list<TCommandId> Ids) {
        for (TCommandId id : Ids)
            item(Menu, id);
    };
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    item(file, C::NewRequest);
    item(file, C::OpenRequest, QStringLiteral("Open &WorkRequest..."));
    items(file, {C::List, C::Detail});
    file->addSeparator();
    item(file, C::OpenFile);
    // Save and Save As of a view: the keys are these windows' own.
    item(file, C::SaveRecord, QStringLiteral("&Save..."))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The empty key sequence leaves Save As without a shortcut, whatever key the action was made
    // with.
    item(file, C::SaveListAs, QStringLiteral("Save &As..."))->setShortcut(QKeySequence());
    // "Save &As..." holds the A of this menu.
    item(file, C::DeleteAll, QStringLiteral("D&elete All"));
    file->addSeparator();
    items(file, {C::PrintRequest, C::PrintReport, C::Send});
    file->addSeparator();
    item(file, C::CloseWindow)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    items(view, {C::Refresh, C::Reload});

    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    AddListFormatItems(format, TItemHint::None);

    QMenu* tools = mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    AddListToolItems(tools, TItemHint::None);
    AddSearchToolItems(tools, TItemHint::None);

    QMenu* data = mb.Menu(QStringLiteral("Data1"), QStringLiteral("&Data"));
    AddListDataItems(data, TItemHint::None);
    item(data, C::DataTable);
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));

    // The popup has command ids of its own for Open, View Detail, Print and Detail Report.
    // RunCommand joins them to the menu bar's ids in shared cases, so a change to one of those
    // cases affects both menus.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    items(PopupMenu, {C::PopupOpen, C::PopupViewDetail, C::PopupPrint});
    PopupMenu->addSeparator();
    item(PopupMenu, C::PopupDetailReport, QStringLiteral("Detail Report..."));
    item(PopupMenu, C::DataProperties);
}

void TViewGridForm::BuildToolbar()
{
    // The tool buttons stand for the window's commands; a kind drops those it has no use
    // for. Most are views of their items; Save saves whether or not its item is offered
    // (the item only when the view changed), the autosize toggle follows its own down
    // state, the paging buttons move the grid.
    using C = TCommandId;
    using V = TButtonView;
    // These buttons show no hints.
    QList<TCommandButton> row{
        {C::NewRequest, "NewButton", "New"},
        {C::OpenRequest, "ViewButton", "View"},
        {C::List, "CellListButton", "Cell List", false, V::Action, nullptr, C::CellList},
        {C::Detail, "DetailButton", "Detail"},
        {C::OpenFile, "OpenButton", "Open", true},
        {C::SaveRecord, "SaveButton", "Save", false, V::Own},
        {C::PrintReport, "PrintButton", "Print"},
        {C::Refresh, "RefreshButton", "Refresh", true},
        {C::Search, "SearchButton", "Search"},
    };
    row += PagingRow();
    row += DataRow();
    row += {
        {C::DataTable, "TableButton", "Table"},
        {C::Autosize, "SizeButton", "Size", false, V::Own},
        {C::Crosstab, "CrosstabButton", "Crosstab", true},
        {C::Chart, "ChartButton", "Chart"},
        {C::Report, "ReportButton", "Report"},
        {C::ProjectTree, "ProjectButton", "Project"},
    };
    BuildToolPanel(row);
}

void TViewGridForm::BuildBody()
{
    Frame = BuildGridFrame(this);
    Frame->setObjectName(QStringLiteral("Frame"));
    QFont font(QStringLiteral("Arial"));
    // A size set in pixels makes pointSizeF() return -1, which is why DisplayGrid has to convert
    // it before it can work out the title's size.
    font.setPixelSize(13);
    Grid->SetGridFont(font);
    FrameLayout()->addWidget(Frame, 1);
    TitlePanel->OnChange = [this](TTitleFrame*) { TitleChanged(); };
    BuildStatusPanel();

    TabSource = new TFilterTable(this);
    TabSource->setObjectName(QStringLiteral("TabSource"));
    TabSource->SetTableName(tnLog);
    TabSource->SetDatabaseName(DataDatabaseName);
    // The data source has no table yet. DisplayGrid connects it once the shown table is open, so
    // the grid stays empty until then.
    DataCross = new TDataSource(this);
    SaveDialog = new TZorvSavedlg(this);
    SaveDialog->OverwritePrompt = true;
    Grid->SetPopupMenu(PopupMenu);
}

// Goes further than HideItem: the action is also taken off the widgets that carry it. The action
// itself is not deleted. associatedObjects returns its list by value, so removing the action
// inside the loop does not disturb the iteration.
void TViewGridForm::RemoveItem(TCommandId Id)
{
    HideItem(Id);
    if (QAction* a = CommandAction(this, Id))
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o))
                w->removeAction(a);
}

void TViewGridForm::HideItem(TCommandId Id)
{
    // The id is noted even when no action is found for it. CommandEnabled looks here first and
    // answers false, so a later update of the command states does not switch the command on again.
    m_removedCommands.insert(Id);
    if (QAction* a = CommandAction(this, Id)) {
        a->setVisible(false);
        a->setEnabled(false);
    }
}

void TViewGridForm::RemoveButton(TCommandId Id)
{
    // Deleting a null button does nothing, so a kind may name one it does not have. Save, Refresh
    // and Autosize must stay: SetButtons, DisplayGrid and showEvent use these three without
    // testing for null.
    delete Button(Id);
}

void TViewGridForm::FormCreate()
{
    const QString category = QStringLiteral("CrosstabForm.create");
    Trace(category, QStringLiteral("Start"));
    // The kind goes first so that the commands it removes are already noted when SetButtons first
    // asks for the command states at the end of this method.
    SetUpKind();
    Trace(category, QStringLiteral("FormTypeSet"));
    Trace(category, QStringLiteral("Toolbar Arranged"));
    // The window's own services object, with the program's field rules and permissions.
    Trace(category, QStringLiteral("Before AppUtil Create"));
    // Without a rule control the services object is created with null rules. RefreshMessage and
    // RefreshClick therefore test Rules() before they use it.
    TRules* rules = nullptr;
    if (TRuleControl* control = ProgramRuleControl())
        rules = control->GetRules(TabSource);
    CreateServices(rules);
    Trace(category, QStringLiteral("AppUtils Created"));
    TabSource->OnSortorFilter = [this](QObject*) { SetButtons(); };
    Trace(category, QStringLiteral("OnSortFilter Set"));
    if (!InitDataWindow(this, Grid))
        HaltUnlessTerminating();
    Trace(category, QStringLiteral("FormInfo Init Completed"));
    // The default size is set before the stored layout is restored, so a stored size replaces it
    // and a window without one keeps it.
    resize(m_size);
    RestoreFormLayout(this, LayoutIni, KindWord(), true);
    Trace(category, QStringLiteral("iniOpen Done"));
    // A list fits its width to its columns until the user says otherwise.
    RestoreGridLayout(KindWord(), true);
    // Read from the grid after its layout is restored, so the check mark and the font agree from
    // the start.
    CommandAction(this, TCommandId::BoldFont)->setChecked(Grid->font().bold());
    Trace(category, QStringLiteral("IniGetFont Done"));
    Trace(category, QStringLiteral("Form Settings loaded"));
    Trace(category, QStringLiteral("App and Grid Ini settings loaded"));
    TabSource->SetUseQuery(IsSQL);
    // The hook below copies this pointer rather than reading m_services at each opening. If the
    // services object were ever replaced, the hook would have to be set again, and the object must
    // last as long as TabSource can be opened.
    TMyAppUtils* services = m_services;
    TabSource->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    // A saved view keeps the record set's range without the user's login.
    TabSource->BeforeIniOpenRange = ViewRangeOnOpen;
    TabSource->BeforeIniSaveRange = ViewRangeOnSave;
    Trace(category, QStringLiteral("Tabsource initialized"));
    SetUpBars();
    Trace(category, QStringLiteral("Before SetButtons"));
    RenewCaption();
    SetButtons();
    Trace(category, QStringLiteral("Completed"));
}

void TViewGridForm::ConnectCommands()
{
    // The buttons of their own (the others are views of their items, bound here to the
    // items the kind and the shared menus made since); the kind may have dropped some.
    ShowActionsOnButtons(this);
    using C = TCommandId;
    // Skips buttons that the kind has dropped. Handler is captured by value because OnClick keeps
    // it long after this function has returned.
    auto button = [this](TCommandId Id, std::function<void()> Handler) {
        if (TSpeedBtn* b = Button(Id))
            b->OnClick = [Handler](TWin97Button*) { Handler(); };
    };
    button(C::SaveRecord, [this] { SaveClick(false); });
    // The button's own down state is the wanted setting here, while the menu path in RunCommand
    // reads the item's check mark. Both lead to Autosize, which brings the two into line.
    button(C::Autosize, [this] { Autosize(Button(C::Autosize)->Down()); });
    ConnectPagingButtons();
    auto open = [this] { OpenCommand(); };
    Grid->OnDblClick = [open](QObject*) { open(); };
    // Return opens the record just as a double click does. Key is a reference, and clearing it
    // tells the grid that the keystroke has been used up.
    Grid->OnKeyPress = [open](QObject*, QChar& Key) {
        if (Key == QLatin1Char('\r')) {
            open();
            Key = QChar();
        }
    };
    // A sort by a header click marks the view as changed after the table said so.
    Grid->AfterScan = [this](QObject*) { SetButtons(); };
    Grid->OnHeaderMouseDown = [this](QObject* Sender, Qt::MouseButton Pressed, Qt::KeyboardModifiers, int X, int Y,
                                     TField* Column) {
        // X and Y are relative to the header, so they are mapped to screen coordinates for the
        // menu. A sender that is no widget, or a column for which the kind names no field, brings
        // up no menu.
        auto* header = qobject_cast<QWidget*>(Sender);
        TField* field = HeaderMenuField(Column);
        // The main window's quick sort and filter menu (none without the main window).
        if (IMainWindowTabs* main = MainWindowTabs(); main && header && field)
            main->ShowQuickSortFilter(Grid, Pressed, field, header->mapToGlobal(QPoint(X, Y)));
    };
    ConnectKindCommands();
}

// The result says whether the command was dealt with, not whether it changed something: a
// cancelled font dialog still returns true. Ids without a case here get the answer of
// RunFrameCommand.
bool TViewGridForm::RunCommand(TCommandId Id)
{
    using C = TCommandId;
    switch (Id) {
    case C::Font: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, Grid->font(), this);
        if (!ok)
            return true;
        Grid->SetGridFont(font);
        CommandAction(this, C::BoldFont)->setChecked(font.bold());
        DisplayGrid();
        return true;
    }
    case C::BoldFont: {
        QFont font = Grid->font();
        // Toggled from the grid's font and not from the item's check mark, which is then set to
        // match. The result is the same whether or not the action has already toggled itself.
        font.setBold(!font.bold());
        Grid->SetGridFont(font);
        CommandAction(this, C::BoldFont)->setChecked(font.bold());
        DisplayGrid();
        return true;
    }
    case C::Autosize:
        Autosize(CommandAction(this, C::Autosize)->isChecked());
        return true;
    case C::FitWidth:
        m_fitWidth = !m_fitWidth;
        CommandAction(this, C::FitWidth)->setChecked(m_fitWidth);
        DisplayGrid();
        return true;
    case C::NewRequest:
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowWorkRequest(QStringLiteral("-1"));
        return true;
    case C::OpenRequest:
    case C::List:
    case C::PopupOpen:
        OpenCommand();
        return true;
    case C::Detail:
    case C::PopupViewDetail:
        DetailCommand();
        return true;
    case C::OpenFile:
        OpenViewFile(Button(TCommandId::OpenFile), m_fileKind);
        return true;
    case C::SaveRecord:
        SaveClick(false);
        return true;
    case C::SaveListAs:
        SaveClick(true);
        return true;
    case C::DeleteAll:
        // Every window hears of the deletions through the change poll, run at once.
        if (DeleteAllRequests(m_services, TabSource))
            RunChangePoll();
        return true;
    case C::PrintRequest:
    case C::PopupPrint:
        // All is false here, whereas Send and Detail Report pass true and so cover every record.
        ShowRecordDetail(1, false);
        return true;
    case C::Send:
        ShowRecordDetail(2, true);
        return true;
    case C::CloseWindow:
        close();
        return true;
    case C::Refresh:
        RefreshClick();
        return true;
    case C::PrintReport:
        PrintReport();
        return true;
    case C::Chart:
        OpenChart();
        return true;
    case C::Report:
        OpenReport();
        return true;
    case C::DetailReport:
    case C::PopupDetailReport:
        ShowRecordDetail(0, true);
        return true;
    case C::DataTable:
        ShowDataPropertiesPage(4);
        return true;
    case C::DataProperties:
        ShowDataPropertiesPage(DataPropertiesPage());
        return true;
    // Data Properties on its Sorts, Filters, Columns and Records pages.
    case C::Sort:
        ShowDataPropertiesPage(0);
        return true;
    case C::Filter:
        ShowDataPropertiesPage(1);
        return true;
    case C::Columns:
        ShowDataPropertiesPage(2);
        return true;
    case C::Records:
        ShowDataPropertiesPage(3);
        return true;
    default:
        // The title's editor and the grid lines.
        return RunFrameCommand(Id);
    }
}

// Gives one of three answers: on, off, or no value for an id this class does not decide. The test
// for removed commands comes first and so overrides every case below it.
std::optional<bool> TViewGridForm::CommandEnabled(TCommandId Id) const
{
    using C = TCommandId;
    if (m_removedCommands.contains(Id))
        return false;
    switch (Id) {
    case C::NewRequest:
    case C::ChangeHistory:
        // Without a permission object both commands are off; with one, its level must be at least
        // 0.
        return ProgramPermission && ProgramPermission->Level() >= 0;
    case C::SaveRecord:
        return CanSave();
    case C::SaveListAs:
    case C::Detail:
    case C::Send:
    case C::DetailReport: {
        // These commands need an open table, so both a missing and a closed one switch them off.
        const TFilterTable* table = CurrentTable();
        return table && table->Active();
    }
    // These are offered even when there is no table, so their handlers have to cope with that
    // themselves, as OpenChart and ShowDataPropertiesPage do by testing CurrentTable.
    case C::OpenRequest: case C::List: case C::OpenFile: case C::DeleteAll: case C::PrintRequest: case C::PrintReport:
    case C::CloseWindow: case C::Refresh: case C::Reload: case C::DataTable: case C::PopupOpen: case C::PopupViewDetail:
    case C::PopupPrint: case C::PopupDetailReport: case C::DataProperties:
    case C::Font: case C::BoldFont: case C::SetTitle: case C::RowLines: case C::ColumnLines: case C::Autosize:
    case C::FitWidth: case C::Crosstab: case C::Chart: case C::Report: case C::Search:
    case C::SearchKnowledgeBase: case C::ProjectTree: case C::Sort: case C::Filter: case C::Columns: case C::Records:
        return true;
    default:
        return std::nullopt;
    }
}

// ShowAutosize has to come first: DisplayGrid is not given On but reads the setting from the down
// state of the Autosize button.
void TViewGridForm::Autosize(bool On)
{
    ShowAutosize(On);
    DisplayGrid();
}

// ------------------------------------------------------------------------------- report and chart

// The report window on the shown table, the report button pressed while it is made.
void TViewGridForm::OpenReport()
{
    OpenListReport(CurrentTable(), Button(TCommandId::Report));
}

// The print dialog (page ranges offered), then the default report printed.
void TViewGridForm::PrintReport()
{
    PrintListReport(CurrentTable(), windowTitle());
}

void TViewGridForm::OpenChart()
{
    if (TFilterTable* table = CurrentTable())
        OpenChartWindow(Button(TCommandId::Chart), table);
}

// ------------------------------------------------------------------------------- showing

void TViewGridForm::showEvent(QShowEvent* Event)
{
    // The OR can add options but not remove any, so the two line options are set with setFlag,
    // which also clears them when their items are unchecked.
    TFDBGridOptions options = Grid->Options() | gridFixedCol | gridButtonsActive | KindGridOptions();
    options.setFlag(gridRowLines, CommandAction(this, TCommandId::RowLines)->isChecked());
    options.setFlag(gridColLines, CommandAction(this, TCommandId::ColumnLines)->isChecked());
    Grid->SetOptions(options);
    // Here the button takes over the grid's setting, for instance one that came with the layout.
    // In DisplayGrid it is the other way round, and the grid follows the button.
    Button(TCommandId::Autosize)->SetDown(Grid->SqueezeColumns());
    Grid->AutoRefresh = true;
    TZorvForm::showEvent(Event);
}

// Works without a table too, with an empty title. WindowTitle and DocumentName are fields apart
// from the Qt window title, which is set only when the text differs, so that repeated calls cause
// no needless title events.
void TViewGridForm::RenewCaption()
{
    TFilterTable* table = CurrentTable();
    const QString title = table ? table->GetTitle() : QString();
    const QString caption = ViewWindowCaption(KindWord(), OpenFileName, title);
    WindowTitle = TitleWithoutKindWord(title, KindWord());
    DocumentName = KindWord();
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

// With no table there is nothing to save, so closeEvent lets the window go without asking.
bool TViewGridForm::CanSave() const
{
    TFilterTable* table = CurrentTable();
    return table && table->ViewChanged();
}

void TViewGridForm::SetButtons()
{
    TFilterTable* table = CurrentTable();
    // A disabled window leaves its status bar as it is. DisplayGrid therefore lifts the busy state
    // before it calls this method.
    if (isEnabled() && table) {
        StatusPanel->SetTable(table);
        // The filters are bound again only when TabSource is open and they point to another data
        // set.
        if (TabSource->Active() && TabSource->Filters->DataSet != TabSource)
            TabSource->Filters->BindDataSet(TabSource);
        // The record set is looked up from TabSource, while the panel itself works on the current
        // table. When the two differ, the record set shown is that of the source.
        StatusPanel->SetRecordSetIndex(FindRecordSetIndex(TabSource));
        StatusPanel->UpdateCounts();
    }
    ShowUserOnStatusBar(this);
    EnableAdminMenus(this, true);
    // The Save button saves whether or not its item is offered.
    Button(TCommandId::SaveRecord)->setEnabled(true);
    using C = TCommandId;
    UpdateCommandStates(this, {C::NewRequest, C::ChangeHistory, C::SaveRecord, C::SaveListAs, C::Detail, C::Send,
                               C::DetailReport, C::PopupOpen, C::PopupViewDetail, C::PopupPrint});
    if (QObject* sender = QObject::sender(); sender && dynamic_cast<TFilterTable*>(sender))
        RefreshDataProperties();
}

// ------------------------------------------------------------------------------- filling

void TViewGridForm::ApplyUserColumns(TFilterTable* Table)
{
    // The flag is set before the attempt, so a failed read is traced once and not repeated for
    // each table. Settings changed later do not reach a window that has already read them.
    if (!m_defaultColumnsRead) {
        m_defaultColumnsRead = true;
        try {
            if (UserSettings && UserSettings->MemoField)
                ReadSettingsList(m_defaultColumns, QStringLiteral("List:DefaultColumns"));
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Columns"), e);
        }
    }
    if (!m_defaultColumns.isEmpty() || (DefaultColumnList && !DefaultColumnList->isEmpty())) {
        // ApplyColumnList gets a copy, so the list kept for later calls stays as it was read.
        QStringList columns = m_defaultColumns;
        ApplyColumnList(columns, Table, fn_ID);
    }
}

void TViewGridForm::TakeProgramLayout(TFilterTable* Table)
{
    // Copies nothing unless both tables are open, and skips the poll table itself. Table must not
    // be null.
    if (ChangePollTable && ChangePollTable != Table && ChangePollTable->Active() && Table->Active())
        CopyFieldLayout(Table, ChangePollTable, false);
}

// The title and caption come first, then the table, and the size last, because the width depends
// on the columns now shown. If the kind's OpenShownTable returns false, the title is already up to
// date but the binding and sizing are left out.
void TViewGridForm::DisplayGrid()
{
    TSpeedBtn* refresh = Button(TCommandId::Refresh);
    const bool wasDown = refresh->Down();
    refresh->SetDown(true);
    SetBusyDisabled(this, true);
    // The Data Properties window of this list waits with it.
    if (TDataPropForm* form = DataPropForm())
        form->DisableFor(this);
    // Runs on every way out, including the early return and an exception, so the window does not
    // stay disabled.
    TFinally done{[this, refresh, wasDown] {
        if (TDataPropForm* form = DataPropForm())
            form->EnableFor(this);
        SetBusyDisabled(this, false);
        SetButtons();
        // The button stays down only if it was down on entry and the computation is still running.
        // If this method alone pressed it, wasDown is false and it comes up again.
        refresh->SetDown(wasDown && Computing());
    }};
    // 2. The title two points larger than the grid, bold below 11 points.
    QFont titleFont = Grid->font();
    // A size in points is used as it is; one in pixels is converted. The 13 pixels set in
    // BuildBody give 13 * 72 / 96 = 9.75 points at 96 dpi. The lower limit of 1 prevents a
    // division by zero.
    const qreal points = titleFont.pointSizeF() > 0 ? titleFont.pointSizeF()
                                                    : titleFont.pixelSize() * 72.0 / std::max(1, logicalDpiY());
    titleFont.setPointSizeF(points + 2);
    // A grid of 9.75 points gives a title of 11.75, which is bold only if the grid is. A grid of 8
    // points gives a title of 10, which is below 11 and so always bold.
    titleFont.setBold(points + 2 < 11 || Grid->font().bold());
    TitlePanel->setFont(titleFont);
    TFilterTable* table = CurrentTable();
    if (table && TitlePanel->caption() != table->GetTitle())
        TitlePanel->setCaption(table->GetTitle());
    TitlePanel->AdjustHeight();
    // 3.
    RenewCaption();
    // Done before the table is opened again, since bookmarks refer to rows of the records shown
    // until now.
    Grid->FreeBookmarks();
    // 4.
    if (!OpenShownTable())
        return;
    // Binds only an open table that is not bound yet, so a plain redisplay leaves the grid's
    // connection alone.
    if (DataCross->DataSet() != table && table && table->Active()) {
        DataCross->SetDataSet(table);
        Grid->SetDatasource(DataCross);
    }
    // 5.
    const bool squeeze = Button(TCommandId::Autosize)->Down();
    // Either the column mode is changed or the page is refreshed, not both. An unchanged mode
    // still needs the refresh to show new content.
    if (Grid->SqueezeColumns() != squeeze)
        Grid->SetSqueezeColumns(squeeze);
    else
        Grid->RefreshPage();
    m_gridLoadTime = QDateTime::currentDateTime();
    // 6, 7. The size: the grid's columns (and a crosstab's rows) shown whole. The
    // window's frame, bars and borders are what lies around the grid's cell area.
    if (layout())
        layout()->activate();
    QWidget* cellArea = Grid->StringGrid()->viewport();
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
    int width = this->width();
    if (m_fitWidth) {
        const int columns = Grid->GridWidth() - Grid->VertScrollBar()->width();
        // Keeps what lies around the cell area and exchanges the area's width for that of the
        // columns. For a window of 800 with a cell area of 700 and columns of 900, the result is
        // 800 + 900 - 700 + 6 = 1006.
        width = this->width() + columns - cellArea->width() + 6;
    }
    width = std::max(width, LeastWidth());
    // The screen limit is applied after the least width and so wins over it: on a screen 1000
    // wide, the 1006 above becomes 1000.
    width = std::min(width, area.width());
    // The layout is activated again after the resize, so that FitRows measures a cell area that
    // already has its new width.
    if (width != this->width()) {
        resize(width, height());
        if (layout())
            layout()->activate();
    }
    // Moves the window left when it runs off the right edge. With a screen from 0 to 1919 and a
    // frame 1016 wide at 1000, the right edge is 2015, so x becomes 1919 - 1016 = 903. The max
    // keeps the left edge on the screen.
    if (frameGeometry().right() > area.right())
        move(std::max(area.left(), area.right() - frameGeometry().width()), y());
    FitRows(area, cellArea);
    // The frame stays on the screen, title bar and bottom edge too.
    FitWindowToScreen(this);
    // 8.
    GridDisplayed();
}

// ------------------------------------------------------------------------------- saving

bool TViewGridForm::SaveViewFile(const QString& FileName, TFilterTable* Table)
{
    // The name is taken over before anything is written, so from here on a plain Save goes to this
    // file without a dialog and the caption shows it.
    SaveDialog->FileName = FileName;
    OpenFileName = FileName;
    RenewCaption();
    TSpeedBtn* save = Button(TCommandId::SaveRecord);
    save->SetDown(true);
    TFinally done{[this, save] {
        save->SetDown(false);
        SetButtons();
    }};
    TWaitCursor wait;
    bool written = false;
    try {
        written = SaveTableViewFile(FileName, Table);
    } catch (const Exception& e) {
        // Qt stacks override cursors. The wait cursor is taken off so that the message shows a
        // normal one, then put back so that the stack is balanced when the TWaitCursor ends.
        QApplication::restoreOverrideCursor();
        MessageBoxDlg(QStringLiteral("Cannot Save ") + KindWord(), e.Message(), mtError, mbOK);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Nothing was written: "Save..." stays offered and closing still asks.
        return false;
    }
    if (written) {
        // A crosstab's source is saved with it.
        TabSource->SetViewChanged(false);
        TitlePanel->SetChanged(false);
    }
    return written;
}

bool TViewGridForm::SaveClick(bool SaveAs)
{
    TFilterTable* table = CurrentTable();
    if (!table)
        return false;
    // A plain Save writes straight to the known file. The dialog comes up for Save As, or when the
    // view has no file name yet.
    if (!SaveAs && !SaveDialog->FileName.isEmpty())
        return SaveViewFile(SaveDialog->FileName, table);
    TSpeedBtn* save = Button(TCommandId::SaveRecord);
    save->SetDown(true);
    TFinally done{[save] { save->SetDown(false); }};
    SaveDialog->FilterIndex = 1;
    if (!SaveDialog->Execute(this))
        return false;
    bool saved = false;
    try {
        saved = SaveListAsFile(ViewFileExtension(m_fileKind), SaveDialog, table);
    } catch (const Exception& e) {
        MessageBoxDlg(QStringLiteral("Cannot Save ") + KindWord(), e.Message(), mtError, mbOK);
        return false;
    }
    // False means that SaveListAsFile has not written the file, so the chosen name goes on to
    // SaveViewFile, which writes the view and clears the changed marks. After true there is
    // nothing left to write.
    if (!saved)
        return SaveViewFile(SaveDialog->FileName, table);
    return true;
}

void TViewGridForm::closeEvent(QCloseEvent* Event)
{
    if (CanSave()) {
        const int answer = AskSaveChanges(true, KindWord(), SaveDialog->FileName, true);
        // Answering Yes closes the window only if the save succeeds. If the user then cancels the
        // file dialog, or writing fails, SaveClick returns false and the window stays open with
        // its changes.
        if (answer == mrCancel || (answer == mrYes && !SaveClick(false))) {
            Event->ignore();
            return;
        }
    }
    // Data Properties works on this window's tables, which go away with the window, so it is
    // closed first.
    CloseDataPropertiesFor(this);
    Event->accept();
}

bool TViewGridForm::LoadViewFile(const QString& Path)
{
    SaveDialog->FileName = Path;
    OpenFileName = Path;
    // Fetched before the file is read and used afterwards without a test, so a kind must have its
    // table by now and must not replace it in ReadViewFile.
    TFilterTable* table = CurrentTable();
    TIniMemo ini(Path);
    if (!ReadViewFile(ini, Path))
        return false;
    // Reading the view can mark it as changed. Both tables are reset, as CurrentTable need not be
    // TabSource; otherwise a view just opened would ask to be saved on closing.
    table->SetViewChanged(false);
    TabSource->SetViewChanged(false);
    SetBusyDisabled(this, true);
    TFinally done{[this] { SetBusyDisabled(this, false); }};
    StatusPanel->ClearPanels();
    TitlePanel->setCaption(table->GetTitle());
    if (isMinimized())
        showNormal();
    ShowFormOnScreen(this);
    raise();
    DisplayGrid();
    RefreshDataProperties();
    return true;
}

// ------------------------------------------------------------------------------- refresh

bool TViewGridForm::RefreshMessage(int Code)
{
    // A hidden window reports the message as handled but does nothing with it.
    if (!isVisible())
        return true;
    TFilterTable* table = CurrentTable();
    switch (Code) {
    case rcViewChanged:
        Grid->ResetColumnWidths();
        ViewChangedElsewhere();
        break;
    case rcSortChanged:
    case rcDefinitionChanged:
    case rcRecordSetChanged:
        Grid->ResetColumnWidths();
        m_services->ClearTargetDateCache();
        // Three codes share these steps; Code is passed on so that the kind can still tell them
        // apart.
        RecordsChangedElsewhere(Code);
        break;
    case rcRulesChanged:
        Grid->ResetColumnWidths();
        // The order counts: unused fields are hidden in the poll table first, TakeRulesLayout then
        // copies that table's layout, and the refresh shows the result.
        if (ChangePollTable && m_services->Rules())
            HideUnusedFields(ChangePollTable, m_services->Rules());
        TakeRulesLayout();
        RefreshClick();
        break;
    // Recognised but needing no work here, so the result is true, unlike that of an unknown code.
    case rcRecordsChangedElsewhere:
        break;
    case rcTargetsChanged:
        m_services->ClearTargetDateCache();
        // The view is made again only if the poll table has due date fields; otherwise redrawing
        // the current page is enough.
        if (ChangePollTable && HasDueDateFields(ChangePollTable))
            RefreshClick();
        else
            Grid->RefreshPage();
        break;
    case rcLogTableChanged:
        // Takes over just the change mark from the poll table; no records are loaded.
        if (table && ChangePollTable)
            table->LastChange = ChangePollTable->LastChange;
        break;
    default:
        return false;
    }
    return true;
}

void TViewGridForm::TakeRulesLayout()
{
    TakeProgramLayout(TabSource);
}

void TViewGridForm::RefreshClick()
{
    // An open title edit is ended before the view is made again, because DisplayGrid sets the
    // caption from the table's title.
    if (TitlePanel->CaptionEditor() && TitlePanel->CaptionEditor()->isVisible())
        TitlePanel->EndCaptionEdit();
    // Outdated rules are loaded before the target date cache is cleared, so dates worked out
    // afterwards rest on the current rules.
    if (m_services->Rules() && !m_services->Rules()->IsUpToDate())
        m_services->Rules()->LoadRules(TabSource, nullptr);
    m_services->ClearTargetDateCache();
    RefreshView();
}

void TViewGridForm::RefreshDataProperties()
{
    if (TDataPropForm* form = DataPropForm(); form && form->isVisible())
        ShowDataPropertiesPage(-1);
}

// A page of 0 or more opens that page and needs a table. A negative page only renews a window that
// is already visible and belongs to this one, so a change in the background neither opens Data
// Properties nor takes it over from another window.
void TViewGridForm::ShowDataPropertiesPage(int Page)
{
    if (Page >= 0 && !CurrentTable())
        return;
    if (Page < 0) {
        TDataPropForm* form = DataPropForm();
        if (!form || !form->isVisible() || form->OwnerWindow() != this)
            return;
    }
    // The source table is passed even when the grid shows another one; a crosstab is handed over
    // separately through PropertiesCrosstab.
    ShowDataProperties(this, windowTitle(), TabSource, 3, Page,
                       DefaultColumnList ? *DefaultColumnList : QStringList(), PropertiesCrosstab());
}

void TViewGridForm::TitleChanged()
{
    TFilterTable* table = CurrentTable();
    if (!table)
        return;
    const QString text = TitlePanel->caption();
    // DisplayGrid and LoadViewFile also set the caption, but from the table's own title. The texts
    // are then equal, and the title is not marked as set by the user.
    if (table->GetTitle() != text) {
        table->SetTitle(text);
        table->TitleChanged = true;
        table->TitleSetByUser = true;
    }
    RenewCaption();
    SetButtons();
}
