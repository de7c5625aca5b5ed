/*
 * Edits the stored rules of one table's fields: the list on the left holds the columns of the
 * edited table, and the controls on the right are bound through DataRule to the row of Rules that
 * belongs to the chosen column. Loading sets the range on Rules, opens a copy of the edited table
 * for its fields, builds the list and then selects a field, which locates its row and sets the
 * controls. A save passes through the table's events, where the before-post step may refuse it by
 * raising EAbort; after the post the change is committed, a new revision is made, and the list is
 * rebuilt and broadcast. Two flags are shared by nearly every step: m_hasRow tells whether the
 * chosen field has a row, and m_loading mutes list and data callbacks while code moves the
 * selection or the cursor.
 */
#include "admin/rulesform.h"

#include "admin/tablepropform.h"
#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandbuttons.h"
#include "controls/data/dbinccombo.h"
#include "controls/data/controlroutines.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/window/notesform.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/shell/commandactions.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/peopletable.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/programwindows.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "services/formdefs.h"
#include "services/knowbase.h"
#include "services/datasettransactions.h"
#include "services/requestformfields.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "controls/window/menubar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window now in use. QPointer turns null by itself when the window is deleted, and closeEvent
// clears it earlier, so a closing window is not handed out again.
QPointer<TRulesForm> g_rulesForm;

// Layout section read in the constructor and written in the destructor; both must use the same
// name or the saved layout is not found again.
const QString RulesSection = QStringLiteral("RulesView");
// One section of the row's memo holds both the message lines and the condition itself, so erasing
// it drops the two together.
const QString RequiredSection = QStringLiteral("Required");
// Bits of the rkFlags column, tested with &: 1 keeps the field out of the list, 2 forbids deleting
// its row, and 3 does both.
constexpr int FlagHidden = 1;
constexpr int FlagCannotDelete = 2;
// Tested against the Tag of the TField, not against rkFlags, so a field can be hidden even when it
// has no row in Rules.
constexpr int HiddenFieldTag = 0x8000;

// Compares without regard to case. Two empty strings count as equal, so callers comparing against
// a name that may be empty, such as the key field's, must check for that first.
bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A new row that is being inserted counts as editing just like a changed one; a null data set does
// not.
bool IsEditState(const TDataSet* d)
{
    return d && (d->State() == dsEdit || d->State() == dsInsert);
}

// The fields whose values may come from a lookup table (the coded fields of the request
// form and the user fields), less those that always name people or the priority.
bool IsLookupCapable(const QString& Name)
{
    // The exclusions are tested first and win, so a name in this list is refused even when it also
    // stands in DefaultFormFields or UserFieldNames.
    static const QStringList excluded{fn_OWNER, fn_CO_OWNER, fn_CLOSED_BY, fn_AUTHOR, fn_PRIORITY};
    for (const QString& e : excluded)
        if (Same(e, Name))
            return false;
    for (const QStringList* list : {&DefaultFormFields, &UserFieldNames})
        for (const QString& n : *list)
            if (Same(n, Name))
                return true;
    return false;
}

// Shows words but stores each item's position as the value. With Never, Always, Conditionally the
// field receives 0, 1 or 2, and RequiredChanged tests for that 2. The order of the items is
// therefore part of the stored data: reordering them would change the meaning of existing rows.
void FillValueCombo(TDBIncCombo* Combo, const QStringList& Items)
{
    QStringList values;
    for (int i = 0; i < Items.size(); ++i)
        values << QString::number(i);
    Combo->SetItems(Items);
    Combo->SetValues(values);
    Combo->SetUseValues(true);
}

} // namespace

// Null when no window has been made yet or the last one has closed; callers must check.
TRulesForm* RulesForm()
{
    return g_rulesForm.data();
}

// ---------------------------------------------------------------------------- creation

TRulesForm::TRulesForm(QWidget* owner) : TZorvForm(owner)
{
    setObjectName(QStringLiteral("RulesForm"));
    // closeEvent calls deleteLater itself once the close is accepted, so Qt must not delete the
    // window as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Registered so that the windows of the previous user close before another logs in.
    RegisterWindow(this, TWindowKind::Rules);
    // The controls must exist before BuildTables, which binds them to DataRule and sets their data
    // fields.
    BuildWindow();
    BuildTables();

    // FormCreate.
    setWindowTitle(QStringLiteral("Rules"));
    if (!InitDataWindow(this, FldList))
        HaltUnlessTerminating();
    RestoreFormLayout(this, LayoutIni, RulesSection, true);
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    // 30000 milliseconds: every half minute the tick looks whether the rules were changed
    // elsewhere.
    RefreshTimer->setInterval(30000);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { RefreshTimerTick(); });
    RefreshTimer->start();
    // Set last, so that RulesForm() does not hand out a window that is still being built.
    g_rulesForm = this;
}

TRulesForm::~TRulesForm()
{
    // FormDestroy. The data source outlives the controls while the children go: it must
    // call back no more.
    DataRule->OnDataChange = nullptr;
    // The state callback would run UpdateButtons, which works on the buttons and menu items that
    // are about to go.
    DataRule->OnStateChange = nullptr;
    RefreshTimer->stop();
    SaveFormLayout(this, LayoutIni, RulesSection, true);
    // RuleTab is a child of the window and is deleted after the members, so the memo is unlinked
    // from the table's field before either of them goes.
    if (m_memo)
        m_memo->MemoField = nullptr;
    if (InTab)
        InTab->Close();
    // closeEvent has normally cleared the pointer already, and a new window may have taken it
    // before this delayed deletion runs. Clearing it unconditionally would lose that new window.
    if (g_rulesForm == this)
        g_rulesForm = nullptr;
}

