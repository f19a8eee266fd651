#pragma once

#include "app/presenter/window_state.h"

#include <array>

#include <QMainWindow>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QToolBar;

namespace tavrinel {

// frm_Main: draws the state the core decides and forwards every command of
// the operator as a signal. It holds no logic of its own; the element names
// of the design are the widgets' object names.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kWidthTwips = 9900;

    explicit MainWindow(QWidget* parent = nullptr);

    void render(const MainWindowState& state);
    const MainWindowState& shownState() const { return m_shown; }

    // The window's frame position in twips, as the settings keep it.
    int leftTwips() const;
    int topTwips() const;

    // Lets the window close for real (after the core ran its closing step).
    void allowClose() { m_closeAllowed = true; }

    // How the run records stand (runs waiting for the plant database, or why
    // it does not take them), at the right of the status bar; "" hides it.
    void showRunRecords(const QString& text, const QString& toolTip);

Q_SIGNALS:
    void fileNewRequested();
    void fileOpenRequested();
    void runHistoryRequested();
    void gangRequested();
    void recentFileRequested(int index);
    void changePasswordRequested();
    void interfaceSelected(int index);
    void optionSelected(int index);
    void helpRequested();
    void aboutRequested();
    void programRequested();
    void verifyRequested();
    void checkCompatibilityClicked(bool ticked);
    void clearHistoryToggled(bool ticked);
    // The operator wants the window closed; the core decides and saves.
    void closeRequested(int leftTwips, int topTwips, bool minimised);
    // The window became active (or was first shown).
    void activated();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    QWidget* createFileSection();
    QWidget* createRunSection();
    QGroupBox* createParameterFrame();
    QGroupBox* createProductionFrame();
    void createStatusBar();
    QLabel* makeLabel(const char* objectName, const QString& text = {});
    QLineEdit* makeValueField(const QString& objectName);

    void applyGeometry(const MainWindowState& state);

    MainWindowState m_shown;
    bool m_closeAllowed = false;
    bool m_closeRequested = false;
    bool m_geometryApplied = false;

    QMenu* m_fileMenu = nullptr;
    QMenu* m_interfaceMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QToolBar* m_toolBar = nullptr;
    QShortcut* m_helpKey = nullptr;
    std::array<QAction*, 4> m_recentFiles{};
    QAction* m_fileBar2 = nullptr;
    QAction* m_password = nullptr;
    QAction* m_fileBar3 = nullptr;
    std::array<QAction*, 15> m_comPorts{};
    std::array<QAction*, 2> m_options{};

    QLabel* m_path = nullptr;
    QLabel* m_file = nullptr;
    QLabel* m_checksum1 = nullptr;
    QLabel* m_checksum2 = nullptr;
    QCheckBox* m_checkCompatibility = nullptr;
    QCheckBox* m_clearHistory = nullptr;
    QLabel* m_versionCompatibility = nullptr;

    QPushButton* m_program = nullptr;
    QPushButton* m_verify = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_runFailure = nullptr;
    QLabel* m_controllerVersion = nullptr;

    QGroupBox* m_parameterFrame = nullptr;
    QGroupBox* m_productionFrame = nullptr;
    std::array<QLabel*, 5> m_parameter{};
    std::array<QLabel*, 7> m_label{};
    QLineEdit* m_serialNumber = nullptr;
    QLineEdit* m_orderNumber = nullptr;
    std::array<QLineEdit*, 5> m_testValues{};

    QLabel* m_lampPanel = nullptr;
    QLabel* m_connectionPanel = nullptr;
    QLabel* m_boxTypePanel = nullptr;
    QLabel* m_runRecordsPanel = nullptr;
    QLabel* m_comPanel = nullptr;
    QLabel* m_linkPanel = nullptr; // "Fast link" while it is on
    QPixmap m_greenLamp;
    QPixmap m_redLamp;
};

} // namespace tavrinel
