// The main window: its frame, creation, commands and closing.
#include "app/main/timform.h"

#include "admin/rulesform.h"
#include "analysis/crosstabform.h"
#include "analysis/listviewform.h"
#include "analysis/viewfileopen.h"
#include "analysis/datapropform.h"
#include "analysis/viewfiles.h"
#include "controls/filter/filterdefform.h"
#include "data/filter/filteritem.h"
#include "app/request/probform.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/grid/filterdbgrid.h"
#include "app/main/backupreminder.h"
#include "app/main/introform.h"
#include "app/main/readmeform.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/commandactions.h"
#include "controls/shell/commandbuttons.h"
#include "controls/shell/peopletable.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/statusbarsetup.h"
#include "services/windowservices.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/programwindows.h"
#include "controls/veskcallback.h"
#include "analysis/chartwindow.h"
#include "analysis/reportwindow.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvtabcontrol.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/inimemo.h"
#include "platform/ui/refreshevent.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/session.h"
#include "platform/ui/imagelist.h"
#include "services/formdefs.h"
#include "services/requestformfields.h"
#include "services/workranges.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "controls/window/menubar.h"
#include "platform/ui/hostservices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

// The constructor sets this and the destructor clears it, but only while it still points to the
// window being destroyed. As a QPointer it also turns null by itself.
QPointer<TTimForm> TimForm;
bool TabSettingsChangedFlag = false;
TFilterTable* CurrentListTable = nullptr;

// FormCreate reads the window and grid layout from this section and FormDestroy writes them back
// to it. Changing the text would leave layouts already stored unread.
const QString TTimForm::LayoutSection = QStringLiteral("DaduRora");

namespace {

// The mark pictures of the list: a speech bubble, a clock, a flag.
QPixmap MarkPicture(int Kind, int Width, int Height)
{
    QPixmap p(Width, Height);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case 0: // discussion
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.setPen(Qt::NoPen);
        // For the 8 by 16 picture the rectangle starts at (0.5, 4) and is 7 by 7, so the mark is a
        // round dot at half height.
        painter.drawEllipse(QRectF(0.5, Height / 2.0 - 4, Width - 1, 7));
        break;
    case 1: // overdue
        painter.setPen(QPen(QColor(0xb7, 0x1c, 0x1c), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1.5, 1.5, Width - 3, Height - 3));
        // The two hands start in the centre: in a 16 by 16 picture one runs from (8, 8) up to (8,
        // 4), the other right to (11, 8).
        painter.drawLine(QPointF(Width / 2.0, Height / 2.0), QPointF(Width / 2.0, 4));
        painter.drawLine(QPointF(Width / 2.0, Height / 2.0), QPointF(Width - 5, Height / 2.0));
        break;
    default: // flag
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(2, 1), QPointF(2, Height - 1));
        painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
        painter.setPen(Qt::NoPen);
        // The cloth starts just right of the pole: at 13 by 15 it is 9 wide and 7.5 high, the
        // upper half of the picture.
        painter.drawRect(QRectF(3, 1, Width - 4, Height / 2.0));
        break;
    }
    return p;
}

} // namespace

// ------------------------------------------------------------------------------- frame

TTimForm::TTimForm(QWidget* Owner) : TPagedGridWindow(Owner)
{
    setObjectName(QStringLiteral("TimForm"));
    TimForm = this;
    RegisterWindow(this, TWindowKind::Main);
    // The order of these steps counts. The toolbar takes PopupFields and the grid takes PopupOpen,
    // both made with the menus; ConnectCommands needs the finished buttons, and FormCreate uses
    // the grid, the tab list and the save dialogs from BuildBody.
    BuildMenus();
    BuildToolbar();
    BuildBody();
    ConnectCommands();
    FormCreate();
}

TTimForm::~TTimForm()
{
    m_destroying = true;
    // Runs here because the child objects still exist at this point; the base class frees them
    // only after this body has ended.
    FormDestroy();
    if (CurrentListTable && TabList)
        CurrentListTable = nullptr;
    if (TimForm == this)
        TimForm = nullptr;
}

// Builds the menu bar and the three popups. Entries made through the item helper carry a command
// id, by which RunCommand and CommandEnabled serve them, so the same action needs no handler of
// its own per menu.
void TTimForm::BuildMenus()
{
    MainMenu1 = BuildMenuBar(QStringLiteral("MainMenu1"));
    TMenuBarBuilder mb(MainMenu1, MenuItems());

    using C = TCommandId;
    // The window's commands from the catalogue, with the catalogue's hints.
    auto item = [this](QMenu* Menu, TCommandId Id, bool Checkable = false) {
        return AddListItem(Menu, Id, TItemHint::Catalogue, Checkable);
    };
    auto items = [&](QMenu* Menu, std::initializer_list<TCommandId> Ids) {
        for (TCommandId id : Ids)
            item(Menu, id);
    };

    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    items(file, {C::NewRequest, C::OpenRequest, C::Detail});
    file->addSeparator();
    items(file, {C::OpenFile, C::SaveListAs, C::SaveTabSettingsFile, C::DeleteAll});
    file->addSeparator();
    items(file, {C::PrintRequest, C::PrintReport, C::Send});
    file->addSeparator();
    items(file, {C::LogIn, C::Exit});

    QMenu* edit = mb.Menu(QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    // The shared Edit commands; their keys act in the focused control only.
    NewCommandAction(this, TCommandId::Undo, edit)->setShortcutContext(Qt::WidgetShortcut);
    edit->addSeparator();
    for (TCommandId id : {TCommandId::Cut, TCommandId::Copy, TCommandId::Paste, TCommandId::SelectAll})
        NewCommandAction(this, id, edit)->setShortcutContext(Qt::WidgetShortcut);

    // The bar toggles are the window framework's (it finds them by name).
    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    mb.Item(view, QStringLiteral("ToolBar1"), QStringLiteral("&Toolbar"))->setCheckable(true);
    mb.Item(view, QStringLiteral("StatusBar1"), QStringLiteral("Status &Bar"))->setCheckable(true);
    mb.Item(view, QStringLiteral("LargeButtons1"), QStringLiteral("&Large Buttons"))->setCheckable(true);
    view->addSeparator();
    items(view, {C::Refresh, C::Reload});

    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    AddListFormatItems(format, TItemHint::Catalogue);

    QMenu* tabs = mb.Menu(QStringLiteral("Tabs1"), QStringLiteral("Ta&bs"));
    items(tabs, {C::NewTab, C::ModifyTab, C::DeleteTab});
    tabs->addSeparator();
    items(tabs, {C::ReloadTabs, C::SaveTabSettings});
    tabs->addSeparator();
    item(tabs, C::TabDisplay);

    QMenu* tools = mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    item(tools, C::List);
    AddListToolItems(tools, TItemHint::Catalogue);
    // The command gets its action but stays out of sight; RunCommand and CommandEnabled treat it
    // like the others.
    item(tools, C::NewRequestWindow)->setVisible(false);
    AddSearchToolItems(tools, TItemHint::Catalogue);

    QMenu* data = mb.Menu(QStringLiteral("Data1"), QStringLiteral("&Data"));
    AddListDataItems(data, TItemHint::Catalogue);

    // The shared Admin menu fills it (People, Rules, the administration items); Rules is
    // this window's command.
    mb.Menu(QStringLiteral("Admin1"), QStringLiteral("&Admin"));
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));
    mb.Menu(QStringLiteral("Help1"), QStringLiteral("&Help"));

    // The list's popups.
    PopupOpen = new QMenu(this);
    PopupOpen->setObjectName(QStringLiteral("PopupOpen"));
    items(PopupOpen, {C::PopupOpenRequest, C::PopupViewDetail, C::PopupPrint});
    PopupOpen->addSeparator();
    items(PopupOpen, {C::PopupDetailReport, C::DataProperties});
    PopupOpen->addSeparator();
    items(PopupOpen, {C::PopupNewTab, C::PopupModifyTab, C::PopupDeleteTab, C::PopupTabDisplay});
    PopupOpen->addSeparator();
    item(PopupOpen, C::PopupFont);
    item(PopupOpen, C::PopupBoldFont, true);
    item(PopupOpen, C::PopupFitWidth, true);
    // The texts name the current request, so they are brought up to date each time the menu is
    // about to open.
    connect(PopupOpen, &QMenu::aboutToShow, this, &TTimForm::UpdatePopupOpen);

    // Stays empty here: ShowQuickSortFilter fills it anew for the column that was clicked.
    // PopupFields below is filled in the same way, each time it is about to show.
    QuickSortFilt = new QMenu(this);
    QuickSortFilt->setObjectName(QStringLiteral("QuickSortFilt"));
    PopupFields = new QMenu(this);
    PopupFields->setObjectName(QStringLiteral("PopupFields"));
}

