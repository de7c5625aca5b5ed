/*
 * Keeps a value within two bounds and paints it as a percentage in one of five kinds. The setters
 * store a changed value and ask for a repaint through Changed, while SetProgress does so only when
 * the rounded percentage moves. paintEvent reads all the state afresh, draws the border, the kind
 * and the text into an image, and copies that image to the widget. PercentDone, DrawingArea and
 * BarLength hold the arithmetic it relies on.
 */
#include "dbutil/meter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

TMeter::TMeter(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover every
    // pixel; its fill of the whole picture does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
}

void TMeter::Changed()
{
    update();
}

void TMeter::SetKind(TMeterKind value)
{
    if (m_kind != value) {
        m_kind = value;
        Changed();
    }
}

void TMeter::SetShowText(bool value)
{
    if (m_showText != value) {
        m_showText = value;
        Changed();
    }
}

void TMeter::SetForeColor(TColor value)
{
    if (m_foreColor != value) {
        m_foreColor = value;
        Changed();
    }
}

void TMeter::SetBackColor(TColor value)
{
    if (m_backColor != value) {
        m_backColor = value;
        Changed();
    }
}

void TMeter::SetColor(TColor value)
{
    if (m_color != value) {
        m_color = value;
        Changed();
    }
}

void TMeter::SetMinValue(int value)
{
    if (m_minValue != value) {
        m_minValue = value;
        // The value is pulled up with the lower bound: progress 10 with a new minimum of 20
        // becomes 20.
        m_progress = qMax(m_progress, m_minValue);
        Changed();
    }
}

void TMeter::SetMaxValue(int value)
{
    if (m_maxValue != value) {
        m_maxValue = value;
        m_progress = qMin(m_progress, m_maxValue);
        Changed();
    }
}

void TMeter::SetProgress(int value)
{
    // qBound needs its bounds in order, so with the minimum above the maximum the value rests at
    // the minimum.
    const int clamped = m_minValue <= m_maxValue ? qBound(m_minValue, value, m_maxValue) : m_minValue;
    if (clamped == m_progress)
        return;
    // The percentage is taken before the value changes. In a range of 0 to 1000, going from 500 to
    // 504 stays at 50 and paints nothing, while 505 rounds to 51 and repaints.
    const int before = PercentDone();
    m_progress = clamped;
    if (PercentDone() != before)
        Changed();
}

int TMeter::PercentDone() const
{
    // Doubles keep the subtraction and the multiplication by 100 from overflowing int in wide
    // ranges. Halves round away from zero: 5 of 0 to 8 is 62.5 and gives 63.
    const double span = double(m_maxValue) - double(m_minValue);
    if (span == 0)
        return 0;
    return int(std::lround((double(m_progress) - double(m_minValue)) * 100.0 / span));
}

QRect TMeter::DrawingArea() const
{
    QRect area = rect();
    if (m_borderStyle == mbsSingle)
        area.adjust(1, 1, -1, -1);
    return area;
}

int TMeter::BarLength(int areaLength, int percent)
{
    // An area of 98 pixels at 33 percent gives 32.34, so 32 pixels.
    const int length = int(std::lround(double(areaLength) * percent / 100.0));
    return qBound(0, length, areaLength);
}

void TMeter::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    // The picture is made off-screen and copied in one step, so it never flickers; it
    // has the device's pixels, so a scaled screen shows it sharp.
    QPainter screen(this);
    const qreal ratio = screen.device() ? screen.device()->devicePixelRatioF() : 1.0;
    QImage picture(size() * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(ColorToQColor(m_color, palette()));
    QPainter canvas(&picture);
    if (m_borderStyle == mbsSingle) {
        canvas.setPen(ColorToQColor(clBlack));
        // A one-pixel pen draws the right and bottom edges just outside the rectangle's size, so
        // it is made one smaller to keep them in the picture.
        canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect area = DrawingArea();
    const int percent = PercentDone();
    const QColor back = ColorToQColor(m_backColor, palette());
    const QColor fore = ColorToQColor(m_foreColor, palette());
    switch (m_kind) {
    case gkText:
        canvas.fillRect(area, back);
        break;
    case gkHorizontalBar: {
        canvas.fillRect(area, back);
        const int width = BarLength(area.width(), percent);
        if (width >= 1)
            canvas.fillRect(QRect(area.left(), area.top(), width, area.height()), fore);
        break;
    }
    case gkVerticalBar: {
        canvas.fillRect(area, back);
        // The bar stops one row short of the area, so an area 98 high shows at most 97 rows of
        // bar.
        const int height = qMin(BarLength(area.height(), percent), area.height() - 1);
        if (height >= 1)
            canvas.fillRect(QRect(area.left(), area.bottom() - height + 1, area.width(), height), fore);
        break;
    }
    case gkPie: {
        canvas.setRenderHint(QPainter::Antialiasing);
        const QRectF ellipse = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
        canvas.setPen(fore);
        canvas.setBrush(back);
        canvas.drawEllipse(ellipse);
        if (percent > 0) {
            canvas.setBrush(fore);
            // From twelve o'clock, clockwise (Qt angles run anticlockwise in 1/16 degree).
            canvas.drawPie(ellipse, 90 * 16, -int(std::lround(percent * 3.6 * 16)));
        }
        break;
    }
    case gkNeedle: {
        canvas.setRenderHint(QPainter::Antialiasing);
        // The dial is twice as high as the area, so that its upper half, the part drawn, fills the
        // area exactly.
        const QRectF dial(area.left(), area.top(), area.width(), area.height() * 2.0);
        canvas.setPen(fore);
        canvas.setBrush(back);
        canvas.drawChord(dial, 0, 180 * 16);
        if (percent > 0) {
            const QPointF centre(area.left() + area.width() / 2.0, area.bottom() + 1);
            // Each percent is 1.8 degrees, from the left end over the top to the right: 0 points
            // left, 50 straight up and 100 right.
            const double angle = qDegreesToRadians(percent * 1.8);
            const QPointF tip(centre.x() - std::cos(angle) * area.width() / 2.0,
                              centre.y() - std::sin(angle) * area.height());
            canvas.drawLine(centre, tip);
        }
        break;
    }
    }
    if (m_showText) {
        // White text combined by exclusive-or: it stays readable over bar and background.
        canvas.setRenderHint(QPainter::Antialiasing, false);
        // Exclusive-or works on whole pixels; smoothed glyph edges would mix in partly covered
        // ones.
        canvas.setRenderHint(QPainter::TextAntialiasing, false);
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.setPen(Qt::white);
        canvas.setFont(font());
        canvas.drawText(area, Qt::AlignCenter, QStringLiteral("%1%").arg(percent));
    }
    // Painting on the image has to end before the image is drawn to the screen.
    canvas.end();
    screen.drawImage(0, 0, picture);
}
