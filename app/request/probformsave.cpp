// The request window around the life of a record of Log: editing and inserting, the
// before-post checks and stamps, the work after a post (history row, relations, the
// change poll, notifications), post errors, Save, Cancel and Delete.
#include "app/request/probform.h"

#include "app/startup/workdata.h"
#include "controls/buttons/speedbtn.h"
// The tab sheets use their grid in inline code.
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "controls/shell/changepoll.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "data/schema/zorvtables.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/zorvformpanel.h"
#include "controls/shell/buttonsetup.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/windowopeners.h"
#include "controls/window/recordstates.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/shared/lookupcache.h"
#include "data/trace.h"
#include "mail/notifications.h"
#include "mail/notifysend.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/msgdlgtypes.h"
#include "services/changehistory.h"
#include "services/formdefs.h"
#include "services/mailaddress.h"
#include "services/myapputils.h"
#include "services/rules.h"

#include <QApplication>
#include <QTabWidget>

namespace {

// The start value of a field ("name=value" lines of the record when editing began).
QString StartValue(const TFilterTable* Table, const QString& Name)
{
    if (!Table->OrigValues)
        return QString();
    const QString prefix = Name + QLatin1Char('=');
    for (const QString& line : *Table->OrigValues)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return QString();
}

bool IsNumericKey(const TField* Field)
{
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBCD:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

void Assign(TDataSet* DataSet, const QString& Name, const QVariant& Value)
{
    if (TField* f = DataSet->FindField(Name)) {
        if (Value.isNull())
            f->Clear();
        else
            f->SetValue(Value);
    }
}

} // namespace

QString TProbForm::CurrentUser() const
{
    return loginInformation.LoginID;
}

int TProbForm::UserRights() const
{
    return ProgramPermission ? ProgramPermission->Rights() : 0;
}

int TProbForm::UserLevel() const
{
    return ProgramPermission ? ProgramPermission->Level() : 0;
}

void TProbForm::InstallTableHandlers()
{
    TabLog->BeforeEdit = [this](TDataSet*) { SetOrigValues(); };
    TabLog->AfterEdit = [this](TDataSet*) { TabLogAfterEdit(); };
    TabLog->BeforeInsert = [this](TDataSet*) { TabLogBeforeInsert(); };
    TabLog->AfterInsert = [this](TDataSet*) { TabLogAfterInsert(); };
    TabLog->BeforePost = [this](TDataSet*) { TabLogBeforePost(); };
    TabLog->AfterPost = [this](TDataSet*) { TabLogAfterPost(); };
    TabLog->AfterCancel = [this](TDataSet*) { TabLogAfterCancel(); };
    TabLog->AfterDelete = [this](TDataSet*) { TabLogAfterDelete(); };
    TabLog->OnPostError = [this](TDataSet*, EDatabaseError& E, TDataAction& Action) {
        int action = Action;
        TabLogPostError(E, action);
        Action = TDataAction(action);
    };
    TabLog->OnDeleteError = [](TDataSet* DataSet, EDatabaseError&, TDataAction& Action) {
        TMyAppUtils::Rollback(DataSet);
        Action = daFail;
    };
}

// ------------------------------------------------------------------------------ editing

void TProbForm::SetOrigValues()
{
    if (WorkData && WorkData->ChangeHist)
        WorkData->ChangeHist->OpenChangeTable();
    TabLog->SaveOrigValues();
    TMyAppUtils::StartTransaction(TabLog);
}

void TProbForm::TabLogAfterEdit()
{
    TMyAppUtils::StartTransaction(TabLog);
    if (WorkData)
        WorkData->ZeroNullFields(TabLog);
    CommitActiveControl();
}

void TProbForm::ClearOrigValues()
{
    TabLog->ClearOrigValues();
}

void TProbForm::TabLogBeforeInsert()
{
    if (isVisible() && Log_TITLE->isEnabled())
        Log_TITLE->setFocus();
    ClearOrigValues();
}

void TProbForm::TabLogAfterInsert()
{
    TMyAppUtils::StartTransaction(TabLog);
    Assign(TabLog, fn_OPEN_DATE, QDateTime::currentDateTime());
    EnableRecordCommands(false);
    RefreshDisplay();
    Assign(TabLog, fn_AUTHOR, CurrentUser());
    if (!loginInformation.DefaultProject.trimmed().isEmpty())
        Assign(TabLog, fn_Project, loginInformation.DefaultProject);
    Assign(TabLog, fn_Discuss, 0);
    Assign(TabLog, fn_Approved, 0);
    if (Rules)
        Rules->MarkRequiredLabels(TabLog);
    if (WorkData)
        WorkData->ZeroNullFields(TabLog);
    CommitActiveControl();
}

// ------------------------------------------------------------------------------ before post

void TProbForm::AbortPost()
{
    SetEditButtons(TabLog, Button(QStringLiteral("Newbutton")), Button(QStringLiteral("EditButton")),
                   Button(QStringLiteral("SaveButton")));
    m_saving = false;
    Abort();
}

bool TProbForm::StampMemoAuthor(TVeskTabSheet* Sheet, const QString& Memo, const QString& DateField,
                                const QString& AuthorField, const QDateTime& Now)
{
    TField* memo = TabLog->FindField(Memo);
    TField* author = TabLog->FindField(AuthorField);
    if (!memo || !author)
        return false;
    bool hasText;
    if (Sheet && Sheet->Memo())
        hasText = !Sheet->Memo()->toPlainText().isEmpty();
    else
        hasText = !memo->IsNull();
    if (hasText) {
        if (author->IsNull() || author->AsString().isEmpty()) {
            author->SetAsString(CurrentUser());
            Assign(TabLog, DateField, Now);
            return true;
        }
        return false;
    }
    if (!author->IsNull()) {
        author->Clear();
        Assign(TabLog, DateField, QVariant());
        return true;
    }
    return false;
}

void TProbForm::TabLogBeforePost()
{
    if (NotesSummaryRunning || TabLog->State() == dsBrowse)
        return;
    // What an earlier post that failed outside the table's error handler left open.
    RollbackSaveTransaction();
    // 1.-2.
    m_saving = true;
    const bool inserting = TabLog->State() == dsInsert;
    // The calculated fields follow every field change of the record (automatic
    // calculation is on while the window shows it).
    m_changedAtSave = false;

    // 3. Required fields.
    TMyAppUtils::StartTransaction(TabLog);
    StatusPanel->StartProgress(QStringLiteral("Saving..."), 100);
    TRuleControlLink* missing = Rules ? Rules->FindMissingRequired(TabLog) : nullptr;
    StatusPanel->EndProgress();
    if (missing) {
        LayoutWindow();
        // The rules have brought a memo's page to the front; the control itself takes the
        // focus, whether it stands in the field columns or on a page.
        if (auto* control = dynamic_cast<QWidget*>(missing)) {
            control->setFocus();
            if (qobject_cast<TVeskComboEdit*>(control))
                control->repaint();
        }
        MessageBoxDlg(QStringLiteral("Required Field"), Rules->GetRequiredMessage(), mtError, mbOK);
        m_savedByButton = false;
        AbortPost();
    }

    // 4. Lookup values.
    for (auto& d : m_details)
        if (!d->CheckLookupValues()) {
            StatusPanel->EndProgress();
            m_savedByButton = false;
            AbortPost();
        }

    // 5.
    const QDateTime now = QDateTime::currentDateTime();
    const int id = TabLog->Fields(0)->AsInteger();

    // 6. Close rules.
    TField* status = TabLog->FindField(fn_STATUS);
    const bool closing = status && TMyAppUtils::IsClosingStatus(status->AsString());
    Assign(TabLog, fnClosed_, closing ? 1 : 0);
    auto refuse = [this](const QString& Caption, const QString& Text) {
        StatusPanel->EndProgress();
        MessageBoxDlg(Caption, Text, mtError, mbOK);
        m_savedByButton = false;
        AbortPost();
    };
    if (closing) {
        // 7a. Only the closer named when the edit began (a name typed in this edit does not
        // count) or an administrator may close or edit a closed request.
        if (m_formDef && m_formDef->IsActiveField(fn_CLOSED_BY)) {
            const QString closer = StartValue(TabLog, fn_CLOSED_BY);
            if (closer.compare(CurrentUser(), Qt::CaseInsensitive) != 0 && UserLevel() < 1) {
                if (!StartValue(TabLog, fn_CLOSE_DATE).isEmpty())
                    refuse(QStringLiteral("Cannot Edit"),
                           QStringLiteral("Only the closer and administrators can edit a closed record."));
                else
                    refuse(QStringLiteral("Cannot Close"),
                           QStringLiteral("You must be the assigned closer or an administrator to close."));
            }
        }
        QString message;
        if (m_services)
            m_services->ValidateCloseState(id, true, message);
        if (!message.isEmpty())
            refuse(QStringLiteral("Cannot Save Changes"), message);
        // 7b.
        if (TField* f = TabLog->FindField(fn_CLOSE_DATE); f && f->IsNull())
            f->SetValue(now);
        if (TField* f = TabLog->FindField(fn_CLOSED_BY); f && f->AsString().isEmpty())
            f->SetAsString(CurrentUser());
    } else {
        // 8.
        if (!inserting) {
            QString message;
            if (m_services)
                m_services->ValidateCloseState(id, false, message);
            if (!message.isEmpty())
                refuse(QStringLiteral("Cannot Save Changes"), message);
        }
        if (TField* f = TabLog->FindField(fn_CLOSE_DATE); f && !f->IsNull())
            f->Clear();
    }

    // 9. Owner and co-owner.
    TField* owner = TabLog->FindField(fn_OWNER);
    TField* coOwner = TabLog->FindField(fn_CO_OWNER);
    if (owner && coOwner && !owner->AsString().isEmpty() && m_formDef && m_formDef->IsActiveField(fn_CO_OWNER)
        && coOwner->AsString() == owner->AsString()) {
        StatusPanel->EndProgress();
        const QString text = coOwner->DisplayLabel() + QStringLiteral(" cannot be equal to ") + owner->DisplayLabel()
            + QStringLiteral(".") + QStringLiteral("\r\r") + QStringLiteral("Clear '") + coOwner->AsString()
            + QStringLiteral("' from the ") + coOwner->DisplayLabel() + QStringLiteral(" field?");
        if (MessageBoxDlg(QStringLiteral("Duplicate Assignment"), text, mtConfirmation, mbOKCancel) != mrOk) {
            m_savedByButton = false;
            AbortPost();
        }
        StatusPanel->StartProgress(QStringLiteral("Saving..."), 100);
        coOwner->Clear();
    }

    // 10.
    if (inserting) {
        Assign(TabLog, fn_OPEN_DATE, now);
        Assign(TabLog, fn_CREATE_DATE, now);
    }

    // 11. Memo authors and dates.
    bool memoChanged = StampMemoAuthor(ResolutionSheet, fnResolution_, fnResolution_Date_, fnResolution_Author_, now);
    memoChanged = StampMemoAuthor(DescriptionSheet, fnDescription_, fnDescription_Date_, fnDescription_Author_, now)
        || memoChanged;
    for (int i = 0; i < Notebook->count(); ++i) {
        auto* sheet = qobject_cast<TVeskTabSheet*>(Notebook->widget(i));
        if (!sheet || !FormDefs || !FormDefs->IsUserMemoField(sheet->MemoFieldName()))
            continue;
        const QString name = sheet->MemoFieldName();
        memoChanged = StampMemoAuthor(sheet, name, name + QStringLiteral("Date_"), name + QStringLiteral("Author_"), now)
            || memoChanged;
    }

    // 12. What changed.
    m_changedAtSave = memoChanged || ChildRowsChanged() || TabLog->Modified()
        || (TabComments->Active() && TabComments->Modified());
    if (m_changedAtSave) {
        Assign(TabLog, fn_UPDATED, now);
        Assign(TabLog, fn_UPDATED_BY, CurrentUser());
    }

    // 13.
    const bool byButton = std::exchange(m_savedByButton, false);
    if (ProgramUserOptions && ProgramUserOptions->ConfirmWorkSave && !byButton) {
        StatusPanel->EndProgress();
        if (MessageBoxDlg(QStringLiteral("Confirm Save Changes"), QStringLiteral("Save changes to this record?"),
                          mtConfirmation, mbYesNo) != mrYes)
            AbortPost();
    }

    // 14. A new request takes the highest ID; the key violation that follows adds one.
    if (inserting && IsNumericKey(TabLog->Fields(0)))
        TabLog->Fields(0)->SetAsInteger(NextRequestID());

    // Every check and question is behind: the row and its change rows are written together.
    BeginSaveTransaction();
}

// On the embedded tables the configured transactions are not used, and each row written
// would otherwise be a transaction of its own, synced to the disk on its own. A save
// writes the request's row and its change-history rows in one transaction instead: they
// reach the disk together with one sync, or not at all. On an SQL server the configured
// transaction (from the first edit to the commit after the post) stays as it is.
void TProbForm::BeginSaveTransaction()
{
    TDatabase* db = TabLog->Database();
    if (m_saveTransaction || !db || db->IsSQLBased() || db->InTransaction())
        return;
    db->StartTransaction();
    m_saveTransaction = true;
}

void TProbForm::RollbackSaveTransaction()
{
    if (!std::exchange(m_saveTransaction, false))
        return;
    TDatabase* db = TabLog->Database();
    if (db && db->InTransaction()) {
        try {
            db->Rollback();
        } catch (const Exception& e) {
            // The save failed already and says so; a rollback that fails too adds nothing to it.
            TraceIgnored(QStringLiteral("Save"), e);
        }
    }
}

// False when the commit failed; nothing of the save is then kept.
bool TProbForm::CommitSaveTransaction()
{
    if (!std::exchange(m_saveTransaction, false))
        return true;
    TDatabase* db = TabLog->Database();
    if (!db || !db->InTransaction())
        return true;
    try {
        db->Commit();
        return true;
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Save"), e.Message());
        m_saveTransaction = true;
        RollbackSaveTransaction();
        StatusPanel->EndProgress();
        MessageBoxDlg(QStringLiteral("Cannot Save Changes"), e.Message(), mtError, mbOK);
        return false;
    }
}

int TProbForm::NextRequestID()
{
    if (!TabSearch->Active())
        TabSearch->Open();
    else
        TabSearch->Refresh();
    TabSearch->Last();
    const int id = TabSearch->IsEmpty() ? 0 : TabSearch->Fields(0)->AsInteger();
    return id == 0 ? 1 : id;
}

// ------------------------------------------------------------------------------ after post

void TProbForm::TabLogAfterPost()
{
    // 1.-2. The history row goes into the same transaction as the request.
    const int id = TabLog->Fields(0)->AsInteger();
    bool historyWritten = true;
    try {
        if (WorkData)
            WorkData->WriteChange(id, TabLog->OrigValues.get(), 0, QStringLiteral("Log"), TabLog);
    } catch (const Exception& e) {
        historyWritten = false;
        WriteTrace(QStringLiteral("Change History"), e.Message());
        TDatabase* db = TabLog->Database();
        if ((UseTransactions() || m_saveTransaction) && db && db->InTransaction()) {
            // The save and its history row go back together.
            TMyAppUtils::Rollback(TabLog);
            RollbackSaveTransaction();
            m_saving = false;
            StatusPanel->EndProgress();
            MessageBoxDlg(QStringLiteral("Cannot Save Changes"),
                          QStringLiteral("The change history could not be written: ") + e.Message(), mtError, mbOK);
            TabLog->RefreshData();
            if (!TabLog->LocateID(id))
                TabLog->Last();
            RefreshDisplay();
            return;
        }
        MessageBoxDlg(QStringLiteral("Change History"),
                      QStringLiteral("The request was saved, but its change history could not be written: ")
                          + e.Message(),
                      mtError, mbOK);
    }
    TMyAppUtils::Commit(TabLog);
    Q_UNUSED(historyWritten);
    if (!CommitSaveTransaction()) {
        m_saving = false;
        TabLog->RefreshData();
        if (!TabLog->LocateID(id))
            TabLog->Last();
        RefreshDisplay();
        return;
    }

    // 3. A pending relation.
    for (auto& d : m_details)
        d->AfterPost();

    // 4.
    ClearChildRowFlags();
    m_saving = false;
    StatusPanel->EndProgress();
    RefreshDisplay();

    // 5.-6.
    PollChangesNow();
    RunNotifications();
}

void TProbForm::PollChangesNow()
{
    TabLog->ClearCountCache();
    // The poll tells this window of its own change at once: the record shown is the one
    // just written, so it is not read again.
    m_pollingOwnChange = true;
    struct TReset
    {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{m_pollingOwnChange};
    RunChangePoll();
    m_pollStamp = QDateTime::currentDateTime();
}

void TProbForm::RunNotifications()
{
    TZorvNotifications* notifications = CommonNotifications();
    TZorvNotifyList* list = ZorvNotifyList();
    if (!notifications || !list)
        return;
    list->Table = TabLog;
    list->OnAddAddress = [this](QString& Name, QString& Address) { ResolveRecipient(Name, Address); };
    list->SendMail = [this](TZorvNotify* Rule) { SendNotification(Rule); };
    try {
        CheckNotifications(notifications, list, SystemIniMemo, loginInformation.People, TabLog, CurrentUser(),
                           windowTitle());
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Notify"), e.Message());
        MessageBoxDlg(QStringLiteral("Notification"), e.Message(), mtError, mbOK);
    }
}

void TProbForm::ResolveRecipient(QString& Entry, QString& Address)
{
    ResolveMailAddress(TabLog, Rules, Entry, Address);
}

void TProbForm::SendNotification(TZorvNotify* Rule)
{
    WriteTrace(QStringLiteral("Notify"), QStringLiteral("Call Send Notification"));
    CurrentNotification = Rule;
    struct TClear
    {
        ~TClear() { CurrentNotification = nullptr; }
    } clear;
    const QString id = TabLog->Fields(0)->AsString();
    if (ShowRecordDetailHook)
        ShowRecordDetailHook(TabLog, id, QString(), 3, 0, OpenRequestOfRecord, RequestCaption(TabLog));
    else
        ::SendNotification(Rule, TabLog, RequestCaption(TabLog), StartupValues.TemplateDir, ZorvLookupCache());
}

// ------------------------------------------------------------------------------ errors

void TProbForm::TabLogPostError(EDatabaseError& Error, int& Action)
{
    // A post that is not tried again leaves nothing of the save behind.
    struct TEndUnlessRetried
    {
        TProbForm* Form;
        int& Action;
        ~TEndUnlessRetried()
        {
            if (Action != daRetry)
                Form->RollbackSaveTransaction();
        }
    } end{this, Action};
    TField* key = TabLog->Fields(0);
    if (!IsNumericKey(key))
        return;
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&Error)) {
        const EDBEngineError& e = *engine;
        if (e.ErrorCount() == 0)
            return;
        const int code = e.ErrorCode();
        if ((code >= 0x2204 && code <= 0x2206) || code == 0x2814) {
            MessageBoxDlg(QStringLiteral("Record Deleted"), e.Message(), mtError, mbOK);
            m_saving = false;
            StatusPanel->EndProgress();
            TabLog->Cancel();
            Action = daAbort;
        } else if (code == DBIERR_KEYVIOL && TabLog->State() == dsInsert) {
            key->SetAsInteger(key->AsInteger() + 1);
            Action = daRetry;
        } else if (code == 0x2813) {
            const QString text = e.Message() + QStringLiteral("\r\r")
                + QStringLiteral("If you save these changes, the other user's changes may be lost.")
                + QStringLiteral("\r\r") + QStringLiteral("It is better to cancel your edits and reapply them.")
                + QStringLiteral("\r\r") + QStringLiteral("Would you like to cancel your changes?");
            if (MessageBoxDlg(QStringLiteral("Record Changed"), text, mtError, mbYesNo) == mrYes) {
                m_saving = false;
                TabLog->Cancel();
                Action = daAbort;
            } else {
                Action = daRetry;
            }
        }
    }
    SetEditButtons(TabLog, Button(QStringLiteral("Newbutton")), Button(QStringLiteral("EditButton")),
                   Button(QStringLiteral("SaveButton")));
}

