// The request window's commands: which are enabled for the user and the record's state,
// moving through the requests, the go-to box, the next-action date buttons, the menu and
// tool-bar commands, and the answer to the find dialog's replace step.
#include "app/request/probform.h"
#include "controls/shell/commandbuttons.h"

#include "admin/rulesform.h"
#include "admin/tablepropform.h"
#include "app/request/notespage.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
// The tab sheets use their grid in inline code.
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/errorform.h"
#include "controls/window/notesform.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/buttonsetup.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/mainwindowtabs.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/windowclosing.h"
#include "controls/shell/programwindows.h"
#include "controls/window/datawindow.h"
#include "controls/window/popuptextmenu.h"
#include "controls/window/formlayout.h"
#include "controls/window/recordstates.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shared/lookupcache.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/msgdlgtypes.h"
#include "platform/ui/screencursor.h"
#include "services/knowbase.h"
#include "services/myapputils.h"
#include "services/rules.h"

#include <QAction>
#include <QScopeGuard>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>

// ------------------------------------------------------------------------------ wiring

void TProbForm::ConnectCommands()
{
    using C = TCommandId;
    // The tool buttons follow their items (bound here to the items made since the tool bar).
    ShowActionsOnButtons(this);
    // The Edit menu's items are worked out each time the menu opens, because both the table's
    // CanModify and the user's edit right can change between two openings.
    connect(Menu(QStringLiteral("Edit1")), &QMenu::aboutToShow, this, [this] {
        UpdateEditMenu(this, TabLog->CanModify() && m_editEnabled);
    });
    GotoID->installEventFilter(this);
    connect(GotoID, &QLineEdit::returnPressed, this, [this] { GotoEntered(); });
    // Qt emits editingFinished on Return as well as when the focus leaves. The focus test keeps
    // the typed number in place on Return, where GotoEntered clears it itself, and drops a number
    // left behind when the user goes elsewhere.
    connect(GotoID, &QLineEdit::editingFinished, this, [this] {
        if (!GotoID->hasFocus())
            GotoID->clear();
    });

    // The find buttons wait for the search as their items do.
    for (C id : {C::Find, C::FindNext, C::FindPrior})
        Button(id)->setEnabled(false);
}

// ------------------------------------------------------------------------------ commands by id

std::function<void()> TProbForm::OwnCommand(TCommandId Id)
{
    using C = TCommandId;
    // The work is only handed back here, not run. An empty function means the command is not the
    // window's own, and RunCommand then offers it to the detail pieces. The numbers given to
    // ShowDetail are its modes: 0 detail, 1 print, 2 mail, 4 file, 5 application, 6 clipboard.
    switch (Id) {
    case C::NewRequest:
        return [this] { NewRecord(); };
    case C::Detail:
        return [this] { ShowDetail(0); };
    case C::EditRecord:
        return [this] { EditClick(); };
    case C::SaveRecord:
        return [this] { SaveButtonClick(true); };
    case C::CancelEdit:
        return [this] { CancelButtonClick(); };
    case C::DeleteRecord:
        return [this] { DeleteClick(); };
    case C::Print:
        return [this] { ShowDetail(1); };
    case C::SendToApplication:
        return [this] { ShowDetail(5); };
    case C::SendToClipboard:
        return [this] { ShowDetail(6); };
    case C::SendToFile:
        return [this] { ShowDetail(4); };
    case C::Mail:
        return [this] { ShowDetail(2); };
    case C::LogIn:
        return [this] { LogInClick(); };
    case C::CloseWindow:
        return [this] { close(); };
    case C::Refresh:
        return [this] { RefreshClick(); };
    case C::BoldFont:
        // The checkable item has turned its check when it runs: the check says which.
        return [this] { ApplyBoldFont(this, CommandAction(this, TCommandId::BoldFont)->isChecked()); };
    case C::Goto:
        return [this] { GotoClick(); };
    case C::First:
        return [this] { Navigate(0); };
    case C::Prior:
        return [this] { Navigate(1); };
    case C::Next:
        return [this] { Navigate(2); };
    case C::Last:
        return [this] { Navigate(3); };
    case C::UsageNotes:
        // The focused control is looked up when the command runs, not when the function is made.
        // With the focus on something that is not linked to a field, the notes open with a null
        // field.
        return [this] {
            TField* field = nullptr;
            if (auto* control = dynamic_cast<TRuleControlLink*>(QApplication::focusWidget()))
                field = control->Field();
            ShowUsageNotes(TabLog, field);
        };
    case C::Zoom100Percent:
    case C::Zoom125Percent:
    case C::Zoom150Percent:
    case C::Zoom175Percent:
        // One function serves the four zoom items, so it carries its own copy of Id. The minimum
        // size is dropped first, as the old one would stop the window from becoming smaller at a
        // lower zoom; the layout follows at the new scale.
        return [this, Id] {
            setMinimumSize(0, 0);
            ApplyZoomMenuItem(this, CommandAction(this, Id));
            LayoutWindow();
        };
    case C::ChangeHistory:
        return [this] {
            if (ProgramWindows() && TabLog->Active() && !IsNewRequest())
                ProgramWindows()->OpenChangeHistory(TabLog->Fields(0)->AsString(), true);
        };
    case C::Rules:
        // This takes the last active control instead of the focused one. Without a linked control
        // the rules form gets an empty field name.
        return [this] {
            auto* control = dynamic_cast<TRuleControlLink*>(LastActiveControl.data());
            ShowRulesForm(TabLog, QStringLiteral("Work Request"), control ? control->DataField() : QString());
        };
    case C::TableProperties:
        return [this] { ShowActiveTableProperties(); };
    default:
        return nullptr;
    }
}

