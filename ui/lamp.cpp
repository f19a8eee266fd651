/*
 * Paints a round lamp with a radial highlight into a transparent square pixmap, sized in device
 * pixels so it stays sharp at the given device pixel ratio.
 */
#include "ui/lamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace tavrinel {

QPixmap LampPixmap(const QColor& color, int sizePixels, qreal devicePixelRatio) {
    // At size 14 and ratio 2 the pixmap is 28 by 28 device pixels; setDevicePixelRatio makes it
    // paint as 14 logical pixels.
    QPixmap pixmap(QSize(sizePixels, sizePixels) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel outline inside the pixmap instead of cut at its
    // edges.
    const QRectF bounds(0.5, 0.5, sizePixels - 1.0, sizePixels - 1.0);
    // The highlight's centre lies 15% of the size up and left of the middle, and its radius is 60%
    // of the size.
    QRadialGradient glow(bounds.center() - QPointF(sizePixels * 0.15, sizePixels * 0.15),
                         sizePixels * 0.6);
    glow.setColorAt(0, color.lighter(160));
    glow.setColorAt(1, color);
    painter.setBrush(glow);
    painter.setPen(QPen(color.darker(160), 1));
    painter.drawEllipse(bounds);
    return pixmap;
}

} // namespace tavrinel
