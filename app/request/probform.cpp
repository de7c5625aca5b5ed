/*
 * Builds the work-request window and keeps it in step with one request at a time. The constructor
 * makes menus, toolbar and body first, then FormCreate opens the tables, applies the form
 * definition and rules, and moves to the first request. From then on DataLog reports record moves
 * to DataLogDataChange, which calls RefreshDisplay, and that passes the change on to the detail
 * objects in m_details, the status marks and the caption. Two flags guard these paths:
 * m_initialised holds the handlers back until the set-up is done, m_destroying stops them while
 * the window goes. ShowWorkRequest opens the shared window ProbForm or reuses it.
 */
#include "app/request/probform.h"

#include "admin/rulesform.h"

#include "app/request/requestdetails.h"
#include "app/request/requestsearch.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/commandicons.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
// The tab sheets use their grid in inline code.
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "controls/data/windowrulelink.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/calendarform.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/runtimemenus.h"
#include "controls/shell/buttonsetup.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/statusbarsetup.h"
#include "services/windowservices.h"
#include "controls/shell/programwindows.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/msgdlgtypes.h"
#include "platform/ui/screencursor.h"
#include "controls/combos/custominccombo.h"
#include "services/formdefs.h"
#include "services/requestformfields.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "controls/window/menubar.h"
#include "controls/shell/commandbuttons.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

// The window that ShowWorkRequest reuses. The first window constructed while this is null takes
// the place, and its destructor clears it again; as a guarded pointer it also turns null by itself
// when the window is deleted.
QPointer<TProbForm> ProbForm;

// FormCreate reads zoom, bold font and layout from this section and FormDestroy writes them back
// to it. A different name here would leave what users have stored unread.
const QString TProbForm::LayoutSection = QStringLiteral("DetailView");

namespace {

// The ID asked for when the window is created.
int RequestedID = 0;

// The status bar's marks: flag, clock, discussion.
QPixmap MarkPicture(int Kind)
{
    // The picture starts out transparent so that the status bar shows through around the mark.
    // FormCreate asks for kinds 0, 1 and 2 and puts each into the status panel of the same number,
    // so the order of the cases must match the panel numbers used by ShowFlags, ShowOverdueState
    // and ShowDiscussState.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case 0:
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(3, 1), QPointF(3, 15));
        painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(4, 1, 10, 7));
        break;
    case 1:
        painter.setPen(QPen(QColor(0xb7, 0x1c, 0x1c), 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawLine(QPointF(8, 8), QPointF(8, 4));
        painter.drawLine(QPointF(8, 8), QPointF(11, 8));
        break;
    default:
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(1, 3, 14, 9));
        break;
    }
    return p;
}

} // namespace

// ------------------------------------------------------------------------------- frame

// Sees the keys of the window's focused control before the control and the shortcuts do.
class TRefusedKeyWatch : public QObject
{
public:
    // Installed on the application because Qt runs application filters before those of the
    // receiving object. The form is the parent, so the watch needs no pointer of its own: it goes
    // with the window, and Qt drops the filter with it.
    explicit TRefusedKeyWatch(TProbForm* Form) : QObject(Form), m_form(Form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // An ignored key press travels on to the parent widgets and passes this filter again for
        // each of them. The comparison with the focused widget lets one key count once; it also
        // makes the cast to QWidget valid.
        if (Event->type() == QEvent::KeyPress && Watched == QApplication::focusWidget()
            && static_cast<QWidget*>(Watched)->window() == m_form)
            m_form->RefuseEditKey(static_cast<QWidget*>(Watched), static_cast<QKeyEvent*>(Event));
        // The key goes on in any case. RefuseEditKey merely tells the user why nothing happens; it
        // is the read-only control that refuses the text.
        return false;
    }

private:
    TProbForm* m_form;
};

// StartID is the request to show, or -1 for a new one; an ID that is not found ends on the last
// request. The three Build steps must come first, since FormCreate sets up widgets, actions and
// tables they have made. While the application is closing down the window stays an empty shell,
// without open tables.
TProbForm::TProbForm(int StartID, QWidget* Owner) : TZorvForm(Owner)
{
    setObjectName(QStringLiteral("ProbForm"));
    // Closing the window just hides it. ShowWorkRequest depends on this: it finds ProbForm still
    // alive, with its tables open, and shows it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!ProbForm)
        ProbForm = this;
    RegisterWindow(this, TWindowKind::Request);
    BuildMenus();
    BuildToolbar();
    BuildBody();
    ConnectCommands();
    if (!QCoreApplication::closingDown())
        FormCreate(StartID);
}

// The order matters. The handlers are taken off first, then an open save is rolled back, and the
// layout is stored while the actions and m_shownID it reads still exist. The details are destroyed
// in the body, before Qt deletes the child widgets and tables they work on.
TProbForm::~TProbForm()
{
    m_destroying = true;
    // The data sources and tables go with the window's children: no handler of the
    // window may run while they do.
    DataLog->OnStateChange = nullptr;
    DataLog->OnDataChange = nullptr;
    TabLog->AfterCancel = nullptr;
    // A save left open goes back; the save takes its post events with it.
    m_save.reset();
    // The shared rules of the table forget this window's controls.
    DetachRuleForm(Rules, m_ruleLink.get());
    FormDestroy();
    m_details.clear();
    if (ProbForm == this)
        ProbForm = nullptr;
}

TSpeedBtn* TProbForm::Button(TCommandId Id) const
{
    return CommandButton(this, Id);
}

void TProbForm::ShowEditButtons()
{
    SetEditButtons(TabLog, Button(TCommandId::NewRequest), Button(TCommandId::EditRecord),
                   Button(TCommandId::SaveRecord));
}

// Looks among the items made by the menu builder first and then among the window's child actions
// by object name. The result is null for an unknown name, so a caller that is not sure of the name
// must test it.
QAction* TProbForm::Item(const QString& Name) const
{
    if (QAction* a = m_items.value(Name))
        return a;
    return findChild<QAction*>(Name);
}

QMenu* TProbForm::Menu(const QString& Name) const
{
    return m_menus.value(Name);
}

void TProbForm::AddDetail(std::unique_ptr<TProbFormDetail> Detail)
{
    m_details.push_back(std::move(Detail));
}

// True from the insert until the new request is posted or cancelled. The test for null allows a
// call before BuildBody has made the table.
bool TProbForm::IsNewRequest() const
{
    return TabLog && TabLog->State() == dsInsert;
}

void TProbForm::BuildMenus()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu);

    // The builder enters what it makes in m_items and m_menus under the object name. Item and Menu
    // find them there later, so these names are keys in the code and not just labels.
    TMenuBarBuilder mb(MainMenu, &m_items, &m_menus);

    using C = TCommandId;
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    QMenu* fileNew = mb.SubMenu(file, QStringLiteral("New1"), QStringLiteral("&New"));
    // A new request is Insert in this window, beside the related requests' Insert keys, and
    // Ctrl+N as everywhere else in the program.
    NewCommandAction(this, C::NewRequest, fileNew, QStringLiteral("New Work &Request"))
        ->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    for (C id : {C::NewPeer, C::NewChild, C::NewParent})
        NewCommandAction(this, id, fileNew);
    // The action is made and then hidden, so that a lookup by its command still finds one.
    // DuplicateAsParent below is handled the same way.
    CommandAction(this, C::NewParent)->setVisible(false);
    QMenu* dup = mb.SubMenu(file, QStringLiteral("Duplicate1"), QStringLiteral("Dupl&icate"));
    for (C id : {C::DuplicateRequest, C::DuplicateAsPeer, C::DuplicateAsChild, C::DuplicateAsParent})
        NewCommandAction(this, id, dup);
    CommandAction(this, C::DuplicateAsParent)->setVisible(false);
    NewCommandAction(this, C::Detail, file);
    file->addSeparator();
    for (C id : {C::EditRecord, C::SaveRecord, C::CancelEdit, C::DeleteRecord})
        NewCommandAction(this, id, file);
    file->addSeparator();
    NewCommandAction(this, C::Print, file);
    m_sendTo = mb.SubMenu(file, QStringLiteral("SendTo1"), QStringLiteral("Sen&d To"));
    for (C id : {C::SendToApplication, C::SendToClipboard, C::SendToFile, C::Mail})
        NewCommandAction(this, id, m_sendTo);
    file->addSeparator();
    // Log In has no key in this window.
    NewCommandAction(this, C::LogIn, file)->setShortcut(QKeySequence());
    NewCommandAction(this, C::CloseWindow, file)->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* edit = mb.Menu(QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    NewCommandAction(this, TCommandId::Undo, edit);
    edit->addSeparator();
    for (TCommandId id : {TCommandId::Cut, TCommandId::Copy, TCommandId::Paste})
        NewCommandAction(this, id, edit);
    NewCommandAction(this, TCommandId::SelectAll, edit, QStringLiteral("Select A&ll"));
    edit->addSeparator();
    for (C id : {C::Find, C::Replace, C::FindNext, C::FindPrior})
        NewCommandAction(this, id, edit);

    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    mb.Item(view, QStringLiteral("ToolBar1"), QStringLiteral("&Toolbar"))->setCheckable(true);
    mb.Item(view, QStringLiteral("StatusBar1"), QStringLiteral("Status &Bar"))->setCheckable(true);
    Item(QStringLiteral("ToolBar1"))->setChecked(true);
    Item(QStringLiteral("StatusBar1"))->setChecked(true);
    QMenu* zoom = mb.SubMenu(view, QStringLiteral("Zoom1"), QStringLiteral("&Zoom"));
    for (C id : {C::Zoom100Percent, C::Zoom125Percent, C::Zoom150Percent, C::Zoom175Percent}) {
        QAction* a = NewCommandAction(this, id, zoom);
        a->setCheckable(true);
        // The zoom items check as one radio group: the items of their menu.
        a->setParent(zoom);
    }
    CommandAction(this, C::Zoom100Percent)->setChecked(true);
    view->addSeparator();
    NewCommandAction(this, C::Refresh, view, QString(), TItemHint::None);

    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    NewCommandAction(this, C::BoldFont, format)->setCheckable(true);

    QMenu* record = mb.Menu(QStringLiteral("Record1"), QStringLiteral("&Record"));
    NewCommandAction(this, C::Goto, record);
    record->addSeparator();
    for (C id : {C::First, C::Prior, C::Next, C::Last})
        NewCommandAction(this, id, record);

    QMenu* tools = mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    // The request's tools carry no hints in this window.
    for (C id : {C::Discuss, C::Flags})
        NewCommandAction(this, id, tools, QString(), TItemHint::None);
    tools->addSeparator();
    for (C id : {C::ProjectTree, C::ChangeHistory})
        NewCommandAction(this, id, tools, QString(), TItemHint::None);
    tools->addSeparator();

    mb.Menu(QStringLiteral("Admin1"), QStringLiteral("&Admin"));
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));
    QMenu* help = mb.Menu(QStringLiteral("Help1"), QStringLiteral("&Help"));
    NewCommandAction(this, C::UsageNotes, help);
    help->addSeparator();
}

