#include "platform/ui/cachedscrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

TCachedScrollBar::TCachedScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

void TCachedScrollBar::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    QScrollBar::mousePressEvent(event);
}

void TCachedScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    m_pressed = event->buttons() != Qt::NoButton;
}

void TCachedScrollBar::paintEvent(QPaintEvent* event)
{
    if (m_pressed || isSliderDown() || underMouse()) {
        // Hover and press highlights come from the bar's own state.
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    opt.activeSubControls = QStyle::SC_None;
    const BackKey key{size(),
                      devicePixelRatioF(),
                      int(opt.state),
                      palette().cacheKey(),
                      opt.sliderValue == opt.minimum,
                      opt.sliderValue == opt.maximum,
                      opt.minimum == opt.maximum,
                      opt.upsideDown,
                      style()};
    if (m_back.isNull() || !(key == m_backKey)) {
        m_back = QPixmap(size() * key.ratio);
        m_back.setDevicePixelRatio(key.ratio);
        m_back.fill(Qt::transparent);
        QPainter bp(&m_back);
        QStyleOptionSlider back = opt;
        back.subControls = QStyle::SubControls(QStyle::SC_All)
            & ~(QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &back, &bp, this);
        m_backKey = key;
        for (Part& part : m_parts)
            part.pixmap = QPixmap();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_back);
    // The handle and the arrows. Each part (with the pixel around it: the handle's frame)
    // is painted on a small copy of the groove, which takes whatever the style paints
    // there in its own order: the style also frames the whole bar, and that frame, already
    // in the groove, would go through the worker threads again if painted at full size.
    // The copy reaches a few pixels further, so that no line of a part ends at the copy's
    // edge, and is kept while the part and the handle stay where they are.
    opt.subControls = QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;
    const qreal ratio = key.ratio;
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    const QStyle::SubControl order[] = {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine,
                                        QStyle::SC_ScrollBarSlider};
    for (int i = 0; i < 3; ++i) {
        const QRect partRect = style()->subControlRect(QStyle::CC_ScrollBar, &opt, order[i], this);
        const QRect shown = partRect.adjusted(-1, -1, 1, 1) & rect();
        const QRect painted = partRect.adjusted(-4, -4, 4, 4) & rect();
        if (shown.isEmpty())
            continue;
        Part& part = m_parts[i];
        if (part.pixmap.isNull() || part.painted != painted || part.handle != handle) {
            part.pixmap = m_back.copy(QRectF(QPointF(painted.topLeft()) * ratio, QSizeF(painted.size()) * ratio).toAlignedRect());
            part.pixmap.setDevicePixelRatio(ratio);
            QPainter pp(&part.pixmap);
            pp.translate(-painted.topLeft());
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &pp, this);
            part.painted = painted;
            part.handle = handle;
        }
        p.drawPixmap(shown.topLeft(), part.pixmap,
                     QRectF(QPointF(shown.topLeft() - painted.topLeft()) * ratio, QSizeF(shown.size()) * ratio));
    }
}
