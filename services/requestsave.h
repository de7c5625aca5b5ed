// The life of a request's save: the ordered checks and stamps before the post of a Log row
// (required fields, lookup values, close rules, owner and co-owner, dates and memo authors,
// the user's confirmation, the new ID), the post's errors, and the work after the post (the
// change-history row in the same transaction as the row, the commit, then the window's own
// work on the saved request).
//
// The save owns the table's post events (before post, after post, post error). A save it
// starts itself (Post, CheckBrowseMode) takes what it needs of the window first, runs its
// checks, and then posts: inside the post it works on its row alone, and the window hears
// of the save once the post has returned. A post given elsewhere (the table's own move to
// another record) runs the same checks from the before-post event.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class EDatabaseError;
class QVariant;
class TDataSet;
class TFilterTable;
class TMyAppUtils;
class TRuleControlLink;
class TRules;
class TTable;
class TZorvFormDef;

// What the window shows of the request being saved, taken once before the save's checks.
struct TRequestSaveForm
{
    // The form definition of the request's type as the window shows it.
    TZorvFormDef* FormDef = nullptr;
    // The memo fields of the window's memo pages, in page order.
    QStringList MemoPages;
    // Whether the editor of a memo field shows text, by field; a field the window has no
    // editor for is not in it (the field itself tells).
    QHash<QString, bool> MemoHasText;
    // Rows of the request's notes, attachments or the pieces' tables changed since the
    // last save.
    bool ChildRowsChanged = false;
};

// How a save ended, as the window is told once the post has returned.
struct TRequestSaveEnd
{
    // The row and its history row are committed.
    bool Kept = false;
    // Nothing was kept and the request was read again: the window shows it again.
    bool ShowAgain = false;
    // The child rows had changed when the save began, or the window's pending work
    // changed them after the commit: what the pages show of them is read again.
    bool ChildRowsChanged = true;
};

// The window a request is saved from. All but the last two are asked before the post.
class TRequestSaveWindow
{
public:
    virtual ~TRequestSaveWindow() = default;

    // What the save needs to know of the window, asked once as the save begins.
    virtual TRequestSaveForm SaveForm() const = 0;
    // The pieces on the pages check the lookup values of the record; false refuses the save
    // (the piece has told the user why).
    virtual bool CheckLookupValues() = 0;
    // A required field is empty: the window is laid out again and the control takes the
    // focus (the rules have brought its page forward).
    virtual void FocusRequired(TRuleControlLink* Control) = 0;
    // "Saving..." on the window's status line, or its end.
    virtual void ShowProgress(bool On) = 0;
    // The window's Save, Edit and New buttons follow the table's state again.
    virtual void UpdateEditButtons() = 0;
    // After the commit, while the save still runs: the pieces store what waited for the
    // saved request (a pending relation, a note being written); true when that wrote
    // child rows.
    virtual bool StorePendingWork() = 0;
    // The save is over and the window shows its end (the record written, or read again).
    virtual void SaveEnded(const TRequestSaveEnd& End) = 0;
    // The window's title as it shows the saved request (asked after SaveEnded).
    virtual QString Caption() const { return QString(); }
};

// What follows a kept save of a request: the saved request is notified. The save calls it
// once the window has shown the save's end, with Log on the row its post has just read
// back; the mail floor implements it and the program's wiring sets it. Raises what the
// step raises.
class IAfterRequestSave
{
public:
    virtual ~IAfterRequestSave() = default;
    virtual void RequestSaved(TFilterTable* Log, TRules* Rules, const QString& Caption) = 0;
};
// The step every save takes after it is kept; null (the default): none.
IAfterRequestSave* AfterRequestSave();
void SetAfterRequestSave(IAfterRequestSave* Step);

class TRequestSave
{
public:
    // Installs the save's post events on Log (before post, after post, post error).
    TRequestSave(TFilterTable* Log, TRequestSaveWindow* Window);
    ~TRequestSave();

    // The table whose last row gives a new request's ID.
    TTable* Search = nullptr;
    // The rules of Log (null: none are checked).
    TRules* Rules = nullptr;
    // The services object of the window (close-state checks).
    TMyAppUtils* Services = nullptr;
    // While set, a post of Log is no save of the request: nothing is checked before it
    // (the notes summary being stored on the row).
    bool ChecksOff = false;

    // A save runs from the checks before the post to the end of the work after it.
    bool Saving() const { return m_saving; }
    // The record or its child rows had changed when the checks ran.
    bool ChangedAtSave() const { return m_changedAtSave; }

    // Posts the edit as Save does (ByButton: the confirmation of the user's options is not
    // asked). A post refused after the checks keeps the edit, and nothing of it is written.
    void Post(bool ByButton = true);
    // Ends the edit as the table's own check of browse mode does before a move: a changed
    // record is saved (the user's options may ask first), an unchanged one cancelled.
    void CheckBrowseMode();

    // Cancel of an edit: the transaction and the save's own one go back.
    void RollbackEdit();
    void EndSave() { m_saving = false; }

    // The ID a new request takes: the highest there is (1 when none).
    int NextRequestID();

private:
    // The table's events.
    void BeforePost();
    void AfterPost();
    void PostError(EDatabaseError& Error, int& Action);

    // Runs a post of the save's own: the checks first, then the table's post; the
    // window hears of the save once the post has returned.
    void PostOwn(bool ByButton);
    // The checks and stamps before the post; throws EAbort when the save stops.
    void Check();
    // Runs Step at once, or, inside a post of the save's own, once the post has returned.
    void Tell(std::function<void()> Step);
    void RunToldSteps();
    [[noreturn]] void Abort();
    [[noreturn]] void Refuse(const QString& Caption, const QString& Text);
    bool StampMemoAuthor(const QString& Memo, const QString& DateField, const QString& AuthorField,
                         const QDateTime& Now);
    void BeginSaveTransaction();
    void RollbackSaveTransaction();
    bool CommitSaveTransaction();
    // Reads the request again after a save that kept nothing.
    void ShowAgain(int ID);
    // The step after a kept save; its failure is shown, the save stays kept.
    void RunAfterSave();

    TFilterTable* const m_log;
    TRequestSaveWindow* const m_window;
    // What the window told when the checks began.
    TRequestSaveForm m_form;
    bool m_checkedForm = false;
    bool m_saving = false;
    bool m_changedAtSave = false;
    bool m_savedByButton = false;
    bool m_inserting = false;
    // The checks of the coming post have run (a post of the save's own).
    bool m_checked = false;
    // A post of the save's own is running: what the window is to be told waits for its end.
    bool m_ownPost = false;
    std::vector<std::function<void()>> m_told;
    // A save transaction of the embedded tables runs from the end of the checks before the
    // post to the commit after the change rows.
    bool m_saveTransaction = false;
};

// Sets the field Name of the request's row to Value (null clears it); nothing when the
// table has no such field.
void AssignRequestField(TDataSet* DataSet, const QString& Name, const QVariant& Value);
