// Layout, paging and scrolling of the list grid. Cells, header buttons and widths are in
// filterdbgridcells.cpp.
#include "controls/grid/filterdbgrid.h"

#include "controls/buttons/speedbtn.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/disablecontrols.h"
#include "platform/db/table.h"
#include "platform/ui/afterevents.h"
#include "platform/ui/cachedscrollbar.h"
#include "platform/ui/screencursor.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

// ============================================================== TMyStringGrid

TMyStringGrid::TMyStringGrid(TFilterDBGrid* owner, QWidget* parent) : TStringGrid(parent), m_owner(owner) {}

// The constructor turns the grid's default drawing off, so what a cell shows comes from the
// owner's DrawGridCell.
void TMyStringGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    m_owner->DrawGridCell(painter, col, row, rect, state);
}

void TMyStringGrid::TopLeftChanged()
{
    TStringGrid::TopLeftChanged();
    m_owner->LeftColChanged();
}

// The base class handles the press first, then GridMouse sets the row under the mouse and calls
// the owner's handler. The table has not moved yet at that point: MoveTableToRow runs on the
// release of the left button.
void TMyStringGrid::mousePressEvent(QMouseEvent* event)
{
    TStringGrid::mousePressEvent(event);
    m_owner->GridMouse(event, true);
}

void TMyStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    TStringGrid::mouseReleaseEvent(event);
    m_owner->GridMouse(event, false);
    if (event->button() == Qt::LeftButton) {
        // The table follows the clicked row before the owner hears the click.
        m_owner->MoveTableToRow();
        if (m_owner->OnClick)
            m_owner->OnClick(m_owner);
    }
}

// The button argument is always Qt::NoButton, even during a drag, so a handler cannot learn from
// it which button is held.
void TMyStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    TStringGrid::mouseMoveEvent(event);
    if (m_owner->OnMouseMove)
        m_owner->OnMouseMove(m_owner, Qt::NoButton, event->modifiers(), int(event->position().x()),
                             int(event->position().y()));
}

void TMyStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    TStringGrid::mouseDoubleClickEvent(event);
    if (m_owner->OnDblClick)
        m_owner->OnDblClick(m_owner);
}

void TMyStringGrid::keyPressEvent(QKeyEvent* event)
{
    // Keys that carry no text, such as the arrows, skip the handler. A key that is null after the
    // handler swallows the event; any other value lets the original event through, so a replaced
    // character does not reach the grid.
    if (m_owner->OnKeyPress && !event->text().isEmpty()) {
        QChar key = event->text().at(0);
        m_owner->OnKeyPress(m_owner, key);
        if (key.isNull())
            return;
    }
    TStringGrid::keyPressEvent(event);
}

// ============================================================== construction

TFilterDBGrid::TFilterDBGrid(QWidget* owner) : QFrame(owner)
{
    setFrameShape(QFrame::NoFrame);
    const int sbWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    m_scrollColumn = new QWidget(this);
    m_scrollColumn->setFocusPolicy(Qt::NoFocus);
    m_corner = new QWidget(m_scrollColumn);
    m_corner->setAutoFillBackground(true);
    m_corner->hide();
    m_scrollBar = new TCachedScrollBar(Qt::Vertical, m_scrollColumn);
    // Dragging must not read a page for each step. With tracking off the value stays put during
    // the drag, and the page moves once, in ScrollBarReleased.
    m_scrollBar->setTracking(false);
    m_scrollBar->setFocusPolicy(Qt::TabFocus);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(1);
    // SliderMove is left out because a drag is handled on release; handling it here too would move
    // the page twice.
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            ScrollBarAction(action);
    });
    connect(m_scrollBar, &QAbstractSlider::sliderReleased, this,
            [this] { ScrollBarReleased(m_scrollBar->sliderPosition()); });
    m_scrollColumn->setFixedWidth(sbWidth);

    m_gridArea = new QWidget(this);
    m_gridArea->setFocusPolicy(Qt::NoFocus);
    m_gridArea->setAutoFillBackground(true);
    QPalette pal = m_gridArea->palette();
    pal.setColor(QPalette::Window, ColorToQColor(clWindow, palette()));
    m_gridArea->setPalette(pal);

    m_headerPanel = new QFrame(this);
    m_headerPanel->setFrameShape(QFrame::Panel);
    m_headerPanel->setFrameShadow(QFrame::Raised);
    m_headerPanel->setLineWidth(1);
    m_headerPanel->setAutoFillBackground(true);
    QPalette hpal = m_headerPanel->palette();
    hpal.setColor(QPalette::Window, ColorToQColor(clBtnFace, palette()));
    m_headerPanel->setPalette(hpal);
    m_headerPanel->setFixedHeight(20);

    m_grid = new TMyStringGrid(this, m_gridArea);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->SetColCount(3);
    m_grid->SetRowCount(2);
    // The grid has no title row of its own: the titles are buttons on m_headerPanel, so grid row 0
    // is the first record of the page.
    m_grid->SetFixedRows(0);
    m_grid->SetFixedCols(1);
    m_grid->SetScrollBars(ssHorizontal);
    // The filter watches the viewport for its first paint, which starts the record count that
    // FillPage put off.
    m_grid->viewport()->installEventFilter(this);
    m_grid->SetDefaultDrawing(false);
    m_grid->OnSelectCell = [this](TCustomGrid*, int col, int row, bool& canSelect) {
        canSelect = true;
        if (OnSelectCell)
            OnSelectCell(this, col, row, canSelect);
    };
    // The grid stays hidden until there are rows to show; SetDatasource and FillPage decide that.
    m_grid->hide();
    ApplyGridOptions();

    SetGridFont(DefaultGridFont());
    resize(m_width, m_height);
}

