/*
 * Shows the records of a dataset as grid rows and its visible fields as columns, and edits the
 * current cell in a line edit laid over it. A data link turns dataset notices into a full reread,
 * a move of the current row or a repaint. Rows are drawn from buffers copied during the reread,
 * except the current one, which is read live from the dataset. Moves go both ways, from grid to
 * dataset in SelectCell and from dataset to grid in SyncCurrent, and the shared m_syncing flag
 * keeps one from setting off the other. Typed text has to be applied to its field before the
 * dataset moves or the editor is hidden for a move.
 */
#include "controls/grid/dbgrid.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/colors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// Hears of the dataset: a refresh reads the rows again, a scroll only moves the current row
// (unless records came or went), a field change re-reads the current row's buffer.
class TDBGrid::Link : public TDataLink
{
public:
    explicit Link(TDBGrid* grid) : m_grid(grid) {}

protected:
    void ActiveChanged() override { m_grid->Reload(); }
    void DataSetChanged() override { m_grid->Reload(); }
    void DataSetScrolled(int) override { m_grid->SyncCurrent(); }
    void RecordChanged(TField*) override { m_grid->RecordChanged(); }
    // The rows stay as they are; the repaint swaps the indicator between triangle and I-beam.
    void EditingChanged() override { m_grid->InvalidateGrid(); }
    void LayoutChanged() override { m_grid->Reload(); }
    // Hands over text still sitting in the editor when the data side asks for pending input.
    void UpdateData() override
    {
        if (m_grid->EditorMode())
            m_grid->ApplyEditor();
    }

private:
    TDBGrid* m_grid;
};

TDBGrid::TDBGrid(QWidget* parent) : TCustomGrid(parent), m_link(std::make_unique<Link>(this))
{
    // Passing the current options back in translates them to grid options, but the comparison
    // there finds no difference and so lays nothing out. That is why LayoutColumns is called
    // separately.
    SetDBOptions(m_dbOptions);
    LayoutColumns();
}

