/*
 * Shows the combo's entries as grid rows and turns mouse actions into selections. A left press on
 * a data row sets m_selecting and starts the timer; moves inside the viewport select the row under
 * the pointer, while above or below it the timer steps on row by row, using the last y that the
 * mouse handlers stored. The release selects once more, stops the timer and closes the list
 * through the combo. Selections go to the combo by entry index, which is the grid row less the
 * title row.
 */
#include "controls/combos/incdropdownlist.h"

#include "controls/combos/inclistboxcombo.h"
#include "controls/combos/listboxoptions.h"
#include "platform/ui/application.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

TIncDropDownList::TIncDropDownList(TCustomIncListBoxCombo* combo)
    : TIncDropDown(combo), m_listCombo(combo)
{
    SetScrollBars(ssVertical);
    m_scrollTimer.setSingleShot(false);
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { RunGuarded([&] { TimedScroll(); }); });
}

// An empty list still gets one blank data row: with a title 3 entries make 4 rows and no entries
// make 2.
void TIncDropDownList::SetupRows()
{
    const int entries = m_listCombo ? m_listCombo->Items().size() : 0;
    SetRowCount(entries + TitleRow() + (entries == 0 ? 1 : 0));
    SetFixedRows(TitleRow());
}

void TIncDropDownList::UpdateSize()
{
    if (m_suspended)
        return;
    if (m_listCombo)
        SetColCount(m_listCombo->DropDownOptions()->EffectiveColCount());
    TIncDropDown::UpdateSize();
    UpdateScrollBar();
}

// A given width counts characters: 10 with a "0" 7 pixels wide gives 74. Columns left empty or not
// given use the measured width + 4, or just 4 when none was measured.
void TIncDropDownList::UpdateWidth()
{
    if (m_suspended || !m_listCombo)
        return;
    QList<int> chars;
    ParseColWidths(ColWidthsText(), chars);
    const QStringList measured = m_listCombo->DropDownOptions()->MeasuredWidths.split(QLatin1Char('\t'));
    const QFontMetrics fm(font());
    for (int c = 0; c < ColCount(); ++c) {
        int width;
        if (c < chars.size() && chars.at(c) >= 0)
            width = fm.horizontalAdvance(QLatin1Char('0')) * chars.at(c) + 4;
        else
            width = (c < measured.size() ? measured.at(c).toInt() : 0) + 4;
        // Every width is set afresh because the base call below stretches the last column;
        // otherwise that stretch would count in the next sum and an automatic width could not
        // shrink again.
        SetColWidths(c, width);
    }
    TIncDropDown::UpdateWidth();
}

void TIncDropDownList::UpdateScrollBar()
{
    UpdateScrollBars();
}

void TIncDropDownList::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState)
{
    const QPalette& pal = palette();
    if (!m_listCombo)
        return;
    if (row < TitleRow()) {
        painter.fillRect(rect, ColorToQColor(TitleColor(), pal));
        painter.setFont(TitleFont());
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawText(rect.adjusted(2, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         ColumnText(TitleText(), col));
        // Raised edge: light along the top, shadow along the bottom and right.
        painter.setPen(ColorToQColor(clBtnHighlight, pal));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.setPen(ColorToQColor(clBtnShadow, pal));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        return;
    }
    const int index = row - TitleRow();
    const QStringList& items = m_listCombo->Items();
    // The grid always has a current row, so it is highlighted only when the combo really has a
    // selected entry.
    const bool current = row == Row() && m_listCombo->ItemIndex() >= 0;
    QRect cell = rect;
    if (!ColLines())
        cell.adjust(-1, 0, 1, 0);
    painter.setClipRect(cell);
    // The list is never the active window, so the active colours are asked for by name; the
    // inactive ones could look faded.
    painter.fillRect(cell, current ? pal.color(QPalette::Active, QPalette::Highlight) : ColorToQColor(RowColor(), pal));
    painter.setPen(current ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::Active, QPalette::Text));
    painter.setFont(font());
    // The blank row of an empty list has no entry behind it and is drawn without text.
    const QString text = index < items.size() ? ColumnText(items.at(index), col) : QString();
    painter.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                     text);
}

void TIncDropDownList::paintEvent(QPaintEvent* event)
{
    TIncDropDown::paintEvent(event);
    // Without a selected entry the candidate of the search shows a focus frame.
    if (m_listCombo && m_listCombo->ItemIndex() < 0 && !m_listCombo->Items().isEmpty()) {
        QPainter painter(viewport());
        DrawFocusRow(painter, Row());
    }
}

// Up to a distance of 3 the interval is 250 ms; 10 pixels give 145 ms, and from 20 on it is 0.
int TIncDropDownList::ScrollInterval(int distance)
{
    if (distance <= 2)
        return 250;
    return std::max(0, 295 - 15 * distance);
}

void TIncDropDownList::TimedScrollDelay(int y)
{
    int distance = 0;
    // With a viewport 100 pixels high, y = 100 is the first position outside and counts as 1, as
    // does y = -1.
    if (y < 0)
        distance = -y;
    else if (y >= viewport()->height())
        distance = y - viewport()->height() + 1;
    m_scrollTimer.setInterval(ScrollInterval(distance));
    if (!m_scrollTimer.isActive())
        m_scrollTimer.start();
}

// Does nothing while the pointer is inside the viewport, so the timer may keep running until the
// release. The steps stop at the first row below the title and at the last row.
void TIncDropDownList::TimedScroll()
{
    if (!m_selecting)
        return;
    int row = Row();
    if (m_lastY < 0)
        row = std::max(FixedRows(), row - 1);
    else if (m_lastY >= viewport()->height())
        row = std::min(RowCount() - 1, row + 1);
    else
        return;
    FocusCell(Col(), row);
    SelectCurrentRow();
}

void TIncDropDownList::SelectCurrentRow()
{
    const int index = Row() - TitleRow();
    // The check keeps the title row and the blank row of an empty list from being selected.
    if (m_listCombo && index >= 0 && index < m_listCombo->Items().size())
        m_listCombo->SelectFromList(index);
}

void TIncDropDownList::SelectRowAt(int y)
{
    int col, row;
    // Only the row matters, so x is fixed at 1 and the pointer may stray sideways.
    if (!MouseToCell(QPoint(1, y), col, row) || row < TitleRow())
        return;
    if (row != Row())
        FocusCell(Col(), row);
    SelectCurrentRow();
}

void TIncDropDownList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_listCombo || !m_listCombo->CanEdit()) {
        event->accept();
        return;
    }
    RunGuarded([&] {
        const int y = event->position().toPoint().y();
        m_lastY = y;
        int col, row;
        if (MouseToCell(QPoint(1, y), col, row) && row >= TitleRow()) {
            m_selecting = true;
            TimedScrollDelay(y);
            SelectRowAt(y);
        }
    });
    event->accept();
}

void TIncDropDownList::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        event->accept();
        return;
    }
    RunGuarded([&] {
        const int y = event->position().toPoint().y();
        m_lastY = y;
        // Outside the viewport only the position and the delay are updated; the timer does the
        // selecting there.
        if (y >= 0 && y < viewport()->height())
            SelectRowAt(y);
        TimedScrollDelay(y);
    });
    event->accept();
}

void TIncDropDownList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    RunGuarded([&] {
        if (m_selecting)
            SelectCurrentRow();
        m_selecting = false;
        m_scrollTimer.stop();
        // Closes even when no selection began, as after a press on the title row or in a combo
        // that cannot be edited.
        if (m_listCombo)
            m_listCombo->CloseUp();
    });
    event->accept();
}

void TIncDropDownList::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}
