// A scroll bar that keeps its picture while it looks the same. The style paints a tall
// scroll bar's gradients and frame through the raster engine's worker threads on every
// repaint, and a list's scroll bar repaints on every page move while its handle moves a
// pixel only every few pages (on a long list) or not at all (a bar that did not change).
//
// At rest (not hovered, not pressed) the picture is the style's own, pixel for pixel;
// hovered or pressed the bar paints as a plain QScrollBar does.
#pragma once

#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionSlider>

class TCachedScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit TCachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What the picture depends on: size, state, colours, style, ends reached, handle.
    struct Key
    {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        bool atMinimum = false, atMaximum = false, empty = false, upsideDown = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        QRect handle;
        bool operator==(const Key&) const = default;
    };
    bool m_pressed = false;
    Key m_key;
    QPixmap m_picture;
};
