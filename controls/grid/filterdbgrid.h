// The paged list grid: shows a TFilterTable one screen page at a time. It never holds the
// whole view: each page is read from the table into a plain string grid through the
// table's own navigation and position bookmarks, and a separate scroll bar stands for the
// whole view (its thumb is an estimate, see FillPage). Above the cells a row of header
// buttons sorts the view by a click (Shift adds a further sort key on a sorted view).
//
// Example: on a view of 100 records with 10 rows per page, FirstPage shows records 1-10,
// NextPage 10-19 (pages overlap by one record), PriorPage 1-10 again, and LastPage
// records 92-100 in rows 0-8 with row 9 left empty.
//
// Rows carry a mark word (discussion, overdue and flag bits, inactive level in bits
// 12-15); rows with a mark bit are painted in AttentionColor with maroon text.
#pragma once

#include "platform/db/field.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/celltext.h"
#include "platform/ui/colors.h"

#include <QFrame>
#include <QMenu>
#include <QFlags>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "controls/grid/stringgrid.h"

class QScrollBar;
class QLabel;
class TDataSet;
class TDataSource;
class TFilterTable;
class TRegIniFile;
class TImageList;
class TSpeedBtn;
class TWin97Button;
class TFilterDBGrid;
struct TFilterBookMarkRec;

enum TFDBGridOption {
    gridColLines = 0x1,
    gridRowLines = 0x2,
    gridFixedCol = 0x4,
    gridButtonsActive = 0x8,
    gridMoveTableOnSelect = 0x10,
    RowSelect = 0x20,
    GridUseMarker = 0x40
};
Q_DECLARE_FLAGS(TFDBGridOptions, TFDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFDBGridOptions)

// Bits of a row's mark word.
enum TRowMarkBits { rmDiscuss = 0x1, rmOverdue = 0x2, rmFlag = 0x4, rmInactiveShift = 12, rmInactiveMask = 0xF000 };

// The string grid inside the list grid: hands every cell to the owner's painter.
class TMyStringGrid : public TStringGrid
{
    Q_OBJECT
public:
    explicit TMyStringGrid(TFilterDBGrid* owner, QWidget* parent);
    // Re-reads the scroll ranges once the grid is shown (a hidden grid's viewport is stale).
    void SyncScrollBars() { UpdateScrollBars(); }

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void TopLeftChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFilterDBGrid* m_owner;
};

using TGridMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using THeaderMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                             int X, int Y, TField* fld)>;
using TGridNotifyEvent = std::function<void(QObject* Sender)>;

class TFilterDBGrid : public QFrame
{
    Q_OBJECT
public:
    explicit TFilterDBGrid(QWidget* owner = nullptr);
    ~TFilterDBGrid() override;

