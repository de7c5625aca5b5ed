// The lookup-table administration window: the codes of one lookup table in a paged grid
// on the left, every field of the current code as labelled controls on the right. Codes
// that carry "_Inactive" are offered to be made inactive before they are deleted and stay
// hidden unless "Show Inactive" is ticked. The People table (groups, the User Setup
// dialog, web access) and the knowledge base (article files, keywords) are special cases
// of the same window.
//
// There is at most one such window (LookupForm); ShowLookupWindow makes it on first use
// and positions it on a table and value. Example: ShowLookupWindow("Status", nullptr,
// "Waiting") on a table without "Waiting" opens the Status codes and begins a new record
// holding "Waiting"; Save posts it, stores a new revision of "status" (every desktop
// reloads its copy) and shows the new code in the grid.
#pragma once

#include "controls/data/veskcomboedit.h"
#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class EDatabaseError;
class QLabel;
class QListWidget;
class QMenu;
class MyPopUpTextMenu;
class QTimer;
class TButtonPanel;
class TDataSource;
class TField;
class TFilterDBGrid;
class TFilterTable;
class TIndexTabs;
class TMyAppUtils;
class TSpeedBtn;
class TTable;
class TTableDetail;
class TWindowRuleLink;
class TZorvKnowledge;
class TZorvRevisionInfo;
class TZorvStatus;
class TZorvTableCache;

class TLookupForm : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    explicit TLookupForm(QWidget* owner = nullptr);
    ~TLookupForm() override;

    // Brings the window forward and opens TableName (empty: the table chooser) positioned
    // at Value: found, the grid shows it; not found, a new record holding Value begins.
    void ShowTable(const QString& TableName, const QString& Value);

    // --- components
    TFilterTable* Looktab = nullptr;
    TDataSource* DataLookup = nullptr;
    TTable* LookDup = nullptr;
    TFilterDBGrid* GDlookup = nullptr;
    TTableDetail* TableDetail = nullptr;
    QWidget* TablesPanel = nullptr;
    QPushButton* SetupFieldButton = nullptr;
    QListWidget* TablesListBox = nullptr;
    TIndexTabs* IndexTabs = nullptr;
    QCheckBox* ShowInactiveCheckBox = nullptr;
    TButtonPanel* ToolPanelWidget = nullptr;
    TSpeedBtn* Newbutton = nullptr;
    TSpeedBtn* EditButton = nullptr;
    TSpeedBtn* SaveButton = nullptr;
    TSpeedBtn* CancelButton = nullptr;
    TSpeedBtn* DeleteButton = nullptr;
    TSpeedBtn* DetailButton = nullptr;
    TSpeedBtn* SearchBtn = nullptr;
    TSpeedBtn* PrintButton = nullptr;
    TSpeedBtn* ReportButton = nullptr;
    TSpeedBtn* RulesButton = nullptr;
    TSpeedBtn* PropsButton = nullptr;
    QTimer* RefreshTimer = nullptr;
    QLabel* TitlePanel = nullptr;
    TZorvStatus* StatusPanel = nullptr;
    QMenu* PopupMenu1 = nullptr;
    // The shared edit pop-up of the detail's edits, combo edits and memos.
    MyPopUpTextMenu* EditPopup = nullptr;
    // People: the group combo, "Options...", the inactive box and the web-access box.
    // (The detail owns them: they go when it is rebuilt.)
    QPointer<TVeskComboEdit> PermCombo;
    QPointer<QPushButton> OptionsButton;
    QPointer<QCheckBox> InactiveBox;
    QPointer<QCheckBox> WebAccessBox;
    // Knowledge base: "Keywords..." and "Edit Document...".
    QPointer<QPushButton> KeywordsButton;
    QPointer<QPushButton> EditDocButton;
    // The memo viewer of the "Show Memo Window" buttons beside the memo labels; it goes
    // with the detail.
    QPointer<QWidget> MemoViewer;

    // --- state, for the handlers and the tests
    TZorvTableCache* TableCache() const { return m_cache; }
    // The code field: the first field, the second of the shared lookups table.
    TField* ValueField() const;
    bool MayEdit() const { return m_mayEdit; }
    bool IsPeople() const;
    bool IsKnowBase() const;
    QString TypedText() const { return m_typedText; }
    TZorvKnowledge* Knowledge() const { return m_knowledge.get(); }
    bool TabsChanged() const { return m_tabsChanged; }
    bool RestrictionChanged() const { return m_restrictionChanged; }

    // --- handlers
    void TableListClick();
    void SelectFieldClick();
    void ShowInactiveCheckBoxClick();
    void NewbuttonClick();
    void EditButtonClick();
    void SaveButtonClick();
    void cancelButtonClick();
    void DeleteButtonClick();
    void Refresh1Click();
    void RefreshTimerTick();
    void PropsClick();
    // The rules window on this table, at the focused detail field.
    void RulesClick();
    void ReportButtonClick();
    void DetailClick(int Mode);
    void IndexTabsButtonClick(const QString& Caption);
    void OptionsButtonClick();
    void KeywordsButtonClick();
    void EditDocButtonClick();
    void WebAccessBoxClick();
    // "Show Memo Window" of the memo Control: the memo in the viewer, titled by the code.
    void ShowMemoWindow(QWidget* Control);
    // The menu items' and tool buttons' commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;
    // The typed search of the grid (the window's key preview): true when the key was used.
    bool GDLookupKeyPress(QChar Key);
    // Field access and the buttons (grid click, resize, state changes).
    void SetAdminFieldAccess();
    // Finds Value as the search steps say; true when found (the grid shows it).
    bool SearchValue(const QString& Value);
    // The groups the logged-in user may give: those up to his own level.
    QStringList AllowedGroups() const;

    // The keyword picker the window opens (null: the real dialog); tests script it.
    std::function<bool(QString& Words)> PickKeywordsHook;
    // The User Setup dialog on a login ID; tests script it. Unset: the real dialog.
    std::function<void(TFilterTable* People, const QString& LoginID, bool& TabsChanged, bool& RestrictionChanged)>
        UserSetupHook;

