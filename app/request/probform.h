// The work-request window: the one window in which a request of Log is shown, created,
// edited and saved. Its fields are laid out by the form of the request's type, its pages
// (Notes, Related, Attachments, the memo pages and the Time page) sit in a notebook under
// them, and its commands follow the user's rights and the record's state.
//
// The window lives in three sources: probform.cpp (frame, creation, layout, pages, display
// refresh, refresh messages, closing), probformsave.cpp (editing, the window's side of
// the request's save (services/requestsave.h owns the table's post events: the checks and
// stamps before a post, the work after it, post errors; the window tells it what it shows
// before the post and does its own work once the save has returned), Save, Cancel,
// Delete, notifications)
// and probformcommands.cpp (command enabling, navigation, the go-to box, next-action
// dates, the menu and toolbar commands, the replace step of the find dialog).
//
// The pieces of a request shown on its pages (notes, attachments, relations, time, lookup
// checks) join the window as TProbFormDetail objects: the window calls them at fixed
// points of its work (see TProbFormDetail).
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"
#include "services/requestsave.h"
#include "services/workdata.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TButtonPanel;
class EDatabaseError;
class TDataSource;
class TField;
class TFilterTable;
class TMyAppUtils;
class TSpeedBtn;
class TTable;
class TVeskDBComboEdit;
class TVeskDBEdit;
class TVeskBaseTabSheet;
class TVeskTabSheet;
class TVeskTimeTabSheet;
class TWindowRuleLink;
class TZorvFormDef;
class TZorvFormPanel;
class TZorvNotify;
class TZorvStatus;
class MyPopUpTextMenu;
class TProbForm;
struct TRequestSaveEnd;

// A piece of the request window that lives on its pages. Every call has a default that
// does nothing, so a piece overrides only what it takes part in.
class TProbFormDetail
{
public:
    explicit TProbFormDetail(TProbForm* Window) : Form(Window) {}
    virtual ~TProbFormDetail() = default;
    // Before-post step 4: false refuses the save (the piece has told the user why).
    virtual bool CheckLookupValues() { return true; }
    // The lookup values of the record as shown (after every record change).
    virtual void RememberLookupValues() {}
    // A child row of the piece was posted or deleted since the last save.
    virtual bool ChildRowsChanged() const { return false; }
    virtual void ClearChildRowFlags() {}
    // The display refresh: relations, note tabs, time records, flag mark.
    virtual void RefreshDisplay() {}
    // The rows of the piece's pages read again (the display refresh skipped them).
    virtual void ReadPageRows() {}
    virtual void UpdateNotesSummary() {}
    virtual void ChildTablePosted(TFilterTable* Table) {}
    // After a save's commit and history row (a pending relation is stored here).
    virtual void AfterPost() {}
    // Cancel of an edit or discard of an insert.
    virtual void DiscardChanges() {}
    // The record commands of the piece's page (On: right 1 and a saved request).
    virtual void EnableRecordCommands(bool On) {}
    // The editing commands of the piece's page (On: right 1).
    virtual void EnableEditCommands(bool On) {}
    // The window caption while inserting a related request; empty: none pending.
    virtual QString PendingCaption() const { return QString(); }
    // The commands of the window that the piece runs and answers for (ICommandTarget).
    virtual bool RunCommand(TCommandId) { return false; }
    virtual std::optional<bool> CommandEnabled(TCommandId) const { return std::nullopt; }

    TProbForm* const Form;
};

class TProbForm : public TZorvForm, public TChildTableHost, public ICommandTarget
{
    Q_OBJECT
public:
    // Creates the window on the request StartID (-1 a new request; an ID that is not found
    // shows the last request).
    explicit TProbForm(int StartID, QWidget* Owner = nullptr);
    ~TProbForm() override;

    // The registry section of the window's settings.
    static const QString LayoutSection; // "DetailView"

    // ---------------------------------------------------------------- components
    QMenuBar* MainMenu = nullptr;
    TButtonPanel* ToolPanelWidget = nullptr;
    QWidget* HeaderPanel = nullptr;
    TVeskDBEdit* log_ID = nullptr;
    TVeskDBEdit* Log_TITLE = nullptr;
    TVeskDBComboEdit* Log_PRIORITY = nullptr;
    TVeskDBEdit* Log_Days_Open = nullptr;
    // Docked inside the right edge of Days Open for good: opens Date Information, as a
    // click or a key in the field does.
    TSpeedBtn* DateInfoBtn = nullptr;
    TZorvFormPanel* FormPanel = nullptr;
    QTabWidget* Notebook = nullptr;
    // The fixed pages, empty frames that the pieces fill.
    QWidget* NotesPage = nullptr;
    QWidget* RelatedPage = nullptr;
    QWidget* AttachPage = nullptr;
    TVeskTabSheet* DescriptionSheet = nullptr;
    TVeskTabSheet* ResolutionSheet = nullptr;
    TVeskTimeTabSheet* TimeSheet = nullptr;
    TZorvStatus* StatusPanel = nullptr;
    QWidget* GotoPanel = nullptr;
    QLineEdit* GotoID = nullptr;
    QSpinBox* NextActionUpDown = nullptr;
    // The calendar buttons a date field docks inside its right edge while it has the focus:
    // DateButton in the date and time edits, DateBitBtn in the next-action and target combos.
    TSpeedBtn* DateButton = nullptr;
    QPushButton* DateBitBtn = nullptr;