// The window's own commands come first and run under RunGuarded. The others go to the pieces in
// their order until one returns true. False tells the caller that nobody here took the command.
bool TProbForm::RunCommand(TCommandId Id)
{
    if (const std::function<void()> work = OwnCommand(Id)) {
        RunGuarded(work);
        return true;
    }
    for (auto& d : m_details)
        if (d->RunCommand(Id))
            return true;
    return false;
}

// There are three answers: true, false, and no value for a command that neither the window nor its
// pieces know. The window's own commands are answered mostly from flags that EnableEditCommands
// and EnableRecordCommands set, so those flags must be current before the items are updated.
std::optional<bool> TProbForm::CommandEnabled(TCommandId Id) const
{
    using C = TCommandId;
    switch (Id) {
    case C::NewRequest:
    case C::EditRecord:
    case C::SaveRecord:
    case C::CancelEdit:
        return m_editEnabled;
    case C::Detail:
    case C::Print:
    case C::SendToApplication:
    case C::SendToClipboard:
    case C::SendToFile:
        return m_detailEnabled;
    case C::Mail:
        return m_mailEnabled;
    case C::DeleteRecord:
        return m_deleteEnabled;
    case C::Refresh:
        return m_recordEnabled;
    case C::ChangeHistory:
        return m_editEnabled && ProgramWindows() != nullptr;
    // This reads the right directly and does not depend on the record, unlike the flags above.
    case C::TableProperties:
        return (UserRights() & RightEditRules) != 0;
    case C::LogIn:
    case C::CloseWindow:
    case C::BoldFont:
    case C::Goto:
    case C::First:
    case C::Prior:
    case C::Next:
    case C::Last:
    case C::UsageNotes:
    case C::Zoom100Percent:
    case C::Zoom125Percent:
    case C::Zoom150Percent:
    case C::Zoom175Percent:
    case C::Rules:
        return true;
    default:
        break;
    }
    // The test is whether a piece has an answer, not what it says: a piece that answers false
    // settles the matter, and the later pieces are not asked.
    for (const auto& d : m_details)
        if (const std::optional<bool> answer = d->CommandEnabled(Id))
            return answer;
    // A piece's command before the pieces are made: the search, the related requests and
    // the request's tools come with them.
    switch (Id) {
    case C::Discuss:
    case C::Flags:
    case C::ProjectTree:
    case C::Find:
    case C::Replace:
    case C::FindNext:
    case C::FindPrior:
    case C::NewPeer:
    case C::NewChild:
    case C::NewParent:
    case C::DuplicateRequest:
    case C::DuplicateAsPeer:
    case C::DuplicateAsChild:
    case C::DuplicateAsParent:
        return false;
    default:
        return std::nullopt;
    }
}

