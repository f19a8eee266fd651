#pragma once

#include "app/fast_link_notice.h"
#include "app/presenter/connection_display.h"
#include "app/presenter/window_state.h"
#include "app/station_state.h"
#include "app/window_startup.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "link/box_queries.h"
#include "paramfile/parameter_files.h"
#include "platform/serial_port.h"
#include "platform/timer.h"
#include "records/box_measurements.h"

#include <array>
#include <cstdint>
#include <optional>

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

// The once-a-second watch on the serial line: identifies whatever box is
// connected, notices when it changes or disappears, reads its production data
// and decides whether Program and Verify may be pressed.
class ConnectionMonitor {
public:
    struct Parts {
        const StartupConfig& config;
        StationState& run;
        MainWindowState& window;
        BoxIdentity& box;
        BoxQueries& queries;
        ConnectionDisplay& display;
        // What the window shows of the box's measurements; lot records keep it.
        std::optional<BoxMeasurements>& measurements;
        ParameterFiles& parameterFiles;
        ParameterFileState& files;
        SerialPort& port;
        PeriodicTimer& timer;
        WindowStartup& startup;
        FastLinkNotice& fastLink;
    };

    explicit ConnectionMonitor(const Parts& parts);

    // One tick of CheckConnectionTimer.
    void Tick();
    // Program and Verify from the firmware, the connection and the file.
    void CheckControllerVersion();
    // The Interface menu (index 0..14 = COM1..COM15).
    void SelectInterface(int index);
    // Opens COM n for the window; when it does not open, the status bar's
    // tooltip says why and how to fix it.
    bool OpenPort(int comNumber);
    // The /c: value of an unattended run: a usable port becomes the station's
    // port.
    [[nodiscard]] InterfaceCheck CheckCommandLineInterface(const std::string& cValue);
    // The compatibility of the current file shown; whether it counts as compatible.
    bool ShowFileCompatibility();

    // The next tick runs the full sequence, as for a newly connected box.
    void forgetLastSeen() { m_lastSeenSub = kNoController; }
    // A Program or Verify run has ended and shows its result: the next tick
    // runs the full sequence, and the result stays only while this box does.
    void RunEnded();
    std::int16_t lastSeenSub() const { return m_lastSeenSub; }

    // Reads and shows what a Fenra box stores and measures (the frames).
    void ShowBoxData();

    // Supported TMS-TMB firmware: sub-versions 35..38 and 40..100.
    static bool IsSupportedTmsTmbFirmware(std::int16_t sub);

private:
    void hideMeasuredValues();

    // The box a shown result belongs to.
    struct ResultBox {
        BoxType typeCode = BoxType::None;
        std::int16_t main = 0;
        std::int16_t sub = kNoController;
        std::optional<std::array<std::uint8_t, 3>> serialNumber; // Fenra boxes only
    };
    ResultBox CurrentBox(bool readSerialNumber);
    void ClearResultOfAnotherBox();

    Parts m_parts;
    std::int16_t m_lastSeenSub = kNoController;
    std::optional<ResultBox> m_resultBox;
};

} // namespace tavrinel