QFont TFilterDBGrid::DefaultGridFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    return f;
}

TFilterDBGrid::~TFilterDBGrid()
{
    // Stops resizeEvent from reading a page while the object is being taken down.
    m_destroying = true;
    FreeBookmarks();
}

// ============================================================== bounds and layout

void TFilterDBGrid::SetLeft(int v) { m_left = v; move(v, y()); update(); }
void TFilterDBGrid::SetWidth(int v) { m_width = v; resize(v, height()); update(); }
void TFilterDBGrid::SetHeight(int v) { m_height = v; resize(width(), v); update(); }

void TFilterDBGrid::SetAlign(TAlign align)
{
    m_align = align;
    ::SetAlign(this, align);
}

// The header spans the full width; below it the grid area takes what the scroll column leaves.
// With a column 200 high and a scroll bar extent of 17, a visible corner starts at 183 and the
// scroll bar is 183 high; without the corner the bar gets all 200. Sizes are held at zero or above
// for a very small frame.
void TFilterDBGrid::LayoutChildren()
{
    const int w = width(), h = height();
    const int hh = m_headerPanel->height();
    const int sb = m_scrollColumn->width();
    m_headerPanel->setGeometry(0, 0, w, hh);
    m_scrollColumn->setGeometry(std::max(0, w - sb), hh, sb, std::max(0, h - hh));
    const int colH = m_scrollColumn->height();
    m_corner->setGeometry(0, std::max(0, colH - sb), sb, sb);
    // isVisibleTo asks whether the corner would show once its parents do, so the layout is also
    // right before the window is shown.
    m_scrollBar->setGeometry(0, 0, sb, m_corner->isVisibleTo(m_scrollColumn) ? std::max(0, colH - sb) : colH);
    m_gridArea->setGeometry(0, hh, std::max(0, w - sb), std::max(0, h - hh));
    m_grid->setGeometry(m_gridArea->rect());
}

void TFilterDBGrid::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    LayoutChildren();
    if (m_destroying || m_resizeGuard)
        return;
    // Reading the page can change sizes again. The guard keeps a nested resize from starting a
    // second read.
    m_resizeGuard = true;
    try {
        if (!BlockRefresh && Table() && Table()->Active()) {
            // Tells FillPage that this is the same page at a new size, so a count still waiting
            // for the first paint may go on waiting.
            m_resizeFill = true;
            RefreshPage();
        }
    } catch (const Exception&) {
        // Both flags must be cleared before the exception leaves, or later resizes would return
        // early and never read the page.
        m_resizeGuard = false;
        m_resizeFill = false;
        throw;
    }
    m_resizeGuard = false;
    m_resizeFill = false;
    // Columns that came into view on a wider grid get their header buttons.
    if (m_headerNextCol >= 0)
        AddColumnButtons(HeaderLimit());
}

void TFilterDBGrid::SetGridFont(const QFont& font)
{
    setFont(font);
    FontChanged();
}

// Row and header heights follow the font: a font 14 pixels high gives rows of 17 and a header of
// 19, or the minimum header height if that is larger. The children are laid out again because the
// header's height moves the grid area.
void TFilterDBGrid::FontChanged()
{
    m_grid->setFont(font());
    m_headerPanel->setFont(font());
    const QFontMetrics fm(font());
    const int th = fm.boundingRect(QStringLiteral("W")).height();
    m_grid->SetDefaultRowHeight(fm.height() + 3);
    Q_UNUSED(th);
    m_headerPanel->setFixedHeight(std::max(fm.height() + 5, m_minimumHeaderHeight));
    LayoutChildren();
}

void TFilterDBGrid::SetMinimumHeaderHeight(int value)
{
    m_minimumHeaderHeight = value;
    FontChanged();
}

void TFilterDBGrid::SetPopupMenu(QMenu* menu)
{
    m_popupMenu = menu;
    // The area behind the grid gets the menu as well, since the grid is hidden when there are no
    // records.
    for (QWidget* w : {static_cast<QWidget*>(m_grid->viewport()), m_gridArea}) {
        w->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
        // Drops the connection of an earlier call; otherwise one click would open the menu once
        // per call.
        disconnect(w, &QWidget::customContextMenuRequested, this, nullptr);
        if (menu)
            connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& p) {
                if (m_popupMenu)
                    m_popupMenu->popup(w->mapToGlobal(p));
            });
    }
}

// ============================================================== data source

TDataSet* TFilterDBGrid::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

// Null when there is no data source or its dataset is not a TFilterTable. Paging and scrolling
// depend on this type, so their entry points test for null.
TFilterTable* TFilterDBGrid::Table() const { return dynamic_cast<TFilterTable*>(DataSet()); }