void TProbForm::BuildToolbar()
{
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanelWidget->SetOptions(BottomBevel | ShiftButtons);
    // The tool buttons stand for the window's commands and are views of their items, but
    // the edit and find buttons: they work on the record's edit state and the search, their
    // items on the focused control (the Edit menu), so each keeps its own state and a click
    // runs the item while it is on.
    using C = TCommandId;
    using V = TButtonView;
    const QList<TSpeedBtn*> row = AddCommandButtons(this, ToolPanelWidget,
                                                    {
                                                        {C::NewRequest, "Newbutton", "New"},
                                                        {C::EditRecord, "EditButton", "Edit"},
                                                        {C::SaveRecord, "SaveButton", "Save"},
                                                        {C::CancelEdit, "CancelButton", "Cancel"},
                                                        {C::Print, "PrintButton", "Print", true},
                                                        {C::Mail, "MailButton", "Mail"},
                                                        {C::Detail, "DetailButton", "Detail"},
                                                        {C::Cut, "CutButton", "Cut", true, V::Click},
                                                        {C::Copy, "CopyButton", "Copy", false, V::Click},
                                                        {C::Paste, "pasteButton", "Paste", false, V::Click},
                                                        {C::Find, "FindButton", "Find", true, V::Click},
                                                        {C::FindNext, "FindNextButton", "Next", false, V::Click},
                                                        {C::FindPrior, "FindPriorButton", "Prior", false, V::Click},
                                                        {C::First, "btnFirst", "", true},
                                                        {C::Prior, "BtnPrior", ""},
                                                        {C::Next, "BtnNext", ""},
                                                        {C::Last, "BtnLast", ""},
                                                        {C::Discuss, "DiscussBtn", "Discuss", true},
                                                        {C::Flags, "FlagButton", "Flag"},
                                                        {C::ProjectTree, "TreeButton", "Tree"},
                                                        {C::ChangeHistory, "ChangeButton", "History"},
                                                    });
    // The right edge of the last tool button. The go-to box is placed 12 pixels to the right of
    // it, so the row of buttons has to be complete before this is read.
    const int left = row.last()->x() + row.last()->width();
    // New, Edit and Save show the record's state as one group.
    for (C id : {C::NewRequest, C::EditRecord, C::SaveRecord}) {
        Button(id)->SetGroupIndex(1);
        Button(id)->SetAllowAllUp(true);
    }
    // The go-to box at the right of the tool bar.
    GotoPanel = new QWidget(ToolPanelWidget);
    GotoPanel->setObjectName(QStringLiteral("GotoPanel"));
    auto* gotoLayout = new QHBoxLayout(GotoPanel);
    gotoLayout->setContentsMargins(0, 0, 0, 0);
    gotoLayout->setSpacing(3);
    auto* gotoLabel = new QLabel(QStringLiteral("ID:"), GotoPanel);
    GotoID = new QLineEdit(GotoPanel);
    GotoID->setObjectName(QStringLiteral("GotoID"));
    // The pattern accepts digits and blanks, empty text included, and sets no limit to the length.
    // Whoever reads the box must therefore still deal with empty text and with a number too large
    // for an int.
    GotoID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), GotoID));
    QFont small = GotoID->font();
    small.setPointSize(7);
    GotoID->setFont(small);
    // Room for seven digits in the small font plus 10 pixels for frame and margins. The font must
    // be set before, as the measure is taken from it.
    GotoID->setFixedWidth(QFontMetrics(small).horizontalAdvance(QStringLiteral("0999999")) + 10);
    gotoLayout->addWidget(gotoLabel);
    gotoLayout->addWidget(GotoID);
    GotoPanel->adjustSize();
    GotoPanel->move(left + 12, 6);
    static_cast<QVBoxLayout*>(layout())->addWidget(ToolPanelWidget);
}

void TProbForm::BuildBody()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientPanel"));
    static_cast<QVBoxLayout*>(layout())->addWidget(client, 1);

    HeaderPanel = new QWidget(client);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    log_ID = new TVeskDBEdit(HeaderPanel);
    log_ID->setObjectName(QStringLiteral("log_ID"));
    Log_TITLE = new TVeskDBEdit(HeaderPanel);
    Log_TITLE->setObjectName(QStringLiteral("Log_TITLE"));
    Log_PRIORITY = new TVeskDBComboEdit(HeaderPanel);
    Log_PRIORITY->setObjectName(QStringLiteral("Log_PRIORITY"));
    Log_Days_Open = new TVeskDBEdit(HeaderPanel);
    Log_Days_Open->setObjectName(QStringLiteral("Log_Days_Open"));
    Log_Days_Open->setAlignment(Qt::AlignCenter);
    // Tab passes these two fields by, as they take the focus by mouse click alone. For the ID even
    // that does not last: eventFilter hands the focus on to the title.
    for (QLineEdit* e : {static_cast<QLineEdit*>(log_ID), static_cast<QLineEdit*>(Log_Days_Open)})
        e->setFocusPolicy(Qt::ClickFocus);
    log_ID->installEventFilter(this);
    Log_Days_Open->installEventFilter(this);
    DateInfoBtn = new TSpeedBtn(Log_Days_Open);
    DateInfoBtn->setObjectName(QStringLiteral("DateInfoBtn"));
    DateInfoBtn->SetGlyphSource([](int& Count) { return ThemeGlyphs(QStringLiteral("view-calendar-day"), Count, 14); });
    DateInfoBtn->setFocusPolicy(Qt::NoFocus);
    DateInfoBtn->setCursor(Qt::ArrowCursor);
    DateInfoBtn->setToolTip(QStringLiteral("Date Information"));
    DateInfoBtn->resize(18, 20);
    // Shown now, so that the field's text keeps clear of it from the first layout on.
    DateInfoBtn->show();

    auto* topBevel = new QFrame(client);
    topBevel->setObjectName(QStringLiteral("TopBevel"));
    topBevel->setFrameShape(QFrame::HLine);
    topBevel->setFrameShadow(QFrame::Sunken);

    FormPanel = new TZorvFormPanel(client);
    FormPanel->setObjectName(QStringLiteral("FormPanel"));

    Notebook = new QTabWidget(client);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto page = [this](const char* Name, const QString& Caption) {
        auto* p = new QWidget(Notebook);
        p->setObjectName(QLatin1String(Name));
        Notebook->addTab(p, Caption);
        return p;
    };
    NotesPage = page("NotesPage", QStringLiteral("Notes"));
    RelatedPage = page("RelatedPage", QStringLiteral("Related"));
    AttachPage = page("AttachPage", QStringLiteral("Attachments"));

    StatusPanel = new TZorvStatus(this);
    // Owned by the window through its parent, so the pointer is not kept. It is made after
    // StatusPanel because a refused key writes its message there.
    new TRefusedKeyWatch(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setMinimumHeight(std::max(22, QFontMetrics(StatusPanel->font()).height() + 6));
    static_cast<QVBoxLayout*>(layout())->addWidget(StatusPanel);

    DataLog = new TDataSource(this);
    DataLog->setObjectName(QStringLiteral("DataLog"));
    Datacomments = new TDataSource(this);
    Datacomments->setObjectName(QStringLiteral("Datacomments"));
    AttachSource = new TDataSource(this);
    AttachSource->setObjectName(QStringLiteral("AttachSource"));
    // Touching an attachment control must not open an edit by itself. DataLog and Datacomments get
    // the opposite setting at the end of FormCreate.
    AttachSource->SetAutoEdit(false);
    TabLog = new TFilterTable(this);
    TabLog->setObjectName(QStringLiteral("TabLog"));
    TabComments = new TFilterTable(this);
    TabComments->setObjectName(QStringLiteral("TabComments"));
    TabAttach = new TFilterTable(this);
    TabAttach->setObjectName(QStringLiteral("TabAttach"));
    TabSearch = new TTable(this);
    TabSearch->setObjectName(QStringLiteral("TabSearch"));
    DataLog->SetDataSet(TabLog);
    // The source stays off while the tables are opened and the controls are connected, so that no
    // control follows a record too early. FormCreate turns it on just before the form definition
    // is applied.
    DataLog->SetEnabled(false);
    Datacomments->SetDataSet(TabComments);
    AttachSource->SetDataSet(TabAttach);

    FormPanel->Datasource = DataLog;
    // The panel asks back for the control of each field it lays out. CreateFieldControl makes it,
    // since the choice depends on the rules and on buttons that belong to this window, which the
    // panel does not know.
    FormPanel->OnCreateField = [this](TField* Field, QWidget*& Control, TVeskLabel*) {
        CreateFieldControl(Field, Control);
    };
    FormPanel->AfterLoadForm = [this](TZorvFormPanel*) { FormPanelAfterLoadForm(); };
    FormPanel->BeforeClearForm = [this](TZorvFormPanel*) { FormPanelBeforeClearForm(); };
}

