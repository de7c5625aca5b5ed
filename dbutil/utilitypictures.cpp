/*
 * Paints small pictures with QPainter into transparent pixmaps, a new one for each call, and keeps
 * no state between calls. ChoicePicture selects an icon by index and builds its databases from
 * DrawCylinder; TrafficLightPicture draws a housing with three lamps, of which at most one is lit.
 */
#include "dbutil/utilitypictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void DrawCylinder(QPainter& p, const QRectF& r, const QColor& body)
{
    // A cylinder 20 high gets a lid 4 high; the sides start 2 below the top, where the lid's
    // ellipse is widest.
    const qreal cap = r.height() / 5;
    p.setPen(QPen(body.darker(170), 1.2));
    p.setBrush(body);
    QPainterPath side;
    side.moveTo(r.left(), r.top() + cap / 2);
    side.lineTo(r.left(), r.bottom() - cap / 2);
    // Qt counts angles counter-clockwise from three o'clock, so 180 with a sweep of 180 runs from
    // the left edge through the bottom to the right edge.
    side.arcTo(QRectF(r.left(), r.bottom() - cap, r.width(), cap), 180, 180);
    side.lineTo(r.right(), r.top() + cap / 2);
    p.drawPath(side);
    // The lid comes last so that it covers the upper edge of the filled side.
    p.setBrush(body.lighter(130));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), cap));
}

} // namespace

QPixmap ChoicePicture(int Index)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (Index) {
    case 0: // backup: a database and its copy with an arrow
        DrawCylinder(p, QRectF(2, 4, 15, 20), QColor(70, 110, 190));
        DrawCylinder(p, QRectF(16, 10, 14, 19), QColor(230, 180, 60));
        p.setPen(QPen(QColor(30, 120, 30), 2.5));
        p.drawLine(QPointF(8, 28), QPointF(14, 28));
        p.drawLine(QPointF(11, 25), QPointF(14, 28));
        break;
    case 1: { // compact and repair: a database with a wrench
        DrawCylinder(p, QRectF(3, 3, 20, 26), QColor(70, 110, 190));
        p.setPen(QPen(QColor(90, 90, 90), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 27), QPointF(27, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 90, 90));
        p.drawEllipse(QPointF(27.5, 12.5), 4, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(28.5, 11.5), 1.6, 1.6);
        break;
    }
    case 2: { // shutdown: a power symbol
        p.setPen(QPen(QColor(190, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: from 120 degrees a sweep of 300 ends at 60,
        // leaving a gap of 60 degrees at the top for the upright stroke.
        p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, 300 * 16);
        p.drawLine(QPointF(16, 3), QPointF(16, 16));
        break;
    }
    // An index outside 0 to 2 also ends here, so the pixmap never stays empty.
    default: { // SQL setup: a server with a link
        p.setPen(QPen(QColor(60, 60, 60), 1.2));
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor(200, 205, 215));
            // The three units start at 3, 12 and 21; each is 7 high, which leaves a gap of 2.
            p.drawRoundedRect(QRectF(4, 3 + i * 9, 24, 7), 1.5, 1.5);
            p.setBrush(QColor(40, 170, 40));
            p.drawEllipse(QPointF(24, 6.5 + i * 9), 1.5, 1.5);
        }
        break;
    }
    }
    return pixmap;
}

QPixmap TrafficLightPicture(int Light, bool Lit)
{
    QPixmap pixmap(35, 53);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(QColor(45, 45, 45));
    p.drawRoundedRect(QRectF(5.5, 0.5, 24, 52), 5, 5);
    const QColor lit[3] = {QColor(220, 20, 20), QColor(250, 200, 0), QColor(20, 200, 40)};
    // Top red, middle yellow, bottom green; only the lamp of the state is lit.
    const int lampOfState[4] = {-1, 2, 1, 0};
    // A Light outside 1 to 3 gives -1, which matches no lamp, so all three stay dark. Light 1
    // gives lamp 2, the bottom one.
    const int on = Light >= 1 && Light <= 3 ? lampOfState[Light] : -1;
    for (int lamp = 0; lamp < 3; ++lamp) {
        // Lit counts for red alone: Light 1 with Lit false still shows green.
        const bool isOn = lamp == on && (Lit || Light != 3);
        p.setPen(Qt::NoPen);
        p.setBrush(isOn ? lit[lamp] : lit[lamp].darker(380));
        p.drawEllipse(QPointF(17.5, 9.5 + lamp * 17), 6.5, 6.5);
        if (isOn) {
            p.setBrush(QColor(255, 255, 255, 110));
            p.drawEllipse(QPointF(15.5, 7.5 + lamp * 17), 2.2, 2.2);
        }
    }
    return pixmap;
}
