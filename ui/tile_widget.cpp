/*
 * Draws one tile of the gang window from a TileState. The constructor builds a fixed-width frame
 * with a header (lamp, port, device), the identity lines, a large status word, a progress bar, a
 * detail line, the last-run line and the Program and Verify buttons, whose clicks go out unchanged
 * as signals. render overwrites every widget from the state it is given and keeps that state, so
 * shownState always returns what was drawn last. The constructor calls render with an empty
 * TileState so that a new tile starts consistent.
 */
#include "ui/tile_widget.h"

#include "ui/lamp.h"
#include "ui/look.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrinel {

namespace {

// "Fenra · firmware 3.29.1 · serial 123456": the parts the box has.
QString IdentityLine(const TileState& state) {
    // Parts that are empty are left out, so no stray separator appears. A state with only a family
    // gives just that word, and one with nothing gives an empty line.
    QStringList parts;
    if (!state.family.empty())
        parts << Latin1(state.family);
    if (!state.firmware.empty())
        parts << QStringLiteral("firmware ") + Latin1(state.firmware);
    if (!state.serialNumber.empty())
        parts << QStringLiteral("serial ") + Latin1(state.serialNumber);
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace

TileWidget::TileWidget(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("tile"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    // Both lamp pixmaps are made once, at 16 pixels and the widget's pixel ratio, and render only
    // chooses between them.
    m_greenLamp = LampPixmap(QColor(32, 176, 48), 16, devicePixelRatioF());
    m_redLamp = LampPixmap(QColor(224, 32, 32), 16, devicePixelRatioF());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 10, kMargin, 10);
    layout->setSpacing(4);

    auto* header = new QHBoxLayout;
    m_lamp = makeLabel("tileLamp");
    m_port = makeLabel("tilePort", 1.5, true);
    m_device = makeLabel("tileDevice", 0.9);
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetTextColor(m_device, {96, 96, 96});
    header->addWidget(m_lamp);
    header->addWidget(m_port);
    header->addWidget(m_device, 1);
    layout->addLayout(header);

    m_connection = makeLabel("tileConnection", 0.9);
    m_boxType = makeLabel("tileBoxType", 1.1, true);
    m_identity = makeLabel("tileIdentity", 0.9);
    layout->addWidget(m_connection);
    layout->addWidget(m_boxType);
    layout->addWidget(m_identity);

    // The word a rack is read by: large, bold, and coloured as in the main
    // window (Success and Finished green, Failed red).
    m_status = makeLabel("tileStatus");
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(kStatusPixels);
    statusFont.setBold(true);
    m_status->setFont(statusFont);
    m_status->setAlignment(Qt::AlignCenter);
    // The minimum height is taken from the full 40-pixel font, so the tile keeps its height when
    // showStatusWord sets a long word smaller.
    m_status->setMinimumHeight(QFontMetrics(statusFont).height() + 4);
    layout->addWidget(m_status);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("tileProgress"));
    m_progress->setRange(0, 100);
    layout->addWidget(m_progress);

    m_detail = makeLabel("tileDetail", 0.9);
    m_detail->setWordWrap(true);
    // The detail always has room for two lines, so a message that wraps does not push the bar and
    // buttons around.
    m_detail->setMinimumHeight(QFontMetrics(m_detail->font()).height() * 2);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetTextColor(m_detail, colors::kStatusFailed);
    layout->addWidget(m_detail);
    m_lastRun = makeLabel("tileLastRun", 0.9);
    SetTextColor(m_lastRun, {96, 96, 96});
    layout->addWidget(m_lastRun);

    auto* buttons = new QHBoxLayout;
    m_program = new QPushButton(QStringLiteral("Program"), this);
    m_program->setObjectName(QStringLiteral("tileProgram"));
    m_verify = new QPushButton(QStringLiteral("Verify"), this);
    m_verify->setObjectName(QStringLiteral("tileVerify"));
    buttons->addWidget(m_program);
    buttons->addWidget(m_verify);
    layout->addLayout(buttons);
    connect(m_program, &QPushButton::clicked, this, &TileWidget::programClicked);
    connect(m_verify, &QPushButton::clicked, this, &TileWidget::verifyClicked);

    // Every widget starts out showing a default TileState.
    render(TileState{});
}

QLabel* TileWidget::makeLabel(const char* objectName, qreal pointScale, bool bold) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(objectName));
    QFont font = label->font();
    // pointScale multiplies the inherited point size; with 1.5 the port label's font is half again
    // as large.
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

void TileWidget::showStatusWord(const QString& word) {
    // A step's longer words ("Programming ...") are set smaller, so that the
    // whole word fits the tile; the results keep their full size.
    QFont font = m_status->font();
    // There are 276 pixels of room: the 300-pixel tile minus 12 pixels of margin on each side.
    const int room = kWidth - 2 * kMargin;
    int pixels = kStatusPixels;
    font.setPixelSize(pixels);
    // The size shrinks one pixel at a time from 40 until the word fits or reaches 16. A word still
    // too wide at 16 pixels is shown at 16 anyway and may be cut off.
    while (pixels > kSmallestStatusPixels && QFontMetrics(font).horizontalAdvance(word) > room)
        font.setPixelSize(--pixels);
    m_status->setFont(font);
    m_status->setText(word);
}

QSize TileWidget::sizeHint() const {
    // Only the width is fixed; the height comes from the frame's layout.
    return {kWidth, QFrame::sizeHint().height()};
}

void TileWidget::render(const TileState& state) {
    // Any lamp value other than Green or Red clears the pixmap, so no lamp is shown.
    m_lamp->setPixmap(state.lamp == Lamp::Green ? m_greenLamp
                      : state.lamp == Lamp::Red ? m_redLamp
                                                : QPixmap());
    m_port->setText(Latin1(state.port));
    const QString device = QString::fromLocal8Bit(state.device.c_str());
    // The device text is elided in the middle to fit 170 pixels (300 minus 130), and the tooltip
    // keeps the full text.
    m_device->setText(m_device->fontMetrics().elidedText(device, Qt::ElideMiddle, kWidth - 130));
    m_device->setToolTip(device);
    m_connection->setText(Latin1(state.connection));
    m_boxType->setText(Latin1(state.boxType));
    m_identity->setText(IdentityLine(state));
    showStatusWord(Latin1(state.status.text));
    SetTextColor(m_status, state.status.color);
    // Out-of-range progress is clamped, so 120 shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(state.progress, 0, 100));
    m_detail->setText(QString::fromStdString(state.detail));
    m_lastRun->setText(Latin1(state.lastRun));
    m_program->setVisible(state.program.visible);
    m_program->setEnabled(state.program.enabled);
    m_verify->setVisible(state.verify.visible);
    m_verify->setEnabled(state.verify.enabled);
    // The state is stored only after every widget has been updated from it.
    m_shown = state;
}

} // namespace tavrinel
