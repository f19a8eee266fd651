#pragma once

#include "domain/known_boxes.h"
#include "platform/serial_port.h"
#include "sim/fault_plan.h"
#include "sim/frame_log.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrinel::sim {

// The simulator builds its boxes from the tool's own table of known boxes:
// their answer codes and names are the words both sides of the line share.
// A type outside the table (BoxType::None) is built as a FenraS-FenraB box.
const KnownBox& KnownBoxOf(BoxType type);

struct FirmwareVersion {
    std::uint8_t main = 3;
    std::uint8_t sub = 20;
    std::uint8_t third = 1;

    bool operator==(const FirmwareVersion&) const = default;
};

// The 8 bytes behind box functions 0x8001..0x8004, two per address.
using MeasurementBytes = std::array<std::uint8_t, 8>;

// Where the box keeps what it measures inside the measurement block.
namespace measurement {
inline constexpr std::size_t kVoltage = 4;         // raw operating voltage
inline constexpr std::size_t kTemperatureHigh = 6; // raw temperature, high byte
inline constexpr std::size_t kTemperatureLow = 7;
// 24.19 V on controllers up to main version 3 and 45 degrees: a box on the bench.
inline constexpr std::uint8_t kDefaultVoltageRaw = 96;
inline constexpr std::uint16_t kDefaultTemperatureRaw = 20;
} // namespace measurement

// Fixed places in the box EEPROM.
namespace eepromlayout {
inline constexpr int kSize = 0x8000;          // every address below the box functions
inline constexpr int kOrderNumber = 1168;     // 16-bit, little-endian
inline constexpr int kSerialNumber = 1170;    // 24-bit, little-endian
inline constexpr int kTestValues = 1784;      // five bytes
inline constexpr int kTestValuesRev42 = 1768; // five bytes on "Rev 42" firmware
// The box erases its parameters on the next restart when marker 1 holds 0x00
// and marker 2 holds 0xFF.
inline constexpr int kResetMarker1 = 62;
inline constexpr int kResetMarker2 = 64;
inline constexpr int kResetMarker1Rev42 = 1406;
inline constexpr int kResetMarker2Rev42 = 1408;
} // namespace eepromlayout

// A box boots in a few hundred milliseconds after a restart.
inline constexpr int kDefaultBootMs = 300;

struct BoxConfig {
    BoxType type = BoxType::FenraSFenraB;
    FirmwareVersion controller;
    // A box with a lock password is locked at every power-up. An empty password
    // is a lock that the unlock command without password opens.
    std::optional<std::string> lockPassword;
    MeasurementBytes measurement = defaultMeasurement();
    // How long the box boots after a restart: it hears nothing meanwhile,
    // and at the end of it armed reset markers make it erase its parameters.
    int bootMs = kDefaultBootMs;
    // After the boot, how much longer it takes no EEPROM writes (neither
    // stores nor answers them) while it answers everything else.
    int deafToWritesMs = 0;

    static MeasurementBytes defaultMeasurement();
};

// One reply on its way to the line.
struct BoxReply {
    Bytes bytes;
    int lateMs = 0; // 0: sent at once; otherwise this long after the request
    // A piece that goes out behind the one before it (the rest of a split
    // reply, a copy, stray bytes) after `gapMs` of quiet line. A line that
    // times every byte uses this; others go by lateMs.
    bool follows = false;
    int gapMs = 0;

    bool operator==(const BoxReply&) const = default;
};

// The control box as the tool relies on it: the replies, pauses and effects of
// the box protocol, with a stream input that takes the line in any pieces.
// Plain data and logic; a front (in-process port or pseudo-terminal) carries
// the bytes and says what time it is.
class BoxModel {
public:
    // Input older than this when new bytes come is the rest of a broken frame:
    // the tool writes whole frames, and the longest is on the line for 8 ms.
    static constexpr std::int64_t kStaleInputMs = 20;

    explicit BoxModel(BoxConfig config = {});

    // --- What the box is ---
    BoxType type() const { return m_config.type; }
    void setType(BoxType type) { m_config.type = type; }
    std::uint8_t answerCode() const { return KnownBoxOf(m_config.type).answerCode; }
    const FirmwareVersion& controller() const { return m_config.controller; }
    void setController(FirmwareVersion version) { m_config.controller = version; }
    // FenraS-FenraB with controller sub-version 42: other addresses for the
    // reset markers and the test values.
    bool isFirmwareRev42() const;
    const BoxConfig& config() const { return m_config; }

    // --- EEPROM ---
    std::uint8_t eepromByte(int address) const; // 0xFF outside the EEPROM
    void setEepromByte(int address, std::uint8_t value);
    std::span<const std::uint8_t> eeprom() const { return m_eeprom; }
    // Loads an image from address 0; the rest keeps its contents. False (and
    // nothing loaded) when the image is larger than the EEPROM.
    bool loadEeprom(std::span<const std::uint8_t> image);
    void fillEeprom(std::uint8_t value);

    // Production values as the line stores them (see eepromlayout).
    void setOrderNumber(std::uint16_t number);
    std::uint16_t orderNumber() const;
    void setSerialNumber(std::uint32_t number); // 24 bits are kept
    std::uint32_t serialNumber() const;
    void setTestValues(const std::array<std::uint8_t, 5>& values);
    std::array<std::uint8_t, 5> testValues() const;
    int testValuesAddress() const;

    // --- Measurements ---
    const MeasurementBytes& measurementBlock() const { return m_config.measurement; }
    void setMeasurementBlock(const MeasurementBytes& block) { m_config.measurement = block; }
    void setVoltageRaw(std::uint8_t raw);
    void setTemperatureRaw(std::uint16_t raw);