protected:
    bool RefreshMessage(int code) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildPanes();
    void FillTablesList();
    void OpenTable(TZorvTableCache* Cache);
    void BuildLayout();
    void SetTableRange();
    void EnableButtons();
    void SetFieldDefaults();
    void LooktabBeforeInsert();
    void ForgetDetailControls();
    void HookTableEvents();
    void BeforePost();
    void AfterPost();
    void BeforeDelete();
    void AfterDelete();
    void AfterCancel();
    void PostError(EDatabaseError& E, int& Action);
    void ShowDuplicate(const QString& Value);
    bool PostPending();
    bool FindCode(const QString& Value, const QString& Inactive);
    void PositionNear(const QString& Value);
    // An inactive code of that name exists (the second cursor, which has no range).
    bool InactiveCodeExists(const QString& Value);
    void RefreshGridPage(bool KeepPosition);
    void ShowPrintColumns(bool Detail);
    void RestoreGridColumns();
    void UpdateTitle();
    void ClearTypedText();
    void MakeInactive();
    void DeleteCurrent();
    void FormSize();
    // People and knowledge-base branches.
    void BeforeFieldCreate(TField* Field, int& EditorType, int& Position);
    void AfterFieldCreate(TField* Field, QWidget* Control, int& Position);
    void AddPeopleControls(int& Position);
    void AddKnowBaseControls(int& Position);
    void AddMemoButton(QWidget* Control);
    void UpdatePeopleControls();
    void UpdateWebAccessBox();
    void CheckGroupChange();
    // The active people of the System group other than the row of login ID Except.
    int OtherSystemPeople(const QString& Except) const;
    // Refuses (with a message) a post or delete that would leave no active person in the
    // System group: nobody could edit the rules or the form any more.
    void KeepSystemPerson(bool Deleting);
    int PeopleCount() const;
    void PeopleAfterPost();
    void SetupKnowledge(bool KnowBase);
    bool InstallArticle();
    bool IsAdminRow() const;

    TZorvTableCache* m_cache = nullptr;
    QList<TZorvTableCache*> m_tables;
    QString m_openTableName;
    bool m_mayEdit = false;
    TRules* m_rules = nullptr;
    TMyAppUtils* m_services = nullptr;
    std::unique_ptr<TWindowRuleLink> m_ruleLink;
    TZorvRevisionInfo* m_revisionInfo = nullptr;
    std::unique_ptr<TZorvKnowledge> m_knowledge;
    QString m_typedText;
    // The row shown is the first at or after the typed text (the search put it there).
    bool m_searchPlaced = false;
    bool m_savingByButton = false;
    bool m_closing = false;
    bool m_newRecord = false;
    bool m_settingWebBox = false;
    bool m_showIndexBar = false;
    QString m_rememberedLogin;
    QString m_editGroup;
    bool m_editInactive = false;
    bool m_tabsChanged = false;
    bool m_restrictionChanged = false;
    QStringList m_hiddenForPrint;
};

// The window while it exists.
extern QPointer<TLookupForm> LookupForm;

// Makes the window when missing and opens it on the table at the value (the shell's
// lookup editor).
void ShowLookupWindow(const QString& TableName, QWidget* Button, const QString& Value);

// What the window tells the other windows, for the shell and the tests: after a post in
// "Target" the main window and the list windows get code 7, the request window code 9.
void NotifyTargetChanged(QObject* Sender);
