/*
 * Counts pixels of a hue in a grabbed picture, saves pictures, and joins a window and its popup
 * into one image. The functions share no state, and problems are recorded as test failures without
 * stopping the test.
 */
#include "pictures.h"

#include "testenv.h"

#include <QDir>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>

namespace vesktest {

int CountHue(const QImage& image, const QColor& colour)
{
    const std::array<int, 3> target{colour.red(), colour.green(), colour.blue()};
    int strongest = 0;
    // On a tie the earlier channel stays, which the next loop then reports.
    for (int i = 1; i < 3; ++i)
        if (target[i] > target[strongest])
            strongest = i;
    for (int i = 0; i < 3; ++i)
        if (i != strongest && target[i] == target[strongest])
            ADD_FAILURE() << "CountHue needs a colour with one strongest channel";
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const std::array<int, 3> c{qRed(p), qGreen(p), qBlue(p)};
            bool stands = true;
            // For blue, a pixel (180, 180, 255) counts, as 255 - 180 = 75; (200, 200, 255) does
            // not, as 55 is below 64.
            for (int i = 0; i < 3; ++i)
                if (i != strongest && c[strongest] - c[i] < 64)
                    stands = false;
            n += stands;
        }
    return n;
}

void KeepPicture(const QImage& image, const QString& name)
{
    const QByteArray keep = qgetenv("VESK_KEEP_PICTURES");
    const QString dir = keep.isEmpty() ? tempRoot() + QStringLiteral("/pictures") : QString::fromLocal8Bit(keep);
    QDir().mkpath(dir);
    if (!image.save(dir + QLatin1Char('/') + name))
        ADD_FAILURE() << "cannot save the picture " << name.toStdString() << " in " << dir.toStdString();
}

QImage GrabWithPopup(QWidget* Window, QWidget* Popup, int Below)
{
    QImage image(Window->size() + QSize(0, Below), QImage::Format_RGB32);
    image.fill(Qt::darkGray);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, Window->grab());
    // A popup is a window of its own with its position in screen coordinates; the picture starts
    // at the window's corner, so the position is mapped into the window.
    if (Popup && Popup->isVisible())
        painter.drawPixmap(Window->mapFromGlobal(Popup->pos()), Popup->grab());
    painter.end();
    return image;
}

} // namespace vesktest
