#pragma once

#include <QWidget>

class QLabel;

namespace tavrinel {

// frmSplash: the product, its version and the logo while the tool starts.
class SplashWindow : public QWidget {
    Q_OBJECT

public:
    explicit SplashWindow(QWidget* parent = nullptr);

private:
    QLabel* m_platform = nullptr; // lblPlatform
    QLabel* m_version = nullptr;  // lblVersion
};

} // namespace tavrinel