// Both steps run while the object is still a whole TDBGrid, so listeners and a last notice from
// the link can still call into it.
TDBGrid::~TDBGrid()
{
    emit Destroying();
    m_link->SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(TDataSource* source)
{
    m_dataSource = source;
    m_link->SetDataSource(source);
    Reload();
}

// Changes just the editing flag in both option sets, where SetDBOptions rebuilds the grid's set
// from scratch.
void TDBGrid::SetEditingOption(bool value)
{
    m_dbOptions.setFlag(dgEditing, value);
    SetOptions(value ? Options() | goEditing : Options() & ~TGridOptions(goEditing));
}

void TDBGrid::SetDBOptions(TDBGridOptions options)
{
    // Compared before m_dbOptions is overwritten. Titles and indicator change the number of fixed
    // rows and columns, so a switch of either needs a new layout; the other options don't.
    const bool relayout = (options ^ m_dbOptions) & (dgTitles | dgIndicator);
    m_dbOptions = options;
    TGridOptions grid = goFixedVertLine | goFixedHorzLine;
    if (options & dgColLines)
        grid |= goVertLine;
    if (options & dgRowLines)
        grid |= goHorzLine;
    if (options & dgRowSelect)
        grid |= goRowSelect;
    if (options & dgEditing)
        grid |= goEditing;
    if (options & dgAlwaysShowEditor)
        grid |= goAlwaysShowEditor;
    if (options & dgTabs)
        grid |= goTabs;
    SetOptions(grid);
    if (relayout)
        LayoutColumns();
    // An editor left open would go on accepting text for a grid that no longer allows editing.
    if (!(options & dgEditing) && EditorMode())
        HideEditor();
}

// Null when the selected column has no field behind it, as with the single placeholder column of a
// grid without fields.
TField* TDBGrid::SelectedField() const
{
    const int i = SelectedIndex();
    return i >= 0 && i < m_columns.size() ? m_columns[i] : nullptr;
}

void TDBGrid::SetSelectedIndex(int index)
{
    // Field columns start after the indicator: with an offset of 1, index 2 is grid column 3.
    SetCol(index + IndicatorOffset());
}

// With one title row, grid row 3 gives buffer 2. Title rows and the blank row of an empty grid
// give null, which callers must check.
const TRecordBuffer* TDBGrid::RowBuffer(int row) const
{
    const int i = row - FixedRows();
    return i >= 0 && i < int(m_buffers.size()) ? &m_buffers[size_t(i)] : nullptr;
}

void TDBGrid::Reload()
{
    // Walking the records ends with one change notice, which lands here again.
    if (m_syncing)
        return;
    TDataSet* ds = m_link->DataSet();
    // The three lists are rebuilt together, since m_buffers and m_bookmarks must match index for
    // index. The field pointers belong to the dataset, so they are fetched anew at each reread.
    m_columns.clear();
    m_buffers.clear();
    m_bookmarks.clear();
    if (ds && ds->Active()) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                m_columns.append(ds->Fields(i));
        // The walk is limited to browsing because moving would post a pending edit or insert.
        if (ds->State() == dsBrowse && !ds->IsEmpty()) {
            // Walking the records moves the dataset; its observers hear nothing of it but
            // the one change notice at the end.
            m_syncing = true;
            struct Walk
            {
                TDBGrid* grid;
                TDataSet* ds;
                // Runs on every way out of the block, exceptions included. Controls are enabled
                // first, while m_syncing is still set, so the resulting change notice returns at
                // the top of Reload instead of starting another walk.
                ~Walk()
                {
                    ds->EnableControls();
                    grid->m_syncing = false;
                }
            };
            const TBookmark here = ds->GetBookmark();
            ds->DisableControls();
            Walk walk{this, ds};
            for (ds->First(); !ds->Eof(); ds->Next()) {
                m_buffers.push_back(ds->ActiveBuffer());
                m_bookmarks.push_back(ds->GetBookmark());
            }
            // Goes back before walk is destroyed, so observers get their one notice with the
            // original record current.
            ds->GotoBookmark(here);
        } else if (ds->State() != dsInactive && (ds->State() != dsBrowse || !ds->IsEmpty())) {
            // An insert or edit in progress: only the current record is known for sure.
            m_buffers.push_back(ds->ActiveBuffer());
            m_bookmarks.push_back(ds->GetBookmark());
        }
    }
    // The layout has to come first: SyncCurrent computes grid rows from FixedRows and may select a
    // row that exists only once the row count is set.
    LayoutColumns();
    SyncCurrent();
    InvalidateGrid();
}

void TDBGrid::LayoutColumns()
{
    const int titles = (m_dbOptions & dgTitles) ? 1 : 0;
    const int indicator = IndicatorOffset();
    const int savedCol = Col();
    // At least one data column and one data row are kept even without fields or records. Three
    // fields with an offset of 1 make 4 columns; no records with titles on make 2 rows.
    SetColCount(indicator + std::max<int>(1, int(m_columns.size())));
    SetRowCount(titles + std::max<int>(1, int(m_buffers.size())));
    SetFixedCols(indicator);
    SetFixedRows(titles);
    const QFontMetrics fm(font());
    SetDefaultRowHeight(fm.height() + 4);
    if (indicator)
        SetColWidths(0, 12);
    for (int i = 0; i < m_columns.size(); ++i) {
        TField* f = m_columns[i];
        // Wide enough for the field's display width in zeros or for its title, whichever is
        // larger, plus the 2 pixels DrawCell leaves on each side. If ten zeros take 70 pixels and
        // the label 90, the column gets 94.
        const int width = std::max(fm.horizontalAdvance(QString(std::max(1, f->DisplayWidth()), QLatin1Char('0'))),
                                   fm.horizontalAdvance(f->DisplayLabel()))
                          + 4;
        SetColWidths(indicator + i, width);
    }
    // Puts the current column back after the resize, but never on the indicator.
    SetCol(std::max(savedCol, indicator));
}

