/*
 * Lets an administrator browse and edit one lookup table at a time, with the codes in a grid and
 * the current record in a detail pane. ShowTable picks the table, OpenTable opens it as Looktab,
 * and BuildLayout makes the detail from its fields and rules; grid, detail and title all follow
 * Looktab through DataLookup. An edit passes through the handlers set in HookTableEvents: a
 * transaction starts, BeforePost checks, and AfterPost commits or AfterCancel rolls back. Keys
 * typed in the grid search for a code. A timer compares revisions to notice changes saved
 * elsewhere.
 */
#include "admin/lookupform.h"
#include "controls/window/popuptextmenu.h"

#include "admin/rulesform.h"
#include "admin/tablepropform.h"
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/indextabs.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandbuttons.h"
#include "controls/data/controlroutines.h"
#include "controls/data/tabledetail.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/windowrulelink.h"
#include "controls/dialogs/calendarform.h"
#include "controls/dialogs/errorform.h"
#include "controls/window/notesform.h"
#include "controls/grid/filterdbgrid.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/buttonsetup.h"
#include "controls/shell/commandactions.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/statusbarsetup.h"
#include "services/windowservices.h"
#include "controls/shell/programwindows.h"
#include "controls/window/datawindow.h"
#include "controls/window/windowbars.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/datasource.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/refreshevent.h"
#include "platform/ui/screencursor.h"
#include "services/knowbase.h"
#include "services/datasettransactions.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "controls/window/menubar.h"
#include "controls/shell/mainwindowtabs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// The window deletes itself when closed, which sets this pointer to null; ShowLookupWindow then
// makes a new window.
QPointer<TLookupForm> LookupForm;

namespace {

// The section of the layout file with the window's position, grid font and index bar setting. The
// constructor reads it and the destructor writes it.
const QString ViewSection = QStringLiteral("LookupAdminView");
// The engine error that PostError answers with the duplicate message instead of the general error.
constexpr int KeyViolation = 9729;
// Upper limit of the typed search text; GDLookupKeyPress beeps at further characters.
constexpr int MaxTypedText = 255;

// Finds an item by its object name, so it works just after the item has been made and named; null
// when there is none.
QAction* MenuItem(QObject* window, const QString& name)
{
    return window->findChild<QAction*>(name);
}

// True for a changed record and for a new one alike. A null dataset counts as not editing.
bool Editing(const TDataSet* d)
{
    return d && (d->State() == dsEdit || d->State() == dsInsert);
}

// The busy state of one command: hourglass and mode "Working", undone however it ends.
struct BusyScope
{
    TZorvForm* window;
    explicit BusyScope(TZorvForm* w) : window(w) { SetBusyCursor(window, true); }
    ~BusyScope() { SetBusyCursor(window, false); }
};

} // namespace

// ---------------------------------------------------------------------------------
// Creation.

TLookupForm::TLookupForm(QWidget* owner) : TZorvForm(owner)
{
    setObjectName(QStringLiteral("LookupForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    WindowTitle = QStringLiteral("Table Setup");
    LoadIconResource(this, QStringLiteral("FLDSET"));
    RegisterWindow(this, TWindowKind::Lookup);

    Looktab = new TFilterTable(this);
    Looktab->setObjectName(QStringLiteral("Looktab"));
    DataLookup = new TDataSource(this);
    // A second, read-only cursor on the same table. The checks for an inactive code search with
    // it, so that Looktab keeps its row and its range.
    LookDup = new TTable(this);
    LookDup->setObjectName(QStringLiteral("LookDup"));
    LookDup->SetReadOnly(true);
    m_revisionInfo = new TZorvRevisionInfo(this);
    RefreshTimer = new QTimer(this);
    // 15000 ms, so the revisions are compared every 15 seconds while the window is shown;
    // showEvent starts the timer and hideEvent stops it.
    RefreshTimer->setInterval(15000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTick(); });

    // The order matters: BuildMenus makes the window's layout, and BuildToolbar and BuildPanes add
    // their widgets to it.
    BuildMenus();
    BuildToolbar();
    BuildPanes();

    DataSet = Looktab;
    m_ruleLink = std::make_unique<TWindowRuleLink>(this);
    m_services = new TMyAppUtils(this, nullptr, ProgramPermission, QString());
    m_services->CurrentUserSource = &loginInformation.LoginID;
    RegisterWindowServices(this, m_services);
    Looktab->BeforeOpen = [this](TDataSet* d) { m_services->PrepareDataSet(d); };
    HookTableEvents();

    // A change between browsing, editing and inserting alters which buttons apply and whether the
    // code itself may be changed, so both are worked out again.
    DataLookup->OnStateChange = [this](TDataSource*) {
        EnableButtons();
        SetAdminFieldAccess();
    };
    DataLookup->OnDataChange = [this](TDataSource*, TField* field) {
        if (field)
            return;
        // Moved by anything but the typed search itself (which marks it again afterwards).
        m_searchPlaced = false;
        UpdateTitle();
        SetAdminFieldAccess();
    };

    resize(600, 400);
    // Comes after the menus, toolbar and panes are built, because it is given the finished grid.
    if (!InitDataWindow(this, GDlookup))
        HaltUnlessTerminating();
    // The shared Admin menu's Rules item, and the table's properties beside it, run here.
    // Without the shared menus the two commands are still the buttons'.
    if (QAction* rules = CommandAction(this, TCommandId::Rules)) {
        QAction* props = AddTablePropertiesItem(rules);
        props->setObjectName(QStringLiteral("TableProperties1"));
    } else {
        NewCommandAction(this, TCommandId::Rules);
        NewCommandAction(this, TCommandId::TableProperties);
    }
    // The tool buttons are views of their items.
    ShowActionsOnButtons(this);
    // The shared edit pop-up serves the detail: its Rules item opens the rules of this
    // table, and its last item the table's properties.
    EditPopup = findChild<MyPopUpTextMenu*>();
    // A pop-up that is already a child of the window is reused; otherwise the window makes its
    // own.
    if (!EditPopup)
        EditPopup = new MyPopUpTextMenu(this);
    EditPopup->MainTable = Looktab;
    EditPopup->OnRulesClick = [this](MyPopUpTextMenu*) { RulesClick(); };
    auto* popupProps = new QAction(QStringLiteral("&Table Properties..."), this);
    popupProps->setObjectName(QStringLiteral("TableProperties2"));
    popupProps->setStatusTip(QStringLiteral("Changes the Lookup Table access permission"));
    connect(popupProps, &QAction::triggered, this, [this] { PropsClick(); });
    EditPopup->addAction(popupProps);
    // The text is set at each opening because the table shown may have changed since. An ampersand
    // in the label is doubled, so "R&D" is displayed as such and does not turn D into a shortcut.
    EditPopup->OnAfterPopup = [this, popupProps](MyPopUpTextMenu*) {
        QString label = m_cache ? m_cache->GetTableLabel() : QString();
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        popupProps->setText(label + QStringLiteral(" &Table Properties..."));
        popupProps->setEnabled(m_cache && ProgramPermission && (ProgramPermission->Rights() & RightEditRules));
    };
    // The saved layout and font can be applied once all panes exist. The detail's labels take the
    // grid's font, as they do after the Font command.
    RestoreFormLayout(this, LayoutIni, ViewSection, true);
    RestoreControlFont(LayoutIni, ViewSection, GDlookup);
    TableDetail->SetLabelFont(GDlookup->font());
    if (LayoutIni)
        m_showIndexBar = LayoutIni->ReadBool(ViewSection, QStringLiteral("IndexButtons"), false);
    IndexTabs->setVisible(m_showIndexBar);
    CommandAction(this, TCommandId::IndexBar)->setChecked(m_showIndexBar);
    FillTablesList();
    EnableButtons();
}

// Settings are saved while the controls still exist. The grid and detail are then cut off from the
// data before Looktab closes, so they do not follow a table that is going away. The knowledge base
// object goes last, because it works on Looktab.
TLookupForm::~TLookupForm()
{
    RefreshTimer->stop();
    DetachRuleForm(m_rules, m_ruleLink.get());
    delete MemoViewer.data();
    if (LayoutIni) {
        SaveControlFont(LayoutIni, ViewSection, GDlookup);
        LayoutIni->WriteBool(ViewSection, QStringLiteral("IndexButtons"), m_showIndexBar);
        SaveFormLayout(this, LayoutIni, ViewSection, true);
    }
    DataLookup->SetDataSet(nullptr);
    TableDetail->SetDatasource(nullptr);
    GDlookup->SetDatasource(nullptr);
    if (Looktab->Active()) {
        if (Editing(Looktab))
            Looktab->Cancel();
        Looktab->Close();
    }
    m_knowledge.reset();
}

// Makes the window's own items and, at the end, the layout that holds the bar. Tools, Admin and
// Window get just a title here.
void TLookupForm::BuildMenus()
{
    auto* bar = new QMenuBar(this);
    TMenuBarBuilder mb(bar);
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    NewCommandAction(this, TCommandId::NewRecord, file);
    for (TCommandId id : {TCommandId::EditRecord, TCommandId::SaveRecord})
        NewCommandAction(this, id, file);
    // Esc belongs to the grid and the detail's editors here.
    NewCommandAction(this, TCommandId::CancelEdit, file)->setShortcut(QKeySequence());
    NewCommandAction(this, TCommandId::DeleteRecord, file);
    file->addSeparator();
    NewCommandAction(this, TCommandId::Detail, file, QString(), TItemHint::None);
    NewCommandAction(this, TCommandId::ViewAllDetail, file, QString(), TItemHint::None);
    // "Sen&d..." keeps its D here: the report takes the L.
    NewCommandAction(this, TCommandId::DetailReport, file, QStringLiteral("Detai&l Report..."), TItemHint::None);
    for (TCommandId id : {TCommandId::Report, TCommandId::Print, TCommandId::SendView})
        NewCommandAction(this, id, file, QString(), TItemHint::None);
    file->addSeparator();
    NewCommandAction(this, TCommandId::ExitWindow, file);

    QMenu* edit = mb.Menu(QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    NewCommandAction(this, TCommandId::Undo, edit);
    edit->addSeparator();
    for (TCommandId id : {TCommandId::Cut, TCommandId::Copy, TCommandId::Paste})
        NewCommandAction(this, id, edit);
    NewCommandAction(this, TCommandId::SelectAll, edit, QStringLiteral("Select A&ll"));

    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    mb.Item(view, QStringLiteral("ToolBar1"), QStringLiteral("&Toolbar"))->setCheckable(true);
    mb.Item(view, QStringLiteral("StatusBar1"), QStringLiteral("Status &Bar"))->setCheckable(true);
    MenuItem(this, QStringLiteral("ToolBar1"))->setChecked(true);
    MenuItem(this, QStringLiteral("StatusBar1"))->setChecked(true);
    NewCommandAction(this, TCommandId::IndexBar, view)->setCheckable(true);
    view->addSeparator();
    NewCommandAction(this, TCommandId::ShowInactive, view)->setCheckable(true);
    NewCommandAction(this, TCommandId::SelectTable, view);
    view->addSeparator();
    NewCommandAction(this, TCommandId::Refresh, view);

    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    NewCommandAction(this, TCommandId::Font, format);
    NewCommandAction(this, TCommandId::BoldFont, format)->setCheckable(true);

    mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    mb.Menu(QStringLiteral("Admin1"), QStringLiteral("&Admin"));
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));
    QMenu* help = mb.Menu(QStringLiteral("Help1"), QStringLiteral("&Help"));
    NewCommandAction(this, TCommandId::LookupUsageNotes, help);

    // The window's own hints.
    const QList<QPair<TCommandId, QString>> hints = {
        {TCommandId::NewRecord, QStringLiteral("New|Creates a new record")},
        {TCommandId::EditRecord, QStringLiteral("Edit|Edits the current record")},
        {TCommandId::SaveRecord, QStringLiteral("Save|Saves the current record")},
        {TCommandId::CancelEdit, QStringLiteral("Cancel|Cancels the changes to the current record")},
        {TCommandId::DeleteRecord, QStringLiteral("Delete|Deletes the current record")},
        {TCommandId::ShowInactive, QStringLiteral("Shows or hides inactive values")},
        {TCommandId::SelectTable, QStringLiteral("Select Table|Selects a Table to display")},
        {TCommandId::Refresh, QStringLiteral("Refresh|Reads the table again")},
    };
    for (const auto& hint : hints)
        if (QAction* a = CommandAction(this, hint.first)) {
            // A hint has a short and a long half parted by a bar: for "New|Creates a new record"
            // the tool tip is "New" and the status line shows the rest.
            a->setStatusTip(GetLongHint(hint.second));
            a->setToolTip(GetShortHint(hint.second));
        }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(bar);
}