void TProbForm::SetHints()
{
    static const QList<QPair<const char*, const char*>> hints = {
        {"File1", "Create, edit, save, send, log in, or close Work Request"},
        {"Admin1", "Set up field values, field rules, and register users."},
        {"Help1", "Displays Usage Notes or information about Vesk"},
        {"GotoID", "Enter ID|Type Work Request ID and press enter"},
    };
    // A hint has two parts divided by a bar: the short text for the tip, then the long one for the
    // status bar. "Edit|Edits the Work Request" gives the tip "Edit". The actions take the whole
    // text, and the last loop of this method cuts it down for the record buttons' own tips.
    for (const auto& h : hints)
        SetComponentHint(this, QLatin1String(h.first), QLatin1String(h.second), 0);
    static const QList<QPair<TCommandId, const char*>> commandHints = {
        {TCommandId::DeleteRecord, "Delete Work Request|Permanently deletes the Work Request (Restricted to System Users)"},
        {TCommandId::NewRequest, "New Work Request|Creates a new Work Request"},
        {TCommandId::EditRecord, "Edit|Edits the Work Request"},
        {TCommandId::SaveRecord, "Save|Saves the Work Request"},
        {TCommandId::CancelEdit, "Cancel|Cancels the changes to the Work Request"},
        {TCommandId::Print, "Print|Prints the Work Request"},
        {TCommandId::Detail, "View Detail|Shows the Work Request in detail"},
        {TCommandId::LogIn, "Log in as another user"},
        {TCommandId::CloseWindow, "Closes the Work Request window"},
    };
    for (const auto& [id, hint] : commandHints)
        if (QAction* a = CommandAction(this, id)) {
            a->setStatusTip(QLatin1String(hint));
            a->setToolTip(QLatin1String(hint));
        }
    // The record buttons' tips are their items' short hints.
    for (TCommandId id : {TCommandId::NewRequest, TCommandId::EditRecord, TCommandId::SaveRecord, TCommandId::CancelEdit,
                          TCommandId::Print, TCommandId::Detail})
        Button(id)->setToolTip(GetShortHint(CommandAction(this, id)->statusTip()));
}

// ------------------------------------------------------------------------------ creation

void TProbForm::FormCreate(int StartID)
{
    // 1.-3. Colours, hints, the common data-window set-up on the title.
    SetSystemColors();
    SetHints();
    // When the common set-up or, further down, the opening of the request table fails, the method
    // returns with m_initialised still false. The record handlers test that flag and so leave the
    // half-made window alone.
    if (!InitDataWindow(this, Log_TITLE)) {
        HaltUnlessTerminating();
        return;
    }
    // The window runs the shared Admin menu's Rules item, which carries no hint here.
    if (QAction* rules = CommandAction(this, TCommandId::Rules)) {
        rules->setStatusTip(QString());
        rules->setToolTip(QString());
        UpdateCommandStates(this, {TCommandId::Rules});
        m_adminTableProps = AddTablePropertiesItem(AddAttachPathsItem(AddCustomizeFormItem(rules)));
        m_adminTableProps->setObjectName(QStringLiteral("TableProperties1"));
    }
    SetupEditPopup();

    // 4. Registry: zoom, bold font, layout.
    RestoreZoomScale(this, LayoutSection);
    if (LayoutIni)
        CommandAction(this, TCommandId::BoldFont)
            ->setChecked(LayoutIni->ReadBool(LayoutSection, QStringLiteral("BoldFont"), false));
    // The size for a first start. It has to be set before the stored layout is restored, or it
    // would overwrite the size the user left.
    resize(760, 600);
    RestoreFormLayout(this, LayoutIni, LayoutSection, true);
    SetupDateButtons();
    SetupStatusBar(StatusPanel);

    // 5. The default layout; the status marks.
    StatusPanel->SetOptions(ShowAuxPanel1 | ShowAuxPanel2 | ShowAuxPanel3);
    // Each status panel gets an image list of its own holding one mark: panel 0 the flag, panel 1
    // the clock, panel 2 the discussion. ShowPanelImage then turns the mark of a panel on or off
    // by the same number.
    for (int k = 0; k < 3; ++k) {
        auto* marks = new TImageList(this, 16, 16);
        marks->Add(MarkPicture(k));
        StatusPanel->SetPanelImages(k, marks);
    }

    // 6. Busy, caption, status.
    SetBusyDisabled(this, true);
    setWindowTitle(QStringLiteral("Work Request"));
    StatusPanel->SetMessage(QStringLiteral("Loading the Work Request..."));
    m_mailEnabled = StartupValues.MailEnabled;
    UpdateCommandStates(this, {TCommandId::Mail});

    // 7. Tables and the services object.
    TRules* rules = nullptr;
    // The table needs its name before the rules are asked for, because GetRules is given the table
    // itself. Without a rule control the rules stay null, which is why the uses of Rules in this
    // window test it first.
    TabLog->SetTableName(tnLog);
    TabLog->SetDatabaseName(DataDatabaseName);
    DataSet = TabLog;
    LinkedTable = TabLog;
    if (TRuleControl* ruleControl = ProgramRuleControl())
        rules = ruleControl->GetRules(TabLog);
    Rules = rules;
    m_services = new TMyAppUtils(this, rules, ProgramPermission, QString());
    m_services->CurrentUserSource = &loginInformation.LoginID;
    RegisterWindowServices(this, m_services);
    m_services->OnSetFields = [this](TDataSet*) { TabLogSetFields(); };
    CreateSave();
    TabLog->SetUseOrigValues(true);
    // The services prepare the table before it opens, and calculated fields are switched off so
    // that the opening does not compute them row by row. FormCreate switches them on again once
    // the request and notes tables have been opened.
    TabLog->BeforeOpen = [this](TDataSet* d) {
        m_services->PrepareDataSet(d);
        d->SetAutoCalcFields(false);
    };
    TabLog->AfterOpen = [this](TDataSet*) { TabLogAfterOpen(); };
    TabSearch->SetTableName(tnLog);
    TabSearch->SetDatabaseName(DataDatabaseName);
    TabComments->SetTableName(tnLogCmt);
    TabComments->SetDatabaseName(DataDatabaseName);
    TabComments->SetMasterSource(DataLog);
    TabComments->SetMasterFields(fn_ID);
    // The linking field leads the index, so the notes of one request stand together, ordered among
    // themselves by note ID. Changing this order changes the order in which a walk through the
    // table meets the notes.
    TabComments->SetIndexFieldNames(fn_ID + QStringLiteral(";") + fn_Comment_ID);
    if (WorkData)
        WorkData->HookChildTable(TabComments);
    TabAttach->SetTableName(tnLogAtt);
    TabAttach->SetDatabaseName(DataDatabaseName);
    TabAttach->SetMasterSource(DataLog);
    TabAttach->SetMasterFields(fn_ID);
    if (WorkData)
        WorkData->HookChildTable(TabAttach);
    InstallTableHandlers();

    // 8. The title and priority controls; the Admin menu.
    log_ID->SetDataSource(DataLog);
    log_ID->SetDataField(fn_ID);
    Log_TITLE->SetDataSource(DataLog);
    Log_TITLE->SetDataField(fn_Title);
    Log_PRIORITY->SetDataSource(DataLog);
    Log_PRIORITY->SetDataField(fn_PRIORITY);
    if (TZorvLookupCache* cache = ZorvLookupCache())
        Log_PRIORITY->SetTableCache(cache->GetTableCache(tnPriority));
    Log_Days_Open->SetDataSource(DataLog);
    Log_Days_Open->SetDataField(fn_Days_Open);
    Log_PRIORITY->SetInfoButton(InfoBtn);

    // 10. Open: the notes table and Log.
    if (!OpenTableWithRepair(TabLog)) {
        HaltUnlessTerminating();
        return;
    }
    try {
        OpenTableWithRepair(TabComments);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Open Notes"), e);
    }
    TabLog->SetAutoCalcFields(true);

    // 9. The memo pages of Description and Resolution; the rest by the form.
    DescriptionSheet = new TVeskTabSheet(this, nullptr, 0, Notebook, fnDescription_Date_, fnDescription_Author_,
                                         fnDescription_, DataLog);
    DescriptionSheet->setObjectName(QStringLiteral("DescriptionSheet"));
    ResolutionSheet = new TVeskTabSheet(this, nullptr, 2, Notebook, fnResolution_Date_, fnResolution_Author_,
                                        fnResolution_, DataLog);
    ResolutionSheet->setObjectName(QStringLiteral("ResolutionSheet"));
    m_memoSheets << DescriptionSheet << ResolutionSheet;
    for (TVeskTabSheet* sheet : {DescriptionSheet, ResolutionSheet})
        Notebook->setTabText(Notebook->indexOf(sheet), sheet->Caption());
    // The details are called in the order they are added here. For the caption of a new request
    // this decides who wins, as GetWindowCaption takes the first pending caption that is not
    // empty.
    AddDetail(std::make_unique<TRequestDetails>(this));
    AddDetail(std::make_unique<TRequestSearch>(this));

    // 11.-12. Data sources, rules, the form, the first request.
    DataLog->SetAutoEdit(true);
    Datacomments->SetAutoEdit(true);
    m_ruleLink = std::make_unique<TWindowRuleLink>(this);
    // The window starts with the default definition, since no request is chosen yet.
    // TakeFormDefinition looks up the one for the request's type later, when ShowWorkRequest calls
    // it.
    m_formDef = FormDefs ? FormDefs->DefaultFormDef() : nullptr;
    DataLog->SetEnabled(true);
    ApplyFormDefinition(m_formDef);
    Datacomments->SetEnabled(true);
    // -1 asks for a new request. If that fails the error is traced and the window opens on the
    // record the table stands on. Any other number is searched for, and one that is not found,
    // such as the ID of a deleted request, leads to the last record.
    if (StartID == -1) {
        try {
            NewRecord();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("New Request"), e);
        }
    } else if (!TabLog->LocateID(StartID)) {
        TabLog->Last();
    }
    // Must be set before the refresh below: until then RefreshDisplay leaves out the shown ID, the
    // overdue and discussion marks, the person hints and the date hint.
    m_initialised = true;
    RefreshDisplay();
    Notebook->setCurrentIndex(0);
    LayoutWindow();
    for (auto& d : m_details)
        d->RememberLookupValues();
    SetBusyDisabled(this, false);
    StatusPanel->SetMessage(QString());
    m_shownID = log_ID->text();

    // 13.
    ApplyPermissionsAndRules();
    setAcceptDrops(true);
    // The page and data handlers are connected at the very end, so that building the tabs and
    // finding the first request does not run them. That is also why DataLogStateChange is called
    // once by hand afterwards.
    connect(Notebook, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    DataLog->OnStateChange = [this](TDataSource*) { DataLogStateChange(); };
    DataLog->OnDataChange = [this](TDataSource*, TField* Field) {
        // A null field means that the record as a whole changed, by a move or a refresh. Changes
        // of a single field are left out, or typing would start a refresh of the window.
        if (!Field)
            DataLogDataChange();
    };
    DataLogStateChange();
}

