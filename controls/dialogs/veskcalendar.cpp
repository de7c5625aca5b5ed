/*
 * Shows one month as a seven-column grid and keeps the chosen date in m_date. Setters, month
 * steps, clicks and cursor keys all end in the same order: m_date is stored, RebuildGrid derives
 * the day offset and today's mark from it and moves the focused cell, then OnChange is called.
 * DayCellText turns the offset into cell texts, which drawing, selection, clicks and keys read
 * back. The offset must therefore match m_date whenever one of them runs.
 */
#include "controls/dialogs/veskcalendar.h"

#include "platform/ui/colors.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

std::function<QDate()> TVeskCalendar::TodayHook;

QDate TVeskCalendar::Today()
{
    return TodayHook ? TodayHook() : QDate::currentDate();
}

TVeskCalendar::TVeskCalendar(QWidget* parent) : TCustomGrid(parent)
{
    SetColCount(7);
    SetRowCount(7);
    SetFixedCols(0);
    SetFixedRows(1);
    SetFixedColor(clWindow);
    SetScrollBars(ssNone);
    SetOptions(TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goDrawFocusSelected));
    m_dayFont = font();
    // RebuildGrid reads the date, so it is set first. Called from a constructor, that virtual
    // method runs in this class's version even for a derived calendar.
    m_date = Today();
    RebuildGrid();
}

bool TVeskCalendar::LeapYear(int year) const
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int TVeskCalendar::MonthLength(int year, int month) const
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && LeapYear(year) ? 29 : lengths[month - 1];
}

QString TVeskCalendar::DayCellText(int col, int row) const
{
    if (row == 0) {
        const int day = (col + m_startOfWeek) % 7 + 1; // 1 = Sunday
        const int qtDay = day == 1 ? 7 : day - 1;       // Qt: 1 = Monday
        return QLocale().dayName(qtDay, QLocale::ShortFormat);
    }
    // With an offset of -2, column 3 of row 1 gives -2 + 3 + 0 = 1, the first of the month; column
    // 0 gives -2 and stays blank.
    const int number = m_firstDayOffset + col + (row - 1) * 7;
    if (number < 1 || number > CurrentMonthLength())
        return QString();
    return QString::number(number);
}

void TVeskCalendar::SetSelectedDate(const QDate& date)
{
    if (!date.isValid())
        return;
    m_date = date;
    RebuildGrid();
    Change();
}

void TVeskCalendar::SetStartOfWeek(int day)
{
    if (day == m_startOfWeek || day < 0 || day > 6)
        return;
    m_startOfWeek = day;
    RebuildGrid();
}

void TVeskCalendar::SetDayFont(const QFont& font)
{
    m_dayFont = font;
    RebuildGrid();
}

void TVeskCalendar::RebuildGrid()
{
    // While this is set, SelectCell does not refuse a cell because of read-only, so code can still
    // move the date of a read-only calendar.
    m_updating = true;
    const QDate today = Today();
    m_showsCurrentMonth = m_date.month() == today.month() && m_date.year() == today.year();
    m_todayText = QString::number(today.day());
    const QDate first(m_date.year(), m_date.month(), 1);
    const int weekday = first.dayOfWeek() % 7 + 1; // 1 = Sunday ... 7 = Saturday
    // k is the column of the first of the month plus one, wrapped at seven. With weeks from Sunday
    // and a first on Wednesday, weekday and k are 4 and the offset is -2. A first in the last
    // column gives k = 0 and needs -5.
    const int k = (weekday - m_startOfWeek + 7) % 7;
    m_firstDayOffset = k == 0 ? -5 : 2 - k;
    // Day 15 with offset -2 has index 17: column 3, row 3, counting the header as row 0. The
    // largest index, 31 + 5 = 36, still falls in row 6.
    const int index = m_date.day() - m_firstDayOffset;
    FocusCell(index % 7, index / 7 + 1);
    viewport()->update();
    m_updating = false;
}