// True means the command belongs to this window, even when it changed nothing, such as a cancelled
// font dialog. False leaves it to the caller.
bool TLookupForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::NewRecord:
        NewbuttonClick();
        return true;
    case TCommandId::EditRecord:
        EditButtonClick();
        return true;
    case TCommandId::SaveRecord:
        SaveButtonClick();
        return true;
    case TCommandId::CancelEdit:
        cancelButtonClick();
        return true;
    case TCommandId::DeleteRecord:
        DeleteButtonClick();
        return true;
    case TCommandId::Detail:
        // The number is the mode of DetailClick: 0 shows the current record, 1 prints it, 2 sends
        // it, and -1 takes all the records in the range shown.
        DetailClick(0);
        return true;
    case TCommandId::ViewAllDetail:
    case TCommandId::DetailReport:
        DetailClick(-1);
        return true;
    case TCommandId::Report:
        ReportButtonClick();
        return true;
    case TCommandId::Print:
        DetailClick(1);
        return true;
    case TCommandId::SendView:
        DetailClick(2);
        return true;
    case TCommandId::ExitWindow:
        close();
        return true;
    case TCommandId::IndexBar:
        m_showIndexBar = !m_showIndexBar;
        IndexTabs->setVisible(m_showIndexBar);
        // The check mark is set from the member, so the menu item and the bar cannot disagree,
        // whatever the click did to the item before.
        CommandAction(this, TCommandId::IndexBar)->setChecked(m_showIndexBar);
        FormSize();
        return true;
    case TCommandId::ShowInactive:
        // click() both switches the box and emits clicked, which runs ShowInactiveCheckBoxClick.
        // Setting the check alone would leave the range as it was.
        ShowInactiveCheckBox->click();
        return true;
    case TCommandId::SelectTable:
        SelectFieldClick();
        return true;
    case TCommandId::Refresh:
        Refresh1Click();
        return true;
    case TCommandId::Font: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, GDlookup->font(), this);
        if (!ok)
            return true;
        GDlookup->SetGridFont(font);
        TableDetail->SetLabelFont(font);
        // The detail is built again so that its controls are laid out for the new font.
        BuildLayout();
        return true;
    }
    case TCommandId::BoldFont:
        ToggleBoldFont(this, {CommandAction(this, TCommandId::BoldFont)});
        BuildLayout();
        return true;
    case TCommandId::LookupUsageNotes: {
        QWidget* focus = QApplication::focusWidget();
        TField* field = nullptr;
        // Looks for the detail control that has the focus; its DataField property names the field
        // whose notes are shown. With the focus elsewhere the notes are those of the code field.
        for (int i = 0; focus && i < TableDetail->EntryCount(); ++i)
            if (TableDetail->GetEntryControl(i) == focus)
                field = Looktab->FindField(focus->property("DataField").toString());
        ShowUsageNotes(Looktab, field ? field : ValueField());
        return true;
    }
    case TCommandId::Rules:
        RulesClick();
        return true;
    case TCommandId::TableProperties:
        PropsClick();
        return true;
    default:
        return false;
    }
}

// Tells whether a command can run now. An empty result means that this window has no say about the
// command, which is not the same as false.
std::optional<bool> TLookupForm::CommandEnabled(TCommandId Id) const
{
    // Before the window's parts are made nothing is shown yet.
    const bool shown = Looktab && Looktab->Active() && m_cache;
    // While the list of tables is open, the commands on records are off, since another table is
    // about to be chosen.
    const bool choosing = TablesListBox && TablesListBox->isVisible();
    const bool edit = shown && m_mayEdit && !choosing;
    const bool view = shown && !choosing;
    switch (Id) {
    case TCommandId::NewRecord:
    case TCommandId::EditRecord:
    case TCommandId::SaveRecord:
    case TCommandId::CancelEdit:
        return edit;
    case TCommandId::DeleteRecord:
        // The Admin person can be viewed and edited but not deleted, so this command depends on
        // the current row as well. SetAdminFieldAccess updates it when the row changes.
        return edit && !IsAdminRow();
    case TCommandId::Detail:
    case TCommandId::ViewAllDetail:
    case TCommandId::DetailReport:
    case TCommandId::Print:
    case TCommandId::SendView:
    case TCommandId::ShowInactive:
    case TCommandId::Rules:
        return view;
    case TCommandId::Report:
        return view && ProgramWindows() != nullptr;
    case TCommandId::TableProperties:
        // Needs the right to edit rules, not the right to edit the table's records.
        return view && ProgramPermission && (ProgramPermission->Rights() & RightEditRules);
    case TCommandId::ExitWindow:
    case TCommandId::IndexBar:
    case TCommandId::SelectTable:
    case TCommandId::Refresh:
    case TCommandId::Font:
    case TCommandId::BoldFont:
    case TCommandId::LookupUsageNotes:
        return true;
    default:
        return std::nullopt;
    }
}

void TLookupForm::BuildToolbar()
{
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanelWidget->SetOptions(BottomBevel | ShiftButtons);
    // The buttons are views of their items (bound once the shared menus are made, below);
    // Search has no item.
    using C = TCommandId;
    using V = TButtonView;
    TButtonRowLayout row;
    row.Hints = TButtonHints::Split;
    const QList<TSpeedBtn*> buttons = AddCommandButtons(
        this, ToolPanelWidget,
        {
            {C::NewRecord, "Newbutton", "New", false, V::Action, "New|Creates a new record"},
            {C::EditRecord, "EditButton", "Edit", false, V::Action, "Edit|Edits the current record"},
            {C::SaveRecord, "SaveButton", "Save", false, V::Action, "Save|Saves the current record"},
            {C::CancelEdit, "cancelButton", " Cancel ", false, V::Action, "Cancel|Cancels the changes to the current record"},
            {C::DeleteRecord, "DeleteButton", " Delete ", false, V::Action, "Delete|Deletes the current record"},
            {C::Detail, "DetailButton", "Detail", true, V::Action, "Detail|Shows the detail of the current record"},
            {C::Search, "SearchBtn", "Search", false, V::Own, "Search|Searches for knowledge base articles"},
            {C::Print, "PrintButton", "Print", false, V::Action, "Print|Prints the current record"},
            {C::Report, "ReportButton", "Report", false, V::Action, "Report|Shows the table as a report"},
            {C::Rules, "RulesButton", "Rules", true},
            {C::TableProperties, "PropsButton", "Props", false, V::Action, "Table Properties"},
        },
        row);
    // Buttons are matched to members by position, so this list must stay in the order of the rows
    // above. A row added, removed or moved there needs the same change here, or clicks and states
    // reach the wrong button.
    TSpeedBtn** const members[] = {&Newbutton,  &EditButton, &SaveButton,   &CancelButton, &DeleteButton, &DetailButton,
                                   &SearchBtn,  &PrintButton, &ReportButton, &RulesButton,  &PropsButton};
    for (int i = 0; i < buttons.size(); ++i)
        *members[i] = buttons[i];
    // Search starts off the toolbar, as a hidden child of the window. EnableButtons moves it onto
    // the toolbar for the knowledge base and back again for other tables.
    SearchBtn->setParent(this);
    SearchBtn->hide();
    // The three buttons share a group, so one at most is down and shows the state of the record.
    // All may be up, as when no table is open.
    for (TSpeedBtn* b : {Newbutton, EditButton, SaveButton}) {
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
    }
    connect(SearchBtn, &QAbstractButton::clicked, this, [] {
        if (IProgramWindows* windows = ProgramWindows())
            windows->OpenKnowledgeSearch(QString());
    });
    layout()->addWidget(ToolPanelWidget);
}

