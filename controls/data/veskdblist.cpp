/*
 * Keeps a one-column grid with a single lookup editor floating over its current cell. Selection,
 * scrolling, focus and resizing lead to PlaceEditor, which loads the cell into the editor; the
 * editor's OnChange carries text back into the cell and may add a row. m_noWriteBack separates the
 * two directions.
 */
#include "controls/data/veskdblist.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QScrollBar>

TVeskDBList::TVeskDBList(QWidget* parent) : TStringGrid(parent)
{
    SetColCount(1);
    SetFixedCols(0);
    SetFixedRows(0);
    SetRowCount(1);
    m_editor = new TVeskLookupList(viewport());
    m_editor->hide();
    m_editor->OnChange = [this](TCustomIncCombo*) {
        if (!m_noWriteBack) {
            SetCells(0, Row(), m_editor->text());
            CellChanged(Row());
        }
    };
    m_editor->OnLookupExit = [this](TVeskLookupList*) { m_editor->hide(); };
    connect(qApp, &QApplication::focusChanged, this, GuardedSlot([this](QWidget*, QWidget* now) {
        if (now != this && now != m_editor && m_editor->isVisible())
            m_editor->hide();
    }));
}

TVeskDBList::~TVeskDBList()
{
    // The editor belongs to the viewport and outlives this destructor's body, so its callbacks
    // into this object are cut first.
    m_editor->OnChange = nullptr;
    m_editor->OnLookupExit = nullptr;
}

void TVeskDBList::SetTableCache(TZorvTableCache* cache)
{
    m_editor->hide();
    m_editor->SetTableCache(cache);
}

int TVeskDBList::EditorWidth() const
{
    // With a 200 pixel column and a 16 pixel scroll bar, the editor is 197 wide, or 180 once there
    // are more rows than fit.
    int width = ColWidths(0) - 3;
    if (RowCount() > VisibleRowCount())
        width -= horizontalScrollBar()->sizeHint().height() + 1;
    return width;
}

void TVeskDBList::PlaceEditor()
{
    // Hiding or focusing the editor can move the focus and re-enter here through focusInEvent.
    if (m_placing)
        return;
    m_placing = true;
    QWidget* active = QApplication::focusWidget();
    const bool choices = GetTableCache() || m_editor->HasOption(tloYesNo) || m_editor->HasOption(tloManualList);
    const bool inView = Row() >= TopRow() && Row() < TopRow() + VisibleRowCount();
    m_noWriteBack = true;
    if ((active != this && active != m_editor) || !choices || !inView) {
        m_editor->hide();
    } else {
        const QString cell = Cells(0, Row());
        // An incremental search edit takes the cell's text as it is; other styles select by index,
        // which is -1 for a text not among the items.
        if (m_editor->Style() == csIncSearchEdit)
            m_editor->SetTextQuiet(cell);
        else
            m_editor->SetItemIndex(m_editor->Items().indexOf(cell));
        const QRect r = CellRect(0, Row());
        m_editor->setGeometry(-1, r.top() - 1, EditorWidth(), r.height() + 1);
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
    }
    m_noWriteBack = false;
    m_placing = false;
}

void TVeskDBList::CellChanged(int row)
{
    // Only a non-empty last row grows the list: with three rows, filling row 2 adds row 3.
    if (row == RowCount() - 1 && !Cells(0, row).isEmpty()) {
        SetRowCount(RowCount() + 1);
        m_editor->resize(EditorWidth(), m_editor->height());
        SetCells(0, RowCount() - 1, QString());
    }
}

void TVeskDBList::CurrentCellChanged()
{
    TStringGrid::CurrentCellChanged();
    PlaceEditor();
}

void TVeskDBList::TopLeftChanged()
{
    TStringGrid::TopLeftChanged();
    PlaceEditor();
}

void TVeskDBList::focusInEvent(QFocusEvent* event)
{
    TStringGrid::focusInEvent(event);
    PlaceEditor();
}

void TVeskDBList::resizeEvent(QResizeEvent* event)
{
    TStringGrid::resizeEvent(event);
    // A hidden editor stays hidden, since placing it could also take the focus.
    if (m_editor->isVisible())
        PlaceEditor();
}
