/*
 * Builds the gang window's widgets once and afterwards only redraws them from the GangWindowState
 * it is handed. render copies each field into its label, action or button and keeps the state as
 * m_shown for comparison next time. Menu actions, buttons, the check box and each tile's buttons
 * only emit signals; the window itself never acts on the lines. Tiles are added or removed to
 * match the state and flow into rows through a FlowLayout inside a scroll area. Closing is held
 * back: closeEvent turns the first close into closeRequested and lets the window close only after
 * allowClose.
 */
#include "ui/gang_window.h"

#include "config/version.h"
#include "ui/flow_layout.h"
#include "ui/look.h"
#include "ui/tile_widget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavrinel {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

} // namespace

GangWindow::GangWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmGang"));
    setWindowTitle(QStringLiteral("Gang programming - ") + QString::fromLatin1(kApplicationTitle));
    createMenus();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(createFileBar());

    // Created without a parent; setWidget below hands its ownership to the scroll area.
    m_tileArea = new QWidget;
    m_tileArea->setObjectName(QStringLiteral("tileArea"));
    m_flow = new FlowLayout(m_tileArea, 10);
    m_flow->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(central);
    m_scroll->setObjectName(QStringLiteral("tileScroll"));
    // Resizable, so the tile area takes the scroll area's width. FlowLayout wraps the tiles to
    // that width, and the height that results is what scrolls vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_tileArea);
    layout->addWidget(m_scroll, 1);
    setCentralWidget(central);

    m_summary = MakeLabel(this, "sbGangSummary");
    m_linkPanel = MakeLabel(this, "sbLinkTiming");
    // The link and run-record panels stay hidden until they have text.
    m_linkPanel->hide();
    m_runRecordsPanel = MakeLabel(this, "sbRunRecords");
    m_runRecordsPanel->hide();
    statusBar()->addWidget(m_summary, 1);
    statusBar()->addPermanentWidget(m_linkPanel);
    statusBar()->addPermanentWidget(m_runRecordsPanel);

    // Wide enough for four tiles, each taking kWidth plus 10 of spacing, plus 24 for the 12-pixel
    // margins on either side. A kWidth of 200, for example, gives 864.
    resize(4 * (TileWidget::kWidth + 10) + 24, 640);
    // m_shown starts as the same default state, so this first draw changes no cursor.
    render(GangWindowState{});
}

void GangWindow::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuGangFile"));
    m_open = file->addAction(QStringLiteral("O&pen"));
    m_open->setObjectName(QStringLiteral("mnuGangOpen"));
    m_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(m_open, &QAction::triggered, this, &GangWindow::fileOpenRequested);
    m_chooseLines = file->addAction(QStringLiteral("&Lines..."));
    m_chooseLines->setObjectName(QStringLiteral("mnuGangLines"));
    connect(m_chooseLines, &QAction::triggered, this, &GangWindow::chooseLinesRequested);
    QAction* history = file->addAction(QStringLiteral("Run &history"));
    history->setObjectName(QStringLiteral("mnuRunHistory"));
    connect(history, &QAction::triggered, this, &GangWindow::runHistoryRequested);
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"));
    close->setObjectName(QStringLiteral("mnuGangClose"));
    // Close goes through closeEvent like any other close, so it becomes a close request.
    connect(close, &QAction::triggered, this, &QWidget::close);
}

