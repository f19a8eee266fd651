#pragma once

#include "app/gang.h"
#include "app/gang_command_line.h"
#include "app/presenter/gang_presenter.h"
#include "config/startup_config.h"
#include "ui/station_thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

namespace tavrinel {

class GangWindow;
class GuiDialogs;

// Runs a gang in the gang window: the Gang on a thread of its own, and every
// line a whole Station on a thread of its own (as the main window's station
// runs), so that no line waits for another and the window keeps painting.
// Each thread publishes what it holds; the window is drawn from the newest
// of each, through the presenter.
//
//   GUI thread: GangWindow ──commands──▶ gang thread: Gang ──▶ line threads: Station × N
//   GUI thread ◀── GangState, TileState per line (coalesced) ── gang and line threads
//
// The dialogs of the gang and its lines come one at a time; a line's names
// its port.
class GangHost : public QObject {
    Q_OBJECT

public:
    // `commandLine`: the switches after --gang; empty for the operator's
    // gang window.
    GangHost(StartupConfig config, GangWindow& window, const std::string& commandLine,
             CorePlatform platform = CorePlatform::real());
    ~GangHost() override;

    // Starts the gang's thread and its lines.
    void start();

    // The newest window state drawn.
    GangWindowState latestState() const;

Q_SIGNALS:
    // Every line is done; the window closes right after.
    void finished();

private:
    class Head;
    // What the GUI thread keeps of one line.
    struct Line {
        std::string name;   // "COM3"
        std::string device; // what it maps to
        int comNumber = 0;  // 0: a line of an unattended gang that names no usable port
        std::unique_ptr<std::atomic<bool>> closing;
        std::unique_ptr<StationThread> thread;
        std::shared_ptr<TileState> tile; // the newest published, under m_stateMutex
    };

    void connectCommands();
    // The threads and tiles of these lines, keeping the lines that stay.
    void setLines(const std::vector<int>& comNumbers);
    std::unique_ptr<Line> makeLine(std::string name, int comNumber, std::size_t index);
    void useFile(const std::shared_ptr<const GangFile>& file, const LotRecords& lot);
    void postToLines(const std::function<void(Station&)>& command);
    void postToLine(std::size_t index, std::function<void(Station&)> command);
    void postToGang(std::function<void(Gang&)> command);
    void requestClose();
    void publishGang(const GangState& state);
    void publishTile(const std::shared_ptr<TileState>& slot, TileState state);
    void scheduleRender();
    void showLatest();
    std::string deviceOf(int comNumber) const;

    StartupConfig m_config;
    CorePlatform m_platform;
    GangWindow& m_window;
    std::optional<GangRequest> m_unattended;
    std::unique_ptr<GuiDialogs> m_dialogs;
    std::mutex m_dialogTurn; // one dialog at a time for the gang and all its lines
    std::atomic<bool> m_closing{false};
    std::mutex m_recorderOpening; // the lines open the shared archive one after the other
    std::unique_ptr<SettingsStore> m_settings; // the GUI thread's, for the lines' devices

    std::vector<std::unique_ptr<Line>> m_lines; // GUI thread only
    std::shared_ptr<const GangFile> m_file;     // handed to lines made later
    LotRecords m_lot;
    bool m_clearHistory = false;
    int m_closeWaits = -1; // lines and gang still to finish before the window closes

    Head* m_head = nullptr; // made, used and deleted on the gang's thread
    std::unique_ptr<CallThread> m_headThread;

    mutable std::mutex m_stateMutex;
    GangState m_gang;
    GangWindowState m_latest;
    bool m_renderPending = false;
};

} // namespace tavrinel
