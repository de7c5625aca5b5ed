/*
 * Cuts added pixmaps into pieces of the list's width and hands them out by index. New images go at
 * the end, so an index stays good until Clear.
 */
#include "platform/ui/imagelist.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

TImageList::TImageList(QObject* owner, int width, int height)
    : QObject(owner), m_width(width), m_height(height)
{
}

int TImageList::Add(const QPixmap& image)
{
    if (image.isNull())
        return -1;
    const int first = m_images.size();
    // At width 16 a 50-pixel strip gives 3 images and loses its last 2 pixels; a 31-pixel image
    // stays whole. The first test also prevents a division by zero.
    const int count = m_width > 0 && image.width() >= 2 * m_width ? image.width() / m_width : 1;
    for (int i = 0; i < count; ++i) {
        QPixmap part = count == 1 ? image : image.copy(i * m_width, 0, m_width, image.height());
        m_images.append(part);
    }
    return first;
}

void TImageList::Clear()
{
    m_images.clear();
}

QPixmap TImageList::Image(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index] : QPixmap();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const
{
    const QPixmap pm = Image(index);
    if (pm.isNull())
        return;
    if (enabled) {
        painter.drawPixmap(x, y, pm);
        return;
    }
    // QIcon is given only the normal picture and derives the greyed one from it.
    painter.drawPixmap(x, y, QIcon(pm).pixmap(pm.size(), QIcon::Disabled));
}