void TTimForm::BuildToolbar()
{
    // The tool buttons stand for the window's commands. Most are views of their items; the
    // paging buttons move the grid, the autosize toggle follows its own down state, People
    // and Report show themselves pressed while their window is made, Tables drops its menu.
    using C = TCommandId;
    using V = TButtonView;
    TButtonRowLayout layout;
    layout.Hints = TButtonHints::Whole;
    QList<TCommandButton> row{
        {C::NewRequest, "NewButton", "New"},
        {C::OpenRequest, "DetailsButton", "View"},
        {C::OpenFile, "OpenButton", "Open"},
        {C::SaveListAs, "SaveButton", "Save"},
        {C::PrintReport, "PrintButton", "Print"},
        {C::Detail, "DetailButton", "Detail", true},
        {C::Refresh, "RefreshButton", "Refresh"},
        {C::Search, "SearchBtn", "Search"},
    };
    row += PagingRow();
    row += DataRow();
    row += {
        {C::Autosize, "SizeButton", "Size", false, V::Own},
        {C::List, "ListButton", "List", true},
        {C::Crosstab, "CrosstabButton", "Crosstab"},
        {C::Chart, "ChartButton", "Chart"},
        {C::Report, "ReportDesignButton", "Report", false, V::Own},
        {C::ProjectTree, "TreeButton", "Project"},
        {C::People, "PeopleButton", "People", true, V::Own},
        {C::LookupTables, "FieldSetupButton", "Tables", false, V::Own},
        // Bound once the shared Admin menu has made its item.
        {C::Rules, "RulesButton", "Rules"},
    };
    BuildToolPanel(row, layout);
    // Tables is a button of its own that gets no click handler in ConnectCommands; this menu is
    // its whole function.
    Button(C::LookupTables)->SetButtonPopupMenu(PopupFields);
}

void TTimForm::BuildBody()
{
    FrameTab = new QWidget(this);
    FrameTab->setObjectName(QStringLiteral("FrameTab"));
    auto* tabLayout = new QVBoxLayout(FrameTab);
    tabLayout->setContentsMargins(4, 4, 4, 4);
    tabLayout->setSpacing(0);
    NoteBook = new TZorvTabControl(FrameTab);
    NoteBook->setObjectName(QStringLiteral("NoteBook"));
    tabLayout->addWidget(NoteBook);

    FrameGrid = BuildGridFrame(FrameTab);
    FrameGrid->setObjectName(QStringLiteral("FrameGrid"));
    Grid->SetOptions(gridColLines | gridRowLines | gridFixedCol | gridButtonsActive | RowSelect);
    Grid->SetSqueezeColumns(true);
    Grid->SetMinimumHeaderHeight(22);
    tabLayout->addWidget(FrameGrid, 1);
    FrameLayout()->addWidget(FrameTab, 1);
    BuildStatusPanel();

    // The mark pictures.
    auto* discuss = new TImageList(this, 8, 16);
    discuss->Add(MarkPicture(0, 8, 16));
    auto* clock = new TImageList(this, 18, 16);
    clock->Add(MarkPicture(1, 16, 16));
    auto* flag = new TImageList(this, 13, 15);
    flag->Add(MarkPicture(2, 13, 15));
    // Keeps each picture in a hidden label under a fixed object name, owned by the window, so it
    // can be found without ever being seen.
    auto picture = [this](const char* Name, const QPixmap& Pixmap) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(Name));
        label->setPixmap(Pixmap);
        label->hide();
        return label;
    };
    DiscussBtnImage = picture("DiscussBtnImage", MarkPicture(0, 8, 16));
    ClockBtnImage = picture("ClockBtnImage", MarkPicture(1, 18, 16));
    FlagBtnImage = picture("FlagBtnImage", MarkPicture(2, 13, 15));
    Grid->DiscussImageList = discuss;
    Grid->ClockImageList = clock;
    Grid->FlagImageList = flag;

    TabList = new TZorvTabList(this);
    MainDataSource = new TDataSource(this);
    SaveTabsDialog = new TZorvSavedlg(this);
    SaveDialog = new TZorvSavedlg(this);
    // The tab control shows the tabs of this list. The list belongs to the window, and FormDestroy
    // empties it before the children are freed.
    NoteBook->TabList = TabList;
    Grid->SetPopupMenu(PopupOpen);
}

