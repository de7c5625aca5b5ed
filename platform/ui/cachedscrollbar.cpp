/*
 * Paints the scroll bar from a kept pixmap, redrawn when the key built in paintEvent differs from
 * the stored one. The mouse handlers maintain m_pressed, which together with hovering sends
 * painting to QScrollBar instead.
 */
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
    // Releasing one of two held buttons leaves the bar pressed.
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
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    // The value itself is not in the key, only whether it is at an end and where the handle lies,
    // so a scroll too small to move the handle reuses the picture.
    const Key key{size(),
                  devicePixelRatioF(),
                  int(opt.state),
                  palette().cacheKey(),
                  opt.sliderValue == opt.minimum,
                  opt.sliderValue == opt.maximum,
                  opt.minimum == opt.maximum,
                  opt.upsideDown,
                  opt.direction,
                  style(),
                  style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this)};
    if (m_picture.isNull() || !(key == m_key)) {
        // Sized in device pixels: a 16x200 bar at ratio 1.5 needs 24x300. The fill matters because
        // a new pixmap's contents are undefined.
        m_picture = QPixmap(size() * key.ratio);
        m_picture.setDevicePixelRatio(key.ratio);
        m_picture.fill(Qt::transparent);
        QPainter pp(&m_picture);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &pp, this);
        m_key = key;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
