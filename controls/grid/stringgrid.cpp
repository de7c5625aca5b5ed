/*
 * Keeps a text and an optional value per cell in two hash maps that share one key made of column
 * and row, so empty cells take no room. The setters ignore positions outside the grid, and a
 * lookup that finds nothing gives an empty text or an invalid value. SetCells repaints just its
 * own cell, while SetObjects repaints nothing.
 */
#include "controls/grid/stringgrid.h"

#include <QPainter>

TStringGrid::TStringGrid(QWidget* parent) : TCustomGrid(parent)
{
}

QString TStringGrid::Cells(int col, int row) const
{
    return m_cells.value(Key(col, row));
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    // Removing the entry reads back the same as storing an empty text, so cleared cells do not
    // fill the map.
    if (text.isEmpty())
        m_cells.remove(Key(col, row));
    else
        m_cells.insert(Key(col, row), text);
    // A grid not shown (a list filled before its window shows) has nothing to repaint:
    // update would do nothing with the rectangle.
    QWidget* view = viewport();
    if (!view->isVisible() || !view->updatesEnabled())
        return;
    const QRect r = CellRect(col, row);
    if (!r.isEmpty())
        view->update(r);
}

QVariant TStringGrid::Objects(int col, int row) const
{
    return m_objects.value(Key(col, row));
}

void TStringGrid::SetObjects(int col, int row, const QVariant& value)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    if (value.isValid())
        m_objects.insert(Key(col, row), value);
    else
        m_objects.remove(Key(col, row));
}

QStringList TStringGrid::Cols(int col) const
{
    QStringList list;
    for (int r = 0; r < RowCount(); ++r)
        list.append(Cells(col, r));
    return list;
}

QStringList TStringGrid::Rows(int row) const
{
    QStringList list;
    for (int c = 0; c < ColCount(); ++c)
        list.append(Cells(c, row));
    return list;
}

void TStringGrid::SetRows(int row, const QStringList& texts)
{
    // The whole row is replaced: columns beyond the end of the list are emptied, and surplus texts
    // are ignored.
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, row, c < texts.size() ? texts[c] : QString());
}

void TStringGrid::ClearCells()
{
    m_cells.clear();
    m_objects.clear();
    viewport()->update();
}

void TStringGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    // With default drawing off, no text is painted here, but the base class is still called.
    if (DefaultDrawing()) {
        painter.setPen(palette().color(IsHighlighted(state) ? QPalette::HighlightedText : QPalette::Text));
        painter.setFont(font());
        painter.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         Cells(col, row));
    }
    TCustomGrid::DrawCell(painter, col, row, rect, state);
}