void TProbForm::FormDestroy()
{
    if (!LayoutIni)
        return;
    LayoutIni->WriteInteger(LayoutSection, QStringLiteral("ZoomScale"), ZoomPercent);
    LayoutIni->WriteBool(LayoutSection, QStringLiteral("BoldFont"), CommandAction(this, TCommandId::BoldFont)->isChecked());
    // m_shownID is empty while a new request is being entered. The number stored by an earlier
    // session is then kept and not replaced by nothing.
    if (!m_shownID.isEmpty())
        LayoutIni->WriteString(LayoutSection, QStringLiteral("LastProb"), m_shownID);
    SaveFormLayout(this, LayoutIni, LayoutSection, true);
}

void TProbForm::SetSystemColors()
{
    // The ID reads as a label: maroon on the button face.
    QPalette p = log_ID->palette();
    // The field's background takes the button colour so that the ID looks like a label. Maroon is
    // used just when the theme's text is pure black; under a theme with other text, a dark one for
    // example, the ID takes the theme's text colour to stay readable. changeEvent calls this again
    // when the palette changes.
    p.setColor(QPalette::Base, palette().color(QPalette::Button));
    p.setColor(QPalette::Text, palette().color(QPalette::WindowText) == Qt::black ? QColor(0x80, 0, 0)
                                                                                 : palette().color(QPalette::WindowText));
    log_ID->setPalette(p);
}

// Called back by the services object through OnSetFields. Fields missing from this database's
// table are skipped, so the list may name more than a given table has. The first field is centred
// as the ID; the window reads the request's number from Fields(0) throughout.
void TProbForm::TabLogSetFields()
{
    TDataSet* log = TabLog;
    if (TField* f = log->FindField(fn_Days_Open))
        f->SetAlignment(taCenter);
    if (log->FieldCount() > 0)
        log->Fields(0)->SetAlignment(taCenter);
    for (const QString& name : {fn_Days_Open, fn_Days_Overdue, fn_Discuss, fn_DISCUSS_BY, fn_Flag, fn_Flagged_By,
                                fn_OVERDUE})
        if (TField* f = log->FindField(name))
            f->SetVisible(true);
}

void TProbForm::TabLogAfterOpen()
{
    // The ID field comes first in the table. With the requirement lifted, an empty ID does not by
    // itself stop a new request from being posted.
    if (TabLog->FieldCount() > 0)
        TabLog->Fields(0)->SetRequired(false);
    // Showing everything has to come first: the steps after it hide the totals and then the fields
    // not in use, and this loop would bring them all back if it ran later.
    for (int i = 0; i < TabLog->FieldCount(); ++i)
        TabLog->Fields(i)->SetVisible(true);
    for (const QString& name : {fn_ROOT, fn_Children, fn_Tot_Est_Effort, fn_Tot_Act_Effort, fn_Tot_Rem_Effort,
                                fn_Rem_Effort})
        if (TField* f = TabLog->FindField(name))
            f->SetVisible(false);
    HideUnusedFields(TabLog, Rules);
}

// ------------------------------------------------------------------------------ the form

void TProbForm::TakeFormDefinition()
{
    // Chooses the definition for the current request's type without rebuilding anything; the
    // controls change when RebuildForm applies m_formDef. A table without a type field is looked
    // up under the empty type. The rules get the same definition, so that the two do not drift
    // apart.
    if (!FormDefs || !TabLog->Active())
        return;
    TField* type = TabLog->FindField(fn_Req_Type);
    m_formDef = FormDefs->GetFormDefForType(type ? type->AsString() : QString());
    if (Rules)
        Rules->FormDef = m_formDef;
}

void TProbForm::ApplyFormDefinition(TZorvFormDef* Def)
{
    // The order of the steps carries the method. The field list and column weights must be in the
    // panel before LoadForm, the tab sheets must exist before the rules are loaded, and the header
    // and window are laid out last, when the form's height is known. Without a definition the
    // panel keeps the field list it has.
    if (Def) {
        QStringList fields;
        for (const QString& column : Def->Columns)
            fields << column;
        FormPanel->SetCurrentFields(fields);
        FormPanel->Autosize = Def->Autosize;
        for (int i = 0; i < 4; ++i)
            FormPanel->SetColumnWeight(i, Def->GetColSize(i));
    }
    if (Rules)
        Rules->FormDef = Def;
    BuildTabSheets();
    if (Rules) {
        Rules->LoadRules(TabLog, m_ruleLink.get());
    }
    FormPanel->LoadForm();
    // The form panel's controls are made just now: they take their rules too (labels, hints,
    // access levels), and the required check finds them.
    if (Rules)
        Rules->ReapplyToForm(TabLog);
    // The panel may hold other weights after loading than it was given. They are written into the
    // definition object itself, so the next time it is applied the form starts from them.
    if (Def)
        for (int i = 0; i < 4; ++i)
            Def->SetColSize(i, FormPanel->GetColumnWeight(i));
    LayoutHeader();
    LayoutWindow();
    AttachEditPopups();
}

void TProbForm::RebuildForm()
{
    // What the focused control holds goes into the record, and the record stays as it is:
    // a new request stays unsaved and an edit stays open. A rebuild never saves a record
    // the user has not asked to save (the first show of a session rebuilds when another
    // session changed the form definitions).
    CommitActiveControl();
    setUpdatesEnabled(false);
    m_relayout = true;
    // The guard's destructor clears the flag and turns painting on again, also when a step below
    // throws. Without it a failed rebuild would leave the window frozen on the screen.
    struct TRelayout
    {
        TProbForm* Form;
        ~TRelayout()
        {
            Form->m_relayout = false;
            Form->setUpdatesEnabled(true);
        }
    } relayout{this};
    // ClearForm removes the field controls, and this pointer may stand on one of them. It is
    // cleared first so that nothing goes back to a control that no longer exists.
    LastActiveControl = nullptr;
    FormPanel->ClearForm();
    ApplyFormDefinition(m_formDef);
    HideUnusedFields(TabLog, Rules);
    UpdatePersonHints(this);
    for (auto& d : m_details)
        d->RefreshDisplay();
}

