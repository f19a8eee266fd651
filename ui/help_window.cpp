/*
 * HelpWindow is a top-level window around a QTextBrowser. showContents reads an HTML file into the
 * browser, resolves its relative references against the file's folder, and brings the window to
 * the front.
 */
#include "ui/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavrinel {

// Qt::Window makes the widget a window of its own although it has a parent.
HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(tr("Tavrinel-Ostra Help"));
    m_browser = new QTextBrowser(this);
    // Links are not handed to the system's browser.
    m_browser->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 560);
}

bool HelpWindow::showContents(const QString& helpFile) {
    QFile file(helpFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Relative images and links in the help file resolve against the folder that holds it.
    m_browser->setSearchPaths({QFileInfo(helpFile).absolutePath()});
    // At most 1 << 20 bytes (1 MiB) are read and decoded as UTF-8; a longer file is cut at that
    // size.
    m_browser->setHtml(QString::fromUtf8(file.read(1 << 20)));
    // A reused window shows the new contents from their top.
    m_browser->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace tavrinel