// ------------------------------------------------------------------------------ cancel, delete

bool TProbForm::ChildRowsChanged() const
{
    if (TabComments->Changed || TabAttach->Changed)
        return true;
    for (const auto& d : m_details)
        if (d->ChildRowsChanged())
            return true;
    return false;
}

void TProbForm::ClearChildRowFlags()
{
    TabComments->Changed = false;
    TabAttach->Changed = false;
    for (auto& d : m_details)
        d->ClearChildRowFlags();
}

void TProbForm::TabLogAfterCancel()
{
    TMyAppUtils::Rollback(TabLog);
    RollbackSaveTransaction();
    if (TabLog->Filters && TabLog->Filters->Count() > 0 && !TabLog->IsEmpty()
        && !TabLog->FindKeyInView(TabLog->Fields(0)->AsString()))
        TabLog->Last();
    UpdateNotesSummary();
    ClearChildRowFlags();
    m_saving = false;
    RefreshDisplay();
}

void TProbForm::TabLogAfterDelete()
{
    TMyAppUtils::Commit(TabLog);
    RefreshDisplay();
    PollChangesNow();
}

void TProbForm::SaveButtonClick(bool FromButton)
{
    const bool editing = TabLog->State() == dsEdit || TabLog->State() == dsInsert;
    m_savedByButton = true;
    if (editing) {
        CommitActiveControl();
        try {
            TabLog->Post();
        } catch (...) {
            // A post refused after the checks (a field the table itself requires) keeps the
            // edit, and nothing of it is written.
            RollbackSaveTransaction();
            throw;
        }
    }
    if (editing && FromButton && ProgramUserOptions && ProgramUserOptions->CloseWorkOnSave)
        close();
}