void TFilterDBGrid::SetDatasource(TDataSource* source)
{
    TDataSet* old = DataSet();
    // The marks belong to the old dataset and must go before the new source is set. Without a top
    // mark, RefreshPage starts at the first page.
    FreeBookmarks();
    m_lastScrollPosition = 0;
    if (m_grid->RowCount() > 0)
        m_grid->SetRow(0);
    m_dataSource = source;
    TDataSet* ds = DataSet();
    TFilterTable* t = Table();
    if (!ds) {
        m_sortedView = false;
    } else if (t && t->Active()) {
        // Remembered for ScrollOneUp, which refuses to shift rows when the table has become an SQL
        // table since it was bound.
        m_sqlAtBind = t->IsSQLTable();
        t->RefreshView();
        // Binding the same dataset again keeps its current record; a new one starts at its first
        // record, except for an SQL table.
        if (ds != old && !m_sqlAtBind)
            t->First();
        m_sortedView = false;
        const QWidget* owner = parentWidget() ? parentWidget()->window() : window();
        m_countAfterPaint = false;
        // Marks the fill as the first one of a new source, which allows FillPage to put off the
        // record count. In a window that is not visible yet no page is read here.
        m_bindFill = true;
        if (AutoRefresh && owner && owner->isVisible())
            RefreshPage();
        m_bindFill = false;
    } else {
        m_sqlAtBind = false;
    }
    // A page filled before the count holds the first records: there are some.
    m_grid->setVisible(m_dataSource && ds && t && t->Active() && (m_countAfterPaint ? m_filledRows > 0 : t->RecNum() > 0));
}

void TFilterDBGrid::FinishCount()
{
    if (!m_countAfterPaint)
        return;
    // Cleared before counting. Several paints may each have queued a call, and the later ones then
    // return at once.
    m_countAfterPaint = false;
    TFilterTable* t = Table();
    if (!t || !t->Active())
        return;
    const int recNum = t->RecNum();
    {
        // The new range can change the slider's value; the block keeps that from being signalled
        // as a scroll.
        const QSignalBlocker block(m_scrollBar);
        m_scrollBar->setRange(0, std::max(recNum, 0));
    }
    UpdateScrollBar();
}

// ============================================================== page fill

int TFilterDBGrid::RowsPerPage()
{
    // The old guard value is restored rather than cleared, because the call may come from inside
    // resizeEvent, which still needs it set.
    const bool guard = m_resizeGuard;
    m_resizeGuard = true;
    if (m_grid->height() != m_gridArea->height())
        m_grid->setGeometry(m_gridArea->rect());
    m_resizeGuard = guard;
    int client = m_grid->height();
    // Whether the columns are wider than the grid (then a scroll bar takes room): the sum
    // stops once they are, so columns whose widths are not worked out yet stay so.
    int columns = 0;
    for (int c = 0; c < m_grid->ColCount() && columns <= m_grid->width(); ++c)
        columns += m_grid->ColWidths(c) + m_grid->GridLineWidth();
    if (columns > m_grid->width())
        client -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With 202 pixels, rows of 17 and lines of 1 this gives (202 - 2) / 18 = 11 rows; a part row
    // does not count. The result is at least 1, even for a grid with no height.
    const int rows = (client - 2) / (m_grid->DefaultRowHeight() + m_grid->GridLineWidth());
    return rows <= 0 ? 1 : rows;
}

// The index is asked of the grid's own table, while the texts come from source, which may be the
// browse query. The second field is the key when the index has two fields, or three with the
// inactive field in use, unless KeyInFirstColumn is set; otherwise it is the first field.
QString TFilterDBGrid::GetRowKeyText(TDataSet* source)
{
    auto* table = dynamic_cast<TTable*>(DataSet());
    if (!source || source->FieldCount() == 0)
        return QString();
    if (!KeyInFirstColumn && table && source->FieldCount() > 1) {
        const int n = table->IndexFieldCount();
        if (n == 2 || (n == 3 && UsesInactiveKeyIndex(table)))
            return source->Fields(1)->DisplayText();
    }
    return source->Fields(0)->DisplayText();
}

// Gives the slider position for the table's current record: 0 at the start, the record count at
// the end. An SQL table reports the middle for anything between, so its slider shows no finer
// position. The caller makes sure that Table() is not null.
int TFilterDBGrid::EstimatePosition()
{
    TFilterTable* t = Table();
    if (t->Bof())
        return 0;
    if (t->Eof())
        return t->RecNum();
    if (t->IsSQLTable())
        return t->RecNum() / 2;
    return t->ViewRecNo();
}