// Builds the list side, the detail side, the floating table chooser, the grid's pop-up menu and
// the status bar. The callbacks set here fire later, when a table is opened.
void TLookupForm::BuildPanes()
{
    auto* body = new QWidget(this);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(2, 2, 2, 2);
    bodyLayout->setSpacing(4);

    auto* listFrame = new QFrame(body);
    listFrame->setObjectName(QStringLiteral("ListFrame"));
    auto* listLayout = new QVBoxLayout(listFrame);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    TablesPanel = new QFrame(listFrame);
    TablesPanel->setObjectName(QStringLiteral("TablesPanel"));
    auto* tablesLayout = new QHBoxLayout(TablesPanel);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    SetupFieldButton = new QPushButton(QStringLiteral("Select Table"), TablesPanel);
    SetupFieldButton->setObjectName(QStringLiteral("SetupFieldButton"));
    SetupFieldButton->setToolTip(QStringLiteral("Select Table"));
    SetupFieldButton->setStatusTip(QStringLiteral("Selects a Table to display"));
    tablesLayout->addWidget(SetupFieldButton);
    connect(SetupFieldButton, &QPushButton::clicked, this, [this] { SelectFieldClick(); });
    listLayout->addWidget(TablesPanel);

    auto* gridRow = new QHBoxLayout();
    gridRow->setSpacing(0);
    IndexTabs = new TIndexTabs(listFrame);
    IndexTabs->setObjectName(QStringLiteral("IndexTabs"));
    IndexTabs->setFixedWidth(IndexTabs->sizeHint().width());
    IndexTabs->OnButtonClick = [this](TIndexTabs*, int, const QString& caption) { IndexTabsButtonClick(caption); };
    gridRow->addWidget(IndexTabs);
    GDlookup = new TFilterDBGrid(listFrame);
    GDlookup->setObjectName(QStringLiteral("GDlookup"));
    GDlookup->SetDatasource(DataLookup);
    GDlookup->SetOptions(GDlookup->Options() | RowSelect | gridMoveTableOnSelect);
    // The filter sees keys before the grid does, which lets typed characters become a search
    // instead of grid commands.
    GDlookup->StringGrid()->installEventFilter(this);
    // A click picks a row by other means, so the text typed so far no longer describes the
    // position.
    GDlookup->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ClearTypedText();
    };
    GDlookup->OnClick = [this](QObject*) { SetAdminFieldAccess(); };
    gridRow->addWidget(GDlookup, 1);
    listLayout->addLayout(gridRow, 1);
    ShowInactiveCheckBox = new QCheckBox(QStringLiteral("Show Inactive"), listFrame);
    ShowInactiveCheckBox->setObjectName(QStringLiteral("ShowInactiveCheckBox"));
    ShowInactiveCheckBox->setToolTip(QStringLiteral("Shows or hides inactive values"));
    connect(ShowInactiveCheckBox, &QCheckBox::clicked, this, [this] { ShowInactiveCheckBoxClick(); });
    listLayout->addWidget(ShowInactiveCheckBox);
    bodyLayout->addWidget(listFrame);

    auto* detailFrame = new QFrame(body);
    auto* detailLayout = new QVBoxLayout(detailFrame);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    TitlePanel = new QLabel(detailFrame);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setAutoFillBackground(true);
    QPalette titleColors = TitlePanel->palette();
    titleColors.setColor(QPalette::Window, QColor(0, 0, 128));
    titleColors.setColor(QPalette::WindowText, Qt::white);
    TitlePanel->setPalette(titleColors);
    QFont titleFont = TitlePanel->font();
    titleFont.setBold(true);
    TitlePanel->setFont(titleFont);
    TitlePanel->setContentsMargins(6, 3, 6, 3);
    TitlePanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    detailLayout->addWidget(TitlePanel);
    TableDetail = new TTableDetail(detailFrame);
    TableDetail->setObjectName(QStringLiteral("TableDetail"));
    TableDetail->BeforeFieldCreate = [this](TTableDetail*, TField* field, int& type, int& position) {
        BeforeFieldCreate(field, type, position);
    };
    TableDetail->AfterFieldCreate = [this](TTableDetail*, TField* field, QWidget* control, int& position) {
        AfterFieldCreate(field, control, position);
    };
    TableDetail->OnDateDblClick = [](QWidget* sender) { ShowCalendarFor(sender); };
    detailLayout->addWidget(TableDetail, 1);
    bodyLayout->addWidget(detailFrame, 1);
    layout()->addWidget(body);
    // The two panes take the spare height; toolbar and status bar keep their own.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(body, 1);

    // The chooser is a child of the window outside its layout, so it can lie over the panes.
    // SelectFieldClick gives it a place and size at each opening.
    TablesListBox = new QListWidget(this);
    TablesListBox->setObjectName(QStringLiteral("TablesListBox"));
    TablesListBox->setToolTip(QStringLiteral("Select field to setup"));
    TablesListBox->hide();
    TablesListBox->installEventFilter(this);
    connect(TablesListBox, &QListWidget::itemClicked, this, [this] {
        // Hidden before the table is opened, because EnableButtons treats a visible chooser as a
        // choice still in progress and would leave the record commands off.
        TablesListBox->hide();
        TableListClick();
    });
    connect(TablesListBox, &QListWidget::itemActivated, this, [this] {
        TablesListBox->hide();
        TableListClick();
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* props = PopupMenu1->addAction(QStringLiteral("Table Properties..."));
    props->setObjectName(QStringLiteral("TableProperties3"));
    connect(props, &QAction::triggered, this, [this] { PropsClick(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this, props] {
        QString label = m_cache ? m_cache->GetTableLabel() : QString();
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        props->setText(label + QStringLiteral(" Table Properties..."));
        props->setEnabled(m_cache && ProgramPermission && (ProgramPermission->Rights() & RightEditRules));
    });
    GDlookup->SetPopupMenu(PopupMenu1);

    StatusPanel = new TZorvStatus(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    SetupStatusBar(StatusPanel);
    layout()->addWidget(StatusPanel);
}

void TLookupForm::FillTablesList()
{
    m_tables = MainWindowTabs() ? MainWindowTabs()->FormLookupTables() : QList<TZorvTableCache*>();
    // Null entries go first, since the sort and the loop below read the label of each cache.
    m_tables.removeAll(nullptr);
    std::stable_sort(m_tables.begin(), m_tables.end(), [](TZorvTableCache* a, TZorvTableCache* b) {
        return QString::compare(a->GetTableLabel(), b->GetTableLabel(), Qt::CaseInsensitive) < 0;
    });
    // The list is filled in the order of m_tables, so a row number in the chooser is also the
    // index of its cache. TableListClick relies on that.
    TablesListBox->clear();
    for (TZorvTableCache* cache : m_tables)
        TablesListBox->addItem(cache->GetTableLabel());
}

// ---------------------------------------------------------------------------------
// Opening a table.

void TLookupForm::ShowTable(const QString& TableName, const QString& Value)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An edit in progress is saved before the table changes. If the record is still being edited
    // after the attempt, the post was refused, and the window stays on the current table.
    if (Looktab->Active() && Editing(Looktab)) {
        try {
            Looktab->Post();
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Lookup Post"), e);
        }
        if (Editing(Looktab))
            return;
    }
    // Without a name the window is emptied and the chooser is opened. The detail and the data
    // source let go before Looktab closes, and the open table's name is cleared so that the next
    // choice really opens its table.
    if (TableName.isEmpty()) {
        setWindowTitle(QStringLiteral("Table Setup"));
        SetupFieldButton->setText(QStringLiteral("Select Table"));
        GDlookup->hide();
        TableDetail->SetActive(false);
        TableDetail->ClearControls();
        DataLookup->SetDataSet(nullptr);
        Looktab->Close();
        m_openTableName.clear();
        m_cache = nullptr;
        SetLookupNameOfDataSet(Looktab, QString());
        EnableButtons();
        show();
        SelectFieldClick();
        return;
    }
    FillTablesList();
    TZorvLookupCache* lookups = ZorvLookupCache();
    TZorvTableCache* wanted = lookups ? lookups->GetTableCache(TableName) : nullptr;
    // A name the cache does not know gives row -1. TableListClick then falls back to the first
    // table of the list.
    int row = wanted ? int(m_tables.indexOf(wanted)) : -1;
    if (wanted && row < 0) {
        // A table the form does not use (the knowledge base from its window): it joins the
        // chooser so that it can be shown.
        m_tables.append(wanted);
        TablesListBox->addItem(wanted->GetTableLabel());
        row = int(m_tables.size()) - 1;
    }
    TablesListBox->setCurrentRow(row);
    TableListClick();
    show();
    if (Value.isEmpty() || !Looktab->Active()) {
        // Typing goes to the grid's search.
        GDlookup->SetFocus();
        return;
    }
    // The value is first looked for as an existing code. If there is none, the grid goes to the
    // nearest code and, with edit rights, a new record is started with the value filled in.
    if (!SearchValue(Value)) {
        PositionNear(Value);
        if (m_mayEdit && BeginInsertRecord(this))
            ValueField()->SetAsString(Value);
    }
    // The field after the value field takes the focus.
    const int next = ValueField()->Index() + 1;
    if (next < Looktab->FieldCount())
        if (QWidget* control = TableDetail->FindFieldControl(Looktab->Fields(next)->FieldName()))
            control->setFocus(Qt::OtherFocusReason);
}

// Works as a switch: a second click closes the open list without choosing.
void TLookupForm::SelectFieldClick()
{
    if (TablesListBox->isVisible()) {
        TablesListBox->hide();
        EnableButtons();
        return;
    }
    FillTablesList();
    const QPoint below = TablesPanel->mapTo(this, QPoint(0, TablesPanel->height()));
    // sizeHintForRow gives -1 for an empty list, so the font height serves as the lower limit.
    const int rowHeight = qMax(TablesListBox->sizeHintForRow(0), TablesListBox->fontMetrics().height());
    // The list hangs under the button, at least 120 wide. Its height is that of the rows plus 8,
    // cut at the bottom of the window: ten rows of 16 give 168 if there is room.
    TablesListBox->setGeometry(below.x(), below.y(), qMax(120, TablesPanel->width()),
                               qMin(height() - below.y(), rowHeight * TablesListBox->count() + 8));
    // With no table open, or one that is not in the list, indexOf gives -1 and no row is selected.
    TablesListBox->setCurrentRow(int(m_tables.indexOf(m_cache)));
    TablesListBox->show();
    TablesListBox->raise();
    TablesListBox->setFocus();
    EnableButtons();
}

void TLookupForm::TableListClick()
{
    PostPending();
    if (m_tables.isEmpty())
        return;
    // A missing or outdated selection opens the first table; the list is known not to be empty
    // here.
    int row = TablesListBox->currentRow();
    if (row < 0 || row >= m_tables.size())
        row = 0;
    OpenTable(m_tables.at(row));
}

// Switches the window to another lookup. A lookup may have a table of its own or be one of several
// in a shared table, where the first column holds the lookup's name. Changing between lookups of
// one shared table keeps Looktab open and replaces the range, rules and detail; another table is
// closed and opened in full.
void TLookupForm::OpenTable(TZorvTableCache* Cache)
{
    // Label, lookup name and revision names are set ahead of the early return, so they are current
    // even when the table need not be opened again.
    SetupFieldButton->setText(Cache->GetTableLabel());
    m_cache = Cache;
    SetLookupNameOfDataSet(Looktab, Cache->LookupName());
    m_revisionInfo->SetName(Cache->TableName());
    PropsButton->setToolTip(Cache->GetTableLabel() + QStringLiteral(" Table Properties"));
    const bool sameTable = Looktab->Active() && m_openTableName.compare(Cache->TableName(), Qt::CaseInsensitive) == 0;
    // An own table that is already open needs nothing more. A shared one goes on, because the same
    // table name may now stand for a different lookup.
    if (sameTable && !Cache->SharedTable()) {
        if (isMinimized())
            showNormal();
        return;
    }
    // The detail and the data source are detached first, so that no control follows Looktab
    // through the closing, range changes and opening below.
    TableDetail->SetActive(false);
    TableDetail->ClearControls();
    ForgetDetailControls();
    DataLookup->SetDataSet(nullptr);
    ClearTypedText();
    m_mayEdit = CanUseLookupTable(Cache->LookupName());
    // Read-only can be changed on a closed table only, so the shared table is closed and opened
    // again when the new lookup has another access level.
    if (sameTable && Looktab->ReadOnly() != !m_mayEdit) {
        // Another lookup of the shared table with another access level.
        Looktab->Close();
        Looktab->SetReadOnly(!m_mayEdit);
        if (!OpenTableWithRepair(Looktab))
            HaltUnlessTerminating();
    }
    if (!sameTable) {
        Looktab->Close();
        LookDup->Close();
        Looktab->SetReadOnly(!m_mayEdit);
        Looktab->SetTableName(IsSQL ? Cache->TableName().toUpper() : Cache->TableName());
        Looktab->SetDatabaseName(DataDatabaseName);
        SetKeyIndex(Looktab, true);
        Looktab->SetTableType(ttParadox);
        LookDup->SetTableName(Looktab->TableName());
        LookDup->SetDatabaseName(DataDatabaseName);
        // The second cursor uses the index that begins with the inactive flag, the order in which
        // its keys are built in BeforePost.
        UseInactiveKeyIndex(LookDup);
        // The people table tells its inactive rows to the grid through another column than the
        // other tables do.
        const bool people = Cache->TableName().compare(tnPeople, Qt::CaseInsensitive) == 0;
        GDlookup->InactiveFieldName = people ? fn_User_Type : fn_Inactive;
        GDlookup->KeyInFirstColumn = Cache->SharedTable();
        // The knowledge base's ID generator takes over some of the table's events and gives
        // them back when it goes; this window's handlers run after its own.
        SetupKnowledge(Cache->TableName().compare(tnKnowBase, Qt::CaseInsensitive) == 0);
        // Replaces all handlers of the table that was open before. It comes after SetupKnowledge,
        // so that handlers given back there do not overwrite the window's own.
        HookTableEvents();
        Looktab->AfterOpen = nullptr;
        if (m_knowledge) {
            m_knowledge->SetArticleTable(Looktab);
            const TDataSetNotifyEvent idBeforeInsert = Looktab->BeforeInsert;
            const TDataSetNotifyEvent idAfterInsert = Looktab->AfterInsert;
            Looktab->BeforeInsert = [this, idBeforeInsert](TDataSet* d) {
                if (idBeforeInsert)
                    idBeforeInsert(d);
                LooktabBeforeInsert();
            };
            Looktab->AfterInsert = [this, idAfterInsert](TDataSet* d) {
                if (idAfterInsert)
                    idAfterInsert(d);
                SetFieldDefaults();
            };
        }
        m_openTableName = Cache->TableName();
        try {
            if (!OpenTableWithRepair(Looktab))
                HaltUnlessTerminating();
        } catch (const Exception&) {
            HaltUnlessTerminating();
            throw;
        }
        if (m_knowledge)
            m_knowledge->SetArticleFieldFlags();
    }
    setWindowTitle(Cache->GetTableLabel() + QStringLiteral(" Table"));
    // Needs the open table, since the choice of range depends on whether it has an inactive
    // column.
    SetTableRange();

    if (TField* value = ValueField())
        value->SetDisplayWidth(20);
    // The grid shows just the code. ShowPrintColumns makes other columns visible for a while and
    // RestoreGridColumns hides them again.
    for (int i = 0; i < Looktab->FieldCount(); ++i)
        Looktab->Fields(i)->SetVisible(Looktab->Fields(i) == ValueField());
    DataLookup->SetAutoEdit(m_mayEdit);
    // The rules of the table shown before are let go before the new ones are fetched and loaded
    // through the same link.
    DetachRuleForm(m_rules, m_ruleLink.get());
    if (TRuleControl* control = ProgramRuleControl())
        m_rules = control->GetRules(Looktab);
    Rules = m_rules;
    if (m_rules)
        m_rules->LoadRules(Looktab, m_ruleLink.get());

    BusyScope busy(this);
    DataLookup->SetDataSet(Looktab);
    GDlookup->FirstPage();
    if (TZorvRevisions* revisions = ZorvRevisions()) {
        revisions->Refresh(m_revisionInfo->RulesRevisionName);
        revisions->Refresh(m_revisionInfo->FormRevisionName);
        // The stamp is the rules revision followed by the form revision, so a change in either
        // makes it differ. The codes have their own revision in the TableRevision property.
        // RefreshTimerTick checks both.
        m_revisionInfo->Stamp = revisions->GetCachedRevision(m_revisionInfo->RulesRevisionName)
                                + revisions->GetCachedRevision(m_revisionInfo->FormRevisionName);
        setProperty("TableRevision", revisions->ReadStoredRevision(Cache->LookupName()));
    }
    BuildLayout();
    FormSize();
    GDlookup->show();
    TableDetail->SetActive(true);
    EnableButtons();
    SetAdminFieldAccess();
    UpdateTitle();
}

// The column with the code: the first one, or the second in a shared table, whose first column
// holds the lookup's name. Null when Looktab is closed or has no fields.
TField* TLookupForm::ValueField() const
{
    if (!Looktab->Active() || Looktab->FieldCount() == 0)
        return nullptr;
    const int index = m_cache && m_cache->SharedTable() && Looktab->FieldCount() > 1 ? 1 : 0;
    return Looktab->Fields(index);
}

// False while no table is chosen, so callers need not test m_cache first.
bool TLookupForm::IsPeople() const
{
    return m_cache && m_cache->TableName().compare(tnPeople, Qt::CaseInsensitive) == 0;
}

bool TLookupForm::IsKnowBase() const
{
    return m_cache && m_cache->TableName().compare(tnKnowBase, Qt::CaseInsensitive) == 0;
}

// Makes the detail pane from scratch out of the table's fields, less those that rules or privacy
// keep out. It runs after opening a table and after a change of font or rules; the old controls
// are dropped, so pointers to them must not be kept across a call.
void TLookupForm::BuildLayout()
{
    if (!Looktab->Active())
        return;
    TField* value = ValueField();
    TableDetail->SetActive(false);
    TableDetail->ClearControls();
    ForgetDetailControls();
    TableDetail->DisplayFields.clear();
    // Starting at the code field leaves out the lookup name that stands before it in a shared
    // table.
    for (int i = value ? value->Index() : 0; i < Looktab->FieldCount(); ++i) {
        TField* field = Looktab->Fields(i);
        // Calculated fields and fields marked with tag bit 0x8000 are not shown.
        if (field->Calculated() || (field->Tag() & 0x8000))
            continue;
        // Fields the services keep out of sight (password, settings memo) stay out.
        if (field != value && m_services && IsPeople()
            && (field->FieldName().compare(fn_Password, Qt::CaseInsensitive) == 0
                || field->FieldName().compare(fn_Settings, Qt::CaseInsensitive) == 0
                || field->FieldName().compare(fn_Profile_Info, Qt::CaseInsensitive) == 0
                || field->FieldName().compare(fn_Profile_Type, Qt::CaseInsensitive) == 0))
            continue;
        if (m_rules)
            if (TZorvFieldRule* rule = m_rules->FindRule(field->FieldName()); rule && rule->Hidden)
                continue;
        TableDetail->DisplayFields << field->FieldName();
    }
    TableDetail->SetDatasource(DataLookup);
    TableDetail->SetActive(true);
    TableDetail->show();
    // The extra controls for people and articles start at the position the detail has reached
    // after its own controls.
    int position = TableDetail->Position();
    if (IsPeople())
        AddPeopleControls(position);
    if (IsKnowBase())
        AddKnowBaseControls(position);
    if (m_rules) {
        // The rules are loaded again because the controls they act on have just been replaced; the
        // labels of required fields are marked after that.
        m_rules->LoadRules(Looktab, m_ruleLink.get());
        m_rules->MarkRequiredLabels(Looktab);
    }
    SetAdminFieldAccess();
}

// Limits Looktab to the rows the window should show. It is called again after searches that had to
// give up the range.
void TLookupForm::SetTableRange()
{
    if (!Looktab->Active() || !m_cache)
        return;
    // A table without an inactive column is handled as if all rows were wanted: key order, with
    // the range on the lookup's name in a shared table and no range otherwise.
    if (ShowInactiveCheckBox->isChecked() || !Looktab->FindField(fn_Inactive)) {
        SetKeyIndex(Looktab, true);
        if (m_cache->SharedTable())
            Looktab->SetRange({m_cache->LookupName()}, {m_cache->LookupName()});
        else
            Looktab->CancelRange();
    } else {
        SetActiveRange(Looktab, m_cache, 0);
    }
}

// Fits the list side to the grid and keeps the window on its screen.
void TLookupForm::FormSize()
{
    // The grid's width plus 6, plus the index bar when shown, and at least 140: a grid of 100
    // gives 140, and one of 200 beside a bar of 20 gives 226.
    int listWidth = GDlookup->GridWidth() + 6;
    if (m_showIndexBar)
        listWidth += IndexTabs->width();
    if (QWidget* frame = findChild<QWidget*>(QStringLiteral("ListFrame")))
        frame->setFixedWidth(qMax(listWidth, 140));
    // A minimized or maximized window is brought back to normal first, because the move and resize
    // below are meant for its normal frame.
    if (isMinimized() || isMaximized())
        showNormal();
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = geometry();
        // Shifts the window left until its right edge fits, but not past the left edge of the
        // screen.
        if (frame.right() > area.right())
            move(qMax(area.left(), area.right() - frame.width()), frame.top());
        // The height ends 5 above the bottom of the work area: with the bottom at 1039 and the
        // window's top at 100 it is at most 934.
        if (frame.height() > area.bottom() - frame.top() - 5)
            resize(width(), area.bottom() - frame.top() - 5);
    }
    // The frame stays on the screen, title bar and bottom edge too.
    FitWindowToScreen(this);
}

// ---------------------------------------------------------------------------------
// Buttons and field access.

void TLookupForm::EnableButtons()
{
    // The same condition CommandEnabled uses for viewing; it is needed here for the widgets that
    // are not tied to a command.
    const bool view = Looktab->Active() && m_cache && !TablesListBox->isVisible();
    UpdateCommandStates(this, {TCommandId::NewRecord, TCommandId::EditRecord, TCommandId::SaveRecord,
                               TCommandId::CancelEdit, TCommandId::DeleteRecord, TCommandId::Detail,
                               TCommandId::ViewAllDetail, TCommandId::DetailReport, TCommandId::Report, TCommandId::Print,
                               TCommandId::SendView, TCommandId::ShowInactive, TCommandId::Rules,
                               TCommandId::TableProperties});
    ShowInactiveCheckBox->setEnabled(view);
    CommandAction(this, TCommandId::DetailReport)->setVisible(!IsKnowBase());
    // Search is on the toolbar for the knowledge base only (the toolbar shows what it holds).
    if (IsKnowBase() != (SearchBtn->parentWidget() == ToolPanelWidget)) {
        // Runs just when the button is on the wrong side. Changing the parent hides a widget, so
        // visibility is set afterwards, and the toolbar is measured and arranged again for its new
        // set of buttons.
        SearchBtn->setParent(IsKnowBase() ? static_cast<QWidget*>(ToolPanelWidget) : this);
        SearchBtn->move(DetailButton->x() + 1, DetailButton->y());
        SearchBtn->setVisible(IsKnowBase());
        ToolPanelWidget->MeasureBigButtons();
        ToolPanelWidget->ArrangeButtons();
    }
    SearchBtn->setEnabled(view && bool(ProgramWindows()));
    SetEditButtons(Looktab, Newbutton, EditButton, SaveButton);
    EnableAdminMenus(this, true);
}

// True on the people row whose login is "Admin" in any mix of case. A record being inserted does
// not count, even with that name typed in.
bool TLookupForm::IsAdminRow() const
{
    if (!IsPeople() || !Looktab->Active() || Looktab->State() == dsInsert || Looktab->IsEmpty())
        return false;
    return Looktab->Fields(0)->AsString().compare(QStringLiteral("Admin"), Qt::CaseInsensitive) == 0;
}

// Sets what may be changed on the current row, so it is called after row moves, state changes and
// rebuilt layouts.
void TLookupForm::SetAdminFieldAccess()
{
    if (!Looktab->Active())
        return;
    TField* value = ValueField();
    if (value) {
        // The code can be edited if the table is not read-only, no rule protects the field and the
        // row is not the Admin person.
        const bool editable = !Looktab->ReadOnly() && !(m_rules && m_rules->IsProtected(value->FieldName()))
                              && !IsAdminRow();
        if (QWidget* control = TableDetail->FindFieldControl(value->FieldName())) {
            SetControlReadOnly(control, !editable);
            ColorControlByState(control);
        }
    }
    UpdateCommandStates(this, {TCommandId::DeleteRecord});
    if (IsPeople())
        UpdatePeopleControls();
    if (IsKnowBase()) {
        if (KeywordsButton)
            KeywordsButton->setEnabled(m_mayEdit);
        if (EditDocButton)
            EditDocButton->setEnabled(m_mayEdit && Looktab->State() != dsInsert && !Looktab->IsEmpty()
                                      && !Looktab->Fields(0)->AsString().isEmpty());
    }
}

void TLookupForm::UpdateTitle()
{
    if (!Looktab->Active() || !ValueField()) {
        TitlePanel->clear();
        return;
    }
    // A new record has no code yet, so the title is "New " and the field's label. For the
    // knowledge base the article's title follows its code.
    QString title = Looktab->State() == dsInsert ? QStringLiteral("New ") + m_cache->GetFieldLabel()
                                                 : ValueField()->AsString();
    if (IsKnowBase() && Looktab->State() != dsInsert)
        if (TField* t = Looktab->FindField(fnTitle_))
            title += QLatin1Char(' ') + t->AsString();
    TitlePanel->setText(title);
}

// ---------------------------------------------------------------------------------
// Search.

void TLookupForm::ClearTypedText()
{
    m_typedText.clear();
    // While m_searchPlaced is set, the current row is the first one at or after the typed text.
    // That no longer holds once the text is gone.
    m_searchPlaced = false;
}

bool TLookupForm::FindCode(const QString& Value, const QString& Inactive)
{
    return FindLookupRow(Looktab, m_cache, Value, Inactive);
}

// Looks for the exact code and returns whether the row is now on it. An inactive code is found
// even while inactive rows are hidden; the window then starts showing them. On failure the range
// shown is kept or restored, and callers usually go on with PositionNear.
bool TLookupForm::SearchValue(const QString& Value)
{
    if (!Looktab->Active() || !m_cache || Value.isEmpty())
        return false;
    const bool hasFlag = Looktab->FindField(fn_Inactive) != nullptr;
    if (!hasFlag) {
        // A table without the flag is searched by its plain key: lookup name and code in a shared
        // table, the code alone otherwise.
        const bool found = m_cache->SharedTable() ? Looktab->FindKey({m_cache->LookupName(), Value})
                                                  : Looktab->FindKey({Value});
        if (found)
            GDlookup->ShowCurrentRecord();
        return found;
    }
    bool found = false;
    TBookmark mark;
    if (!ShowInactiveCheckBox->isChecked()) {
        UseInactiveKeyIndex(Looktab);
        // FindLookupRow with no flag tries a null flag and 0 on an own table.
        if ((m_cache->SharedTable() && FindCode(Value, QStringLiteral("0"))) || FindCode(Value, QString())) {
            GDlookup->ShowCurrentRecord();
            return true;
        }
        // The second cursor has no range: it tells whether an inactive code exists before
        // the shown range is given up (typing mostly finds none).
        if (!InactiveCodeExists(Value))
            return false;
        // The active range hides inactive rows from Looktab, so it must go before the row can be
        // reached.
        Looktab->CancelRange();
        if (FindCode(Value, QStringLiteral("1"))) {
            // The bookmark carries the found row over ShowInactiveCheckBoxClick, which changes
            // index and range and goes back to the first page.
            mark = Looktab->GetBookmark();
            ShowInactiveCheckBox->setChecked(true);
            // Called directly because setChecked does not emit clicked.
            ShowInactiveCheckBoxClick();
            found = true;
        } else {
            // The second cursor reported a code that Looktab does not find, so the shown range is
            // put back and the search counts as failed.
            SetTableRange();
            return false;
        }
    } else {
        UseInactiveKeyIndex(Looktab);
        Looktab->CancelRange();
        // With all rows shown an active code wins over an inactive one of the same name, and a row
        // with an empty flag comes last.
        found = FindCode(Value, QStringLiteral("0")) || FindCode(Value, QStringLiteral("1")) || FindCode(Value, QString());
        if (found)
            mark = Looktab->GetBookmark();
        SetTableRange();
    }
    // SetTableRange has changed the index and range since the row was found, so the row is reached
    // again through its bookmark, if that is still valid.
    if (found && !mark.isEmpty() && Looktab->BookmarkValid(mark)) {
        Looktab->GotoBookmark(mark);
        GDlookup->ShowCurrentRecord();
    }
    return found;
}

bool TLookupForm::InactiveCodeExists(const QString& Value)
{
    if (!Looktab->FindField(fn_Inactive))
        return false;
    try {
        // The cursor is left open after the search, so further typing does not open it for each
        // key. BeforePost and a change of table close it.
        if (!LookDup->Active()) {
            LookDup->Open();
            UseInactiveKeyIndex(LookDup);
        }
        return FindLookupRow(LookDup, m_cache, Value, QStringLiteral("1"));
    } catch (const Exception& e) {
        // Unknown: the full search decides.
        TraceIgnored(QStringLiteral("Lookup Search"), e);
        return true;
    }
}

void TLookupForm::PositionNear(const QString& Value)
{
    if (!Looktab->Active() || !m_cache)
        return;
    QVariantList key;
    // The key parts follow the index: flag, lookup name, code. For "AB" in a shared table under
    // the flag index the key is 0, the lookup's name, "AB"; in an own table under the plain key it
    // is just "AB".
    if (UsesInactiveKeyIndex(Looktab))
        key << 0;
    if (m_cache->SharedTable())
        key << m_cache->LookupName();
    key << Value;
    Looktab->FindNearest(key);
    // A value beyond the last code leaves the cursor at the end, so the last row is shown instead.
    if (Looktab->Eof() && !Looktab->IsEmpty())
        Looktab->Last();
    GDlookup->ShowCurrentRecord();
}

// Handles one key typed in the grid as part of an incremental search. True means the key is used
// up; false lets it go on to the grid.
bool TLookupForm::GDLookupKeyPress(QChar Key)
{
    // Typing while a record is edited goes to the record, never to the search.
    if (!Looktab->Active() || Editing(Looktab))
        return false;
    if (Key == QLatin1Char('\r')) {
        close();
        return true;
    }
    // Escape starts over: first row, no text, no message.
    if (Key == QChar(27)) {
        GDlookup->FirstPage();
        Looktab->First();
        GDlookup->ShowCurrentRecord();
        ClearTypedText();
        // The first code is the first at or after any text it begins with.
        m_searchPlaced = true;
        StatusPanel->SetMessage(QString());
        return true;
    }
    // Backspace shortens the text and searches again. On an empty text chop does nothing.
    if (Key == QChar(8)) {
        m_typedText.chop(1);
    } else if (Key.unicode() < 32) {
        QApplication::beep();
        return true;
    } else {
        if (m_typedText.size() >= MaxTypedText) {
            QApplication::beep();
            return true;
        }
        // Letters a to z are stored as capitals. Others, such as an accented small letter, are
        // kept as typed.
        m_typedText += Key.isLower() && Key.unicode() < 128 ? Key.toUpper() : Key;
    }
    StatusPanel->SetMessage(QStringLiteral("Search for: ") + m_typedText);
    if (m_typedText.isEmpty())
        return true;
    // The code shown before the search is kept, to tell below whether the key led anywhere.
    const QString before = ValueField() && !Looktab->IsEmpty() ? ValueField()->AsString() : QString();
    // A key added to the text while the row shown already begins with it: that row is the
    // first at or after the text (it was the first after the shorter one), so it is also
    // the exact code when there is one; only an inactive code of that name is left to look
    // for.
    const bool added = Key != QChar(8);
    // With "AB" typed and "ABACUS" shown, the key A gives "ABA", which the row still begins with,
    // so no search of Looktab is needed. After a backspace an earlier row may fit, so that case
    // goes through the full search.
    if (added && m_searchPlaced && !ShowInactiveCheckBox->isChecked()
        && before.startsWith(m_typedText, Qt::CaseInsensitive)
        && !InactiveCodeExists(m_typedText)) {
        SetAdminFieldAccess();
        return true;
    }
    if (!SearchValue(m_typedText))
        PositionNear(m_typedText);
    m_searchPlaced = true;
    const QString now = ValueField() && !Looktab->IsEmpty() ? ValueField()->AsString() : QString();
    // The row did not move and does not fit the text, so the key is taken back. If "ABACUS" is the
    // last code and Z makes "ABZ", the window stays there, the text returns to "AB" and a beep
    // sounds.
    if (now == before && !now.startsWith(m_typedText, Qt::CaseInsensitive)) {
        m_typedText.chop(1);
        StatusPanel->SetMessage(QStringLiteral("Search for: ") + m_typedText);
        QApplication::beep();
    }
    SetAdminFieldAccess();
    return true;
}

void TLookupForm::IndexTabsButtonClick(const QString& Caption)
{
    if (!Looktab->Active())
        return;
    GDlookup->FirstPage();
    Looktab->First();
    ClearTypedText();
    // Searches by the first letter of the tab's caption. A tab without a caption just leads to the
    // first row.
    if (!Caption.isEmpty())
        PositionNear(Caption.left(1));
}

// Turns key presses in the grid into characters for the search, and closes the table chooser when
// it loses the focus.
bool TLookupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GDlookup->StringGrid() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QChar c;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            c = QLatin1Char('\r');
            break;
        case Qt::Key_Escape:
            c = QChar(27);
            break;
        case Qt::Key_Backspace:
            c = QChar(8);
            break;
        default:
            // Combinations with Ctrl or Alt are left out, so that shortcuts still reach their
            // commands.
            if (key->text().size() == 1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                c = key->text().at(0);
        }
        if (!c.isNull() && (c.unicode() >= 32 || c == QLatin1Char('\r') || c == QChar(27) || c == QChar(8)
                            || key->text().size() == 1))
            return GDLookupKeyPress(c);
    }
    if (watched == TablesListBox && event->type() == QEvent::FocusOut) {
        TablesListBox->hide();
        EnableButtons();
    }
    return TZorvForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------
