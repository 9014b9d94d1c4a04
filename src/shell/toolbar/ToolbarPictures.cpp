/*
 * Paints toolbar pictures on demand and keeps each finished one for later calls. ToolbarPicture
 * splits a name into a base and a state letter, paints the state's background, sets pen and brush,
 * and lets DrawGlyph add the shape for the base. The cache is a static without a lock and holds
 * pixmaps, so calls belong on the GUI thread. Nothing removes entries from it.
 */
#include "shell/toolbar/ToolbarPictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace ovx {
namespace {

// Shapes are fractions of the width of r, measured from its centre, so they scale with the
// picture; r is expected to be square. The caller's pen and brush decide colour, line width and
// filling. An unknown base draws nothing, which leaves just the background. Only "Sound" and
// "KillAd" look at off.
void DrawGlyph(QPainter& p, const QString& base, const QRectF& r, bool off) {
    const QPointF c = r.center();
    const qreal s = r.width();
    QPainterPath path;
    if (base == "Back" || base == "Next") {
        // One arrow serves both directions, mirrored by dir. For a 24-pixel picture s is 23 and
        // the centre 12, so the "Next" shaft runs from 5.1 to 18.9 and the "Back" shaft from 18.9
        // to 5.1.
        const qreal dir = base == "Back" ? -1 : 1;
        path.moveTo(c.x() - dir * s * 0.3, c.y());
        path.lineTo(c.x() + dir * s * 0.3, c.y());
        path.moveTo(c.x() + dir * s * 0.05, c.y() - s * 0.25);
        path.lineTo(c.x() + dir * s * 0.3, c.y());
        path.lineTo(c.x() + dir * s * 0.05, c.y() + s * 0.25);
        p.drawPath(path);
    } else if (base == "Home") {
        path.moveTo(c.x() - s * 0.32, c.y());
        path.lineTo(c.x(), c.y() - s * 0.3);
        path.lineTo(c.x() + s * 0.32, c.y());
        // The roof line is about 0.09 s above the centre at this distance from the middle, so
        // walls that start at 0.08 s meet it.
        path.moveTo(c.x() - s * 0.22, c.y() - s * 0.08);
        path.lineTo(c.x() - s * 0.22, c.y() + s * 0.3);
        path.lineTo(c.x() + s * 0.22, c.y() + s * 0.3);
        path.lineTo(c.x() + s * 0.22, c.y() - s * 0.08);
        p.drawPath(path);
    } else if (base == "Favorites") {
        // A five-pointed star: even points lie on the outer radius, odd ones on the inner, 36
        // degrees apart. The first is at -90 degrees, which is the top because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const qreal rad = (i % 2 ? 0.15 : 0.34) * s;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
    } else if (base == "Setting") {
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() - s * 0.28, c.y() + i * s * 0.2),
                       QPointF(c.x() + s * 0.28, c.y() + i * s * 0.2));
    } else if (base == "Cancel") {
        p.drawLine(QPointF(c.x() - s * 0.22, c.y() - s * 0.22),
                   QPointF(c.x() + s * 0.22, c.y() + s * 0.22));
        p.drawLine(QPointF(c.x() + s * 0.22, c.y() - s * 0.22),
                   QPointF(c.x() - s * 0.22, c.y() + s * 0.22));
    } else if (base == "Refresh") {
        const QRectF arc(c.x() - s * 0.26, c.y() - s * 0.26, s * 0.52, s * 0.52);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc runs from 60 to 350 degrees, and the arrowhead below sits at its 60-degree end,
        // beside the gap.
        p.drawArc(arc, 60 * 16, 290 * 16);
        path.moveTo(c.x() + s * 0.05, c.y() - s * 0.34);
        path.lineTo(c.x() + s * 0.2, c.y() - s * 0.22);
        path.lineTo(c.x() + s * 0.04, c.y() - s * 0.1);
        p.drawPath(path);
    } else if (base == "Down") {
        path.moveTo(c.x() - s * 0.18, c.y() - s * 0.08);
        path.lineTo(c.x(), c.y() + s * 0.12);
        path.lineTo(c.x() + s * 0.18, c.y() - s * 0.08);
        p.drawPath(path);
    } else if (base == "IE") {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(int(s * 0.62));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("e"));
    } else if (base == "Convert") {
        path.moveTo(c.x() + s * 0.06, c.y() - s * 0.34);
        path.lineTo(c.x() - s * 0.18, c.y() + s * 0.04);
        path.lineTo(c.x() + s * 0.02, c.y() + s * 0.04);
        path.lineTo(c.x() - s * 0.06, c.y() + s * 0.34);
        path.lineTo(c.x() + s * 0.18, c.y() - s * 0.06);
        path.lineTo(c.x() - s * 0.02, c.y() - s * 0.06);
        path.closeSubpath();
        p.drawPath(path);
    } else if (base == "btnZoom") {
        p.drawEllipse(QPointF(c.x() - s * 0.06, c.y() - s * 0.06), s * 0.2, s * 0.2);
        p.drawLine(QPointF(c.x() + s * 0.09, c.y() + s * 0.09),
                   QPointF(c.x() + s * 0.3, c.y() + s * 0.3));
    } else if (base == "Sound") {
        path.moveTo(c.x() - s * 0.3, c.y() - s * 0.1);
        path.lineTo(c.x() - s * 0.15, c.y() - s * 0.1);
        path.lineTo(c.x(), c.y() - s * 0.26);
        path.lineTo(c.x(), c.y() + s * 0.26);
        path.lineTo(c.x() - s * 0.15, c.y() + s * 0.1);
        path.lineTo(c.x() - s * 0.3, c.y() + s * 0.1);
        path.closeSubpath();
        p.drawPath(path);
        if (off) {
            p.drawLine(QPointF(c.x() + s * 0.1, c.y() - s * 0.12),
                       QPointF(c.x() + s * 0.3, c.y() + s * 0.12));
            p.drawLine(QPointF(c.x() + s * 0.3, c.y() - s * 0.12),
                       QPointF(c.x() + s * 0.1, c.y() + s * 0.12));
        } else {
            p.drawArc(QRectF(c.x() - s * 0.1, c.y() - s * 0.2, s * 0.3, s * 0.4), -60 * 16,
                      120 * 16);
        }
    } else if (base == "NewTab") {
        p.drawRect(QRectF(c.x() - s * 0.28, c.y() - s * 0.22, s * 0.56, s * 0.44));
        p.drawLine(QPointF(c.x(), c.y() - s * 0.12), QPointF(c.x(), c.y() + s * 0.12));
        p.drawLine(QPointF(c.x() - s * 0.12, c.y()), QPointF(c.x() + s * 0.12, c.y()));
    } else if (base == "KillAd") {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(int(s * 0.4));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("AD"));
        if (off)
            p.drawLine(r.topLeft() + QPointF(s * 0.15, s * 0.15),
                       r.bottomRight() - QPointF(s * 0.15, s * 0.15));
    } else if (base == "DownLoad") {
        p.drawLine(QPointF(c.x(), c.y() - s * 0.3), QPointF(c.x(), c.y() + s * 0.12));
        path.moveTo(c.x() - s * 0.16, c.y() - s * 0.04);
        path.lineTo(c.x(), c.y() + s * 0.12);
        path.lineTo(c.x() + s * 0.16, c.y() - s * 0.04);
        p.drawPath(path);
        p.drawLine(QPointF(c.x() - s * 0.28, c.y() + s * 0.3),
                   QPointF(c.x() + s * 0.28, c.y() + s * 0.3));
    }
}

} // namespace

