/*
 * Draws a column of equally high buttons and turns mouse input into a button index and caption.
 * The layout is not stored: the button count, rectangles and captions are worked out from the
 * current size, font, gap and border whenever they are needed, so painting, hit testing and click
 * reports follow the same rules. The mouse handlers change only the hot and pressed state and ask
 * for a repaint; paintEvent then draws from that state. A click starts with a press on a shown
 * button and reaches OnButtonClick only when the release falls on the same button.
 */
#include "controls/buttons/indextabs.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>

namespace {

// The last letter of each group, top to bottom, for 2..25 letter buttons.
const char* const kGroupEnds[] = {
    "LZ", "IRZ", "GMSZ", "FLQTZ", "DHMQTZ", "DHLOSVZ", "CFILOSVZ", "CFHJLOSVZ", "CFHJLOQSVZ",
    "BDFHJLOQSVZ", "BDFHJLOQSVXZ", "BDFHJLOQSTVXZ", "BDFHJLMOQRTVXZ", "BCDFHJLMOQRTVXZ",
    "BCDFHJLMOQRSTVXZ", "BCDFHJLMNOQRSTVXZ", "ABCDFHJLMNOQRSTVXZ", "ABCDFHJKLMNOQRSTVXZ",
    "ABCDFGHJKLMNOQRSTVXZ", "ABCDEFGHJKLMNOQRSTVXZ", "ABCDEFGHIJKLMNOQRSTVXZ",
    "ABCDEFGHIJKLMNOQRSTUVXZ", "ABCDEFGHIJKLMNOQRSTUVXYZ", "ABCDEFGHIJKLMNOQRSTUVWXYZ"};

} // namespace

TIndexTabs::TIndexTabs(QWidget* parent) : QWidget(parent)
{
    // Qt does not clear the background with this attribute set, so paintEvent has to cover the
    // whole widget, gaps and borders included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a mouse button is held, and the hot button
    // could not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    resize(35, 100);
}

void TIndexTabs::SetButtonGap(int value)
{
    // A gap of 0 or more keeps the divisor in VisibleButtons above zero.
    value = std::clamp(value, 0, 16);
    if (value != m_buttonGap) {
        m_buttonGap = value;
        repaint();
    }
}

void TIndexTabs::SetBorderWidth(int value)
{
    value = std::clamp(value, 0, 16);
    if (value != m_borderWidth) {
        m_borderWidth = value;
        repaint();
    }
}

void TIndexTabs::SetUpperCase(bool value)
{
    if (value != m_upperCase) {
        m_upperCase = value;
        repaint();
    }
}

void TIndexTabs::SetFlat(bool value)
{
    m_flat = value;
    update();
}

void TIndexTabs::SetColor(TColor value)
{
    m_color = value;
    update();
}

int TIndexTabs::ButtonHeight() const
{
    return fontMetrics().height() + 4;
}

QSize TIndexTabs::sizeHint() const
{
    // Wide enough for every caption the bar may show in its font: the digits, each letter
    // of a group of up to two and the first and last of a longer one ("m-o").
    const QFontMetrics metrics = fontMetrics();
    auto cased = [this](QString text) { return m_upperCase ? text : text.toLower(); };
    int widest = std::max(metrics.horizontalAdvance(QStringLiteral("123")), metrics.horizontalAdvance(cased(QStringLiteral("A-Z"))));
    for (const char* ends : kGroupEnds) {
        char first = 'A';
        // Each end letter closes one group and the next group starts one letter later: "IRZ" gives
        // A to I, J to R and S to Z.
        for (const char* end = ends; *end; first = char(*end + 1), ++end) {
            QString group;
            if (*end - first >= 2)
                group = QString(QLatin1Char(first)) + QLatin1Char('-') + QLatin1Char(*end);
            else
                for (char c = first; c <= *end; ++c)
                    group += QLatin1Char(c);
            widest = std::max(widest, metrics.horizontalAdvance(cased(group)));
        }
    }
    // The caption's clip stays a pixel inside the edge, and a pressed caption moves by one.
    const int width = widest + 2 * m_borderWidth + 6;
    // This height holds all 27 places: with buttons 19 high, gap 2 and no border it is 567, and
    // VisibleButtons gets 569 / 21 = 27.
    return QSize(width, PlaceCount * (ButtonHeight() + m_buttonGap) + 2 * m_borderWidth);
}

int TIndexTabs::VisibleButtons() const
{
    // The last button needs no gap below it, so one gap is added before dividing. Height 100, gap
    // 2, no border and buttons 19 high give 102 / 21 = 4.
    const int n = (height() + m_buttonGap - 2 * m_borderWidth) / (m_buttonGap + ButtonHeight());
    // The lower limit keeps "123" and one letter button even in a bar too low for both, so
    // GetButtonCaption has at least one letter button to work with.
    return std::clamp(n, 2, PlaceCount);
}