    // ------------------------------------------------------------ remembered bounds
    // The setters move or size the control and remember the value; the getters return
    // the remembered value, not the live bounds (an aligned grid keeps reporting them).
    int Left() const { return m_left; }
    void SetLeft(int v);
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    void SetWidth(int v);
    int Height() const { return m_height; }
    void SetHeight(int v);
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);

    // ------------------------------------------------------------ properties
    TDataSource* Datasource() const { return m_dataSource; }
    void SetDatasource(TDataSource* source);
    TFDBGridOptions Options() const { return m_options; }
    void SetOptions(TFDBGridOptions options);

    QString OverDueFieldName, FlagFieldName, DiscussFieldName, InactiveFieldName;
    bool AutoRefresh = true;
    bool BlockRefresh = false;
    bool SqueezeColumns() const { return m_squeezeColumns; }
    void SetSqueezeColumns(bool value);
    bool SqueezeFirstColumn = false;
    int FloatDigits = 3;
    int FloatPrecision = 1;
    TColor AttentionColor = 0xAAFFFF;
    void SetMinimumHeaderHeight(int value);
    QString HeaderButtonHint;
    // Kept for the owning window; the grid does not read it.
    QString SortByString;
    // Glyph for the header of a filtered column (not owned).
    QPointer<QLabel> FilterImage;
    QPointer<TImageList> DiscussImageList, ClockImageList, FlagImageList, RecMarkImageList, CheckImageList;
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu);
    // Set by the lookup administration window while it shows the shared lookups table.
    bool KeyInFirstColumn = false;

    TGridNotifyEvent OnRowChanged, OnClick, OnDblClick, BeforeDisplay, BeforeScan, AfterScan;
    TGridMouseEvent OnMouseDown, OnMouseUp, OnMouseMove;
    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;
    std::function<void(QObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    THeaderMouseEvent OnHeaderMouseDown;

    // The grid's font; the string grid, the header and the row height follow it.
    void SetGridFont(const QFont& font);
    // The font a new grid starts with.
    static QFont DefaultGridFont();

    // ------------------------------------------------------------ page operations
    void RefreshPage();
    void FirstPage();
    void LastPage();
    void NextPage();
    void PriorPage();
    void ScrollUp();
    void ScrollDown();
    void ApplySortAndFilter();
    void ShowCurrentRecord();
    void FreeBookmarks();
    void ClearGrid();
    QString GetCellText(int col, int row) const;
    int ColCount() const;
    int CurrentCol() const;
    int CurrentRow() const;
    void SetCurrentRow(int row);
    int GridWidth() const;
    int GetFullHeight();
    void SetFocus();
    int RowsPerPage();
    // The scroll bar's codes (QAbstractSlider actions, and a released thumb at Position).
    void ScrollBarAction(int action);
    void ScrollBarReleased(int position);

    // ------------------------------------------------------------ columns and header
    // Adds an image-column header button for the field (raises the dataset's
    // field-not-found error for an unknown name); null when scrolled right without a
    // fixed column. Called from BeforeDisplay.
    TSpeedBtn* AddImageColumnButton(QLabel* image, const QString& fieldName);
    void RefreshColumns();
    void ResetColumnWidths();
    void IniSave(TRegIniFile* file, const QString& section);
    void IniOpen(TRegIniFile* file, const QString& section);

    // ------------------------------------------------------------ read-only state
    int FilledRows() const { return m_filledRows; }
    QScrollBar* VertScrollBar() const { return m_scrollBar; }
    TMyStringGrid* StringGrid() const { return m_grid; }
    QFrame* HeaderPanel() const { return m_headerPanel; }
    // Every header button, in order. The header makes buttons only for the columns in view
    // (and keeps those it made): the ones right of its edge are made now.
    QList<TSpeedBtn*> HeaderButtons();
    TField* HeaderButtonField(TSpeedBtn* button) const;
    int RowMark(int row) const { return row >= 0 && row < int(m_rowMarks.size()) ? m_rowMarks[size_t(row)] : 0; }
    QString RowKey(int row) const { return row >= 0 && row < m_rowKeys.size() ? m_rowKeys[row] : QString(); }
    QString SelectedKey() const { return m_selectedKey; }
    // The cell text of a field as the rows show it.
    QString FormatFieldText(TField* field) const;
    // Paints one cell of the string grid (called by it for every cell).
    void DrawGridCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TMyStringGrid;
    TDataSet* DataSet() const;
    TFilterTable* Table() const;
    void FillPage();
    // The scroll bar's range once the records are counted (see m_countAfterPaint).
    void FinishCount();
    void FillRow(int row, TDataSet* source);
    // Looks up, once before rows are filled from the source, the mark fields and each
    // shown column's source field and kind.
    void BindRowSource(TDataSet* source);
    QString FormatFieldText(TField* field, TFieldType kind, bool timeDate) const;
    void LayoutMarkImages();
    void GoPage(int pages, int offset);
    void ScrollOneRecord(bool down);
    // One record down or up with the table's controls disabled; up answers false when the
    // page must be read again instead.
    void ScrollOneDown(TFilterTable* t);
    bool ScrollOneUp(TFilterTable* t);
    void ShiftAfterScroll();
    void ShowRecordByKey(const QString& key);
    // The first-column text of the table's current record, as its row shows it.
    QString CurrentRowText();
    void MoveTableToRow();
    void SelectRowByKey();
    int EstimatePosition();
    QString GetRowKeyText(TDataSet* source);
    // RowKinds: the row fill's columns were bound just before (BindRowSource), so a column
    // of the same field takes its kind from there instead of the schema.
    // The first column's width is set at once; the others, with the grid scrolled to its
    // first columns, when the grid first needs them (ColumnWidth).
    void ComputeColumnWidths(bool RowKinds = false);
    int ColumnWidth(int col);
    // The widest text of the column's first Count unmeasured texts and its earlier ones.
    int MeasureTexts(int col, size_t count);
    // Measures every unmeasured text (the grid's widths still left for later first).
    void MeasureAllTexts();
    void BuildHeaderButtons();
    // Lays out the column buttons from m_headerNextCol on, making a button only for a
    // column that starts left of Limit; answers the index after the last button laid out,
    // or -1 when a button could not be built.
    int AddColumnButtons(int limit);
    // The header's right edge in the grid's width, for AddColumnButtons.
    int HeaderLimit() const;
    TSpeedBtn* AddColumnButton(int index, int width, QLabel* image, TField* field);
    void HeaderButtonClick(TWin97Button* button);
    void HeaderMouseDown(TSpeedBtn* button, QMouseEvent* event);
    void GridMouse(QMouseEvent* event, bool down);
    void LeftColChanged();
    void FontChanged();
    void LayoutChildren();
    void BeginBusy();
    void EndBusy();
    void UpdateScrollBar();
    void ApplyGridOptions();

    // children
    QWidget* m_scrollColumn = nullptr;
    QWidget* m_corner = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QWidget* m_gridArea = nullptr;
    QFrame* m_headerPanel = nullptr;
    TMyStringGrid* m_grid = nullptr;
    std::vector<QPointer<TSpeedBtn>> m_buttons;
    std::vector<TField*> m_buttonFields;
    // The next column whose button is not laid out (-1: all are), and the left column the
    // header was laid out for.
    int m_headerNextCol = -1;
    int m_headerLeftCol = 0;

    QPointer<TDataSource> m_dataSource;
    QPointer<QMenu> m_popupMenu;
    TFDBGridOptions m_options = TFDBGridOptions(gridColLines | gridRowLines | gridFixedCol | RowSelect);
    bool m_squeezeColumns = false;
    int m_minimumHeaderHeight = 0;
    int m_left = 0, m_top = 0, m_width = 200, m_height = 200;
    TAlign m_align = alNone;

    std::unique_ptr<TFilterBookMarkRec> m_topMark, m_endMark;
    int m_scrollPosition = 0;
    int m_lastScrollPosition = 0;
    QString m_selectedKey;
    std::vector<int> m_rowMarks;
    QStringList m_rowKeys;
    QList<TAlignment> m_columnAlignments;
    // The widest cell text of each of the first 201 columns since the widths were reset,
    // plus 6: m_widthCache holds what is measured, m_unmeasured the texts the rows put in
    // since (in m_unmeasuredFont), measured when a column's width is first needed. The
    // first column is measured as its rows fill (its width is laid out at once).
    std::vector<int> m_widthCache = std::vector<int>(201, 0);
    std::vector<std::vector<QString>> m_unmeasured = std::vector<std::vector<QString>>(201);
    QFont m_unmeasuredFont;
    // What a column's width is made of when ComputeColumnWidths leaves it for later: the
    // least width its display width asks for, its caption, and how many of its unmeasured
    // texts were there (the ones added after belong to a later width). Keep >= 0: a column
    // without a field, keeping the width it had.
    struct TWidthRecipe
    {
        int least = 0;
        QString caption;
        size_t texts = 0;
        int keep = -1;
    };
    std::vector<TWidthRecipe> m_widthRecipes;
    // The caption font, filter glyph width and squeezing the recipes were made with.
    QFont m_recipeFont;
    int m_recipeFilterWidth = 0;
    bool m_recipeSqueeze = false;
    int m_firstColumnWidth = 0;
    int m_imageColumnCount = 0;
    int m_imageColumnsWidth = 0;
    int m_filledRows = 0;
    // The first page of a new data source is filled from its first record without
    // counting its records first: the count only sizes the scroll bar, and is taken once
    // the page has been painted (m_countAfterPaint).
    bool m_bindFill = false;
    // The page is filled again for a new size (see m_countAfterPaint).
    bool m_resizeFill = false;
    bool m_countAfterPaint = false;
    bool m_sqlAtBind = false;
    bool m_sortedView = false;
    bool m_resizeGuard = false;
    int m_busyCount = 0;
    int m_savedCursor = 0;
    int m_lastLeftCol = -1;
    int m_lastCurrentRow = -1;
    bool m_shiftClick = false;
    QPointer<TSpeedBtn> m_clickedButton;
    bool m_destroying = false;

    // mark fields and image positions of the row fill
    TField* m_discussField = nullptr;
    TField* m_overdueField = nullptr;
    TField* m_flagField = nullptr;
    TField* m_inactiveField = nullptr;
    QPoint m_discussPos, m_clockPos, m_flagPos, m_recMarkPos, m_checkPos;
    // the shown columns of the row fill, in column order
    struct TRowColumn
    {
        TField* field = nullptr;
        TFieldType kind = ftUnknown;
        bool timeDate = false;
    };
    std::vector<TRowColumn> m_rowColumns;

    // Shaped cell texts: measured by the row fill and drawn again by the painting (plain
    // and struck-out rows), and the header captions measured for the widths.
    TCellTextCache m_cellText, m_struckText, m_measuredCaptions;
};
