/*
 * Collects label/value rows, sizes the two columns to them and paints the cells itself. The other
 * Add methods go through AddRow, which tracks the widest label; FitColumns turns that width into
 * column widths, so it has to run after the rows are added, and it runs again on each resize.
 */
#include "app/startup/infogrid.h"

#include <QPainter>

TInfoGrid::TInfoGrid(QWidget* Parent) : TStringGrid(Parent)
{
    SetColCount(2);
    SetFixedCols(0);
    SetFixedRows(0);
    SetDefaultDrawing(false);
    Clear();
}

void TInfoGrid::Clear()
{
    ClearCells();
    SetRowCount(1);
    SetDefaultRowHeight(fontMetrics().height() + 4);
    m_lastRow = -1;
    m_labelWidth = 0;
}

void TInfoGrid::AddRow(const QString& Label, const QString& Value)
{
    // One empty row is kept below the last filled one: the first call makes m_lastRow 0 and
    // RowCount 2.
    ++m_lastRow;
    if (RowCount() < m_lastRow + 2)
        SetRowCount(m_lastRow + 2);
    SetCells(0, m_lastRow, Label);
    SetCells(1, m_lastRow, Value);
    m_labelWidth = qMax(m_labelWidth, fontMetrics().horizontalAdvance(Label) + 22);
}

void TInfoGrid::AddLine(const QString& Text)
{
    const int feed = Text.indexOf(QLatin1Char('\n'));
    if (feed < 0)
        AddRow(QString(), Text);
    else
        AddRow(Text.left(feed), Text.mid(feed + 1));
}

void TInfoGrid::AddBlankRow()
{
    AddRow(QString(), QString());
}

void TInfoGrid::FitColumns(bool FitHeight)
{
    int label = m_labelWidth;
    if (MinCol1Width > 0)
        label = qMax(label, MinCol1Width);
    SetColWidths(0, label);
    // A viewport of 400 with a label column of 102 leaves 292; 10 is the floor for a narrow grid.
    SetColWidths(1, qMax(10, viewport()->width() - label - 6));
    if (FitHeight) {
        int height = 0;
        for (int row = 0; row < RowCount(); ++row)
            height += RowHeights(row) + 1;
        setFixedHeight(height + 2 * frameWidth());
    }
}

void TInfoGrid::resizeEvent(QResizeEvent* Event)
{
    TStringGrid::resizeEvent(Event);
    // Passing false keeps a resize from setting the height again.
    FitColumns(false);
}

void TInfoGrid::DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect, TGridDrawState)
{
    Painter.fillRect(Rect, palette().color(QPalette::Button));
    const QString text = Cells(Col, Row);
    Painter.setPen(palette().color(QPalette::ButtonText));
    if (text == QLatin1String("-")) {
        const int y = Rect.center().y();
        // The line ends 12 pixels early, which leaves a gap between the columns.
        Painter.drawLine(Rect.left(), y, Rect.right() - 12, y);
        return;
    }
    Painter.drawText(Rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}
