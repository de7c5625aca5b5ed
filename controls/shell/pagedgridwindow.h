// The frame of the windows that show a paged list of records: the main window and the list
// and crosstab windows are each one. From the top: a menu bar; a tool bar whose buttons
// that do not fit the window are reached by shift buttons, with the paging row (first set,
// prior set, prior record, next record, next set, last set) that moves the grid; a framed
// title over the grid; a status bar with the list's record set, filter and sort marks and
// its count. The frame answers the Format menu's title, row line and column line commands
// itself, shows the grid's options on their items, keeps the grid's font, options and fit
// to width in the window's layout section, and makes the window's services object. The
// windows fill the menus and the tool bar, add what they show around the grid and answer
// the rest of their commands.
#pragma once

#include "controls/shell/commandactions.h"
#include "controls/shell/commandbuttons.h"
#include "controls/window/zorvform.h"

#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QFrame;
class QMenu;
class QMenuBar;
class QVBoxLayout;
class TButtonPanel;
class TFilterDBGrid;
class TMyAppUtils;
class TRules;
class TSpeedBtn;
class TTitleFrame;
class TVeskStatusPanel;

class TPagedGridWindow : public TZorvForm, public ICommandTarget
{
    Q_OBJECT
public:
    ~TPagedGridWindow() override;

    // ---------------------------------------------------------------- components
    TButtonPanel* ToolPanelWidget = nullptr;
    TTitleFrame* TitlePanel = nullptr;
    TFilterDBGrid* Grid = nullptr;
    TVeskStatusPanel* StatusPanel = nullptr;

    // The tool button of a command; null for one the window has not (or dropped).
    TSpeedBtn* Button(TCommandId Id) const;
    // The menu item of that object name; null when none.
    QAction* Item(const QString& Name) const;
    // The window's services object: the work-request services its datasets work through.
    TMyAppUtils* Services() const { return m_services; }

protected:
    explicit TPagedGridWindow(QWidget* Owner);

    // ---------------------------------------------------------------- the head
    // The window's layout (no margins, no spacing) with a menu bar of that object name on
    // top; the window fills the bar (TMenuBarBuilder on MenuItems()).
    QMenuBar* BuildMenuBar(const QString& Name);
    QVBoxLayout* FrameLayout() const { return m_layout; }
    // Where the menu bar's builder registers the menus and items by name (for Item).
    QHash<QString, QAction*>* MenuItems() { return &m_items; }
    // The command's item added to Menu; with the catalogue's hint, its status tip is the
    // hint's long part (the part the status bar shows).
    QAction* AddListItem(QMenu* Menu, TCommandId Id, TItemHint Hint, bool Checkable = false,
                         const QString& Caption = QString());
    // Format: font, bold font and title; row and column lines, autosized columns, fit to
    // width.
    void AddListFormatItems(QMenu* Format, TItemHint Hint);
    // Tools: crosstab, chart, report and detail report of the list.
    void AddListToolItems(QMenu* Tools, TItemHint Hint);
    // Tools, after a separator: the request and knowledge-base searches, the project tree
    // and the change history.
    void AddSearchToolItems(QMenu* Tools, TItemHint Hint);
    // Data: sort, filter, columns and records of the view.
    void AddListDataItems(QMenu* Data, TItemHint Hint);

    // ---------------------------------------------------------------- the tool bar
    // The buttons of the paging row, the first of them starting a group; the window gives
    // them their clicks (ConnectPagingButtons). The hints count on a row that shows them.
    static QList<TCommandButton> PagingRow();
    // The buttons of the Data items (sort, filter, columns, records), the first of them
    // starting a group.
    static QList<TCommandButton> DataRow();
    // The tool bar ("ToolPanel", a bevel below, shift buttons with their arrows) under the
    // menu bar, with Row on it: the paging buttons but the first and last repeat while held
    // down, and the Size button is a toggle of its own.
    void BuildToolPanel(const QList<TCommandButton>& Row, const TButtonRowLayout& Layout = {});
    // The paging buttons move the grid a set or a record at a time, to its first or last set.
    void ConnectPagingButtons();

    // ---------------------------------------------------------------- the body
    // The framed panel of the title over the grid, in Parent; the window puts it in its
    // layout.
    QFrame* BuildGridFrame(QWidget* Parent);
    // The status bar at the bottom of the window's layout.
    void BuildStatusPanel();
    // The status bar's panels (the record set, sort and filter marks and the record count:
    // the counts need all four) and the tool bar's buttons laid out.
    void SetUpBars();

    // ---------------------------------------------------------------- the grid
    // The grid's font and options from the layout section, shown on the Format items and
    // the Size button, and the fit to width (Fit when the section has none).
    void RestoreGridLayout(const QString& Section, bool Fit);
    // The grid's font and options and the fit to width into the layout section.
    void SaveGridLayout(const QString& Section);
    // Autosized columns on or off: the grid, its item and the Size button.
    void ShowAutosize(bool On);
    // The frame's commands: the title's editor, row lines and column lines; false for any
    // other.
    bool RunFrameCommand(TCommandId Id);
    // The window fits its width to the grid's columns.
    bool m_fitWidth = false;

    // ---------------------------------------------------------------- services
    // The window's own services object, with the program's permissions and these rules,
    // registered for the window's datasets.
    void CreateServices(TRules* Rules);

    TMyAppUtils* m_services = nullptr;

private:
    QVBoxLayout* m_layout = nullptr;
    QHash<QString, QAction*> m_items;
};
