// The drop-down list of the list-box combos: its rows are the combo's entries (drawn from
// the combo's Items, never copied), with a vertical scroll bar when there are more entries
// than MaxRows. A press, drag or release on a row selects that entry in the combo, and any
// left release over the list closes it. Dragging past the top or bottom edge scrolls one
// row per timer step: every 250 ms within 2 pixels of the edge, 295 - 15 * d ms at d
// pixels (145 ms at 10 pixels, every step from 20 pixels on).
#pragma once

#include "controls/combos/incdropdown.h"

#include <QTimer>

class TCustomIncListBoxCombo;

class TIncDropDownList : public TIncDropDown
{
    Q_OBJECT
public:
    explicit TIncDropDownList(TCustomIncListBoxCombo* combo);

    // Rows = entries + title row (title row + 1 without entries); fixed rows = title row.
    void SetupRows() override;
    // Column count from the options (measured when 0), then the sizes of the base.
    void UpdateSize() override;
    // Column widths from ColWidths (characters) or the measured pixel widths.
    void UpdateWidth() override;
    // Scroll bar range, page and position brought into line with the rows.
    void UpdateScrollBar();

    // The auto-scroll interval for a mouse d pixels outside the list (0 inside).
    static int ScrollInterval(int distance);
    // One auto-scroll step (what the timer runs).
    void TimedScroll();
    bool Selecting() const { return m_selecting; }

protected:
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void SelectRowAt(int y);
    void SelectCurrentRow();
    void TimedScrollDelay(int y);

    TCustomIncListBoxCombo* m_listCombo;
    QTimer m_scrollTimer;
    bool m_selecting = false;
    int m_lastY = 0;
};