// Reads one page with the table's current record as the top row, then restores the selection by
// key, sets the scroll bar and trims the grid to the rows read. The callers place the table first.
// On return the table stands on the selected row's record if gridMoveTableOnSelect is set and the
// record is found.
void TFilterDBGrid::FillPage()
{
    TFilterTable* t = Table();
    if (!m_dataSource || !t)
        return;
    // The page's records come from one read instead of one statement per row.
    const TFilterReadAheadScope readAhead(t, RowsPerPage() + 2);
    // The first page of a new source, from its first record of a local table: counted
    // after it is painted, unless the page reaches the end (then the rows are the count).
    // Until then the range says "more than a page". The same page filled again for a new
    // size before that paint (the window resized as it shows) leaves the count waiting.
    const bool countLater = (m_bindFill ? t->Bof() : m_resizeFill && m_countAfterPaint) && !t->IsSQLTable()
        && !(t->UsesIDList() && !t->BlockScanning);
    // Cleared only now, because the condition above still reads the old value.
    m_countAfterPaint = false;
    int recNum = countLater ? RowsPerPage() + 1 : t->RecNum();
    // A count that puts the whole range on one page may be a cached one from before other
    // programs added records: the page starts from the first record only on a fresh count,
    // or the current record could fall off the page and the table be moved to another row.
    if (!countLater && RowsPerPage() >= recNum) {
        t->ClearCountCache();
        recNum = t->RecNum();
    }
    t->GetFilterBookmark(m_topMark);

    m_grid->setFont(font());
    const int rpp = RowsPerPage();
    m_columnAlignments.clear();
    int visible = 0;
    for (int i = 0; i < t->FieldCount(); ++i)
        visible += t->Fields(i)->Visible() ? 1 : 0;
    m_grid->SetColCount(std::max(visible, 1));
    ApplyGridOptions();

    if (rpp >= recNum)
        t->First();
    // Bof is not set merely by standing on the first record, so one step back tests for it. If
    // there was an earlier record, Next returns to the starting one.
    bool head = t->Bof();
    if (!head) {
        t->Prior();
        if (t->Bof())
            head = true; // the walk stays on the first record
        else
            t->Next();
    }
    // -1 marks a page that begins at the first record. It survives the estimate below and becomes
    // a real position after the fill.
    m_scrollPosition = head ? -1 : 0;

    m_rowMarks.clear();
    t->DisableControls();
    int rows = 0;
    bool eof = false, bof = false, bound = false;
    try {
        if (t->UseQuery()) {
            t->OpenBrowseQuery(rpp, true);
            TFilterQuery* q = t->BrowseQuery;
            if (q && q->Active()) {
                BindRowSource(q);
                bound = true;
                // Rows are added before cells are written. A surplus is removed only after the
                // fill, when the number of records read is known.
                if (m_grid->RowCount() < rpp)
                    m_grid->SetRowCount(rpp);
                q->First();
                if (m_topMark && q->FieldCount() > 0)
                    m_topMark->BrowseID = q->Fields(0)->AsInteger();
                int running = 0;
                while (running < rpp && !q->Eof()) {
                    int row = running;
                    // The query may return its records in another order than the view's; IDList
                    // holds that order. With the list 7, 3, 9 the record with ID 3 goes to row 1
                    // even if it arrives first. An ID not found within the page keeps its place of
                    // arrival.
                    if (!q->IDList.isEmpty()) {
                        const int at = q->IDList.indexOf(q->Fields(0)->AsInteger());
                        if (at >= 0 && at < rpp)
                            row = at;
                    }
                    FillRow(row, q);
                    ++running;
                    q->Next();
                }
                rows = running;
            }
        } else {
            BindRowSource(t);
            bound = true;
            if (recNum > 0) {
                if (m_grid->RowCount() < rpp)
                    m_grid->SetRowCount(rpp);
                for (;;) {
                    FillRow(rows, t);
                    ++rows;
                    // Leaving before Next keeps the table on the last record shown, which is the
                    // one m_endMark has to hold.
                    if (rows >= rpp)
                        break;
                    t->Next();
                    if (t->Eof())
                        break;
                }
            }
        }
        // Both flags are read before MoveTableToRow, whose key search moves the table and would
        // change them.
        eof = t->Eof();
        bof = t->Bof();
        // Must be set before the selection is restored: SelectRowByKey and MoveTableToRow look no
        // further than m_filledRows.
        m_filledRows = rows;
        ComputeColumnWidths(bound);
        BuildHeaderButtons();
        t->GetFilterBookmark(m_endMark);
        if (m_scrollPosition != -1)
            m_scrollPosition = bof ? 0 : eof ? recNum : t->IsSQLTable() ? recNum / 2 : t->ViewRecNo();
        // Order matters: the row of the old key is selected first, then the table follows it. If
        // the key is no longer on the page, the row number stays and MoveTableToRow takes that
        // row's key as the new one.
        SelectRowByKey();
        MoveTableToRow();
    } catch (const Exception&) {
        t->EnableControls();
        throw;
    }

    if (countLater) {
        // The page reached the end, so the rows just read are the full count and no later count is
        // needed.
        if (eof)
            recNum = rows;
        else
            m_countAfterPaint = true;
    }
    m_scrollBar->setRange(0, std::max(recNum, 0));
    // A page with empty rows at the end puts the slider at the bottom. A full page from the first
    // record turns the -1 mark into 0.
    if (eof && rows < rpp)
        m_scrollPosition = recNum;
    else if (m_scrollPosition == -1)
        m_scrollPosition = 0;
    UpdateScrollBar();

    if (m_grid->RowCount() != rows) {
        m_grid->SetRowCount(std::max(rows, 0));
        // Changing the row count may lose the horizontal scroll position, so the last left column
        // is set again, held within the current columns.
        if (m_lastLeftCol >= 0)
            m_grid->SetLeftCol(std::min(m_lastLeftCol, std::max(m_grid->ColCount() - 1, 0)));
        m_grid->viewport()->update();
    }
    m_grid->SetTopRow(0);
    m_grid->setVisible(rows > 0);
    m_grid->SyncScrollBars();

    t->EnableControls();
    if (OnRowChanged)
        OnRowChanged(this);
    // When some columns do not fit, the grid has a horizontal scroll bar; the corner fills the
    // square beside it, and the layout then shortens the vertical bar to match.
    m_corner->setVisible(m_grid->VisibleColCount() + m_grid->FixedCols() != m_grid->ColCount());
    LayoutChildren();
}

void TFilterDBGrid::UpdateScrollBar()
{
    // Signals are blocked because this only shows where the page is; it must not count as a scroll
    // by the user. The position is also kept as the base from which ScrollBarReleased measures the
    // next drag.
    const QSignalBlocker block(m_scrollBar);
    m_scrollBar->setSliderPosition(m_scrollPosition);
    m_scrollBar->setValue(m_scrollPosition);
    m_lastScrollPosition = m_scrollPosition;
}

