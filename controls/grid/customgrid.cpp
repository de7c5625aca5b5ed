/*
 * Draws and scrolls a grid of cells whose fixed columns and rows stay at the left and top while
 * the rest starts at m_leftCol and m_topRow. Setters store a value, let UpdateScrollBars bring the
 * top-left cell and the bars into range, and repaint; moving a bar comes back through
 * scrollContentsBy. CellRect, MouseToCell and paintEvent each add up sizes and line widths in the
 * same way and have to stay in step. The current cell changes through FocusCell, which asks
 * SelectCell first, or is clamped without asking when the counts change. Column widths may be left
 * pending and are fetched from a function when first needed.
 */
#include "controls/grid/customgrid.h"

#include "platform/ui/cachedscrollbar.h"
#include "platform/ui/colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

namespace {
// The line width along an axis: a grid line follows every cell when any of the two line
// options of that axis is set, none otherwise (the class library's rule).
int LineWidth(TGridOptions options, TGridOptions axisOptions, int width)
{
    return (options & axisOptions) ? width : 0;
}
} // namespace

TCustomGrid::TCustomGrid(QWidget* parent)
    : QAbstractScrollArea(parent), m_color(clWindow), m_fixedColor(clBtnFace)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // m_colLater runs parallel to m_colWidths and marks the columns whose width is still pending.
    // m_laterCols counts those marks and m_negativeColWidths the stored widths below zero; every
    // change of a width has to keep both counts right.
    m_colWidths = QList<int>(5, m_defaultColWidth);
    m_colLater = QList<bool>(5, false);
    m_negativeColWidths = m_defaultColWidth < 0 ? 5 : 0;
    m_rowHeights = QList<int>(5, m_defaultRowHeight);
    setVerticalScrollBar(new TCachedScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new TCachedScrollBar(Qt::Horizontal, this));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    viewport()->setAutoFillBackground(false);
    // paintEvent covers the whole viewport: nothing below it needs painting first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    UpdateScrollBars();
}

TCustomGrid::~TCustomGrid()
{
    // Emitted while this class's members still exist, though the parts of any derived class are
    // already gone.
    emit Destroying();
}

void TCustomGrid::SetColCount(int count)
{
    count = std::max(count, 0);
    if (count == ColCount())
        return;
    m_colWidths.resize(count, m_defaultColWidth);
    m_colLater.resize(count, false);
    // Shrinking may have cut off pending or negative columns, so both counts are taken anew. Added
    // columns start with the default width and are not pending.
    m_laterCols = int(m_colLater.count(true));
    m_negativeColWidths = int(std::count_if(m_colWidths.cbegin(), m_colWidths.cend(), [](int w) { return w < 0; }));
    if (m_fixedCols > count)
        m_fixedCols = count;
    ClampCurrent();
}

void TCustomGrid::SetRowCount(int count)
{
    count = std::max(count, 0);
    if (count == RowCount())
        return;
    m_rowHeights.resize(count, m_defaultRowHeight);
    if (m_fixedRows > count)
        m_fixedRows = count;
    ClampCurrent();
}

void TCustomGrid::SetFixedCols(int count)
{
    m_fixedCols = std::clamp(count, 0, ColCount());
    // More fixed columns can swallow the current cell or the left column; ClampCurrent moves both
    // out of the fixed part.
    ClampCurrent();
}

void TCustomGrid::SetFixedRows(int count)
{
    m_fixedRows = std::clamp(count, 0, RowCount());
    ClampCurrent();
}

void TCustomGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    std::fill(m_colWidths.begin(), m_colWidths.end(), width);
    // The new default replaces pending widths as well, so the width function is no longer asked
    // for these columns.
    std::fill(m_colLater.begin(), m_colLater.end(), false);
    m_laterCols = 0;
    m_negativeColWidths = width < 0 ? int(m_colWidths.size()) : 0;
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), height);
    UpdateScrollBars();
    viewport()->update();
}