QPixmap ToolbarPicture(const QString& name, int size) {
    static QHash<QString, QPixmap> cache;
    // Drawn for the screen's scaling, so the pictures stay sharp on a scaled desktop.
    const qreal dpr = qMax(qreal(1), qApp ? qApp->devicePixelRatio() : qreal(1));
    const QString key =
        name + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') + QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    // "Home_D" splits at 4 into "Home" and 'D'. The last underscore counts, so earlier ones stay
    // in the base; a name without one is all base and gets the normal state.
    const int cut = name.lastIndexOf(QLatin1Char('_'));
    const QString base = cut > 0 ? name.left(cut) : name;
    QChar state = cut > 0 ? name.at(cut + 1) : QLatin1Char('N');
    // These three buttons use their "_D" picture as the resting one and "_N" when pressed.
    if (base == "Home" || base == "Favorites" || base == "Setting") {
        // The else matters: two separate tests would turn 'D' into 'N' and straight back. Hover is
        // left as it is.
        if (state == QLatin1Char('D'))
            state = QLatin1Char('N');
        else if (state == QLatin1Char('N'))
            state = QLatin1Char('D');
    }
    // The pixmap has physical pixels, 36 by 36 for size 24 at a ratio of 1.5. Once the ratio is
    // set, the painter works in logical units, so the code below can ignore scaling.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it must be cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size - 1, size - 1);
    if (state == QLatin1Char('H')) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 120, 215, 40));
        p.drawRoundedRect(r, 4, 4);
    } else if (state == QLatin1Char('D')) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 84, 153, 70));
        p.drawRoundedRect(r, 4, 4);
    }
    // Every state but normal gets the blue ink, hover included.
    const QColor ink = state == QLatin1Char('N') ? QColor(70, 70, 70) : QColor(0, 84, 153);
    // The line is 24 / 14, about 1.7, wide at the default size and does not go below 1.5, the
    // value reached at size 21.
    p.setPen(QPen(ink, qMax(1.5, size / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The brush must be set for outline shapes too, or the background's brush would fill them.
    p.setBrush(base == "Favorites" || base == "Convert" ? QBrush(ink) : Qt::NoBrush);
    // A pressed sound or advertisement button means "switched off".
    DrawGlyph(p, base, r, state == QLatin1Char('D') && (base == "Sound" || base == "KillAd"));
    // Painting ends before pm is copied, so the cache and the caller can share the same pixels.
    p.end();
    cache.insert(key, pm);
    return pm;
}

} // namespace ovx