// ------------------------------------------------------------------------------ enabling

void TProbForm::ApplyPermissions()
{
    // The right is one bit of the user's rights; any non-zero result of the mask becomes true.
    const bool canEdit = UserRights() & RightEditRecords;
    EnableEditCommands(canEdit);
    // Log and the notes are read-only for a user who may not edit records.
    if (TabLog->Active() && TabLog->ReadOnly() == canEdit) {
        // We get here only when the table's mode contradicts the right: read-only for a user who
        // may edit, or writable for one who may not. Closing loses the current row, so its ID is
        // kept and found again after opening. 0 stands for an empty table, and nothing is then
        // looked up.
        const int id = TabLog->IsEmpty() ? 0 : TabLog->Fields(0)->AsInteger();
        try {
            TabLog->Close();
            TabLog->SetReadOnly(!canEdit);
            TabLog->Open();
            if (id)
                TabLog->LocateID(id);
            if (TabComments->Active()) {
                TabComments->Close();
                TabComments->SetReadOnly(!canEdit);
                TabComments->Open();
            }
        } catch (const Exception& e) {
            // An exception between Close and Open can leave a table closed, so the window reports
            // it and closes instead of going on without its data.
            HandleApplicationException(e);
            close();
            return;
        }
    } else if (TabLog->Active() && TabLog->State() == dsBrowse && !m_shownID.isEmpty()) {
        // The mode was already right, so the table stays open and only goes back to the request
        // the window shows. An edit or insert is not moved away from.
        TabLog->LocateID(m_shownID.toInt());
    }
}

void TProbForm::ApplyPermissionsAndRules()
{
    // The permissions go first because they may close and reopen the table. Active is tested after
    // them, since a failed reopening can leave it closed, and the rules need the open table.
    ApplyPermissions();
    if (Rules && TabLog->Active()) {
        Rules->ApplyToControls(TabLog);
        // The rules caption the memo pages with their labels; Resolution's tells more.
        UpdateResolutionCaption();
    }
}

void TProbForm::EnableEditCommands(bool On)
{
    EnableAdminMenus(this, On);
    // CommandEnabled answers from this flag, so it is set before the states are updated. Change
    // history is in the list because its answer depends on the flag too.
    m_editEnabled = On;
    UpdateCommandStates(this, {TCommandId::NewRequest, TCommandId::EditRecord, TCommandId::SaveRecord,
                               TCommandId::CancelEdit, TCommandId::ChangeHistory});
    // The Edit menu's items are the shared commands, whose states follow the focused
    // control when the menu opens; until then they follow the user's right.
    for (TCommandId id : {TCommandId::Undo, TCommandId::Cut, TCommandId::Paste})
        CommandAction(this, id)->setEnabled(On);
    for (TCommandId id : {TCommandId::Cut, TCommandId::Paste})
        Button(id)->setEnabled(On);
    for (auto& d : m_details)
        d->EnableEditCommands(On);
}

void TProbForm::EnableRecordCommands(bool On)
{
    // On is only a request. The record commands also need the edit right and a request that is
    // already stored. For a read-only user, a call with true therefore still turns them all off.
    const bool rights = UserRights() & RightEditRecords;
    const bool saved = TabLog->Active() && !IsNewRequest();
    const bool on = On && rights && saved;
    // Each flag narrows the one before: detail needs the program windows as well, and mail needs
    // detail plus the mail setting. Delete starts again from the record flag and adds the
    // rule-editing right, so deleting takes both rights.
    const bool detail = on && ProgramWindows() != nullptr;
    m_detailEnabled = detail;
    m_sendTo->menuAction()->setEnabled(detail);
    m_recordEnabled = on;
    m_mailEnabled = detail && StartupValues.MailEnabled;
    m_deleteEnabled = on && (UserRights() & RightEditRules);
    UpdateCommandStates(this, {TCommandId::Print, TCommandId::Detail, TCommandId::SendToApplication,
                               TCommandId::SendToClipboard, TCommandId::SendToFile, TCommandId::Refresh,
                               TCommandId::Mail, TCommandId::DeleteRecord});
    // The pieces get the narrowed value, not the caller's On, so they follow the same rights and
    // the same stored-record test.
    for (auto& d : m_details)
        d->EnableRecordCommands(on);
}

