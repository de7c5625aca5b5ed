#include "services/requestsave.h"

#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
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
#include "services/formdefs.h"
#include "services/closerules.h"
#include "services/datasettransactions.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "services/workdata.h"

#include <utility>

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


QString CurrentUser()
{
    return loginInformation.LoginID;
}

int UserLevel()
{
    return ProgramPermission ? ProgramPermission->Level() : 0;
}

void ShowError(const QString& Caption, const QString& Text)
{
    MessageBoxDlg(Caption, Text, mtError, mbOK);
}

} // namespace

namespace {
IAfterRequestSave* afterRequestSave = nullptr;
}

IAfterRequestSave* AfterRequestSave()
{
    return afterRequestSave;
}

void SetAfterRequestSave(IAfterRequestSave* Step)
{
    afterRequestSave = Step;
}

void AssignRequestField(TDataSet* DataSet, const QString& Name, const QVariant& Value)
{
    if (TField* f = DataSet->FindField(Name)) {
        if (Value.isNull())
            f->Clear();
        else
            f->SetValue(Value);
    }
}

TRequestSave::TRequestSave(TFilterTable* Log, TRequestSaveWindow* Window) : m_log(Log), m_window(Window)
{
    m_log->BeforePost = [this](TDataSet*) { BeforePost(); };
    m_log->AfterPost = [this](TDataSet*) { AfterPost(); };
    m_log->OnPostError = [this](TDataSet*, EDatabaseError& E, TDataAction& Action) {
        int action = Action;
        PostError(E, action);
        Action = TDataAction(action);
    };
}

TRequestSave::~TRequestSave()
{
    m_log->BeforePost = nullptr;
    m_log->AfterPost = nullptr;
    m_log->OnPostError = nullptr;
}

void TRequestSave::Post(bool ByButton)
{
    if (m_log->State() == dsEdit || m_log->State() == dsInsert)
        PostOwn(ByButton);
    else
        m_log->Post();
}

void TRequestSave::CheckBrowseMode()
{
    if (!m_log->Active() || (m_log->State() != dsEdit && m_log->State() != dsInsert)) {
        m_log->CheckBrowseMode();
        return;
    }
    m_log->UpdateRecord();
    if (m_log->Modified())
        PostOwn(false);
    else
        m_log->CheckBrowseMode();
}

void TRequestSave::PostOwn(bool ByButton)
{
    m_savedByButton = ByButton;
    m_ownPost = true;
    try {
        // The controls' text is in the record before the checks read it.
        m_log->UpdateRecord();
        Check();
        m_checked = true;
        m_log->Post();
    } catch (...) {
        // A post refused after the checks (a field the table itself requires) keeps the
        // edit, and nothing of it is written; the save is over.
        m_checked = false;
        m_checkedForm = false;
        m_ownPost = false;
        RollbackSaveTransaction();
        m_saving = false;
        RunToldSteps();
        throw;
    }
    m_checked = false;
    m_ownPost = false;
    RunToldSteps();
}

void TRequestSave::Tell(std::function<void()> Step)
{
    if (m_ownPost)
        m_told.push_back(std::move(Step));
    else
        Step();
}

void TRequestSave::RunToldSteps()
{
    auto steps = std::exchange(m_told, {});
    for (auto& step : steps)
        step();
}

// ------------------------------------------------------------------------------ before post

void TRequestSave::Abort()
{
    m_checkedForm = false;
    m_window->UpdateEditButtons();
    m_saving = false;
    ::Abort();
}

void TRequestSave::Refuse(const QString& Caption, const QString& Text)
{
    m_window->ShowProgress(false);
    ShowError(Caption, Text);
    m_savedByButton = false;
    Abort();
}

bool TRequestSave::StampMemoAuthor(const QString& Memo, const QString& DateField, const QString& AuthorField,
                                   const QDateTime& Now)
{
    TField* memo = m_log->FindField(Memo);
    TField* author = m_log->FindField(AuthorField);
    if (!memo || !author)
        return false;
    const auto shown = m_form.MemoHasText.constFind(Memo);
    const bool hasText = shown != m_form.MemoHasText.cend() ? *shown : !memo->IsNull();
    if (hasText) {
        if (author->IsNull() || author->AsString().isEmpty()) {
            author->SetAsString(CurrentUser());
            AssignRequestField(m_log, DateField, Now);
            return true;
        }
        return false;
    }
    if (!author->IsNull()) {
        author->Clear();
        AssignRequestField(m_log, DateField, QVariant());
        return true;
    }
    return false;
}