// FormCreate calls this after the menus and the common window set-up, so that the texts land on
// items that exist. Names and commands without an action are passed over.
void TTimForm::SetHints()
{
    struct Hint
    {
        const char* name;
        const char* hint;
    };
    // The menus' hints; the items and the tool buttons take theirs from their commands.
    static const Hint hints[] = {
        {"File1", "Create, open, save, print, log in, or exit Vesk"},
        {"View1", "Change display options"},
        {"Format1", "Format data display settings"},
        {"Tabs1", "Added and remove tabs, refresh tabs, and change the tab display style"},
        {"Tools1", "Open List, Crosstab, or Report from the current list"},
        {"Data1", "Change included items, order, or appearence of the data"},
        {"Admin1", "Set up field values, field rules, and register users."},
        {"Window", "Open the selected window"},
        {"Help1", "Displays information about Vesk"},
    };
    for (const Hint& h : hints) {
        const QString name = QLatin1String(h.name);
        const QString hint = QLatin1String(h.hint);
        if (QAction* a = Item(name)) {
            // The status bar gets the long part of the hint, while the tool tip gets the text as
            // it stands.
            a->setStatusTip(GetLongHint(hint));
            a->setToolTip(hint);
            if (QMenu* m = a->menu())
                m->setStatusTip(hint);
        }
    }
    // Items whose commands the catalogue gives without these hints.
    static const QList<QPair<TCommandId, const char*>> commandHints = {
        {TCommandId::Font, "Changes appearence of the characters"},
        {TCommandId::BoldFont, "Sets bold or regular characters"},
        {TCommandId::DetailReport, "Open Detail Report|Open a Report with the Work Request details from the current view"},
        {TCommandId::SystemInformation,
         "Shows general settings, database information, network connections, and maintenance information"},
    };
    for (const auto& [id, text] : commandHints)
        if (QAction* a = CommandAction(this, id)) {
            const QString hint = QLatin1String(text);
            a->setStatusTip(GetLongHint(hint));
            a->setToolTip(hint);
        }
}

void TTimForm::ConnectCommands()
{
    using C = TCommandId;
    auto button = [this](TCommandId Id, std::function<void()> Handler) {
        Button(Id)->OnClick = [Handler](TWin97Button*) { Handler(); };
    };
    // The buttons of their own (the others are views of their items).
    button(C::Autosize, [this] { AutosizeClick(Button(C::Autosize)->Down()); });
    ConnectPagingButtons();
    button(C::People, [this] {
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowLookupEditor(tnPeople, Button(C::People), QString());
    });
    // The button goes along so that the report can show it pressed; the menu command passes null
    // in its place.
    button(C::Report, [this] { OpenReport(Button(C::Report)); });
    // People and the lookup tables open in the lookup window once it is installed.
    for (C id : {C::People, C::LookupTables})
        Button(id)->setEnabled(bool(ProgramWindows()));
}

// Carries out a command from a menu, popup or button. True means the command was dealt with, even
// when there was no table or row to work on; ids not listed go on to RunFrameCommand, whose answer
// is returned.
bool TTimForm::RunCommand(TCommandId Id)
{
    using C = TCommandId;
    switch (Id) {
    case C::NewRequest:
        NewWorkRequest();
        return true;
    case C::OpenRequest:
    case C::PopupOpenRequest:
        OpenWorkRequest();
        return true;
    case C::NewRequestWindow:
        NewWorkRequestWindow();
        return true;
    case C::SaveListAs:
        SaveAsClick();
        return true;
    case C::DeleteAll:
        DeleteAllClick();
        return true;
    case C::LogIn:
        LogInClick();
        return true;
    case C::Exit:
        // Goes through closeEvent, so leaving by the menu asks about changed tab settings just as
        // the title bar does.
        close();
        return true;
    case C::Refresh:
        RefreshClick();
        return true;
    case C::Reload:
        RefreshGrid(2);
        return true;
    case C::Font:
    case C::PopupFont:
        FontClick();
        return true;
    case C::BoldFont:
    case C::PopupBoldFont:
        BoldFontClick();
        return true;
    case C::Autosize:
        AutosizeClick(CommandAction(this, C::Autosize)->isChecked());
        return true;
    case C::FitWidth:
    case C::PopupFitWidth:
        FitWidthClick();
        return true;
    case C::NewTab:
    case C::PopupNewTab:
        NewTabClick();
        return true;
    case C::ModifyTab:
    case C::PopupModifyTab:
        ModifyTabClick();
        return true;
    case C::DeleteTab:
    case C::PopupDeleteTab:
        DeleteTabClick();
        return true;
    case C::ReloadTabs:
        ReloadTabs();
        return true;
    case C::SaveTabSettings:
    case C::SaveTabSettingsFile:
        SaveTabProfile();
        return true;
    case C::TabDisplay:
    case C::PopupTabDisplay:
        TZorvTabControl::ShowTabDisplaySettings(NoteBook);
        return true;
    // Data Properties on its Sorts, Filters, Columns and Records pages.
    case C::Sort:
    case C::DataProperties:
        ShowTabDataProperties(TabList->CurrentIndex(), 0);
        return true;
    case C::Filter:
        ShowTabDataProperties(TabList->CurrentIndex(), 1);
        return true;
    case C::Columns:
        ShowTabDataProperties(TabList->CurrentIndex(), 2);
        return true;
    case C::Records:
        ShowTabDataProperties(TabList->CurrentIndex(), 3);
        return true;
    // The record detail view: the current request, or the whole list under the view title.
    case C::Detail:
    case C::PopupViewDetail:
        ShowDetail(0, false);
        return true;
    case C::PrintRequest:
    case C::PopupPrint:
        ShowDetail(1, false);
        return true;
    case C::Send:
        ShowDetail(2, true);
        return true;
    case C::DetailReport:
    case C::PopupDetailReport:
        ShowDetail(0, true);
        return true;
    case C::Search:
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowSearchDialog();
        return true;
    case C::SearchKnowledgeBase:
        if (IProgramWindows* windows = ProgramWindows())
            windows->OpenKnowledgeSearch(QString());
        return true;
    case C::ProjectTree:
        if (IProgramWindows* windows = ProgramWindows()) {
            // The tree needs a request to start from; with no row selected it starts at request 1.
            const QString id = CurrentRowID();
            windows->ShowProjectTree(id.isEmpty() ? QStringLiteral("1") : id, true);
        }
        return true;
    case C::ChangeHistory:
        // The id is read once and must not be empty; ProgramWindows is tested as well, since the
        // command can arrive by a way other than its enabled menu item.
        if (const QString id = CurrentRowID(); !id.isEmpty() && ProgramWindows())
            ProgramWindows()->OpenChangeHistory(id, true);
        return true;
    // The list and crosstab windows and the view files.
    case C::List:
        // Without a current table the command does nothing but still counts as handled. The form
        // is tested too, so a creation that yields null is passed over.
        if (m_currentTable)
            if (TListViewForm* form = CreateListViewForm())
                form->OpenList(m_currentTable, TitlePanel->caption(), Button(TCommandId::List));
        return true;
    case C::Crosstab:
        if (m_currentTable)
            if (TCrossTabForm* form = CreateCrossTabForm())
                form->ShowCrosstab(m_currentTable, Button(TCommandId::Crosstab));
        return true;
    case C::OpenFile:
        OpenViewFile(Button(TCommandId::OpenFile), 0);
        return true;
    case C::Rules:
        ShowRules();
        return true;
    // The report and the chart of the current list.
    case C::Report:
        OpenReport(nullptr);
        return true;
    case C::PrintReport:
        PrintReport();
        return true;
    case C::Chart:
        if (CurrentTable())
            OpenChartWindow(nullptr, CurrentTable());
        return true;
    default:
        // The title's editor and the grid lines.
        return RunFrameCommand(Id);
    }
}