void TDBGrid::SyncCurrent()
{
    TDataSet* ds = m_link->DataSet();
    // Stays -1 when there is no record to point at; editing and row moves test for that.
    m_current = -1;
    if (ds && ds->Active() && !m_buffers.empty()) {
        if (ds->State() == dsInsert) {
            // During an insert Reload keeps just the active record, so it is the first data row.
            m_current = FixedRows();
        } else {
            const TBookmark here = ds->GetBookmark();
            const auto it = std::find(m_bookmarks.begin(), m_bookmarks.end(), here);
            if (it == m_bookmarks.end()) {
                // A record the rows do not know (it came after the last read).
                if (!m_syncing) {
                    // The reread calls SyncCurrent again with fresh bookmarks, so this call has
                    // nothing left to do.
                    Reload();
                    return;
                }
            } else {
                m_current = FixedRows() + int(it - m_bookmarks.begin());
            }
        }
    }
    // The flag makes SelectCell accept the row without moving the dataset again. When it is
    // already set, the move began in the grid, which places the row itself.
    if (m_current >= 0 && m_current != Row() && !m_syncing) {
        m_syncing = true;
        SetRow(m_current);
        m_syncing = false;
    }
    InvalidateGrid();
}

// Copies the active record over the current row's buffer, so that the row still shows the new
// values once another row becomes current.
void TDBGrid::RecordChanged()
{
    TDataSet* ds = m_link->DataSet();
    const int i = m_current - FixedRows();
    if (ds && i >= 0 && i < int(m_buffers.size()))
        m_buffers[size_t(i)] = ds->ActiveBuffer();
    InvalidateRow(m_current);
}

bool TDBGrid::SelectCell(int col, int row)
{
    if (!TCustomGrid::SelectCell(col, row))
        return false;
    TDataSet* ds = m_link->DataSet();
    // A move within the current row, or one that came from the dataset, needs no dataset move.
    if (m_syncing || !ds || !ds->Active() || m_current < 0 || row == m_current)
        return true;
    // The text must reach the field before MoveBy, because the move is what posts the record.
    if (EditorMode())
        ApplyEditor();
    // Moving posts a pending edit; a post that fails keeps the grid where it was.
    struct Syncing
    {
        // Clears the flag even if the post throws; otherwise the grid would ignore later dataset
        // notices.
        bool& flag;
        ~Syncing() { flag = false; }
    } syncing{m_syncing};
    m_syncing = true;
    ds->MoveBy(row - m_current);
    // MoveBy reports back through the link, and SyncCurrent sets m_current meanwhile. From row 3
    // to row 5 the dataset moves by 2; if m_current is then 5 the move is accepted, and if it is
    // still 3 it is refused.
    return m_current == row;
}

void TDBGrid::CurrentCellChanged()
{
    TCustomGrid::CurrentCellChanged();
    // Showing an editor that is already open refills it with the new cell's text and moves it
    // there.
    if (EditorMode() || ((m_dbOptions & dgAlwaysShowEditor) && hasFocus()))
        ShowEditor();
}

void TDBGrid::TopLeftChanged()
{
    TCustomGrid::TopLeftChanged();
    if (EditorMode())
        PlaceEditor();
}

bool TDBGrid::IsCellSelected(int col, int row) const
{
    // The editor is a widget of its own, so while it has the focus the grid's hasFocus is false;
    // both are tested to keep the highlight during editing.
    if (!(m_dbOptions & dgAlwaysShowSelection) && !hasFocus() && !(m_editor && m_editor->hasFocus()))
        return false;
    return TCustomGrid::IsCellSelected(col, row);
}

void TDBGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    const QPalette& pal = palette();
    painter.setFont(font());
    const int indicator = IndicatorOffset();
    const int titles = FixedRows();
    if (row < titles) {
        // The placeholder column has no field, hence the upper bound.
        if (col >= indicator && col - indicator < m_columns.size()) {
            painter.setPen(pal.color(QPalette::ButtonText));
            painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             m_columns[col - indicator]->DisplayLabel());
        }
        return;
    }
    if (col < indicator) {
        if (row == m_current) {
            // The current record's mark: a triangle, or an I-beam while editing.
            TDataSet* ds = m_link->DataSet();
            painter.setPen(Qt::black);
            painter.setBrush(Qt::black);
            const QPoint c = rect.center();
            if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
                painter.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
                painter.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
                painter.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
            } else {
                const QPoint points[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                                          QPoint(c.x() - 2, c.y() + 4)};
                painter.drawPolygon(points, 3);
            }
        }
        return;
    }
    const int i = col - indicator;
    TDataSet* ds = m_link->DataSet();
    const TRecordBuffer* buffer = RowBuffer(row);
    if (!ds || !buffer || i >= m_columns.size())
        return;
    TField* field = m_columns[i];
    // The current row reads the dataset itself (it may be being edited), the others
    // their buffers.
    QString text;
    {
        // The scope ends before painting, so the dataset is redirected to a row's buffer just for
        // fetching the text.
        TReadBufferScope scope(ds, row != m_current ? buffer : nullptr);
        text = field->DisplayText();
    }
    painter.setPen(IsHighlighted(state) ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    Qt::Alignment align = Qt::AlignLeft;
    if (field->Alignment() == taRightJustify)
        align = Qt::AlignRight;
    else if (field->Alignment() == taCenter)
        align = Qt::AlignHCenter;
    painter.drawText(rect.adjusted(2, 0, -2, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

bool TDBGrid::event(QEvent* e)
{
    // With dgTabs the Tab keys move between columns instead of leaving the grid.
    if (e->type() == QEvent::KeyPress && (m_dbOptions & dgTabs)) {
        // Has to be caught here, since QWidget::event uses Tab to change the focus before
        // keyPressEvent sees it.
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return TCustomGrid::event(e);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        int col = Col() + (back ? -1 : 1);
        int row = Row();
        // Running off a row's end continues on the next one. With 4 columns, 1 of them fixed, Tab
        // on column 3 goes to column 1 of the row below, and Backtab on column 1 to column 3 of
        // the row above.
        if (col >= ColCount()) {
            col = FixedCols();
            ++row;
        } else if (col < FixedCols()) {
            col = ColCount() - 1;
            --row;
        }
        // Past the first or last row nothing moves, yet the key is still accepted.
        if (row >= FixedRows() && row < RowCount())
            FocusCell(col, row);
        event->accept();
        return;
    }
    case Qt::Key_F2:
        SetEditorMode(!EditorMode());
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!EditorMode() && CanEditCell())
            ShowEditor();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (TDataSet* ds = m_link->DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Cancel();
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Typing a printable character starts editing with that character in place of the old text.
    // Ctrl and Alt combinations go on to the base grid.
    if (!typed.isEmpty() && typed[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (CanEditCell())
            ShowEditor(typed, true);
        event->accept();
        return;
    }
    TCustomGrid::keyPressEvent(event);
}

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    // Noted before the base class handles the press, because that may move the current cell. A
    // click on another cell therefore just selects it, and a second click edits.
    const int oldCol = Col();
    const int oldRow = Row();
    const bool focused = hasFocus();
    TCustomGrid::mousePressEvent(event);
    int col, row;
    // A click on the cell that already was current opens the editor.
    if (event->button() == Qt::LeftButton && focused && MouseToCell(event->position().toPoint(), col, row)
        && col == oldCol && row == oldRow && CanEditCell())
        ShowEditor();
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    TCustomGrid::focusInEvent(event);
    InvalidateGrid();
    // With the editor always shown, focus given to the grid passes on to the editor, unless
    // HideEditor is just handing it back.
    if ((m_dbOptions & dgAlwaysShowEditor) && !m_hidingEditor && CanEditCell()) {
        if (EditorMode())
            m_editor->setFocus(Qt::OtherFocusReason);
        else
            ShowEditor();
    }
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    TCustomGrid::focusOutEvent(event);
    InvalidateGrid();
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    TCustomGrid::resizeEvent(event);
    if (EditorMode())
        PlaceEditor();
}

// Also requires a current record, so the blank row of an empty grid can't be edited.
bool TDBGrid::CanEditCell() const
{
    TField* field = SelectedField();
    return (m_dbOptions & dgEditing) && !(m_dbOptions & dgRowSelect) && !m_readOnly && field && field->CanModify()
           && m_current >= 0;
}

bool TDBGrid::EditorMode() const
{
    return m_editor && m_editor->isVisible();
}

void TDBGrid::SetEditorMode(bool value)
{
    if (value && CanEditCell())
        ShowEditor();
    else if (!value)
        HideEditor();
}

void TDBGrid::ShowEditor(const QString& typed, bool typedText)
{
    if (!CanEditCell())
        return;
    if (!m_editor) {
        // Created on first use as a child of the viewport, so CellRect's coordinates fit it
        // directly and Qt deletes it with the viewport.
        m_editor = new QLineEdit(viewport());
        m_editor->setObjectName(QStringLiteral("InplaceEditor"));
        m_editor->setFrame(false);
        m_editor->installEventFilter(this);
    }
    m_editor->setText(typedText ? typed : SelectedField()->Text());
    // Must follow setText, which resets the modified flag. A typed first character counts as a
    // change, so ApplyEditor will write it even if nothing more is typed.
    m_editor->setModified(typedText);
    PlaceEditor();
    m_editor->show();
    // Takes the focus only if it is already within the grid, so a dataset move made elsewhere
    // doesn't pull it away from another control.
    if (hasFocus() || isAncestorOf(QApplication::focusWidget()))
        m_editor->setFocus(Qt::OtherFocusReason);
    // Existing text is selected so that typing replaces it; after a typed first character, a
    // selection would make the next key overwrite it.
    if (!typedText)
        m_editor->selectAll();
}

void TDBGrid::PlaceEditor()
{
    if (!m_editor)
        return;
    const QRect cell = CellRect(Col(), Row());
    // The rectangle is empty when the cell is scrolled out of view.
    if (cell.isEmpty())
        m_editor->hide();
    else
        m_editor->setGeometry(cell);
}

void TDBGrid::HideEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return;
    // Read before hiding, because a hidden widget loses the focus.
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    if (hadFocus) {
        // The focus coming back from the editor opens no editor again.
        m_hidingEditor = true;
        setFocus(Qt::OtherFocusReason);
        m_hidingEditor = false;
    }
}

void TDBGrid::ApplyEditor()
{
    if (!m_editor || !m_editor->isModified())
        return;
    TField* field = SelectedField();
    // Cleared before the dataset is touched: if Edit or SetText leads back here through the link,
    // the nested call finds nothing to write.
    m_editor->setModified(false);
    if (!field || !m_dataSource)
        return;
    m_dataSource->Edit();
    field->SetText(m_editor->text());
}

void TDBGrid::CancelEditor()
{
    // Cleared first so that nothing triggered by hiding or cancelling can write the discarded
    // text.
    if (m_editor)
        m_editor->setModified(false);
    HideEditor();
    if (TDataSet* ds = m_link->DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert))
        ds->Cancel();
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ApplyEditor();
            // An editor that is always shown stays open, now unmodified, after its text is
            // written.
            if (!(m_dbOptions & dgAlwaysShowEditor))
                HideEditor();
            return true;
        case Qt::Key_Escape:
            CancelEditor();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Row and column moves belong to the grid (the move writes the text first).
            ApplyEditor();
            HideEditor();
            keyPressEvent(key);
            return true;
        default:
            break;
        }
    }
    return TCustomGrid::eventFilter(watched, event);
}