// Builds menu, tool bar, splitter and status bar in that order. The actions come before the tool
// buttons because the buttons show the state of their actions, and the signals are connected last
// because they need the controls BuildFieldPage makes.
void TRulesForm::BuildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu);
    TMenuBarBuilder mb(MainMenu, &m_items);
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    for (TCommandId id : {TCommandId::NewRecord, TCommandId::EditRecord, TCommandId::SaveRecord})
        NewCommandAction(this, id, file);
    // Esc belongs to the field's editors here.
    NewCommandAction(this, TCommandId::CancelEdit, file)->setShortcut(QKeySequence());
    NewCommandAction(this, TCommandId::DeleteRecord, file, QStringLiteral("&Delete"));
    file->addSeparator();
    for (TCommandId id : {TCommandId::Report, TCommandId::Print})
        NewCommandAction(this, id, file, QString(), TItemHint::None);
    NewCommandAction(this, TCommandId::RulesTableProperties, file);
    file->addSeparator();
    NewCommandAction(this, TCommandId::CloseWindow, file);
    QMenu* edit = mb.Menu(QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    NewCommandAction(this, TCommandId::Undo, edit);
    edit->addSeparator();
    for (TCommandId id : {TCommandId::Cut, TCommandId::Copy, TCommandId::Paste})
        NewCommandAction(this, id, edit);
    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    mb.Item(view, QStringLiteral("ToolBar1"), QStringLiteral("&Toolbar"))->setCheckable(true);
    mb.Item(view, QStringLiteral("StatusBar1"), QStringLiteral("Status &Bar"))->setCheckable(true);
    NewCommandAction(this, TCommandId::Refresh, view, QString(), TItemHint::None);
    Item(QStringLiteral("ToolBar1"))->setChecked(true);
    Item(QStringLiteral("StatusBar1"))->setChecked(true);
    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    NewCommandAction(this, TCommandId::BoldFont, format)->setCheckable(true);
    mb.Menu(QStringLiteral("Tools1"), QStringLiteral("&Tools"));
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));
    mb.Menu(QStringLiteral("Help1"), QStringLiteral("&Help"));

    // Tool bar.
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanelWidget->SetOptions(BottomBevel);
    // The tool buttons are views of their items, but Save: the button saves without the
    // question the item asks.
    using C = TCommandId;
    const QList<TSpeedBtn*> buttons = AddCommandButtons(this, ToolPanelWidget,
                                                        {
                                                            {C::NewRecord, "NewButton", "New"},
                                                            {C::EditRecord, "EditButton", "Edit"},
                                                            {C::SaveRecord, "SaveButton", "Save", false, TButtonView::Own},
                                                            {C::CancelEdit, "CancelButton", "Cancel"},
                                                            {C::DeleteRecord, "DeleteButton", "Delete"},
                                                            {C::Report, "ReportButton", "Report", true},
                                                            {C::RulesTableProperties, "PropsButton", "Props"},
                                                        });
    // The buttons are picked by position, so the indexes must follow the order of the table above;
    // an entry inserted in its middle shifts the ones after it.
    NewButton = buttons[0];
    EditButton = buttons[1];
    SaveButton = buttons[2];
    CancelButton = buttons[3];
    DeleteButton = buttons[4];
    ReportButton = buttons[5];
    PropsButton = buttons[6];
    ToolPanelWidget->setMinimumHeight(31);
    layout->addWidget(ToolPanelWidget);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // Neither side can be dragged down to nothing, so the field list stays reachable.
    splitter->setChildrenCollapsible(false);
    auto* listSide = new QWidget(splitter);
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->setSpacing(2);
    FieldPanel = new QLabel(listSide);
    FieldPanel->setObjectName(QStringLiteral("FieldPanel"));
    FieldPanel->setFrameShape(QFrame::Panel);
    FieldPanel->setFrameShadow(QFrame::Raised);
    FieldPanel->setAlignment(Qt::AlignCenter);
    FldList = new QListWidget(listSide);
    FldList->setObjectName(QStringLiteral("FldList"));
    listLayout->addWidget(FieldPanel);
    listLayout->addWidget(FldList, 1);
    splitter->addWidget(listSide);
    auto* scroll = new QScrollArea(splitter);
    scroll->setObjectName(QStringLiteral("ScrollBox"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(BuildFieldPage());
    splitter->addWidget(scroll);
    // The field page takes the extra width when the window grows, while the list keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 440});
    layout->addWidget(splitter, 1);

    StatusPanel = new TZorvStatus(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    // At least 22 pixels, more for a large font: a font height of 14 gives 20 and so 22 is used, a
    // height of 20 gives 26.
    StatusPanel->setMinimumHeight(std::max(22, QFontMetrics(StatusPanel->font()).height() + 6));
    layout->addWidget(StatusPanel);

    // The tool buttons follow the items made since the tool bar.
    ShowActionsOnButtons(this);
    // Connected by hand because this button has its own click. It passes true, so
    // RuleTabBeforePost skips its question, while the menu item comes through RunCommand with
    // false.
    connect(SaveButton, &QAbstractButton::clicked, this, [this] { Quiet([this] { SaveButtonClick(true); }); });
    connect(TablePropBtn, &QPushButton::clicked, this, [this] { Quiet([this] { TablePropBtnClick(); }); });
    // Qt sends this signal for a row set by code as well as for a click. Code that fills the list
    // or moves the selection sets m_loading so that FldListClick does not run halfway through.
    connect(FldList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_loading)
            Quiet([this] { FldListClick(); });
    });
    connect(MandEditButton, &QPushButton::clicked, this, [this] { Quiet([this] { MandNewButtonClick(); }); });
    connect(mandDeleteButton, &QPushButton::clicked, this, [this] { Quiet([this] { mandDeleteButtonClick(); }); });
    connect(ShowNotesButton, &QPushButton::clicked, this, [this] { ShowNotesButtonClick(); });
    // A change made in the condition control goes straight into the row's memo by way of
    // StoreCondition.
    ZorvCondition->OnChanged = [this](TZorvCondition*) { Quiet([this] { ZorvConditionChanged(); }); };
    // Double clicks are deliberately given an empty handler; the condition is opened for editing
    // with MandEditButton.
    ZorvCondition->OnDblClick = [](TZorvCondition*) {};
}

// Lays out the right-hand page as a grid of label and control, one row for each property, with the
// required-condition panel across the bottom. Nothing is bound to data here; that follows in
// BuildTables.
QWidget* TRulesForm::BuildFieldPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(15, 10, 15, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Adds one labelled row and moves the row counter on. An extra button shares the control's
    // cell and takes only its own width. The label is returned because LabelCaption and
    // HelpCaption get new text whenever another field is chosen.
    auto add = [&](const QString& Caption, QWidget* Control, QWidget* Extra = nullptr) {
        auto* label = new QLabel(Caption, page);
        label->setBuddy(Control);
        grid->addWidget(label, row, 0);
        if (Extra) {
            auto* box = new QHBoxLayout;
            box->setSpacing(2);
            box->addWidget(Control, 1);
            box->addWidget(Extra);
            grid->addLayout(box, row, 1);
        } else {
            grid->addWidget(Control, row, 1);
        }
        ++row;
        return label;
    };
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    DatabaseColumn = new QLineEdit(page);
    named(DatabaseColumn, "DatabaseColumn");
    DatabaseColumn->setReadOnly(true);
    add(QStringLiteral("Database Column"), DatabaseColumn);
    Rules_Label = new TVeskDBEdit(page);
    named(Rules_Label, "Rules_Label");
    // Shares its cell with Rules_Label. For the key field of a lookup table the label comes from
    // the lookup cache and not from the row, so FldListClick shows this read-only box in place of
    // the bound one.
    LookupFieldName = new QLineEdit(page);
    named(LookupFieldName, "LookupFieldName");
    LookupFieldName->setReadOnly(true);
    LookupFieldName->hide();
    auto* labelBox = new QWidget(page);
    auto* labelLayout = new QHBoxLayout(labelBox);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->addWidget(Rules_Label);
    labelLayout->addWidget(LookupFieldName);
    LabelCaption = add(QStringLiteral("New Label"), labelBox);
    Rules_Default = new TDBIncCombo(page);
    named(Rules_Default, "Rules_Default");
    add(QStringLiteral("Default Value"), Rules_Default);
    Rules_Lookup = new TDBIncCombo(page);
    named(Rules_Lookup, "Rules_Lookup");
    TablePropBtn = new QPushButton(QStringLiteral("..."), page);
    named(TablePropBtn, "TablePropBtn");
    TablePropBtn->setFixedWidth(24);
    // Stays hidden until ShowControlState finds a lookup table name in the row, since there would
    // be no table whose properties it could open.
    TablePropBtn->hide();
    add(QStringLiteral("Lookup Table"), Rules_Lookup, TablePropBtn);
    Rules_Hint = new TVeskDBEdit(page);
    named(Rules_Hint, "Rules_Hint");
    add(QStringLiteral("New Hint"), Rules_Hint);
    Rules_Help = new TVeskDBMemo(page);
    named(Rules_Help, "Rules_Help");
    Rules_Help->setMinimumHeight(60);
    // Tab moves on to the next control instead of putting a tab character into the notes.
    Rules_Help->setTabChangesFocus(true);
    ShowNotesButton = new QPushButton(QStringLiteral("..."), page);
    named(ShowNotesButton, "ShowNotesButton");
    ShowNotesButton->setFixedWidth(24);
    HelpCaption = add(QStringLiteral("Usage Notes"), Rules_Help, ShowNotesButton);
    AccessEdit = new TDBIncCombo(page);
    named(AccessEdit, "AccessEdit");
    add(QStringLiteral("Access Level"), AccessEdit);
    CaseEdit = new TDBIncCombo(page);
    named(CaseEdit, "CaseEdit");
    add(QStringLiteral("Text Case"), CaseEdit);
    RequireEdit = new TDBIncCombo(page);
    named(RequireEdit, "RequireEdit");
    add(QStringLiteral("Required"), RequireEdit);
    // These three lists define the stored numbers. For access, User is 0, Admin 1 and System 2;
    // the other two count from 0 in the same way.
    FillValueCombo(AccessEdit, {QStringLiteral("User"), QStringLiteral("Admin"), QStringLiteral("System")});
    FillValueCombo(CaseEdit, {QStringLiteral("Mixed Case"), QStringLiteral("Uppercase"), QStringLiteral("Lowercase")});
    FillValueCombo(RequireEdit, {QStringLiteral("Never"), QStringLiteral("Always"), QStringLiteral("Conditionally")});

    RulesPanel = new QFrame(page);
    named(RulesPanel, "RulesPanel");
    static_cast<QFrame*>(RulesPanel)->setFrameShape(QFrame::StyledPanel);
    RulesPanel->setMinimumHeight(102);
    auto* panel = new QGridLayout(RulesPanel);
    panel->setContentsMargins(4, 4, 4, 4);
    MandHeader = new QLabel(RulesPanel);
    named(MandHeader, "MandHeader");
    ZorvCondition = new TZorvCondition(RulesPanel);
    named(ZorvCondition, "ZorvCondition");
    MandEditButton = new QPushButton(QStringLiteral("Edit"), RulesPanel);
    named(MandEditButton, "MandEditButton");
    mandDeleteButton = new QPushButton(QStringLiteral("Delete"), RulesPanel);
    named(mandDeleteButton, "mandDeleteButton");
    panel->addWidget(MandHeader, 0, 0, 1, 2);
    // The condition spans three grid rows beside the two buttons. The empty third row takes the
    // spare height, which keeps the buttons together at the top.
    panel->addWidget(ZorvCondition, 1, 0, 3, 1);
    panel->addWidget(MandEditButton, 1, 1);
    panel->addWidget(mandDeleteButton, 2, 1);
    panel->setRowStretch(3, 1);
    panel->setColumnStretch(0, 1);
    grid->addWidget(RulesPanel, row, 0, 1, 2);
    // The condition panel's row gets the extra height of the page, so the single-line controls
    // above do not spread apart.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    // Hints with a bar are written as short text, bar, long text: the short part becomes the
    // tooltip and the long part the status text.
    const QList<QPair<QWidget*, const char*>> hints{
        {AccessEdit, "Sets the access required to edit the field"},
        {CaseEdit, "Sets the field text case"},
        {Rules_Default, "Sets a default value for the field"},
        {Rules_Lookup, "Table used for field values"},
        {Rules_Label, "Changes the field label"},
        {Rules_Hint, "Changes the field hint"},
        {Rules_Help, "Sets additional help information for the field"},
        {RequireEdit, "Sets conditions when the field requires data"},
        {DatabaseColumn, "Displays the database column name"},
        {MandEditButton, "Edit|Changes the mandatory rule condition"},
        {mandDeleteButton, "Delete|Deletes a mandatory rule"},
        {ShowNotesButton, "Expand Notes|Shows the field notes information in a new window"},
    };
    for (const auto& [w, hint] : hints) {
        w->setToolTip(GetShortHint(QLatin1String(hint)));
        w->setStatusTip(GetLongHint(QLatin1String(hint)));
    }
    return page;
}