    // --- Lock ---
    // Locks the box now and at every power-up with this password.
    void lock(std::string password);
    // Takes the lock away for good.
    void removeLock();
    bool isLocked() const { return m_locked; }
    const std::optional<std::string>& lockPassword() const { return m_config.lockPassword; }
    bool inHistoryClearMode() const { return m_historyClearMode; }

    // --- Restart and boot ---
    int bootMs() const { return m_config.bootMs; }
    void setBootMs(int milliseconds) { m_config.bootMs = milliseconds < 0 ? 0 : milliseconds; }
    int deafToWritesMs() const { return m_config.deafToWritesMs; }
    void setDeafToWritesMs(int milliseconds) {
        m_config.deafToWritesMs = milliseconds < 0 ? 0 : milliseconds;
    }
    bool isBooting(std::int64_t nowMs) const { return nowMs < m_bootEndsMs; }
    // Stores and answers EEPROM writes: not while it boots, nor for
    // deafToWritesMs after that.
    bool takesWrites(std::int64_t nowMs) const { return nowMs >= m_writesFromMs; }
    int restartCount() const { return m_restarts; }
    // Marker 1 holds 0x00 and marker 2 0xFF: the next restart erases the
    // parameters at the end of its boot.
    bool resetMarkersSet() const;
    // Restarts the box now, as the restart frame does.
    void restartNow(std::int64_t nowMs) { restart(nowMs); }
    // Lets the box's time run to `nowMs`: a boot over by then is finished,
    // its erase done. Whatever the line brings does this first.
    void advanceTo(std::int64_t nowMs);
    int eepromResetCount() const { return m_eepromResets; }

    // --- Power ---
    // Plugging in powers the box up: locked again when it has a lock password,
    // out of history-clear mode, nothing half-received.
    void plug(std::int64_t nowMs = 0);
    void unplug(std::int64_t nowMs = 0);
    bool isPluggedIn() const { return m_pluggedIn; }

    // --- Faults and log ---
    // Starts a fresh plan: the seed begins again, frames for unplugAfterFrames
    // are counted from here.
    void setFaults(FaultSettings settings);
    const FaultSettings& faults() const { return m_faults.settings(); }
    // Floods append their bytes through the box's plan.
    FaultPlan& faultPlan() { return m_faults; }
    void setFrameLog(FrameLog log) { m_log = std::move(log); }
    const FrameLog& frameLog() const { return m_log; }

    // --- The line ---
    // Takes bytes from the line at time `nowMs` and appends the box's replies
    // to `replies`. A frame may arrive in pieces; frames with a wrong check
    // byte or an unknown command are thrown away without a reply.
    void receive(std::span<const std::uint8_t> chunk, std::int64_t nowMs,
                 std::vector<BoxReply>& replies);
    std::vector<BoxReply> receive(std::span<const std::uint8_t> chunk, std::int64_t nowMs = 0);
    // The bytes the box sends in answer to `frame`, late ones included.
    Bytes exchange(std::span<const std::uint8_t> frame, std::int64_t nowMs = 0);

    std::uint64_t framesTaken() const { return m_framesTaken; }
    std::uint64_t repliesSent() const { return m_repliesSent; }
    std::uint64_t bytesDiscarded() const { return m_bytesDiscarded; }
    // EEPROM bytes the box has written for write frames; each takes it time.
    std::uint64_t eepromBytesWritten() const { return m_eepromBytesWritten; }

private:
    void handleFrame(std::span<const std::uint8_t> frame, std::int64_t nowMs,
                     std::vector<BoxReply>& replies);
    void answerRead(std::uint8_t command, int address, Bytes& reply) const;
    bool answerFunctionWrite(int address, std::span<const std::uint8_t> data, std::int64_t nowMs,
                             Bytes& reply);
    void answerWrite(int address, std::span<const std::uint8_t> data, Bytes& reply);
    void answerUnlock(std::span<const std::uint8_t> frame, std::int64_t nowMs, Bytes& reply);
    void restart(std::int64_t nowMs);
    void resetParameters();
    void send(Bytes reply, std::int64_t nowMs, std::vector<BoxReply>& replies);
    void discard(std::span<const std::uint8_t> bytes, std::int64_t nowMs, std::string_view why);
    void log(std::int64_t nowMs, LogKind kind, std::span<const std::uint8_t> bytes,
             std::string_view note) const;

    BoxConfig m_config;
    std::vector<std::uint8_t> m_eeprom;
    FaultPlan m_faults;
    FrameLog m_log;

    bool m_pluggedIn = true;
    bool m_unpluggedByFault = false;
    bool m_locked = false;
    bool m_historyClearMode = false;
    std::int64_t m_bootEndsMs = std::numeric_limits<std::int64_t>::min();
    std::int64_t m_writesFromMs = std::numeric_limits<std::int64_t>::min();
    bool m_bootToFinish = false; // a boot whose end is not applied yet

    Bytes m_input;
    std::int64_t m_lastInputMs = 0;
    Bytes m_heldBack; // replies that go out with the next one

    std::uint64_t m_framesTaken = 0;
    std::uint64_t m_framesBeforeFaults = 0;
    std::uint64_t m_repliesSent = 0;
    std::uint64_t m_bytesDiscarded = 0;
    std::uint64_t m_eepromBytesWritten = 0;
    int m_restarts = 0;
    int m_eepromResets = 0;
};

} // namespace tavrinel::sim