void TProbForm::BuildTabSheets()
{
    // Brings the notebook in line with the definition in three passes: pages no longer named are
    // deleted, missing ones are made, and the tabs are then put in order. Without a definition the
    // pages stay as they are.
    TZorvFormDef* def = m_formDef;
    if (!def)
        return;
    // Pages of user memos no longer in the form, and the Time page, go.
    for (int i = m_memoSheets.size() - 1; i >= 0; --i) {
        TVeskTabSheet* sheet = m_memoSheets.at(i);
        if (!sheet) {
            m_memoSheets.removeAt(i);
            continue;
        }
        // Both conditions are needed. A page whose field does not count as a user memo stays even
        // when the definition does not name it; a user memo goes when its name is missing from the
        // tabs, upper and lower case being the same.
        if (FormDefs && FormDefs->IsUserMemoField(sheet->MemoFieldName())
            && !def->Tabs.contains(sheet->MemoFieldName(), Qt::CaseInsensitive)) {
            m_memoSheets.removeAt(i);
            delete sheet;
        }
    }
    if (TimeSheet && !def->Tabs.contains(QStringLiteral("Time"), Qt::CaseInsensitive)) {
        delete TimeSheet;
        TimeSheet = nullptr;
    }
    for (int i = 0; i < def->Tabs.size(); ++i) {
        if (def->TabKinds.value(i) != TabKindTimeOrUserMemo)
            continue;
        const QString name = def->Tabs.at(i);
        if (name.compare(QStringLiteral("Time"), Qt::CaseInsensitive) == 0) {
            if (!TimeSheet) {
                // The grid's columns are time-record columns: their cells are read by name.
                TimeSheet = new TVeskTimeTabSheet(this, nullptr, Notebook->count(), Notebook,
                                                  fnStart_Time_ + QLatin1Char('\n') + fnPerson_ + QLatin1Char('\n')
                                                      + fnTime_ + QLatin1Char('\n') + fnDescription_);
                TimeSheet->setObjectName(QStringLiteral("TimeSheet"));
                TimeSheet->Recorder = m_services ? m_services->TimeRecorder() : nullptr;
                Notebook->setTabText(Notebook->indexOf(TimeSheet), QStringLiteral("Time"));
            }
            continue;
        }
        if (!FormDefs || !FormDefs->IsUserMemoField(name))
            continue;
        // Compared without regard to case, so a memo named twice in the definition, or already
        // open from the one before, gets a single page.
        bool exists = false;
        for (const QPointer<TVeskTabSheet>& s : m_memoSheets)
            exists = exists || (s && s->MemoFieldName().compare(name, Qt::CaseInsensitive) == 0);
        if (exists)
            continue;
        // The names of the date and author fields are built from the memo's own name. A memo field
        // "Memo1_" would be shown with "Memo1_Date_" and "Memo1_Author_", so a user memo needs
        // companion fields named in this way.
        auto* sheet = new TVeskTabSheet(this, nullptr, Notebook->count(), Notebook, name + QStringLiteral("Date_"),
                                        name + QStringLiteral("Author_"), name, DataLog);
        sheet->setObjectName(name + QStringLiteral("Sheet"));
        Notebook->setTabText(Notebook->indexOf(sheet), sheet->Caption());
        m_memoSheets << sheet;
    }
    // Every page named by the form takes its position.
    auto pageOf = [this](const QString& Name) -> QWidget* {
        // Translates a tab name of the definition into its page. The result is null for a name
        // that has no page, for example a user memo that was not made above, and the loop below
        // then leaves that position alone.
        if (Name.compare(QStringLiteral("Notes"), Qt::CaseInsensitive) == 0)
            return NotesPage;
        if (Name.compare(QStringLiteral("Related"), Qt::CaseInsensitive) == 0)
            return RelatedPage;
        if (Name.compare(QStringLiteral("Attach"), Qt::CaseInsensitive) == 0)
            return AttachPage;
        if (Name.compare(QStringLiteral("Time"), Qt::CaseInsensitive) == 0)
            return TimeSheet;
        for (const QPointer<TVeskTabSheet>& s : m_memoSheets)
            if (s && s->MemoFieldName().compare(Name, Qt::CaseInsensitive) == 0)
                return s;
        return nullptr;
    };
    for (int i = 0; i < def->Tabs.size(); ++i) {
        QWidget* page = pageOf(def->Tabs.at(i));
        const int from = page ? Notebook->indexOf(page) : -1;
        // Working from left to right, a tab fetched from further right shifts just the tabs from
        // position i on, so those placed before stay put. With Description, Notes in the notebook
        // and "Notes", "Description" in the definition, the first round moves tab 1 to 0 and the
        // second finds Description already at 1.
        if (from >= 0 && from != i && i < Notebook->count())
            Notebook->tabBar()->moveTab(from, i);
    }
}

void TProbForm::SetupDateButtons()
{
    // Docked in one field at a time; between fields they wait hidden in the window.
    const int width = 18;
    // Two buttons are needed because date edits and lookup combos can both take a calendar button:
    // CreateFieldControl gives this one to the edits and DateBitBtn to the combos. Both have to
    // exist before the form is loaded for the first time.
    DateButton = new TSpeedBtn(this);
    DateButton->setObjectName(QStringLiteral("DateButton"));
    int count = 1;
    DateButton->SetGlyph(ThemeGlyphs(QStringLiteral("view-calendar-month"), count, 14));
    DateButton->SetNumGlyphs(count);
    DateBitBtn = new QPushButton(this);
    DateBitBtn->setObjectName(QStringLiteral("DateBitBtn"));
    DateBitBtn->setIcon(ThemeIcon(QStringLiteral("view-calendar-month")));
    DateBitBtn->setIconSize(QSize(14, 14));
    DateBitBtn->setFlat(true);
    for (QWidget* button : {static_cast<QWidget*>(DateButton), static_cast<QWidget*>(DateBitBtn)}) {
        button->resize(width, 20);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->hide();
        SetupCalendarButton(button);
    }
}

void TProbForm::CreateFieldControl(TField* Field, QWidget*& Control)
{
    const QString name = Field->FieldName();
    // The kind of control is decided in a fixed order: a lookup table wins over the field's type,
    // then come the yes/no types as check boxes, and what is left becomes an edit. A date with a
    // lookup table therefore turns into a combo and not into a date edit.
    const QString lookup = Rules ? Rules->GetLookupTable(name) : QString();
    if (!lookup.isEmpty()) {
        auto* combo = new TVeskDBComboEdit(FormPanel);
        combo->setObjectName(QStringLiteral("Log_") + name);
        if (TZorvLookupCache* cache = ZorvLookupCache())
            combo->SetTableCache(cache->GetTableCache(lookup));
        combo->SetInfoButton(InfoBtn);
        // The next-action and target dates may be picked from the calendar though they
        // take their values from a lookup table.
        if (name.compare(fn_Nxt_Action, Qt::CaseInsensitive) == 0 || name.compare(fn_Target, Qt::CaseInsensitive) == 0)
            combo->SetExtraButton(DateBitBtn);
        Control = combo;
        return;
    }
    // The registered type from the schema decides about the check box, while the open field's data
    // type decides below about the calendar button. A number column registered as ftSmallint
    // becomes a check box here.
    const TFieldType type = RegisteredFieldType(tnLog, name);
    if (type == ftSmallint || type == ftBoolean) {
        auto* box = new TVeskDBCheckBox(FormPanel);
        box->setObjectName(QStringLiteral("Log_") + name);
        Control = box;
        return;
    }
    auto* edit = new TVeskDBEdit(FormPanel);
    edit->setObjectName(QStringLiteral("Log_") + name);
    if (Field->DataType() == ftDate || Field->DataType() == ftDateTime || Field->DataType() == ftTime) {
        // The filter lets a double-click open the calendar, see eventFilter. The button offers the
        // same by a single click.
        edit->installEventFilter(this);
        edit->SetExtraButton(DateButton);
    }
    Control = edit;
}

void TProbForm::FormPanelAfterLoadForm()
{
    // The next-action date gets its up-down at the right edge.
    if (auto* edit = qobject_cast<TVeskDBEdit*>(FormPanel->FindFieldControl(fn_Nxt_Action))) {
        // A spin box used merely as a pair of arrows. It rests at 0 and a click takes it to 1 or
        // -1; the handler puts it back to 0 and moves the date by IncDate or DecDate. It is a
        // child of the edit, so it is placed in the edit's coordinates.
        NextActionUpDown = new QSpinBox(edit);
        NextActionUpDown->setObjectName(QStringLiteral("NextActionUpDown"));
        NextActionUpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        NextActionUpDown->setRange(-1, 1);
        NextActionUpDown->setValue(0);
        NextActionUpDown->setWrapping(true);
        NextActionUpDown->setFixedWidth(16);
        NextActionUpDown->setGeometry(edit->width() - 16, 0, 16, edit->height());
        NextActionUpDown->setFocusPolicy(Qt::NoFocus);
        connect(NextActionUpDown, &QSpinBox::valueChanged, this, [this](int Value) {
            if (Value == 0)
                return;
            // Without the blocker, setting the value back to 0 would send the signal a second time
            // from inside the handler. The block lasts until the handler returns, so it also
            // covers the date step.
            const QSignalBlocker block(NextActionUpDown);
            NextActionUpDown->setValue(0);
            if (Value > 0)
                IncDate();
            else
                DecDate();
        });
        NextActionUpDown->show();
    }
    // The rules take the form's new field controls in (protection, colour, labels, hints).
    if (Rules)
        Rules->ReapplyToForm(TabLog);
    for (const QString& name : {fn_CO_OWNER, fn_OWNER, fn_CLOSED_BY, fn_AUTHOR, fn_Approve_By})
        if (QWidget* control = FormPanel->FindFieldControl(name))
            RegisterPersonHintControl(this, control, 0, nullptr);
    // The controls are new after each load and start in the normal font, so a bold setting has to
    // be put on them again here.
    if (CommandAction(this, TCommandId::BoldFont)->isChecked())
        for (QWidget* w : FormPanel->findChildren<QWidget*>()) {
            QFont f = w->font();
            f.setBold(true);
            w->setFont(f);
        }
    // Tab goes from the title and the priority through the fields in the order the panel made
    // them, then on to the pages (the fields come after the pages were made).
    QWidget* previous = Log_PRIORITY;
    QWidget::setTabOrder(Log_TITLE, Log_PRIORITY);
    for (QWidget* control : FormPanel->Controls()) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    QWidget::setTabOrder(previous, Notebook);
}

