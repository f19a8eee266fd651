#pragma once

#include <QColor>
#include <QPixmap>

namespace tavrinel {

// A round signal lamp (picGrün, picRot), drawn so it is sharp at every scale.
QPixmap LampPixmap(const QColor& color, int sizePixels, qreal devicePixelRatio);

} // namespace tavrinel
