/*
 * Simulates the control box at the byte level. Line bytes go into a buffer in receive, which scans
 * it for complete frames with a correct check byte. Each frame is passed to handleFrame, which
 * picks a read, write, function-write or unlock answer and gives any reply to send; send lets the
 * fault plan drop, hold back, delay, split, copy or pad the reply. The EEPROM vector, the lock
 * flag, the boot and write-deafness times, and the counters are state shared by all these paths.
 * advanceTo must run before new input is handled, so that a boot that has ended applies its erase
 * first.
 */
#include "sim/box_model.h"

#include "sim/box_protocol.h"

#include <algorithm>
#include <string>

namespace tavrinel::sim {

namespace {

// High byte of the function address area; the history-mode reply echoes it in place of the
// request's own high byte.
constexpr std::uint8_t kFunctionHigh = protocol::High(protocol::kFunctionFirst);
constexpr int kFirstFunctionAddress = protocol::kFunctionFirst;
constexpr std::uint8_t kModeData1 = 0x15; // data of the restart and history-mode writes
constexpr std::uint8_t kModeData2 = 0x0F;

// Appends the protocol check byte computed over every byte already in the reply, so it has to be
// the last step after the reply is complete.
void AppendCheckByte(Bytes& reply) {
    reply.push_back(protocol::CheckByte(reply));
}

// The box's own reckoning of the unlock password: CRC-16/XMODEM (initial value
// 0, polynomial 0x1021, most significant bit first, no reflection, no final
// XOR) over the password's bytes.
std::uint16_t UnlockCrc(std::string_view password) {
    std::uint16_t crc = 0;
    for (const char character : password) {
        // Each character goes into the high half of the register because the CRC runs most
        // significant bit first.
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(character) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Joins a description of each fault applied to a reply with ", ", e.g. garbage and 30 ms late
// gives "garbage instead of the reply, late: 30 ms". It is empty when the reply goes out
// unchanged.
std::string FateNote(const ReplyFate& fate) {
    std::string note;
    const auto add = [&note](const std::string& part) {
        if (!note.empty())
            note += ", ";
        note += part;
    };
    if (fate.garbage)
        add("garbage instead of the reply");
    if (fate.badCheck)
        add("check byte corrupted");
    if (fate.lateMs > 0)
        add("late: " + std::to_string(fate.lateMs) + " ms");
    if (fate.splitAt > 0)
        add("split after byte " + std::to_string(fate.splitAt) + ", rest " +
            std::to_string(fate.splitMs) + " ms later");
    if (fate.duplicated)
        add("sent twice");
    if (!fate.trailing.empty())
        add(std::to_string(fate.trailing.size()) + " stray bytes " +
            std::to_string(fate.trailingMs) + " ms after it");
    return note;
}

} // namespace

// A type missing from the table gets the FenraS-FenraB entry, so answer codes and names always
// come from some known box.
const KnownBox& KnownBoxOf(BoxType type) {
    const KnownBox* known = FindKnownBox(type);
    return known ? *known : *FindKnownBox(BoxType::FenraSFenraB);
}

// All bytes are zero except the voltage at index 4 and the temperature at 6 and 7, stored high
// byte first: the raw temperature 20 becomes 0x00 at index 6 and 0x14 at index 7.
MeasurementBytes BoxConfig::defaultMeasurement() {
    MeasurementBytes block{};
    block[measurement::kVoltage] = measurement::kDefaultVoltageRaw;
    block[measurement::kTemperatureHigh] =
        static_cast<std::uint8_t>(measurement::kDefaultTemperatureRaw >> 8);
    block[measurement::kTemperatureLow] =
        static_cast<std::uint8_t>(measurement::kDefaultTemperatureRaw & 0xFF);
    return block;
}

// The EEPROM starts with every byte 0xFF, as in an erased part. The setters clamp negative boot
// and deafness times to zero. Any lock password in the config, even an empty one, makes the box
// start locked.
BoxModel::BoxModel(BoxConfig config)
    : m_config(std::move(config))
    , m_eeprom(eepromlayout::kSize, 0xFF) {
    setBootMs(m_config.bootMs);
    setDeafToWritesMs(m_config.deafToWritesMs);
    m_locked = m_config.lockPassword.has_value();
    m_input.reserve(64);
}

// Only the controller's sub-version is checked, so changing the controller or the type moves the
// test values and reset markers to other addresses.
bool BoxModel::isFirmwareRev42() const {
    return m_config.type == BoxType::FenraSFenraB && m_config.controller.sub == 42;
}

// --- EEPROM ---

std::uint8_t BoxModel::eepromByte(int address) const {
    // A read past either end gives 0xFF like an erased byte, so a multi-byte read at the last
    // address fills its tail with 0xFF.
    if (address < 0 || address >= eepromlayout::kSize)
        return 0xFF;
    return m_eeprom[static_cast<std::size_t>(address)];
}

void BoxModel::setEepromByte(int address, std::uint8_t value) {
    if (address >= 0 && address < eepromlayout::kSize)
        m_eeprom[static_cast<std::size_t>(address)] = value;
}

// A shorter image overwrites only its own length from address 0, and the rest keeps its contents.
bool BoxModel::loadEeprom(std::span<const std::uint8_t> image) {
    if (image.size() > m_eeprom.size())
        return false;
    std::copy(image.begin(), image.end(), m_eeprom.begin());
    return true;
}

void BoxModel::fillEeprom(std::uint8_t value) {
    std::fill(m_eeprom.begin(), m_eeprom.end(), value);
}

// Little-endian: 0x1234 stores 0x34 at 1168 and 0x12 at 1169.
void BoxModel::setOrderNumber(std::uint16_t number) {
    setEepromByte(eepromlayout::kOrderNumber, static_cast<std::uint8_t>(number & 0xFF));
    setEepromByte(eepromlayout::kOrderNumber + 1, static_cast<std::uint8_t>(number >> 8));
}

std::uint16_t BoxModel::orderNumber() const {
    return static_cast<std::uint16_t>(eepromByte(eepromlayout::kOrderNumber) |
                                      eepromByte(eepromlayout::kOrderNumber + 1) << 8);
}

// Only the low three bytes are stored: 0x01ABCDEF becomes EF CD AB at 1170..1172 and reads back as
// 0xABCDEF.
void BoxModel::setSerialNumber(std::uint32_t number) {
    for (int i = 0; i < 3; ++i)
        setEepromByte(eepromlayout::kSerialNumber + i,
                      static_cast<std::uint8_t>((number >> (8 * i)) & 0xFF));
}

std::uint32_t BoxModel::serialNumber() const {
    std::uint32_t number = 0;
    // Walks from the highest stored byte down, shifting each one in below the bytes read before
    // it.
    for (int i = 2; i >= 0; --i)
        number = number << 8 | eepromByte(eepromlayout::kSerialNumber + i);
    return number;
}

int BoxModel::testValuesAddress() const {
    return isFirmwareRev42() ? eepromlayout::kTestValuesRev42 : eepromlayout::kTestValues;
}

// The address is worked out again for every byte, so the firmware in effect at the time of the
// call decides where the values go.
void BoxModel::setTestValues(const std::array<std::uint8_t, 5>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        setEepromByte(testValuesAddress() + static_cast<int>(i), values[i]);
}

std::array<std::uint8_t, 5> BoxModel::testValues() const {
    std::array<std::uint8_t, 5> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = eepromByte(testValuesAddress() + static_cast<int>(i));
    return values;
}

// --- Measurements ---

void BoxModel::setVoltageRaw(std::uint8_t raw) {
    m_config.measurement[measurement::kVoltage] = raw;
}

void BoxModel::setTemperatureRaw(std::uint16_t raw) {
    m_config.measurement[measurement::kTemperatureHigh] = static_cast<std::uint8_t>(raw >> 8);
    m_config.measurement[measurement::kTemperatureLow] = static_cast<std::uint8_t>(raw & 0xFF);
}

// --- Lock ---

void BoxModel::lock(std::string password) {
    m_config.lockPassword = std::move(password);
    m_locked = true;
}

void BoxModel::removeLock() {
    m_config.lockPassword.reset();
    m_locked = false;
}

// --- Power ---

void BoxModel::plug(std::int64_t nowMs) {
    // Power-up also sets both boot times back to the minimum, so the box neither boots nor refuses
    // writes. Clearing m_bootToFinish drops a boot still in progress, together with the erase it
    // would have done.
    m_pluggedIn = true;
    m_locked = m_config.lockPassword.has_value();
    m_historyClearMode = false;
    m_bootEndsMs = std::numeric_limits<std::int64_t>::min();
    m_writesFromMs = m_bootEndsMs;
    m_bootToFinish = false;
    m_input.clear();
    m_heldBack.clear();
    log(nowMs, LogKind::Event, {}, m_locked ? "plugged in (locked)" : "plugged in");
}

void BoxModel::unplug(std::int64_t nowMs) {
    m_pluggedIn = false;
    m_input.clear();
    m_heldBack.clear();
    log(nowMs, LogKind::Event, {}, "unplugged");
}

void BoxModel::setFaults(FaultSettings settings) {
    // The frame count for unplugAfterFrames restarts from the frames taken so far, and the
    // one-shot fault unplug can fire again.
    m_faults = FaultPlan(std::move(settings));
    m_framesBeforeFaults = m_framesTaken;
    m_unpluggedByFault = false;
}

// --- The line ---

std::vector<BoxReply> BoxModel::receive(std::span<const std::uint8_t> chunk, std::int64_t nowMs) {
    std::vector<BoxReply> replies;
    receive(chunk, nowMs, replies);
    return replies;
}

Bytes BoxModel::exchange(std::span<const std::uint8_t> frame, std::int64_t nowMs) {
    Bytes bytes;
    for (const BoxReply& reply : receive(frame, nowMs))
        bytes.insert(bytes.end(), reply.bytes.begin(), reply.bytes.end());
    return bytes;
}

void BoxModel::receive(std::span<const std::uint8_t> chunk, std::int64_t nowMs,
                       std::vector<BoxReply>& replies) {
    if (chunk.empty())
        return;
    // A boot that has ended is finished first, so its erase is done before these bytes are looked
    // at.
    advanceTo(nowMs);
    if (!m_pluggedIn) {
        discard(chunk, nowMs, "no box on the line");
        return;
    }
    if (isBooting(nowMs)) {
        discard(chunk, nowMs, "box booting");
        return;
    }
    // Leftover bytes more than 20 ms old are thrown away instead of being joined to the new chunk.
    if (!m_input.empty() && nowMs - m_lastInputMs > kStaleInputMs) {
        discard(m_input, nowMs, "incomplete frame");
        m_input.clear();
    }
    m_input.insert(m_input.end(), chunk.begin(), chunk.end());
    m_lastInputMs = nowMs;

    // Bytes that start no good frame are skipped one at a time, so a frame
    // behind a stray byte is still found; a run of them is logged as one.
    std::size_t position = 0;
    std::size_t skippedFrom = 0;
    std::string_view skipReason;
    // Logs the run of skipped bytes as one discard, under the reason of its first byte, even if
    // later bytes in the run were skipped for another reason.
    const auto flushSkipped = [&] {
        if (!skipReason.empty())
            discard(std::span(m_input).subspan(skippedFrom, position - skippedFrom), nowMs,
                    skipReason);
        skipReason = {};
    };
    const auto skip = [&](std::size_t count, std::string_view reason) {
        if (skipReason.empty()) {
            skippedFrom = position;
            skipReason = reason;
        }
        position += count;
    };

    while (position < m_input.size()) {
        // Checked on every pass because a handled frame can restart the box or unplug it by fault;
        // any bytes behind that frame are then discarded, not answered.
        if (!m_pluggedIn || isBooting(nowMs)) {
            flushSkipped();
            discard(std::span(m_input).subspan(position), nowMs,
                    m_pluggedIn ? "box booting" : "no box on the line");
            position = m_input.size();
            break;
        }
        const std::size_t length = protocol::RequestLength(m_input[position]);
        if (length == 0) {
            skip(1, "unknown command");
            continue;
        }
        // A frame not yet complete stops the scan, and its bytes stay in m_input to be joined by
        // the next chunk.
        if (m_input.size() - position < length)
            break;
        const auto frame = std::span<const std::uint8_t>(m_input).subspan(position, length);
        // On a bad check byte only one byte is skipped, so a real frame that starts inside the
        // rejected span is still found on a later pass.
        if (protocol::CheckByte(frame.first(length - 1)) != frame[length - 1]) {
            skip(1, "bad check byte");
            continue;
        }
        flushSkipped();
        position += length;
        handleFrame(frame, nowMs, replies);
    }
    flushSkipped();
    // Only the bytes that were consumed are removed; an unfinished frame at the end is kept.
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(position));
}

void BoxModel::handleFrame(std::span<const std::uint8_t> frame, std::int64_t nowMs,
                           std::vector<BoxReply>& replies) {
    // A lost request is logged but not counted in m_framesTaken.
    if (m_faults.losesRequest()) {
        log(nowMs, LogKind::Discarded, frame, "request lost on the line (fault)");
        return;
    }
    log(nowMs, LogKind::Request, frame, {});
    const std::uint64_t unplugAfter = m_faults.settings().unplugAfterFrames;
    // The count is tested before it is incremented: with unplugAfterFrames 3, the first three
    // frames are answered and the fourth unplugs the box without a reply. This happens only once
    // per setFaults.
    if (unplugAfter > 0 && m_framesTaken - m_framesBeforeFaults >= unplugAfter &&
        !m_unpluggedByFault) {
        m_unpluggedByFault = true;
        m_pluggedIn = false;
        log(nowMs, LogKind::Event, {},
            "unplugged after " + std::to_string(unplugAfter) + " frames (fault)");
        return;
    }
    ++m_framesTaken;

    const std::uint8_t command = frame[0];
    // The address is big-endian in bytes 1 and 2, and the data lies between it and the trailing
    // check byte.
    const int address = frame[1] * 256 + frame[2];
    const auto data = frame.subspan(3, frame.size() - 4);
    Bytes reply;
    reply.reserve(8);
    switch (command) {
    case protocol::kRead1:
    case protocol::kRead2:
    case protocol::kRead3:
        answerRead(command, address, reply);
        break;
    case protocol::kWrite1:
    case protocol::kWrite2:
    case protocol::kWrite3:
        // Writes to function addresses are handled even while the box refuses EEPROM writes; only
        // EEPROM writes wait for takesWrites.
        if (address >= kFirstFunctionAddress) {
            answerFunctionWrite(address, data, nowMs, reply);
        } else if (!takesWrites(nowMs)) {
            log(nowMs, LogKind::Event, {}, "write not taken: still starting up, no reply");
            return;
        } else {
            answerWrite(address, data, reply);
        }
        break;
    case protocol::kUnlock:
    case protocol::kUnlockWithPassword:
        answerUnlock(frame, nowMs, reply);
        break;
    default:
        break;
    }
    // An empty reply comes from a command with no answer, an unknown function, or a restart frame.
    // While the box boots after a restart, no "no reply" entry is logged.
    if (reply.empty()) {
        if (!isBooting(nowMs))
            log(nowMs, LogKind::Event, {}, "no reply");
        return;
    }
    send(std::move(reply), nowMs, replies);
}

void BoxModel::answerRead(std::uint8_t command, int address, Bytes& reply) const {
    // The byte count is the command's offset from kRead1 plus one.
    const std::size_t count = static_cast<std::size_t>(command - protocol::kRead1) + 1;
    std::array<std::uint8_t, 3> data{};
    if (address >= kFirstFunctionAddress) {
        // Box functions hold two bytes each; a longer read gets zeros after them.
        std::array<std::uint8_t, 2> value{};
        const int function = address - kFirstFunctionAddress;
        const auto& version = m_config.controller;
        // Function 0 gives the sub then the main version. Functions 1 to 4 give measurement bytes
        // in pairs, so function 3 carries the voltage byte (index 4) first and function 4 carries
        // the temperature high and low bytes. Function 8 gives the third version byte and a zero.
        if (function == 0) {
            value = {version.sub, version.main};
        } else if (function >= 1 && function <= 4) {
            const auto first = static_cast<std::size_t>(function - 1) * 2;
            value = {m_config.measurement[first], m_config.measurement[first + 1]};
        } else if (function == 8) {
            value = {version.third, 0x00};
        } else {
            return; // not a function this box knows
        }
        std::copy(value.begin(), value.end(), data.begin());
    } else {
        // Reads are never blocked by the lock; only the reply code of an address-0 read shows it.
        for (std::size_t i = 0; i < count; ++i)
            data[i] = eepromByte(address + static_cast<int>(i));
    }
    // A locked box shows its lock in the first byte of a read of address 0:
    // that read is the tool's lock probe.
    reply.push_back(m_locked && address == 0 ? protocol::kAnswerLocked : answerCode());
    // The reply is the answer code, the address high and low bytes, count data bytes and the check
    // byte.
    reply.push_back(protocol::High(address));
    reply.push_back(protocol::Low(address));
    reply.insert(reply.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
    AppendCheckByte(reply);
}

bool BoxModel::answerFunctionWrite(int address, std::span<const std::uint8_t> data,
                                   std::int64_t nowMs, Bytes& reply) {
    // Any two data bytes at the first function address restart the box, whatever their value, and
    // no reply is built.
    if (address == kFirstFunctionAddress && data.size() == 2) {
        restart(nowMs);
        return false;
    }
    // History-clear mode starts only for exactly these two data bytes at the second function
    // address; the reply echoes them. Any other function write gets no reply. The return value
    // says whether a reply was built.
    const bool historyMode = address == kFirstFunctionAddress + 1 && data.size() == 2 &&
                             data[0] == kModeData1 && data[1] == kModeData2;
    if (!historyMode)
        return false;
    m_historyClearMode = true;
    log(nowMs, LogKind::Event, {}, "history-clear mode");
    reply = {answerCode(), kFunctionHigh, protocol::Low(address), data[0], data[1]};
    AppendCheckByte(reply);
    return true;
}

void BoxModel::answerWrite(int address, std::span<const std::uint8_t> data, Bytes& reply) {
    // A locked box stores nothing and answers with the locked code and the address's low byte.
    if (m_locked) {
        reply = {protocol::kAnswerLocked, protocol::Low(address)};
        AppendCheckByte(reply);
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int target = address + static_cast<int>(i);
        // Bytes at stuck addresses keep their old value but are still counted as written, and so
        // are bytes past the EEPROM's end that setEepromByte ignores.
        if (!m_faults.isStuck(target))
            setEepromByte(target, data[i]);
        ++m_eepromBytesWritten;
    }
    reply = {answerCode(), protocol::Low(address)};
    AppendCheckByte(reply);
}

void BoxModel::answerUnlock(std::span<const std::uint8_t> frame, std::int64_t nowMs, Bytes& reply) {
    // A box that is already unlocked answers both unlock forms with its answer code.
    bool opens = !m_locked;
    if (frame[0] == protocol::kUnlock) {
        // Without a password only an empty lock opens, or any lock while the
        // box is ready to clear its history.
        opens = opens || m_historyClearMode ||
                (m_config.lockPassword.has_value() && m_config.lockPassword->empty());
    } else {
        // The password form carries its CRC big-endian in bytes 1 and 2, compared with the CRC of
        // the stored password.
        const auto sent = static_cast<std::uint16_t>(frame[1] << 8 | frame[2]);
        opens = opens ||
                (m_config.lockPassword.has_value() && UnlockCrc(*m_config.lockPassword) == sent);
    }
    if (opens && m_locked) {
        m_locked = false;
        log(nowMs, LogKind::Event, {}, "unlocked");
    }
    // The reply echoes the request's bytes 1 and 2, with the answer code on success and the locked
    // code otherwise.
    reply = {opens ? answerCode() : protocol::kAnswerLocked, frame[1], frame[2]};
    AppendCheckByte(reply);
}

bool BoxModel::resetMarkersSet() const {
    const bool rev42 = isFirmwareRev42();
    const int marker1 = rev42 ? eepromlayout::kResetMarker1Rev42 : eepromlayout::kResetMarker1;
    const int marker2 = rev42 ? eepromlayout::kResetMarker2Rev42 : eepromlayout::kResetMarker2;
    // Armed means marker 1 is 0x00 and marker 2 is 0xFF; the addresses depend on isFirmwareRev42.
    return eepromByte(marker1) == 0x00 && eepromByte(marker2) == 0xFF;
}

void BoxModel::restart(std::int64_t nowMs) {
    ++m_restarts;
    m_heldBack.clear();
    m_historyClearMode = false;
    // Example: bootMs 300 and deafToWritesMs 100 with a restart at 1000 ms means bytes before 1300
    // ms are discarded, and EEPROM writes are taken from 1400 ms.
    m_bootEndsMs = nowMs + m_config.bootMs;
    m_writesFromMs = m_bootEndsMs + m_config.deafToWritesMs;
    m_bootToFinish = true;
    log(nowMs, LogKind::Event, {},
        "restart: booting for " + std::to_string(m_config.bootMs) + " ms");
    advanceTo(nowMs); // a boot of no time is over at once
}

void BoxModel::advanceTo(std::int64_t nowMs) {
    // Does its work once per restart, at the first call at or after the boot's end.
    if (!m_bootToFinish || isBooting(nowMs))
        return;
    m_bootToFinish = false;
    // The booted controller finds its markers armed and erases itself.
    if (resetMarkersSet()) {
        resetParameters();
        // Logged at the boot's end time, not at the time of the call that found it over.
        log(m_bootEndsMs, LogKind::Event, {}, "booted with reset markers set: parameters erased");
    } else {
        log(m_bootEndsMs, LogKind::Event, {}, "booted");
    }
}

void BoxModel::resetParameters() {
    ++m_eepromResets;
    // The production values of the line survive a parameter reset; the erased
    // markers no longer ask for one.
    constexpr int kProductionFirst = eepromlayout::kOrderNumber;
    constexpr int kProductionLast = eepromlayout::kSerialNumber + 2;
    // The test value range follows the current firmware, e.g. 1768..1772 on Rev 42 and 1784..1788
    // otherwise.
    const int testFirst = testValuesAddress();
    const int testLast = testFirst + 4;
    for (int address = 0; address < eepromlayout::kSize; ++address) {
        const bool kept = (address >= kProductionFirst && address <= kProductionLast) ||
                          (address >= testFirst && address <= testLast);
        // The markers are erased to 0xFF as well, so marker 1 no longer holds 0x00 and the next
        // restart erases nothing.
        if (!kept)
            m_eeprom[static_cast<std::size_t>(address)] = 0xFF;
    }
}

void BoxModel::send(Bytes reply, std::int64_t nowMs, std::vector<BoxReply>& replies) {
    if (m_faults.settings().silent) {
        log(nowMs, LogKind::Discarded, reply, "reply not sent: silent box");
        return;
    }
    const ReplyFate fate = m_faults.shape(reply);
    if (fate.dropped) {
        log(nowMs, LogKind::Discarded, reply, "reply dropped (fault)");
        return;
    }
    // A held-back reply goes out in front of the next reply that is actually sent; several
    // held-back replies pile up in order.
    if (fate.merged) {
        m_heldBack.insert(m_heldBack.end(), reply.begin(), reply.end());
        log(nowMs, LogKind::Event, reply, "reply held back to go with the next one (fault)");
        return;
    }
    std::string note = FateNote(fate);
    if (!m_heldBack.empty()) {
        reply.insert(reply.begin(), m_heldBack.begin(), m_heldBack.end());
        m_heldBack.clear();
        note +=
            note.empty() ? "merged with the reply held back" : ", merged with the reply held back";
    }
    if (m_log)
        log(nowMs, LogKind::Reply, reply, note);
    ++m_repliesSent;
    // The copy for a duplicate is taken after the held-back bytes are merged in and before any
    // split, so it repeats the whole merged reply.
    const Bytes whole = fate.duplicated ? reply : Bytes{};
    int lastPieceMs = fate.lateMs;
    // Example: a 6-byte reply with splitAt 2, lateMs 10 and splitMs 5 goes out as 2 bytes at 10 ms
    // and 4 bytes at 15 ms with a 5 ms gap. A copy follows at 15 ms and stray bytes at 15 +
    // trailingMs. A splitAt of 0 or at least the reply length sends the reply whole.
    if (fate.splitAt > 0 && fate.splitAt < reply.size()) {
        Bytes rest(reply.begin() + static_cast<std::ptrdiff_t>(fate.splitAt), reply.end());
        reply.resize(fate.splitAt);
        replies.push_back({std::move(reply), fate.lateMs});
        lastPieceMs = fate.lateMs + fate.splitMs;
        replies.push_back({std::move(rest), lastPieceMs, true, fate.splitMs});
    } else {
        replies.push_back({std::move(reply), fate.lateMs});
    }
    if (fate.duplicated)
        replies.push_back({whole, lastPieceMs, true, 0});
    if (!fate.trailing.empty())
        replies.push_back({fate.trailing, lastPieceMs + fate.trailingMs, true, fate.trailingMs});
}

void BoxModel::discard(std::span<const std::uint8_t> bytes, std::int64_t nowMs,
                       std::string_view why) {
    // Every discarded byte is counted, whatever the reason.
    m_bytesDiscarded += bytes.size();
    log(nowMs, LogKind::Discarded, bytes, why);
}

void BoxModel::log(std::int64_t nowMs, LogKind kind, std::span<const std::uint8_t> bytes,
                   std::string_view note) const {
    // Without a frame log, logging does nothing.
    if (m_log)
        m_log(LogEntry{nowMs, kind, bytes, note});
}

} // namespace tavrinel::sim