// Element 1 is the year, 2 the month, anything else the day. A value equal to the present one
// returns early, so OnChange is not called for it.
void TVeskCalendar::ChangeDate(int element, int value)
{
    if (value < 1)
        return;
    int year = Year(), month = Month(), day = Day();
    switch (element) {
    case 1:
        if (value == year)
            return;
        year = value;
        break;
    case 2:
        if (value > 12 || value == month)
            return;
        month = value;
        break;
    default:
        if (value > CurrentMonthLength() || value == day)
            return;
        day = value;
        break;
    }
    // 31 January to February gives the last day of February, not an error.
    day = qMin(day, MonthLength(year, month));
    m_date = QDate(year, month, day);
    m_useCurrentDate = false;
    RebuildGrid();
    Change();
}

void TVeskCalendar::StepMonth(int delta)
{
    const int oldDay = Day();
    // The step starts from the edge of the month, so one day lands in the neighbouring month,
    // across a year's end too. From 31 March back: 1 March less a day is in February, and the day
    // becomes 28 or 29. This holds for a delta of -1 or 1.
    QDate anchor = delta < 0 ? QDate(Year(), Month(), 1) : QDate(Year(), Month(), CurrentMonthLength());
    anchor = anchor.addDays(delta);
    const int day = qMin(oldDay, MonthLength(anchor.year(), anchor.month()));
    SetSelectedDate(QDate(anchor.year(), anchor.month(), day));
}

void TVeskCalendar::Change()
{
    if (OnChange)
        OnChange(this);
}

bool TVeskCalendar::SelectCell(int col, int row)
{
    if (!m_updating && m_readOnly)
        return false;
    if (DayCellText(col, row).isEmpty())
        return false;
    return TCustomGrid::SelectCell(col, row);
}

void TVeskCalendar::Click()
{
    // The handler runs before the day is taken over and still sees the previous date.
    if (OnClick)
        OnClick(this);
    const QString text = Row() >= 1 ? DayCellText(Col(), Row()) : QString();
    if (!text.isEmpty())
        SetDay(text.toInt());
}

void TVeskCalendar::mouseReleaseEvent(QMouseEvent* event)
{
    TCustomGrid::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Click();
}

void TVeskCalendar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TVeskCalendar::keyPressEvent(QKeyEvent* event)
{
    // The cell is noted before the grid handles the key, so only a key that moved it sets the day.
    const int col = Col(), row = Row();
    TCustomGrid::keyPressEvent(event);
    if ((Col() != col || Row() != row) && Row() >= 1) {
        const QString text = DayCellText(Col(), Row());
        if (!text.isEmpty())
            SetDay(text.toInt());
    }
}

void TVeskCalendar::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state)
{
    const QString text = DayCellText(col, row);
    painter.setFont(font());
    painter.fillRect(rect, ColorToQColor(clBtnFace, palette()));
    const bool selected = (state & gdSelected) && row >= 1;
    const QColor brush = selected ? palette().color(QPalette::Highlight)
                                  : ColorToQColor(row == 0 ? FixedColor() : Color(), palette());
    QRect area = rect;
    if (m_showsCurrentMonth && row >= 1 && text == m_todayText) {
        area = rect.adjusted(1, 1, -1, -1);
        QFont dayFont = selected ? font() : m_dayFont;
        if (selected) {
            dayFont.setBold(m_dayFont.bold());
            dayFont.setItalic(m_dayFont.italic());
            dayFont.setUnderline(m_dayFont.underline());
        }
        painter.setFont(dayFont);
        painter.fillRect(area, brush);
        // The frame is drawn after the fill, because the two overlap at the right and bottom
        // edges.
        const QRect frame = rect.adjusted(0, 0, -1, -1);
        painter.setPen(ColorToQColor(clBtnShadow, palette()));
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(ColorToQColor(clBtnHighlight, palette()));
        painter.drawLine(frame.topRight(), frame.bottomRight());
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.setPen(selected ? palette().color(QPalette::HighlightedText) : DayFontColor);
    } else {
        painter.fillRect(area, brush);
        painter.setPen(selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText));
    }
    painter.drawText(area, Qt::AlignCenter, text);
}

void TVeskCalendar::resizeEvent(QResizeEvent* event)
{
    TCustomGrid::resizeEvent(event);
    // Seven cells share what six grid lines leave: a width of 146 with lines of 1 gives (146 - 6)
    // / 7 = 20. Pixels left over by the division stay unused.
    const int line = GridLineWidth();
    SetDefaultColWidth((viewport()->width() - 6 * line) / 7);
    SetDefaultRowHeight((viewport()->height() - 6 * line) / 7);
}