// Creates the two tables and ties the row's life to a transaction: it starts before insert, edit
// or delete, is committed after a post and rolled back after a cancel. RuleTab holds the rows
// being edited, while InTab is a copy of the table whose fields the rules describe and is used for
// field information and conditions.
void TRulesForm::BuildTables()
{
    DataRule = new TDataSource(this);
    DataRule->setObjectName(QStringLiteral("DataRule"));
    RuleTab = new TFilterTable(this);
    RuleTab->setObjectName(QStringLiteral("RuleTab"));
    RuleTab->SetDatabaseName(DataDatabaseName);
    RuleTab->SetTableName(tnRules);
    InTab = new TFilterTable(this);
    InTab->setObjectName(QStringLiteral("InTab"));
    // The record helpers such as BeginEditRecord and EndEditRecord are handed the form and not a
    // table, so the form has to name RuleTab as its data set.
    DataSet = RuleTab;
    DataRule->SetDataSet(RuleTab);
    m_services = new TMyAppUtils(this, nullptr, ProgramPermission, QString());
    RuleTab->BeforeOpen = [this](TDataSet* d) { m_services->PrepareDataSet(d); };
    // The transaction must be open before the row changes, or RuleTabAfterCancel would have
    // nothing to roll back.
    RuleTab->BeforeInsert = [](TDataSet* d) { StartDataSetTransaction(d); };
    RuleTab->BeforeEdit = [](TDataSet* d) { StartDataSetTransaction(d); };
    RuleTab->AfterInsert = [this](TDataSet* d) {
        // AddTableAndField, then ZeroFields.
        d->FieldByName(rkTableName)->SetAsString(m_tableName.toUpper());
        // Both key columns are stored in upper case, matching the range set in LoadTable and the
        // key LocateRow looks for. A name in another case could put the new row outside the range.
        d->FieldByName(rkFieldName)->SetAsString(m_currentField.toUpper());
        ZeroNullNumericFields(d);
    };
    // A null in a numeric column becomes 0, the value of the first item in the access, case and
    // required combos.
    RuleTab->AfterEdit = [](TDataSet* d) { ZeroNullNumericFields(d); };
    RuleTab->BeforePost = [this](TDataSet*) { RuleTabBeforePost(); };
    RuleTab->AfterPost = [this](TDataSet*) { RuleTabAfterPost(); };
    RuleTab->AfterCancel = [this](TDataSet*) { RuleTabAfterCancel(); };
    RuleTab->BeforeDelete = [this](TDataSet*) { RuleTabBeforeDelete(); };
    // Reloads the list without committing or telling other windows; DeleteClick does both
    // afterwards through RefreshForm(true).
    RuleTab->AfterDelete = [this](TDataSet*) { RefreshForm(false); };
    HoldRecordLockWhileEditing(RuleTab);
    m_revision = new TZorvRevisionInfo(this);
    m_conditions = std::make_unique<TFilterList>();
    m_memo = std::make_unique<TIniMemo>();

    Rules_Label->SetDataSource(DataRule);
    Rules_Label->SetDataField(rkLabel);
    Rules_Default->SetDataSource(DataRule);
    Rules_Default->SetDataField(rkDefault);
    Rules_Lookup->SetDataSource(DataRule);
    Rules_Lookup->SetDataField(rkLookupTab);
    Rules_Hint->SetDataSource(DataRule);
    Rules_Hint->SetDataField(rkHint);
    Rules_Help->SetDataSource(DataRule);
    Rules_Help->SetDataField(rkHelp);
    AccessEdit->SetDataSource(DataRule);
    AccessEdit->SetDataField(rkProtected);
    CaseEdit->SetDataSource(DataRule);
    CaseEdit->SetDataField(rkCharCase);
    RequireEdit->SetDataSource(DataRule);
    RequireEdit->SetDataField(rkRequired);
    // A null Field means the whole row changed, so the condition is read again. For a single field
    // that is needed only when the Required choice itself changed.
    DataRule->OnDataChange = [this](TDataSource*, TField* Field) {
        if (m_loading)
            return;
        if (!Field || Same(Field->FieldName(), rkRequired))
            RequiredChanged();
        UpdateCaption();
    };
    // The buttons follow every change between browsing, editing and inserting through this one
    // callback, so the handlers need not update them after starting or ending an edit.
    DataRule->OnStateChange = [this](TDataSource*) { UpdateButtons(); };
}

// Runs a handler and ends it quietly when Abort() was called inside. Other exceptions pass
// through. It wraps the calls coming from Qt signals and commands, where an exception must not
// escape into the event loop merely because the user refused a save.
template <class F> void TRulesForm::Quiet(F Action)
{
    try {
        Action();
    } catch (const EAbort&) {
        // A refused post or delete: its box was shown, the row stays as it was.
    }
}

// Dispatches the commands of menu and tool bar. The result tells the caller whether the command
// belongs to this window; an unknown one gives false.
bool TRulesForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    // New and Edit share one handler, because StartRow looks at m_hasRow to decide between
    // inserting and editing.
    case TCommandId::NewRecord:
    case TCommandId::EditRecord:
        Quiet([this] { EditButtonClick(); });
        return true;
    case TCommandId::SaveRecord:
        Quiet([this] { SaveButtonClick(false); });
        return true;
    case TCommandId::CancelEdit:
        Quiet([this] { cancelButtonClick(); });
        return true;
    case TCommandId::DeleteRecord:
        Quiet([this] { DeleteClick(); });
        return true;
    case TCommandId::Report:
        Quiet([this] { ReportClick(false); });
        return true;
    case TCommandId::Print:
        Quiet([this] { ReportClick(true); });
        return true;
    case TCommandId::RulesTableProperties:
        Quiet([this] { TableProp1Click(); });
        return true;
    case TCommandId::CloseWindow:
        close();
        return true;
    case TCommandId::Refresh:
        Quiet([this] { RefreshForm(true); });
        return true;
    case TCommandId::BoldFont:
        BoldFont1Click();
        return true;
    default:
        return false;
    }
}

