#pragma once

#include "app/desktop.h"
#include "config/startup_config.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"
#include "records/run_record.h"
#include "ui/gui_bridge.h"

#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QThread>

namespace tavrinel {

class Station;

// The platform a station runs on. Each part is made on the station's thread,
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

// A thread of its own that runs the calls posted to it, one after the other.
class CallThread {
public:
    explicit CallThread(const QString& name);
    // Runs `last` on the thread (the end of what lives there), then ends
    // the thread. Meanwhile the calling (GUI) thread keeps taking the calls
    // the thread makes to it, so neither waits for the other for ever.
    void finish(std::function<void()> last);
    ~CallThread();
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    void post(std::function<void()> call);

private:
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread; posted calls run there
};

// One station on a thread of its own. The station talks to the box
// synchronously, with the protocol's pauses; on this thread those waits never
// freeze the window, which keeps painting the latest state the station
// published and sends the operator's commands over as posted calls.
//
//   GUI thread: window, dialogs ──posted command──▶ station thread: Station, port, timer
//   GUI thread ◀── published state (coalesced) / blocking dialog call ── station thread
//
// The station is published after every command and before every pause of its
// clock, so what the window draws is never older than one pause.
class StationThread {
public:
    using Publish = std::function<void(const Station&)>;

    // `route.closing` must be set before the StationThread is destroyed.
    StationThread(StartupConfig config, CorePlatform platform, ScreenInfo screen,
                  GuiDialogBridge::Route route, Publish publish, const QString& name);
    ~StationThread();
    StationThread(const StationThread&) = delete;
    StationThread& operator=(const StationThread&) = delete;

    // Makes the station on its thread and runs `load` there; then `loaded`.
    void start(std::function<void(Station&)> load, std::function<void()> loaded = {});
    // Runs `command` on the station after the commands before it; the station
    // is published afterwards.
    void post(std::function<void(Station&)> command);

private:
    class Worker;

    StartupConfig m_config;
    CorePlatform m_platform;
    ScreenInfo m_screen;
    GuiDialogBridge::Route m_route;
    Publish m_publish;
    Worker* m_worker = nullptr; // made, used and deleted on the thread only
    CallThread m_thread;
};

} // namespace tavrinel
