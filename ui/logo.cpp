/*
 * Draws the product logo into a transparent square pixmap at device resolution: a filled rounded
 * square with a thick stroked wave across its middle. Every coordinate is a fraction of the size,
 * so the drawing scales with sizePixels.
 */
#include "ui/logo.h"

#include <QPainter>
#include <QPainterPath>

namespace tavrinel {

QPixmap ProductLogo(int sizePixels, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(sizePixels, sizePixels) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // As a qreal, s gives fractional coordinates for every product below.
    const qreal s = sizePixels;
    // A control box: a rounded body with a wave of motor current across it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x79));
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.16, s * 0.16);
    QPainterPath wave;
    wave.moveTo(s * 0.18, s * 0.5);
    // The first curve bulges upward and the second downward, since y grows down, and they meet at
    // the centre.
    wave.cubicTo(s * 0.32, s * 0.16, s * 0.42, s * 0.16, s * 0.5, s * 0.5);
    wave.cubicTo(s * 0.58, s * 0.84, s * 0.68, s * 0.84, s * 0.82, s * 0.5);
    painter.setBrush(Qt::NoBrush);
    // The stroke is 8% of the size wide, with round ends.
    painter.setPen(QPen(QColor(0x7f, 0xd1, 0x6b), s * 0.08, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
    return pixmap;
}

} // namespace tavrinel