// New needs a chosen field without a row and Edit needs one with a row, so the two are not enabled
// together. An empty result means the window has no opinion on that command.
std::optional<bool> TRulesForm::CommandEnabled(TCommandId Id) const
{
    // Actions are created in BuildWindow, before RuleTab exists, so the pointer is checked in case
    // the state is asked for that early.
    const bool editing = RuleTab && Editing();
    switch (Id) {
    case TCommandId::NewRecord:
        return m_canEdit && !m_hasRow && !editing && !m_currentField.isEmpty();
    case TCommandId::EditRecord:
        return m_canEdit && m_hasRow && !editing;
    case TCommandId::SaveRecord:
    case TCommandId::CancelEdit:
        return m_canEdit && editing;
    // m_hasRow is tested before the flags are read, since without a row the cursor may stand on
    // another field's record. Flags of 2 or 3 disable the command; 0 or 1 leave it enabled.
    case TCommandId::DeleteRecord:
        return m_canEdit && m_hasRow && !editing
               && !(RuleTab->FieldByName(rkFlags)->AsInteger() & FlagCannotDelete);
    case TCommandId::Report:
    case TCommandId::Print:
        return ProgramWindows() != nullptr;
    case TCommandId::RulesTableProperties:
    case TCommandId::CloseWindow:
    case TCommandId::Refresh:
    case TCommandId::BoldFont:
        return true;
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------- loading

namespace {

// The toolbar lays out and shows every button it holds: a button the window does not want
// leaves it, and comes back right of After.
void PlaceToolButton(TButtonPanel* Panel, TSpeedBtn* Button, TSpeedBtn* After, bool Wanted)
{
    // The button's parent doubles as the record of where it is: the panel when wanted, the panel's
    // own parent when not. A button already in the right place is left alone, so repeated loads do
    // not arrange the bar again.
    QWidget* parent = Wanted ? static_cast<QWidget*>(Panel) : Panel->parentWidget();
    if (Button->parentWidget() == parent)
        return;
    Button->setParent(parent);
    if (Wanted)
        Button->move(After->x() + 1, After->y());
    // Needed after setParent, because Qt hides a widget when its parent changes.
    Button->setVisible(Wanted);
    Panel->MeasureBigButtons();
    Panel->ArrangeButtons();
}

} // namespace

// Opens the rules of Table with FieldName chosen, reusing the window if there is one. The button
// that was clicked looks pressed for as long as loading takes.
TRulesForm* ShowRulesForm(TDataSet* Table, const QString& Title, const QString& FieldName, QWidget* Button)
{
    if (auto* b = qobject_cast<QAbstractButton*>(Button))
        b->setDown(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor and the button in its destructor, so both come back even when LoadTable
    // leaves with an exception, for example when the user refuses to save a pending edit.
    struct Restore {
        QWidget* b;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            if (auto* button = qobject_cast<QAbstractButton*>(b))
                button->setDown(false);
        }
    } restore{Button};
    TRulesForm* form = g_rulesForm.data();
    if (!form)
        form = new TRulesForm();
    form->LoadTable(Table, Title, FieldName);
    return form;
}

// Points the window at another table. It may be called again on a window that is already open, so
// everything that depends on the table is set anew: name, cache, range, copy, rules, list and
// rights.
void TRulesForm::LoadTable(TDataSet* Table, const QString& Title, const QString& FieldName)
{
    // A pending edit is finished before the range and field change underneath it. If the save is
    // refused, the exception leaves here with the former table still loaded.
    if (IsEditState(RuleTab))
        SaveButtonClick(false);
    // From here until the list is built, cursor moves and list changes must not reach the
    // controls. The early exits below have to reset the flag.
    m_loading = true;
    // 1. Rules with its plain fields; the user on the status bar.
    if (!RuleTab->Active() && !OpenTableWithRepair(RuleTab)) {
        m_loading = false;
        HaltUnlessTerminating();
        return;
    }
    ShowUserOnStatusBar(this);
    // 2. The edited table's name; a lookup table has its cache and its properties.
    const QString own = RegistryTableName(Table);
    // Work requests are treated differently further on: they have no lookup cache, their list
    // follows the form layouts, and they are the ones whose fields may get a lookup table.
    m_isWork = Same(own, tnLog);
    m_cache = nullptr;
    if (!m_isWork)
        if (TZorvLookupCache* lookups = ZorvLookupCache()) {
            // The lookup window's table knows its lookup name (the shared lookups table
            // holds several); other tables go by their own name.
            const QString lookup = LookupNameOfDataSet(Table);
            m_cache = lookups->FindTableCache(lookup.isEmpty() ? own : lookup);
        }
    // For a lookup table the rules are filed under its lookup name, otherwise under the table's
    // own name. This upper-case name is also the key for the revision, the notes and the report.
    m_tableName = (m_cache ? m_cache->LookupName() : own).toUpper();
    PlaceToolButton(ToolPanelWidget, PropsButton, ReportButton, m_cache != nullptr);
    CommandAction(this, TCommandId::RulesTableProperties)->setVisible(m_cache != nullptr);
    UpdateCommandStates(this, {TCommandId::Report, TCommandId::Print});
    if (m_cache)
        PropsButton->setToolTip(m_cache->GetTableLabel() + QStringLiteral(" Table Properties"));
    m_revision->SetName(m_tableName);
    // 3. Rules of this table only; InTab a copy of the table.
    RuleTab->SetIndexFieldNames(rkTableName + QLatin1Char(';') + rkFieldName);
    // The range covers just the first column of the index set above. The second column stays free,
    // so LocateRow can find a field within this table by key.
    RuleTab->SetRange({m_tableName}, {m_tableName});
    // InTab may still be open on the former table. After the copy its sorting and filters are
    // dropped, because only its fields matter here and not which records the caller was showing.
    InTab->Close();
    InTab->CopyFrom(Table);
    InTab->Sorts.clear();
    InTab->Filters->Clear();
    if (!OpenTableWithRepair(InTab)) {
        m_loading = false;
        HaltUnlessTerminating();
        return;
    }
    if (Same(own, tnKnowBase))
        TZorvKnowledge::SetKnowBaseFieldFlags(InTab);
    // Stays null when there is no rule control, so later uses check it first.
    m_rules = ProgramRuleControl() ? ProgramRuleControl()->GetRules(InTab) : nullptr;
    Rules = m_rules;
    if (m_rules) {
        m_rules->LoadRules(InTab, nullptr);
        if (m_isWork)
            HideUnusedFields(InTab, m_rules);
    }
    // Marks the revision these rules were read at; the timer and RefreshMessage compare against it
    // to see whether a reload is due.
    StoreRevisionStamp(m_revision);
    // The conditions speak of fields of the edited table, so they are bound to InTab and not to
    // the Rules table that stores them.
    m_conditions->BindDataSet(InTab);
    ZorvCondition->DataSet = InTab;
    // 4. Captions.
    m_title = Title;
    FieldPanel->setText(Title + QStringLiteral(" Fields"));
    FieldPanel->setToolTip(FieldPanel->text());
    // 5. The list, the field, the rights.
    BuildFieldList();
    // Muting ends before a field is chosen, so that the selection below updates the controls in
    // the normal way.
    m_loading = false;
    // Without a permission object the answer is no, and the window becomes read-only.
    m_canEdit = ProgramPermission && (ProgramPermission->Rights() & RightEditRules);
    // With automatic editing off, typing in a bound control does not put the row into edit for a
    // user who lacks the right.
    DataRule->SetAutoEdit(m_canEdit);
    ShowEditRight();
    // An empty name, or a field that is hidden or not in this table, falls back to the first
    // entry.
    if (!SelectField(FieldName) && FldList->count() > 0) {
        FldList->setCurrentRow(0);
        FldListClick();
    }
    FillLookupCombo();
    show();
    ShowFormOnScreen(this);
    raise();
    activateWindow();
}

// Rebuilds the list from the fields of InTab, combined with the labels and flags in Rules. It
// moves RuleTab's cursor to the end, so the caller must choose a field afterwards to stand on the
// right row again.
void TRulesForm::BuildFieldList()
{
    // The rows of this table: label and flags by field.
    QMap<QString, QPair<QString, int>> rows;
    if (RuleTab->Active()) {
        // The former value is put back instead of false, because LoadTable and RefreshForm are
        // still loading when they call this.
        const bool was = m_loading;
        m_loading = true;
        RuleTab->DisableControls();
        // The walk stores label and flags under the normalised upper-case column name, so a row
        // filed as "_STATUS" is found for the column STATUS_. If two rows lead to the same name,
        // the later one wins.
        for (RuleTab->First(); !RuleTab->Eof(); RuleTab->Next())
            rows.insert(ToSQLNameOf(RuleTab->FieldByName(rkFieldName)->AsString()).toUpper(),
                        {RuleTab->FieldByName(rkCurrentLabel)->AsString(), RuleTab->FieldByName(rkFlags)->AsInteger()});
        RuleTab->EnableControls();
        m_loading = was;
    }
    const QString keyField = KeyFieldName();
    m_ruleFields.clear();
    QList<QPair<QString, QString>> entries;
    // The shared lookups table's first column holds the lookup name, not a field of the table.
    for (int i = m_cache && m_cache->SharedTable() ? 1 : 0; i < InTab->FieldCount(); ++i) {
        TField* f = InTab->Fields(i);
        const QString name = f->FieldName();
        const QString upper = name.toUpper();
        // A field hidden by its tag is dropped before the rows are consulted, so no rule can bring
        // it back.
        if (f->Tag() & HiddenFieldTag)
            continue;
        const auto row = rows.constFind(upper);
        const bool hasRow = row != rows.constEnd();
        if (hasRow && (row->second & FlagHidden))
            continue;
        // On the work request table a field is listed only when the form uses it. Parts of a memo
        // are looked up on the tabs, other fields in the layouts.
        if (m_isWork && FormDefs) {
            QString base;
            const bool listed = FormDefs->IsMemoSubField(name, base) ? FormDefs->IsFieldOnAnyTab(name)
                                                                      : FormDefs->IsFieldInLayouts(name);
            if (!listed)
                continue;
        }
        // The label has three sources in order: the lookup cache for the key field, the row's
        // current label if there is a row, and the data set's display label otherwise. A key field
        // with a row therefore still shows the cache's label.
        QString label;
        if (!keyField.isEmpty() && Same(name, keyField))
            label = m_cache->GetFieldLabel();
        else if (hasRow)
            label = row->first;
        else
            label = f->DisplayLabel();
        if (hasRow)
            m_ruleFields << upper;
        entries << qMakePair(label, name);
    }
    // Sorted by label without regard to case. The stable sort keeps fields with equal labels in
    // table order, so the list does not shuffle between reloads.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    // Clearing and filling the list can change its current row, which would start FldListClick on
    // a half-built list.
    const bool was = m_loading;
    m_loading = true;
    FldList->clear();
    for (const auto& [label, name] : entries) {
        auto* item = new QListWidgetItem(label, FldList);
        // The column name travels with the item, because labels can be changed and are no key to
        // the field.
        item->setData(Qt::UserRole, name);
    }
    m_loading = was;
}

// Column names in the order shown, matching ListedLabels entry by entry.
QStringList TRulesForm::ListedFields() const
{
    QStringList names;
    for (int i = 0; i < FldList->count(); ++i)
        names << FldList->item(i)->data(Qt::UserRole).toString();
    return names;
}

QStringList TRulesForm::ListedLabels() const
{
    QStringList labels;
    for (int i = 0; i < FldList->count(); ++i)
        labels << FldList->item(i)->text();
    return labels;
}

// Chooses a field by name after normalising it, so the older form of a name works too. An empty or
// unlisted name returns false and leaves the selection as it was.
bool TRulesForm::SelectField(const QString& FieldName)
{
    const QString column = ToSQLNameOf(FieldName);
    for (int i = 0; i < FldList->count(); ++i)
        if (!FieldName.isEmpty() && Same(FldList->item(i)->data(Qt::UserRole).toString(), column)) {
            // The signal is muted and the handler called directly. That way it runs once, even
            // when the row was already current and Qt would send no signal.
            const bool was = m_loading;
            m_loading = true;
            FldList->setCurrentRow(i);
            m_loading = was;
            FldListClick();
            return true;
        }
    return false;
}

// The key is column 0, or column 1 in the shared lookups table, whose column 0 holds the lookup
// name. Without a cache, or with too few fields, the result is empty and no field counts as the
// key.
QString TRulesForm::KeyFieldName() const
{
    if (!m_cache)
        return QString();
    const int key = m_cache->SharedTable() ? 1 : 0;
    return key < InTab->FieldCount() ? InTab->Fields(key)->FieldName() : QString();
}

bool TRulesForm::Editing() const
{
    return IsEditState(RuleTab);
}

bool TRulesForm::LocateRow(const QString& FieldName)
{
    // Rows may name the field in its older form ("_STATUS" for the column STATUS_).
    if (!RuleTab->Active())
        return false;
    // The quick way, by both index columns within the range. The scan below is for rows filed
    // under an older name and ends on the row it finds, or past the last one when it returns
    // false.
    if (RuleTab->FindKey({m_tableName, FieldName.toUpper()}))
        return true;
    const QString column = ToSQLNameOf(FieldName);
    for (RuleTab->First(); !RuleTab->Eof(); RuleTab->Next())
        if (Same(ToSQLNameOf(RuleTab->FieldByName(rkFieldName)->AsString()), column))
            return true;
    return false;
}

// ------------------------------------------------------------------- the current field

void TRulesForm::FldListClick()
{
    // The edit is finished while m_currentField still names the edited field, since
    // RuleTabBeforePost uses it to leave that field out of the duplicate label check.
    if (Editing())
        SaveButtonClick(false);
    if (FldList->count() > 0 && FldList->currentRow() < 0) {
        const bool was = m_loading;
        m_loading = true;
        FldList->setCurrentRow(0);
        m_loading = was;
    }
    QListWidgetItem* item = FldList->currentItem();
    // Empty when the list has no entries; the steps below then find no row and the controls are
    // disabled.
    m_currentField = item ? item->data(Qt::UserRole).toString().toUpper() : QString();
    // The key name is checked for being empty first, because two empty names would compare as
    // equal.
    const bool key = !KeyFieldName().isEmpty() && Same(m_currentField, KeyFieldName());
    Rules_Label->setVisible(!key);
    LookupFieldName->setVisible(key);
    LabelCaption->setText(key ? QStringLiteral("Field Label") : QStringLiteral("New Label"));
    if (key)
        LookupFieldName->setText(m_cache->GetFieldLabel());
    HelpCaption->setText((item ? item->text() : QString()) + QStringLiteral(" ") + QStringLiteral("Notes"));
    m_loading = true;
    // The source is off while LocateRow moves the cursor and comes back on only if a row was
    // found. Otherwise the controls would show the record the cursor happened to stop on, which
    // belongs to another field.
    DataRule->SetEnabled(false);
    m_hasRow = !m_currentField.isEmpty() && LocateRow(m_currentField);
    DataRule->SetEnabled(m_hasRow);
    m_loading = false;
    ShowControlState();
    // Called by hand because the data change that came with the new row was muted by m_loading.
    RequiredChanged();
    UpdateCaption();
    // With the focus in the list, letters typed next search the list; keyPressEvent starts a new
    // row only when the focus is elsewhere.
    FldList->setFocus();
}

// Read-only and disabled are kept apart. Without a row the control is disabled; with a row that
// may not be changed it stays enabled but read-only in the button colour, so its text can still be
// selected and copied.
void TRulesForm::SetEditable(QWidget* Control, bool Editable)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Control))
        edit->setReadOnly(!Editable);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(Control))
        memo->setReadOnly(!Editable);
    else if (auto* combo = qobject_cast<TDBIncCombo*>(Control))
        combo->SetReadOnly(!Editable);
    Control->setEnabled(m_hasRow);
    QPalette palette = Control->palette();
    palette.setColor(QPalette::Base, Editable ? QApplication::palette().color(QPalette::Base)
                                              : QApplication::palette().color(QPalette::Button));
    Control->setPalette(palette);
    Control->setProperty("RuleEditable", Editable);
}