    TFilterTable* TabLog = nullptr;
    TDataSource* DataLog = nullptr;
    TFilterTable* TabComments = nullptr;
    TDataSource* Datacomments = nullptr;
    TFilterTable* TabAttach = nullptr;
    TDataSource* AttachSource = nullptr;
    TTable* TabSearch = nullptr;

    // The tool button of a command.
    TSpeedBtn* Button(TCommandId Id) const;
    // New, Edit and Save show the record's edit state.
    void ShowEditButtons();
    QAction* Item(const QString& Name) const;
    QMenu* Menu(const QString& Name) const;

    // The commands the window and its pieces run and answer for.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    // ---------------------------------------------------------------- state
    TMyAppUtils* Services() const { return m_services; }
    TZorvFormDef* CurrentFormDef() const { return m_formDef; }
    bool Saving() const;
    bool ChangedAtSave() const;
    // The request's save: the window's own posts and moves of an edit go through it.
    TRequestSave* RequestSave() const { return m_save.get(); }
    QString ShownID() const { return m_shownID; }
    // The request is being inserted and was never saved.
    bool IsNewRequest() const;
    // The pieces on the pages.
    void AddDetail(std::unique_ptr<TProbFormDetail> Detail);
    const std::vector<std::unique_ptr<TProbFormDetail>>& Details() const { return m_details; }
    // While set, a post of the request is no save: nothing is checked before it (the
    // notes summary being stored).
    void SetNotesSummaryRunning(bool On);
    bool NotesSummaryRunning() const;
    // Right after a save that did not change the rows of notes, relations and time: the
    // display refresh leaves them as shown (the pages read them once the save returned).
    bool PagesCurrent() const { return m_pagesCurrent; }

    // The window's settle of "today" for the next-action date (tests set it).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // ---------------------------------------------------------------- frame
    void RefreshDisplay() override;
    // The request shown is gone (another desktop deleted it): the edit in progress is
    // cancelled (the request's, a note's or attachment's, pending relations), the focus
    // leaves the field typed into, the table is read again (errors ignored) and the window
    // shows the request it then stands on. Tell: a box says which request went.
    void LeaveDeletedRequest(bool Tell = false);
    void UpdateNotesSummary() override;
    void ChildTablePosted(TFilterTable* Table) override;
    QString GetWindowCaption() const;
    void LayoutHeader();
    void LayoutWindow();
    void BuildTabSheets();
    void RebuildForm();
    // The form definition of the request's type (taken, not applied: code 4 rebuilds).
    void TakeFormDefinition();
    void ShowFlags();
    // The Resolution page's caption: " Resolution - none " while its memo is empty, else
    // " Resolution " (the field's label), keeping a leading required mark.
    void UpdateResolutionCaption();
    void ShowOverdueState();
    void ShowDiscussState();
    void UpdateDateHint();

    // ---------------------------------------------------------------- saving
    void StartEditTransaction();
    void SetOrigValues();
    void ClearOrigValues();
    bool ChildRowsChanged() const;
    void ClearChildRowFlags();
    int NextRequestID();
    // Save (F2): FromButton when the Save button or item gave it.
    void SaveButtonClick(bool FromButton = true);
    void CancelButtonClick();
    void DeleteClick();
    void DiscardChanges();
    // Runs the change poll at once for the other windows and takes its stamp.
    void PollChangesNow();
    // The window's work once a save has ended: the record shown again, the poll for the
    // other windows queued, the notifications of a kept save.
    void SaveEnded(const TRequestSaveEnd& End);

    // ---------------------------------------------------------------- commands
    void ApplyPermissions();
    void ApplyPermissionsAndRules();
    void EnableEditCommands(bool On);
    void EnableRecordCommands(bool On);
    void DataLogStateChange();
    void NewRecord();
    void EditClick();
    void Navigate(int Mode);
    void GotoClick();
    // Enter in the go-to box.
    void GotoEntered();
    void RefreshClick();
    void IncDate();
    void DecDate();
    void LogInClick();
    void ShowDetail(int Mode);
    // The find dialog's question for one hit (see the source); Match tells whether the
    // text of the control matches. Returns false to stop the search. ConfirmEach (when
    // given) says whether to ask before replacing and takes the box's check; Result (when
    // given) receives 0 no match, 1 matched and not replaced, 2 replaced, 3 stop.
    bool ReplaceCallback(QWidget* Control, TField* Field, const QString& NewValue, bool Replace,
                         const std::function<bool(const QString&)>& Match, bool* ConfirmEach = nullptr,
                         int* Result = nullptr);
    void CommitActiveControl();