// Compares the text of the first column. With duplicates the first match wins, and without a match
// the current row stays as it is.
void TFilterDBGrid::SelectRowByKey()
{
    for (int r = 0; r < m_filledRows; ++r) {
        if (m_grid->Cells(0, r) == m_selectedKey) {
            m_grid->SetRow(r);
            return;
        }
    }
}

// ============================================================== page moves

namespace {

// The values of the current record's index fields: which record the table stands on.
QVariantList IndexValues(TFilterTable* t)
{
    // Values are compared instead of bookmarks. A table without index fields gives an empty list,
    // which equals any other empty list, so RefreshPage then sees no change of record.
    QVariantList values;
    for (int i = 0; i < t->IndexFieldCount(); ++i)
        values << t->IndexFields(i)->Value();
    return values;
}

} // namespace

void TFilterDBGrid::RefreshPage()
{
    TFilterTable* t = Table();
    if (!t)
        return;
    m_sortedView = t->SortOrFilter();
    if (!t->Active())
        return;
    // A table that follows the selected row keeps its record when the page is read again.
    // Records other programs added since the last read can push the record off the page;
    // the fill would then select the row it held before and move the table to another
    // record, and an edit would change that one.
    std::unique_ptr<TFilterBookMarkRec> current;
    QVariantList record;
    // The record is kept only in browse state, so a pending edit or insert is left alone.
    if ((m_options & gridMoveTableOnSelect) && t->State() == dsBrowse && !t->UseQuery() && !t->IsEmpty()) {
        record = IndexValues(t);
        t->GetFilterBookmark(current);
    }
    if (!m_topMark) {
        FirstPage();
    } else if (t->GotoFilterBookmark(m_topMark.get())) {
        FillPage();
    } else {
        // The old top record cannot be reached any more, so the page is found by stepping back
        // from the end mark.
        GoPage(-1, 0);
    }
    // The first test finds that the fill left the table on another record. After the return the
    // values are compared again, since the bookmark may not lead to the same record.
    if (current && IndexValues(t) != record && t->GotoFilterBookmark(current.get()) && !t->Eof()
        && IndexValues(t) == record)
        ShowRecordByKey(CurrentRowText());
}

// Moves relative to the last record shown, and the record reached becomes the new top row. Without
// an end mark the move starts at the table's current record, which is how LastPage uses it.
void TFilterDBGrid::GoPage(int pages, int offset)
{
    TFilterTable* t = Table();
    if (!t || !t->Active())
        return;
    // The records of the move's target and of the page after it in one read.
    const TFilterReadAheadScope readAhead(t, RowsPerPage() + 2);
    if (m_endMark)
        t->GotoFilterBookmark(m_endMark.get());
    // Pages overlap by one record. With 20 rows, pages = 0 makes the last record shown the new top
    // row, -1 goes back 19 to the same page, and -2 goes back 38, so that the old top record
    // becomes the last row.
    const int by = offset + pages * (RowsPerPage() - 1);
    if (by != 0) {
        t->DisableControls();
        try {
            t->MoveBy(by);
        } catch (const Exception&) {
            t->EnableControls();
            throw;
        }
        t->EnableControls();
    }
    FillPage();
}

void TFilterDBGrid::NextPage()
{
    TFilterTable* t = Table();
    if (t && t->Active() && !t->Eof())
        GoPage(0, 0);
}

void TFilterDBGrid::PriorPage() { GoPage(-2, 0); }

void TFilterDBGrid::FirstPage()
{
    TFilterTable* t = Table();
    if (!t || !t->Active())
        return;
    FreeBookmarks();
    t->First();
    if (m_grid->RowCount() > 0) {
        m_grid->SetTopRow(0);
        // FillPage keeps this row if the selected key is not on the first page, so the selection
        // then falls on the first record.
        m_grid->SetRow(0);
    }
    FillPage();
}

void TFilterDBGrid::LastPage()
{
    TFilterTable* t = Table();
    if (!t || !t->Active())
        return;
    // Needed before GoPage, which would otherwise jump from the last record back to the old end
    // mark. With 20 rows the move is 1 - 19 = -18, giving 19 records and one empty row, which
    // FillPage shows as the slider's bottom position.
    FreeBookmarks();
    t->Last();
    // Starts rows-per-page - 2 records before the last: the page's last row stays empty.
    GoPage(-1, 1);
}

void TFilterDBGrid::ScrollBarAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: ScrollUp(); break;
    case QAbstractSlider::SliderSingleStepAdd: ScrollDown(); break;
    case QAbstractSlider::SliderPageStepSub: PriorPage(); break;
    case QAbstractSlider::SliderPageStepAdd: NextPage(); break;
    case QAbstractSlider::SliderToMinimum: FirstPage(); break;
    case QAbstractSlider::SliderToMaximum: LastPage(); break;
    default: break;
    }
    // Qt has already moved the slider by its own step when the action is signalled and copies that
    // position to the value afterwards. Setting the position here makes the slider show where the
    // page really is, also when the move did nothing.
    UpdateScrollBar();
}

// The ends go straight to the last or first page. Between them the distance dragged is the offset:
// with 20 rows, a drag from 100 to 150 moves 50 - 19 = 31 from the end mark, so the top row
// advances by 50 records.
void TFilterDBGrid::ScrollBarReleased(int position)
{
    if (position >= m_scrollBar->maximum())
        LastPage();
    else if (position <= m_scrollBar->minimum())
        FirstPage();
    else
        GoPage(-1, position - m_lastScrollPosition);
    UpdateScrollBar();
}

