// The class library's grid on Qt: a scrolled rectangle of cells with fixed (frozen) rows
// at the top and fixed columns at the left, a current cell, and row and column scrolling
// in whole cells. Subclasses paint cells in DrawCell and may veto moves in SelectCell.
//
// Coordinates: columns 0..ColCount-1 and rows 0..RowCount-1; the first FixedCols columns
// and FixedRows rows never scroll. TopRow is the first non-fixed row shown, LeftCol the
// first non-fixed column shown. The vertical scroll bar's value is TopRow - FixedRows, the
// horizontal one's LeftCol - FixedCols. Example: RowCount 100, FixedRows 1, 10 rows fit:
// TopRow runs from 1 to 91; Row 50 made current with TopRow 1 scrolls to TopRow 41 (the
// current row becomes the last visible one).
//
// Cell rectangles are in viewport coordinates; a grid line of GridLineWidth follows each
// cell to the right and below (so cell (c, r) of a grid without fixed parts and default
// sizes starts at c * (DefaultColWidth + GridLineWidth)).
#pragma once

#include <QAbstractScrollArea>
#include <QFlags>
#include <QList>
#include <QRect>
#include <functional>

enum TGridOption {
    goFixedVertLine = 0x1, goFixedHorzLine = 0x2, goVertLine = 0x4, goHorzLine = 0x8,
    goRangeSelect = 0x10, goDrawFocusSelected = 0x20, goRowSizing = 0x40, goColSizing = 0x80,
    goRowMoving = 0x100, goColMoving = 0x200, goEditing = 0x400, goTabs = 0x800,
    goRowSelect = 0x1000, goAlwaysShowEditor = 0x2000, goThumbTracking = 0x4000
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// State of a cell being drawn.
enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class QPainter;

class TCustomGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TCustomGrid(QWidget* parent = nullptr);
    ~TCustomGrid() override;

    // --- size of the grid
    int ColCount() const { return m_colWidths.size(); }
    // Grows or shrinks; new columns have DefaultColWidth. The current cell and TopRow/LeftCol
    // are kept inside the grid.
    void SetColCount(int count);
    int RowCount() const { return m_rowHeights.size(); }
    void SetRowCount(int count);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);

    // Sets every column to the width (as the class library does).
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    // Columns from `from` on take their width from width(col) when something first needs
    // it (painting, scrolling, ColWidths), not now: a wide list works out only the columns
    // it shows. width gives the same answer whenever it is asked and never a negative one.
    // SetColWidths, SetDefaultColWidth, SetColCount (for removed columns) or a next call
    // replace it; ResolveColWidths asks it for every column left.
    void SetColWidthsLater(int from, std::function<int(int col)> width);
    void ResolveColWidths();
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int width);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);
    void SetScrollBars(TScrollStyle style);
    // Default colours: the background of normal cells and of fixed cells ($00BBGGRR values).
    int Color() const { return m_color; }
    void SetColor(int color);
    int FixedColor() const { return m_fixedColor; }
    void SetFixedColor(int color);
    // When true (default) cells are filled and their text drawn before OnDrawCell runs.
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool value) { m_defaultDrawing = value; }

    // --- current cell and scrolling
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    // Moves the current cell through SelectCell; a vetoed move changes nothing. The cell
    // is scrolled into view.
    void SetCol(int col);
    void SetRow(int row);
    // Moves to (col, row) in one step; true when the move happened (or nothing to move).
    bool FocusCell(int col, int row);
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    int LeftCol() const { return m_leftCol; }
    void SetLeftCol(int col);
    // Number of non-fixed columns/rows shown completely (at least 1 when any exist).
    int VisibleColCount() const;
    int VisibleRowCount() const;
    // Largest TopRow / LeftCol that still fills the view.
    int MaxTopRow() const;
    int MaxLeftCol() const;

    // --- geometry
    // The cell's rectangle in viewport coordinates; empty when it is not shown.
    QRect CellRect(int col, int row) const;
    // The cell at a viewport point; false (and -1, -1) outside every cell.
    bool MouseToCell(const QPoint& pos, int& col, int& row) const;
    // The cell under a viewport point as (col, row); (-1, -1) outside every cell.
    QPoint MouseCoord(const QPoint& pos) const;
    // Repaint one cell, one row, or the whole grid.
    void InvalidateCell(int col, int row);
    void InvalidateRow(int row);
    void InvalidateGrid();
    // Total width/height of all columns/rows with grid lines (what the grid needs to show
    // everything without scrolling).
    int GridWidth() const;
    int GridHeight() const;

    // --- events
    std::function<void(TCustomGrid* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(TCustomGrid* Sender, int ACol, int ARow, const QRect& Rect, TGridDrawState State,
                       QPainter& Canvas)> OnDrawCell;
    std::function<void(TCustomGrid* Sender)> OnTopLeftChanged;

signals:
    // Emitted first thing in the destructor, while the children still exist: controls
    // lent to the grid go back to their owners then.
    void Destroying();

protected:
    // May the current cell move to (col, row)? Default: OnSelectCell's answer.
    virtual bool SelectCell(int col, int row);
    // Paints one cell; the cell was already filled when DefaultDrawing (fixed cells raised
    // in FixedColor, highlighted ones in the highlight colour, others in Color) and is
    // clipped to rect. Default: OnDrawCell.
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
    // After TopRow or LeftCol changed. Default: OnTopLeftChanged.
    virtual void TopLeftChanged();
    // After the current cell changed (from code, keys or mouse).
    virtual void CurrentCellChanged() {}
    // Whether a cell counts as selected (drawn highlighted): the current cell, or its whole
    // row with goRowSelect.
    virtual bool IsCellSelected(int col, int row) const;

    // The default fill of a cell, and whether a state is drawn highlighted (selected, and
    // not the focused cell unless goDrawFocusSelected or goRowSelect).
    void FillCell(QPainter& painter, const QRect& rect, TGridDrawState state);
    bool IsHighlighted(TGridDrawState state) const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize sizeHint() const override;

    // Re-reads the scroll bar ranges and positions from the grid.
    void UpdateScrollBars();

private:
    void ClampCurrent();
    void MakeVisible(int col, int row);
    int FixedWidth() const;
    int FixedHeight() const;
    // The width of column c (asking for it when it was left for later).
    int ColW(int c) const
    {
        if (m_laterCols > 0 && m_colLater[c])
            ResolveColWidth(c);
        return m_colWidths[c];
    }
    void ResolveColWidth(int c) const;

    mutable QList<int> m_colWidths;
    // Columns whose width m_colWidthLater gives when first needed, and how many.
    mutable QList<bool> m_colLater;
    mutable int m_laterCols = 0;
    std::function<int(int)> m_colWidthLater;
    // How many columns are narrower than nothing; with none, the columns only ever move
    // further right, and CellRect stops at the right edge.
    mutable int m_negativeColWidths = 0;
    QList<int> m_rowHeights;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    TGridOptions m_options = TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine
                                          | goRangeSelect);
    TScrollStyle m_scrollBars = ssBoth;
    int m_color;
    int m_fixedColor;
    bool m_defaultDrawing = true;
    int m_col = 1;
    int m_row = 1;
    int m_topRow = 1;
    int m_leftCol = 1;
    bool m_syncingScroll = false;
};
