/*
 * Shows a frameless splash screen while the tool starts: the product logo on the left, and a
 * column on the right with the application title, a caption and the version text. The constructor
 * builds everything, and the window changes nothing afterwards.
 */
#include "ui/splash_window.h"

#include "config/version.h"
#include "ui/logo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrinel {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // Closing the splash only hides it, so whoever created it stays responsible for deleting it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("imgLogo"));
    // The logo is 96 pixels, and it is given the widget's device pixel ratio so that it stays
    // sharp on high-density screens.
    logo->setPixmap(ProductLogo(96, devicePixelRatioF()));

    m_platform = new QLabel(QString::fromLatin1(kApplicationTitle), this);
    m_platform->setObjectName(QStringLiteral("lblPlatform"));
    QFont titleFont = m_platform->font();
    // The title is set at twice the inherited point size, and bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    titleFont.setBold(true);
    m_platform->setFont(titleFont);

    m_version = new QLabel(QString::fromLatin1(VersionText()), this);
    m_version->setObjectName(QStringLiteral("lblVersion"));

    auto* caption = new QLabel(tr("Control-box parameterization"), this);

    auto* texts = new QVBoxLayout;
    // The stretches above and below the texts centre the text column vertically beside the logo.
    texts->addStretch();
    texts->addWidget(m_platform);
    texts->addWidget(caption);
    texts->addSpacing(12);
    texts->addWidget(m_version);
    texts->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(32, 28, 40, 28);
    layout->setSpacing(24);
    layout->addWidget(logo);
    layout->addLayout(texts);
}

} // namespace tavrinel