void TProbForm::DataLogStateChange()
{
    if (!TabLog->Active())
        return;
    // The insert case leaves the record commands alone; TabLogAfterInsert turns them off, as the
    // new request is not stored yet. States not named here only refresh the edit buttons.
    switch (TabLog->State()) {
    case dsBrowse:
        EnableRecordCommands(true);
        EndEditRecord(this);
        break;
    case dsEdit:
        BeginEditRecord(this);
        EnableRecordCommands(true);
        break;
    case dsInsert:
        BeginInsertRecord(this);
        break;
    default:
        break;
    }
    ShowEditButtons();
}

// ------------------------------------------------------------------------------ commands

void TProbForm::CommitActiveControl()
{
    // Outside an edit or insert there is no record to write into and nothing happens, so callers
    // may call this in any state before they save, move or insert.
    if (TabLog->State() == dsEdit || TabLog->State() == dsInsert)
        TabLog->UpdateRecord();
}

void TProbForm::NewRecord()
{
    CommitActiveControl();
    if (DescriptionSheet)
        Notebook->setCurrentWidget(DescriptionSheet);
    // An open edit is settled before the insert starts. An insert already in progress is kept:
    // neither this test nor the next one matches, so a second New does not start another request.
    if (TabLog->State() == dsEdit)
        m_save->CheckBrowseMode();
    if (TabLog->State() != dsInsert)
        TabLog->Insert();
    if (TabComments->State() == dsEdit && !TabComments->IsEmpty())
        TabComments->Delete();
}

void TProbForm::EditClick()
{
    // Edit runs the handlers set in InstallTableHandlers: the transaction starts before the edit,
    // and the start values for the change history are taken after it. A record already being
    // edited or inserted only has its buttons refreshed.
    if (TabLog->State() != dsEdit && TabLog->State() != dsInsert)
        TabLog->Edit();
    ShowEditButtons();
}

void TProbForm::Navigate(int Mode)
{
    // Mode is 0 for first, 1 for prior, 2 for next and 3 for last, as OwnCommand passes it. The
    // text being typed is written to the record before the pending edit is settled, so that it
    // takes part in the save.
    CommitActiveControl();
    TBusyCursorScope busy;
    // The rows around the request were read earlier and may be older than another
    // desktop's save: they are read again, so the request moved to shows what is stored.
    if (TabLog->State() == dsBrowse)
        TabLog->RefreshData();
    else
        m_save->CheckBrowseMode();
    TabLog->SeekRecord(Mode);
}

void TProbForm::GotoClick()
{
    GotoID->setFocus();
}

void TProbForm::GotoEntered()
{
    const QString text = GotoID->text().trimmed();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int id = text.toInt(&ok);
    // The destructor clears the box and gives it the focus on each way out from here on,
    // exceptions included, and after a message box has closed. It is declared after the empty
    // test, so an empty entry leaves the box as it was. The messages use the copy in text.
    struct TKeep
    {
        QLineEdit* box;
        ~TKeep()
        {
            box->clear();
            box->setFocus();
        }
    } keep{GotoID};
    // The whole trimmed text must be a number: " 42 " gives 42, while "42a" is refused. This comes
    // before the pending edit is touched, so a mistyped ID does not cause a save.
    if (!ok) {
        QApplication::beep();
        MessageBoxDlg(QStringLiteral("Not Found"), text + QStringLiteral(" is not a valid ID"), mtError, mbOK);
        return;
    }
    CommitActiveControl();
    m_save->CheckBrowseMode();
    if (!TabLog->LocateID(id)) {
        QApplication::beep();
        MessageBoxDlg(QStringLiteral("Not Found"), QStringLiteral("Work Request ") + text + QStringLiteral(" not found."),
                      mtError, mbOK);
    }
}

