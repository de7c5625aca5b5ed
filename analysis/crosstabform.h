// The list and crosstab windows. One class shows either a free-standing list of work
// requests (TListViewForm) or a crosstab (TCrossTabForm): a title over the paged grid, a
// tool bar, a status bar, and the commands to sort, filter, save, open and drill into the
// records. Any number of either may be open; each owns its tables and its services object,
// asks to save unsaved view changes when closed, and drops its crosstab's result table
// when freed.
#pragma once

#include "controls/window/zorvform.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QPoint;
class TButtonPanel;
class TCrosstab;
class TDataSource;
class TField;
class TFilterDBGrid;
class TFilterTable;
class TMyAppUtils;
class TSpeedBtn;
class TTable;
class TTitleFrame;
class TVeskStatusPanel;
class TZorvSavedlg;
class TCrossTabForm;

// The report and chart commands of these windows, and the print command (a default
// report). Null until the report and chart windows are part of the program; the commands
// are disabled until then.
extern std::function<void(TCrossTabForm* Window)> OpenWindowReportHook;
extern std::function<void(TCrossTabForm* Window)> OpenWindowChartHook;
extern std::function<void(TCrossTabForm* Window)> PrintWindowReportHook;
// The main window's quick sort and filter menu for a press on a column header of these
// windows' grids: Field is the field of the table the menu changes, Pos the press on the
// screen. Null until the main window is part of the program: no menu.
extern std::function<void(TFilterDBGrid* Grid, Qt::MouseButton Button, TField* Field, const QPoint& Pos)>
    QuickSortFilterHook;

class TCrossTabForm : public TZorvForm
{
    Q_OBJECT
public:
    enum TKind { ListKind, CrosstabKind };

    explicit TCrossTabForm(QWidget* Owner = nullptr) : TCrossTabForm(CrosstabKind, Owner) {}
    ~TCrossTabForm() override;

    // ---------------------------------------------------------------- components
    QMenuBar* MainMenu = nullptr;
    QMenu* PopupMenu = nullptr;
    TButtonPanel* ToolPanelWidget = nullptr;
    QFrame* Frame = nullptr;
    TTitleFrame* TitlePanel = nullptr;
    TFilterDBGrid* Grid = nullptr;
    TVeskStatusPanel* StatusPanel = nullptr;
    TFilterTable* TabSource = nullptr;
    TCrosstab* Crosstab = nullptr;
    TDataSource* DataCross = nullptr;
    TFilterTable* LookupTable = nullptr;
    TTable* TabChange = nullptr;
    TZorvSavedlg* SaveDialog = nullptr;
    // The open dialog's file name (the window's view file).
    QString OpenFileName;

    TSpeedBtn* Button(const QString& Name) const;
    QAction* Item(const QString& Name) const;

    // ---------------------------------------------------------------- state
    TKind Kind() const { return m_kind; }
    bool IsList() const { return m_kind == ListKind; }
    // TabSource for a list, Crosstab for a crosstab.
    TFilterTable* CurrentTable() const;
    TMyAppUtils* Services() const { return m_services; }
    // "List" or "Crosstab": the layout section and the caption word.
    QString KindWord() const;
    // The list came from a list file (keeps the file's columns).
    bool FromFile = false;
    // A fill (OpenList, ShowCrosstab) is running.
    bool Filling() const { return m_filling; }

    // ---------------------------------------------------------------- operations
    // Fills a list window with a read-only copy of Table's view and Title. False when
    // refused (busy) or when the table could not be opened.
    bool OpenList(TFilterTable* Table, const QString& Title, TSpeedBtn* Pressed = nullptr);
    // Shows the crosstab over a copy of Table's view (sorts cleared) and computes it.
    bool ShowCrosstab(TFilterTable* Table, TSpeedBtn* Pressed = nullptr);
    // Computes the crosstab; true when it was built.
    bool ComputeCrosstab();
    // Lays out, sizes and fills the window after a change of content.
    void DisplayGrid();
    // Status bar, counts and command states.
    void SetButtons();
    // Writes the list or crosstab file; true when the whole file was put in place. The
    // view's changed flags are cleared only then.
    bool SaveViewFile(const QString& FileName, TFilterTable* Table);
    // "Save..." (SaveAs false) and "Save As...": true when something was saved.
    bool SaveClick(bool SaveAs);
    // Loads a list or crosstab file into this new window (the open routine's steps);
    // false when it could not be read.
    bool LoadViewFile(const QString& Path);
    // Applies requests changed by others (list windows, refresh code 6).
    void ApplyChangedRecords();
    // Makes Target the records of the grid's current cell; returns the title.
    QString BuildCellList(TFilterTable* Target);
    // "Cell List": fills ListWindow (just created) with the current cell's records.
    void OpenCellList(TCrossTabForm* ListWindow);
    // "View Detail" of a crosstab: the detail view of the current cell's records.
    void ViewCellDetail();
    // The caption from the title and the file.
    void RenewCaption();
    // The "Save..." command is offered (the view has unsaved changes).
    bool CanSave() const;
    // The field the header menu of the grid column showing Column acts on: in a list the
    // column's own field; in a crosstab the source's row field for the row labels, its
    // column field for the summary columns, none for the totals column.
    TField* HeaderMenuField(TField* Column) const;

protected:
    TCrossTabForm(TKind Kind, QWidget* Owner);
    bool RefreshMessage(int Code) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildBody();
    void ConnectCommands();
    void FormCreate();
    void SetupKind();
    void ApplyUserColumns(TFilterTable* Table);
    void TakeProgramLayout(TFilterTable* Table);
    void RefreshDataProperties();
    void ShowDataPropertiesPage(int Page);
    void TitleChanged();
    void OpenCurrentRequest();
    void ShowRecordDetail(int Mode, bool All);
    void RefreshClick();
    void FreeTempTable();
    QString CurrentRowID() const;

    TKind m_kind;
    QHash<QString, QAction*> m_items;
    QHash<QString, TSpeedBtn*> m_buttons;
    TMyAppUtils* m_services = nullptr;
    QStringList m_defaultColumns;
    bool m_defaultColumnsRead = false;
    bool m_filling = false;
    bool m_computing = false;
    bool m_applyingChanges = false;
    bool m_fitWidth = true;
    QDateTime m_gridLoadTime;
};

class TListViewForm : public TCrossTabForm
{
    Q_OBJECT
public:
    explicit TListViewForm(QWidget* Owner = nullptr) : TCrossTabForm(ListKind, Owner) {}
};

// New windows of each kind (the hourglass shows while they are built).
TListViewForm* CreateListViewForm();
TCrossTabForm* CreateCrossTabForm();

// The open dialog for view files (Kind 0-3 preselects its filter and default extension)
// and the chosen file opened in a new window of its kind; Button (may be null) is shown
// pressed while the dialog is up. Nothing when the user cancels.
void OpenViewFile(QWidget* Button, int Kind);
// Opens Path in a new window of the kind its extension and content name; the window, or
// null (a report or chart file while those windows are missing, or a file that failed).
QWidget* OpenViewFilePath(const QString& Path);

// The status bar's summary-table rule: a crosstab counts the records it summarised and
// shows its source's filters. False for any other table.
bool CrosstabSummaryTable(TFilterTable* Table, TFilterTable*& Source, int& Total);