// Answers whether a command may be used now. An empty optional means that this window has no say
// about the id, which is different from false, the answer that disables it.
std::optional<bool> TTimForm::CommandEnabled(TCommandId Id) const
{
    using C = TCommandId;
    // The windows behind the lower floors' interface (detail view, change history, search)
    // come with the program's wiring; until then their commands stay disabled.
    const bool windows = ProgramWindows() != nullptr;
    // Without a permission object UserLevel gives -1 and UserRights gives 0, so both tests fail
    // and the commands for requests and tabs stay disabled.
    const bool user = UserLevel() >= 0;
    const bool anyRight = UserRights() != 0;
    switch (Id) {
    case C::NewRequest:
    case C::NewRequestWindow:
        return user;
    case C::OpenRequest:
    case C::PopupOpenRequest:
        return !CurrentRowID().isEmpty();
    case C::PopupViewDetail:
    case C::PopupPrint:
    case C::ChangeHistory:
        return windows && !CurrentRowID().isEmpty();
    case C::ProjectTree:
    case C::Search:
    case C::SearchKnowledgeBase:
        return windows;
    case C::SaveTabSettings:
    case C::SaveTabSettingsFile:
        // Saving is offered only when something has changed. TabList is tested first, as the
        // states can be asked for before BuildBody has made it.
        return TabList && TabSettingsChanged() && user;
    case C::NewTab:
    case C::PopupNewTab:
    case C::ReloadTabs:
    case C::ModifyTab:
    case C::PopupModifyTab:
        return anyRight;
    case C::DeleteTab:
    case C::PopupDeleteTab:
        // The last tab cannot be deleted: with two tabs the command is enabled, with one it is
        // not.
        return anyRight && TabList && TabList->Count() > 1;
    case C::Detail: case C::OpenFile: case C::SaveListAs: case C::DeleteAll: case C::PrintRequest:
    case C::PrintReport: case C::Send: case C::LogIn: case C::Exit: case C::Refresh: case C::Reload:
    case C::Font: case C::BoldFont: case C::SetTitle: case C::RowLines: case C::ColumnLines: case C::Autosize:
    case C::FitWidth: case C::TabDisplay: case C::List: case C::Crosstab: case C::Chart: case C::Report:
    case C::DetailReport: case C::Sort: case C::Filter: case C::Columns: case C::Records: case C::Rules:
    case C::PopupDetailReport: case C::DataProperties: case C::PopupTabDisplay: case C::PopupFont:
    case C::PopupBoldFont: case C::PopupFitWidth:
        // These stay enabled whatever the state; where they need a table, their handlers test for
        // it. They are listed by name so that the default below stays for ids unknown here.
        return true;
    default:
        return std::nullopt;
    }
}

// Hands the current request, or with All the whole list, to the record detail window. Mode is
// passed on as it comes: RunCommand uses 0 to view, 1 to print and 2 to send. An empty id stands
// for the whole list, so a single request without a selected row has to stop here.
void TTimForm::ShowDetail(int Mode, bool All)
{
    TFilterTable* table = CurrentTable();
    if (!table || !ProgramWindows())
        return;
    const QString id = All ? QString() : CurrentRowID();
    if (!All && id.isEmpty())
        return;
    // The list's cursor need not stand on the selected row: the title names the row's request.
    QString title;
    // Three cases: the whole list takes the table's title lines; a cursor already on the request
    // gives the caption from its record; otherwise the title is looked up by number, which leads
    // to a text such as "42  Title".
    if (All)
        title = table->TitleLines.join(QLatin1Char(' '));
    else if (table->FieldByName(fn_ID)->AsString() == id)
        title = RequestCaption(table);
    else
        title = id + QStringLiteral("  ") + table->Lookup(fn_ID, id.toInt(), fn_Title).toString();
    // The function that opens a request from the detail window goes along for a single request
    // only; the whole list gets none.
    ProgramWindows()->ShowRecordDetail(table, id, QString(), Mode, 1,
                                       All ? nullptr : std::function<void(TDataSet*)>(OpenRequestOfRecord), title);
}

void TTimForm::OpenReport(TSpeedBtn* Pressed)
{
    OpenListReport(CurrentTable(), Pressed);
}

void TTimForm::PrintReport()
{
    PrintListReport(CurrentTable(), windowTitle());
}

// ------------------------------------------------------------------------------- busy

void TTimForm::BeginBusy()
{
    // Busy sections nest. Only the outermost one sets the cursor and the status, so an inner
    // section that ends early does not take the wait cursor away from the outer one.
    if (m_busy++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (StatusPanel)
            StatusPanel->SetMode(2);
    }
}

void TTimForm::EndBusy()
{
    // A surplus call is ignored. Otherwise the count would fall below zero, and the next BeginBusy
    // would no longer see 0 and would not show the wait cursor.
    if (m_busy <= 0)
        return;
    if (--m_busy == 0) {
        QApplication::restoreOverrideCursor();
        if (StatusPanel)
            StatusPanel->SetMode(0);
    }
}

namespace {
// Runs the given function when the scope is left, be it by return or by an exception. BeginBusy
// has to be called separately before it. Keep it a plain local: a copy would run the function a
// second time and upset the count.
struct TBusy
{
    explicit TBusy(std::function<void()> End) : m_end(std::move(End)) {}
    ~TBusy()
    {
        if (m_end)
            m_end();
    }
    std::function<void()> m_end;
};
} // namespace

void TTimForm::ShowRules()
{
    if (m_currentTable)
        ShowRulesForm(m_currentTable, QStringLiteral("Work Request"), QString(), Button(TCommandId::Rules));
}