int TCustomGrid::ColWidths(int col) const
{
    return col >= 0 && col < ColCount() ? ColW(col) : m_defaultColWidth;
}

void TCustomGrid::ResolveColWidth(int c) const
{
    // Expects a pending column, or m_laterCols would go wrong. The mark is taken off before the
    // function runs, so the column no longer counts as pending if the function itself reads the
    // grid.
    m_colLater[c] = false;
    --m_laterCols;
    m_colWidths[c] = m_colWidthLater(c);
    // A pending column is stored as 0 and so was not counted as negative; the count can only grow
    // here.
    m_negativeColWidths += m_colWidths[c] < 0;
}

void TCustomGrid::SetColWidthsLater(int from, std::function<int(int)> width)
{
    // The columns before From keep what the last function gives them.
    from = std::clamp(from, 0, int(ColCount()));
    // Asking for a width fetches it, so the return value is not needed. This must happen before
    // the function is replaced below, and it ends early once nothing is pending.
    for (int c = 0; m_laterCols > 0 && c < from; ++c)
        ColW(c);
    m_colWidthLater = std::move(width);
    for (int c = from; c < ColCount(); ++c) {
        // Columns already pending just pass to the new function. With 10 columns, none pending and
        // from 4, columns 0 to 3 keep their widths and m_laterCols becomes 6.
        if (m_colLater[c])
            continue;
        m_negativeColWidths -= m_colWidths[c] < 0;
        m_colWidths[c] = 0;
        m_colLater[c] = true;
        ++m_laterCols;
    }
    // This already asks for some widths, as MaxLeftCol sums from the last column backwards. The
    // function must therefore be ready to answer before this call returns.
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::ResolveColWidths()
{
    for (int c = 0; m_laterCols > 0 && c < ColCount(); ++c)
        ColW(c);
}

void TCustomGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    // A pending column holds 0 as a placeholder, so the comparison with the old width is skipped;
    // setting 0 would otherwise leave it pending.
    if (m_colLater[col]) {
        m_colLater[col] = false;
        --m_laterCols;
    } else if (m_colWidths[col] == width) {
        return;
    }
    // Changes the count by the difference: 50 to -1 adds one, -1 to 50 takes one off, and -1 to -2
    // leaves it.
    m_negativeColWidths += (width < 0) - (m_colWidths[col] < 0);
    m_colWidths[col] = width;
    UpdateScrollBars();
    viewport()->update();
}

int TCustomGrid::RowHeights(int row) const
{
    return row >= 0 && row < RowCount() ? m_rowHeights[row] : m_defaultRowHeight;
}

void TCustomGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= RowCount() || m_rowHeights[row] == height)
        return;
    m_rowHeights[row] = height;
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetGridLineWidth(int width)
{
    if (width == m_gridLineWidth)
        return;
    m_gridLineWidth = width;
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetOptions(TGridOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::SetScrollBars(TScrollStyle style)
{
    m_scrollBars = style;
    setHorizontalScrollBarPolicy(style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(style == ssVertical || style == ssBoth ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

void TCustomGrid::SetColor(int color)
{
    m_color = color;
    viewport()->update();
}

void TCustomGrid::SetFixedColor(int color)
{
    m_fixedColor = color;
    viewport()->update();
}

void TCustomGrid::SetCol(int col)
{
    FocusCell(col, m_row);
}

void TCustomGrid::SetRow(int row)
{
    FocusCell(m_col, row);
}

bool TCustomGrid::FocusCell(int col, int row)
{
    // The inner max keeps the upper bound from falling below the lower one when there are no cells
    // beyond the fixed ones.
    col = std::clamp(col, m_fixedCols, std::max(m_fixedCols, ColCount() - 1));
    row = std::clamp(row, m_fixedRows, std::max(m_fixedRows, RowCount() - 1));
    if (col == m_col && row == m_row) {
        // Choosing the current cell again still scrolls it into view, but neither SelectCell nor
        // CurrentCellChanged is called.
        MakeVisible(col, row);
        return true;
    }
    // Asked before anything is changed, so a refusal leaves the cell and the scroll position
    // alone.
    if (!SelectCell(col, row))
        return false;
    m_col = col;
    m_row = row;
    MakeVisible(col, row);
    viewport()->update();
    CurrentCellChanged();
    return true;
}

void TCustomGrid::SetTopRow(int row)
{
    // The limit is the row from which the last rows just fill the view, so no empty space is
    // scrolled in below them.
    row = std::clamp(row, m_fixedRows, std::max(m_fixedRows, MaxTopRow()));
    if (row == m_topRow)
        return;
    m_topRow = row;
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

void TCustomGrid::SetLeftCol(int col)
{
    col = std::clamp(col, m_fixedCols, std::max(m_fixedCols, MaxLeftCol()));
    if (col == m_leftCol)
        return;
    m_leftCol = col;
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

int TCustomGrid::FixedWidth() const
{
    const int lw = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    int w = 0;
    for (int c = 0; c < m_fixedCols; ++c)
        w += ColW(c) + lw;
    return w;
}

int TCustomGrid::FixedHeight() const
{
    const int lw = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    int h = 0;
    for (int r = 0; r < m_fixedRows; ++r)
        h += m_rowHeights[r] + lw;
    return h;
}

int TCustomGrid::VisibleColCount() const
{
    const int lw = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    int x = FixedWidth();
    int n = 0;
    for (int c = m_leftCol; c < ColCount(); ++c) {
        // Counts columns that fit entirely; the line after the last one may be cut off. With a
        // width of 200, 20 taken by fixed columns, columns of 64 and lines of 1, the columns end
        // at 84, 149 and 214, which gives 2.
        if (x + ColW(c) > viewport()->width())
            break;
        x += ColW(c) + lw;
        ++n;
    }
    // At least 1 while there are scrollable columns, even if the first is wider than the view, so
    // that paging still advances.
    return ColCount() > m_fixedCols ? std::max(n, 1) : 0;
}

int TCustomGrid::VisibleRowCount() const
{
    const int lw = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    int y = FixedHeight();
    int n = 0;
    for (int r = m_topRow; r < RowCount(); ++r) {
        if (y + m_rowHeights[r] > viewport()->height())
            break;
        y += m_rowHeights[r] + lw;
        ++n;
    }
    return RowCount() > m_fixedRows ? std::max(n, 1) : 0;
}

int TCustomGrid::MaxTopRow() const
{
    const int lw = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    int space = viewport()->height() - FixedHeight();
    int n = 0;
    // Fills the view from the last row upwards. With a height of 100, no fixed rows and 10 rows of
    // 24 with lines of 1, four rows fit and the result is 6. If all rows fit, it is the first
    // scrollable row.
    for (int r = RowCount() - 1; r >= m_fixedRows; --r) {
        if (m_rowHeights[r] > space)
            break;
        space -= m_rowHeights[r] + lw;
        ++n;
    }
    return std::max(m_fixedRows, RowCount() - std::max(n, 1));
}

int TCustomGrid::MaxLeftCol() const
{
    const int lw = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    int space = viewport()->width() - FixedWidth();
    int n = 0;
    for (int c = ColCount() - 1; c >= m_fixedCols; --c) {
        if (ColW(c) > space)
            break;
        space -= ColW(c) + lw;
        ++n;
    }
    return std::max(m_fixedCols, ColCount() - std::max(n, 1));
}

QRect TCustomGrid::CellRect(int col, int row) const
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return QRect();
    // Cells scrolled away lie between the fixed part and the top-left cell and have no place on
    // screen.
    if ((col >= m_fixedCols && col < m_leftCol) || (row >= m_fixedRows && row < m_topRow))
        return QRect();
    const int lwx = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    const int lwy = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    // Past the right edge a cell has no rectangle; when no column can move the next ones
    // back to the left, the sum stops there.
    const int right = m_negativeColWidths == 0 && lwx >= 0 ? viewport()->width() : std::numeric_limits<int>::max();
    int x = 0;
    if (col < m_fixedCols) {
        for (int c = 0; c < col && x < right; ++c)
            x += ColW(c) + lwx;
    } else {
        // Scrollable columns start after the fixed ones, counted from m_leftCol. With one fixed
        // column of 20, lines of 1, m_leftCol 3 and widths of 64, column 4 starts at 21 + 65 = 86.
        x = FixedWidth();
        for (int c = m_leftCol; c < col && x < right; ++c)
            x += ColW(c) + lwx;
    }
    if (x >= right)
        return QRect();
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r)
            y += m_rowHeights[r] + lwy;
    } else {
        y = FixedHeight();
        for (int r = m_topRow; r < row; ++r)
            y += m_rowHeights[r] + lwy;
    }
    // The horizontal test is repeated because the earlier one has no real limit when negative
    // widths are present.
    if (x >= viewport()->width() || y >= viewport()->height())
        return QRect();
    return QRect(x, y, ColW(col), m_rowHeights[row]);
}

bool TCustomGrid::MouseToCell(const QPoint& pos, int& col, int& row) const
{
    // Both stay -1 unless a column and a row are found, so a point outside the cells does not give
    // half a result.
    col = row = -1;
    const int lwx = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    const int lwy = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    // Walks the fixed cells and then those from the first scrolled one, as CellRect does. The line
    // after a cell belongs to that cell: with a width of 64 and a line of 1, position 64 is still
    // the first cell and 65 the next.
    auto find = [](int p, int fixedCount, int first, int count, const auto& size, int lw) {
        int x = 0;
        for (int i = 0; i < fixedCount; ++i) {
            if (p < x + size(i) + lw)
                return i;
            x += size(i) + lw;
        }
        for (int i = first; i < count; ++i) {
            if (p < x + size(i) + lw)
                return i;
            x += size(i) + lw;
        }
        return -1;
    };
    if (pos.x() < 0 || pos.y() < 0)
        return false;
    const int c = find(pos.x(), m_fixedCols, m_leftCol, ColCount(), [this](int i) { return ColW(i); }, lwx);
    const int r = find(pos.y(), m_fixedRows, m_topRow, RowCount(), [this](int i) { return m_rowHeights[i]; }, lwy);
    if (c < 0 || r < 0)
        return false;
    col = c;
    row = r;
    return true;
}

QPoint TCustomGrid::MouseCoord(const QPoint& pos) const
{
    int col, row;
    // MouseToCell sets both values even when it fails, so a miss comes back as (-1, -1).
    MouseToCell(pos, col, row);
    return QPoint(col, row);
}

void TCustomGrid::InvalidateCell(int col, int row)
{
    const QRect r = CellRect(col, row);
    // A cell that is scrolled away or beyond the view has an empty rectangle and needs no repaint.
    if (!r.isEmpty())
        viewport()->update(r);
}

void TCustomGrid::InvalidateRow(int row)
{
    for (int c = 0; c < ColCount(); ++c)
        InvalidateCell(c, row);
}

void TCustomGrid::InvalidateGrid()
{
    viewport()->update();
}

int TCustomGrid::GridWidth() const
{
    const int lw = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    int w = 0;
    // Visits every column and so fetches all pending widths; sizeHint does the same through this
    // method.
    for (int c = 0; c < ColCount(); ++c)
        w += ColW(c) + lw;
    return w;
}

int TCustomGrid::GridHeight() const
{
    const int lw = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    int h = 0;
    for (int r : m_rowHeights)
        h += r + lw;
    return h;
}

bool TCustomGrid::SelectCell(int col, int row)
{
    // Selection is allowed unless the handler clears the flag.
    bool can = true;
    if (OnSelectCell)
        OnSelectCell(this, col, row, can);
    return can;
}

bool TCustomGrid::IsCellSelected(int col, int row) const
{
    if (row != m_row)
        return false;
    // With goRowSelect the whole current row counts as selected, apart from its fixed columns.
    return col == m_col || ((m_options & goRowSelect) && col >= m_fixedCols);
}

void TCustomGrid::FillCell(QPainter& painter, const QRect& rect, TGridDrawState state)
{
    const QPalette& pal = palette();
    if (state & gdFixed) {
        painter.fillRect(rect, ColorToQColor(m_fixedColor, pal));
        qDrawShadePanel(&painter, rect, pal, false, 1);
    } else if (IsHighlighted(state)) {
        painter.fillRect(rect, pal.color(QPalette::Highlight));
    } else {
        painter.fillRect(rect, ColorToQColor(m_color, pal));
    }
}

bool TCustomGrid::IsHighlighted(TGridDrawState state) const
{
    // gdFocused marks the current cell whether or not the grid has the keyboard focus. That cell
    // is highlighted only with goDrawFocusSelected or goRowSelect; a selected cell that is not the
    // current one is highlighted in any case.
    return (state & gdSelected) && (!(state & gdFocused) || (m_options & (goDrawFocusSelected | goRowSelect)));
}

void TCustomGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    if (OnDrawCell)
        OnDrawCell(this, col, row, rect, state, painter);
}

void TCustomGrid::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TCustomGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    // The background shows through the grid lines and below/right of the last cells.
    painter.fillRect(viewport()->rect(), ColorToQColor(m_color, pal));
    const QColor lineColor = ColorToQColor(clSilver);
    const QColor fixedLineColor = ColorToQColor(clBtnShadow, pal);
    const int lwx = LineWidth(m_options, goFixedVertLine | goVertLine, m_gridLineWidth);
    const int lwy = LineWidth(m_options, goFixedHorzLine | goHorzLine, m_gridLineWidth);
    const int width = viewport()->width();
    const int height = viewport()->height();
    auto rowsShown = [&] {
        QList<int> rows;
        for (int r = 0; r < m_fixedRows; ++r)
            rows.append(r);
        for (int r = m_topRow; r < RowCount(); ++r)
            rows.append(r);
        return rows;
    }();
    QList<int> colsShown;
    for (int c = 0; c < m_fixedCols; ++c)
        colsShown.append(c);
    for (int c = m_leftCol; c < ColCount(); ++c)
        colsShown.append(c);
    // Where each shown column and row starts (as CellRect places them), summed once for the
    // paint instead of once per cell: a wide list has many columns beyond the right edge.
    // Summing stops past the right edge (with no negative widths nothing comes back into
    // view), so columns left for later beyond it are not asked for.
    auto starts = [](const QList<int>& shown, const auto& size, int lw, int edge) {
        QList<int> at;
        at.reserve(shown.size());
        int pos = 0;
        for (int i : shown) {
            at.append(pos);
            // Once past the edge the position stands still, so the remaining entries repeat it and
            // are skipped when painting. With a width of 200, columns of 64 and lines of 1, the
            // starts are 0, 65, 130, 195, 260, 260 and so on.
            if (pos < edge)
                pos += size(i) + lw;
        }
        return at;
    };
    const int colEdge = m_negativeColWidths == 0 && lwx >= 0 ? width : std::numeric_limits<int>::max();
    const QList<int> colStarts = starts(colsShown, [this](int i) { return ColW(i); }, lwx, colEdge);
    const QList<int> rowStarts = starts(rowsShown, [this](int i) { return m_rowHeights[i]; }, lwy,
                                        std::numeric_limits<int>::max());
    for (qsizetype ri = 0; ri < rowsShown.size(); ++ri) {
        const int r = rowsShown[ri];
        // Goes on to the next row instead of stopping: row heights are not checked for negative
        // values, and one could bring a later row back into view.
        if (rowStarts[ri] >= height)
            continue;
        for (qsizetype ci = 0; ci < colsShown.size(); ++ci) {
            const int c = colsShown[ci];
            if (colStarts[ci] >= width)
                continue;
            const QRect rect(colStarts[ci], rowStarts[ri], ColW(c), m_rowHeights[r]);
            // A column or row without size draws neither cell nor lines, though its line width
            // still counts in the start of the next one.
            if (rect.isEmpty())
                continue;
            if (rect.top() >= height)
                break;
            // The lines right of and below the cell are included, so a region that touches just a
            // line still repaints it.
            if (!event->region().intersects(rect.adjusted(0, 0, lwx, lwy)))
                continue;
            const bool fixed = c < m_fixedCols || r < m_fixedRows;
            // Room for the line is reserved when either option of the axis is set, but it is
            // coloured only when the option for this kind of cell is. Otherwise the background
            // shows there.
            if (lwx > 0 && ((fixed && (m_options & goFixedVertLine)) || (!fixed && (m_options & goVertLine))))
                painter.fillRect(rect.right() + 1, rect.top(), lwx, rect.height() + lwy,
                                 fixed ? fixedLineColor : lineColor);
            if (lwy > 0 && ((fixed && (m_options & goFixedHorzLine)) || (!fixed && (m_options & goHorzLine))))
                painter.fillRect(rect.left(), rect.bottom() + 1, rect.width() + lwx, lwy,
                                 fixed ? fixedLineColor : lineColor);
            TGridDrawState state;
            if (fixed)
                state |= gdFixed;
            else if (IsCellSelected(c, r))
                state |= gdSelected;
            if (!fixed && c == m_col && r == m_row)
                state |= gdFocused;
            // Keeps a drawing handler inside its cell and undoes any painter settings it leaves
            // behind.
            painter.save();
            painter.setClipRect(rect);
            // Without default drawing the background of the cell is left to DrawCell as well.
            if (m_defaultDrawing)
                FillCell(painter, rect, state);
            DrawCell(painter, c, r, rect, state);
            painter.restore();
            // Drawn after the handler so that the cell's content does not cover it.
            if ((state & gdFocused) && hasFocus() && !(m_options & goRowSelect)) {
                painter.save();
                painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
                painter.drawRect(rect.adjusted(0, 0, -1, -1));
                painter.restore();
            }
            if (rect.left() >= width)
                break;
        }
    }
}

void TCustomGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The size of the view decides how far the grid can scroll and how many cells make a page.
    UpdateScrollBars();
}

void TCustomGrid::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool rowSelect = m_options & goRowSelect;
    int col = m_col;
    int row = m_row;
    switch (event->key()) {
    // The steps may leave the grid or enter the fixed part; FocusCell brings them back into range.
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left:
        if (rowSelect) {
            // With whole rows selected the column has no visible meaning, so the arrows scroll
            // sideways and leave the current cell.
            SetLeftCol(m_leftCol - 1);
            return;
        }
        --col;
        break;
    case Qt::Key_Right:
        if (rowSelect) {
            SetLeftCol(m_leftCol + 1);
            return;
        }
        ++col;
        break;
    // A page is the number of fully visible rows, so page down from the top row lands on the first
    // row that was not fully shown.
    case Qt::Key_PageUp: row -= std::max(1, VisibleRowCount()); break;
    case Qt::Key_PageDown: row += std::max(1, VisibleRowCount()); break;
    case Qt::Key_Home:
        if (ctrl || rowSelect)
            row = m_fixedRows;
        else
            col = m_fixedCols;
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect)
            row = RowCount() - 1;
        else
            col = ColCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    FocusCell(col, row);
    // The key is used up even if the move was refused or was clamped to the same cell.
    event->accept();
}

void TCustomGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    int col, row;
    if (!MouseToCell(event->position().toPoint(), col, row))
        return;
    // Clicks on fixed cells give the grid the focus but do not move the current cell.
    if (col < m_fixedCols || row < m_fixedRows)
        return;
    FocusCell(col, row);
}

void TCustomGrid::scrollContentsBy(int, int)
{
    // UpdateScrollBars sets the bars one after the other; reading them in between would pair a new
    // position with an old one.
    if (m_syncingScroll)
        return;
    // The bars count from the first scrollable cell: with one fixed row, value 5 means top row 6.
    const int top = m_fixedRows + verticalScrollBar()->value();
    const int left = m_fixedCols + horizontalScrollBar()->value();
    const bool changed = top != m_topRow || left != m_leftCol;
    m_topRow = top;
    m_leftCol = left;
    // The bars count cells and not pixels, so everything is redrawn rather than shifted.
    viewport()->update();
    if (changed)
        TopLeftChanged();
}

QSize TCustomGrid::sizeHint() const
{
    return QSize(std::min(GridWidth(), 400) + 2 * frameWidth(), std::min(GridHeight(), 300) + 2 * frameWidth());
}

void TCustomGrid::UpdateScrollBars()
{
    m_syncingScroll = true;
    const int maxTop = MaxTopRow();
    const int maxLeft = MaxLeftCol();
    // Cells removed or a larger view can leave the top-left cell too far along. It is corrected
    // before the bars are set from it, and this correction alone does not call TopLeftChanged.
    m_topRow = std::clamp(m_topRow, m_fixedRows, std::max(m_fixedRows, maxTop));
    m_leftCol = std::clamp(m_leftCol, m_fixedCols, std::max(m_fixedCols, maxLeft));
    // The highest value leads to maxTop: with one fixed row and maxTop 6 the range is 0 to 5.
    verticalScrollBar()->setRange(0, std::max(0, maxTop - m_fixedRows));
    verticalScrollBar()->setPageStep(std::max(1, VisibleRowCount()));
    verticalScrollBar()->setValue(m_topRow - m_fixedRows);
    horizontalScrollBar()->setRange(0, std::max(0, maxLeft - m_fixedCols));
    horizontalScrollBar()->setPageStep(std::max(1, VisibleColCount()));
    horizontalScrollBar()->setValue(m_leftCol - m_fixedCols);
    verticalScrollBar()->setTracking(m_options & goThumbTracking);
    horizontalScrollBar()->setTracking(m_options & goThumbTracking);
    m_syncingScroll = false;
}

