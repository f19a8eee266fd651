/*
 * Builds the main window once: menus, toolbar, file and run sections, the parameter and production
 * frames, and a status bar. After that, render() copies a whole MainWindowState into the widgets.
 * User actions only emit signals; checkable menu items are put back to the last rendered state, so
 * what the window shows changes only through render. m_shown holds the state last rendered and is
 * compared to decide when to show the window and when to move or resize it, with twips divided by
 * kTwipsPerPixel. Close events are refused unless m_closeAllowed is set, and the first refused one
 * emits closeRequested.
 */
#include "ui/main_window.h"

#include "config/version.h"
#include "ui/lamp.h"
#include "ui/look.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavrinel {

namespace {

// Text is Latin-1, and the colour goes through the label's palette.
void ShowLabel(QLabel* label, const Label& state) {
    label->setText(Latin1(state.text));
    SetTextColor(label, state.color);
    label->setVisible(state.visible);
}

void ShowMenuItem(QAction* action, const MenuItem& state) {
    action->setVisible(state.visible);
    action->setEnabled(state.enabled);
    action->setChecked(state.checked);
}

// "COM&3", or "COM&3 (busy)" while another station holds the port.
QString ComPortCaption(int index, bool busy) {
    // Indexes 0 to 8 get a mnemonic digit, so index 2 gives "COM&3" (Alt+3); index 11 gives plain
    // "COM12".
    const QString caption = index < 9 ? QStringLiteral("COM&%1").arg(index + 1)
                                      : QStringLiteral("COM%1").arg(index + 1);
    return busy ? caption + QStringLiteral(" (busy)") : caption;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("frm_Main"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // Both lamps are drawn once, 14 logical pixels wide, at the window's device pixel ratio.
    m_greenLamp = LampPixmap(QColor(32, 176, 48), 14, devicePixelRatioF());
    m_redLamp = LampPixmap(QColor(224, 32, 32), 14, devicePixelRatioF());

    // The menus and toolbar exist before the first render below, which sets all of them.
    createMenus();
    createToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(createFileSection());
    layout->addWidget(createRunSection());
    auto* frames = new QHBoxLayout;
    frames->setSpacing(10);
    frames->addWidget(createParameterFrame(), 1);
    frames->addWidget(createProductionFrame(), 1);
    layout->addLayout(frames);
    layout->addStretch(1);
    setCentralWidget(central);
    createStatusBar();

    // The help menu's caption names F1; the key opens the help as well.
    m_helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(m_helpKey, &QShortcut::activated, this, &MainWindow::helpRequested);

    // The starting size comes from the default-constructed m_shown; applyGeometry then sets the
    // height from each rendered state.
    resize(kWidthTwips / kTwipsPerPixel, m_shown.heightTwips / kTwipsPerPixel);
    // m_geometryApplied is still false here, so this first render moves and resizes the window.
    render(MainWindowState{});
}

void MainWindow::createMenus() {
    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("mnuFile"));
    QAction* fileNew = m_fileMenu->addAction(QStringLiteral("&New"));
    fileNew->setObjectName(QStringLiteral("mnuFileNew"));
    fileNew->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    fileNew->setVisible(false); // hidden in the window's design
    connect(fileNew, &QAction::triggered, this, &MainWindow::fileNewRequested);
    QAction* open = m_fileMenu->addAction(QStringLiteral("O&pen"));
    open->setObjectName(QStringLiteral("mnuFileOpen"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(open, &QAction::triggered, this, &MainWindow::fileOpenRequested);
    QAction* history = m_fileMenu->addAction(QStringLiteral("Run &history"));
    history->setObjectName(QStringLiteral("mnuRunHistory"));
    connect(history, &QAction::triggered, this, &MainWindow::runHistoryRequested);
    QAction* gang = m_fileMenu->addAction(QStringLiteral("&Gang programming"));
    gang->setObjectName(QStringLiteral("mnuGang"));
    connect(gang, &QAction::triggered, this, &MainWindow::gangRequested);
    m_fileMenu->addSeparator()->setObjectName(QStringLiteral("mnuFileBar1"));
    // Four recent-file entries; render gives them their captions, and each emits its own index.
    for (int i = 0; i < 4; ++i) {
        m_recentFiles[i] = m_fileMenu->addAction(QString());
        m_recentFiles[i]->setObjectName(QStringLiteral("mnuFileMRU%1").arg(i));
        connect(m_recentFiles[i], &QAction::triggered, this,
                [this, i] { Q_EMIT recentFileRequested(i); });
    }
    m_fileBar2 = m_fileMenu->addSeparator();
    m_fileBar2->setObjectName(QStringLiteral("mnuFileBar2"));
    m_password = m_fileMenu->addAction(QStringLiteral("Ch&ange password"));
    m_password->setObjectName(QStringLiteral("mnuPassword"));
    connect(m_password, &QAction::triggered, this, &MainWindow::changePasswordRequested);
    m_fileBar3 = m_fileMenu->addSeparator();
    m_fileBar3->setObjectName(QStringLiteral("mnuFileBar3"));
    QAction* exit = m_fileMenu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("mnuFileExit"));
    exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    // Exit goes through close() and therefore through closeEvent, which can refuse it.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    m_interfaceMenu = menuBar()->addMenu(QStringLiteral("&Interface"));
    m_interfaceMenu->setObjectName(QStringLiteral("mnuInterface"));
    // Action i stands for COM port i + 1.
    for (int i = 0; i < 15; ++i) {
        m_comPorts[i] = m_interfaceMenu->addAction(ComPortCaption(i, false));
        m_comPorts[i]->setObjectName(QStringLiteral("mnuCOM%1").arg(i));
        m_comPorts[i]->setCheckable(true);
        // Qt toggles the check before triggered fires; setting it back to m_shown's value leaves
        // the change to the next render.
        connect(m_comPorts[i], &QAction::triggered, this, [this, i] {
            m_comPorts[i]->setChecked(m_shown.comPorts[i].checked); // the core decides
            Q_EMIT interfaceSelected(i);
        });
    }

    m_optionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    m_optionsMenu->setObjectName(QStringLiteral("mnuOptions"));
    const char* optionCaptions[] = {"&Program", "&Verify"};
    for (int i = 0; i < 2; ++i) {
        m_options[i] = m_optionsMenu->addAction(QString::fromLatin1(optionCaptions[i]));
        m_options[i]->setObjectName(QStringLiteral("mnuOptionSet%1").arg(i));
        m_options[i]->setCheckable(true);
        // Program and Verify keep the rendered check in the same way.
        connect(m_options[i], &QAction::triggered, this, [this, i] {
            m_options[i]->setChecked(m_shown.optionChecked[i]);
            Q_EMIT optionSelected(i);
        });
    }

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&?"));
    m_helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    // The F1 in the caption is only text; the key works through m_helpKey.
    QAction* help = m_helpMenu->addAction(QStringLiteral("Tavrinel-Ostra &Help  F1"));
    help->setObjectName(QStringLiteral("menuHelpFile"));
    connect(help, &QAction::triggered, this, &MainWindow::helpRequested);
    m_helpMenu->addSeparator()->setObjectName(QStringLiteral("menuHelpBar1"));
    QAction* about = m_helpMenu->addAction(QStringLiteral("About &Tavrinel-Ostra ..."));
    about->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::aboutRequested);
}

void MainWindow::createToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Toolbar1"));
    m_toolBar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolBar->setMovable(false);
    QAction* open = m_toolBar->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton),
                                         tr("Open a parameter file"));
    open->setObjectName(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, &MainWindow::fileOpenRequested);
    m_toolBar->addSeparator();
    QAction* help =
        m_toolBar->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"));
    help->setObjectName(QStringLiteral("Help"));
    connect(help, &QAction::triggered, this, &MainWindow::helpRequested);
}