int TTimForm::UserLevel() const
{
    // The value -1 means that nobody is logged in; CommandEnabled tests for 0 or more.
    return ProgramPermission ? ProgramPermission->Level() : -1;
}

int TTimForm::UserRights() const
{
    return ProgramPermission ? ProgramPermission->Rights() : 0;
}

// ---------------------------------------------------------------------------- creation

void TTimForm::FormCreate()
{
    // 1. The change tables on the main database; the engine callback only on local tables.
    TabList->Databasename = DataDatabaseName;
    TabChange = new TTable(this);
    TabChange->setObjectName(QStringLiteral("TabChange"));
    TabChange->SetDatabaseName(DataDatabaseName);
    TableChanged = new TVeskCallBack(this);
    TableChanged->CallBackType = CallTableChanged;
    TableChanged->OnCallBack = [this](TVeskCallBack* Sender) { TableChangedCallBack(Sender); };
    // In SQL mode there is no engine callback. The null pointer tells the later steps and
    // FormDestroy so, and it also keeps the watch on the database file from being set up.
    if (IsSQL) {
        delete TableChanged;
        TableChanged = nullptr;
    }

    // 2. The colours and the common data-window set-up.
    InitColorScheme();
    if (!InitDataWindow(this, Grid))
        HaltUnlessTerminating();
    // The shared Admin menu made Rules disabled: this window runs it, its button too.
    if (QAction* rules = CommandAction(this, TCommandId::Rules)) {
        UpdateCommandStates(this, {TCommandId::Rules});
        ShowActionsOnButtons(this);
        AddAttachPathsItem(AddCustomizeFormItem(rules));
    }
    // Filled anew at each opening, so the list of lookup tables is made from the state at that
    // moment.
    connect(PopupFields, &QMenu::aboutToShow, this, [this] { FillLookupTableItems(PopupFields); });

    // 3. Layout and tab display style (a first run gets a size that shows the list).
    resize(900, 620);
    RestoreFormLayout(this, LayoutIni, LayoutSection, true);
    NoteBook->LoadStyle(LayoutIni);

    // 5. Caption, status bar, user.
    setWindowTitle(ApplicationTitle);
    StatusPanel->SetTable(nullptr);
    SetUpBars();
    // The wait cursor lasts until FormCreate is left; the guard below ends it on the early returns
    // as well.
    BeginBusy();
    TBusy busy([this] { EndBusy(); });
    ShowUserOnStatusBar(this);

    // 6. Current list, attention colour, hints.
    Log = new TFilterTable(this);
    Log->setObjectName(QStringLiteral("Log"));
    // Until a tab is shown, Log stands in as the current list, so code that asks for the current
    // table during creation finds one.
    CurrentListTable = Log;
    m_currentTable = Log;
    SetHints();

    // 7. The change table.
    TabChange->SetTableName(tnLogChg);
    TabChange->SetIndexFieldNames(fn_Change_ID);

    // 8. Rules and the window's services object.
    if (TRuleControl* ruleControl = ProgramRuleControl()) {
        // GetRules is handed a table that already has its name. The name is set again in step 9,
        // which also covers a program without a rule control.
        Log->SetTableName(tnLog);
        m_rules = ruleControl->GetRules(Log);
    }
    CreateServices(m_rules);

    // 9. Log: the window's change-poll table.
    Log->SetTableName(tnLog);
    Log->SetDatabaseName(DataDatabaseName);
    Log->SetReadOnly(true);
    // The handler keeps this pointer by value and does not reach through the window.
    // CreateServices must therefore have run before this line.
    TMyAppUtils* services = m_services;
    Log->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    Log->ChangeTable = TabChange;
    Log->ChangeFieldName = fn_Change_ID;
    // When the table cannot be opened even after a repair, creation ends here: m_started stays
    // false, and neither tabs nor handlers are installed.
    if (!OpenTableWithRepair(Log)) {
        HaltUnlessTerminating();
        return;
    }

    // 10. Layouts, notification rules, columns, unused fields.
    if (SystemIniMemo)
        CreateFormDefs(this, Log, SystemIniMemo);
    if (TZorvNotifications* notifications = CommonNotifications(); notifications && SystemIniMemo)
        notifications->LoadFromIniMemo(SystemIniMemo);
    if (DefaultColumnList)
        TabList->SetDefaultColumns(*DefaultColumnList);
    HideUnusedFields(Log, m_rules);

    // 11.
    if (StartupValues.HaltStage == 3) {
        // Halt stage 3 ends the start with Log open but no tabs loaded. Stage 4, tested in step
        // 15, ends it after the tabs are loaded and before the window is shown.
        HaltUnlessTerminating();
        return;
    }

    // 12. Grid font and options from the layout section.
    RestoreGridLayout(LayoutSection, false);
    // Added to the options just restored, so a stored layout cannot switch off the fixed column or
    // the marker.
    Grid->SetOptions(Grid->Options() | gridFixedCol | GridUseMarker);
    Grid->OverDueFieldName = fn_OVERDUE;
    Grid->DiscussFieldName = fn_Discuss;
    Grid->FlagFieldName = fn_Flag;
    Grid->AttentionColor = Grid->AttentionColor;
    CommandAction(this, TCommandId::PopupFitWidth)->setChecked(m_fitWidth);

    // 13. The save dialogs.
    SaveTabsDialog->DefaultExt = QStringLiteral("zvp");
    SaveTabsDialog->Filter = QStringLiteral("Tab Settings (*.zvp)|*.zvp");
    SaveTabsDialog->Title = QStringLiteral("Save Tab Settings");
    SaveDialog->DefaultExt = QStringLiteral("zvl");
    SaveDialog->Filter = QStringLiteral(
        "Lists (*.zvl)|*.zvl|CSV (Comma Separated Values) Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|RTF Files "
        "(*.rtf)|*.rtf|HTML Files (*.htm;*.html)|*.htm;*.html");
    // The entries follow the order of the filters above, one extension for each of the five; a new
    // filter needs its extension at the same position.
    SaveDialog->FileExtensions = {QStringLiteral(".zvl"), QStringLiteral(".csv"), QStringLiteral(".txt"),
                                  QStringLiteral(".rtf"), QStringLiteral(".htm")};

    // 14. Rules, record sets, fonts of the title.
    if (m_rules) {
        m_rules->LoadRules(Log, nullptr);
        if (FormDefs)
            m_rules->FormDef = FormDefs->DefaultFormDef();
    }
    // Held until the tabs, their handlers and the callback are in place, so that the grid does not
    // refresh over a half-built window. Step 16 releases it.
    Grid->BlockRefresh = true;
    try {
        LoadDefaultRecordSets(Log, nullptr);
    } catch (const Exception& e) {
        // Missing record sets do not stop the start; the failure goes to the trace only.
        TraceIgnored(QStringLiteral("Record Sets"), e);
    }
    SyncBoldMenuItems(Grid, {CommandAction(this, TCommandId::BoldFont), CommandAction(this, TCommandId::PopupBoldFont)});
    QFont titleFont = Grid->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    const bool highDpi = (screen() ? screen()->logicalDotsPerInch() : 96) >= 100;
    // A small title is made bold to stand out. A grid font of 10 points gives 12: that is below
    // 14, so bold at 96 dots per inch, but not below 11, so plain on a high-resolution screen.
    if (titleFont.pointSizeF() < (highDpi ? 11 : 14))
        titleFont.setBold(true);
    TitlePanel->setFont(titleFont);
    TitlePanel->AdjustHeight();

    // The grid's events.
    Grid->OnClick = [this](QObject*) { GridClick(); };
    // A click and a row change by keyboard lead to the same method; it remembers the last request
    // shown, so the two together do not open it twice.
    Grid->OnRowChanged = [this](QObject*) { GridClick(); };
    Grid->OnDblClick = [this](QObject*) { OpenWorkRequest(); };
    Grid->OnHeaderMouseDown = [this](QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y,
                                     TField* Field) {
        // X and Y are the point in the header button that was pressed.
        auto* header = qobject_cast<QWidget*>(Sender);
        // The point is relative to the header button, so that button must translate it to the
        // screen; the grid does so only when the sender is no widget.
        ShowQuickSortFilter(Grid, Button, Field, (header ? header : Grid)->mapToGlobal(QPoint(X, Y)));
    };
    // Each scan opens one busy section here and AfterScan closes it, so the two handlers have to
    // be changed together.
    Grid->BeforeScan = [this](QObject*) { BeginBusy(); };
    Grid->AfterScan = [this](QObject*) {
        AutoSaveTabs(false);
        EndBusy();
        if (StatusPanel)
            StatusPanel->UpdateCounts();
    };
    Grid->BeforeDisplay = [this](QObject*) { AddMarkColumns(); };
    TitlePanel->OnChange = [this](TTitleFrame*) { TitleChanged(); };
    // Has to be set before ReloadTabs below, since the tables of the tabs get their services,
    // change table and columns from this handler.
    TabList->OnCreateTable = [this](TDataSet* d) { CreateTabTable(static_cast<TFilterTable*>(d)); };

    // 15. The tabs.
    SaveTabsDialog->FileName = loginInformation.ProfileName;
    LoadUserColumns();
    ReloadTabs();
    if (StartupValues.HaltStage == 4) {
        HaltUnlessTerminating();
        return;
    }

    // 16. Finishing.
    show();
    // Lets the window be drawn before the first tab is read. It also delivers waiting input, so
    // the user can already close the window here.
    QApplication::processEvents();
    Grid->AutoRefresh = true;
    SelectTab(0);
    ApplyFitWidth();
    InstallTabHandlers(true);
    // The window may have been closed while events were processed above; a closing window must not
    // take the focus.
    if (!m_closing)
        Grid->SetFocus();
    // Local tables only: TableChanged is null in SQL mode. The callback watches Log, and the file
    // watch adds notice of changes made to the database file itself.
    if (TableChanged) {
        TableChanged->Table = Log;
        TableChanged->RegisterCallback();
        WatchDatabaseFile();
    }
    Grid->BlockRefresh = false;
    // From here on changeEvent reloads the user's columns at each activation. Set earlier, the
    // show above could start that in the middle of creation.
    m_started = true;
    UpdateCommands();

    // 17. People fields for address lists; the start-up is complete.
    if (m_rules)
        m_rules->SplitPeopleFields(Log);
    // The read-me window is modal, so the welcome window comes up only after it has been closed
    // and is not blocked by it.
    ShowReadMe(true);
    if (ShowIntroAtStartup())
        ShowIntroForm(this);
    StartupValues.StartupFinished = true;
}