void TRequestSave::BeforePost()
{
    if (m_log->State() == dsBrowse || ChecksOff)
        return;
    // A post given elsewhere than by the save is checked here.
    if (!std::exchange(m_checked, false))
        Check();
    // Every check and question is behind: the row and its change rows are written together.
    BeginSaveTransaction();
}

void TRequestSave::Check()
{
    if (m_log->State() != dsEdit && m_log->State() != dsInsert)
        return;
    // What an earlier post that failed outside the table's error handler left open.
    RollbackSaveTransaction();
    m_saving = true;
    const bool inserting = m_log->State() == dsInsert;
    m_inserting = inserting;
    // What the window shows of the request, taken once.
    m_form = m_window->SaveForm();
    m_checkedForm = true;
    // The calculated fields follow every field change of the record (automatic
    // calculation is on while the window shows it).
    m_changedAtSave = false;

    // Required fields.
    StartDataSetTransaction(m_log);
    m_window->ShowProgress(true);
    TRuleControlLink* missing = Rules ? Rules->FindMissingRequired(m_log) : nullptr;
    m_window->ShowProgress(false);
    if (missing) {
        m_window->FocusRequired(missing);
        ShowError(QStringLiteral("Required Field"), Rules->GetRequiredMessage());
        m_savedByButton = false;
        Abort();
    }

    // Lookup values.
    if (!m_window->CheckLookupValues()) {
        m_window->ShowProgress(false);
        m_savedByButton = false;
        Abort();
    }

    const QDateTime now = QDateTime::currentDateTime();
    const int id = m_log->Fields(0)->AsInteger();
    TZorvFormDef* formDef = m_form.FormDef;

    // Close rules.
    TField* status = m_log->FindField(fn_STATUS);
    const bool closing = status && IsClosingStatus(status->AsString());
    AssignRequestField(m_log, fnClosed_, closing ? 1 : 0);
    if (closing) {
        // Only the closer named when the edit began (a name typed in this edit does not
        // count) or an administrator may close or edit a closed request.
        if (formDef && formDef->IsActiveField(fn_CLOSED_BY)) {
            const QString closer = StartValue(m_log, fn_CLOSED_BY);
            if (closer.compare(CurrentUser(), Qt::CaseInsensitive) != 0 && UserLevel() < 1) {
                if (!StartValue(m_log, fn_CLOSE_DATE).isEmpty())
                    Refuse(QStringLiteral("Cannot Edit"),
                           QStringLiteral("Only the closer and administrators can edit a closed record."));
                Refuse(QStringLiteral("Cannot Close"),
                       QStringLiteral("You must be the assigned closer or an administrator to close."));
            }
        }
        QString message;
        if (Services)
            Services->ValidateCloseState(id, true, message);
        if (!message.isEmpty())
            Refuse(QStringLiteral("Cannot Save Changes"), message);
        if (TField* f = m_log->FindField(fn_CLOSE_DATE); f && f->IsNull())
            f->SetValue(now);
        if (TField* f = m_log->FindField(fn_CLOSED_BY); f && f->AsString().isEmpty())
            f->SetAsString(CurrentUser());
    } else {
        if (!inserting) {
            QString message;
            if (Services)
                Services->ValidateCloseState(id, false, message);
            if (!message.isEmpty())
                Refuse(QStringLiteral("Cannot Save Changes"), message);
        }
        if (TField* f = m_log->FindField(fn_CLOSE_DATE); f && !f->IsNull())
            f->Clear();
    }

    // Owner and co-owner.
    TField* owner = m_log->FindField(fn_OWNER);
    TField* coOwner = m_log->FindField(fn_CO_OWNER);
    if (owner && coOwner && !owner->AsString().isEmpty() && formDef && formDef->IsActiveField(fn_CO_OWNER)
        && coOwner->AsString() == owner->AsString()) {
        m_window->ShowProgress(false);
        const QString text = coOwner->DisplayLabel() + QStringLiteral(" cannot be equal to ") + owner->DisplayLabel()
            + QStringLiteral(".") + QStringLiteral("\r\r") + QStringLiteral("Clear '") + coOwner->AsString()
            + QStringLiteral("' from the ") + coOwner->DisplayLabel() + QStringLiteral(" field?");
        if (MessageBoxDlg(QStringLiteral("Duplicate Assignment"), text, mtConfirmation, mbOKCancel) != mrOk) {
            m_savedByButton = false;
            Abort();
        }
        m_window->ShowProgress(true);
        coOwner->Clear();
    }

    if (inserting) {
        AssignRequestField(m_log, fn_OPEN_DATE, now);
        AssignRequestField(m_log, fn_CREATE_DATE, now);
    }

    // Memo authors and dates.
    bool memoChanged = StampMemoAuthor(fnResolution_, fnResolution_Date_, fnResolution_Author_, now);
    memoChanged = StampMemoAuthor(fnDescription_, fnDescription_Date_, fnDescription_Author_, now) || memoChanged;
    for (const QString& name : std::as_const(m_form.MemoPages)) {
        if (!FormDefs || !FormDefs->IsUserMemoField(name))
            continue;
        memoChanged = StampMemoAuthor(name, name + QStringLiteral("Date_"), name + QStringLiteral("Author_"), now)
            || memoChanged;
    }

    // What changed.
    m_changedAtSave = memoChanged || m_form.ChildRowsChanged || m_log->Modified();
    if (m_changedAtSave) {
        AssignRequestField(m_log, fn_UPDATED, now);
        AssignRequestField(m_log, fn_UPDATED_BY, CurrentUser());
    }

    // The user's confirmation, unless Save gave the post.
    const bool byButton = std::exchange(m_savedByButton, false);
    if (ProgramUserOptions && ProgramUserOptions->ConfirmWorkSave && !byButton) {
        m_window->ShowProgress(false);
        if (MessageBoxDlg(QStringLiteral("Confirm Save Changes"), QStringLiteral("Save changes to this record?"),
                          mtConfirmation, mbYesNo)
            != mrYes)
            Abort();
    }

    // A new request takes the highest ID; the key violation that follows adds one.
    if (inserting && IsNumericKey(m_log->Fields(0)))
        m_log->Fields(0)->SetAsInteger(NextRequestID());
}

