/*
 * Keeps one ARGB picture and shows it as the label's pixmap. The picture comes ready made through
 * SetPicture or is drawn from the entries of an image list, and both ways end in ShowPicture,
 * which copies it to the screen. The free functions at the end place a marker widget beside a
 * control and draw its picture.
 */
#include "controls/data/veskimage.h"

#include "platform/ui/imagelist.h"

#include <QPainter>

TVeskImage::TVeskImage(QWidget* parent) : QLabel(parent)
{
    setAttribute(Qt::WA_Hover);
}

void TVeskImage::SetPicture(const QImage& picture)
{
    m_picture = picture.convertToFormat(QImage::Format_ARGB32);
    ShowPicture();
}

void TVeskImage::ShowPicture()
{
    setPixmap(QPixmap::fromImage(m_picture));
    update();
}

void TVeskImage::SetFillColor(TColor value)
{
    const QColor fill = ColorToQColor(value, palette());
    m_fillColor = value;
    if (m_picture.isNull())
        return;
    // The top left pixel stands for the background, so a picture must leave that corner undrawn
    // for the recolouring to hit the right pixels.
    const QRgb old = m_picture.pixel(0, 0);
    const QRgb now = fill.rgba();
    if (old == now)
        return;
    for (int y = 0; y < m_picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        for (int x = 0; x < m_picture.width(); ++x)
            if (line[x] == old)
                line[x] = now;
    }
    ShowPicture();
}

void TVeskImage::SetImageList(TImageList* list)
{
    m_imageList = list;
    m_mouseOver = false;
    if (!list)
        return;
    resize(list->Width(), list->Height());
    DrawEntry(0);
}

void TVeskImage::DrawEntry(int index)
{
    if (!m_imageList)
        return;
    QImage image(m_imageList->Width(), m_imageList->Height(), QImage::Format_ARGB32);
    image.fill(ColorToQColor(m_fillColor, palette()));
    QPainter painter(&image);
    m_imageList->Draw(painter, 0, 0, index);
    painter.end();
    m_picture = image;
    ShowPicture();
}

void TVeskImage::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    m_mouseOver = true;
    DrawEntry(1);
}

void TVeskImage::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_mouseOver = false;
    DrawEntry(0);
}

void ShowCursorImageAt(QWidget* control, QWidget* image, int topOffset)
{
    if (!control || !image || !control->parentWidget())
        return;
    if (image->parentWidget() != control->parentWidget())
        image->setParent(control->parentWidget());
    // Example: a control at y 40, 21 high, with an 11 high image: 40 + (21 - 11) / 2 = 45.
    const int top = topOffset < 0 ? control->y() + (control->height() - image->height()) / 2
                                  : control->y() + topOffset;
    image->move(control->x() - image->width() - 2, top);
    // setParent hides a widget, so the image has to be shown again after a move to another parent.
    image->show();
    image->raise();
    image->update();
}

QImage CursorMarkerPicture()
{
    QImage image(7, 11, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The points start at x 1, y 1, which leaves pixel (0, 0) white for SetFillColor to sample.
    const QPoint pointer[] = {QPoint(1, 1), QPoint(6, 5), QPoint(1, 10)};
    painter.drawPolygon(pointer, 3);
    return image;
}