void TTimForm::FormDestroy()
{
    // The callback goes first, so that no notice of a changed table reaches a window that is being
    // taken apart.
    if (TableChanged && TableChanged->Registered())
        TableChanged->RemoveCallback();
    if (LayoutIni && Grid) {
        // Layouts are written while the grid and the tab control still have their contents. With
        // no layout store nothing is saved.
        SaveGridLayout(LayoutSection);
        NoteBook->SaveStyle(LayoutIni);
        SaveFormLayout(this, LayoutIni, LayoutSection, true);
    }
    // The grid has to let go of its table before ClearTabs frees the tab tables; otherwise it
    // would be left pointing to a freed one.
    DetachGrid();
    if (TabList)
        TabList->ClearTabs();
    if (CurrentListTable == Log || !CurrentListTable)
        CurrentListTable = nullptr;
    CurrentListTable = nullptr;
    if (Log)
        Log->Close();
}

// Prepares a table that the tab list has just made, before it is opened. It shares the services
// object and the change table with Log, so all lists follow the same record of changes.
void TTimForm::CreateTabTable(TFilterTable* Table)
{
    TMyAppUtils* services = m_services;
    // The window owns the tab tables for the services lookup (a table stands for its owner);
    // the tab list frees them, which takes them out of the window's children first.
    Table->setParent(this);
    Table->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    Table->ChangeTable = TabChange;
    Table->ChangeFieldName = fn_Change_ID;
    // A saved view keeps the record set's range without the user's login.
    Table->BeforeIniOpenRange = ViewRangeOnOpen;
    Table->BeforeIniSaveRange = ViewRangeOnSave;
    Table->OnSortorFilter = [this](QObject*) { UpdateCommands(); };
    Table->OnPercentStart = [this](QObject*) {
        if (StatusPanel)
            StatusPanel->SetMessage(QStringLiteral("Reading..."));
    };
    Table->OnPercentStop = [this](QObject*) {
        if (StatusPanel)
            StatusPanel->SetMessage(QString());
    };
    if (IsSQL)
        Table->SetUseQuery(true);
    Table->SetReadOnly(true);
    // These are the defaults FormCreate gave the tab list in step 10, when there were any; that
    // step must come before the tabs are loaded.
    Table->FieldList = TabList->DefaultColumns();
}