QLabel* MainWindow::makeLabel(const char* objectName, const QString& text) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromUtf8(objectName));
    return label;
}

QWidget* MainWindow::createFileSection() {
    auto* section = new QWidget(this);
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    m_path = makeLabel("lblPath");
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_file = makeLabel("lblFile", QStringLiteral("No file loaded"));
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont fileFont = m_file->font();
    fileFont.setBold(true);
    m_file->setFont(fileFont);
    // The checksums show "0" until the first state is rendered.
    m_checksum1 = makeLabel("lblChecksum1", QStringLiteral("0"));
    m_checksum2 = makeLabel("lblChecksum2", QStringLiteral("0"));

    grid->addWidget(makeLabel("lblPathname", QStringLiteral("Path:")), 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(makeLabel("Label17", QStringLiteral("XOR-Checksum:")), 0, 2);
    grid->addWidget(m_checksum1, 0, 3);
    grid->addWidget(makeLabel("lblFilename", QStringLiteral("File:")), 1, 0);
    grid->addWidget(m_file, 1, 1);
    grid->addWidget(makeLabel("Label18", QStringLiteral("Addition checksum:")), 1, 2);
    grid->addWidget(m_checksum2, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(3, 32);

    m_checkCompatibility = new QCheckBox(QStringLiteral("Check version compatibility"), this);
    m_checkCompatibility->setObjectName(QStringLiteral("chkCheckCompatibility"));
    // The initial tick is set before connect, so it emits nothing.
    m_checkCompatibility->setChecked(m_shown.checkCompatibilityTicked);
    // clicked fires only on the operator's click; the Clear History box uses toggled, which also
    // fires on setChecked.
    connect(m_checkCompatibility, &QCheckBox::clicked, this,
            &MainWindow::checkCompatibilityClicked);
    m_clearHistory = new QCheckBox(QStringLiteral("Clear History"), this);
    m_clearHistory->setObjectName(QStringLiteral("chkClearHistory"));
    m_clearHistory->setChecked(m_shown.clearHistoryTicked);
    connect(m_clearHistory, &QCheckBox::toggled, this, &MainWindow::clearHistoryToggled);
    m_versionCompatibility = makeLabel("lblVersionCompatibility");
    QFont warningFont = m_versionCompatibility->font();
    warningFont.setBold(true);
    m_versionCompatibility->setFont(warningFont);

    // The compatibility check box spans two columns, with its warning label beside it.
    grid->addWidget(m_checkCompatibility, 2, 0, 1, 2);
    grid->addWidget(m_versionCompatibility, 2, 2, 1, 2);
    grid->addWidget(m_clearHistory, 3, 0, 1, 2);
    return section;
}

QWidget* MainWindow::createRunSection() {
    auto* section = new QWidget(this);
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(12);

    // Program and Verify share one place; the option decides which is shown.
    m_program = new QPushButton(QStringLiteral("&Program"), this);
    m_program->setObjectName(QStringLiteral("cmdProgram"));
    m_verify = new QPushButton(QStringLiteral("&Verify"), this);
    m_verify->setObjectName(QStringLiteral("cmdVerify"));
    // Both buttons share the same cell, spanning two rows; render decides which one is visible.
    for (QPushButton* button : {m_program, m_verify}) {
        MakeMainCommand(button);
        grid->addWidget(button, 0, 0, 2, 1);
    }
    connect(m_program, &QPushButton::clicked, this, &MainWindow::programRequested);
    connect(m_verify, &QPushButton::clicked, this, &MainWindow::verifyRequested);

    m_status = makeLabel("lblStatus");
    QFont statusFont = m_status->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.8);
    statusFont.setBold(true);
    m_status->setFont(statusFont);
    // The minimum height keeps the status line in place while its text is empty.
    m_status->setMinimumHeight(QFontMetrics(statusFont).height());
    grid->addWidget(m_status, 0, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, 1, 1);

    // Why the last run did not succeed, right under the bar. Its line is
    // kept when empty, so that nothing below moves when a run fails.
    m_runFailure = makeLabel("lblRunFailure");
    m_runFailure->setWordWrap(true);
    m_runFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_runFailure->setMinimumHeight(m_runFailure->fontMetrics().height());
    grid->addWidget(m_runFailure, 2, 1);

    m_controllerVersion = makeLabel("lblControllerversion");
    QFont versionFont = m_controllerVersion->font();
    versionFont.setBold(true);
    m_controllerVersion->setFont(versionFont);
    grid->addWidget(m_controllerVersion, 3, 1);
    grid->setColumnStretch(1, 1);
    return section;
}

QLineEdit* MainWindow::makeValueField(const QString& objectName) {
    auto* field = new QLineEdit(this);
    field->setObjectName(objectName);
    // The fields show what the box holds: they cannot be edited, and their
    // whole text is selected on focus so it can be copied.
    field->setReadOnly(true);
    // eventFilter receives this field's FocusIn and selects its text.
    field->installEventFilter(this);
    return field;
}

QGroupBox* MainWindow::createParameterFrame() {
    m_parameterFrame = new QGroupBox(QStringLiteral("Preprogrammed parameter"), this);
    m_parameterFrame->setObjectName(QStringLiteral("fParameterdaten"));
    auto* form = new QFormLayout(m_parameterFrame);
    form->setLabelAlignment(Qt::AlignRight);
    // Parameters 0, 1 and 4 belong to this frame; 2 and 3 are made in the production frame, and
    // render fills all five.
    for (int i : {0, 1, 4}) {
        m_parameter[i] = makeLabel(QStringLiteral("lblParameter%1").arg(i).toLatin1().constData());
        m_parameter[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    form->addRow(makeLabel("Label1", QStringLiteral("Name:")), m_parameter[0]);
    form->addRow(makeLabel("Label2", QStringLiteral("Date:")), m_parameter[1]);
    form->addRow(makeLabel("Label3", QStringLiteral("By:")), m_parameter[4]);
    return m_parameterFrame;
}

QGroupBox* MainWindow::createProductionFrame() {
    m_productionFrame = new QGroupBox(this);
    m_productionFrame->setObjectName(QStringLiteral("fSteuerungsDaten"));
    auto* grid = new QGridLayout(m_productionFrame);
    grid->setHorizontalSpacing(6);
    // "\260C" is one caption (°C): the octal escape is the Latin-1 degree
    // sign (0xB0) and ends after its three digits, before the C.
    const char* captions[] = {"Vout:",
                              "Temp:",
                              "VDC",
                              "\260C",
                              "Order number:",
                              "Serial number:",
                              "Motor Current Testvalues:"};
    // Captions 0 and 2 surround parameter 2 (Vout, VDC), and captions 1 and 3 surround parameter 3
    // (Temp, °C).
    for (int i = 0; i < 7; ++i)
        m_label[i] = makeLabel(QStringLiteral("lblLabel%1").arg(i).toLatin1().constData(),
                               QString::fromLatin1(captions[i]));
    m_parameter[2] = makeLabel("lblParameter2");
    m_parameter[3] = makeLabel("lblParameter3");
    for (int i : {2, 3})
        m_parameter[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* measured = new QHBoxLayout;
    measured->addWidget(m_label[0]);
    measured->addWidget(m_parameter[2]);
    measured->addWidget(m_label[2]);
    measured->addSpacing(16);
    measured->addWidget(m_label[1]);
    measured->addWidget(m_parameter[3]);
    measured->addWidget(m_label[3]);
    measured->addStretch(1);
    grid->addLayout(measured, 0, 0, 1, 2);

    m_orderNumber = makeValueField(QStringLiteral("txtBoxWerkauftragsnummer"));
    m_serialNumber = makeValueField(QStringLiteral("txtBoxSerialnumber"));
    grid->addWidget(m_label[4], 1, 0);
    grid->addWidget(m_orderNumber, 1, 1);
    grid->addWidget(m_label[5], 2, 0);
    grid->addWidget(m_serialNumber, 2, 1);
    grid->addWidget(m_label[6], 3, 0, 1, 2);
    auto* testValues = new QHBoxLayout;
    // Five read-only fields for the motor current test values, right-aligned.
    for (int i = 0; i < 5; ++i) {
        m_testValues[i] = makeValueField(QStringLiteral("txtCurrentTestValues%1").arg(i));
        m_testValues[i]->setAlignment(Qt::AlignRight);
        testValues->addWidget(m_testValues[i]);
    }
    grid->addLayout(testValues, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return m_productionFrame;
}

void MainWindow::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("sbStatusBar"));
    m_lampPanel = new QLabel(this);
    // Starts as picRot; render renames it whenever the lamp turns green.
    m_lampPanel->setObjectName(QString::fromUtf8("picRot"));
    m_connectionPanel = new QLabel(this);
    m_connectionPanel->setObjectName(QStringLiteral("sbPanel1"));
    m_boxTypePanel = new QLabel(this);
    m_boxTypePanel->setObjectName(QStringLiteral("sbPanel2"));
    m_comPanel = new QLabel(this);
    m_comPanel->setObjectName(QStringLiteral("sbPanel3"));
    m_comPanel->setMinimumWidth(56);
    m_linkPanel = new QLabel(this);
    m_linkPanel->setObjectName(QStringLiteral("sbLinkTiming"));
    // The link timing panel stays hidden until a state brings a link timing text.
    m_linkPanel->hide();
    bar->addWidget(m_lampPanel);
    bar->addWidget(m_connectionPanel, 3);
    bar->addWidget(m_boxTypePanel, 2);
    // Permanent widgets sit on the right: link timing, run records, then the COM panel.
    bar->addPermanentWidget(m_linkPanel);
    m_runRecordsPanel = new QLabel(this);
    m_runRecordsPanel->setObjectName(QStringLiteral("sbRunRecords"));
    m_runRecordsPanel->hide();
    bar->addPermanentWidget(m_runRecordsPanel);
    bar->addPermanentWidget(m_comPanel);
}

// An empty text hides the panel.
void MainWindow::showRunRecords(const QString& text, const QString& toolTip) {
    m_runRecordsPanel->setText(text);
    m_runRecordsPanel->setToolTip(toolTip);
    m_runRecordsPanel->setVisible(!text.isEmpty());
}

void MainWindow::render(const MainWindowState& state) {
    // The caption may hold a path, so it is decoded like one.
    setWindowTitle(FileSystemText(state.caption));
    // setOverrideCursor stacks, so the cursor is only set or restored when the wanted state
    // differs from the current one; repeated busy renders push nothing more.
    if (state.busyCursor != (QApplication::overrideCursor() != nullptr)) {
        if (state.busyCursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    m_fileMenu->setEnabled(state.fileMenuEnabled);
    m_interfaceMenu->setEnabled(state.interfaceMenuEnabled);
    m_optionsMenu->setEnabled(state.optionsMenuEnabled);
    m_helpMenu->setEnabled(state.helpMenuEnabled);
    m_toolBar->setEnabled(state.toolbarEnabled);
    m_optionsMenu->menuAction()->setVisible(state.optionsMenuVisible);
    // A disabled menu keeps its actions' shortcuts working; while a run locks
    // the menus, their actions are disabled as well.
    for (QAction* action : m_fileMenu->actions())
        action->setEnabled(state.fileMenuEnabled);
    for (QAction* action : m_optionsMenu->actions())
        action->setEnabled(state.optionsMenuEnabled);
    for (QAction* action : m_helpMenu->actions())
        action->setEnabled(state.helpMenuEnabled);
    // The F1 key follows the help menu's state.
    m_helpKey->setEnabled(state.helpMenuEnabled);
    for (int i = 0; i < 4; ++i) {
        m_recentFiles[i]->setText(FileSystemText(state.recentFiles[i].caption));
        ShowMenuItem(m_recentFiles[i], state.recentFiles[i]);
        // An entry is enabled only when both its own flag and the file menu are; this overrides
        // what the loops above set.
        m_recentFiles[i]->setEnabled(state.recentFiles[i].enabled && state.fileMenuEnabled);
    }
    m_fileBar2->setVisible(state.fileBar2Visible);
    m_password->setVisible(state.passwordMenuVisible);
    m_fileBar3->setVisible(state.passwordMenuVisible);
    for (int i = 0; i < 15; ++i) {
        ShowMenuItem(m_comPorts[i], state.comPorts[i]);
        // The Interface menu's actions are not in the loops above, so each one combines its own
        // flag with the menu's here.
        m_comPorts[i]->setEnabled(state.comPorts[i].enabled && state.interfaceMenuEnabled);
        // The caption is rebuilt on every render to add or drop "(busy)".
        m_comPorts[i]->setText(ComPortCaption(i, state.comPortBusy[i]));
    }
    // Only the check is set here; the options' enabled state comes from the menu loop above.
    for (int i = 0; i < 2; ++i)
        m_options[i]->setChecked(state.optionChecked[i]);

    m_program->setVisible(state.program.visible);
    m_program->setEnabled(state.program.enabled);
    m_verify->setVisible(state.verify.visible);
    m_verify->setEnabled(state.verify.enabled);
    ShowLabel(m_status, state.status);
    // Values outside the bar's range are clamped: 150 shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(state.progress, 0, 100));
    // The run's record holds its texts as UTF-8.
    m_runFailure->setText(QString::fromStdString(state.runFailure));
    ShowLabel(m_controllerVersion, state.controllerVersion);

    m_path->setText(FileSystemText(state.path));
    m_path->setVisible(state.pathVisible);
    m_file->setText(FileSystemText(state.file));
    m_checksum1->setText(Latin1(state.checksum1));
    m_checksum2->setText(Latin1(state.checksum2));
    ShowLabel(m_versionCompatibility, state.versionCompatibility);

    m_parameterFrame->setVisible(state.parameterFrameVisible);
    m_productionFrame->setVisible(state.productionFrameVisible);
    for (int i = 0; i < 5; ++i)
        ShowLabel(m_parameter[i], state.parameter[i]);
    for (int i = 0; i < 7; ++i)
        m_label[i]->setVisible(state.labelVisible[i]);
    // setText would clear a selection, so unchanged text is left alone, and a copy selection
    // survives renders.
    auto showField = [](QLineEdit* field, const Label& value) {
        if (field->text() != Latin1(value.text))
            field->setText(Latin1(value.text));
        field->setVisible(value.visible);
    };
    showField(m_serialNumber, state.boxSerialNumber);
    showField(m_orderNumber, state.boxOrderNumber);
    for (int i = 0; i < 5; ++i)
        showField(m_testValues[i], state.currentTestValues[i]);

    // The first panel carries the lamp: Green and Red show their pixmaps, any other lamp shows
    // none.
    const StatusPanel& connection = state.statusBar[0];
    m_lampPanel->setPixmap(connection.lamp == Lamp::Green ? m_greenLamp
                           : connection.lamp == Lamp::Red ? m_redLamp
                                                          : QPixmap());
    m_lampPanel->setObjectName(connection.lamp == Lamp::Green ? QString::fromUtf8("picGrün")
                                                              : QStringLiteral("picRot"));
    m_connectionPanel->setText(Latin1(connection.text));
    m_boxTypePanel->setText(Latin1(state.statusBar[1].text));
    m_comPanel->setText(Latin1(state.statusBar[2].text));
    // Link timing texts are UTF-8; an empty one hides the panel.
    m_linkPanel->setText(QString::fromUtf8(state.linkTiming));
    m_linkPanel->setToolTip(QString::fromUtf8(state.linkTimingToolTip));
    m_linkPanel->setVisible(!state.linkTiming.empty());
    // The panels have no tooltip of their own: hovering any of them shows this.
    statusBar()->setToolTip(QString::fromUtf8(state.statusBarToolTip));

    // Geometry is applied before show(), so the window appears in its place.
    applyGeometry(state);
    // show() is called only when windowShown turns true; render never hides the window.
    if (state.windowShown && !m_shown.windowShown)
        show();
    // m_shown is updated last, because applyGeometry and the show check compare against the
    // previous state.
    m_shown = state;
}

void MainWindow::applyGeometry(const MainWindowState& state) {
    // The first call always moves the window; after that only changed coordinates do, so renders
    // with the same position keep wherever the operator dragged it.
    const bool moved = !m_geometryApplied || state.leftTwips != m_shown.leftTwips ||
                       state.topTwips != m_shown.topTwips;
    if (moved)
        move(state.leftTwips / kTwipsPerPixel, state.topTwips / kTwipsPerPixel);
    // Only the height follows the state; the width stays as it is.
    if (!m_geometryApplied || state.heightTwips != m_shown.heightTwips)
        resize(width(), state.heightTwips / kTwipsPerPixel);
    m_geometryApplied = true;
}

// The frame's left edge converted back to twips, the reverse of the division in applyGeometry.
int MainWindow::leftTwips() const {
    return frameGeometry().left() * kTwipsPerPixel;
}
int MainWindow::topTwips() const {
    return frameGeometry().top() * kTwipsPerPixel;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Once closing is allowed, the event goes through.
    if (m_closeAllowed) {
        event->accept();
        return;
    }
    event->ignore();
    // Asked again (X clicked twice while a run holds the window): the closing
    // step is already on its way and runs once.
    if (m_closeRequested)
        return;
    // The flag is set before the signal, so a close while the first one is handled emits nothing.
    m_closeRequested = true;
    // The core receives the frame position in twips and whether the window is minimized.
    Q_EMIT closeRequested(leftTwips(), topTwips(), isMinimized());
}

void MainWindow::changeEvent(QEvent* event) {
    // Emitted each time the window gains activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Q_EMIT activated();
    QMainWindow::changeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    // The base class handles the event before activated is emitted.
    QMainWindow::showEvent(event);
    // Platforms without window activation (offscreen) still get the first one.
    Q_EMIT activated();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // selectAll waits for the next event-loop turn, so the mouse press that gave the focus does
    // not clear the selection afterwards.
    if (event->type() == QEvent::FocusIn) {
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
    }
    // Every event, FocusIn included, still goes on to the base class.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tavrinel