    // ---------------------------------------------------------------- edit pop-up, lookups
    // The shared edit pop-up, made by the common window set-up.
    MyPopUpTextMenu* EditPopup() const { return m_editPopup; }
    // Shows the pop-up on a right click of the control (fields, title, priority, memos).
    void AttachEditPopup(QWidget* Control);
    // The lookup combo that has the focus in this window, or null.
    TVeskDBComboEdit* ActiveLookupCombo() const;
    // Table Properties of the focused lookup combo's table.
    void ShowActiveTableProperties();
    // Before the Admin menu or the pop-up opens: both "Table Properties" items are shown
    // only while a lookup combo has the focus, enabled with right 4 and captioned with the
    // table's label.
    void UpdateTablePropertiesItems();
    // The info button of a lookup combo: the detail of the row its value names.
    void InfoBtnClick();
    QPointer<QWidget> InfoBtn;

protected:
    bool RefreshMessage(int Code) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TProbFormAccess;
    friend class TRefusedKeyWatch;
    // A key that would edit the request (typing into a field, Delete, F2 Save, F9 Edit)
    // from a user who may not edit records: a beep, and the status bar says why.
    void RefuseEditKey(QWidget* Focus, QKeyEvent* Event);
    void BuildMenus();
    void BuildToolbar();
    void BuildBody();
    void ConnectCommands();
    // The window's own work of a command; null for a command of its pieces or the shell.
    std::function<void()> OwnCommand(TCommandId Id);
    void FormCreate(int StartID);
    void FormDestroy();
    void SetHints();
    void ApplyFormDefinition(TZorvFormDef* Def);
    // The calendar buttons of the date fields (FormCreate, before the form is loaded).
    void SetupDateButtons();
    void CreateFieldControl(TField* Field, QWidget*& Control);
    void FormPanelAfterLoadForm();
    void FormPanelBeforeClearForm();
    void DataLogDataChange();
    void TabLogSetFields();
    void TabLogAfterOpen();
    void SetSystemColors();
    void PageChanged();
    void Activated();
    // Saving (probformsave.cpp).
    void InstallTableHandlers();
    void TabLogAfterEdit();
    void TabLogBeforeInsert();
    void TabLogAfterInsert();
    void TabLogAfterCancel();
    void TabLogAfterDelete();
    void CreateSave();
    QString CurrentUser() const;
    int UserRights() const;
    bool RefreshChanged();
    // Whether the request ID is still stored (true when that cannot be read).
    bool RequestStored(int ID) const;
    // The poll of this window's own change does not tell this window: when the request
    // shown is among the changed ones, it is read again, so a delete made elsewhere
    // meanwhile moves the window off it.
    void FollowChangesOfShownRequest();

    void SetupEditPopup();
    // The pop-up on every control that takes it; a control that has it keeps it once.
    void AttachEditPopups();

    MyPopUpTextMenu* m_editPopup = nullptr;
    QAction* m_adminTableProps = nullptr;
    QAction* m_popupTableProps = nullptr;
    QMenu* m_sendTo = nullptr;
    QHash<QString, QAction*> m_items;
    QHash<QString, QMenu*> m_menus;
    std::vector<std::unique_ptr<TProbFormDetail>> m_details;
    TMyAppUtils* m_services = nullptr;
    std::unique_ptr<TWindowRuleLink> m_ruleLink;
    TZorvFormDef* m_formDef = nullptr;
    QList<QPointer<TVeskTabSheet>> m_memoSheets;
    QString m_shownID;
    QString m_dateHint;
    QDateTime m_pollStamp;
    std::unique_ptr<TRequestSaveWindow> m_saveAnswers;
    std::unique_ptr<TRequestSave> m_save;
    bool m_initialised = false;
    bool m_pagesCurrent = false;
    bool m_relayout = false;
    bool m_destroying = false;
    bool m_leavingDeleted = false;
    bool m_editEnabled = true;
    bool m_recordEnabled = true;
    // The record commands' states (EnableRecordCommands), which their items answer.
    bool m_detailEnabled = true;
    bool m_mailEnabled = true;
    bool m_deleteEnabled = true;
    bool m_readOnlyTables = false;
};

// The program's request window (created on first use).
extern QPointer<TProbForm> ProbForm;

// Opens or activates the request window on ID ("-1" a new request, "0" the shown one);
// Button, when given, stays down while it works.
void ShowWorkRequest(QWidget* Button, const QString& ID, bool BringToFront);

// Frees the request windows, open or hidden, as the program's end frees its windows: each
// writes its layout (place, size, zoom) for the next session.
void FreeRequestWindows();