void TTimForm::WatchDatabaseFile()
{
    // The engine's notice of a changed Log table: the local database file changing.
    TDatabase* database = Log->Database();
    if (!database)
        return;
    const QString file = QDir(database->Directory()).filePath(QLatin1String(LocalDatabaseFileName));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // Made once with its handler; a later call only adds the paths again.
    if (!DatabaseWatcher) {
        DatabaseWatcher = new QFileSystemWatcher(this);
        connect(DatabaseWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& Path) {
            // A notice can come while Log is closed, for instance during a repair or at the end;
            // it is then dropped.
            if (Log && Log->Active())
                RaiseTableChanged(Log);
            // Some writers replace the file: keep watching the new one.
            if (DatabaseWatcher && !DatabaseWatcher->files().contains(Path) && QFileInfo::exists(Path))
                DatabaseWatcher->addPath(Path);
        });
    }
    DatabaseWatcher->addPath(file);
    // With SQLite's write-ahead log, changes go to this side file first and may reach the main
    // file much later. Watching the main file alone would miss them.
    const QString wal = file + QStringLiteral("-wal");
    if (QFileInfo::exists(wal))
        DatabaseWatcher->addPath(wal);
}

// ---------------------------------------------------------------------------- commands

QString TTimForm::CurrentRowID() const
{
    // An empty string means "no request" to the callers, which test for it before they open or
    // print anything.
    if (!Grid || Grid->FilledRows() <= 0)
        return QString();
    const int row = Grid->CurrentRow();
    // The number comes from the first cell of the selected row and not from the table, whose
    // cursor may stand on another record.
    return Grid->GetCellText(0, row).trimmed();
}

// The main window stands above the work-request window: it opens requests directly, as
// its grid's row follow does (GridClick).
void TTimForm::OpenWorkRequest()
{
    const QString id = CurrentRowID();
    if (id.isEmpty())
        return;
    BeginBusy();
    TBusy busy([this] { EndBusy(); });
    // Remembered before the request opens, so that a GridClick for the same row does not show it
    // again. The last argument, true, brings the window to the front; GridClick passes false.
    LastShownID = id;
    ShowWorkRequest(nullptr, id, true);
}

void TTimForm::NewWorkRequest()
{
    BeginBusy();
    TBusy busy([this] { EndBusy(); });
    ShowWorkRequest(nullptr, QStringLiteral("-1"), true);
}

void TTimForm::SaveAsClick()
{
    TFilterTable* table = m_currentTable;
    if (!table)
        return;
    // The dialog object is kept for the life of the window, so the last choice is cleared to start
    // each time with the first filter and no name.
    SaveDialog->FilterIndex = 1;
    SaveDialog->FileName.clear();
    if (!SaveDialog->Execute(this))
        return;
    // The button looks pressed while the file is written. Exceptions of the program's own type are
    // caught below, so the line that releases it is reached after a failed save too.
    Button(TCommandId::SaveListAs)->SetDown(true);
    try {
        // Filter 1: the list view file, written by the one writer of list files.
        if (!SaveListAsFile(SaveDialog->DefaultExt, SaveDialog, table))
            SaveTableViewFile(SaveDialog->FileName, table);
    } catch (const Exception& e) {
        MessageBoxDlg(ApplicationTitle, e.Message(), mtError, mbOK);
    }
    Button(TCommandId::SaveListAs)->SetDown(false);
}

void TTimForm::DeleteAllClick()
{
    TFilterTable* table = m_currentTable;
    try {
        // False means that nothing was deleted, so there is no change to announce and no poll is
        // run.
        if (!table || !DeleteAllRequests(m_services, table))
            return;
    } catch (const Exception&) {
        // Refused (a request edited on another desktop) or failed: nothing was deleted. The
        // windows still hear at once of what other desktops changed meanwhile.
        RunChangePoll();
        throw;
    }
    // The change poll runs at once, so every window hears of the deletions.
    RunChangePoll();
}

// The chosen font goes to both the grid and the title, and the bold items are set to match it.
// Cancel in the font dialog leaves everything unchanged.
void TTimForm::FontClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, Grid->font(), this);
    if (!ok)
        return;
    Grid->SetGridFont(font);
    TitlePanel->setFont(font);
    SyncBoldMenuItems(Grid, {CommandAction(this, TCommandId::BoldFont), CommandAction(this, TCommandId::PopupBoldFont)});
    ResetGrid();
}

void TTimForm::BoldFontClick()
{
    QFont font = Grid->font();
    font.setBold(!font.bold());
    Grid->SetGridFont(font);
    // The main menu and the popup each have a Bold item; both are set from the font, whichever of
    // them was used.
    CheckMenuItems({CommandAction(this, TCommandId::BoldFont), CommandAction(this, TCommandId::PopupBoldFont)}, font.bold());
    RefreshGrid(3);
    ApplyFitWidth();
}

void TTimForm::AutosizeClick(bool Checked)
{
    ShowAutosize(Checked);
    // Autosizing can change the column widths, so the window is fitted again afterwards.
    ApplyFitWidth();
}

void TTimForm::FitWidthClick()
{
    // The flag decides, not the check mark of the item that was clicked; both items are then set
    // from it and cannot disagree.
    m_fitWidth = !m_fitWidth;
    CommandAction(this, TCommandId::FitWidth)->setChecked(m_fitWidth);
    CommandAction(this, TCommandId::PopupFitWidth)->setChecked(m_fitWidth);
    ApplyFitWidth();
}

void TTimForm::ApplyFitWidth()
{
    // A maximized window keeps its size; fitting it would break its maximized state.
    if (!m_fitWidth || !Grid || isMaximized())
        return;
    // What the window needs beside the grid's columns: with a frame of 892, a grid of 888 and
    // margins of 4 on both sides the border is 12, so columns of 600 ask for a width of 612.
    const int border = FrameGrid->width() - Grid->width() + FrameTab->layout()->contentsMargins().left()
        + FrameTab->layout()->contentsMargins().right();
    const int wanted = Grid->GridWidth() + border;
    // Widths up to 100 are ignored, as when the grid has no columns yet, and an equal width saves
    // a needless resize.
    if (wanted > 100 && wanted != width())
        resize(wanted, height());
}

void TTimForm::GridClick()
{
    // The work-request window follows the current row without coming to the front.
    TProbForm* request = ProbForm;
    // Follows only a request window that is open and not the one being worked in. While the list
    // refreshes or the tab changes, the row moves without the user's choice, so those moves are
    // left out.
    if (request && request->isVisible() && !request->isActiveWindow() && !m_refreshing
        && Button(TCommandId::NewRequest)->isEnabled() && !m_tabSwitching) {
        const QString id = CurrentRowID();
        // One mouse click can arrive here twice, as a click and as a row change; the second finds
        // the same number and does nothing.
        if (!id.isEmpty() && id != LastShownID) {
            LastShownID = id;
            ShowWorkRequest(nullptr, id, false);
        }
    }
    UpdatePopupOpen();
}

