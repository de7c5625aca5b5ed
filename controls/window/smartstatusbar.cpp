/*
 * Paints a row of panels, or a single text in simple mode, straight onto the widget. The panel
 * list is the one source of the geometry: PanelRect adds up the widths on demand for both full
 * paints and partial repaints, so no rectangle can go stale. The panel setters ignore an index out
 * of range or an unchanged value, and otherwise schedule a repaint. The size grip is a real child
 * widget, which PlaceGrip puts back into the corner after each resize.
 */
#include "controls/window/smartstatusbar.h"

#include "platform/ui/alignlayout.h"
#include "platform/ui/colors.h"

#include <QPainter>
#include <QSizeGrip>

TSmartStatusBar::TSmartStatusBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    SetWidgetColor(this, clBtnFace);
    resize(parent ? parent->width() : 200, 19);
    if (parent)
        SetAlign(this, alBottom);
    m_grip = new QSizeGrip(this);
    PlaceGrip();
}

int TSmartStatusBar::AddPanel(const TSmartStatusPanel& panel)
{
    m_panels.append(panel);
    update();
    return m_panels.size() - 1;
}

void TSmartStatusBar::InsertPanel(int index, const TSmartStatusPanel& panel)
{
    // An index out of range is pulled to the nearest end: with 3 panels, -1 inserts at 0 and 9
    // appends at 3.
    m_panels.insert(std::clamp(index, 0, int(m_panels.size())), panel);
    update();
}

void TSmartStatusBar::RemovePanel(int index)
{
    if (index < 0 || index >= m_panels.size())
        return;
    m_panels.removeAt(index);
    update();
}

void TSmartStatusBar::SetPanelText(int index, const QString& text)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].Text == text)
        return;
    m_panels[index].Text = text;
    // A new text moves no other panel, so this rectangle alone is repainted; a new width shifts
    // its neighbours and needs the whole bar.
    update(PanelRect(index));
}

void TSmartStatusBar::SetPanelWidth(int index, int width)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].Width == width)
        return;
    m_panels[index].Width = width;
    update();
}

void TSmartStatusBar::SetPanelBevel(int index, TStatusPanelBevel bevel)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].Bevel == bevel)
        return;
    m_panels[index].Bevel = bevel;
    update();
}

void TSmartStatusBar::SetPanelStyle(int index, TStatusPanelStyle style)
{
    if (index < 0 || index >= m_panels.size() || m_panels[index].Style == style)
        return;
    m_panels[index].Style = style;
    update();
}

QRect TSmartStatusBar::PanelRect(int index) const
{
    if (index < 0 || index >= m_panels.size())
        return QRect();
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_panels[i].Width;
    // With a bar 300 wide and widths 50, 80 and 60, panel 1 spans 50 to 130 and panel 2, being
    // last, spans 130 to 300; its own 60 is not used. Panels before it that overrun the bar leave
    // it a width of 0, not a negative one.
    const int right = index == m_panels.size() - 1 ? width() : left + m_panels[index].Width;
    return QRect(left, 2, std::max(0, right - left), height() - 2);
}

void TSmartStatusBar::SetSimplePanel(bool value)
{
    if (value == m_simplePanel)
        return;
    m_simplePanel = value;
    update();
}

void TSmartStatusBar::SetSimpleText(const QString& text)
{
    if (text == m_simpleText)
        return;
    m_simpleText = text;
    // Outside simple mode the text is only stored; SetSimplePanel repaints when the mode is
    // switched on.
    if (m_simplePanel)
        update();
}

void TSmartStatusBar::SetSizeGrip(bool value)
{
    m_sizeGrip = value;
    PlaceGrip();
}

void TSmartStatusBar::PlaceGrip()
{
    const QSize s = m_grip->sizeHint();
    m_grip->setGeometry(width() - s.width(), height() - s.height(), s.width(), s.height());
    m_grip->setVisible(m_sizeGrip);
}

void TSmartStatusBar::DrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    if (OnDrawPanel)
        OnDrawPanel(this, panel, rect, painter);
    else
        painter.fillRect(rect, ColorToQColor(clBtnFace, palette()));
}

void TSmartStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const QColor light = ColorToQColor(clBtnHighlight, pal);
    const QColor dark = ColorToQColor(clBtnShadow, pal);
    p.setFont(font());
    p.setPen(pal.color(QPalette::WindowText));
    if (m_simplePanel) {
        p.drawText(rect().adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_simpleText);
        return;
    }
    for (int i = 0; i < m_panels.size(); ++i) {
        const TSmartStatusPanel& panel = m_panels[i];
        // Two pixels stay free as the gap to the next panel, so a panel of width 2 or less has
        // nothing to draw and is skipped.
        QRect r = PanelRect(i).adjusted(0, 0, -2, 0);
        if (r.width() <= 0)
            continue;
        if (panel.Bevel != pbNone) {
            // Lowered means dark at the top and left and light at the bottom and right; raised
            // swaps them. The bottom and right lines are drawn last and win the corners they
            // share.
            const QColor& tl = panel.Bevel == pbLowered ? dark : light;
            const QColor& br = panel.Bevel == pbLowered ? light : dark;
            p.fillRect(r.left(), r.top(), r.width(), 1, tl);
            p.fillRect(r.left(), r.top(), 1, r.height(), tl);
            p.fillRect(r.left(), r.bottom(), r.width(), 1, br);
            p.fillRect(r.right(), r.top(), 1, r.height(), br);
        }
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (panel.Style == psOwnerDraw) {
            // The save and restore pair keeps the clip, and whatever pen or font an owner's
            // handler sets, from reaching the panels painted after this one.
            p.save();
            p.setClipRect(inner);
            DrawPanel(p, i, inner);
            p.restore();
            continue;
        }
        Qt::Alignment a = Qt::AlignLeft;
        if (panel.Alignment == taCenter)
            a = Qt::AlignHCenter;
        else if (panel.Alignment == taRightJustify)
            a = Qt::AlignRight;
        p.drawText(inner.adjusted(2, 0, -2, 0), int(a) | Qt::AlignVCenter | Qt::TextSingleLine, panel.Text);
    }
}

void TSmartStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceGrip();
    // The handler runs after the grip is placed and before the repaint is scheduled, so panel
    // widths it changes show in the same paint.
    if (OnResize)
        OnResize(this);
    update();
}
