/*
 * Makes toolbar pictures from the application style's icons, or paints a letter square when the
 * style has none. ButtonGlyphs hands over to ButtonGlyph whenever there is no icon to pair with a
 * disabled picture, and Count then stays 1.
 */
#include "controls/buttons/buttonglyph.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>

QPixmap ButtonGlyph(const QString& Caption, QStyle::StandardPixmap Standard)
{
    if (Standard != QStyle::SP_CustomBase) {
        const QPixmap p = QApplication::style()->standardIcon(Standard).pixmap(16, 16);
        if (!p.isNull())
            return p;
    }
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x4e, 0x8c));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = painter.font();
    f.setPixelSize(11);
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    // An empty caption leaves the square blank.
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Caption.left(1));
    return p;
}

QPixmap ButtonGlyphs(const QString& Caption, QStyle::StandardPixmap Standard, int& Count)
{
    Count = 1;
    if (Standard == QStyle::SP_CustomBase)
        return ButtonGlyph(Caption, Standard);
    const QIcon icon = QApplication::style()->standardIcon(Standard);
    const QPixmap up = icon.pixmap(16, 16);
    if (up.isNull())
        return ButtonGlyph(Caption, QStyle::SP_CustomBase);
    const QPixmap disabled = icon.pixmap(16, 16, QIcon::Disabled);
    const qreal ratio = up.devicePixelRatio();
    QPixmap strip(up.width() * 2, up.height());
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawPixmap(QPointF(0, 0), up);
    // The painter counts in logical units, width() in device pixels: at ratio 2 a 32 pixel icon
    // gives a 64 pixel strip, whose second half starts at 32 / 2 = 16.
    painter.drawPixmap(QPointF(up.width() / ratio, 0), disabled);
    painter.end();
    Count = 2;
    return strip;
}
