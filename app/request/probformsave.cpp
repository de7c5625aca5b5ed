// The request window around the life of a record of Log: editing and inserting, its side
// of the save (TRequestSave owns the post events, with the checks and stamps before a post
// and the work after it, and notifies the saved request), the page rows, the change poll after a save,
// Save, Cancel and Delete.
#include "app/request/probform.h"

#include "controls/buttons/speedbtn.h"
// The tab sheets use their grid in inline code.
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "controls/shell/changepoll.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/zorvformpanel.h"
#include "controls/shell/buttonsetup.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/programwindows.h"
#include "controls/window/recordstates.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/msgdlgtypes.h"
#include "services/changehistory.h"
#include "services/formdefs.h"
#include "services/mailaddress.h"
#include "services/datasettransactions.h"
#include "services/myapputils.h"
#include "services/requestsave.h"
#include "services/rules.h"
#include "services/workdata.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <utility>

// The window's side of its save: what it shows of the request, taken before the checks,
// and its own work once the save has ended.
class TProbFormSaveAnswers : public TRequestSaveWindow
{
public:
    explicit TProbFormSaveAnswers(TProbForm* Window) : Form(Window) {}

    TRequestSaveForm SaveForm() const override
    {
        TRequestSaveForm form;
        form.FormDef = Form->CurrentFormDef();
        auto memoOf = [&](const QString& Field, TVeskTabSheet* Sheet) {
            if (Sheet && Sheet->Memo() && !form.MemoHasText.contains(Field))
                form.MemoHasText.insert(Field, !Sheet->Memo()->toPlainText().isEmpty());
        };
        memoOf(fnResolution_, Form->ResolutionSheet);
        memoOf(fnDescription_, Form->DescriptionSheet);
        for (int i = 0; i < Form->Notebook->count(); ++i)
            if (auto* sheet = qobject_cast<TVeskTabSheet*>(Form->Notebook->widget(i))) {
                form.MemoPages << sheet->MemoFieldName();
                memoOf(sheet->MemoFieldName(), sheet);
            }
        form.ChildRowsChanged =
            Form->ChildRowsChanged() || (Form->TabComments->Active() && Form->TabComments->Modified());
        return form;
    }
    bool CheckLookupValues() override
    {
        for (const auto& d : Form->Details())
            if (!d->CheckLookupValues())
                return false;
        return true;
    }
    void FocusRequired(TRuleControlLink* Control) override
    {
        Form->LayoutWindow();
        // The rules have brought a memo's page to the front; the control itself takes the
        // focus, whether it stands in the field columns or on a page.
        if (auto* control = dynamic_cast<QWidget*>(Control)) {
            control->setFocus();
            if (qobject_cast<TVeskComboEdit*>(control))
                control->repaint();
        }
    }
    void ShowProgress(bool On) override
    {
        if (On)
            Form->StatusPanel->StartProgress(QStringLiteral("Saving..."), 100);
        else
            Form->StatusPanel->EndProgress();
    }
    void UpdateEditButtons() override
    {
        Form->ShowEditButtons();
    }
    bool StorePendingWork() override
    {
        for (const auto& d : Form->Details())
            d->AfterPost();
        const bool stored = Form->ChildRowsChanged();
        Form->ClearChildRowFlags();
        return stored;
    }
    void SaveEnded(const TRequestSaveEnd& End) override { Form->SaveEnded(End); }
    QString Caption() const override { return Form->windowTitle(); }

    TProbForm* const Form;
};

QString TProbForm::CurrentUser() const
{
    return loginInformation.LoginID;
}

int TProbForm::UserRights() const
{
    return ProgramPermission ? ProgramPermission->Rights() : 0;
}

void TProbForm::InstallTableHandlers()
{
    TabLog->BeforeEdit = [this](TDataSet*) { StartEditTransaction(); };
    TabLog->AfterEdit = [this](TDataSet*) { TabLogAfterEdit(); };
    TabLog->BeforeInsert = [this](TDataSet*) { TabLogBeforeInsert(); };
    TabLog->AfterInsert = [this](TDataSet*) { TabLogAfterInsert(); };
    TabLog->AfterCancel = [this](TDataSet*) { TabLogAfterCancel(); };
    TabLog->AfterDelete = [this](TDataSet*) { TabLogAfterDelete(); };
    // An edit refused (the record is locked on another desktop) leaves no transaction open.
    TabLog->OnEditError = [](TDataSet* DataSet, EDatabaseError&, TDataAction& Action) {
        RollbackDataSetTransaction(DataSet);
        Action = daFail;
    };
    TabLog->OnDeleteError = [](TDataSet* DataSet, EDatabaseError&, TDataAction& Action) {
        RollbackDataSetTransaction(DataSet);
        Action = daFail;
    };
}

// ------------------------------------------------------------------------------ editing

void TProbForm::StartEditTransaction()
{
    if (WorkData && WorkData->ChangeHist)
        WorkData->ChangeHist->OpenChangeTable();
    StartDataSetTransaction(TabLog);
}

