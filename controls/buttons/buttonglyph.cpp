#include "controls/buttons/buttonglyph.h"

#include <QApplication>
#include <QFont>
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
    painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, Caption.left(1));
    return p;
}
