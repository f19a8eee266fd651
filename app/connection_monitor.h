#pragma once

#include "app/box_connection.h"
#include "app/fast_link_notice.h"
#include "app/run_tracker.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"
#include "paramfile/parameter_files.h"
#include "platform/serial_port.h"
#include "platform/timer.h"

#include <cstdint>
#include <string>

namespace tavrinel {

// Whether the /c: value of an unattended run names a port the station may use.
enum class InterfaceCheck {
    Usable,
    NoneSelected, // "No interface selected": the value is empty
    OutOfRange,   // "Selected interface not available": not 1..15
    NotFound,     // "Selectedinterface not available": not found at start-up
};

// The result text of an interface that cannot be used; "" for a usable one.
std::string InterfaceProblemText(InterfaceCheck check);

// A file's compatibility with the controller, as the station takes it: the
// warning when the file is not compatible, and, when the file states a
// requirement, Program and Verify (off without a controller, otherwise on
// when the file is compatible or the operator unticked the check). Whether
// the file counts as compatible.
bool ApplyCompatibility(const Compatibility& compatibility, StationState& state);

// The once-a-second watch on the serial line: identifies whatever box is
// connected, notices when it changes or disappears, reads its production data
// and decides whether Program and Verify may be pressed.
class ConnectionMonitor : public MonitorDuringRun {
public:
    struct Parts {
        const StartupConfig& config;
        StationState& state;
        BoxQueries& queries;
        BoxConnection& connection;
        ParameterFiles& parameterFiles;
        SerialPort& port;
        PeriodicTimer& timer; // once a second while the monitor runs
        FastLinkNotice& fastLink;
    };

    explicit ConnectionMonitor(const Parts& parts);

    // One tick of the monitor.
    void tick();
    // Program and Verify from the firmware, the connection and the file.
    void CheckControllerVersion();
    // The Interface menu (index 0..14 = COM1..COM15).
    void SelectInterface(int index);
    // Opens COM n for the window; when it does not open, the station notes
    // why and how to fix it.
    bool openPort(int comNumber);
    // The /c: value of an unattended run: a usable port becomes the station's
    // port.
    [[nodiscard]] InterfaceCheck CheckCommandLineInterface(const std::string& cValue);
    // ApplyCompatibility for the current file and the controller now.
    bool showFileCompatibility();

    // The next tick runs the full sequence, as for a newly connected box.
    void forgetLastSeen() { m_lastSeenSub = kNoController; }
    std::int16_t lastSeenSub() const { return m_lastSeenSub; }

    // Reads what a Fenra box stores and measures.
    void showBoxData();

    // A run uses the line: no tick until it is done with the box.
    void pauseForRun() override;
    // A Program or Verify run has ended and shows its result: the next tick
    // runs the full sequence, the result stays only while this box does, and
    // the monitor runs again (not in an unattended run, which ends now).
    void runDoneWithBox() override;

    // Supported TMS-TMB firmware: sub-versions 35..38 and 40..100.
    static bool isSupportedTmsTmbFirmware(std::int16_t sub);

private:
    ResultBox currentBox(bool readSerialNumber);
    void clearResultOfAnotherBox();

    Parts m_parts;
    std::int16_t m_lastSeenSub = kNoController;
};

} // namespace tavrinel