void TProbForm::FormPanelBeforeClearForm()
{
    // Deleted and set to null before the edit it sits in goes. LayoutWindow tests this pointer on
    // every resize and would otherwise work on a deleted widget.
    delete NextActionUpDown;
    NextActionUpDown = nullptr;
    // The info and calendar buttons are the window's: they leave the field columns before
    // they go.
    for (QWidget* button : {InfoBtn.data(), static_cast<QWidget*>(DateButton), static_cast<QWidget*>(DateBitBtn)})
        if (button && button->parentWidget() != this) {
            // Docking makes a button the child of a field control, and Qt deletes children with
            // their parent. Moving them back to the window lets the next form use the same
            // buttons; one that is already there is left as it is.
            button->hide();
            button->setParent(this);
        }
}

// ------------------------------------------------------------------------------ layout

void TProbForm::LayoutHeader()
{
    if (!HeaderPanel)
        return;
    // Widths are counted in the width of the letter H, so the header grows with the font. With H
    // at 10 pixels, a client of 800, the date button at 18 and the info button at 16, the day
    // count starts at 706, the priority is 90 wide at 596, and the title runs from 96 for 490
    // pixels.
    const QFontMetrics fm(log_ID->font());
    const int h = fm.horizontalAdvance(QLatin1Char('H'));
    const int rowHeight = std::max(fm.height() + 6, 20);
    const int width = HeaderPanel->parentWidget()->width();
    HeaderPanel->setGeometry(0, 0, width, rowHeight + 8);
    const int idWidth = h * 7;
    log_ID->setGeometry(16, 4, idWidth, rowHeight);
    // The number keeps six letters of room beside the date-details button docked inside.
    const int daysWidth = h * 6 + DateInfoBtn->width();
    Log_Days_Open->setGeometry(width - 16 - daysWidth, 4, daysWidth, rowHeight);
    const QRect inside = Log_Days_Open->contentsRect();
    DateInfoBtn->setGeometry(inside.right() + 1 - DateInfoBtn->width(), inside.top(), DateInfoBtn->width(), inside.height());
    const int priorityWidth = std::min(h * 9, std::max(h * 5, width / 6));
    // The gap right of the priority holds the info button of its value.
    const int infoGap = (InfoBtn ? InfoBtn->width() : 0) + 4;
    Log_PRIORITY->setGeometry(Log_Days_Open->x() - infoGap - priorityWidth, 4, priorityWidth, rowHeight);
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added before the gap of
    // 10.
    const int titleLeft = log_ID->geometry().right() + 1 + 10;
    Log_TITLE->setGeometry(titleLeft, 4, std::max(h * 8, Log_PRIORITY->x() - 10 - titleLeft), rowHeight);
    // Adds up the smallest widths and gaps of the row, with eight letters for the title and five
    // for the priority. Whoever changes a gap or width above must change it here as well, or the
    // fields may overlap in a narrow window.
    setMinimumWidth(16 + idWidth + 10 + h * 8 + 10 + h * 5 + infoGap + daysWidth + 16);
}

void TProbForm::LayoutWindow()
{
    QWidget* client = HeaderPanel ? HeaderPanel->parentWidget() : nullptr;
    // Resize events can arrive before BuildBody has made the header and while the window is being
    // destroyed; there is nothing to lay out in either case.
    if (!client || m_destroying)
        return;
    // Works from top to bottom, each part starting where the one above ends: header, line, form
    // panel, notebook. A change in the form's content height thus moves the notebook and also the
    // least height of the window.
    LayoutHeader();
    auto* bevel = client->findChild<QFrame*>(QStringLiteral("TopBevel"));
    const int top = HeaderPanel->geometry().bottom() + 1;
    if (bevel)
        bevel->setGeometry(0, top, client->width(), 2);
    const int formHeight = std::max(FormPanel->ContentBottom() + 8, 40);
    FormPanel->setGeometry(0, top + 2, client->width(), formHeight);
    FormPanel->ArrangeControls();
    if (NextActionUpDown && NextActionUpDown->parentWidget())
        NextActionUpDown->setGeometry(NextActionUpDown->parentWidget()->width() - 16, 0, 16,
                                      NextActionUpDown->parentWidget()->height());
    const int notebookTop = FormPanel->geometry().bottom() + 1 + 6;
    Notebook->setGeometry(16, notebookTop, std::max(0, client->width() - 32),
                          std::max(0, client->height() - notebookTop - 16));
    // The memo and Time pages fill the notebook, leaving room for their tool panel, whose
    // buttons grow with the zoom.
    const int toolRoom = int(std::lround(71 * ZoomPercent / 100.0));
    for (int i = 0; i < Notebook->count(); ++i)
        if (auto* sheet = qobject_cast<TVeskBaseTabSheet*>(Notebook->widget(i)); sheet && sheet->InnerPanel()) {
            // A page that has not been shown may not have its size yet. The current page's
            // rectangle is used for the others too, as the notebook gives its pages the same area.
            const QRect page = Notebook->currentWidget() ? Notebook->currentWidget()->rect() : sheet->rect();
            sheet->InnerPanel()->setGeometry(8, 8, std::max(0, page.width() - 20 - toolRoom), std::max(0, page.height() - 16));
        }
    // Menu, tool and status bars, from their own heights: while the window is restored and
    // laid out the client area may not have its height yet.
    int frame = MainMenu ? MainMenu->sizeHint().height() : 0;
    for (QWidget* bar : {static_cast<QWidget*>(ToolPanelWidget), static_cast<QWidget*>(StatusPanel)})
        if (bar && !bar->isHidden())
            frame += std::max(bar->height(), bar->minimumHeight());
    // The bars, what lies above the notebook, and 180 pixels for the notebook at 100 percent zoom:
    // 181 + 179 = 360, halved. At 150 percent this last part is 270. The cap of 700 keeps a long
    // form from forcing the window off a small screen.
    const int minHeight = frame + notebookTop + (181 + 179) * ZoomPercent / 100 / 2;
    setMinimumHeight(std::min(minHeight, 700));
}

void TProbForm::resizeEvent(QResizeEvent* Event)
{
    TZorvForm::resizeEvent(Event);
    if (!m_destroying)
        LayoutWindow();
}

void TProbForm::showEvent(QShowEvent* Event)
{
    TZorvForm::showEvent(Event);
    // Checks on each show whether the stored form definitions have changed since they were read.
    // If so the window sends itself the rules message, which ends in RebuildForm; before the
    // set-up is finished there is no form to rebuild.
    if (m_initialised && FormDefs && SystemIniMemo && FormDefs->UpdateDefinition(SystemIniMemo))
        RefreshMessage(rcRulesChanged);
    LayoutWindow();
}

void TProbForm::PageChanged()
{
    // The layout comes first because the inner panels are sized from the page now in front. A
    // hidden window stops after that and activates no page.
    LayoutWindow();
    if (!isVisible())
        return;
    QWidget* page = Notebook->currentWidget();
    if (auto* sheet = qobject_cast<TVeskTabSheet*>(page))
        sheet->ActivatePage(true);
    else if (auto* time = qobject_cast<TVeskTimeTabSheet*>(page))
        time->ActivatePage(true);
}

// ------------------------------------------------------------------------------ display

QString TProbForm::GetWindowCaption() const
{
    // During an insert the caption comes from the details, the first with something pending
    // deciding it, and else reads "New Work Request". For a stored request the number is taken
    // from the first field; a closed table gives the bare name.
    if (!TabLog || !TabLog->Active())
        return QStringLiteral("Work Request");
    if (TabLog->State() != dsInsert) {
        // Without a request (none left after a new one was cancelled) no number follows.
        const QString id = TabLog->IsEmpty() ? QString() : TabLog->Fields(0)->AsString();
        return id.isEmpty() ? QStringLiteral("Work Request") : QStringLiteral("Work Request ") + id;
    }
    for (const auto& d : m_details) {
        const QString pending = d->PendingCaption();
        if (!pending.isEmpty())
            return pending;
    }
    return QStringLiteral("New Work Request");
}

void TProbForm::RefreshDisplay()
{
    if (m_destroying)
        return;
    // The central refresh after a move, a save or a change from outside. The details come first,
    // and what follows reads the record the table stands on. It may run during the set-up, when
    // just the caption, the details and the flag mark are brought up to date.
    setWindowTitle(GetWindowCaption());
    for (auto& d : m_details)
        d->RefreshDisplay();
    ShowFlags();
    if (m_initialised) {
        for (auto& d : m_details)
            d->RememberLookupValues();
        // Empty for a new request, so a later call of ShowWorkRequest with any real number counts
        // as a different one and moves the table. DataLogDataChange compares with the same value
        // to notice a move.
        m_shownID = TabLog->Active() && TabLog->State() != dsInsert ? TabLog->Fields(0)->AsString() : QString();
        UpdatePersonHints(this);
        ShowOverdueState();
        ShowDiscussState();
        UpdateDateHint();
    }
    // 5. An open change history follows the request.
    if ((m_initialised || IsNewRequest()) && ProgramWindows() && !m_shownID.isEmpty())
        ProgramWindows()->OpenChangeHistory(m_shownID, false);
    if (StatusPanel)
        StatusPanel->update();
}

