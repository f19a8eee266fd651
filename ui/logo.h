#pragma once

#include <QPixmap>

namespace tavrinel {

// The product's logo, drawn so that it is sharp at every scale.
QPixmap ProductLogo(int sizePixels, qreal devicePixelRatio);

} // namespace tavrinel
