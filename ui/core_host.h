#pragma once

#include "app/presenter/window_state.h"
#include "config/startup_config.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"
#include "records/run_record.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <QThread>

namespace tavrinel {

class MainWindow;
class Station;
class GuiDialogs;

// The platform the station runs on. Each part is made on the core thread,
// where it is used. The defaults are the real ones: QSerialPort, QSettings,
// the precise clock, the program directory and the login name.
struct CorePlatform {
    std::function<std::unique_ptr<SettingsStore>()> makeSettings;
    std::function<std::unique_ptr<SerialPort>(SettingsStore&)> makePort;
    std::function<std::unique_ptr<Clock>()> makeClock;
    // Where the station keeps the record of every run; none keeps nothing.
    std::function<std::unique_ptr<RunRecorder>()> makeRecorder;
    std::string programDirectory;
    std::string loginName;
    // Ends the process at once (the unattended run).
    std::function<void(int exitCode)> exitProcess;
    // Nobody sees the window (no display): a dialog that asks for data ends
    // at once as Cancel, where it would otherwise wait for ever.
    bool nobodyCanAnswer = false;

    static CorePlatform real();
};

// Runs the station on its own thread. The station talks to the box
// synchronously, with the protocol's fixed pauses; on this thread those waits
// never freeze the window, which keeps painting the latest state the station
// published and sends the operator's commands over as queued calls.
//
//   GUI thread: MainWindow, dialogs ──queued command──▶ core thread: Station, port, timer
//   GUI thread ◀── state snapshot (coalesced) / blocking dialog call ── core thread
//
// The GUI thread never waits for the core thread, but at the very end, while
// it still answers the core's calls; the core thread waits for the GUI thread
// only while a modal dialog or message box is open.
class CoreHost : public QObject {
    Q_OBJECT

public:
    CoreHost(StartupConfig config, MainWindow& window, std::string commandLine,
             CorePlatform platform = CorePlatform::real());
    ~CoreHost() override;

    // Starts the core thread and runs the window's load step there.
    void start();

    // Runs `command` on the station, on the core thread, after the commands
    // before it. The station's state is published to the window afterwards.
    void post(std::function<void(Station&)> command);

    // The newest state published by the core thread.
    MainWindowState latestState() const;

Q_SIGNALS:
    // The load step has ended (the window should now be shown).
    void loaded();
    // The closing step has run; the window may close.
    void closed();

private:
    friend class CoreWorker;
    void publish(const MainWindowState& state);
    void showLatest();

    StartupConfig m_config;
    CorePlatform m_platform;
    MainWindow& m_window;
    std::string m_commandLine;
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread; queued calls run there
    QObject* m_worker = nullptr;  // the CoreWorker, made and used on m_thread only
    std::unique_ptr<GuiDialogs> m_dialogs;

    std::atomic<bool> m_closing{false}; // the GUI thread waits for the core thread to end

    mutable std::mutex m_stateMutex;
    MainWindowState m_latest;
    bool m_renderPending = false;
};

} // namespace tavrinel