void TProbForm::RefreshClick()
{
    // A record being edited or inserted is left as it is; only a browsed one is read again.
    if (TabLog->State() != dsBrowse)
        return;
    TabLog->RefreshData();
    RefreshDisplay();
}

void TProbForm::IncDate()
{
    TField* field = TabLog->FindField(fn_Nxt_Action);
    auto* edit = qobject_cast<TVeskDBEdit*>(FormPanel->FindFieldControl(fn_Nxt_Action));
    // The field must exist and the table must allow changes. The control may be absent, and then
    // it has no say; if it is there and read-only, the date stays.
    if (!field || (edit && edit->isReadOnly()) || !TabLog->CanModify())
        return;
    // The step only starts an edit and changes the field. The user still has to save or cancel it.
    if (TabLog->State() == dsBrowse)
        TabLog->Edit();
    const QDate today = Today();
    // With today the 10th, an empty date becomes the 11th and the 15th becomes the 16th. A date
    // already past also moves by one day from itself, not from today. The value goes through a
    // plain date, so a time of day is dropped.
    if (field->IsNull())
        field->SetAsDateTime(DateTimeFromQDate(today.addDays(1)));
    else
        field->SetAsDateTime(DateTimeFromQDate(QDateFromDateTime(field->AsDateTime()).addDays(1)));
    ShowOverdueState();
}

void TProbForm::DecDate()
{
    TField* field = TabLog->FindField(fn_Nxt_Action);
    auto* edit = qobject_cast<TVeskDBEdit*>(FormPanel->FindFieldControl(fn_Nxt_Action));
    if (!field || (edit && edit->isReadOnly()) || !TabLog->CanModify())
        return;
    const QDate today = Today();
    // The button never steps below today. With today the 10th, the 12th goes to the 11th, then the
    // 10th, and the next click beeps; a past date beeps at once. The test stands before Edit, so a
    // refused click opens no edit.
    if (!field->IsNull() && QDateFromDateTime(field->AsDateTime()) <= today) {
        QApplication::beep();
        return;
    }
    if (TabLog->State() == dsBrowse)
        TabLog->Edit();
    // An empty date starts at today here, while IncDate starts it at tomorrow.
    if (field->IsNull())
        field->SetAsDateTime(DateTimeFromQDate(today));
    else
        field->SetAsDateTime(DateTimeFromQDate(QDateFromDateTime(field->AsDateTime()).addDays(-1)));
    ShowOverdueState();
}

void TProbForm::LogInClick()
{
    // A pending edit is settled first, as closing the window settles it.
    if (TabLog->State() == dsEdit || TabLog->State() == dsInsert) {
        // Cancel keeps the edit and the current user, No discards, and anything else saves. The
        // save passes false so that the close-on-save option does not close the window in the
        // middle of the log-in.
        const int answer = AskSaveChanges(true, QStringLiteral("Work Request"), windowTitle(), false);
        if (answer == mrCancel)
            return;
        if (answer == mrNo)
            DiscardChanges();
        else
            SaveButtonClick(false);
        // If the record is still being edited or inserted after the save or discard, the log-in is
        // given up, so the change does not pass to another user.
        if (TabLog->State() != dsBrowse)
            return;
    }
    if (IMainWindowTabs* tabs = MainWindowTabs(); tabs && tabs->AskSaveTabSettings() == mrCancel)
        return;
    CloseAnalysisWindows();
    // Only a successful log-in updates the status bar and tells the other windows. The steps after
    // it run either way: the record commands are worked out from the rights now in force, then the
    // edit right and the rules, and the display comes last.
    if (ReLoginUser(this)) {
        ShowUserOnStatusBar(this);
        BroadcastTableChange(TabLog, rcUserChanged);
    }
    SetBusyDisabled(this, false);
    DataLogStateChange();
    ApplyPermissionsAndRules();
    RefreshDisplay();
}

