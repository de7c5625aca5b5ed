// A scroll bar that keeps its painted groove and arrows and paints only the handle anew.
// The style paints a tall scroll bar's gradients through the raster engine's worker
// threads on every repaint, and a list's scroll bar repaints on every page move; the
// groove and arrows only change with the bar's size, palette, state or an end reached.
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
    struct BackKey
    {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        bool atMinimum = false, atMaximum = false, empty = false, upsideDown = false;
        const QStyle* style = nullptr;
        bool operator==(const BackKey&) const = default;
    };
    // A painted part (the handle or an arrow) as it was last shown, with where it and the
    // handle were: the style paints some parts slowly (a wide handle goes through the
    // worker threads), and they rarely move.
    struct Part
    {
        QRect painted;
        QRect handle;
        QPixmap pixmap;
    };
    bool m_pressed = false;
    BackKey m_backKey;
    QPixmap m_back;
    Part m_parts[3];
};