// Works out which properties make sense for the chosen field and sets each control accordingly. It
// relies on m_hasRow and m_currentField, so it must run after the row was located.
void TRulesForm::ShowControlState()
{
    // The field may be null when nothing is chosen, which is why the tests below start with field.
    TField* field = InTab->FindField(m_currentField);
    DatabaseColumn->setText(field ? field->FieldName() : m_currentField);
    const bool editable = m_canEdit && m_hasRow;
    const bool calculated = field && field->Calculated();
    const bool system = field && IsSystemField(m_tableName, field->FieldName());
    const bool memo = field && (field->DataType() == ftMemo || field->DataType() == ftFmtMemo);
    const bool string = field && field->DataType() == ftString;
    // A lookup table is allowed only for a plain string field of exactly 40 characters on the work
    // request table that is also lookup-capable. A 30-character field is refused, and so is a
    // 40-character fn_OWNER field.
    const bool lookup = string && field->Size() == 40 && !calculated && !system && m_isWork
        && IsLookupCapable(field->FieldName());
    SetEditable(Rules_Label, editable);
    SetEditable(Rules_Hint, editable);
    SetEditable(Rules_Help, editable);
    SetEditable(Rules_Lookup, editable && lookup);
    // A memo takes no default value, but it may still have an access level and be required.
    // Calculated and system fields get none of the three.
    SetEditable(Rules_Default, editable && field && !memo && !calculated && !system);
    SetEditable(AccessEdit, editable && field && !calculated && !system);
    SetEditable(RequireEdit, editable && field && !calculated && !system);
    SetEditable(CaseEdit, editable && string);
    // The default's choices: lookup values, the current user, Yes/No.
    QStringList choices;
    if (field && m_services)
        m_services->LoadFieldChoices(choices, field);
    // With no choices the combo hides its button and works as a plain edit box.
    Rules_Default->SetItems(choices);
    Rules_Default->SetShowComboButton(choices.isEmpty() ? scNever : scAlways);
    // The name is read only when there is a row, since the cursor otherwise stands on no record of
    // this field.
    const QString lookupTable = m_hasRow ? RuleTab->FieldByName(rkLookupTab)->AsString() : QString();
    TablePropBtn->setVisible(!lookupTable.isEmpty());
    if (!lookupTable.isEmpty())
        TablePropBtn->setToolTip(Rules_Lookup->text() + QStringLiteral(" Table Properties"));
    ShowNotesButton->setVisible(m_canEdit);
    UpdateButtons();
}

