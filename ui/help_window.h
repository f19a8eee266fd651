#pragma once

#include <QWidget>

class QTextBrowser;

namespace tavrinel {

// The tool's help: the HTML help file shown at its start.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // False when the file cannot be read (nothing is shown then).
    bool showContents(const QString& helpFile);

private:
    QTextBrowser* m_browser = nullptr;
};

} // namespace tavrinel
