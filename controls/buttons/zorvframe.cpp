/*
 * Draws a panel as nested rings and keeps its child layout inside them. From the outside in,
 * paintEvent goes through the four coloured borders, the outer bevel, the border width, the inner
 * bevel and the filled middle with the caption, shrinking one rectangle as it goes. The setters
 * here that change a ring's size end in UpdateInsets, which gives the same total to the layout and
 * repaints; the others only repaint, and SetCaption also calls OnCaptionChange.
 */
#include "controls/buttons/zorvframe.h"

#include "platform/ui/alignlayout.h"

#include <QPainter>

namespace {

// Draws width one-pixel rings and shrinks r by each, so the caller goes on inside the bevel: a 2
// wide bevel on 100 by 50 leaves 96 by 46. With bvNone r stays as it is.
void DrawBevel(QPainter& p, QRect& r, TPanelBevel bevel, int width, const QPalette& pal)
{
    if (bevel == bvNone)
        return;
    const QColor light = ColorToQColor(clBtnHighlight, pal);
    const QColor dark = ColorToQColor(clBtnShadow, pal);
    const QColor& topLeft = bevel == bvRaised ? light : dark;
    const QColor& bottomRight = bevel == bvRaised ? dark : light;
    for (int i = 0; i < width; ++i) {
        p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
        p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
        p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
        p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

TZorvFrame::TZorvFrame(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    AlignLayoutOf(this);
    UpdateInsets();
}

void TZorvFrame::UpdateInsets()
{
    // Children are aligned inside the borders and, as in any panel, inside the bevels.
    const int bevels = ((m_bevelOuter != bvNone) + (m_bevelInner != bvNone)) * m_bevelWidth + m_borderWidth;
    if (auto* layout = qobject_cast<TAlignLayout*>(this->layout())) {
        layout->SetClientInsets(QMargins(m_left + bevels, m_top + bevels, m_right + bevels, m_bottom + bevels));
        layout->Realign();
    }
    update();
}

void TZorvFrame::SetTopBorderWidth(int value)
{
    m_top = value;
    UpdateInsets();
}

void TZorvFrame::SetBottomBorderWidth(int value)
{
    m_bottom = value;
    UpdateInsets();
}

void TZorvFrame::SetLeftBorderWidth(int value)
{
    m_left = value;
    UpdateInsets();
}

void TZorvFrame::SetRightBorderWidth(int value)
{
    m_right = value;
    UpdateInsets();
}

void TZorvFrame::SetDefaultDrawing(bool value)
{
    m_defaultDrawing = value;
    update();
}

void TZorvFrame::SetFrameColor(TColor color)
{
    m_frameColor = color;
    update();
}

void TZorvFrame::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
    // Called also when the text is unchanged, so a handler that sets the caption again must see to
    // it that it stops.
    if (OnCaptionChange)
        OnCaptionChange(this);
}

void TZorvFrame::SetBevelOuter(TPanelBevel bevel)
{
    m_bevelOuter = bevel;
    UpdateInsets();
}

void TZorvFrame::SetBevelInner(TPanelBevel bevel)
{
    m_bevelInner = bevel;
    UpdateInsets();
}

void TZorvFrame::SetBorderWidth(int width)
{
    m_borderWidth = width;
    UpdateInsets();
}

void TZorvFrame::SetColor(TColor color)
{
    m_color = color;
    update();
}

void TZorvFrame::SetFontColor(TColor color)
{
    m_fontColor = color;
    update();
}

void TZorvFrame::SetCaptionAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QRect TZorvFrame::ClientRect() const
{
    return rect().marginsRemoved(QMargins(m_left, m_top, m_right, m_bottom));
}

int TZorvFrame::GetCaptionHeight() const
{
    const QFontMetrics fm(font());
    // The added letters give an empty caption the height of a line too.
    const QString text = m_caption.isEmpty() ? QStringLiteral("AyY") : QStringLiteral("AYy") + m_caption;
    return fm.boundingRect(QRect(0, 0, 10000, 0), Qt::AlignLeft, text).height();
}

int TZorvFrame::GetFrameHeight() const
{
    return ((m_bevelOuter != bvNone) + (m_bevelInner != bvNone)) * m_bevelWidth + m_top + m_bottom;
}

void TZorvFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    if (m_frameColor != clNone)
        p.fillRect(rect(), ColorToQColor(m_frameColor, pal));
    QRect r = ClientRect();
    DrawBevel(p, r, m_bevelOuter, m_bevelWidth, pal);
    const QColor panel = ColorToQColor(m_color, pal);
    if (panel.isValid()) {
        for (int i = 0; i < m_borderWidth; ++i) {
            p.setPen(panel);
            // With a one-pixel pen drawRect covers one pixel more than the given width and height,
            // hence the -1.
            p.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
    } else {
        // Without a valid colour nothing is drawn, but the inner bevel must still start at the
        // same place.
        r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    }
    DrawBevel(p, r, m_bevelInner, m_bevelWidth, pal);
    if (panel.isValid())
        p.fillRect(r, panel);
    if (!m_caption.isEmpty()) {
        p.setFont(font());
        p.setPen(ColorToQColor(m_fontColor, pal));
        const QFontMetrics fm(font());
        const QString text = m_defaultDrawing ? m_caption : m_caption.left(255);
        const int h = fm.boundingRect(QStringLiteral("W")).height();
        // One line high and centred: with r 40 high and h 14 it starts 13 below r's top.
        const QRect line(r.left(), r.top() + (r.height() - h) / 2, r.width(), h);
        int flags = int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
        if (!m_defaultDrawing)
            flags |= Qt::TextExpandTabs;
        p.drawText(m_defaultDrawing ? r : line, flags, text);
    }
    // Last, so that the handler draws over the finished panel with the same painter.
    if (OnPaint)
        OnPaint(this, p);
}
