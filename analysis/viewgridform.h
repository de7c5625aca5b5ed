// What the list window and the crosstab window share: a title over the paged grid, a tool
// bar, a status bar, the menus, the commands to sort, filter, save, open, print, report
// and chart, the save question on closing, the window's services object and its layout
// section. Each kind is a class of its own (TListViewForm, TCrossTabForm) that adds its
// table, its items and what its commands do; any number of either may be open.
#pragma once

#include "controls/grid/filterdbgrid.h"
#include "controls/shell/pagedgridwindow.h"
#include "platform/db/datasource.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QPoint;
class TCrosstab;
class TDataSource;
class TField;
class TFilterTable;
class TIniMemo;
class TZorvSavedlg;

class TViewGridForm : public TPagedGridWindow
{
    Q_OBJECT
public:
    ~TViewGridForm() override;

    // ---------------------------------------------------------------- components
    // The frame's tool bar, title, grid and status bar are TPagedGridWindow's.
    QMenuBar* MainMenu = nullptr;
    QMenu* PopupMenu = nullptr;
    QFrame* Frame = nullptr;
    // The records the window shows (a list) or summarises (a crosstab).
    TFilterTable* TabSource = nullptr;
    TDataSource* DataCross = nullptr;
    TZorvSavedlg* SaveDialog = nullptr;
    // The open dialog's file name (the window's view file).
    QString OpenFileName;

    // The window's commands; a kind runs its own and leaves the rest to these. A command
    // whose item the kind removed or hid is off.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    // ---------------------------------------------------------------- state
    // The table the grid shows, saved, reported and charted.
    virtual TFilterTable* CurrentTable() const { return TabSource; }
    // "List" or "Crosstab": the layout section and the caption word.
    QString KindWord() const;

    // ---------------------------------------------------------------- operations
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
    // The caption from the title and the file.
    void RenewCaption();
    // The "Save..." command is offered (the view has unsaved changes).
    virtual bool CanSave() const;
    // The field the header menu of the grid column showing Column acts on.
    virtual TField* HeaderMenuField(TField* Column) const = 0;

protected:
    // FileKind is the window's kind of view file (vfList, vfCrosstab); Size the size of a
    // window without a layout of its own.
    TViewGridForm(int FileKind, QSize Size, QWidget* Owner);
    // Builds the window: the menus, the tool bar, the grid and the tables, the kind's own
    // parts, the services object and the layout, then the commands. Called by the class of
    // each kind at the end of its constructor, so that the kind's own steps take part.
    void Create();
    // Stores the layout and lets go of the shown table; once, before a kind frees its
    // tables (the kind's destructor calls it first).
    void ReleaseGrid();

    // ---------------------------------------------------------------- a kind's own steps
    // The kind's own items, buttons, tables and save dialog, before the services object
    // and the layout are made.
    virtual void SetUpKind() = 0;
    // The kind's own commands, after the shared ones are connected.
    virtual void ConnectKindCommands() {}
    // Open (a request, or a crosstab cell's records), View Detail and the other detail
    // commands (Mode as the detail view's; All for every record).
    virtual void OpenCommand() = 0;
    virtual void DetailCommand() = 0;
    virtual void ShowRecordDetail(int Mode, bool All) = 0;
    // The page of Data Properties that the grid menu's "Data Properties..." opens.
    virtual int DataPropertiesPage() const = 0;
    // The crosstab that Data Properties works on as well; null in a list.
    virtual TCrosstab* PropertiesCrosstab() const { return nullptr; }
    // Refresh: the content made again.
    virtual void RefreshView() = 0;
    // The view's records, sorts or definition changed elsewhere (refresh codes).
    virtual void ViewChangedElsewhere() = 0;
    virtual void RecordsChangedElsewhere(int Code) = 0;
    // The program's field layout taken again after a change of the field rules.
    virtual void TakeRulesLayout();
    // The view file's own part read into the window; false when the file is not one.
    virtual bool ReadViewFile(TIniMemo& Ini, const QString& Path) = 0;
    // The grid options the kind adds when the window shows.
    virtual TFDBGridOptions KindGridOptions() const { return {}; }
    // DisplayGrid's steps: the shown table opened (false stops the display), the least
    // width, the height fitted to the rows and the last step.
    virtual bool OpenShownTable() { return true; }
    virtual int LeastWidth() const { return 0; }
    virtual void FitRows(const QRect&, const QWidget*) {}
    virtual void GridDisplayed() {}
    // The crosstab's computation runs (the refresh button stays down through it).
    virtual bool Computing() const { return false; }

    bool RefreshMessage(int Code) override;
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

    void RefreshClick();
    void RefreshDataProperties();
    void ShowDataPropertiesPage(int Page);
    void ApplyUserColumns(TFilterTable* Table);
    void TakeProgramLayout(TFilterTable* Table);
    // Removes an item from its menus (hidden and disabled, and no shared command that shows
    // or enables items by name brings it back), hides an item, and drops a tool button.
    void RemoveItem(TCommandId Id);
    void HideItem(TCommandId Id);
    void RemoveButton(TCommandId Id);

    bool m_filling = false;
    QDateTime m_gridLoadTime;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildBody();
    void ConnectCommands();
    void FormCreate();
    void TitleChanged();
    void OpenReport();
    void OpenChart();
    // Autosized columns on or off: the item and the button follow, the grid is shown again.
    void Autosize(bool On);
    void PrintReport();

    const int m_fileKind;
    const QString m_kindWord;
    const QSize m_size;
    // The commands whose items the kind removed or hid.
    QSet<TCommandId> m_removedCommands;
    QStringList m_defaultColumns;
    bool m_defaultColumnsRead = false;
    bool m_released = false;
};
