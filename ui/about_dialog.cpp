/*
 * Builds the about box from three caller-supplied texts: the caption becomes the window title, and
 * the title and version labels stack above a wrapped description beside the product logo, with a
 * single OK button that accepts the dialog.
 */
#include "ui/about_dialog.h"

#include "ui/logo.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrinel {

AboutDialog::AboutDialog(const QString& caption, const QString& title, const QString& versionText,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(caption);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setPixmap(ProductLogo(64, devicePixelRatioF()));

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = titleLabel->font();
    // The title font is enlarged by half, so a 10-point default font becomes 15 points, and then
    // made bold.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    auto* version = new QLabel(versionText, this);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* description = new QLabel(
        tr("Writes motor-control parameter sets into control boxes and verifies them."), this);
    description->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLabel);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(description);
    // The stretch takes any extra height, which keeps the texts together at the top.
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    // Stretch factor 1 gives the text column all the spare width, while the picture, at factor 0
    // and top-aligned, keeps its own size.
    top->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

} // namespace tavrinel