QWidget* GangWindow::createFileBar() {
    auto* bar = new QWidget(this);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    m_path = MakeLabel(bar, "lblPath");
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file = MakeLabel(bar, "lblFile");
    QFont bold = m_file->font();
    bold.setBold(true);
    m_file->setFont(bold);
    m_checksum1 = MakeLabel(bar, "lblChecksum1");
    m_checksum2 = MakeLabel(bar, "lblChecksum2");
    m_lot = MakeLabel(bar, "lblLot");
    grid->addWidget(MakeLabel(bar, "lblPathname", QStringLiteral("Path:")), 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(MakeLabel(bar, "Label17", QStringLiteral("XOR-Checksum:")), 0, 2);
    grid->addWidget(m_checksum1, 0, 3);
    grid->addWidget(MakeLabel(bar, "lblFilename", QStringLiteral("File:")), 1, 0);
    grid->addWidget(m_file, 1, 1);
    grid->addWidget(MakeLabel(bar, "Label18", QStringLiteral("Addition checksum:")), 1, 2);
    grid->addWidget(m_checksum2, 1, 3);
    // The lot takes a row of its own across the label and path columns and hides when empty (see
    // render).
    grid->addWidget(m_lot, 2, 0, 1, 2);
    // Only the path and file column grows with the window.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(3, 32);

    m_clearHistory = new QCheckBox(QStringLiteral("Clear History"), bar);
    m_clearHistory->setObjectName(QStringLiteral("chkClearHistory"));
    connect(m_clearHistory, &QCheckBox::toggled, this, &GangWindow::clearHistoryToggled);
    m_programAll = new QPushButton(QStringLiteral("Program &all"), bar);
    m_programAll->setObjectName(QStringLiteral("cmdProgramAll"));
    m_verifyAll = new QPushButton(QStringLiteral("&Verify all"), bar);
    m_verifyAll->setObjectName(QStringLiteral("cmdVerifyAll"));
    MakeMainCommand(m_programAll);
    MakeMainCommand(m_verifyAll);
    connect(m_programAll, &QPushButton::clicked, this, &GangWindow::programAllRequested);
    connect(m_verifyAll, &QPushButton::clicked, this, &GangWindow::verifyAllRequested);
    auto* commands = new QHBoxLayout;
    commands->setSpacing(8);
    commands->addWidget(m_clearHistory);
    commands->addStretch(1);
    commands->addWidget(m_programAll);
    commands->addWidget(m_verifyAll);
    grid->addLayout(commands, 3, 0, 1, 4);
    return bar;
}

void GangWindow::showRunRecords(const QString& text, const QString& toolTip) {
    m_runRecordsPanel->setText(text);
    m_runRecordsPanel->setToolTip(toolTip);
    // Empty text hides the panel.
    m_runRecordsPanel->setVisible(!text.isEmpty());
}

void GangWindow::render(const GangWindowState& state) {
    setWindowTitle(FileSystemText(state.caption));
    // Qt stacks override cursors, so each set must be matched by exactly one restore. Acting only
    // when the flag changes keeps the stack at one entry at most.
    if (state.busyCursor != m_shown.busyCursor) {
        if (state.busyCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    m_open->setEnabled(state.openEnabled);
    m_chooseLines->setEnabled(state.chooseLinesEnabled);
    m_file->setText(FileSystemText(state.file));
    m_path->setText(FileSystemText(state.path));
    m_checksum1->setText(Latin1(state.checksum1));
    m_checksum2->setText(Latin1(state.checksum2));
    m_lot->setText(Latin1(state.lot));
    m_lot->setVisible(!state.lot.empty());
    {
        // Blocked because setting the check would otherwise emit toggled and send the tick to the
        // gang again.
        const QSignalBlocker quiet(m_clearHistory); // the operator's tick, drawn back
        m_clearHistory->setChecked(state.clearHistoryTicked);
    }
    // Clear History can be changed only when Open is enabled.
    m_clearHistory->setEnabled(state.openEnabled);
    m_programAll->setVisible(state.programAll.visible);
    m_programAll->setEnabled(state.programAll.enabled);
    m_verifyAll->setVisible(state.verifyAll.visible);
    m_verifyAll->setEnabled(state.verifyAll.enabled);
    m_summary->setText(Latin1(state.summary));
    m_linkPanel->setText(Latin1(state.linkTiming));
    m_linkPanel->setVisible(!state.linkTiming.empty());
    showTiles(state.tiles);
    // Stored after drawing, so the next render compares against what is on screen.
    m_shown = state;
}

void GangWindow::showTiles(const std::vector<TileState>& tiles) {
    // Tiles are removed and added only at the end of the list, so the index each tile captured at
    // creation stays its position.
    while (m_tiles.size() > tiles.size()) {
        delete m_tiles.back();
        m_tiles.pop_back();
    }
    while (m_tiles.size() < tiles.size()) {
        const int index = static_cast<int>(m_tiles.size());
        auto* tile = new TileWidget(m_tileArea);
        connect(tile, &TileWidget::programClicked, this,
                [this, index] { Q_EMIT programRequested(index); });
        connect(tile, &TileWidget::verifyClicked, this,
                [this, index] { Q_EMIT verifyRequested(index); });
        m_flow->addWidget(tile);
        m_tiles.push_back(tile);
    }
    // Only tiles whose state changed are redrawn.
    for (std::size_t i = 0; i < tiles.size(); ++i)
        if (!(m_tiles[i]->shownState() == tiles[i]))
            m_tiles[i]->render(tiles[i]);
}

void GangWindow::closeEvent(QCloseEvent* event) {
    // Set only by allowClose, once every line and the gang are done.
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    // Repeated close attempts, from the menu or the title bar, emit closeRequested only once.
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    Q_EMIT closeRequested();
}

} // namespace tavrinel
