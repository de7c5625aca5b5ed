// The main window of Vesk: a strip of saved-view tabs over the work-request table Log, the
// paged list of the current tab under its title bar, a toolbar, a status bar and the menus
// from which the user reaches everything else. It is created once after the login and
// closing it ends the program.
//
// Its pieces live in three sources: timform.cpp (frame, creation, commands, closing),
// timformrefresh.cpp (the refresh kinds, the refresh messages, requests changed
// elsewhere, column widths, logging in again) and timformtabs.cpp (where a user's tabs are
// stored, loading, saving, editing and selecting them).
#pragma once

#include "controls/shell/pagedgridwindow.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QMenuBar;
class TDataSource;
class TFilterDBGrid;
class TFilterTable;
class TMyAppUtils;
class TNewTabForm;
class TRules;
class TSpeedBtn;
class TTable;
class TVeskCallBack;
class TZorvSavedlg;
class TZorvTabControl;
class TZorvTabList;

class TTimForm : public TPagedGridWindow
{
    Q_OBJECT
public:
    // Builds the window and runs its creation; the halt stages 3 and 4 stop the program in
    // it (through the program's halt).
    explicit TTimForm(QWidget* Owner = nullptr);
    ~TTimForm() override;

    // The registry section of the window's layout.
    static const QString LayoutSection; // "DaduRora"

    // ---------------------------------------------------------------- components
    // The frame's tool bar, title, grid and status bar are TPagedGridWindow's.
    QMenuBar* MainMenu1 = nullptr;
    QWidget* FrameTab = nullptr;
    TZorvTabControl* NoteBook = nullptr;
    QWidget* FrameGrid = nullptr;
    TZorvTabList* TabList = nullptr;
    TDataSource* MainDataSource = nullptr;
    TTable* TabChange = nullptr;
    TVeskCallBack* TableChanged = nullptr;
    QFileSystemWatcher* DatabaseWatcher = nullptr;
    TZorvSavedlg* SaveTabsDialog = nullptr;
    TZorvSavedlg* SaveDialog = nullptr;
    QMenu* PopupOpen = nullptr;
    QMenu* QuickSortFilt = nullptr;
    QMenu* PopupFields = nullptr;
    QMenu* TabPopup = nullptr;
    // Log: the change-poll table of the window, the template of every tab.
    TFilterTable* Log = nullptr;
    // The header pictures of the mark columns.
    QLabel* DiscussBtnImage = nullptr;
    QLabel* ClockBtnImage = nullptr;
    QLabel* FlagBtnImage = nullptr;

    // The window's commands: the items of its menus and popups, and the tool buttons that
    // are views of them.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    // ---------------------------------------------------------------- state
    TRules* LogRules() const { return m_rules; }
    TFilterTable* CurrentTable() const { return m_currentTable; }
    bool Started() const { return m_started; }
    bool Closing() const { return m_closing; }
    bool Refreshing() const { return m_refreshing; }
    bool Updating() const { return m_updating; }
    // The ID last shown in the work-request window.
    QString LastShownID;

    // ---------------------------------------------------------------- commands
    // The ID in the first column of the current grid row; empty without records.
    QString CurrentRowID() const;
    void OpenWorkRequest();
    void NewWorkRequest();
    void NewWorkRequestWindow();
    void SaveAsClick();
    void DeleteAllClick();
    void FontClick();
    void BoldFontClick();
    void AutosizeClick(bool Checked);
    void FitWidthClick();
    void ApplyFitWidth();
    void GridClick();
    void ShowQuickSortFilter(TFilterDBGrid* SortGrid, Qt::MouseButton Button, TField* Field, const QPoint& Pos);
    // The popup's item captions for the current row.
    void UpdatePopupOpen();

    // ---------------------------------------------------------------- refresh
    // Kind 1 Refresh, 2 Reload, 3 Redisplay.
    void RefreshGrid(int Kind);
    void RefreshClick();
    void ApplyChangedRecords();
    void TableChangedCallBack(QObject* Sender);
    void SaveAllColumnWidths();
    void CopyLogLayoutToTabs(TFilterTable* Table);
    void LoadUserColumns();
    void ResetGrid();
    void UpdateCommands();
    void LogInClick();
    // When the table last changed, as far as the window knows (null: not known).
    QDateTime ChangeStamp(TFilterTable* Table) const { return m_changeStamps.value(Table); }
    // When the grid last loaded its page.
    QDateTime GridLoadTime() const { return m_gridLoadTime; }

    // ---------------------------------------------------------------- tabs
    void ReloadTabs();
    bool LoadTabs(const QString& FileName);
    // True when the settings were stored (or there was nothing to store).
    bool SaveTabSettings(const QString& FileName, bool ClearFlag);
    void SaveTabProfile();
    int AskSaveTabSettings();
    bool TabSettingsChanged() const;
    void SelectTab(int Index);
    void EditTab(TNewTabForm* Dialog, int Index);
    void NewTabClick();
    void ModifyTabClick();
    void DeleteTabClick();
    void BuildTabHints();
    void ShowTabDataProperties(int Index, int Page);
    void AutoSaveTabs(bool Always);
    void UpdateTabCommands();
    void TitleChanged();
    // The window caption for a tab caption: the text up to " - ", trimmed by one blank at
    // each end, then " - " and the application title.
    static QString TabWindowCaption(const QString& TabCaption);

protected:
    bool RefreshMessage(int Code) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildBody();
    void SetHints();
    void ConnectCommands();
    void FormCreate();
    void FormDestroy();
    void CreateTabTable(TFilterTable* Table);
    void BeginBusy();
    void EndBusy();
    void DetachGrid();
    void AttachGrid(TFilterTable* Table);
    void AddMarkColumns();
    void NoteBookChange();
    void RebuildTabControl();
    void InstallTabHandlers(bool On);
    QString DefaultTabFile() const;
    QString ProfileFile() const;
    void WatchDatabaseFile();
    // Admin "R&ules..." and the Rules button: the rules window on the listed table.
    void ShowRules();
    // The record detail view (Mode as the view's) of the current request, or of every
    // record of the list under the view title.
    void ShowDetail(int Mode, bool All);
    // The report window on the current list, Pressed shown down while it is made; the
    // print dialog, then the default report printed.
    void OpenReport(TSpeedBtn* Pressed);
    void PrintReport();
    int UserLevel() const;
    int UserRights() const;

    TRules* m_rules = nullptr;
    TFilterTable* m_currentTable = nullptr;
    QHash<TFilterTable*, QDateTime> m_changeStamps;
    QDateTime m_gridLoadTime;
    struct TLoginCopy;
    std::shared_ptr<TLoginCopy> m_login;
    bool m_started = false;
    bool m_closing = false;
    bool m_destroying = false;
    bool m_refreshing = false;
    bool m_refreshDown = false;
    bool m_tabSwitching = false;
    bool m_updating = false;
    bool m_applyingChanges = false;
    bool m_editingTab = false;
    bool m_tabHandlers = false;
    int m_busy = 0;
};

// The main window while it exists.
extern QPointer<TTimForm> TimForm;
// The program-wide flag: the user's tab settings changed since they were stored.
extern bool TabSettingsChangedFlag;
// The current tab's table, Log until a tab is selected; null without a main window.
extern TFilterTable* CurrentListTable;