void TFilterDBGrid::ApplySortAndFilter()
{
    if (BlockRefresh)
        return;
    TFilterTable* t = Table();
    if (!t)
        return;
    // The flag is set before the page is read, because the table decides by it which records the
    // view holds. With BlockRefresh set even the flag is left alone.
    t->SetSortOrFilter(!t->Sorts.isEmpty() || t->Filters->HasFilters());
    RefreshPage();
}

void TFilterDBGrid::FreeBookmarks()
{
    m_endMark.reset();
    m_topMark.reset();
}

void TFilterDBGrid::ClearGrid()
{
    // Without marks the next RefreshPage starts at the first page, and one-record scrolling does
    // nothing or reads the page again.
    FreeBookmarks();
    m_rowMarks.clear();
    m_grid->hide();
    m_grid->SetRowCount(0);
    for (int c = 0; c < m_grid->ColCount(); ++c)
        m_grid->SetCells(c, 0, QString());
    m_filledRows = 0;
    BuildHeaderButtons();
}

// ============================================================== one-record moves

void TFilterDBGrid::ScrollDown() { ScrollOneRecord(true); }
void TFilterDBGrid::ScrollUp() { ScrollOneRecord(false); }

// Shifts the rows shown by one record and reads just the new one. Where ScrollOneUp cannot do
// that, GoPage(-1, -1) goes back a whole page height from the end mark: with 20 rows that is 20
// records, which puts the top row one record earlier.
void TFilterDBGrid::ScrollOneRecord(bool down)
{
    TFilterTable* t = Table();
    if (!t || !t->Active())
        return;
    bool pageAgain = false;
    {
        TDisableControlsScope disabled(t);
        if (down)
            ScrollOneDown(t);
        else
            pageAgain = !ScrollOneUp(t);
    }
    // The page is read again with the controls enabled.
    if (pageAgain)
        GoPage(-1, -1);
}

// Advances both marks by one record, moves the cells up a row and fills the last row. The table
// must stand on the new end record when the row is filled, hence the return to m_endMark after the
// top mark is moved.
void TFilterDBGrid::ScrollOneDown(TFilterTable* t)
{
    if (t->Eof() || !m_endMark || m_filledRows == 0)
        return;
    t->GotoFilterBookmark(m_endMark.get());
    t->Next();
    m_scrollPosition = EstimatePosition();
    // There is no further record: the marks and cells stay, and the position has just been set to
    // the end.
    if (t->Eof())
        return;
    t->GetFilterBookmark(m_endMark);
    t->GotoFilterBookmark(m_topMark.get());
    t->Next();
    t->GetFilterBookmark(m_topMark);
    t->GotoFilterBookmark(m_endMark.get());
    TDataSet* source = t;
    if (t->UseQuery()) {
        // One record is enough here, as the other rows are moved inside the grid.
        t->OpenBrowseQuery(1, true);
        TFilterQuery* q = t->BrowseQuery;
        if (!q || !q->Active())
            return;
        q->First();
        if (q->Eof()) {
            m_scrollPosition = 0;
            m_scrollPosition = EstimatePosition();
            return;
        }
        m_endMark->BrowseID = q->Fields(0)->AsInteger();
        source = q;
    }
    // If the selected record is the one scrolling off the top, the selection stays on row 0 and
    // passes to the next record. Otherwise ShiftAfterScroll finds the record again by its key, one
    // row higher.
    const bool wasTop = m_grid->Row() == 0;
    const int shown = m_grid->RowCount();
    // Shift the page up by one row and fill the freed last row.
    for (int r = 0; r + 1 < shown; ++r)
        for (int c = 0; c < m_grid->ColCount(); ++c) {
            m_grid->SetCells(c, r, m_grid->Cells(c, r + 1));
            m_grid->SetObjects(c, r, m_grid->Objects(c, r + 1));
        }
    // Marks and keys are kept by row number, so they must shift together with the cells.
    if (!m_rowMarks.empty())
        m_rowMarks.erase(m_rowMarks.begin());
    if (!m_rowKeys.isEmpty())
        m_rowKeys.removeFirst();
    BindRowSource(source);
    FillRow(std::max(shown - 1, 0), source);
    if (wasTop)
        m_grid->SetRow(0);
    ShiftAfterScroll();
}

// Returns false, with rows and marks unchanged, when the page has to be read again, and true when
// the scroll is finished, also when there was no earlier record.
bool TFilterDBGrid::ScrollOneUp(TFilterTable* t)
{
    const bool sqlNow = t->IsSQLTable();
    // Shifting needs a full page: each row moves down and the last one drops out, which would lose
    // a record if there were still empty rows below it.
    if ((sqlNow && !m_sqlAtBind) || m_filledRows == 0 || RowsPerPage() != m_grid->RowCount() || !m_topMark
        || !t->GotoFilterBookmark(m_topMark.get()))
        return false;
    m_scrollPosition = t->ViewRecNo();
    t->Prior();
    const bool bof = t->Bof();
    t->GetFilterBookmark(m_topMark);
    m_scrollPosition = EstimatePosition();
    if (bof)
        return true;
    // The end mark steps back as well, since the last record leaves the page. The table then
    // returns to the new top record, which fills row 0.
    t->GotoFilterBookmark(m_endMark.get());
    t->Prior();
    t->GetFilterBookmark(m_endMark);
    t->GotoFilterBookmark(m_topMark.get());
    TDataSet* source = t;
    if (t->UseQuery()) {
        t->OpenBrowseQuery(1, false);
        TFilterQuery* q = t->BrowseQuery;
        if (!q || !q->Active()) {
            m_scrollPosition = -1;
            return true;
        }
        q->First();
        if (q->Eof()) {
            m_scrollPosition = 0;
            m_scrollPosition = EstimatePosition();
            return true;
        }
        source = q;
    }
    const int shown = m_grid->RowCount();
    // Runs from the bottom up, so each row is copied before it is overwritten: row 2 takes row 1,
    // then row 1 takes row 0.
    for (int r = shown - 1; r > 0; --r)
        for (int c = 0; c < m_grid->ColCount(); ++c) {
            m_grid->SetCells(c, r, m_grid->Cells(c, r - 1));
            m_grid->SetObjects(c, r, m_grid->Objects(c, r - 1));
        }
    if (!m_rowMarks.empty())
        m_rowMarks.pop_back();
    // The new top row starts unmarked and with an empty key, which keeps the later entries in step
    // with their rows.
    m_rowMarks.insert(m_rowMarks.begin(), 0);
    if (!m_rowKeys.isEmpty())
        m_rowKeys.removeLast();
    m_rowKeys.insert(0, QString());
    BindRowSource(source);
    FillRow(0, source);
    ShiftAfterScroll();
    return true;
}