// Brings the record commands into line with m_canEdit, m_hasRow and the table's state, as
// CommandEnabled judges them.
void TRulesForm::UpdateButtons()
{
    UpdateCommandStates(this, {TCommandId::NewRecord, TCommandId::EditRecord, TCommandId::SaveRecord,
                               TCommandId::CancelEdit, TCommandId::DeleteRecord});
    // The Save button is not a view of its menu item, so its enabling has to be copied over.
    SaveButton->setEnabled(CommandAction(this, TCommandId::SaveRecord)->isEnabled());
    Item(QStringLiteral("Edit1"))->setEnabled(m_canEdit);
}

// Fills the lookup choices so that the label is shown and the lookup name is stored. The first,
// blank pair stands for no lookup table, and it is the only one when there is no lookup cache.
void TRulesForm::FillLookupCombo()
{
    QStringList labels{QString()};
    QStringList names{QString()};
    if (TZorvLookupCache* lookups = ZorvLookupCache()) {
        QStringList found;
        QList<TZorvTableCache*> caches;
        lookups->FillTableLabels(found, caches, LookupTables + LookupListNames);
        QList<QPair<QString, QString>> pairs;
        // Labels and caches come back as two parallel lists. They are paired before sorting so
        // that each label keeps its own name.
        for (int i = 0; i < found.size(); ++i)
            pairs << qMakePair(found.at(i), caches.at(i)->LookupName());
        std::sort(pairs.begin(), pairs.end(),
                  [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
        for (const auto& [label, name] : pairs) {
            labels << label;
            names << name;
        }
    }
    Rules_Lookup->SetItems(labels);
    Rules_Lookup->SetValues(names);
    Rules_Lookup->SetUseValues(true);
}

// Builds the title from field and table. An entry labelled "Status" gives "Status - Work Request
// Rules" on the work table; a lookup table uses its own label and other tables the title passed to
// LoadTable.
void TRulesForm::UpdateCaption()
{
    QListWidgetItem* item = FldList->currentItem();
    if (!item) {
        setWindowTitle(QStringLiteral("Rules"));
        return;
    }
    const QString table = m_isWork ? QStringLiteral("Work Request ")
                                   : (m_cache ? m_cache->GetTableLabel() : m_title) + QStringLiteral(" ");
    setWindowTitle(item->text() + QStringLiteral(" - ") + table + QStringLiteral("Rules"));
}

// ------------------------------------------------------------------ required condition

void TRulesForm::RequiredChanged()
{
    // Loading the memo refreshes the row, which tells the data source again.
    if (m_inRequired)
        return;
    // Guards against re-entry; the destructor below lowers the flag again even if loading the memo
    // throws.
    m_inRequired = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{m_inRequired};
    // 2 is the position of Conditionally in RequireEdit. The other two conditions make sure that
    // the row being read really belongs to the chosen field.
    const bool conditional = DataRule->Enabled() && m_hasRow && RuleTab->FieldByName(rkRequired)->AsInteger() == 2;
    // Emptied in every case, so that a field without a condition does not keep the one of the
    // field shown before.
    m_conditions->Clear();
    m_requiredLines.clear();
    if (conditional) {
        m_memo->MemoField = RuleTab->FieldByName(rkData_);
        m_memo->Load();
        m_memo->ReadLines(RequiredSection, m_requiredLines);
        m_conditions->LoadFromIni(m_memo.get(), RequiredSection);
        ZorvCondition->TitleSuffix = QStringLiteral("Required Condition");
        ZorvCondition->LoadFilters(m_conditions.get());
    } else {
        ZorvCondition->Clear();
        // Emptying the control because another field was chosen is not a change by the user, so it
        // must not count as one.
        ZorvCondition->Modified = false;
    }
    ZorvCondition->setEnabled(conditional && m_canEdit);
    MandEditButton->setEnabled(conditional && m_canEdit);
    // Delete needs at least one condition to remove. Edit does not, because it is also the way to
    // enter the first one.
    mandDeleteButton->setEnabled(conditional && m_canEdit && ZorvCondition->RowCount() > 0);
    UpdateHeader(conditional);
}

// States in words what the row says: 2 reads "is required when:", 1 reads "is always required",
// and 0 or no row at all reads "is not required".
void TRulesForm::UpdateHeader(bool Conditional)
{
    QListWidgetItem* item = FldList->currentItem();
    const QString label = QStringLiteral(" ") + (item ? item->text() : QString());
    if (Conditional)
        MandHeader->setText(label + QStringLiteral(" is required when:"));
    else if (m_hasRow && RuleTab->FieldByName(rkRequired)->AsInteger() != 0)
        MandHeader->setText(label + QStringLiteral(" is always required"));
    else
        MandHeader->setText(label + QStringLiteral(" is not required"));
}

// Lets the user edit message and condition in a dialog that works on its own copy. m_conditions
// and m_requiredLines are touched only after OK, so a cancelled dialog leaves no trace.
void TRulesForm::MandNewButtonClick()
{
    TRequireForm dialog(this);
    dialog.FieldDataSet = InTab;
    QListWidgetItem* item = FldList->currentItem();
    dialog.FieldLabel = item ? item->text() : m_currentField;
    dialog.RequiredMessage = m_requiredLines.join(QStringLiteral("\r\n"));
    dialog.ZorvCondition->DataSet = InTab;
    dialog.ZorvCondition->TitleSuffix = QStringLiteral("Required Condition");
    dialog.ZorvCondition->LoadFilters(m_conditions.get());
    if (TDialogSeam::ExecModal(dialog) != QDialog::Accepted)
        return;
    // The pair \r\n is tried first and counts as one break, so "a\r\nb" gives two lines and not
    // three.
    m_requiredLines = dialog.RequiredMessage.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Splitting an empty text gives a list with one empty line, which would be stored as a blank
    // message; it is cleared to mean no message.
    if (dialog.RequiredMessage.isEmpty())
        m_requiredLines.clear();
    dialog.ZorvCondition->SaveFilters(m_conditions.get());
    // StoreCondition saves from this control, so it must hold the dialog's result first; otherwise
    // the old condition would be written back.
    ZorvCondition->LoadFilters(m_conditions.get());
    StoreCondition();
}

void TRulesForm::mandDeleteButtonClick()
{
    ZorvCondition->RemoveSelected();
}

void TRulesForm::ZorvConditionChanged()
{
    StoreCondition();
}

// Writes condition and message into the memo of the row and reads them back. The row is put into
// edit if necessary and is not posted here: the change is kept by the next save or dropped by a
// cancel.
void TRulesForm::StoreCondition()
{
    if (!m_hasRow)
        return;
    if (!Editing())
        BeginEditRecord(this);
    // Writing the memo changes a field of the row. Without this flag RequiredChanged could run in
    // the middle and clear the very lists being saved.
    m_inRequired = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{m_inRequired};
    ZorvCondition->SaveFilters(m_conditions.get());
    m_memo->MemoField = RuleTab->FieldByName(rkData_);
    // The memo is loaded first so that its other sections survive the save.
    m_memo->Load();
    // Erased before writing, because a condition with fewer entries than before would leave old
    // ones behind.
    m_memo->EraseSection(RequiredSection);
    m_memo->WriteLines(RequiredSection, m_requiredLines.join(QStringLiteral("\r\n")));
    m_conditions->BindDataSet(InTab);
    m_conditions->SaveToIni(m_memo.get(), RequiredSection);
    m_memo->Save();
    // Read back after saving, so the lists and the control show what the memo now holds.
    m_memo->Load();
    m_conditions->LoadFromIni(m_memo.get(), RequiredSection);
    m_memo->ReadLines(RequiredSection, m_requiredLines);
    ZorvCondition->LoadFilters(m_conditions.get());
    mandDeleteButton->setEnabled(m_canEdit && ZorvCondition->RowCount() > 0);
}

// --------------------------------------------------------------------------- editing

void TRulesForm::StartRow()
{
    // An existing row goes into edit; a field without one gets a new row, whose keys are filled in
    // by AfterInsert.
    if (m_hasRow) {
        BeginEditRecord(this);
        return;
    }
    // FldListClick switched the source off because there was no row. It must be on for the
    // controls to show the new record, and the change of record this causes is muted.
    m_loading = true;
    DataRule->SetEnabled(true);
    m_loading = false;
    // Set only if the insert really began. ShowControlState then enables the controls, or leaves
    // them disabled after a refusal.
    if (BeginInsertRecord(this))
        m_hasRow = true;
    ShowControlState();
}

void TRulesForm::EditButtonClick()
{
    if (!m_canEdit || Editing() || m_currentField.isEmpty())
        return;
    StartRow();
}

// Confirmed tells RuleTabBeforePost to skip its question. It travels through a member because the
// table event takes no such argument.
void TRulesForm::SaveButtonClick(bool Confirmed)
{
    m_confirmed = Confirmed;
    // Reset in the destructor, since a refused post leaves by exception. A flag left standing
    // would let the next save through without the question.
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{m_confirmed};
    EndEditRecord(this);
}

void TRulesForm::cancelButtonClick()
{
    CancelEditRecord(this);
    // A cancelled insert leaves the field without a row again, so the row is located anew and
    // m_hasRow and the controls follow.
    FldListClick();
}

void TRulesForm::DeleteClick()
{
    if (!m_canEdit)
        return;
    ConfirmDeleteRecord(this);
    // Commits the transaction RuleTabBeforeDelete started and tells the other windows; the reload
    // from AfterDelete did neither.
    RefreshForm(true);
}

void TRulesForm::RuleTabBeforePost()
{
    // 1. The label must not be another listed field's label.
    const QString label = RuleTab->FieldByName(rkCurrentLabel)->AsString().trimmed();
    // An empty label is no conflict. Otherwise the comparison ignores case and outer blanks, so
    // "status " collides with "Status". It looks at the list's texts, so fields that are not
    // listed do not take part.
    if (!label.isEmpty()) {
        for (int i = 0; i < FldList->count(); ++i) {
            const QString name = FldList->item(i)->data(Qt::UserRole).toString();
            if (Same(name, m_currentField))
                continue;
            if (Same(FldList->item(i)->text().trimmed(), label)) {
                MessageBoxDlg(QStringLiteral("Duplicate Field Name"),
                              QStringLiteral("'") + label + QStringLiteral("' has already been used for the ") +
                                  QStringLiteral("\r") + QStringLiteral("'") + name + QStringLiteral("' Field.") +
                                  QStringLiteral("\r\r") + QStringLiteral("You must use a different Field Label.") +
                                  QStringLiteral("\r"),
                              mtError, TMsgDlgButtons(mbOK));
                // For the key field this box is hidden and cannot take the focus.
                if (Rules_Label->isEnabled() && Rules_Label->isVisible())
                    Rules_Label->setFocus();
                // Raises EAbort, which stops the post and leaves the row in edit, so the user can
                // correct the label.
                Abort();
            }
        }
    }
    // 2. The question, unless the tool button or closing confirmed the save.
    if (!m_confirmed) {
        const int answer = MessageBoxDlg(QStringLiteral("Confirm Save Changes"),
                                         QStringLiteral("Save changes to this record?"), mtConfirmation,
                                         TMsgDlgButtons(mbYes | mbNo));
        // No discards the edit, which also rolls the transaction back, and shows the stored row
        // again. The abort is still needed, because the post that asked would otherwise go on.
        if (answer == mrNo) {
            RuleTab->Cancel();
            FldListClick();
            Abort();
        }
        // Closing the box without an answer stops the post but keeps the row in edit with its
        // changes.
        if (answer != mrYes)
            Abort();
    }
    // 3. No null flags.
    if (RuleTab->FieldByName(rkFlags)->IsNull())
        RuleTab->FieldByName(rkFlags)->SetAsInteger(0);
}

// The order matters: the change is committed before the new revision is made, so whoever notices
// the revision reads the finished row. The reload comes last.
void TRulesForm::RuleTabAfterPost()
{
    CommitDataSetTransaction(RuleTab);
    if (TZorvRevisions* revisions = ZorvRevisions())
        revisions->NewRevision(RulesRevisionKey(m_tableName), false);
    CheckRevision();
}

void TRulesForm::RuleTabAfterCancel()
{
    RollbackDataSetTransaction(RuleTab);
    CheckRevision();
}

// Repeats the check of CommandEnabled at the table itself, so a delete that arrives another way is
// refused too. The transaction starts only after both checks, and a refusal leaves none open.
void TRulesForm::RuleTabBeforeDelete()
{
    if (!m_hasRow)
        Abort();
    if (RuleTab->FieldByName(rkFlags)->AsInteger() & FlagCannotDelete) {
        MessageBoxDlg(QStringLiteral("Cannot Delete"), QStringLiteral("Cannot delete this rule."), mtError,
                      TMsgDlgButtons(mbOK));
        Abort();
    }
    StartDataSetTransaction(RuleTab);
}

// Skipped while a row is being edited, because RefreshForm begins by saving such a row.
void TRulesForm::CheckRevision()
{
    if (Editing())
        return;
    // After our own post the revision is new: the reload and the messages follow.
    RefreshForm(true);
}

// Picks up changes made elsewhere. During an edit it does nothing; a later tick finds the revision
// still stale and reloads then.
void TRulesForm::RefreshTimerTick()
{
    if (Editing() || m_tableName.isEmpty())
        return;
    if (IsRevisionStale(m_revision))
        RefreshForm(true);
}

// Reads rules and list again and returns to the field chosen before. With WithTable it also ends
// the transaction and tells the other windows; without it the reload stays in this window, as for
// an incoming message or in the middle of a delete.
void TRulesForm::RefreshForm(bool WithTable)
{
    if (Editing())
        SaveButtonClick(false);
    if (WithTable)
        CommitDataSetTransaction(RuleTab);
    // Kept aside because the fallback at the end may choose another field. It is in upper case,
    // which SelectField accepts.
    const QString selected = m_currentField;
    setUpdatesEnabled(false);
    m_loading = true;
    if (RuleTab->Active())
        RuleTab->Refresh();
    if (m_rules)
        m_rules->LoadRules(InTab, nullptr);
    // Stamped again after the reload, so the revision just read no longer counts as stale.
    StoreRevisionStamp(m_revision);
    BuildFieldList();
    m_loading = false;
    ++m_reloads;
    // The field may have gone from the list, for instance when its row now carries the hidden
    // flag; the first entry is taken instead.
    if (!SelectField(selected) && FldList->count() > 0) {
        FldList->setCurrentRow(0);
        FldListClick();
    }
    setUpdatesEnabled(true);
    if (WithTable)
        SendUpdateMessage();
}

// The window is disabled while the others reload, and the destructor enables it again even if one
// of them throws.
void TRulesForm::SendUpdateMessage()
{
    SetBusyDisabled(this, true);
    struct Done {
        TRulesForm* w;
        ~Done() { SetBusyDisabled(w, false); }
    } done{this};
    // Should the message come back to this window, it does not start another round: RefreshForm
    // stored the stamp beforehand, so RefreshMessage finds nothing stale.
    BroadcastTableChange(InTab, rcRulesChanged);
    if (m_isWork)
        if (QObject* lookup = FindWindowOfKind(TWindowKind::Lookup))
            SendRefresh(lookup, rcTablePropsChanged);
}

// Returns true for the codes it knows, even when there was nothing to do. A rules change during an
// edit is passed over so that the edit is not disturbed.
bool TRulesForm::RefreshMessage(int code)
{
    if (code == rcRulesChanged) {
        // Called with false, so that answering a broadcast does not send a new one.
        if (!Editing() && IsRevisionStale(m_revision))
            RefreshForm(false);
        return true;
    }
    if (code == rcHintsChanged) {
        for (QWidget* w : {static_cast<QWidget*>(MandEditButton), static_cast<QWidget*>(mandDeleteButton),
                           static_cast<QWidget*>(ShowNotesButton)})
            w->setProperty("ShowHint", ToolBarHints);
        return true;
    }
    return false;
}

// Opens the notes of the chosen field, in the notes window that is already there if possible. The
// table and field names are those the rules are filed under.
void TRulesForm::ShowNotesButtonClick()
{
    if (m_currentField.isEmpty())
        return;
    TNotesForm* notes = NotesForm();
    if (!notes)
        notes = new TNotesForm();
    notes->ShowNotesOf(m_tableName, m_currentField);
    notes->show();
}

// Opens the properties of the lookup table being edited. After a change the table and field labels
// are read again from the cache, since tooltip, key label and title all show them.
void TRulesForm::TableProp1Click()
{
    if (!m_cache)
        return;
    if (!ShowTablePropForm(m_cache->LookupName()))
        return;
    PropsButton->setToolTip(m_cache->GetTableLabel() + QStringLiteral(" Table Properties"));
    if (LookupFieldName->isVisible())
        LookupFieldName->setText(m_cache->GetFieldLabel());
    UpdateCaption();
}

// Opens the properties of the lookup table this field uses. The name is taken before the dialog,
// because refilling the combo afterwards can lose the selection.
void TRulesForm::TablePropBtnClick()
{
    const QString table = Rules_Lookup->Value();
    if (table.isEmpty())
        return;
    if (!ShowTablePropForm(table))
        return;
    // The properties may have changed the table's label, so the choices are built again and the
    // same table is selected by its stored name. The tooltip comes last because it uses the text
    // then shown.
    FillLookupCombo();
    if (Rules_Lookup->Value().compare(table, Qt::CaseInsensitive) != 0)
        Rules_Lookup->SelectByValue(table);
    TablePropBtn->setToolTip(Rules_Lookup->text() + QStringLiteral(" Table Properties"));
}

// Serves both commands. Print asks for its options first and ends if the dialog is cancelled;
// Report passes no options.
void TRulesForm::ReportClick(bool Print)
{
    if (!ProgramWindows() || m_tableName.isEmpty())
        return;
    TZorvPrintOptions options;
    if (Print && !ExecutePrintDialog(&options, QStringLiteral("Print - ") + windowTitle()))
        return;
    // A copy of Rules: this table's rows by field, its plain fields but the usage notes.
    TFilterTable report;
    // The report works on a table of its own, so its filter and sorting do not disturb the range
    // and cursor of RuleTab.
    report.setObjectName(QStringLiteral("ReportTable"));
    report.SetDatabaseName(RuleTab->DatabaseName());
    report.SetTableName(RuleTab->TableName());
    report.Open();
    ShowFieldRange(&report, 0, -1, true);
    if (TField* help = report.FindField(rkHelp))
        help->SetVisible(false);
    SetDisplayLabels(&report);
    // The whole value has to match, or the rows of a table whose name merely contains this one
    // would be printed too.
    report.Filters->AddValue(rkTableName, m_tableName)->MatchWhole = true;
    report.Sorts = QStringList{rkTableName, rkFieldName};
    report.SetSortOrFilter(true);
    ProgramWindows()->OpenTableReport(&report, QStringLiteral("Rules for ") + FieldPanel->text(), Print ? &options : nullptr, !Print);
}

// Switches the list and the condition together. The menu's check mark is set from the font itself,
// so the two cannot drift apart.
void TRulesForm::BoldFont1Click()
{
    QFont font = FldList->font();
    font.setBold(!font.bold());
    FldList->setFont(font);
    ZorvCondition->setFont(font);
    CommandAction(this, TCommandId::BoldFont)->setChecked(font.bold());
}

// --------------------------------------------------------------------------- events

void TRulesForm::keyPressEvent(QKeyEvent* event)
{
    // Typing outside the list starts a row for a field that has none, for a user who may
    // edit rules: the same check New and Edit make.
    const bool typed = !event->text().isEmpty() && event->text().at(0).isPrint();
    // Without a row the controls on the right are disabled, so this is the quick way to begin one.
    // The key that starts the row is used up and does not appear as text.
    if (typed && m_canEdit && !m_hasRow && !Editing() && !m_currentField.isEmpty() && focusWidget() != FldList) {
        Quiet([this] { StartRow(); });
        return;
    }
    TZorvForm::keyPressEvent(event);
}

void TRulesForm::changeEvent(QEvent* event)
{
    // Lookup tables and the user may have changed while another window was in front. Before the
    // first load there is no table name, and nothing is done.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_tableName.isEmpty()) {
        FillLookupCombo();
        ShowUserOnStatusBar(this);
        ShowEditRight();
    }
    TZorvForm::changeEvent(event);
}

void TRulesForm::ShowEditRight()
{
    // Without the right the window shows the rules read-only and says why.
    for (TCommandId id : {TCommandId::NewRecord, TCommandId::EditRecord, TCommandId::SaveRecord})
        ShowRightOnItem(CommandAction(this, id), TCommandRight::EditRules);
    // The reason is shown only when the right is missing; otherwise the status message is left
    // alone.
    if (!m_canEdit)
        StatusPanel->SetMessage(QStringLiteral("Read only: ") + MissingRightText(TCommandRight::EditRules));
}

// Settles a pending edit before closing. Cancel, a refused post or a row still in edit afterwards
// each keep the window open with the changes intact.
void TRulesForm::closeEvent(QCloseEvent* event)
{
    if (Editing()) {
        QListWidgetItem* item = FldList->currentItem();
        const int answer = AskSaveChanges(true, m_title + QStringLiteral(" Rules"), item ? item->text() : QString(), true);
        if (answer == mrCancel) {
            event->ignore();
            return;
        }
        try {
            // The user has just answered the question, so true keeps RuleTabBeforePost from asking
            // again; the duplicate label check still applies.
            if (answer == mrYes)
                SaveButtonClick(true);
            else
                RuleTab->Cancel();
        } catch (const EAbort&) {
            event->ignore();
            return;
        }
        // A save can fail without an exception. The row's state is the final test, since closing
        // now would lose the changes.
        if (Editing()) {
            event->ignore();
            return;
        }
    }
    if (TNotesForm* notes = NotesForm())
        notes->close();
    InTab->Close();
    event->accept();
    // Freed when closed: the next ShowRulesForm makes a new window.
    if (g_rulesForm == this)
        g_rulesForm = nullptr;
    // Deletion waits until the event loop is running again, as the window is still handling its
    // own close event. The destructor then saves the layout.
    deleteLater();
}