void TProbForm::SetOrigValues()
{
    TabLog->SaveOrigValues();
}

void TProbForm::TabLogAfterEdit()
{
    // The start values are the row as the edit read it again under its lock, not as the
    // window showed it before: another desktop may have saved it in between, and the
    // history row of this save must name this save's changes only.
    SetOrigValues();
    StartDataSetTransaction(TabLog);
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
    StartDataSetTransaction(TabLog);
    AssignRequestField(TabLog, fn_OPEN_DATE, QDateTime::currentDateTime());
    EnableRecordCommands(false);
    RefreshDisplay();
    AssignRequestField(TabLog, fn_AUTHOR, CurrentUser());
    if (!loginInformation.DefaultProject.trimmed().isEmpty())
        AssignRequestField(TabLog, fn_Project, loginInformation.DefaultProject);
    AssignRequestField(TabLog, fn_Discuss, 0);
    AssignRequestField(TabLog, fn_Approved, 0);
    if (Rules)
        Rules->MarkRequiredLabels(TabLog);
    if (WorkData)
        WorkData->ZeroNullFields(TabLog);
    CommitActiveControl();
}

// ------------------------------------------------------------------------------ saving

void TProbForm::CreateSave()
{
    m_saveAnswers = std::make_unique<TProbFormSaveAnswers>(this);
    m_save = std::make_unique<TRequestSave>(TabLog, m_saveAnswers.get());
    m_save->Search = TabSearch;
    m_save->Rules = Rules;
    m_save->Services = m_services;
}

bool TProbForm::Saving() const
{
    return m_save && m_save->Saving();
}

bool TProbForm::ChangedAtSave() const
{
    return m_save && m_save->ChangedAtSave();
}

int TProbForm::NextRequestID()
{
    return m_save->NextRequestID();
}

void TProbForm::SetNotesSummaryRunning(bool On)
{
    if (m_save)
        m_save->ChecksOff = On;
}

bool TProbForm::NotesSummaryRunning() const
{
    return m_save && m_save->ChecksOff;
}

void TProbForm::SaveEnded(const TRequestSaveEnd& End)
{
    if (!End.Kept) {
        // Nothing was kept: the request as it is stored.
        RefreshDisplay();
        return;
    }
    StatusPanel->EndProgress();
    // The window shows the row just written. Rows of the pages that the save did not
    // change (notes, relations, time) keep what they show until the save has returned.
    const bool readLater = !End.ChildRowsChanged;
    {
        const bool kept = std::exchange(m_pagesCurrent, readLater);
        struct TRestore
        {
            bool& Flag;
            bool Value;
            ~TRestore() { Flag = Value; }
        } restore{m_pagesCurrent, kept};
        RefreshDisplay();
    }
    // Once the save has returned: the pages read what another desktop may have added to
    // the request meanwhile, and the poll tells the other windows.
    QTimer::singleShot(0, this, [this, readLater, id = m_shownID] {
        if (readLater && !m_destroying && id == m_shownID && TabLog->Active())
            for (auto& d : m_details)
                d->ReadPageRows();
        PollChangesNow();
    });
}

void TProbForm::PollChangesNow()
{
    TabLog->ClearCountCache();
    // This window shows the record it has just written: the poll tells the others.
    RunChangePoll(this);
    m_pollStamp = QDateTime::currentDateTime();
    FollowChangesOfShownRequest();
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
    m_save->RollbackEdit();
    if (TabLog->Filters && TabLog->Filters->Count() > 0 && !TabLog->IsEmpty()
        && !TabLog->FindKeyInView(TabLog->Fields(0)->AsString()))
        TabLog->Last();
    UpdateNotesSummary();
    ClearChildRowFlags();
    m_save->EndSave();
    RefreshDisplay();
}

void TProbForm::TabLogAfterDelete()
{
    CommitDataSetTransaction(TabLog);
    RefreshDisplay();
    PollChangesNow();
}

void TProbForm::SaveButtonClick(bool FromButton)
{
    const bool editing = TabLog->State() == dsEdit || TabLog->State() == dsInsert;
    if (editing) {
        CommitActiveControl();
        m_save->Post();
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
    StartDataSetTransaction(TabLog);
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
            CommitDataSetTransaction(TabLog);
        }
    } catch (const Exception& e) {
        // Only a whole delete is kept: a cascade that stopped half-way goes back.
        failed = true;
        if (db && db->InTransaction())
            db->Rollback();
        MessageBoxDlg(QStringLiteral("Cannot Delete"), e.Message(), mtError, mbOK);
    }
    if (!failed)
        CommitDataSetTransaction(TabLog);
    TabLog->RefreshData();
    if (!TabLog->LocateID(id)) {
        const bool empty = TabLog->IsEmpty();
        if (empty && TabLog->State() != dsInsert) {
            close();
            return;
        }
    }
    TabLogAfterDelete();
    ShowEditButtons();
}