void TProbForm::ShowFlags()
{
    if (!StatusPanel || !TabLog->Active())
        return;
    // A missing or null field counts as not flagged; a value above 0 as flagged. The person's name
    // is looked up only in that case. The closing bar leaves the long half of the hint empty.
    TField* flag = TabLog->FindField(fn_Flag);
    const bool flagged = flag && flag->AsInteger() > 0;
    StatusPanel->ShowPanelImage(0, flagged);
    QString hint = QStringLiteral("Not Flagged|");
    if (flagged) {
        TField* by = TabLog->FindField(fn_Flagged_By);
        hint = QStringLiteral("Flagged by ") + (by ? GetPersonFullName(by) : QString()) + QStringLiteral("|");
    }
    StatusPanel->SetPanelHint(0, hint);
}

void TProbForm::UpdateResolutionCaption()
{
    if (!ResolutionSheet)
        return;
    TField* field = TabLog && TabLog->Active() ? TabLog->FindField(fnResolution_) : nullptr;
    const QString label = field ? field->DisplayLabel() : fnResolution_;
    // While the request is edited the memo shows what is being typed before it reaches
    // the field; otherwise the field is the record's (the memo may not have followed yet).
    const bool editing = TabLog->State() == dsEdit || TabLog->State() == dsInsert;
    const bool empty = editing && ResolutionSheet->Memo() ? ResolutionSheet->Memo()->toPlainText().isEmpty()
                                                          : !field || field->AsString().isEmpty();
    // A star at the front of the old caption is carried over, since this method does not decide
    // about it. With the label "Resolution" the tab reads " Resolution - none " when empty and "*
    // Resolution " when filled and starred.
    const QString mark = ResolutionSheet->Caption().startsWith(QLatin1Char('*')) ? QStringLiteral("*") : QString();
    const QString caption =
        mark + QStringLiteral(" ") + label + (empty ? QStringLiteral(" - none") : QString()) + QStringLiteral(" ");
    // A tab's new text lays the tab bar out again, even the same text.
    const int index = Notebook->indexOf(ResolutionSheet);
    // The sheet's caption and the tab's text are both compared, because either may have been set
    // without the other.
    if (index >= 0 && ResolutionSheet->Caption() == caption && Notebook->tabText(index) == caption)
        return;
    ResolutionSheet->SetCaption(caption);
}

void TProbForm::ShowOverdueState()
{
    TField* overdue = TabLog->FindField(fn_OVERDUE);
    const bool on = overdue && overdue->AsInteger() > 0;
    StatusPanel->ShowPanelImage(1, on);
    QString hint = QStringLiteral("Not Overdue|");
    if (on) {
        TField* days = TabLog->FindField(fn_Days_Overdue);
        const QString value = days ? days->AsString() : QString();
        // The value is compared as text: "1" gives "Overdue 1 Day", while "3" gives "Overdue 3
        // Days". Without the days field the number is simply left out.
        hint = QStringLiteral("Overdue ") + value
            + (value == QStringLiteral("1") ? QStringLiteral(" Day|") : QStringLiteral(" Days|"));
    }
    StatusPanel->SetPanelHint(1, hint);
}

void TProbForm::ShowDiscussState()
{
    TField* discuss = TabLog->FindField(fn_Discuss);
    const bool on = discuss && discuss->AsInteger() > 0;
    StatusPanel->ShowPanelImage(2, on);
    QString hint = QStringLiteral("Not Discussed|");
    if (on) {
        TField* by = TabLog->FindField(fn_DISCUSS_BY);
        const QString name = by ? GetPersonFullName(by) : QString();
        // A request can be marked as discussed without a known person. The hint then says just
        // "Discussed" and does not end in an empty "by".
        hint = name.isEmpty() ? QStringLiteral("Discussed|") : QStringLiteral("Discussed by ") + name + QStringLiteral("|");
    }
    StatusPanel->SetPanelHint(2, hint);
}

void TProbForm::UpdateDateHint()
{
    // Collects a line for each of the dates that has a value, under the label the field carries in
    // this database. With no date at all the tip becomes empty, and Qt then shows none.
    QStringList lines;
    for (const QString& name : {fn_OPEN_DATE, fn_CLOSE_DATE, fn_UPDATED}) {
        TField* f = TabLog->FindField(name);
        if (f && !f->IsNull() && !f->AsString().isEmpty())
            lines << f->DisplayLabel() + QStringLiteral(": ") + f->AsString();
    }
    m_dateHint = lines.join(QStringLiteral("\r\n"));
    Log_Days_Open->setToolTip(m_dateHint);
}

void TProbForm::DataLogDataChange()
{
    if (!m_initialised || m_destroying || !TabLog->Active())
        return;
    // A save shows the request once its transaction is committed, not when the row is
    // posted inside it: the caption must not say "saved" before the save is.
    if (Saving())
        return;
    // A new request has no number yet and is treated as empty text. While inserting, each change
    // of the record refreshes the window; otherwise it takes a different number. The edit buttons
    // are updated in both cases.
    const QString id = TabLog->State() == dsInsert ? QString() : TabLog->Fields(0)->AsString();
    if (id != m_shownID || TabLog->State() == dsInsert) {
        // The rules are loaded again just when they are out of date, and before the refresh, so
        // that the display already follows the new ones.
        if (Rules && !Rules->IsUpToDate())
            Rules->LoadRules(TabLog, m_ruleLink.get());
        RefreshDisplay();
    }
    ShowEditButtons();
}

void TProbForm::UpdateNotesSummary()
{
    for (auto& d : m_details)
        d->UpdateNotesSummary();
}

void TProbForm::ChildTablePosted(TFilterTable* Table)
{
    for (auto& d : m_details)
        d->ChildTablePosted(Table);
}

// ------------------------------------------------------------------------------ messages

bool TProbForm::RefreshMessage(int Code)
{
    // Returns true when the code is one this window handles, whether or not anything had to be
    // read again, and false to leave the message to others.
    switch (Code) {
    case rcRulesChanged:
        RebuildForm();
        return true;
    case rcUserChanged:
        ApplyPermissionsAndRules();
        ReapplyWindowRules(this);
        return true;
    case rcRecordsChangedElsewhere:
        RefreshChanged();
        RefreshRequestWindow = true;
        return true;
    case rcLookupValuesChanged:
        // The request is read again while browsing and left alone during an edit or insert, where
        // a refresh would disturb what the user is entering.
        if (TabLog->State() == dsBrowse)
            RefreshClick();
        return true;
    case rcHintsChanged:
        if (ToolPanelWidget)
            ToolPanelWidget->setProperty("ShowHint", ToolBarHints);
        return true;
    default:
        return false;
    }
}

bool TProbForm::RequestStored(int ID) const
{
    try {
        // Asks the database itself, since the open table may still show the row after another user
        // has deleted it. The query uses the table's own session and database, so it looks at the
        // same data.
        TQuery q;
        q.SetSessionName(TabLog->SessionName());
        q.SetDatabaseName(TabLog->DatabaseName());
        // The ID is a number: the statement carries no outside text.
        q.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM ") + TabLog->TableName() + QStringLiteral(" WHERE ")
                     + TabLog->Fields(0)->FieldName() + QStringLiteral(" = ") + QString::number(ID));
        q.Open();
        // Just a definite count of 0 means deleted. An empty result and a failed query both count
        // as stored, because the caller would otherwise cancel the user's edit and leave the
        // request on a mere doubt.
        return q.IsEmpty() || q.Fields(0)->AsInteger() > 0;
    } catch (const Exception& e) {
        // Unknown: the request is read again as any changed one.
        TraceIgnored(QStringLiteral("Record Deleted"), e);
        return true;
    }
}

void TProbForm::LeaveDeletedRequest(bool Tell)
{
    if (m_destroying || !TabLog->Active() || m_leavingDeleted)
        return;
    // Cancelling and refreshing below can set off handlers that lead back here, and the message
    // box handles events while it is open. The flag stops a second run, and it is put back on
    // leaving, also after an exception.
    const QScopedValueRollback<bool> leaving(m_leavingDeleted, true);
    // Read before anything moves: after the refresh the first field belongs to another request,
    // and the message must name the deleted one.
    const QString id = TabLog->IsEmpty() || TabLog->State() == dsInsert ? QString() : TabLog->Fields(0)->AsString();
    // The edit in progress stops before the window moves: a note or attachment being
    // written, pending relations and the request's own edit are cancelled, so that nothing
    // of them is posted to the request the window moves to.
    bool discarded = false;
    auto cancel = [&](TDataSet* DataSet) {
        if (!DataSet->Active() || (DataSet->State() != dsEdit && DataSet->State() != dsInsert))
            return;
        // An open edit of the request itself counts as lost work even if nothing was typed yet;
        // for a note or an attachment it takes an actual modification. The result decides whether
        // the message adds that changes were not saved.
        discarded = discarded || DataSet->Modified() || DataSet == TabLog;
        try {
            DataSet->Cancel();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Record Deleted"), e);
        }
    };
    // The dependent records go first and the request last, so that cancelling the request does not
    // find a note or attachment still open. A failing cancel is traced and the others still run.
    for (auto& d : m_details)
        d->DiscardChanges();
    cancel(TabAttach);
    cancel(TabComments);
    cancel(TabLog);
    // The typing stops with it: the keys that follow reach no field of the next request.
    if (focusWidget())
        Notebook->tabBar()->setFocus();
    try {
        TabLog->RefreshData();
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Record Deleted"), e);
    }
    // The controls and the caption follow the request the table now stands on.
    RefreshDisplay();
    ShowEditButtons();
    // Comes last on purpose: the window already stands on its next request when the dialog opens.
    if (Tell)
        MessageBoxDlg(QStringLiteral("Record Deleted"),
                      QStringLiteral("Work Request ") + id + QStringLiteral(" has been deleted by another user.")
                          + (discarded ? QStringLiteral("\r\rThe changes made to it were not saved.") : QString()),
                      mtWarning, mbOK);
}

