#pragma once

#include "app/presenter/gang_presenter.h"

#include <vector>

#include <QMainWindow>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace tavrinel {

class FlowLayout;
class TileWidget;

// The gang window: the parameter file opened for every line with its
// checksums and lot, Program all and Verify all, and a tile per line that
// reflows with the window's width. It draws the state it is given and
// forwards every command of the operator as a signal.
class GangWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit GangWindow(QWidget* parent = nullptr);

    void render(const GangWindowState& state);
    const GangWindowState& shownState() const { return m_shown; }
    std::vector<TileWidget*> tiles() const { return m_tiles; }

    // Lets the window close for real (once every line is done).
    void allowClose() { m_closeAllowed = true; }

    // How the run records stand, at the right of the status bar; "" hides it.
    void showRunRecords(const QString& text, const QString& toolTip);

Q_SIGNALS:
    void fileOpenRequested();
    void chooseLinesRequested();
    void runHistoryRequested();
    void programAllRequested();
    void verifyAllRequested();
    void clearHistoryToggled(bool ticked);
    void programRequested(int tile);
    void verifyRequested(int tile);
    // The operator wants the window closed; it closes once no line runs.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    QWidget* createFileBar();
    void showTiles(const std::vector<TileState>& tiles);

    GangWindowState m_shown;
    bool m_closeAllowed = false;
    bool m_closeRequested = false;

    QAction* m_open = nullptr;
    QAction* m_chooseLines = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_checksum1 = nullptr;
    QLabel* m_checksum2 = nullptr;
    QLabel* m_lot = nullptr;
    QCheckBox* m_clearHistory = nullptr;
    QPushButton* m_programAll = nullptr;
    QPushButton* m_verifyAll = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_linkPanel = nullptr;
    QLabel* m_runRecordsPanel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_tileArea = nullptr;
    FlowLayout* m_flow = nullptr;
    std::vector<TileWidget*> m_tiles;
};

} // namespace tavrinel