void TTimForm::NewWorkRequestWindow()
{
    // A further request window, freed when it is closed.
    auto* window = new TProbForm(CurrentRowID().toInt());
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->show();
}

void TTimForm::UpdatePopupOpen()
{
    const QString id = CurrentRowID();
    // With request 42 selected the entries read "Open 42..." and so on; with none they read
    // "Open...".
    const QString suffix = id.isEmpty() ? QStringLiteral("...") : QStringLiteral(" ") + id + QStringLiteral("...");
    CommandAction(this, TCommandId::PopupOpenRequest)->setText(QStringLiteral("Open") + suffix);
    CommandAction(this, TCommandId::PopupViewDetail)->setText(QStringLiteral("View Detail") + suffix);
    CommandAction(this, TCommandId::PopupPrint)->setText(QStringLiteral("Print") + suffix);
    UpdateCommandStates(this, {TCommandId::PopupOpenRequest, TCommandId::OpenRequest, TCommandId::PopupViewDetail,
                               TCommandId::PopupPrint});
    UpdateTabCommands();
}

// Offers a sort and a filter for the column header that was right-clicked, on this window's grid
// or on another one. The handlers use the local variables by reference, so the menu must be
// finished before the method returns.
void TTimForm::ShowQuickSortFilter(TFilterDBGrid* SortGrid, Qt::MouseButton Button, TField* Field, const QPoint& Pos)
{
    if (Button != Qt::RightButton || !Field || !SortGrid)
        return;
    auto* table = dynamic_cast<TFilterTable*>(Field->DataSet());
    if (!table)
        return;
    // Deletes the two actions of the previous call with their connections, whose handlers refer to
    // locals that no longer exist.
    QuickSortFilt->clear();
    const QString name = Field->FieldName();
    const bool sorted = table->IsSortField(name);
    QAction* filter = QuickSortFilt->addAction(table->HasFieldFilter(name) ? QStringLiteral("Remove Filter")
                                                                           : QStringLiteral("Add Filter"));
    filter->setObjectName(QStringLiteral("QuickFilter1"));
    QAction* sort = QuickSortFilt->addAction(sorted ? QStringLiteral("Remove Sort") : QStringLiteral("Add Sort"));
    sort->setObjectName(QStringLiteral("QuickSort1"));
    // The menu and the filter dialog keep events running, so the other window may be closed
    // meanwhile; the guarded pointer is then null and no refresh is sent.
    QPointer<QObject> target = table == m_currentTable ? static_cast<QObject*>(this) : SortGrid->window();
    bool changed = false;
    connect(filter, &QAction::triggered, this, [&] {
        if (table->HasFieldFilter(name)) {
            table->DeleteFieldFilter(name);
        } else {
            // One condition on the field, placed after the table's own conditions.
            auto form = CreateFilterDefForm(QStringLiteral("Filter"), nullptr, nullptr);
            // Holds pointers to the conditions of the table, which keeps owning them; only the new
            // item is handled separately below.
            TFilterItemList items;
            for (int i = 0; i < table->Filters->Count(); ++i)
                items << table->Filters->GetItem(i);
            TFilterItem* item = nullptr;
            TFilterItem* result = form->EditItem(items, Field, true, -1, item);
            // Takes over the new item at once, so it is freed when the dialog is cancelled or a
            // later step throws. It is given up only when the table's list receives it.
            std::unique_ptr<TFilterItem> added(item);
            if (!result)
                return;
            item->Assign(*result);
            const int at = InsertFilterItem(item, items, form->SelectedAnchor(), form->AndChecked());
            table->Filters->Insert(at, added.release());
            for (int i = 0; i < items.size(); ++i)
                table->Filters->GetItem(i)->Level = items[i]->Level;
        }
        table->FiltersChanged = true;
        changed = true;
    });
    connect(sort, &QAction::triggered, this, [&] {
        if (sorted) {
            table->DeleteSortField(name);
        } else {
            // Added at the end, so the column orders only the rows that the earlier sorts leave
            // equal.
            table->Sorts.append(name);
            table->SetSortOrFilter(true);
        }
        table->SortsChanged = true;
        changed = true;
    });
    // A hook installed here shows the menu in place of exec. Like exec it must not return before
    // the choice has been carried out, because changed is read right afterwards.
    if (TSpeedBtn::PopupMenuHook)
        TSpeedBtn::PopupMenuHook(QuickSortFilt, Pos);
    else
        QuickSortFilt->exec(Pos);
    QEvent leave(QEvent::Leave);
    // The open menu takes the mouse, so the grid may not notice that the pointer has left; this
    // event tells it.
    QApplication::sendEvent(SortGrid, &leave);
    if (!changed || !target)
        return;
    // This window reloads its own list directly; a grid in another window hears of the change
    // through a refresh message.
    if (target == this)
        RefreshGrid(2);
    else
        SendRefresh(target, rcRecordSetChanged);
}

// ------------------------------------------------------------------------------ events

void TTimForm::keyPressEvent(QKeyEvent* Event)
{
    // Enter opens the selected request from anywhere in the window, except while the title is
    // being edited, where the key belongs to the editor.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)
        && (!TitlePanel->CaptionEditor() || !TitlePanel->CaptionEditor()->hasFocus())) {
        OpenWorkRequest();
        return;
    }
    TZorvForm::keyPressEvent(Event);
}

void TTimForm::mousePressEvent(QMouseEvent* Event)
{
    // Lets the window be dragged by its bare areas. A child under the pointer keeps its click, and
    // the handle is null as long as no native window exists.
    if (Event->button() == Qt::LeftButton && windowHandle() && childAt(Event->position().toPoint()) == nullptr)
        windowHandle()->startSystemMove();
    TZorvForm::mousePressEvent(Event);
}

void TTimForm::changeEvent(QEvent* Event)
{
    TZorvForm::changeEvent(Event);
    // The columns are read again each time the user comes back to the window. The m_started test
    // leaves out the activations during creation, which loads them itself.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && m_started)
        LoadUserColumns();
}

void TTimForm::closeEvent(QCloseEvent* Event)
{
    // Cancel keeps the window and the program running. The question comes before m_closing is set,
    // so a refused close leaves no trace.
    if (AskSaveTabSettings() == mrCancel) {
        Event->ignore();
        return;
    }
    m_closing = true;
    // Right 2 is needed to be reminded of a backup. The reminder is modal and runs before the
    // event is accepted, so the window is still there until it has been answered.
    if (UserRights() & 2)
        CheckBackupReminder();
    Event->accept();
    TZorvForm::closeEvent(Event);
    // Closing the main window ends the program.
    if (IProgramHost* host = HostServices())
        host->HaltProgram();
    else
        QCoreApplication::exit(0);
}