// Editing.

bool TLookupForm::PostPending()
{
    // True when no edit is left open, including the case where there was none. A post that fails
    // or is refused is not raised to the caller; the record stays in edit state and the result is
    // false.
    if (!Looktab->Active() || !Editing(Looktab))
        return true;
    try {
        Looktab->Post();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Lookup Post"), e);
    }
    return !Editing(Looktab);
}

void TLookupForm::ShowInactiveCheckBoxClick()
{
    PostPending();
    // The menu item follows the box, since the box may have been switched by hand, by the command
    // or by a search.
    CommandAction(this, TCommandId::ShowInactive)->setChecked(ShowInactiveCheckBox->isChecked());
    SetTableRange();
    // The index and range have just changed, so the grid drops the bookmarks it holds before it
    // reads the first page.
    GDlookup->FreeBookmarks();
    GDlookup->FirstPage();
    SetAdminFieldAccess();
}

// Starts a new record, with the focus in the code field.
void TLookupForm::NewbuttonClick()
{
    if (!m_mayEdit || !Looktab->Active())
        return;
    // Text still waiting in an editor is written to the record before the insert leaves it.
    if (Editing(Looktab))
        Looktab->UpdateRecord();
    if (!BeginInsertRecord(this))
        return;
    if (QWidget* control = ValueField() ? TableDetail->FindFieldControl(ValueField()->FieldName()) : nullptr)
        control->setFocus(Qt::OtherFocusReason);
    // A new article starts from its file; without one there is no record.
    if (IsKnowBase() && !InstallArticle()) {
        Looktab->Cancel();
        EndEditRecord(this);
    }
}

