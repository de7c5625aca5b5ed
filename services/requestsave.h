// The life of a request's save: the ordered checks and stamps before the post of a Log row
// (required fields, lookup values, close rules, owner and co-owner, dates and memo authors,
// the user's confirmation, the new ID), the post's errors, and the work after the post (the
// change-history row in the same transaction as the row, the commit, the pending work of
// the window's pieces, the change poll and the notifications).
//
// The window that edits the request owns the table and calls the save from the table's
// events; the save asks the window what only the window knows and tells it what to show
// through TRequestSaveWindow. Nothing here shows a window: every box goes through it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class EDatabaseError;
class QVariant;
class TDataSet;
class TFilterTable;
class TMyAppUtils;
class TRuleControlLink;
class TRules;
class TTable;
class TZorvFormDef;

// What the save asks of the window it saves for, and how it answers it.
class TRequestSaveWindow
{
public:
    virtual ~TRequestSaveWindow() = default;

    // The progress of the save on the window's status line.
    virtual void StartProgress(const QString& Caption) = 0;
    virtual void EndProgress() = 0;
    // An error box with an OK button.
    virtual void ShowError(const QString& Caption, const QString& Text) = 0;
    // A question; true for OK or Yes.
    enum TQuestion {
        OkCancel, // a confirmation with OK and Cancel
        YesNo,    // a confirmation with Yes and No
        ErrorYesNo // an error box with Yes and No
    };
    virtual bool Confirm(const QString& Caption, const QString& Text, TQuestion Buttons) = 0;
    // A required field is empty: the window is laid out again and the control takes the
    // focus (the rules have brought its page forward).
    virtual void FocusRequired(TRuleControlLink* Control) = 0;
    // The window's Save, Edit and New buttons follow the table's state again.
    virtual void UpdateEditButtons() = 0;
    // The form definition of the request's type as the window shows it.
    virtual TZorvFormDef* FormDef() const = 0;
    // The pieces on the pages check the lookup values of the record; false refuses the save
    // (the piece has told the user why).
    virtual bool CheckLookupValues() = 0;
    // The memo fields of the window's memo pages, in page order.
    virtual QStringList MemoPageFields() const = 0;
    // Whether the editor of a memo field shows text; none when the window has no editor for
    // it (the field itself tells).
    virtual std::optional<bool> MemoHasText(const QString& Field) const = 0;
    // Rows of the request's notes, attachments or the pieces' tables changed since the last
    // save.
    virtual bool ChildRowsChanged() const = 0;
    // After the commit: the pieces store what waited for the saved request (a pending
    // relation) and forget their changed rows.
    virtual void AfterCommit() = 0;
    // The display of the record shown.
    virtual void RefreshDisplay() = 0;
    // The change poll, for every window but this one (it shows the row just written).
    virtual void PollChanges() = 0;
    // The notifications of the saved request.
    virtual void RunNotifications() = 0;
};

class TRequestSave
{
public:
    TRequestSave(TFilterTable* Log, TRequestSaveWindow* Window);
    ~TRequestSave();

    // The table whose last row gives a new request's ID.
    TTable* Search = nullptr;
    // The rules of Log (null: none are checked).
    TRules* Rules = nullptr;
    // The services object of the window (close-state checks).
    TMyAppUtils* Services = nullptr;

    // A save runs from the checks before the post to the end of the work after it.
    bool Saving() const { return m_saving; }
    // The record or its child rows had changed when the checks ran.
    bool ChangedAtSave() const { return m_changedAtSave; }

    // Posts the edit as Save does: the confirmation of the user's options is not asked.
    // A post refused after the checks keeps the edit, and nothing of it is written.
    void Post();

    // The table's events.
    void BeforePost();
    void AfterPost();
    // Action is a TDataAction.
    void PostError(EDatabaseError& Error, int& Action);
    // Cancel of an edit: the transaction and the save's own one go back.
    void RollbackEdit();
    void EndSave() { m_saving = false; }

    // The ID a new request takes: the highest there is (1 when none).
    int NextRequestID();

private:
    [[noreturn]] void Abort();
    [[noreturn]] void Refuse(const QString& Caption, const QString& Text);
    bool StampMemoAuthor(const QString& Memo, const QString& DateField, const QString& AuthorField,
                         const QDateTime& Now);
    void BeginSaveTransaction();
    void RollbackSaveTransaction();
    bool CommitSaveTransaction();
    // Reads the request again after a save that kept nothing.
    void ShowAgain(int ID);

    TFilterTable* const m_log;
    TRequestSaveWindow* const m_window;
    bool m_saving = false;
    bool m_changedAtSave = false;
    bool m_savedByButton = false;
    // A save transaction of the embedded tables runs from the end of the checks before the
    // post to the commit after the change rows.
    bool m_saveTransaction = false;
};

// Sets the field Name of the request's row to Value (null clears it); nothing when the
// table has no such field.
void AssignRequestField(TDataSet* DataSet, const QString& Name, const QVariant& Value);