bool TProbForm::RefreshChanged()
{
    // Returns true when the window was read again or has left a deleted request. During an edit
    // nothing is done, so the user's typing is not replaced by the stored record.
    if (TabLog->State() != dsBrowse || !ChangedRecords)
        return false;
    // The time is noted as soon as a list of changed records is looked at, even if the shown
    // request is not on it.
    if (ChangePollTable)
        ChangePollTable->setProperty("RefreshTime", QDateTime::currentDateTime());
    const int id = TabLog->Fields(0)->AsInteger();
    if (!ChangedRecords->contains(id))
        return false;
    // A drop-down list open in a lookup combo keeps its record.
    if (auto* combo = qobject_cast<TCustomIncCombo*>(QApplication::focusWidget()); combo && combo->DroppedDown())
        return false;
    m_pollStamp = QDateTime::currentDateTime();
    // Deleted elsewhere: the window leaves it and says so.
    if (!RequestStored(id)) {
        LeaveDeletedRequest(true);
        return true;
    }
    TabLog->RefreshData();
    RefreshDisplay();
    return true;
}

void TProbForm::FollowChangesOfShownRequest()
{
    // A quieter form of RefreshChanged: it notes no time, does not look for an open drop-down
    // list, and rebuilds the display just when the refresh has left the table on another request
    // or on none. An empty table has no number to look up and is left out beforehand.
    if (m_destroying || !ChangedRecords || !TabLog->Active() || TabLog->State() != dsBrowse || TabLog->IsEmpty())
        return;
    const int id = TabLog->Fields(0)->AsInteger();
    if (!ChangedRecords->contains(id))
        return;
    if (!RequestStored(id)) {
        LeaveDeletedRequest(true);
        return;
    }
    TabLog->RefreshData();
    if (TabLog->IsEmpty() || TabLog->Fields(0)->AsInteger() != id)
        RefreshDisplay();
}

void TProbForm::changeEvent(QEvent* Event)
{
    TZorvForm::changeEvent(Event);
    // Qt sends this event on losing the activation as well, hence the second test. The palette
    // event can arrive before the ID field is made, which explains the test of log_ID.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow())
        Activated();
    if (Event->type() == QEvent::PaletteChange && log_ID)
        SetSystemColors();
}

void TProbForm::Activated()
{
    if (!m_initialised || !TabLog->Active())
        return;
    // What may have changed while the user worked in another window is caught up here: the flag
    // mark, the list of the combo that has the focus, and the state of the record commands.
    ShowFlags();
    if (auto* combo = qobject_cast<TVeskComboEdit*>(QApplication::focusWidget()); combo && combo->window() == this)
        combo->LoadCacheItems();
    EnableRecordCommands(true);
}

void TProbForm::RefuseEditKey(QWidget* Focus, QKeyEvent* Event)
{
    // A user with the right to edit is never told off here. For the others the method beeps and
    // writes a message; it does not swallow the key.
    if (UserRights() & RightEditRecords)
        return;
    // Shortcuts such as Ctrl+C are no typing and stay silent. Shift is not in the test, so capital
    // letters count as typing.
    if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    bool readOnly = false;
    if (auto* line = qobject_cast<QLineEdit*>(Focus))
        readOnly = line->isReadOnly();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Focus))
        readOnly = plain->isReadOnly();
    else if (auto* rich = qobject_cast<QTextEdit*>(Focus))
        readOnly = rich->isReadOnly();
    // Printable text, Delete and Backspace count as typing; Tab and Enter carry control characters
    // and do not. Typing is refused just in a read-only text control, so a number in the go-to box
    // passes, while F2 and F9 are answered in whatever control they are pressed.
    const bool typing = (!Event->text().isEmpty() && Event->text().at(0).isPrint()) || Event->key() == Qt::Key_Delete
                        || Event->key() == Qt::Key_Backspace;
    if ((typing && readOnly) || Event->key() == Qt::Key_F2 || Event->key() == Qt::Key_F9) {
        QApplication::beep();
        StatusPanel->SetMessage(QStringLiteral("View only, cannot edit"));
    }
}

bool TProbForm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == log_ID && Event->type() == QEvent::FocusIn) {
        // Queued because the focus change is still under way inside this event. Moving the focus
        // at once would interfere with it; the title gets it as soon as the event loop runs again.
        QMetaObject::invokeMethod(Log_TITLE, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return false;
    }
    if (Watched == Log_Days_Open && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress))
        return false;
    if (Event->type() == QEvent::MouseButtonDblClick) {
        // Reaches the date edits through the filter set in CreateFieldControl. Returning true
        // keeps the double-click from the edit, which would select a word. A read-only edit falls
        // through to the base class and opens no calendar.
        if (auto* edit = qobject_cast<TVeskDBEdit*>(Watched); edit && !edit->isReadOnly()) {
            ShowCalendarFor(edit);
            return true;
        }
    }
    return TZorvForm::eventFilter(Watched, Event);
}

void TProbForm::closeEvent(QCloseEvent* Event)
{
    // Closing with an open edit asks first. Cancel keeps the window, No throws the changes away,
    // and any other answer saves.
    if (TabLog->Active() && (TabLog->State() == dsEdit || TabLog->State() == dsInsert)) {
        raise();
        const int answer = AskSaveChanges(true, QStringLiteral("Work Request"), windowTitle(), false);
        if (answer == mrCancel) {
            Event->ignore();
            return;
        }
        if (answer == mrNo) {
            DiscardChanges();
        } else {
            try {
                // An EAbort means the save was stopped deliberately, so the window stays open
                // without a further message; other errors are shown. In both cases the close is
                // refused and the edit is still there.
                SaveButtonClick(false);
            } catch (const EAbort&) {
                Event->ignore();
                return;
            } catch (const Exception& e) {
                HandleApplicationException(e);
                Event->ignore();
                return;
            }
            // A save can also return without an exception and leave the record in edit. The state
            // is the final test: closing then would hide unsaved work.
            if (TabLog->State() != dsBrowse) {
                Event->ignore();
                return;
            }
        }
    }
    LastActiveControl = nullptr;
    TZorvForm::closeEvent(Event);
}

// ------------------------------------------------------------------------------ opening

void ShowWorkRequest(QWidget* Button, const QString& ID, bool BringToFront)
{
    auto* button = qobject_cast<TWin97Button*>(Button);
    if (button)
        button->SetDown(true);
    TBusyCursorScope cursor;
    // Releases the calling button and the busy state on leaving by whatever way, an exception
    // included. It tests ProbForm anew, because the window may have been made or deleted in
    // between; a window with a new request is not touched.
    struct TRelease
    {
        TWin97Button* b;
        ~TRelease()
        {
            if (b)
                b->SetDown(false);
            if (ProbForm && ProbForm->TabLog->State() != dsInsert)
                SetBusyDisabled(ProbForm, false);
        }
    } release{button};
    if (ProbForm) {
        TProbForm* form = ProbForm;
        // "-1" starts a new request and "0" keeps the one on show, as does the number already
        // shown. For any other number CheckBrowseMode settles an open edit first, as the table
        // must not move away from a half-entered record.
        if (ID == QStringLiteral("-1")) {
            form->NewRecord();
        } else if (ID != QStringLiteral("0") && ID != form->ShownID()) {
            form->RequestSave()->CheckBrowseMode();
            form->TabLog->LocateID(ID.toInt());
            form->RefreshDisplay();
        }
        if (BringToFront) {
            if (form->isMinimized())
                form->showNormal();
            // A closed window is just hidden, so showing it again starts like a fresh one: on the
            // screen, at the first page, with the title focused. A window that is already visible
            // keeps its page.
            if (!form->isVisible()) {
                ShowFormOnScreen(form);
                form->show();
                form->Notebook->setCurrentIndex(0);
                form->Log_TITLE->setFocus();
            }
            form->raise();
            form->activateWindow();
        }
        form->ApplyPermissionsAndRules();
    } else {
        // Text that is not a number becomes 0. If no request has that ID, FormCreate falls back to
        // the last one.
        RequestedID = ID.toInt();
        auto* form = new TProbForm(RequestedID);
        ShowFormOnScreen(form);
        form->show();
    }
    // Read again because the constructor above sets it. It can also have become null if the window
    // was deleted meanwhile, and there is nothing left to refresh then.
    TProbForm* form = ProbForm;
    if (!form)
        return;
    form->TakeFormDefinition();
    ShowUserOnStatusBar(form);
    form->EnableRecordCommands(true);
    form->RefreshDisplay();
    if (BringToFront) {
        form->Log_TITLE->setFocus();
        UpdateActiveControl(form);
    }
}

void FreeRequestWindows()
{
    // The windows stay registered until they are gone: take the list first.
    QList<QPointer<QObject>> windows;
    for (QObject* w : WindowsOfKind(TWindowKind::Request))
        windows << w;
    // Deleting one window may take another with it. The guarded pointers turn null in that case,
    // and deleting null does nothing, so no window is deleted twice.
    for (const QPointer<QObject>& w : windows)
        delete w.data();
}