int TRequestSave::NextRequestID()
{
    if (!Search->Active())
        Search->Open();
    else
        Search->Refresh();
    Search->Last();
    const int id = Search->IsEmpty() ? 0 : Search->Fields(0)->AsInteger();
    return id == 0 ? 1 : id;
}

// On the embedded tables the configured transactions are not used, and each row written
// would otherwise be a transaction of its own, synced to the disk on its own. A save
// writes the request's row and its change-history rows in one transaction instead: they
// reach the disk together with one sync, or not at all. On an SQL server the configured
// transaction (from the first edit to the commit after the post) stays as it is.
void TRequestSave::BeginSaveTransaction()
{
    TDatabase* db = m_log->Database();
    if (m_saveTransaction || !db || db->IsSQLBased() || db->InTransaction())
        return;
    db->StartTransaction();
    m_saveTransaction = true;
}

void TRequestSave::RollbackSaveTransaction()
{
    if (!std::exchange(m_saveTransaction, false))
        return;
    TDatabase* db = m_log->Database();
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
bool TRequestSave::CommitSaveTransaction()
{
    if (!std::exchange(m_saveTransaction, false))
        return true;
    TDatabase* db = m_log->Database();
    if (!db || !db->InTransaction())
        return true;
    try {
        db->Commit();
        return true;
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Save"), e.Message());
        m_saveTransaction = true;
        RollbackSaveTransaction();
        Tell([this, message = e.Message()] {
            m_window->ShowProgress(false);
            ShowError(QStringLiteral("Cannot Save Changes"), message);
        });
        return false;
    }
}

void TRequestSave::RollbackEdit()
{
    RollbackDataSetTransaction(m_log);
    RollbackSaveTransaction();
}

// ------------------------------------------------------------------------------ after post

void TRequestSave::ShowAgain(int ID)
{
    m_log->RefreshData();
    if (!m_log->LocateID(ID))
        m_log->Last();
    TRequestSaveEnd end;
    end.ShowAgain = true;
    m_window->SaveEnded(end);
}

void TRequestSave::AfterPost()
{
    // What the checks took of the window belongs to this post only.
    const bool checked = std::exchange(m_checkedForm, false);
    // The history row goes into the same transaction as the request.
    const int id = m_log->Fields(0)->AsInteger();
    try {
        if (WorkData)
            WorkData->WriteChange(id, m_log->OrigValues.get(), 0, QStringLiteral("Log"), m_log);
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Change History"), e.Message());
        TDatabase* db = m_log->Database();
        if ((UseTransactions() || m_saveTransaction) && db && db->InTransaction()) {
            // The save and its history row go back together.
            RollbackDataSetTransaction(m_log);
            RollbackSaveTransaction();
            m_saving = false;
            Tell([this, id, message = e.Message()] {
                m_window->ShowProgress(false);
                ShowError(QStringLiteral("Cannot Save Changes"),
                          QStringLiteral("The change history could not be written: ") + message);
                ShowAgain(id);
            });
            return;
        }
        Tell([message = e.Message()] {
            ShowError(QStringLiteral("Change History"),
                      QStringLiteral("The request was saved, but its change history could not be written: ")
                          + message);
        });
    }
    CommitDataSetTransaction(m_log);
    if (!CommitSaveTransaction()) {
        m_saving = false;
        Tell([this, id] { ShowAgain(id); });
        return;
    }

    // The pages read their rows again only when the save may have changed them: a new
    // request, rows changed before the save, or a post the checks did not see.
    const bool childRowsChanged = !checked || m_inserting || m_form.ChildRowsChanged;
    Tell([this, childRowsChanged] {
        // A pending relation, a note being written.
        const bool stored = m_window->StorePendingWork();
        m_saving = false;
        TRequestSaveEnd end;
        end.Kept = true;
        end.ChildRowsChanged = childRowsChanged || stored;
        m_window->SaveEnded(end);
        RunAfterSave();
    });
}

void TRequestSave::RunAfterSave()
{
    IAfterRequestSave* step = AfterRequestSave();
    if (!step)
        return;
    try {
        step->RequestSaved(m_log, Rules, m_window->Caption());
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        WriteTrace(QStringLiteral("Notify"), e.Message());
        MessageBoxDlg(QStringLiteral("Notification"), e.Message(), mtError, mbOK);
    }
}

// ------------------------------------------------------------------------------ errors

void TRequestSave::PostError(EDatabaseError& Error, int& Action)
{
    // A post that is not tried again leaves nothing of the save behind.
    struct TEndUnlessRetried
    {
        TRequestSave* Save;
        int& Action;
        ~TEndUnlessRetried()
        {
            if (Action != daRetry) {
                Save->RollbackSaveTransaction();
                Save->m_checkedForm = false;
            }
        }
    } end{this, Action};
    TField* key = m_log->Fields(0);
    if (!IsNumericKey(key))
        return;
    if (const auto* engine = dynamic_cast<const EDBEngineError*>(&Error)) {
        const EDBEngineError& e = *engine;
        if (e.ErrorCount() == 0)
            return;
        const int code = e.ErrorCode();
        if ((code >= 0x2204 && code <= 0x2206) || code == 0x2814) {
            ShowError(QStringLiteral("Record Deleted"), e.Message());
            m_saving = false;
            Tell([this] { m_window->ShowProgress(false); });
            m_log->Cancel();
            Action = daAbort;
        } else if (code == DBIERR_KEYVIOL && m_log->State() == dsInsert) {
            key->SetAsInteger(key->AsInteger() + 1);
            Action = daRetry;
        } else if (code == 0x2813) {
            const QString text = e.Message() + QStringLiteral("\r\r")
                + QStringLiteral("If you save these changes, the other user's changes may be lost.")
                + QStringLiteral("\r\r") + QStringLiteral("It is better to cancel your edits and reapply them.")
                + QStringLiteral("\r\r") + QStringLiteral("Would you like to cancel your changes?");
            if (MessageBoxDlg(QStringLiteral("Record Changed"), text, mtError, mbYesNo) == mrYes) {
                m_saving = false;
                m_log->Cancel();
                Action = daAbort;
            } else {
                Action = daRetry;
            }
        }
    }
    Tell([this] { m_window->UpdateEditButtons(); });
}