void TFilterDBGrid::ShiftAfterScroll()
{
    TFilterTable* t = Table();
    // The first column holds the ID for the marks only if the first field is an integer; the IDs
    // are then read back from the first and last rows.
    if (t->FieldCount() > 0 && EffectiveFieldType(t->Fields(0)) == ftInteger && m_filledRows > 0) {
        if (m_topMark)
            m_topMark->BrowseID = m_grid->Cells(0, 0).toInt();
        if (m_endMark)
            m_endMark->BrowseID = m_grid->Cells(0, m_grid->RowCount() - 1).toInt();
    }
    // The row is found by the old key before MoveTableToRow replaces that key with the current
    // row's.
    SelectRowByKey();
    MoveTableToRow();
    m_grid->viewport()->update();
    UpdateScrollBar();
}

// ============================================================== current record

void TFilterDBGrid::ShowCurrentRecord()
{
    TFilterTable* t = Table();
    if (!t || !t->Active() || t->FieldCount() == 0)
        return;
    TField* keyField = nullptr;
    if (!t->IDFieldName.isEmpty())
        keyField = t->FindField(t->IDFieldName);
    if (!keyField)
        keyField = t->Fields(0);
    const QString key = keyField->AsString();
    // On a full page the record may already be in view, and selecting its row saves a read. A part
    // page, or a key not found in the first column, goes on to ShowRecordByKey.
    if (RowsPerPage() == m_grid->RowCount()) {
        for (int r = 0; r < m_grid->RowCount(); ++r)
            if (m_grid->Cells(0, r) == key) {
                m_grid->SetRow(r);
                m_selectedKey = key;
                return;
            }
    }
    ShowRecordByKey(key);
}

// Reads a page that contains the table's current record and selects it by key, which must be the
// text its first column shows. The caller places the table on the record and makes sure Table() is
// not null.
void TFilterDBGrid::ShowRecordByKey(const QString& key)
{
    TFilterTable* t = Table();
    t->DisableControls();
    std::unique_ptr<TFilterBookMarkRec> mark;
    try {
        t->GetFilterBookmark(mark);
        const int rpp = RowsPerPage();
        // Another program may add records between the steps back and the page's read and
        // push the record off the page; the table would then be left on the row the record
        // held before. The page is read again, at last starting at the record itself.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0 && !t->GotoFilterBookmark(mark.get()))
                break;
            if (attempt < 2) {
                int steps = 0;
                // Counts the records that follow, up to half a page. With 20 rows and enough
                // records the count is 10, so the page starts 10 earlier and the record is in row
                // 10; on the last record it is 1, so the page starts 19 earlier and the record is
                // in the last row.
                while (steps < rpp / 2 && !t->Eof()) {
                    t->Next();
                    ++steps;
                }
                BeginBusy();
                t->GotoFilterBookmark(mark.get());
                // The record stands in the middle of the page, or lower near the view's end.
                if (rpp - steps != 0)
                    t->MoveBy(-(rpp - steps));
                EndBusy();
            }
            // Set anew for each attempt, since a fill that misses the record replaces the key with
            // that of the row it selected. The comparison after the fill detects just that.
            m_selectedKey = key;
            FillPage();
            if (m_selectedKey == key)
                break;
        }
    } catch (const Exception&) {
        // The error may come with the busy cursor on or off. Cutting the count to one lets a
        // single EndBusy restore the cursor, and with a count of zero EndBusy does nothing.
        m_busyCount = std::min(m_busyCount, 1);
        EndBusy();
        t->EnableControls();
        throw;
    }
    t->EnableControls();
}

// The text of the first visible field, formatted for display, because it serves as the key that
// SelectRowByKey looks for in the first column. Empty if no field is visible.
QString TFilterDBGrid::CurrentRowText()
{
    TFilterTable* t = Table();
    for (int i = 0; t && i < t->FieldCount(); ++i)
        if (t->Fields(i)->Visible())
            return FormatFieldText(t->Fields(i));
    return QString();
}

