// The label/value grid of the information windows: two columns, no fixed cells, every
// cell on the button face with its text at the top left; a cell whose text is "-" is a
// horizontal line.
#pragma once

#include "controls/grid/stringgrid.h"

class TInfoGrid : public TStringGrid
{
    Q_OBJECT
public:
    explicit TInfoGrid(QWidget* Parent = nullptr);

    // The least width of the label column (0: none).
    int MinCol1Width = 0;

    // One empty row; the row height is the text height of "BX" + 4.
    void Clear();
    void AddRow(const QString& Label, const QString& Value);
    // Label and value split at the first line feed (without one: the whole text is the value).
    void AddLine(const QString& Text);
    void AddBlankRow();
    // The label column as wide as the widest label, the value column the rest; with
    // FitHeight the grid is as high as its rows.
    void FitColumns(bool FitHeight);
    // The last filled row (-1 when empty).
    int LastRow() const { return m_lastRow; }

protected:
    void DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect, TGridDrawState State) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    int m_lastRow = -1;
    int m_labelWidth = 0;
};