void TProbForm::ShowDetail(int Mode)
{
    if (!ProgramWindows() || !TabLog->Active() || TabLog->IsEmpty())
        return;
    const QString id = TabLog->Fields(0)->AsString();
    // Modes 5 and 6, application and clipboard, get a name made from the ID, such as "Log42" for
    // request 42. The other modes pass an empty name.
    const QString name = Mode == 5 || Mode == 6 ? QStringLiteral("Log") + id : QString();
    QPointer<TProbForm> self(this);
    // The callback captures nothing of this window. It takes the ID from the data set it is given,
    // so it can still open the request after this window has gone.
    ProgramWindows()->ShowRecordDetail(
        TabLog, id, name, Mode, 0,
        [](TDataSet* DataSet) {
            if (DataSet && DataSet->FieldCount() > 0)
                ShowWorkRequest(nullptr, DataSet->Fields(0)->AsString(), true);
        },
        RequestCaption(TabLog));
}

// Result tells the find dialog what happened: 0 no match, 1 a match left unchanged, 2 replaced, 3
// cancelled. The return value is false only for Cancel; a missing control or a text that does not
// match returns true.
bool TProbForm::ReplaceCallback(QWidget* Control, TField* Field, const QString& NewValue, bool Replace,
                                const std::function<bool(const QString&)>& Match, bool* ConfirmEach, int* Result)
{
    int result = 0;
    // The guard writes the result on each way out, including the early returns and an exception,
    // and copes with a caller that passes no Result.
    const auto report = qScopeGuard([&] {
        if (Result)
            *Result = result;
    });
    if (!isVisible() || !Control || !Field)
        return true;
    // The field's page comes to the front and its control takes the focus.
    for (QWidget* w = Control->parentWidget(); w; w = w->parentWidget()) {
        // indexOf gives -1 for a widget that is not a page, so the walk goes up the parents until
        // it meets one. A control outside the notebook meets none, and the current page stays in
        // front.
        const int index = Notebook->indexOf(w);
        if (index >= 0) {
            Notebook->setCurrentIndex(index);
            break;
        }
    }
    Control->setFocus();
    // Line edits and memos are matched on the text they show, which may not be in the field yet.
    // Other controls are matched on the field's value.
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(Control))
        text = line->text();
    else if (auto* memo = qobject_cast<TVeskDBMemo*>(Control))
        text = memo->toPlainText();
    else
        text = Field->AsString();
    if (!Match || !Match(text))
        return true;
    result = 1;
    if (!Replace) {
        if (auto* line = qobject_cast<QLineEdit*>(Control))
            line->selectAll();
        else if (auto* memo = qobject_cast<TVeskDBMemo*>(Control))
            memo->selectAll();
        return true;
    }
    // Without a ConfirmEach from the caller, the replacement is asked for. With one, the dialog's
    // tick is written back below whatever the answer, so clearing it lets later matches go through
    // without a question.
    bool confirmEach = ConfirmEach ? *ConfirmEach : true;
    int answer = mrYes;
    if (confirmEach) {
        const QString label = Field->DisplayLabel();
        const QString message = QStringLiteral("Found in record ") + TabLog->Fields(0)->AsString()
            + QStringLiteral(".") + QStringLiteral("\r\r") + QStringLiteral("Replace ") + label + QStringLiteral(" '")
            + Field->AsString() + QStringLiteral("' with ")
            + (NewValue.isEmpty() ? QStringLiteral("BLANK") : QStringLiteral("'") + NewValue + QStringLiteral("'"))
            + QStringLiteral("?");
        answer = ShowConfirmDialog(QStringLiteral("Confirm Replace"), message, QString(), 0, confirmEach,
                                   QStringLiteral("Confirm Each Replacement"));
        if (ConfirmEach)
            *ConfirmEach = confirmEach;
    }
    if (answer == mrCancel) {
        result = 3;
        return false;
    }
    if (answer == mrYes) {
        if (TabLog->State() == dsBrowse)
            TabLog->Edit();
        // The whole field value is replaced, not just the part that matched. Each replacement is
        // posted at once, and the result becomes 2 only after the post, so a post that throws
        // still reports 1.
        Field->SetAsString(NewValue);
        m_save->Post(false);
        result = 2;
    }
    return true;
}