QRect TIndexTabs::ButtonRect(int index) const
{
    const int h = ButtonHeight();
    // QRect built from two points includes both corners, hence the - 1 on the right and bottom.
    return QRect(QPoint(m_borderWidth, index * (h + m_buttonGap) + m_borderWidth),
                 QPoint(width() - m_borderWidth - 1, index * (h + m_buttonGap) + m_borderWidth + h - 1));
}

QString TIndexTabs::GetButtonCaption(int index) const
{
    const int letters = VisibleButtons() - 1;
    auto cased = [this](QString text) { return m_upperCase ? text : text.toLower(); };
    if (index <= 0)
        return QStringLiteral("123");
    if (index > letters)
        return QString();
    if (letters == 1)
        return cased(QStringLiteral("A-Z"));
    if (letters >= 26)
        return cased(QString(QChar('A' + index - 1)));
    // The table starts at two letter buttons, hence the - 2. With three the entry is "IRZ": index
    // 2 starts one past 'I' and ends at 'R', while index 1 has no end before it and starts at 'A'.
    const char* ends = kGroupEnds[letters - 2];
    const char first = index == 1 ? 'A' : char(ends[index - 2] + 1);
    const char last = ends[index - 1];
    QString group;
    for (char c = first; c <= last; ++c)
        group += QLatin1Char(c);
    group = cased(group);
    // Measured after the case change, since small and capital letters differ in width. Groups of
    // one or two letters are never shortened.
    if (group.size() > 2 && fontMetrics().horizontalAdvance(group) > width() - 2)
        group = group.left(1) + QLatin1Char('-') + group.right(1);
    return group;
}

int TIndexTabs::PlaceAt(const QPoint& pos) const
{
    // Goes through all 27 places, also those past the last shown button, so a press still has to
    // be checked against VisibleButtons. A point in a gap or border gives -1.
    for (int i = 0; i < PlaceCount; ++i)
        if (ButtonRect(i).contains(pos))
            return i;
    return -1;
}

void TIndexTabs::PaintButton(QPainter& painter, int index, bool down)
{
    const QRect r = ButtonRect(index);
    const bool hot = index == m_hot;
    painter.fillRect(r, ColorToQColor(m_color, palette()));
    if (!m_flat || hot) {
        // A thin raised edge, or a thin sunken one while pressed.
        qDrawShadePanel(&painter, r, palette(), down, 1);
    }
    // A flat button that was raised gets no edge: the fill above took the raised look away.
    QColor text = palette().color(QPalette::WindowText);
    if (m_hotTrack && hot)
        text = ColorToQColor(m_hotTrackColor, palette());
    // The clip, pen and font set for this caption are undone by restore, so the clip does not cut
    // off the next button.
    painter.save();
    const QRect clip = r.adjusted(1, 1, -1, -1);
    painter.setClipRect(clip);
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(clip.translated(down ? 1 : 0, down ? 1 : 0), Qt::AlignHCenter | Qt::AlignTop,
                     GetButtonCaption(index));
    painter.restore();
    m_raised[index] = hot && (m_flat || m_hotTrack);
}

void TIndexTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(m_color, palette()));
    m_raised.fill(false);
    const int n = VisibleButtons();
    for (int i = 0; i < n; ++i)
        PaintButton(painter, i, i == m_pressed && m_downDrawn);
}

void TIndexTabs::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

void TIndexTabs::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int place = PlaceAt(event->position().toPoint());
    if (place < 0 || place >= VisibleButtons())
        return;
    m_pressed = place;
    m_pressing = true;
    m_downDrawn = true;
    update();
}

void TIndexTabs::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_flat || m_hotTrack) {
        const int place = PlaceAt(pos);
        if (place != m_hot) {
            ClearHotTrack();
            m_hot = place;
            update();
        }
    }
    if (m_pressing) {
        // m_pressing is set only together with a valid m_pressed. Dragging off the button draws it
        // raised and dragging back draws it sunken, without ending the press.
        const bool inside = ButtonRect(m_pressed).contains(pos);
        if (inside != m_downDrawn) {
            m_downDrawn = inside;
            update();
        }
    }
}

void TIndexTabs::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing)
        return;
    // The index is kept and the press state cleared before the callback runs, so a handler that
    // asks PressedButton gets -1.
    const int pressed = m_pressed;
    m_pressing = false;
    m_pressed = -1;
    m_downDrawn = false;
    update();
    if (ButtonRect(pressed).contains(event->position().toPoint()) && OnButtonClick)
        OnButtonClick(this, pressed, GetButtonCaption(pressed));
}

void TIndexTabs::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    ClearHotTrack();
}

void TIndexTabs::ClearHotTrack()
{
    // update only schedules the painting, so m_hot is already -1 when the bar is drawn again.
    if (m_hot >= 0)
        update();
    m_hot = -1;
}