void TProbForm::CancelButtonClick()
{
    if (TabLog->State() != dsEdit && TabLog->State() != dsInsert) {
        QApplication::beep();
        return;
    }
    if (MessageBoxDlg(QStringLiteral("Confirm Cancel Changes"), QStringLiteral("Cancel changes to this record?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    DiscardChanges();
    EndEditRecord(this);
    if (TabLog->Active())
        TabLog->RefreshData();
    if (TabComments->Active())
        TabComments->Refresh();
    ShowFlags();
    UpdateDateHint();
}

void TProbForm::DiscardChanges()
{
    for (auto& d : m_details)
        d->DiscardChanges();
    if (TabComments->State() == dsEdit || TabComments->State() == dsInsert)
        TabComments->Cancel();
    TabLog->Cancel();
    UpdateNotesSummary();
}

void TProbForm::DeleteClick()
{
    if (!(UserRights() & RightEditRules) || !TabLog->Active() || TabLog->IsEmpty())
        return;
    const int id = TabLog->Fields(0)->AsInteger();
    QString prompt;
    if (m_services)
        m_services->GetDeletePrompt(id, RequestCaption(TabLog), prompt);
    TDatabase* db = TabLog->Database();
    TMyAppUtils::StartTransaction(TabLog);
    bool failed = false;
    try {
        if (MessageBoxDlg(QStringLiteral("Confirm Delete Work Request"), prompt, mtConfirmation, mbYesNo) == mrYes) {
            TabLog->RefreshData();
            if (TabAttach->State() == dsEdit || TabAttach->State() == dsInsert)
                TabAttach->Cancel();
            if (TabComments->State() == dsEdit || TabComments->State() == dsInsert)
                TabComments->Cancel();
            TabLog->Cancel();
            if (!TabLog->IsEmpty() && TabLog->Fields(0)->AsInteger() == id)
                m_services->DeleteWorkRequest(id);
            TMyAppUtils::Commit(TabLog);
        }
    } catch (const Exception& e) {
        // Only a whole delete is kept: a cascade that stopped half-way goes back.
        failed = true;
        if (db && db->InTransaction())
            db->Rollback();
        MessageBoxDlg(QStringLiteral("Cannot Delete"), e.Message(), mtError, mbOK);
    }
    if (!failed)
        TMyAppUtils::Commit(TabLog);
    TabLog->RefreshData();
    if (!TabLog->LocateID(id)) {
        const bool empty = TabLog->IsEmpty();
        if (empty && TabLog->State() != dsInsert) {
            close();
            return;
        }
    }
    TabLogAfterDelete();
    SetEditButtons(TabLog, Button(QStringLiteral("Newbutton")), Button(QStringLiteral("EditButton")),
                   Button(QStringLiteral("SaveButton")));
}