// ------------------------------------------------------------------------------ edit pop-up

void TProbForm::SetupEditPopup()
{
    // The common window set-up has made the pop-up; the window supplies its events.
    m_editPopup = findChild<MyPopUpTextMenu*>();
    if (!m_editPopup)
        m_editPopup = new MyPopUpTextMenu(this);
    m_editPopup->MainTable = TabLog;
    m_editPopup->OnDeleteNotePrompt = [this](QWidget* Sender, QString& Prompt) {
        auto* notes = findChild<TNotesPage*>();
        if (notes && Sender == notes->Com_COMMENT) {
            // The note's edit is requested before its prompt is built. Any other control gets the
            // general question.
            notes->EditRequest();
            Prompt = notes->DeletePrompt();
        } else {
            Prompt = QStringLiteral("Delete Text?");
        }
    };
    m_editPopup->OnTableClick = [this](MyPopUpTextMenu*) {
        if (TVeskDBComboEdit* combo = ActiveLookupCombo())
            ShowLookupEditor(combo->TableCache()->LookupName(), nullptr, combo->text());
    };
    m_editPopup->OnRulesClick = [this](MyPopUpTextMenu*) {
        if (QAction* rules = CommandAction(this, TCommandId::Rules))
            rules->trigger();
    };
    m_editPopup->OnAfterPopup = [this](MyPopUpTextMenu*) { UpdateTablePropertiesItems(); };
    m_popupTableProps = new QAction(QStringLiteral("Table Properties..."), this);
    m_popupTableProps->setObjectName(QStringLiteral("TableProperties2"));
    m_popupTableProps->setStatusTip(QStringLiteral("Changes the Lookup Table access permission"));
    m_editPopup->addAction(m_popupTableProps);
    // The pop-up's item runs the Admin menu's command.
    connect(m_popupTableProps, &QAction::triggered, this, [this] { RunWindowCommand(this, TCommandId::TableProperties); });
    if (QMenu* admin = Menu(QStringLiteral("Admin1")))
        connect(admin, &QMenu::aboutToShow, this, [this] { UpdateTablePropertiesItems(); });
    UpdateTablePropertiesItems();

    // The info button that a lookup combo shows over its corner while its value is known.
    auto* info = new QToolButton(this);
    info->setObjectName(QStringLiteral("InfoBtn"));
    info->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setIconSize(QSize(12, 12));
    info->setFixedSize(16, 16);
    info->setAutoRaise(true);
    // Without a focus of its own, the button leaves the focus in the lookup combo, which
    // ActiveLookupCombo reads when the click runs.
    info->setFocusPolicy(Qt::NoFocus);
    info->setToolTip(QStringLiteral("Show Detail information"));
    info->hide();
    connect(info, &QToolButton::clicked, this, [this] {
        // Exceptions are caught inside the slot because they must not pass through Qt's event
        // loop. EAbort ends the work without a message.
        try {
            InfoBtnClick();
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            HandleApplicationException(e);
        }
    });
    InfoBtn = info;
}

void TProbForm::AttachEditPopup(QWidget* Control)
{
    // The property marks a control that already has the pop-up, so AttachEditPopups can run again
    // after new controls are made without attaching twice.
    if (!m_editPopup || !Control || Control->property("EditPopupAttached").toBool())
        return;
    Control->setProperty("EditPopupAttached", true);
    m_editPopup->AttachTo(Control);
}

void TProbForm::AttachEditPopups()
{
    for (QWidget* control : {static_cast<QWidget*>(Log_TITLE), static_cast<QWidget*>(Log_PRIORITY)})
        AttachEditPopup(control);
    if (auto* notes = findChild<TNotesPage*>())
        AttachEditPopup(notes->Com_COMMENT);
    for (const QPointer<TVeskTabSheet>& sheet : std::as_const(m_memoSheets))
        if (sheet)
            AttachEditPopup(sheet->Memo());
    for (QWidget* control : FormPanel->findChildren<QWidget*>())
        if (dynamic_cast<TRuleControlLink*>(control))
            AttachEditPopup(control);
}

