// A list of equally sized images, as the class library's image list keeps them for
// toolbars, status panels and grid marks. Images added "masked" become transparent where
// they have the mask colour; Add with a strip wider than the list's width splits it into
// several images.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPixmap>

class QPainter;

class TImageList : public QObject
{
    Q_OBJECT
public:
    explicit TImageList(QObject* owner = nullptr, int width = 16, int height = 16);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return m_images.size(); }

    // Adds the images of a strip (its width a multiple of Width(); a narrower image is one
    // image). Returns the index of the first one added, -1 for a null image.
    int Add(const QPixmap& image);
    void Clear();
    // The image at index; a null pixmap when out of range.
    QPixmap Image(int index) const;
    // Draws image index at (x, y); disabled draws it greyed. Out-of-range indexes draw nothing.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

private:
    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};