void TLookupForm::EditButtonClick()
{
    if (!m_mayEdit || !Looktab->Active() || Looktab->IsEmpty())
        return;
    try {
        BeginEditRecord(this);
    } catch (...) {
        // A refused edit: the Edit button, which the click put down, comes up again.
        EnableButtons();
        throw;
    }
}

// Saves the current edit on the user's order, from the button or the menu.
void TLookupForm::SaveButtonClick()
{
    if (!Looktab->Active())
        return;
    // Tells BeforePost that the user has asked for the save, so it does not ask again. The small
    // struct clears the flag even when the post raises an exception.
    m_savingByButton = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_savingByButton};
    try {
        EndEditRecord(this);
    } catch (const EAbort&) {
    }
}

// Drops the changes after a question. Cancel comes first, so that AfterCancel has rolled back and
// unlocked the grid before the page is read again.
void TLookupForm::cancelButtonClick()
{
    if (!Looktab->Active() || !Editing(Looktab))
        return;
    if (MessageBoxDlg(QStringLiteral("Confirm Cancel Changes"), QStringLiteral("Cancel changes to this record?"),
                      mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
        != mrYes)
        return;
    Looktab->Cancel();
    EndEditRecord(this);
    GDlookup->RefreshPage();
}

// Assigns the window's handlers to Looktab. It runs at creation and again for each newly opened
// table, because the knowledge base object may have replaced some of them.
void TLookupForm::HookTableEvents()
{
    Looktab->BeforeInsert = [this](TDataSet*) { LooktabBeforeInsert(); };
    Looktab->AfterInsert = [this](TDataSet*) { SetFieldDefaults(); };
    Looktab->AfterEdit = [this](TDataSet*) {
        SetFieldDefaults();
        if (m_knowledge)
            m_knowledge->ReadArticleInfo();
    };
    Looktab->BeforeEdit = [this](TDataSet*) {
        // Keeps the grid from reading its page again under a record being edited. AfterPost and
        // AfterCancel lift this.
        GDlookup->BlockRefresh = true;
        if (IsPeople() && Looktab->FieldCount() > 0) {
            // Keeps login, group and inactive state as they were before the edit; once the user
            // types, the record holds the new values.
            m_rememberedLogin = Looktab->Fields(0)->AsString();
            if (TField* perm = Looktab->FindField(fn_Perm))
                m_editGroup = perm->AsString();
            TField* inactive = Looktab->FindField(fn_Inactive);
            m_editInactive = inactive && inactive->AsInteger() != 0;
        }
    };
    Looktab->OnNewRecord = [this](TDataSet*) {
        // A team's first person (while nobody active is in the System group) gets the group
        // that holds every right; later ones are users.
        if (IsPeople())
            if (TField* perm = Looktab->FindField(fn_Perm))
                perm->SetAsString(OtherSystemPeople(QString()) == 0 ? QStringLiteral("System") : QStringLiteral("User"));
        // A new person has no earlier group or inactive state, so values left from the last edit
        // are cleared.
        m_editGroup.clear();
        m_editInactive = false;
    };
    Looktab->BeforePost = [this](TDataSet*) { BeforePost(); };
    Looktab->AfterPost = [this](TDataSet*) { AfterPost(); };
    Looktab->BeforeDelete = [this](TDataSet*) { BeforeDelete(); };
    Looktab->AfterDelete = [this](TDataSet*) { AfterDelete(); };
    Looktab->AfterCancel = [this](TDataSet*) { AfterCancel(); };
    auto postError = [this](TDataSet*, EDatabaseError& e, TDataAction& action) {
        int a = int(action);
        PostError(e, a);
        action = TDataAction(a);
    };
    Looktab->OnPostError = postError;
    Looktab->OnEditError = postError;
    Looktab->OnDeleteError = [this](TDataSet*, EDatabaseError&, TDataAction&) {
        // Undoes the transaction and the busy cursor that BeforeDelete started, as AfterDelete
        // does not run after a failed delete.
        RollbackDataSetTransaction(Looktab);
        SetBusyCursor(this, false);
    };
    // Codes, people and articles are shared: an edit holds the record lock the request
    // window holds, so two administrators never save over each other.
    HoldRecordLockWhileEditing(Looktab);
}

void TLookupForm::LooktabBeforeInsert()
{
    m_rememberedLogin.clear();
    GDlookup->BlockRefresh = true;
    // Stays set until the record is posted or cancelled. BeforePost checks for a duplicate just
    // for new records, and AfterPost uses it to find the new row.
    m_newRecord = true;
}

// Must accompany each ClearControls: these pointers refer to controls in the detail, and the code
// elsewhere takes null to mean that the control is not there. The memo viewer is deleted here as
// well.
void TLookupForm::ForgetDetailControls()
{
    PermCombo = nullptr;
    OptionsButton = nullptr;
    InactiveBox = nullptr;
    WebAccessBox = nullptr;
    KeywordsButton = nullptr;
    EditDocButton = nullptr;
    delete MemoViewer.data();
}

// Runs after both an insert and the start of an edit, so the transaction covers the whole time the
// record is open.
void TLookupForm::SetFieldDefaults()
{
    m_restrictionChanged = false;
    StartDataSetTransaction(Looktab);
    ZeroNullNumericFields(Looktab);
    // The first column says which lookup a row of a shared table belongs to. Without it the new
    // code would fall outside the range shown.
    if (m_cache && m_cache->SharedTable() && Looktab->State() == dsInsert)
        Looktab->Fields(0)->SetAsString(m_cache->LookupName());
    UpdateTitle();
}

// The checks before a record is written. Abort refuses the post and leaves the record open for
// correction, except after the answer No in step 2, where the record has been cancelled. The steps
// that ask or refuse come largely ahead of the article update, so that files are not touched for a
// post that is then given up.
void TLookupForm::BeforePost()
{
    TField* value = ValueField();
    // 1. A code is required.
    if (!IsKnowBase() && value
        && (Looktab->Fields(0)->AsString().trimmed().isEmpty() || value->AsString().trimmed().isEmpty())) {
        MessageBoxDlg(QStringLiteral("Blank Record"),
                      QStringLiteral("You must supply a value for '") + value->DisplayLabel() + QStringLiteral("'."),
                      mtError, TMsgDlgButtons(mbOK));
        Abort();
    }
    // 2. A post started elsewhere (a click on another row) asks first.
    QWidget* focus = QApplication::focusWidget();
    // The focus within this window, with no Save button and no closing in play, means that the
    // user moved away from the record.
    if (focus && focus->window() == this && !m_savingByButton && !m_closing) {
        if (isMinimized())
            showNormal();
        raise();
        if (MessageBoxDlg(QStringLiteral("Confirm Save Changes"), QStringLiteral("Save changes to this record?"),
                          mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
            != mrYes) {
            // The edit is cancelled inside the post that is under way, so Abort has to stop that
            // post from going on.
            Looktab->Cancel();
            EndEditRecord(this);
            Abort();
        }
    }
    // 3. Required fields.
    if (m_rules) {
        StatusPanel->SetMessage(QStringLiteral("Saving..."));
        if (TRuleControlLink* missing = m_rules->FindMissingRequired(Looktab)) {
            // The focus goes to the first missing field before the message, so the user is there
            // once it is closed.
            if (TField* field = missing->Field())
                if (QWidget* control = TableDetail->FindFieldControl(field->FieldName()))
                    control->setFocus(Qt::OtherFocusReason);
            MessageBoxDlg(QStringLiteral("Required Field"), m_rules->GetRequiredMessage(), mtError,
                          TMsgDlgButtons(mbOK));
            StatusPanel->SetMessage(QString());
            Abort();
        }
        StatusPanel->SetMessage(QString());
    }
    // 4. People: the ADMIN row stays System; nobody gives a group above his own.
    if (IsPeople()) {
        CheckGroupChange();
        KeepSystemPerson(false);
    }
    // 5. Empty key strings on Oracle.
    PadEmptyKeyFields(Looktab);
    // 6. The inactive flag and the inactive duplicate.
    if (TField* inactive = Looktab->FindField(fn_Inactive)) {
        // An empty flag becomes 0, which puts the record among the active ones.
        if (inactive->IsNull())
            inactive->SetAsInteger(0);
        if (m_newRecord && value) {
            QVariantList key;
            // Looks for the code under the opposite flag. The flag is part of the key, so an
            // active "ABC" (0) and an inactive "ABC" (1) would not collide by themselves; for a
            // new active one the search is for 1 and "ABC". The same code under the same flag
            // shows up as a key violation in PostError.
            key << (inactive->AsInteger() == 0 ? 1 : 0);
            if (m_cache->SharedTable())
                key << m_cache->LookupName();
            key << value->AsString();
            bool duplicate = false;
            try {
                // If the check itself cannot run, the error is traced and the post goes on as if
                // there were no duplicate.
                LookDup->Open();
                UseInactiveKeyIndex(LookDup);
                duplicate = LookDup->FindKey(key);
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("Duplicate Check"), e);
            }
            LookDup->Close();
            if (duplicate) {
                ShowDuplicate(value->AsString());
                Abort();
            }
        }
    }
    // 7. Empty booleans are false.
    for (int i = 0; i < Looktab->FieldCount(); ++i) {
        TField* field = Looktab->Fields(i);
        if (field->DataType() == ftBoolean && field->IsNull())
            field->SetAsBoolean(false);
    }
    // 8. The article file and its word index.
    if (IsKnowBase() && m_knowledge) {
        SetScreenCursor(crHourGlass);
        try {
            // A failure with the article's file is shown to the user but does not stop the record
            // from being posted.
            m_knowledge->UpdateArticle();
        } catch (const Exception& e) {
            MessageBoxDlg(QStringLiteral("Knowledge Base Error"), e.Message(), mtError, TMsgDlgButtons(mbOK));
        }
        SetScreenCursor(crDefault);
    }
    // 9. The post runs inside a transaction.
    StartDataSetTransaction(Looktab);
}

void TLookupForm::ShowDuplicate(const QString& Value)
{
    ShowErrorDialog(QStringLiteral("Duplicate Value"),
                    QStringLiteral("'") + Value + QStringLiteral("'") + QStringLiteral(" already exists.")
                        + QStringLiteral("\r") + QStringLiteral("This value cannot be added to the '")
                        + (m_cache ? m_cache->GetTableLabel() : QString()) + QStringLiteral("' table."),
                    636);
}

// Chooses what the dataset does after a failed post or edit. daAbort ends it quietly, since the
// duplicate message has been shown; daFail lets the error go on to the caller.
void TLookupForm::PostError(EDatabaseError& E, int& Action)
{
    auto* engine = dynamic_cast<EDBEngineError*>(&E);
    if (engine && engine->ErrorCode() == KeyViolation) {
        // A server takes no more statements in a transaction one has failed in: the next
        // post (the user corrects the code) starts from a fresh one.
        RollbackDataSetTransaction(Looktab);
        StartDataSetTransaction(Looktab);
        TField* value = ValueField();
        ShowDuplicate(value ? value->AsString() : QString());
        Action = daAbort;
        return;
    }
    Action = daFail;
}

void TLookupForm::AfterPost()
{
    // Kept in a local because the member is cleared at once, while the steps below still need to
    // know.
    const bool wasNew = m_newRecord;
    m_newRecord = false;
    if (m_cache) {
        // Marks the codes as changed for other desktops. The stored revision is read back at once,
        // so that this window's own timer does not take its own save for a foreign one.
        m_cache->NewRevision();
        if (TZorvRevisions* revisions = ZorvRevisions())
            setProperty("TableRevision", revisions->ReadStoredRevision(m_cache->LookupName()));
    }
    // Has to be lifted before RefreshGridPage, or the grid would not read the saved record.
    GDlookup->BlockRefresh = false;
    CommitDataSetTransaction(Looktab);
    // The window follows the record: a new one may lie outside the page shown.
    const QString code = ValueField() ? ValueField()->AsString() : QString();
    if (Looktab->State() == dsBrowse) {
        EndEditRecord(this);
        RefreshGridPage(wasNew);
        // Finds the new code by searching. If it was saved as inactive while such rows are hidden,
        // the search also turns them on.
        if (wasNew && !code.isEmpty())
            SearchValue(code);
        GDlookup->ShowCurrentRecord();
        if (m_rules)
            m_rules->MarkRequiredLabels(Looktab);
        SetAdminFieldAccess();
        UpdateTitle();
    }
    if (IsPeople())
        PeopleAfterPost();
    // Other windows show these values too, so they are told about the change.
    if (m_cache && m_cache->TableName().compare(tnTarget, Qt::CaseInsensitive) == 0)
        NotifyTargetChanged(this);
}

void TLookupForm::RefreshGridPage(bool KeepPosition)
{
    if (!KeepPosition) {
        GDlookup->RefreshPage();
        return;
    }
    // The bookmark is taken before the page is read again and used afterwards, so that the reading
    // does not lose the row. If none could be taken, the row is left where the refresh put it.
    std::unique_ptr<TFilterBookMarkRec> mark;
    Looktab->GetFilterBookmark(mark);
    GDlookup->RefreshPage();
    if (mark)
        Looktab->GotoFilterBookmark(mark.get());
    GDlookup->ShowCurrentRecord();
}

// Ends an abandoned edit: transaction rolled back, grid free to refresh, and the row found again
// by its code, because a cancelled insert leaves the cursor on another record.
void TLookupForm::AfterCancel()
{
    m_newRecord = false;
    RollbackDataSetTransaction(Looktab);
    GDlookup->BlockRefresh = false;
    SetAdminFieldAccess();
    if (ValueField() && !Looktab->IsEmpty())
        SearchValue(ValueField()->AsString());
    GDlookup->ShowCurrentRecord();
    if (m_rules)
        m_rules->MarkRequiredLabels(Looktab);
    UpdateTitle();
}

void TLookupForm::DeleteButtonClick()
{
    // Refusals are silent except on the Admin row, where BeforeDelete is called for its message
    // and then aborts.
    if (!m_mayEdit || !Looktab->Active() || Looktab->IsEmpty() || IsAdminRow()) {
        if (IsAdminRow())
            BeforeDelete();
        return;
    }
    // A record that was not saved yet has nothing to delete; cancelling it is enough.
    if (Looktab->State() == dsInsert) {
        Looktab->Cancel();
        EndEditRecord(this);
        return;
    }
    TField* inactive = Looktab->FindField(fn_Inactive);
    // Without an inactive column, or on a code that is already inactive, the milder choice is not
    // available and a plain question is asked.
    if (!inactive || inactive->AsInteger() == 1) {
        if (MessageBoxDlg(QStringLiteral("Confirm Delete Record"), QStringLiteral("Are you sure you want to delete this record?"),
                          mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
            == mrYes)
            DeleteCurrent();
        return;
    }
    bool check = false;
    const int answer = ShowConfirmDialog(
        QStringLiteral("Confirm Delete Record"),
        QStringLiteral("You can make the current record inactive\ror permanently delete it losing this "
                       "information.\r\rIt is recommended that you make the record inactive."),
        QStringLiteral("Make Inactive"), 0, check, QString(), QStringLiteral("Delete"));
    // Yes stands for the button "Make Inactive" and No for "Delete"; any other answer leaves the
    // record alone.
    if (answer == mrYes)
        MakeInactive();
    else if (answer == mrNo)
        DeleteCurrent();
}

void TLookupForm::MakeInactive()
{
    // A record already being edited is kept with its changes, which are then saved together with
    // the flag. Saving goes the way of the Save button, so all checks of BeforePost apply and its
    // question is skipped.
    if (Looktab->State() == dsBrowse)
        Looktab->Edit();
    Looktab->FieldByName(fn_Inactive)->SetAsInteger(1);
    SaveButtonClick();
}

void TLookupForm::DeleteCurrent()
{
    try {
        // Open changes are dropped first, so the delete does not have to deal with a half-edited
        // record. A refusal in BeforeDelete arrives as EAbort and ends the method quietly.
        if (Editing(Looktab))
            Looktab->Cancel();
        Looktab->Delete();
    } catch (const EAbort&) {
        return;
    }
    EndEditRecord(this);
    GDlookup->RefreshPage();
    SetAdminFieldAccess();
}

// The checks that can refuse come before the busy cursor and the transaction, so that an abort
// leaves nothing to undo.
void TLookupForm::BeforeDelete()
{
    if (IsAdminRow()) {
        MessageBoxDlg(QStringLiteral("Cannot Delete"), QStringLiteral("Cannot delete ADMIN user. Aborting delete."),
                      mtError, TMsgDlgButtons(mbOK));
        Abort();
    }
    if (IsPeople())
        KeepSystemPerson(true);
    SetBusyCursor(this, true);
    if (UseTransactions())
        StartDataSetTransaction(Looktab);
    if (IsKnowBase() && m_knowledge)
        m_knowledge->DeleteArticle();
}

void TLookupForm::AfterDelete()
{
    // The delete and the changes made by DeleteArticle within the transaction take effect here.
    CommitDataSetTransaction(Looktab);
    SetBusyCursor(this, false);
    if (m_cache) {
        m_cache->NewRevision();
        if (TZorvRevisions* revisions = ZorvRevisions())
            setProperty("TableRevision", revisions->ReadStoredRevision(m_cache->LookupName()));
    }
}

// ---------------------------------------------------------------------------------
// Refresh, reports and properties.

void TLookupForm::RefreshTimerTick()
{
    // Nothing is reloaded during an edit; the next tick after it catches up.
    if (!Looktab->Active() || Editing(Looktab) || !m_cache)
        return;
    TZorvRevisions* revisions = ZorvRevisions();
    if (!revisions)
        return;
    // The stamp "-1" marks a table whose revisions have not been read yet. The current ones are
    // taken as the starting point, without a reload.
    if (m_revisionInfo->Stamp == QStringLiteral("-1")) {
        revisions->Refresh(m_revisionInfo->RulesRevisionName);
        revisions->Refresh(m_revisionInfo->FormRevisionName);
        m_revisionInfo->Stamp = revisions->GetCachedRevision(m_revisionInfo->RulesRevisionName)
                                + revisions->GetCachedRevision(m_revisionInfo->FormRevisionName);
        return;
    }
    bool reloaded = false;
    // The rules or the form changed, so the detail has to be made anew, not just the rows read
    // again.
    if (IsRevisionStale(m_revisionInfo)) {
        PostPending();
        revisions->Refresh(m_revisionInfo->RulesRevisionName);
        revisions->Refresh(m_revisionInfo->FormRevisionName);
        m_revisionInfo->Stamp = revisions->GetCachedRevision(m_revisionInfo->RulesRevisionName)
                                + revisions->GetCachedRevision(m_revisionInfo->FormRevisionName);
        BuildLayout();
        GDlookup->FirstPage();
        ShowUserOnStatusBar(this);
        reloaded = true;
    }
    // Codes saved on another desktop: the page is read again.
    const QString stored = revisions->ReadStoredRevision(m_cache->LookupName());
    // After a rebuilt layout the codes' revision is left as it was, so a change in it is picked up
    // by the next tick.
    if (!reloaded && stored != property("TableRevision").toString()) {
        setProperty("TableRevision", stored);
        GDlookup->RefreshPage();
        GDlookup->ShowCurrentRecord();
        SetAdminFieldAccess();
    }
}

void TLookupForm::Refresh1Click()
{
    if (!Looktab->Active())
        return;
    if (TZorvRevisions* revisions = ZorvRevisions()) {
        // The switch is on just around the staleness test, so that this command checks more
        // strictly than the timer does.
        revisions->SetAlwaysReload(m_revisionInfo->RulesRevisionName, true);
        const bool stale = IsRevisionStale(m_revisionInfo);
        revisions->SetAlwaysReload(m_revisionInfo->RulesRevisionName, false);
        if (stale) {
            RefreshTimerTick();
            return;
        }
    }
    GDlookup->RefreshPage();
    FormSize();
}

// Receives the program's refresh codes. True means that the code concerns this window, even if
// there was nothing to do.
bool TLookupForm::RefreshMessage(int code)
{
    switch (code) {
    case rcRulesChanged:
        if (m_rules && Looktab->Active()) {
            m_rules->LoadRules(Looktab, m_ruleLink.get());
            // A changed rule can hide or show a field, which takes a new set of controls.
            BuildLayout();
        }
        return true;
    case rcHintsChanged:
        ApplyHintSettings(this, -1);
        return true;
    case rcTablePropsChanged:
        if (m_cache)
            SetupFieldButton->setText(m_cache->GetTableLabel());
        return true;
    default:
        return false;
    }
}

void TLookupForm::PropsClick()
{
    if (!m_cache)
        return;
    PostPending();
    // Sent when the dialog reports a change, so this window and its rules are brought up to date
    // through RefreshMessage.
    if (ShowTablePropForm(m_cache->LookupName()))
        SendRefresh(this, rcRulesChanged);
}

void TLookupForm::RulesClick()
{
    if (!Looktab->Active() || !m_cache)
        return;
    // The rules open on the detail field that has the focus.
    QString field;
    QWidget* focus = QApplication::focusWidget();
    for (int i = 0; focus && field.isEmpty() && i < Looktab->FieldCount(); ++i) {
        QWidget* control = TableDetail->FindFieldControl(Looktab->Fields(i)->FieldName());
        // A field's control may consist of several widgets with the focus on an inner one, so the
        // parents are accepted too. The loop ends at the first match.
        if (control && (control == focus || control->isAncestorOf(focus)))
            field = Looktab->Fields(i)->FieldName();
    }
    ShowRulesForm(Looktab, SetupFieldButton->text(), field, RulesButton);
}

// Makes hidden columns visible, because the detail and print output follow the visible fields of
// Looktab. The names are noted so that RestoreGridColumns hides exactly these again.
void TLookupForm::ShowPrintColumns(bool Detail)
{
    m_hiddenForPrint.clear();
    TField* value = ValueField();
    for (int i = 0; i < Looktab->FieldCount(); ++i) {
        TField* field = Looktab->Fields(i);
        // The code, the columns before it and columns already visible are left alone, and so stay
        // out of the list to be hidden.
        if (field == value || (value && i < value->Index()) || field->Visible())
            continue;
        const TFieldType kind = EffectiveFieldType(field);
        // Memos and other large fields are shown just when detail is asked for. The conditions
        // below can still take a field out, so their order after this line matters.
        bool show = !(kind == ftMemo || kind == ftOraClob) || Detail;
        if (IsBlobType(kind) && kind != ftMemo && kind != ftOraClob)
            show = Detail;
        if (IsKnowBase() && field->FieldName().compare(fnPlain_Text_, Qt::CaseInsensitive) == 0)
            show = false;
        if (m_rules)
            if (TZorvFieldRule* rule = m_rules->FindRule(field->FieldName()); rule && rule->Hidden)
                show = false;
        // A person's password and settings are kept out of the output in either case.
        if (IsPeople()
            && (field->FieldName().compare(fn_Password, Qt::CaseInsensitive) == 0
                || field->FieldName().compare(fn_Settings, Qt::CaseInsensitive) == 0))
            show = false;
        if (show) {
            field->SetVisible(true);
            m_hiddenForPrint << field->FieldName();
        }
    }
}

void TLookupForm::RestoreGridColumns()
{
    for (const QString& name : m_hiddenForPrint)
        if (TField* field = Looktab->FindField(name))
            field->SetVisible(false);
    m_hiddenForPrint.clear();
}

// Hands the current record, or all the rows for a negative mode, to the detail window.
void TLookupForm::DetailClick(int Mode)
{
    if (!Looktab->Active() || !ProgramWindows() || !ValueField())
        return;
    BusyScope busy(this);
    ShowPrintColumns(true);
    // Hides the extra columns again on both ways out and after an exception; otherwise they would
    // stay in the grid.
    struct Restore
    {
        TLookupForm* form;
        ~Restore() { form->RestoreGridColumns(); }
    } restore{this};
    const QString label = m_cache->GetTableLabel();
    if (Mode < 0) {
        // The caption names what is included: "All Active " and the label, or "All " and the label
        // when inactive rows are shown.
        const QString caption = (ShowInactiveCheckBox->isChecked() ? QStringLiteral("All ")
                                                                   : QStringLiteral("All Active "))
                                + label;
        ProgramWindows()->ShowRecordDetail(Looktab, QString(), QString(), 0, 0, nullptr, caption);
        return;
    }
    const QString value = ValueField()->AsString();
    QPointer<TLookupForm> self(this);
    const QString table = m_cache->LookupName();
    // The callback holds the table's name and the code instead of this window, so it still works
    // after this window has been closed; ShowLookupWindow then makes a new one.
    ProgramWindows()->ShowRecordDetail(Looktab, value, QString(), Mode, 0,
                         [table, value](TDataSet*) { ShowLookupWindow(table, nullptr, value); },
                         ValueField()->DisplayLabel() + QStringLiteral(": ") + value);
}

void TLookupForm::ReportButtonClick()
{
    if (!Looktab->Active() || !ProgramWindows() || !m_cache)
        return;
    // The report gets a table of its own, so reading it does not move the row or range in this
    // window. It has no owner here and is passed on to the report.
    auto* report = new TFilterTable();
    report->setObjectName(QStringLiteral("ReportTable"));
    report->SetDatabaseName(Looktab->DatabaseName());
    report->SetTableName(Looktab->TableName());
    SetKeyIndex(report, true);
    // A shared table is limited to the rows of this lookup through its name. The last argument
    // asks for active rows alone, when inactive ones are hidden and the table has the flag.
    ProgramWindows()->OpenLookupReport(report, m_cache->GetTableLabel() + QStringLiteral(" Table"),
                         ValueField() ? ValueField()->FieldName() : QString(),
                         m_cache->SharedTable() ? m_cache->LookupName() : QString(),
                         !ShowInactiveCheckBox->isChecked() && Looktab->FindField(fn_Inactive));
}

// ---------------------------------------------------------------------------------
// Showing and closing.

void TLookupForm::showEvent(QShowEvent* event)
{
    TZorvForm::showEvent(event);
    ClearTypedText();
    // The window cannot be made narrower than its toolbar up to the Rules button.
    setMinimumWidth(RulesButton->geometry().right() + 6);
    RefreshTimer->start();
    ShowUserOnStatusBar(this);
}

void TLookupForm::hideEvent(QHideEvent* event)
{
    RefreshTimer->stop();
    TZorvForm::hideEvent(event);
}

// Settles an open edit first; each way to keep the window calls ignore and returns before anything
// is taken apart.
void TLookupForm::closeEvent(QCloseEvent* event)
{
    if (Looktab->Active() && Editing(Looktab)) {
        const QString first = TableDetail->EntryCount() > 0 && TableDetail->GetEntryControl(0)
                                  ? TableDetail->GetEntryControl(0)->property("text").toString()
                                  : QString();
        // A new record with nothing typed is dropped without a question. Both the editor and the
        // field are tested, because typed text may not have reached the field yet.
        if (Looktab->State() == dsInsert && first.trimmed().isEmpty() && ValueField()
            && ValueField()->AsString().isEmpty()) {
            Looktab->Cancel();
        } else {
            const int answer = AskSaveChanges(true, m_cache ? m_cache->GetTableLabel() : QString(),
                                              ValueField() ? ValueField()->AsString() : first, true);
            if (answer == mrCancel) {
                event->ignore();
                return;
            }
            if (answer == mrYes) {
                // The user has just agreed to save, so the flag keeps BeforePost from asking a
                // second time.
                m_closing = true;
                bool posted = false;
                try {
                    Looktab->Post();
                    // A post refused with Abort raises nothing visible here; the record simply
                    // stays in edit state, and then the window must stay open too.
                    posted = !Editing(Looktab);
                } catch (const EAbort&) {
                } catch (const Exception& e) {
                    m_closing = false;
                    throw;
                }
                m_closing = false;
                if (!posted) {
                    event->ignore();
                    return;
                }
            } else {
                Looktab->Cancel();
            }
        }
    }
    // The controls and the data source let go before the table is closed. The window is deleted
    // after the close, since it was created with WA_DeleteOnClose.
    TableDetail->SetActive(false);
    TableDetail->ClearControls();
    delete MemoViewer.data();
    DataLookup->SetDataSet(nullptr);
    Looktab->Close();
    TZorvForm::closeEvent(event);
}

// ---------------------------------------------------------------------------------

void NotifyTargetChanged(QObject* Sender)
{
    // List windows get one code and the request window another, as the two refresh different
    // things. With no request window open the second message is left out.
    BroadcastToListWindows(Sender, rcTargetsChanged);
    if (QObject* request = FindWindowOfKind(TWindowKind::Request))
        SendRefresh(request, rcLookupValuesChanged);
}

void ShowLookupWindow(const QString& TableName, QWidget*, const QString& Value)
{
    // One window serves all lookups: it is made on first use or after it was closed, and otherwise
    // switched to the wanted table.
    if (!LookupForm)
        LookupForm = new TLookupForm();
    LookupForm->ShowTable(TableName, Value);
}