TVeskDBComboEdit* TProbForm::ActiveLookupCombo() const
{
    // Opening a menu or clicking elsewhere can take the focus from the combo, so the last active
    // control is the fallback. Both must belong to this window, and a combo without a table cache
    // counts as none.
    auto* combo = qobject_cast<TVeskDBComboEdit*>(QApplication::focusWidget());
    if (!combo || combo->window() != this)
        combo = qobject_cast<TVeskDBComboEdit*>(LastActiveControl.data());
    return combo && combo->window() == this && combo->TableCache() ? combo : nullptr;
}

void TProbForm::UpdateTablePropertiesItems()
{
    TVeskDBComboEdit* combo = ActiveLookupCombo();
    // A label such as "R&D" becomes "R&&D", which the menu shows as "R&D".
    QString label = combo ? combo->TableCache()->GetTableLabel() : QString();
    // A doubled "&" shows as itself and forms no accelerator.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const bool allowed = UserRights() & RightEditRules;
    for (QAction* item : {m_adminTableProps, m_popupTableProps}) {
        if (!item)
            continue;
        // Whether there is a lookup combo decides if the items show, and the user's right decides
        // if they can be used. A user without the right sees them greyed.
        item->setVisible(combo != nullptr);
        item->setEnabled(allowed);
    }
    if (m_adminTableProps)
        m_adminTableProps->setText(label + QStringLiteral(" &Table Properties..."));
    if (m_popupTableProps)
        m_popupTableProps->setText(label + QStringLiteral(" ") + QStringLiteral("Table Properties") + QStringLiteral("..."));
}

void TProbForm::ShowActiveTableProperties()
{
    TVeskDBComboEdit* combo = ActiveLookupCombo();
    // The right is tested again here, so the form stays closed however the command was reached.
    if (!combo || !(UserRights() & RightEditRules))
        return;
    ShowTablePropForm(combo->TableCache()->LookupName());
}

void TProbForm::InfoBtnClick()
{
    TVeskDBComboEdit* combo = ActiveLookupCombo();
    if (!combo || !ProgramWindows())
        return;
    TZorvTableCache* cache = combo->TableCache();
    const QString value = combo->text();
    const QString lookup = cache->LookupName();
    // A table of its own, opened on the row of the value whatever the record's state.
    TFilterTable table;
    table.setObjectName(QStringLiteral("InfoTable"));
    table.SetDatabaseName(DataDatabaseName);
    table.SetTableName(IsSQL ? cache->TableName().toUpper() : cache->TableName());
    table.SetTableType(ttParadox);
    BindTableCache(&table, cache);
    // This runs as the table opens, so it must be set before OpenTableWithRepair below.
    table.BeforeOpen = [this](TDataSet* DataSet) {
        if (m_services)
            m_services->PrepareDataSet(DataSet);
        DataSet->SetAutoCalcFields(false);
    };
    table.BlockScanning = true;
    UseInactiveKeyIndex(&table);
    if (!OpenTableWithRepair(&table))
        return;
    LocateLookupValue(&table, cache, value);
    if (TRuleControl* control = ProgramRuleControl())
        control->GetRules(&table)->LoadRules(&table, nullptr);
    if (IsKnowBaseTable(cache->TableName())) {
        TZorvKnowledge::SetKnowBaseFieldFlags(&table);
        if (TField* plain = table.FindField(fnPlain_Text_))
            plain->SetVisible(false);
    }
    // The callback keeps copies of the lookup name and the value, because the table is local and
    // is gone once this method returns.
    ProgramWindows()->ShowRecordDetail(
        &table, value, QString(), 0, 6,
        [lookup, value](TDataSet*) { ShowLookupEditor(lookup, nullptr, value); },
        cache->GetTableLabel() + QStringLiteral(": ") + value);
}
