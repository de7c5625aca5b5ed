/*
 * Lays out the list window and keeps its size in step with its settings. A setter that affects the
 * height ends in UpdateSize, which has SetupRows fix the row count, sets the row heights and the
 * window height, and then calls UpdateWidth; a setter that affects only the width calls
 * UpdateWidth directly. Both do nothing while the list is suspended, so whoever suspends it must
 * call UpdateSize afterwards.
 */
#include "controls/combos/incdropdown.h"

#include "controls/combos/custominccombo.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

TIncDropDown::TIncDropDown(TCustomIncCombo* combo)
    : TStringGrid(combo), m_combo(combo)
{
    // Owned by the combo, shown as a window of its own that never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    // The viewport is a widget of its own and receives the clicks, so it needs the policy as well.
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::WinPanel | QFrame::Raised);
    SetColCount(1);
    SetFixedCols(0);
    SetRowCount(1);
    SetFixedRows(0);
    SetScrollBars(ssNone);
    SetOptions(TGridOptions(goFixedHorzLine | goRowSelect | goThumbTracking));
    SetDefaultDrawing(false);
    if (combo) {
        m_titleFont = combo->font();
        setFont(combo->font());
    }
}

void TIncDropDown::focusInEvent(QFocusEvent* event)
{
    // The combo keeps the focus; the list only looks focused.
    event->ignore();
}

void TIncDropDown::SetColLines(bool value)
{
    m_colLines = value;
    // Both line flags go together because UpdateWidth adds a gap per column as soon as either is
    // set.
    TGridOptions options = Options() & ~TGridOptions(goVertLine | goFixedVertLine);
    if (value)
        options |= goVertLine | goFixedVertLine;
    SetOptions(options);
    UpdateWidth();
}

// Lines make each row one pixel higher, so the whole size is computed again, not just the width.
void TIncDropDown::SetRowLines(bool value)
{
    m_rowLines = value;
    TGridOptions options = Options() & ~TGridOptions(goHorzLine);
    if (value)
        options |= goHorzLine;
    SetOptions(options);
    UpdateSize();
}

void TIncDropDown::SetMaxRows(int value)
{
    m_maxRows = std::max(0, value);
    UpdateSize();
}

void TIncDropDown::SetThumbTracking(bool value)
{
    TGridOptions options = Options() & ~TGridOptions(goThumbTracking);
    if (value)
        options |= goThumbTracking;
    SetOptions(options);
}

void TIncDropDown::SetTitleColor(TColor value)
{
    m_titleColor = value;
    viewport()->update();
}

void TIncDropDown::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    UpdateSize();
}

// Kept as a number because it doubles as the offset between grid rows and data rows.
void TIncDropDown::SetTitles(bool value)
{
    m_titleRow = value ? 1 : 0;
    UpdateSize();
}

void TIncDropDown::SetTitleText(const QString& text)
{
    m_titleText = text;
    viewport()->update();
}

void TIncDropDown::SetListWidth(int value)
{
    m_width = value;
    UpdateWidth();
}

void TIncDropDown::SetRowColor(TColor value)
{
    m_rowColor = value;
    SetColor(value);
}

void TIncDropDown::SetRowFont(const QFont& font)
{
    setFont(font);
    UpdateSize();
}

// "10; ;5" gives 10, -1, 5. On a bad part the result is false and widths holds only the numbers
// before it, so callers must not use it then.
bool TIncDropDown::ParseColWidths(const QString& text, QList<int>& widths)
{
    widths.clear();
    if (text.isEmpty())
        return true;
    const QStringList parts = text.split(text.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';'));
    for (const QString& part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty()) {
            widths.append(-1);
            continue;
        }
        bool ok = false;
        const int n = trimmed.toInt(&ok);
        if (!ok || n < 0)
            return false;
        widths.append(n);
    }
    return true;
}

void TIncDropDown::SetColWidthsText(const QString& text)
{
    QList<int> widths;
    // The whole text is checked before the first width is set, so a bad one leaves the grid and
    // the stored text as they were.
    if (!ParseColWidths(text, widths))
        throw EInvalidOperation(QStringLiteral("Invalid integer value for a column width."));
    for (int c = 0; c < widths.size() && c < ColCount(); ++c)
        if (widths.at(c) >= 0)
            SetColWidths(c, widths.at(c));
    m_colWidthsText = text;
    UpdateWidth();
}

bool TIncDropDown::NeedsScrollBar() const
{
    return DataRowCount() > m_maxRows;
}

// Example: columns of 40 and 60 without lines, a frame of 2 and no scroll bar sum to 104. With
// m_width 0 and a drop-down width of 150 the window gets 150 and the last column grows by 46 to
// 106. A fixed width below the sum shrinks the last column instead, down to 0 at the least.
void TIncDropDown::UpdateWidth()
{
    if (m_suspended || !m_combo)
        return;
    const bool scroll = NeedsScrollBar();
    const int scrollWidth = scroll ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    const int gap = (Options() & (goVertLine | goFixedVertLine)) ? GridLineWidth() : 0;
    int columns = 0;
    for (int c = 0; c < ColCount(); ++c)
        columns += ColWidths(c) + gap;
    const int frame = 2 * frameWidth();
    const int sum = columns + frame + scrollWidth;
    int w = sum;
    if (m_width == 0)
        w = std::max(sum, m_combo->GetDropDownWidth());
    else if (m_width == -1)
        w = m_combo->width();
    else
        w = m_width;
    // The last column takes what is left, so the columns fill the list.
    if (ColCount() > 0) {
        const int last = ColCount() - 1;
        SetColWidths(last, std::max(0, ColWidths(last) + w - sum));
    }
    setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(w, height());
    UpdateScrollBars();
}

void TIncDropDown::UpdateSize()
{
    if (m_suspended)
        return;
    // Must run first: the row count decides both the window height and the need for a scroll bar.
    SetupRows();
    const int rowHeight = QFontMetrics(font()).height() + (m_rowLines ? 1 : 0);
    SetDefaultRowHeight(rowHeight);
    int extra = 2 * frameWidth();
    if (m_titleRow > 0 && RowCount() > 0) {
        const int titleHeight = QFontMetrics(m_titleFont).height() + 4;
        SetRowHeights(0, titleHeight);
        extra += titleHeight + 1;
    }
    // With 20 data rows, m_maxRows 7, a row height of 16 and a frame of 2 the window is 7 * 17 + 4
    // = 123 pixels high; a title height of 20 adds 21.
    const int n = std::min(m_maxRows, DataRowCount());
    resize(width(), n * (rowHeight + 1) + extra);
    // Comes after the height is set, because UpdateWidth resizes with the current height.
    UpdateWidth();
}

// Title rows and rows past the end get no frame.
void TIncDropDown::DrawFocusRow(QPainter& painter, int row)
{
    if (row < FixedRows() || row >= RowCount())
        return;
    QRect area;
    for (int c = 0; c < ColCount(); ++c)
        area = area.united(CellRect(c, row));
    if (area.isEmpty())
        return;
    painter.save();
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just outside the rectangle given, hence the
    // reduction by 1.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.restore();
}
