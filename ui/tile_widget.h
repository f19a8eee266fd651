#pragma once

#include "app/presenter/gang_presenter.h"

#include <QFrame>
#include <QPixmap>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrinel {

// One line of the gang window: its port and device, the connection lamp, the
// box's identity, the bar, a status word large enough to read from two
// metres away, the time of the last run, and the line's own Program and
// Verify. It draws the TileState it is given and forwards the two buttons.
class TileWidget : public QFrame {
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    explicit TileWidget(QWidget* parent = nullptr);

    void render(const TileState& state);
    const TileState& shownState() const { return m_shown; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void programClicked();
    void verifyClicked();

private:
    static constexpr int kMargin = 12;
    static constexpr int kStatusPixels = 40;
    static constexpr int kSmallestStatusPixels = 16;

    void showStatusWord(const QString& word);
    QLabel* makeLabel(const char* objectName, qreal pointScale = 1.0, bool bold = false);

    TileState m_shown;
    QLabel* m_lamp = nullptr;
    QLabel* m_port = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_connection = nullptr;
    QLabel* m_boxType = nullptr;
    QLabel* m_identity = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_lastRun = nullptr;
    QPushButton* m_program = nullptr;
    QPushButton* m_verify = nullptr;
    QPixmap m_greenLamp;
    QPixmap m_redLamp;
};

} // namespace tavrinel