void TFilterDBGrid::MoveTableToRow()
{
    const int row = m_grid->Row();
    // The key follows the row even when the table is not moved, so the next fill can select the
    // same record again.
    m_selectedKey = row >= 0 && row < m_grid->RowCount() ? m_grid->Cells(0, row) : QString();
    TFilterTable* t = Table();
    if (!(m_options & gridMoveTableOnSelect) || !t || !t->Active() || row < 0 || row >= m_filledRows)
        return;
    // A new record is posted instead of being left by a key search; the table is not moved to the
    // row in this call.
    if (t->State() == dsInsert) {
        t->Post();
        return;
    }
    const QString first = m_selectedKey;
    const QString rowKey = RowKey(row);
    const int n = t->IndexFieldCount();
    // The index begins with the inactive field, whose value the row does not hold, so 0, 1 and an
    // empty string are tried in turn until a key is found. With three fields the search is, for
    // example, 0, first column, row key; KeyInFirstColumn swaps the last two.
    if (UsesInactiveKeyIndex(t)) {
        QVariantList parts;
        if (n == 3)
            parts = KeyInFirstColumn ? QVariantList{rowKey, first} : QVariantList{first, rowKey};
        else
            parts = {first};
        for (const QVariant& inactive : {QVariant(0), QVariant(1), QVariant(QString())}) {
            if (t->FindKey(QVariantList{inactive} + parts))
                return;
        }
    } else if (n == 2) {
        t->FindKey(KeyInFirstColumn ? QVariantList{rowKey, first} : QVariantList{first, rowKey});
    } else if (t->FieldCount() > 0 && first != t->Fields(0)->AsString()) {
        // The search is skipped when the table already stands on a record with this first field.
        t->FindKey({first});
    }
}

// ============================================================== the rest

QString TFilterDBGrid::GetCellText(int col, int row) const { return m_grid->Cells(col, row); }
int TFilterDBGrid::ColCount() const { return m_grid->ColCount(); }
int TFilterDBGrid::CurrentCol() const { return m_grid->Col(); }
int TFilterDBGrid::CurrentRow() const { return m_grid->Row(); }

// A row outside the grid is ignored. This does not call MoveTableToRow, so a caller that needs the
// table on that row must see to it.
void TFilterDBGrid::SetCurrentRow(int row)
{
    if (row >= 0 && row < m_grid->RowCount())
        m_grid->SetRow(row);
}

int TFilterDBGrid::GridWidth() const
{
    int w = 0;
    // Unlike the sum in RowsPerPage, this one asks for the width of every column, including those
    // out of view.
    for (int c = 0; c < m_grid->ColCount(); ++c)
        w += m_grid->ColWidths(c) + m_grid->GridLineWidth();
    return w + m_scrollColumn->width();
}

// The height that would show all records without scrolling. A header of 20 and 10 records with
// rows of 17 and lines of 1 give 200, plus a scroll bar's height if columns are out of view.
int TFilterDBGrid::GetFullHeight()
{
    TFilterTable* t = Table();
    const int recNum = t && t->Active() ? t->RecNum() : 0;
    int h = m_headerPanel->height() + recNum * (m_grid->DefaultRowHeight() + m_grid->GridLineWidth());
    if (m_grid->VisibleColCount() < m_grid->ColCount() - 1)
        h += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return h;
}

void TFilterDBGrid::SetFocus()
{
    // The inner grid is hidden while there are no records, so the frame itself takes the focus
    // then.
    if (m_grid->isVisible() && m_grid->isEnabled())
        m_grid->setFocus();
    else
        setFocus();
}

void TFilterDBGrid::GridMouse(QMouseEvent* event, bool down)
{
    const QPoint p = event->position().toPoint();
    if (m_grid->FixedCols() > 0) {
        int col = -1, row = -1;
        // A press on the fixed column selects the row too, and so does any mouse button. The row
        // is set before the handler runs, so the handler already sees the new current row.
        if (m_grid->MouseToCell(p, col, row) && row >= 0 && row < m_grid->RowCount())
            m_grid->SetRow(row);
    }
    const TGridMouseEvent& handler = down ? OnMouseDown : OnMouseUp;
    if (handler)
        handler(this, event->button(), event->modifiers(), p.x(), p.y());
}

void TFilterDBGrid::LeftColChanged()
{
    // Vertical scrolling reports here as well but does not affect the titles, so the buttons are
    // rebuilt only for a new left column. FillPage also uses the stored value to restore the
    // horizontal position.
    if (m_grid->LeftCol() != m_lastLeftCol) {
        m_lastLeftCol = m_grid->LeftCol();
        BuildHeaderButtons();
    }
}

void TFilterDBGrid::BeginBusy()
{
    // Calls may nest: the first one saves the cursor and the matching last EndBusy restores it.
    if (m_busyCount++ == 0) {
        m_savedCursor = ScreenCursor();
        if (m_savedCursor != crHourGlass)
            SetScreenCursor(crHourGlass);
    }
}

void TFilterDBGrid::EndBusy()
{
    // A surplus call is ignored, so the count never falls below zero.
    if (m_busyCount > 0 && --m_busyCount == 0 && ScreenCursor() != m_savedCursor)
        SetScreenCursor(m_savedCursor);
}

bool TFilterDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_countAfterPaint && watched == m_grid->viewport())
        // After this paint, the rest of the window's and what they queued.
        RunAfterPendingEvents(this, [this] { FinishCount(); });
    // A press on a header button is passed to HeaderMouseDown but not consumed here, so the button
    // still gets it unless the base class filters it.
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto* b = qobject_cast<TSpeedBtn*>(watched); b && b->parent() == m_headerPanel)
            HeaderMouseDown(b, static_cast<QMouseEvent*>(event));
    }
    return QFrame::eventFilter(watched, event);
}