void TCustomGrid::ClampCurrent()
{
    // Moves the current cell without asking SelectCell and without calling CurrentCellChanged, as
    // the old cell may no longer exist.
    m_col = std::clamp(m_col, m_fixedCols, std::max(m_fixedCols, ColCount() - 1));
    m_row = std::clamp(m_row, m_fixedRows, std::max(m_fixedRows, RowCount() - 1));
    UpdateScrollBars();
    viewport()->update();
}

void TCustomGrid::MakeVisible(int col, int row)
{
    int top = m_topRow;
    if (row >= m_fixedRows) {
        if (row < top) {
            top = row;
        } else {
            // Scroll until the row is the last fully visible one.
            const int saved = m_topRow;
            while (top < row) {
                // VisibleRowCount counts from m_topRow, so each candidate is tried out there. With
                // top 0, row 7 and four rows fitting, the search ends at 4, where rows 4 to 7 are
                // shown.
                m_topRow = top;
                if (row < top + VisibleRowCount())
                    break;
                ++top;
            }
            // Put back so that the comparison at the end can still tell whether the position
            // changed.
            m_topRow = saved;
        }
    }
    int left = m_leftCol;
    // When whole rows are selected the current column does not scroll the view sideways.
    if (col >= m_fixedCols && !(m_options & goRowSelect)) {
        if (col < left) {
            left = col;
        } else {
            const int saved = m_leftCol;
            while (left < col) {
                m_leftCol = left;
                if (col < left + VisibleColCount())
                    break;
                ++left;
            }
            m_leftCol = saved;
        }
    }
    if (top != m_topRow || left != m_leftCol) {
        // Both directions are set together, so a diagonal move ends in a single TopLeftChanged.
        m_topRow = std::clamp(top, m_fixedRows, std::max(m_fixedRows, MaxTopRow()));
        m_leftCol = std::clamp(left, m_fixedCols, std::max(m_fixedCols, MaxLeftCol()));
        UpdateScrollBars();
        viewport()->update();
        TopLeftChanged();
    }
}
