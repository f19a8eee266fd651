#pragma once

#include "app/presenter/window_state.h"
#include "config/startup_config.h"
#include "ui/station_thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

namespace tavrinel {

class MainWindow;
class Station;
class GuiDialogs;

// Runs the main window's station on its own thread (see StationThread) and
// draws what it publishes in the main window.
//
// The GUI thread never waits for the station's thread, but at the very end,
// while it still answers the station's calls; the station's thread waits for
// the GUI thread only while a modal dialog or message box is open.
class CoreHost : public QObject {
    Q_OBJECT

public:
    CoreHost(StartupConfig config, MainWindow& window, std::string commandLine,
             CorePlatform platform = CorePlatform::real());
    ~CoreHost() override;

    // Starts the station's thread and runs the window's load step there.
    void start();

    // Runs `command` on the station, on its thread, after the commands
    // before it. The station's state is published to the window afterwards.
    void post(std::function<void(Station&)> command);

    // The newest state published by the station's thread.
    MainWindowState latestState() const;

Q_SIGNALS:
    // The load step has ended (the window should now be shown).
    void loaded();

private:
    void publish(const MainWindowState& state);
    void showLatest();

    StartupConfig m_config;
    CorePlatform m_platform;
    MainWindow& m_window;
    std::string m_commandLine;
    std::unique_ptr<GuiDialogs> m_dialogs;
    std::atomic<bool> m_closing{false}; // the GUI thread waits for the station's thread to end
    std::unique_ptr<StationThread> m_station;

    mutable std::mutex m_stateMutex;
    MainWindowState m_latest;
    bool m_renderPending = false;
};

} // namespace tavrinel
