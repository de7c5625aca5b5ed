#include "analysis/crosstabform.h"

#include "analysis/celldrill.h"
#include "analysis/datapropform.h"
#include "analysis/listmenus.h"
#include "analysis/viewfiles.h"
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/changepoll.h"
#include "controls/shell/peopletable.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/statusbarsetup.h"
#include "controls/shell/windowservices.h"
#include "controls/shell/windowopeners.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/windowhooks.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/shell/permission.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/application.h"
#include "platform/ui/imagelist.h"
#include "services/analysis/crosstab.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "controls/window/menubar.h"
#include "controls/buttons/toolbuttonrow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QLineEdit>
#include <QVBoxLayout>

std::function<void(TCrossTabForm* Window)> OpenWindowReportHook;
std::function<void(TCrossTabForm* Window)> OpenWindowChartHook;
std::function<void(TCrossTabForm* Window)> PrintWindowReportHook;
std::function<void(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos)> QuickSortFilterHook;

namespace {

// Runs the step when it leaves scope, also when a step before it raised.
template <class F>
struct TFinally
{
    F f;
    ~TFinally() { f(); }
};
template <class F>
TFinally(F) -> TFinally<F>;

struct TWaitCursor
{
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The pictures of the tool bar's shift buttons: a dark triangle pointing left, then right.
QPixmap ShiftArrow(bool Left)
{
    QPixmap p(8, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawPolygon(Left ? QPolygonF{{6.5, 3.5}, {6.5, 12.5}, {1.5, 8}} : QPolygonF{{1.5, 3.5}, {1.5, 12.5}, {6.5, 8}});
    return p;
}

void Trace(const QString& Category, const QString& Text)
{
    WriteTrace(Category, Text);
}

} // namespace

// ------------------------------------------------------------------------------- frame

TCrossTabForm::TCrossTabForm(TKind Kind, QWidget* Owner) : TZorvForm(Owner), m_kind(Kind)
{
    setObjectName(Kind == ListKind ? QStringLiteral("ListViewForm") : QStringLiteral("CrossTabForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    RegisterWindow(this, Kind == ListKind ? TWindowKind::List : TWindowKind::Crosstab);
    BuildMenus();
    BuildToolbar();
    BuildBody();
    FormCreate();
    ConnectCommands();
}

TCrossTabForm::~TCrossTabForm()
{
    try {
        if (LayoutIni) {
            SaveControlFont(LayoutIni, KindWord(), Grid);
            Grid->IniSave(LayoutIni, KindWord());
            LayoutIni->WriteBool(KindWord(), QStringLiteral("FitPage"), m_fitWidth);
            SaveFormLayout(this, LayoutIni, KindWord(), true);
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("CrosstabForm"), e);
    }
    Grid->SetDatasource(nullptr);
    DataCross->SetDataSet(nullptr);
    StatusPanel->SetTable(nullptr);
    FreeTempTable();
}

// The crosstab goes with its result table: it is dropped through the engine (inside the
// result directory's database), then any file left of that base name.
void TCrossTabForm::FreeTempTable()
{
    if (!Crosstab)
        return;
    const QString name = Crosstab->TableName();
    const QString path = name.isEmpty() ? QString() : QDir(Crosstab->DatabaseName()).filePath(name);
    delete Crosstab;
    Crosstab = nullptr;
    if (!path.isEmpty())
        DeleteTableFiles(path);
}

QString TCrossTabForm::KindWord() const
{
    return m_kind == ListKind ? QStringLiteral("List") : QStringLiteral("Crosstab");
}

TFilterTable* TCrossTabForm::CurrentTable() const
{
    return m_kind == ListKind ? TabSource : static_cast<TFilterTable*>(Crosstab);
}

TSpeedBtn* TCrossTabForm::Button(const QString& Name) const
{
    return m_buttons.value(Name);
}

QAction* TCrossTabForm::Item(const QString& Name) const
{
    return m_items.value(Name);
}

void TCrossTabForm::BuildMenus()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    layout->setMenuBar(MainMenu);
    TMenuBarBuilder mb(MainMenu, &m_items);
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    mb.Item(file, QStringLiteral("NewWorkRequest1"), QStringLiteral("&New Work Request..."), QKeySequence(Qt::CTRL | Qt::Key_N));
    mb.Item(file, QStringLiteral("OpenWorkRequest1"), QStringLiteral("Open &WorkRequest..."), QKeySequence(Qt::CTRL | Qt::Key_W));
    mb.Item(file, QStringLiteral("List1"), QStringLiteral("&List..."));
    mb.Item(file, QStringLiteral("ViewDetail1"), QStringLiteral("&View Detail..."), QKeySequence(Qt::CTRL | Qt::Key_D));
    file->addSeparator();
    mb.Item(file, QStringLiteral("Open1"), QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mb.Item(file, QStringLiteral("Save1"), QStringLiteral("&Save..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    mb.Item(file, QStringLiteral("SaveAs1"), QStringLiteral("Save &As..."));
    mb.Item(file, QStringLiteral("DeleteAll1"), QStringLiteral("Delete &All"));
    file->addSeparator();
    mb.Item(file, QStringLiteral("PrintWorkRequest1"), QStringLiteral("P&rint Work Request"));
    mb.Item(file, QStringLiteral("PrintDefaultReport1"), QStringLiteral("&Print Default Report"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mb.Item(file, QStringLiteral("Send1"), QStringLiteral("Sen&d..."));
    file->addSeparator();
    mb.Item(file, QStringLiteral("Close1"), QStringLiteral("&Close"), QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    mb.Item(view, QStringLiteral("Refresh1"), QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5));
    mb.Item(view, QStringLiteral("Reload1"), QStringLiteral("Reloa&d"));

    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    AddListFormatItems(mb, format);

    QMenu* tools = mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    AddListToolItems(mb, tools);
    AddSearchToolItems(mb, tools);

    QMenu* data = mb.Menu(QStringLiteral("Data1"), QStringLiteral("&Data"));
    AddListDataItems(mb, data);
    mb.Item(data, QStringLiteral("Table1"), QStringLiteral("&Table..."));
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    mb.Item(PopupMenu, QStringLiteral("PopOpen1"), QStringLiteral("Open..."));
    mb.Item(PopupMenu, QStringLiteral("PopViewDetail1"), QStringLiteral("View Detail..."));
    mb.Item(PopupMenu, QStringLiteral("PopPrint1"), QStringLiteral("Print..."));
    PopupMenu->addSeparator();
    mb.Item(PopupMenu, QStringLiteral("PopDetailReport1"), QStringLiteral("Detail Report..."));
    mb.Item(PopupMenu, QStringLiteral("DataProperties1"), QStringLiteral("Data Properties..."));
}

void TCrossTabForm::BuildToolbar()
{
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    // Buttons that do not fit the window's width are reached by the shift buttons.
    ToolPanelWidget->SetOptions(BottomBevel | ShiftButtons);
    auto* shiftImages = new TImageList(ToolPanelWidget, 8, 16);
    shiftImages->Add(ShiftArrow(true));
    shiftImages->Add(ShiftArrow(false));
    ToolPanelWidget->SetShiftButtonImages(shiftImages);
    const QList<TToolButtonDef> defs = {
        {"NewButton", "New", "new", false},
        {"ViewButton", "View", "open-request", false},
        {"CellListButton", "Cell List", "cell-list", false},
        {"DetailButton", "Detail", "detail", false},
        {"OpenButton", "Open", "open", true},
        {"SaveButton", "Save", "save", false},
        {"PrintButton", "Print", "print", false},
        {"RefreshButton", "Refresh", "refresh", true},
        {"SearchButton", "Search", "search", false},
        {"btnFirst", "", "first", true},
        {"BtnPriorPage", "", "prior-page", false},
        {"BtnPrior", "", "prior", false},
        {"BtnNext", "", "next", false},
        {"BtnNextPage", "", "next-page", false},
        {"BtnLast", "", "last", false},
        {"SortButton", "Sort", "sort", true},
        {"FilterButton", "Filter", "filter", false},
        {"ColsButton", "Cols", "columns", false},
        {"RecsButton", "Recs", "records", false},
        {"TableButton", "Table", "table", false},
        {"SizeButton", "Size", "autosize", false},
        {"CrosstabButton", "Crosstab", "crosstab", true},
        {"ChartButton", "Chart", "chart", false},
        {"ReportButton", "Report", "report", false},
        {"ProjectButton", "Project", "project-tree", false},
    };
    for (TSpeedBtn* b : AddToolButtonRow(ToolPanelWidget, defs))
        m_buttons.insert(b->objectName(), b);
    for (const char* name : {"BtnPriorPage", "BtnPrior", "BtnNext", "BtnNextPage"})
        Button(QLatin1String(name))->SetRepeatInterval(100);
    Button(QStringLiteral("SizeButton"))->SetAllowAllUp(true);
    Button(QStringLiteral("SizeButton"))->SetGroupIndex(7);
    static_cast<QVBoxLayout*>(layout())->addWidget(ToolPanelWidget);
}

void TCrossTabForm::BuildBody()
{
    Frame = new QFrame(this);
    Frame->setObjectName(QStringLiteral("Frame"));
    Frame->setFrameShape(QFrame::StyledPanel);
    auto* frameLayout = new QVBoxLayout(Frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    TitlePanel = new TTitleFrame(Frame);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    frameLayout->addWidget(TitlePanel);
    Grid = new TFilterDBGrid(Frame);
    Grid->setObjectName(QStringLiteral("Grid"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    Grid->SetGridFont(font);
    frameLayout->addWidget(Grid, 1);
    static_cast<QVBoxLayout*>(layout())->addWidget(Frame, 1);
    TitlePanel->SetNextControl(Grid);
    TitlePanel->OnChange = [this](TTitleFrame*) { TitleChanged(); };

    StatusPanel = new TVeskStatusPanel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setMinimumHeight(std::max(22, QFontMetrics(StatusPanel->font()).height() + 6));
    static_cast<QVBoxLayout*>(layout())->addWidget(StatusPanel);

    TabSource = new TFilterTable(this);
    TabSource->setObjectName(QStringLiteral("TabSource"));
    TabSource->SetTableName(tnLog);
    TabSource->SetDatabaseName(DataDatabaseName);
    Crosstab = new TCrosstab(this);
    Crosstab->setObjectName(QStringLiteral("Crosstab"));
    Crosstab->BlankString = QStringLiteral("Blank");
    Crosstab->SetSourceDataSet(TabSource);
    DataCross = new TDataSource(this);
    LookupTable = new TFilterTable(this);
    LookupTable->SetTableName(tnPriority);
    LookupTable->SetDatabaseName(DataDatabaseName);
    TabChange = new TTable(this);
    TabChange->setObjectName(QStringLiteral("TabChange"));
    TabChange->SetDatabaseName(DataDatabaseName);
    TabChange->SetTableName(tnLogChg);
    TabChange->SetIndexFieldNames(fn_Change_ID);
    TabChange->SetReadOnly(true);
    SaveDialog = new TZorvSavedlg(this);
    SaveDialog->OverwritePrompt = true;
    Grid->SetPopupMenu(PopupMenu);
}

void TCrossTabForm::SetupKind()
{
    auto hide = [this](const char* Name) {
        if (QAction* a = Item(QLatin1String(Name))) {
            a->setVisible(false);
            a->setEnabled(false);
        }
    };
    // A removed item leaves its menus: the shared commands that show or enable items by
    // name (the administrator's Delete All) cannot bring it back.
    auto remove = [this, hide](const char* Name) {
        hide(Name);
        if (QAction* a = Item(QLatin1String(Name)))
            for (QObject* o : a->associatedObjects())
                if (auto* w = qobject_cast<QWidget*>(o))
                    w->removeAction(a);
    };
    auto removeButton = [this](const char* Name) {
        delete m_buttons.take(QLatin1String(Name));
    };
    if (m_kind == ListKind) {
        removeButton("CellListButton");
        removeButton("TableButton");
        remove("Table1");
        remove("List1");
        TabSource->ChangeTable = TabChange;
        TabSource->ChangeFieldName = fn_Change_ID;
        TabSource->IniOptions = 0;
        Grid->SetSqueezeColumns(true);
        Grid->SetMinimumHeaderHeight(22);
    } else {
        for (const char* name : {"NewButton", "ViewButton", "CrosstabButton", "ProjectButton", "SearchButton"})
            removeButton(name);
        for (const char* name : {"Reload1", "PrintWorkRequest1", "SearchWorkRequests1", "SearchKnowledgeBase1",
                                 "DeleteAll1", "ProjectTree1", "ChangeHistory1", "PopPrint1"})
            remove(name);
        for (const char* name : {"NewWorkRequest1", "OpenWorkRequest1", "Crosstab1"})
            hide(name);
        Item(QStringLiteral("PopOpen1"))->setText(QStringLiteral("List..."));
        Grid->SqueezeFirstColumn = true;
        SetCrosstabViewIniOptions(Crosstab);
    }
}

void TCrossTabForm::FormCreate()
{
    const QString category = QStringLiteral("CrosstabForm.create");
    Trace(category, QStringLiteral("Start"));
    SetupKind();
    Trace(category, QStringLiteral("FormTypeSet"));
    Trace(category, QStringLiteral("Toolbar Arranged"));
    // The window's own services object, with the program's field rules and permissions.
    Trace(category, QStringLiteral("Before AppUtil Create"));
    TRules* rules = nullptr;
    if (TRuleControl* control = ProgramRuleControl())
        rules = control->GetRules(TabSource);
    m_services = new TMyAppUtils(this, rules, ProgramPermission, QString());
    m_services->CurrentUserSource = &loginInformation.LoginID;
    RegisterWindowServices(this, m_services);
    Trace(category, QStringLiteral("AppUtils Created"));
    Crosstab->SetColumnFieldName(fn_PRIORITY);
    Crosstab->RowFieldName = fn_OWNER;
    TMyAppUtils* services = m_services;
    Crosstab->FindTableCache = [services](const QString& Table, const QString& Field) {
        return services->FindFieldLookup(Table, Field);
    };
    TabSource->OnSortorFilter = [this](QObject*) { SetButtons(); };
    Crosstab->OnSortorFilter = [this](QObject*) { SetButtons(); };
    Trace(category, QStringLiteral("OnSortFilter Set"));
    if (!InitDataWindow(this, Grid))
        HaltUnlessTerminating();
    Trace(category, QStringLiteral("FormInfo Init Completed"));
    resize(m_kind == ListKind ? 760 : 520, 420);
    RestoreFormLayout(this, LayoutIni, KindWord(), true);
    Trace(category, QStringLiteral("iniOpen Done"));
    RestoreControlFont(LayoutIni, KindWord(), Grid);
    Grid->SetGridFont(Grid->font());
    Item(QStringLiteral("BoldFont1"))->setChecked(Grid->font().bold());
    Trace(category, QStringLiteral("IniGetFont Done"));
    Grid->IniOpen(LayoutIni, KindWord());
    Item(QStringLiteral("RowLines1"))->setChecked(Grid->Options() & gridRowLines);
    Item(QStringLiteral("ColumnLines1"))->setChecked(Grid->Options() & gridColLines);
    Item(QStringLiteral("AutosizeColumns1"))->setChecked(Grid->SqueezeColumns());
    Button(QStringLiteral("SizeButton"))->SetDown(Grid->SqueezeColumns());
    m_fitWidth = LayoutIni ? LayoutIni->ReadBool(KindWord(), QStringLiteral("FitPage"), true) : true;
    Item(QStringLiteral("FitWidth1"))->setChecked(m_fitWidth);
    Trace(category, QStringLiteral("Form Settings loaded"));
    Grid->SortByString = QStringLiteral("Sort by ");
    Grid->HeaderButtonHint = QStringLiteral("Click or shift-click to sort. Right-click for a menu");
    Trace(category, QStringLiteral("App and Grid Ini settings loaded"));
    TabSource->SetUseQuery(IsSQL);
    TabSource->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    // A saved view keeps the record set's range without the user's login.
    TabSource->BeforeIniOpenRange = ViewRangeOnOpen;
    TabSource->BeforeIniSaveRange = ViewRangeOnSave;
    Trace(category, QStringLiteral("Tabsource initialized"));
    // The record set, sort and filter marks and the record count: the counts need all four.
    StatusPanel->SetOptions(ShowAuxPanel1 | ShowAuxPanel2 | ShowAuxPanel3 | ShowAuxPanel4);
    SetupStatusPanel(StatusPanel);
    Trace(category, QStringLiteral("Before SetButtons"));
    // The save dialog of the kind.
    if (m_kind == ListKind) {
        SaveDialog->Title = QStringLiteral("Save List");
        SaveDialog->DefaultExt = QStringLiteral("zvl");
        SaveDialog->Filter = QStringLiteral(
            "Lists (*.zvl)|*.zvl|CSV (Comma Separated Values) Files (*.csv)|*.csv|Text Files (*.txt)|*.txt|RTF Files "
            "(*.rtf)|*.rtf|HTML Files (*.htm;*.html)|*.htm;*.html");
        SaveDialog->FileExtensions = {QStringLiteral(".zvl"), QStringLiteral(".csv"), QStringLiteral(".txt"),
                                      QStringLiteral(".rtf"), QStringLiteral(".htm")};
    } else {
        SaveDialog->Title = QStringLiteral("Save Crosstab");
        SaveDialog->DefaultExt = QStringLiteral("zvx");
        SaveDialog->Filter = QStringLiteral(
            "Crosstabs (*.zvx)|*.zvx|CSV (Comma Separated Values) Files (*.csv)|*.csv|HTML Files (*.htm;*.html)|*.htm;*.html");
        SaveDialog->FileExtensions = {QStringLiteral(".zvx"), QStringLiteral(".csv"), QStringLiteral(".htm")};
    }
    ToolPanelWidget->MeasureBigButtons();
    ToolPanelWidget->ArrangeButtons();
    RenewCaption();
    SetButtons();
    Trace(category, QStringLiteral("Completed"));
}

void TCrossTabForm::ConnectCommands()
{
    auto on = [this](const char* Name, std::function<void()> Handler) {
        connect(Item(QLatin1String(Name)), &QAction::triggered, this, [Handler] { Handler(); });
    };
    // Buttons the kind removed are skipped.
    auto button = [this](const char* Name, std::function<void()> Handler) {
        if (TSpeedBtn* b = Button(QLatin1String(Name)))
            b->OnClick = [Handler](TWin97Button*) { Handler(); };
    };
    auto newRequest = [] {
        if (ShowWorkRequestHook)
            ShowWorkRequestHook(QStringLiteral("-1"));
    };
    on("NewWorkRequest1", newRequest);
    button("NewButton", newRequest);
    auto open = [this] {
        if (m_kind == ListKind) {
            OpenCurrentRequest();
        } else if (TListViewForm* list = CreateListViewForm()) {
            OpenCellList(list);
        }
    };
    on("OpenWorkRequest1", open);
    on("List1", open);
    on("PopOpen1", open);
    button("ViewButton", open);
    button("CellListButton", open);
    Grid->OnDblClick = [open](QObject*) { open(); };
    auto detail = [this] {
        if (m_kind == ListKind)
            ShowRecordDetail(0, false);
        else
            ViewCellDetail();
    };
    on("ViewDetail1", detail);
    on("PopViewDetail1", detail);
    button("DetailButton", detail);
    auto openFile = [this] { OpenViewFile(Button(QStringLiteral("OpenButton")), m_kind == ListKind ? vfList : vfCrosstab); };
    on("Open1", openFile);
    button("OpenButton", openFile);
    on("Save1", [this] { SaveClick(false); });
    button("SaveButton", [this] { SaveClick(false); });
    on("SaveAs1", [this] { SaveClick(true); });
    on("DeleteAll1", [this] {
        // Every window hears of the deletions through the change poll, run at once.
        if (DeleteAllRequests(m_services, TabSource))
            RunChangePoll();
    });
    on("PrintWorkRequest1", [this] { ShowRecordDetail(1, false); });
    on("PopPrint1", [this] { ShowRecordDetail(1, false); });
    on("Send1", [this] { ShowRecordDetail(2, true); });
    on("DetailReport1", [this] { ShowRecordDetail(0, true); });
    on("PopDetailReport1", [this] { ShowRecordDetail(0, true); });
    on("Close1", [this] { close(); });
    on("Refresh1", [this] { RefreshClick(); });
    button("RefreshButton", [this] { RefreshClick(); });
    on("Reload1", [this] {
        m_services->ClearTargetDateCache();
        if (TabSource->Active())
            TabSource->Reapply();
        DisplayGrid();
    });
    on("Font1", [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, Grid->font(), this);
        if (!ok)
            return;
        Grid->SetGridFont(font);
        Item(QStringLiteral("BoldFont1"))->setChecked(font.bold());
        DisplayGrid();
    });
    on("BoldFont1", [this] {
        QFont font = Grid->font();
        font.setBold(!font.bold());
        Grid->SetGridFont(font);
        Item(QStringLiteral("BoldFont1"))->setChecked(font.bold());
        DisplayGrid();
    });
    on("SetTitle1", [this] { TitlePanel->ToggleCaptionEdit(); });
    on("RowLines1", [this] { ToggleGridOption(Item(QStringLiteral("RowLines1")), Grid, gridRowLines); });
    on("ColumnLines1", [this] { ToggleGridOption(Item(QStringLiteral("ColumnLines1")), Grid, gridColLines); });
    auto autosize = [this](bool On) {
        Grid->SetSqueezeColumns(On);
        Item(QStringLiteral("AutosizeColumns1"))->setChecked(On);
        Button(QStringLiteral("SizeButton"))->SetDown(On);
        DisplayGrid();
    };
    on("AutosizeColumns1", [this, autosize] { autosize(Item(QStringLiteral("AutosizeColumns1"))->isChecked()); });
    button("SizeButton", [this, autosize] { autosize(Button(QStringLiteral("SizeButton"))->Down()); });
    on("FitWidth1", [this] {
        m_fitWidth = !m_fitWidth;
        Item(QStringLiteral("FitWidth1"))->setChecked(m_fitWidth);
        DisplayGrid();
    });
    auto crosstab = [this] {
        if (TCrossTabForm* form = CreateCrossTabForm())
            form->ShowCrosstab(TabSource, Button(QStringLiteral("CrosstabButton")));
    };
    on("Crosstab1", crosstab);
    button("CrosstabButton", crosstab);
    // The report and chart windows come with their own commands.
    auto viaHook = [this](std::function<void(TCrossTabForm*)>* Hook) {
        return [this, Hook] {
            if (*Hook)
                (*Hook)(this);
        };
    };
    on("Chart1", viaHook(&OpenWindowChartHook));
    button("ChartButton", viaHook(&OpenWindowChartHook));
    on("Report1", viaHook(&OpenWindowReportHook));
    button("ReportButton", viaHook(&OpenWindowReportHook));
    on("PrintDefaultReport1", viaHook(&PrintWindowReportHook));
    button("PrintButton", viaHook(&PrintWindowReportHook));
    auto search = [] {
        if (ShowSearchDialogHook)
            ShowSearchDialogHook();
    };
    on("SearchWorkRequests1", search);
    button("SearchButton", search);
    on("SearchKnowledgeBase1", [] {
        if (OpenKnowledgeSearchHook)
            OpenKnowledgeSearchHook(QString());
    });
    auto tree = [this] {
        bool ok = false;
        const int id = CurrentRowID().toInt(&ok);
        if (ShowProjectTreeHook)
            ShowProjectTreeHook(QString::number(ok ? id : 1), true);
    };
    on("ProjectTree1", tree);
    button("ProjectButton", tree);
    on("ChangeHistory1", [this] {
        const QString id = CurrentRowID();
        if (!id.isEmpty() && OpenChangeHistoryHook)
            OpenChangeHistoryHook(id, true);
    });
    auto page = [this](int Page) { return [this, Page] { ShowDataPropertiesPage(Page); }; };
    on("Sort1", page(0));
    on("Filter1", page(1));
    on("Columns1", page(2));
    on("Records1", page(3));
    on("Table1", page(4));
    on("DataProperties1", page(m_kind == ListKind ? 0 : 4));
    button("SortButton", page(0));
    button("FilterButton", page(1));
    button("ColsButton", page(2));
    button("RecsButton", page(3));
    button("TableButton", page(4));
    button("btnFirst", [this] { Grid->FirstPage(); });
    button("BtnPriorPage", [this] { Grid->PriorPage(); });
    button("BtnPrior", [this] { Grid->ScrollUp(); });
    button("BtnNext", [this] { Grid->ScrollDown(); });
    button("BtnNextPage", [this] { Grid->NextPage(); });
    button("BtnLast", [this] { Grid->LastPage(); });
    Grid->OnKeyPress = [open](QObject*, QChar& Key) {
        if (Key == QLatin1Char('\r')) {
            open();
            Key = QChar();
        }
    };
    // A sort by a header click marks the view as changed after the table said so.
    Grid->AfterScan = [this](QObject*) { SetButtons(); };
    Grid->OnClick = [this](QObject*) {
        if (m_kind != ListKind || !TabSource->Active())
            return;
        const QString id = CurrentRowID();
        if (!id.isEmpty() && OpenChangeHistoryHook && isActiveWindow())
            OpenChangeHistoryHook(id, false);
        if (!id.isEmpty() && ShowProjectTreeHook)
            ShowProjectTreeHook(id, false);
    };
    Grid->OnHeaderMouseDown = [this](QObject* Sender, Qt::MouseButton Pressed, Qt::KeyboardModifiers, int X, int Y,
                                     TField* Column) {
        auto* header = qobject_cast<QWidget*>(Sender);
        TField* field = HeaderMenuField(Column);
        if (QuickSortFilterHook && header && field)
            QuickSortFilterHook(Grid, Pressed, field, header->mapToGlobal(QPoint(X, Y)));
    };
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        if (m_kind != ListKind)
            return;
        const QString id = CurrentRowID();
        const QString suffix = id.isEmpty() ? QStringLiteral("...") : QLatin1Char(' ') + id + QStringLiteral("...");
        Item(QStringLiteral("PopOpen1"))->setText(QStringLiteral("Open") + suffix);
        Item(QStringLiteral("PopViewDetail1"))->setText(QStringLiteral("View Detail") + suffix);
        Item(QStringLiteral("PopPrint1"))->setText(QStringLiteral("Print") + suffix);
        for (const char* name : {"PopOpen1", "PopViewDetail1", "PopPrint1"})
            Item(QLatin1String(name))->setEnabled(!id.isEmpty());
    });
}

// ------------------------------------------------------------------------------- showing

void TCrossTabForm::showEvent(QShowEvent* Event)
{
    TFDBGridOptions options = Grid->Options() | gridFixedCol | gridButtonsActive;
    if (m_kind == ListKind)
        options |= RowSelect | GridUseMarker;
    options.setFlag(gridRowLines, Item(QStringLiteral("RowLines1"))->isChecked());
    options.setFlag(gridColLines, Item(QStringLiteral("ColumnLines1"))->isChecked());
    Grid->SetOptions(options);
    if (m_kind == ListKind && Grid->OverDueFieldName.isEmpty()) {
        Grid->OverDueFieldName = fn_OVERDUE;
        Grid->DiscussFieldName = fn_Discuss;
        Grid->FlagFieldName = fn_Flag;
    }
    Button(QStringLiteral("SizeButton"))->SetDown(Grid->SqueezeColumns());
    Grid->AutoRefresh = true;
    TZorvForm::showEvent(Event);
}

QString TCrossTabForm::CurrentRowID() const
{
    if (m_kind != ListKind || !TabSource->Active() || Grid->FilledRows() == 0)
        return QString();
    return Grid->GetCellText(0, Grid->CurrentRow()).trimmed();
}

void TCrossTabForm::RenewCaption()
{
    TFilterTable* table = CurrentTable();
    const QString title = table ? table->GetTitle() : QString();
    const QString caption = ViewWindowCaption(KindWord(), OpenFileName, title);
    WindowTitle = TitleWithoutKindWord(title, KindWord());
    DocumentName = KindWord();
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

bool TCrossTabForm::CanSave() const
{
    TFilterTable* table = CurrentTable();
    return table && (table->ViewChanged() || (m_kind == CrosstabKind && TabSource->ViewChanged()));
}

TField* TCrossTabForm::HeaderMenuField(TField* Column) const
{
    if (!Column)
        return nullptr;
    if (m_kind == ListKind)
        return Column->DataSet() == TabSource ? Column : nullptr;
    if (Column->DataSet() != Crosstab || !TabSource->Active())
        return nullptr;
    if (Column->Index() == 0)
        return TabSource->FindField(Crosstab->RowFieldName);
    if (Column->FieldName() == Crosstab->TotalsColumn)
        return nullptr;
    return TabSource->FindField(Crosstab->ColumnFieldName());
}

void TCrossTabForm::SetButtons()
{
    TFilterTable* table = CurrentTable();
    if (isEnabled() && table) {
        StatusPanel->SetTable(table);
        if (TabSource->Active() && TabSource->Filters->DataSet != TabSource)
            TabSource->Filters->BindDataSet(TabSource);
        StatusPanel->SetRecordSetIndex(FindRecordSetIndex(m_kind == ListKind ? TabSource : TabSource));
        StatusPanel->UpdateCounts();
    }
    ShowUserOnStatusBar(this);
    const bool notGuest = ProgramPermission && ProgramPermission->Level() >= 0;
    for (const char* name : {"NewWorkRequest1", "ChangeHistory1"})
        if (QAction* a = Item(QLatin1String(name)); a && a->isVisible())
            a->setEnabled(notGuest);
    if (TSpeedBtn* button = Button(QStringLiteral("NewButton")))
        button->setEnabled(notGuest);
    EnableAdminMenus(this, true);
    const bool canSave = CanSave();
    Item(QStringLiteral("Save1"))->setEnabled(canSave);
    Button(QStringLiteral("SaveButton"))->setEnabled(true);
    const bool open = table && table->Active();
    for (const char* name : {"SaveAs1", "ViewDetail1", "Send1", "DetailReport1"})
        Item(QLatin1String(name))->setEnabled(open);
    // Commands of windows the program does not have yet stay disabled.
    Item(QStringLiteral("Chart1"))->setEnabled(bool(OpenWindowChartHook));
    Button(QStringLiteral("ChartButton"))->setEnabled(bool(OpenWindowChartHook));
    Item(QStringLiteral("Report1"))->setEnabled(bool(OpenWindowReportHook));
    Button(QStringLiteral("ReportButton"))->setEnabled(bool(OpenWindowReportHook));
    Item(QStringLiteral("PrintDefaultReport1"))->setEnabled(bool(PrintWindowReportHook));
    Button(QStringLiteral("PrintButton"))->setEnabled(bool(PrintWindowReportHook));
    if (QObject* sender = QObject::sender(); sender && dynamic_cast<TFilterTable*>(sender))
        RefreshDataProperties();
}

// ------------------------------------------------------------------------------- filling

void TCrossTabForm::ApplyUserColumns(TFilterTable* Table)
{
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
        QStringList columns = m_defaultColumns;
        ApplyColumnList(columns, Table, fn_ID);
    }
}

void TCrossTabForm::TakeProgramLayout(TFilterTable* Table)
{
    if (ChangePollTable && ChangePollTable != Table && ChangePollTable->Active() && Table->Active())
        CopyFieldLayout(Table, ChangePollTable, false);
}

bool TCrossTabForm::OpenList(TFilterTable* Table, const QString& Title, TSpeedBtn* Pressed)
{
    if (m_filling || !Table) {
        QApplication::beep();
        if (Pressed)
            Pressed->SetDown(false);
        return false;
    }
    m_filling = true;
    TFinally done{[this, Pressed] {
        m_filling = false;
        if (Pressed)
            Pressed->SetDown(false);
        SetButtons();
    }};
    if (Pressed)
        Pressed->SetDown(true);
    Grid->SetDatasource(nullptr);
    Grid->ClearGrid();
    SaveDialog->FileName.clear();
    OpenFileName.clear();
    TitlePanel->hide();
    Grid->hide();
    ShowFormOnScreen(this);
    Grid->AutoRefresh = true;
    TabSource->Close();
    TabSource->CopyFrom(Table);
    TabSource->SetReadOnly(true);
    TabSource->SetTitle(Title);
    const QString category = QStringLiteral("ListView");
    Trace(category, QStringLiteral("Before Open Table"));
    if (!OpenTableWithRepair(TabSource))
        return false;
    Trace(category, QStringLiteral("Table Opened"));
    if (!FromFile)
        ApplyUserColumns(TabSource);
    if (Table->Active())
        CopyFieldLayout(TabSource, Table, true);
    else
        TakeProgramLayout(TabSource);
    Trace(category, QStringLiteral("Field Attributes Assigned"));
    DataCross->SetDataSet(TabSource);
    Grid->SetDatasource(DataCross);
    Trace(category, QStringLiteral("Set Datasource"));
    Grid->show();
    TitlePanel->show();
    Trace(category, QStringLiteral("Activate Form"));
    TabSource->SetViewChanged(false);
    DisplayGrid();
    Grid->SetFocus();
    Trace(category, QStringLiteral("Grid Refreshed"));
    return true;
}

bool TCrossTabForm::ShowCrosstab(TFilterTable* Table, TSpeedBtn* Pressed)
{
    if (m_filling || !Table) {
        QApplication::beep();
        if (Pressed)
            Pressed->SetDown(false);
        return false;
    }
    m_filling = true;
    TFinally done{[this, Pressed] {
        m_filling = false;
        if (Pressed)
            Pressed->SetDown(false);
    }};
    if (Crosstab->Options() & MakeAllColumns) {
        try {
            if (!LookupTable->Active())
                LookupTable->Open();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Crosstab"), e);
            return false;
        }
    }
    Grid->SetDatasource(nullptr);
    Grid->ClearGrid();
    TitlePanel->setCaption(QString());
    ShowFormOnScreen(this);
    raise();
    SaveDialog->FileName.clear();
    OpenFileName.clear();
    Crosstab->Close();
    TabSource->Close();
    TabSource->CopyFrom(Table);
    TabSource->Sorts.clear();
    TabSource->SetSortOrFilter(false);
    if (!OpenTableWithRepair(TabSource))
        return false;
    Crosstab->Sorts.clear();
    Crosstab->ColumnNames.clear();
    const bool built = ComputeCrosstab();
    TabSource->SetViewChanged(false);
    Crosstab->SetViewChanged(false);
    SetButtons();
    Grid->SetFocus();
    return built;
}

bool TCrossTabForm::ComputeCrosstab()
{
    if (m_computing || Button(QStringLiteral("RefreshButton"))->Down())
        return false;
    m_computing = true;
    TSpeedBtn* refresh = Button(QStringLiteral("RefreshButton"));
    refresh->SetDown(true);
    TFinally done{[this, refresh] {
        RefreshDataProperties();
        refresh->SetDown(false);
        setEnabled(true);
        SetBusyDisabled(this, false);
        m_computing = false;
    }};
    if (!Crosstab->TitleSetByUser) {
        TakeProgramLayout(TabSource);
        RefreshDataProperties();
    }
    Crosstab->SetTitleSuffix(QStringLiteral("Crosstab"));
    SetBusyDisabled(this, true);
    Crosstab->Close();
    if (Crosstab->DatabaseName().isEmpty())
        Crosstab->SetDatabaseName(Session().PrivateDir());
    Crosstab->SetSourceDataSet(TabSource);
    TMyAppUtils* services = m_services;
    Crosstab->GetRecordEntries = [services](void*, TField* Column, TField* Row, TField* Summary,
                                            std::vector<QVariantList>& Entries) {
        QList<QVariantList> cells;
        if (!services->GetTimeEntries(Column->FieldName(), Row->FieldName(), cells,
                                      Summary ? Summary->FieldName() : QString()))
            return false;
        Entries.assign(cells.begin(), cells.end());
        // The lists end with one unassigned entry.
        for (QVariantList& list : Entries)
            if (!list.isEmpty() && !list.last().isValid())
                list.removeLast();
        return true;
    };
    for (const QString& name : {Crosstab->RowFieldName, Crosstab->ColumnFieldName(), Crosstab->SummaryFieldName})
        if (TField* f = name.isEmpty() ? nullptr : TabSource->FindField(name))
            f->SetVisible(true);
    if (isMinimized())
        showNormal();
    if (!isVisible())
        show();
    if (!CreateCrosstab(Crosstab))
        return false;
    DataCross->SetDataSet(Crosstab);
    Grid->SetDatasource(DataCross);
    TitlePanel->setCaption(Crosstab->GetTitle());
    show();
    DisplayGrid();
    return true;
}

void TCrossTabForm::DisplayGrid()
{
    TSpeedBtn* refresh = Button(QStringLiteral("RefreshButton"));
    const bool wasDown = refresh->Down();
    refresh->SetDown(true);
    SetBusyDisabled(this, true);
    TFinally done{[this, refresh, wasDown] {
        SetBusyDisabled(this, false);
        SetButtons();
        refresh->SetDown(wasDown && m_computing);
    }};
    // 2. The title two points larger than the grid, bold below 11 points.
    QFont titleFont = Grid->font();
    const qreal points = titleFont.pointSizeF() > 0 ? titleFont.pointSizeF()
                                                    : titleFont.pixelSize() * 72.0 / std::max(1, logicalDpiY());
    titleFont.setPointSizeF(points + 2);
    titleFont.setBold(points + 2 < 11 || Grid->font().bold());
    TitlePanel->setFont(titleFont);
    TFilterTable* table = CurrentTable();
    if (table && TitlePanel->caption() != table->GetTitle())
        TitlePanel->setCaption(table->GetTitle());
    TitlePanel->AdjustHeight();
    // 3.
    RenewCaption();
    Grid->FreeBookmarks();
    // 4.
    if (m_kind == ListKind && !TabSource->Active()) {
        if (!OpenTableWithRepair(TabSource))
            return;
        if (FromFile && !TabSource->FieldList.isEmpty()) {
            QStringList fields = TabSource->FieldList;
            ApplyColumnList(fields, TabSource, QString());
        }
        TakeProgramLayout(TabSource);
    }
    if (DataCross->DataSet() != table && table && table->Active()) {
        DataCross->SetDataSet(table);
        Grid->SetDatasource(DataCross);
    }
    // 5.
    const bool squeeze = Button(QStringLiteral("SizeButton"))->Down();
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
        width = this->width() + columns - cellArea->width() + 6;
    }
    if (m_kind == CrosstabKind && (!Crosstab->Active() || Crosstab->RecordCount() == 0))
        width = std::max(width, 400);
    width = std::min(width, area.width());
    if (width != this->width()) {
        resize(width, height());
        if (layout())
            layout()->activate();
    }
    if (frameGeometry().right() > area.right())
        move(std::max(area.left(), area.right() - frameGeometry().width()), y());
    if (m_kind == CrosstabKind) {
        const int rows = Grid->GetFullHeight() - Grid->HeaderPanel()->height();
        const int height = std::min(area.height(), std::max(160, this->height() + rows - cellArea->height() + 10));
        if (height != this->height())
            resize(this->width(), height);
    }
    // The frame stays on the screen, title bar and bottom edge too.
    FitWindowToScreen(this);
    // 8.
    if (m_kind == CrosstabKind)
        Grid->FirstPage();
}

// ------------------------------------------------------------------------------- saving

bool TCrossTabForm::SaveViewFile(const QString& FileName, TFilterTable* Table)
{
    SaveDialog->FileName = FileName;
    OpenFileName = FileName;
    RenewCaption();
    TSpeedBtn* save = Button(QStringLiteral("SaveButton"));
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
        QApplication::restoreOverrideCursor();
        MessageBoxDlg(QStringLiteral("Cannot Save ") + KindWord(), e.Message(), mtError, mbOK);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Nothing was written: "Save..." stays offered and closing still asks.
        return false;
    }
    if (written && m_kind == CrosstabKind)
        TabSource->SetViewChanged(false);
    if (written)
        TitlePanel->SetChanged(false);
    return written;
}

bool TCrossTabForm::SaveClick(bool SaveAs)
{
    TFilterTable* table = CurrentTable();
    if (!table)
        return false;
    if (!SaveAs && !SaveDialog->FileName.isEmpty())
        return SaveViewFile(SaveDialog->FileName, table);
    TSpeedBtn* save = Button(QStringLiteral("SaveButton"));
    save->SetDown(true);
    TFinally done{[save] { save->SetDown(false); }};
    SaveDialog->FilterIndex = 1;
    if (!SaveDialog->Execute(this))
        return false;
    bool saved = false;
    try {
        saved = SaveListAsFile(ViewFileExtension(m_kind == ListKind ? vfList : vfCrosstab), SaveDialog, table);
    } catch (const Exception& e) {
        MessageBoxDlg(QStringLiteral("Cannot Save ") + KindWord(), e.Message(), mtError, mbOK);
        return false;
    }
    if (!saved)
        return SaveViewFile(SaveDialog->FileName, table);
    return true;
}

void TCrossTabForm::closeEvent(QCloseEvent* Event)
{
    if (CanSave()) {
        const int answer = AskSaveChanges(true, KindWord(), SaveDialog->FileName, true);
        if (answer == mrCancel || (answer == mrYes && !SaveClick(false))) {
            Event->ignore();
            return;
        }
    }
    CloseDataPropertiesFor(this);
    Event->accept();
}

// ------------------------------------------------------------------------------- refresh

bool TCrossTabForm::RefreshMessage(int Code)
{
    if (!isVisible())
        return true;
    const bool list = m_kind == ListKind;
    TFilterTable* table = CurrentTable();
    switch (Code) {
    case rcViewChanged:
        Grid->ResetColumnWidths();
        if (list) {
            SaveColumnWidths(TabSource, QStringLiteral("List:DefaultColumns"));
            DisplayGrid();
        } else {
            Crosstab->LoadColumnNames();
            RefreshClick();
        }
        break;
    case rcSortChanged:
    case rcDefinitionChanged:
    case rcRecordSetChanged:
        Grid->ResetColumnWidths();
        m_services->ClearTargetDateCache();
        if (list) {
            if (TabSource->Active())
                TabSource->Reapply();
            SaveColumnWidths(TabSource, QStringLiteral("List:DefaultColumns"));
            DisplayGrid();
        } else if (Code == rcSortChanged) {
            if (Crosstab->Active())
                Crosstab->Reapply();
            Grid->RefreshPage();
        } else {
            Crosstab->ColumnNames.clear();
            RefreshClick();
        }
        break;
    case rcRulesChanged:
        Grid->ResetColumnWidths();
        if (ChangePollTable && m_services->Rules())
            HideUnusedFields(ChangePollTable, m_services->Rules());
        TakeProgramLayout(TabSource);
        if (!list)
            Crosstab->SetTitleSuffix(QStringLiteral("Crosstab"));
        RefreshClick();
        break;
    case rcRecordsChangedElsewhere:
        if (list)
            ApplyChangedRecords();
        break;
    case rcTargetsChanged:
        m_services->ClearTargetDateCache();
        if (ChangePollTable && HasDueDateFields(ChangePollTable))
            RefreshClick();
        else
            Grid->RefreshPage();
        break;
    case rcLogTableChanged:
        if (table && ChangePollTable)
            table->LastChange = ChangePollTable->LastChange;
        break;
    default:
        return false;
    }
    return true;
}

void TCrossTabForm::RefreshClick()
{
    if (TitlePanel->CaptionEditor() && TitlePanel->CaptionEditor()->isVisible())
        TitlePanel->EndCaptionEdit();
    if (m_services->Rules() && !m_services->Rules()->IsUpToDate())
        m_services->Rules()->LoadRules(TabSource, nullptr);
    m_services->ClearTargetDateCache();
    if (m_kind == ListKind) {
        TakeProgramLayout(TabSource);
        DisplayGrid();
    } else if (TabSource->Active()) {
        ComputeCrosstab();
    }
}

void TCrossTabForm::ApplyChangedRecords()
{
    if (!isEnabled() || m_applyingChanges)
        return;
    m_applyingChanges = true;
    TFinally done{[this] { m_applyingChanges = false; }};
    if (!TabSource->Active())
        return;
    bool changed = false;
    if (ChangedRecords && !ChangedRecords->isEmpty()) {
        TWaitCursor wait;
        Grid->setEnabled(false);
        TFinally enable{[this] { Grid->setEnabled(true); }};
        changed = TabSource->ApplyChangedRecords(*ChangedRecords);
        TabSource->Refresh();
    }
    const bool plain = TabSource->Sorts.isEmpty() && TabSource->Filters->Count() == 0;
    const bool newer = plain && ChangePollTable && TabSource->LastChange != 0;
    if (changed || newer || plain) {
        Grid->RefreshPage();
        m_gridLoadTime = QDateTime::currentDateTime();
    }
}

void TCrossTabForm::RefreshDataProperties()
{
    if (TDataPropForm* form = DataPropForm(); form && form->isVisible())
        ShowDataPropertiesPage(-1);
}

void TCrossTabForm::ShowDataPropertiesPage(int Page)
{
    if (Page >= 0 && !CurrentTable())
        return;
    if (Page < 0) {
        TDataPropForm* form = DataPropForm();
        if (!form || !form->isVisible() || form->OwnerWindow() != this)
            return;
    }
    ShowDataProperties(this, windowTitle(), m_kind == ListKind ? TabSource : TabSource, 3, Page,
                       DefaultColumnList ? *DefaultColumnList : QStringList(),
                       m_kind == ListKind ? nullptr : Crosstab);
}

void TCrossTabForm::TitleChanged()
{
    TFilterTable* table = CurrentTable();
    if (!table)
        return;
    const QString text = TitlePanel->caption();
    if (table->GetTitle() != text) {
        table->SetTitle(text);
        table->TitleChanged = true;
        table->TitleSetByUser = true;
    }
    RenewCaption();
    SetButtons();
}

// ------------------------------------------------------------------------------- records

void TCrossTabForm::OpenCurrentRequest()
{
    const QString id = CurrentRowID();
    if (id.isEmpty() || !ShowWorkRequestHook || !IsLogTable(TabSource))
        return;
    ShowWorkRequestHook(id);
}

void TCrossTabForm::ShowRecordDetail(int Mode, bool All)
{
    if (!ShowRecordDetailHook)
        return;
    if (m_kind == CrosstabKind) {
        if (!All)
            return;
        if (Mode == 2) {
            // A crosstab is mailed as its own table.
            ShowRecordDetailHook(Crosstab, QString(), QStringLiteral("Default.htm"), Mode, 1, nullptr,
                                 Crosstab->GetTitle());
            return;
        }
        // The detail report of a crosstab lists its source's records.
        TFilterTable copy;
        copy.CopyFrom(TabSource);
        copy.SetSortOrFilter(TabSource->SortOrFilter());
        if (!OpenTableWithRepair(&copy))
            return;
        ApplyUserColumns(&copy);
        ShowRecordDetailHook(&copy, QString(), QString(), Mode, 1, nullptr, Crosstab->GetTitle());
        return;
    }
    if (!TabSource->Active())
        return;
    const QString id = All ? QString() : CurrentRowID();
    if (!All && id.isEmpty())
        return;
    QString title = All ? TabSource->TitleLines.join(QLatin1Char(' '))
                        : id + QStringLiteral("  ") + TabSource->Lookup(fn_ID, id.toInt(), fn_Title).toString();
    ShowRecordDetailHook(TabSource, id, QString(), Mode, 1,
                         All ? nullptr : std::function<void(TDataSet*)>(OpenRequestOfRecord), title);
}

// ------------------------------------------------------------------------------- cells

QString TCrossTabForm::BuildCellList(TFilterTable* Target)
{
    TCrosstabCell cell;
    cell.Column = Grid->CurrentCol();
    cell.ColumnCount = Grid->ColCount();
    const int row = Grid->CurrentRow();
    cell.RowLabel = Grid->GetCellText(0, row);
    cell.CellText = Grid->GetCellText(cell.Column, row);
    if (Crosstab->SummaryType == xtMin || Crosstab->SummaryType == xtMax)
        cell.StoredValue = StoredCellValue(Crosstab, cell.Column, cell.RowLabel,
                                           [this](TField* Field) { return Grid->FormatFieldText(Field); });
    return ::BuildCellList(Crosstab, cell, Target);
}

void TCrossTabForm::OpenCellList(TCrossTabForm* ListWindow)
{
    if (!ListWindow)
        return;
    if (!isEnabled() || !Crosstab->Active() || Grid->FilledRows() == 0) {
        if (!isEnabled())
            QApplication::beep();
        ListWindow->close();
        return;
    }
    TSpeedBtn* pressed = Button(QStringLiteral("CellListButton"));
    setEnabled(false);
    pressed->SetDown(true);
    TFinally done{[this, pressed] {
        pressed->SetDown(false);
        setEnabled(true);
    }};
    ListWindow->Grid->ClearGrid();
    ShowFormOnScreen(ListWindow);
    QString title;
    try {
        title = BuildCellList(ListWindow->TabSource);
    } catch (const Exception& e) {
        // A label that does not read as its field's kind: the program-wide handler shows
        // it, the button and the window are restored on the way out.
        ListWindow->close();
        HandleApplicationException(e);
        return;
    }
    ListWindow->SaveDialog->FileName.clear();
    ListWindow->OpenFileName.clear();
    ListWindow->TitlePanel->setCaption(title);
    ListWindow->TabSource->SetTitle(title);
    ListWindow->SetButtons();
    ListWindow->m_services->ClearTargetDateCache();
    ListWindow->TabSource->SetReadOnly(true);
    ListWindow->TabSource->SetSortOrFilter(ListWindow->TabSource->Filters->Count() > 0);
    ListWindow->DataCross->SetDataSet(ListWindow->TabSource);
    ListWindow->DisplayGrid();
    ListWindow->ApplyUserColumns(ListWindow->TabSource);
    ListWindow->TakeProgramLayout(ListWindow->TabSource);
    ListWindow->Grid->SetDatasource(ListWindow->DataCross);
    ListWindow->TabSource->SetViewChanged(false);
    ListWindow->DisplayGrid();
}

void TCrossTabForm::ViewCellDetail()
{
    if (!Crosstab->Active() || Grid->FilledRows() == 0 || !ShowRecordDetailHook)
        return;
    TSpeedBtn* pressed = Button(QStringLiteral("DetailButton"));
    pressed->SetDown(true);
    TWaitCursor wait;
    TFinally done{[pressed] { pressed->SetDown(false); }};
    TFilterTable cells(this);
    QString title;
    try {
        title = BuildCellList(&cells);
    } catch (const Exception& e) {
        HandleApplicationException(e);
        return;
    }
    cells.SetSortOrFilter(cells.Filters->Count() > 0);
    if (!OpenTableWithRepair(&cells))
        return;
    TakeProgramLayout(&cells);
    ApplyUserColumns(&cells);
    ShowRecordDetailHook(&cells, QString(), QString(), 0, 1, nullptr, title);
}

// ------------------------------------------------------------------------------- files

bool TCrossTabForm::LoadViewFile(const QString& Path)
{
    SaveDialog->FileName = Path;
    OpenFileName = Path;
    TFilterTable* table = CurrentTable();
    TIniMemo ini(Path);
    if (m_kind == CrosstabKind) {
        Crosstab->Close();
        if (Crosstab->DatabaseName().isEmpty())
            Crosstab->SetDatabaseName(Session().PrivateDir());
        if (!isVisible())
            ShowFormOnScreen(this);
        bool loaded = false;
        try {
            loaded = Crosstab->LoadFromIni(&ini, ChangePollTable);
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Crosstab"), e);
        }
        if (!loaded) {
            MessageBoxDlg(QStringLiteral("Cannot Open File"),
                          QStringLiteral("Corrupt Crosstab File. \r\r\r") + Path, mtError, mbOK);
            return false;
        }
        SetCrosstabViewIniOptions(Crosstab);
        DataCross->SetDataSet(Crosstab);
        Grid->SetDatasource(DataCross);
    } else {
        FromFile = true;
        TabSource->LoadFromIni(&ini, QString(), ChangePollTable, TFilterTable::vlmFieldList);
        TabSource->IniOptions = 0;
    }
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

TListViewForm* CreateListViewForm()
{
    TWaitCursor wait;
    return new TListViewForm;
}

TCrossTabForm* CreateCrossTabForm()
{
    TWaitCursor wait;
    return new TCrossTabForm;
}

QWidget* OpenViewFilePath(const QString& Path)
{
    QWidget* window = nullptr;
    switch (ViewFileKindOf(Path)) {
    case vfReport:
        // The report window takes the file as it is; nothing else of this routine applies.
        return OpenReportFileHook ? OpenReportFileHook(Path) : nullptr;
    case vfChart:
        window = OpenChartFileHook ? OpenChartFileHook(Path) : nullptr;
        if (!window)
            return nullptr;
        break;
    case vfCrosstab: {
        TCrossTabForm* form = CreateCrossTabForm();
        if (!form->LoadViewFile(Path)) {
            form->close();
            return nullptr;
        }
        window = form;
        break;
    }
    default: {
        TListViewForm* form = CreateListViewForm();
        QPointer<TListViewForm> guard(form);
        try {
            if (!form->LoadViewFile(Path)) {
                form->close();
                return nullptr;
            }
        } catch (...) {
            if (guard)
                guard->close();
            throw;
        }
        window = form;
        break;
    }
    }
    UpdateWindowMenu(window);
    return window;
}

void OpenViewFile(QWidget* Button, int Kind)
{
    auto* pressed = qobject_cast<TSpeedBtn*>(Button);
    if (pressed)
        pressed->SetDown(true);
    // The kind's own filter comes first, so the dialog starts on it.
    QStringList parts = ViewFileFilter.split(QLatin1Char('|'));
    const int kind = std::clamp(Kind, 0, 3);
    QStringList ordered = {parts[kind * 2], parts[kind * 2 + 1]};
    for (int i = 0; i < 4; ++i)
        if (i != kind)
            ordered << parts[i * 2] << parts[i * 2 + 1];
    const QString path = PromptOpenFileName(QApplication::activeWindow(), QStringLiteral("Open"), QString(),
                                            TZorvSavedlg::QtFilter(ordered.join(QLatin1Char('|'))));
    if (pressed)
        pressed->SetDown(false);
    if (path.isEmpty())
        return;
    try {
        OpenViewFilePath(path);
    } catch (const Exception& e) {
        // "Unable to read table information: ..." of a list file.
        HandleApplicationException(e);
    }
}

bool CrosstabSummaryTable(TFilterTable* Table, TFilterTable*& Source, int& Total)
{
    auto* crosstab = dynamic_cast<TCrosstab*>(Table);
    if (!crosstab)
        return false;
    Source = crosstab->SourceDataSet();
    Total = crosstab->CountedRecords;
    return true;
}
