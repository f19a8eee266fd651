#include "programming/parameter_transfer.h"

#include "link/box_restart.h"
#include "link/eeprom_access.h"
#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"
#include "programming/reset_markers.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tavrinel {

namespace {

constexpr int kResetSettleMs = 2000;
// A flush with fixed pauses: the probe's pause and one empty read's.
constexpr int kLeastFlushMs = 2 * pause::kSingleByteMs;
// How often the fast link reads the reset markers while they are still armed.
constexpr int kMarkerPollMs = 10;

constexpr int kNeverWrittenAddress = 1024;
constexpr int kInfoBlockHigh = 3;
constexpr int kInfoBlockFirstLow = 200; // 968 = 3 * 256 + 200
constexpr int kFailedAttemptSteps = 2;

} // namespace

ParameterTransfer::ParameterTransfer(const Parts& parts)
    : m_parts(parts) {}

bool ParameterTransfer::SendBoxRestart(int pauseMs) {
    SerialLink& link = m_parts.link;
    const bool sent = link.send(frames::kRestart);
    if (sent)
        (void)WaitUntilBoxRestarted(link, pauseMs);
    else
        link.clock().sleep(pauseMs);
    return sent;
}

bool ParameterTransfer::ResetBoxEeprom() {
    const ResetAddresses addresses = ResetAddressesFor(IsFirmwareRev42(m_parts.box));
    SerialLink& link = m_parts.link;
    const std::uint8_t code = m_parts.box.answerCode;

    std::uint8_t kept = 0;
    std::uint8_t secondKept = 0;
    if (ReadEepromByte(link, code, addresses.kept, kept) != eeprom::kSuccess)
        return false;
    if (ReadEepromByte(link, code, kSecondKeptAddress, secondKept) != eeprom::kSuccess)
        return false;
    if (WriteEepromByte(link, code, addresses.marker1, 0x00) != eeprom::kSuccess)
        return false;
    if (WriteEepromByte(link, code, addresses.marker2, 0xFF) != eeprom::kSuccess)
        return false;
    // The fixed pauses read the markers back once the restart, a flush and
    // the settling time have gone by: the fast link waits for the box no
    // longer than that.
    const std::int64_t settledUs =
        link.clock().monotonicUs() +
        std::int64_t{pause::kRestartMs + kLeastFlushMs + kResetSettleMs} * 1000;
    if (!SendBoxRestart())
        return false;
    link.PrepareBoxAndFlushData();
    // A box that missed the restart frame still holds the armed markers and
    // would erase the file at the restart that ends the run: the reset is
    // taken as done only once the markers read back disarmed.
    if (!markersReadDisarmed(addresses, settledUs))
        return false;
    if (!restoreKeptByte(addresses.kept, kept, settledUs))
        return false;
    return restoreKeptByte(kSecondKeptAddress, secondKept, settledUs);
}

bool ParameterTransfer::markersReadDisarmed(const ResetAddresses& addresses,
                                            std::int64_t settledUs) {
    SerialLink& link = m_parts.link;
    Clock& clock = link.clock();
    const std::uint8_t code = m_parts.box.answerCode;
    const bool fast = link.timing() == LinkTiming::Fast;
    if (!fast)
        clock.sleep(kResetSettleMs);
    for (;;) {
        std::uint8_t marker1 = 0;
        std::uint8_t marker2 = 0;
        bool answered = false;
        const bool read =
            ReadEepromByte(link, code, addresses.marker1, marker1, answered) == eeprom::kSuccess &&
            ReadEepromByte(link, code, addresses.marker2, marker2, answered) == eeprom::kSuccess;
        if (read && (marker1 != kMarker1Armed || marker2 != kMarker2Armed))
            return true;
        // Still armed, the box may not have erased itself yet; saying
        // nothing, it is still booting. Both are asked again until the
        // settling time is over; then, and at any other failure, the reset
        // fails as with the pause.
        const std::int64_t leftUs = settledUs - clock.monotonicUs();
        if (!fast || (!read && answered) || leftUs <= 0)
            return false;
        clock.sleep(static_cast<int>(std::min<std::int64_t>(kMarkerPollMs, (leftUs + 999) / 1000)));
    }
}

bool ParameterTransfer::restoreKeptByte(int address, std::uint8_t value, std::int64_t settledUs) {
    SerialLink& link = m_parts.link;
    for (;;) {
        bool answered = false;
        const EepromResult result =
            WriteEepromByte(link, m_parts.box.answerCode, address, value, answered);
        // A box that answers reads may still take no writes for a while
        // after its restart: a write it did not answer at all is made again,
        // until the moment the fixed pauses would have made it.
        const bool again = link.timing() == LinkTiming::Fast && !answered &&
                           result != eeprom::kPortError && link.clock().monotonicUs() < settledUs;
        if (!again)
            return result == eeprom::kSuccess;
    }
}

bool ParameterTransfer::writeWithAttempts(int address, const Bytes& frame, int k, bool pumpEvents) {
    SerialLink& link = m_parts.link;
    TransferProgress& progress = m_parts.progress;
    // The box answers a write with its answer code, the low address byte and
    // a check byte. Besides code and low byte, the answer must be exactly
    // those 3 bytes with a correct check byte: a fragment, a garbled answer
    // or answers run together (a late one in front) would otherwise pass as
    // the acknowledgement of a write the box may never have received.
    const ExpectedReply acknowledgement = AcknowledgementFrom(m_parts.box.answerCode, address);
    for (;;) {
        progress.advance(k);
        if (pumpEvents)
            progress.sink().catchUp();
        // In parallel programming no reply is looked at: every write keeps
        // its whole pause, whatever the timing.
        const bool parallel = m_parts.config.parallelProgramming;
        const Reply answer =
            link.exchange(frame, pause::kExchangeMs, parallel ? ExpectedReply{} : acknowledgement);
        const bool sent = answer.sent;

        // A frame that did not leave cannot have been written, whatever
        // waits in the input and even when answers are not examined.
        if (!sent) {
            if (progress.StepBackProgressOnError(kFailedAttemptSteps))
                return false;
            continue;
        }
        if (parallel)
            return true;
        if (!acknowledgement.passes(answer)) {
            if (progress.StepBackProgressOnError(kFailedAttemptSteps))
                return false;
            continue;
        }
        if (answer.portError) {
            link.CountCommError(1);
            if (progress.StepBackProgressOnError(kFailedAttemptSteps))
                return false;
            continue;
        }
        return true;
    }
}

void ParameterTransfer::WriteInfoBlock() {
    const ParameterImage& image = m_parts.files.image;
    for (int low = kInfoBlockFirstLow; low < 255; low += 2) {
        const int address = kInfoBlockHigh * 256 + low;
        const Bytes frame = WriteRequest(address, {image[address], image[address + 1]});
        if (!writeWithAttempts(address, frame, 2, true)) {
            m_parts.files.loadFailed = true;
            return;
        }
    }
}

void ParameterTransfer::TransferParameterFile(std::span<const std::uint8_t> file) {
    m_endedWithRestart = false;
    if (!HasMagic(file, kKemtraxMagic) && !HasMagic(file, kPlowmerMagic)) {
        m_parts.files.loadFailed = true;
        m_parts.person.beep();
        return;
    }
    // A file cut short was refused when it was opened; should one get here,
    // its missing records make the transfer incomplete, never complete.
    const ParameterRecordList list = ReadRecordList(file);
    if (!list.complete)
        return;

    // Bytes of the records counted: every record but the two-byte records
    // of the info block and records of no known type, on every box. When it stays below
    // the file length minus 17 at the end record (records were skipped, or
    // bytes follow the end record), the end record is sent too, as the box
    // expects it: a two-byte end record is the restart frame.
    std::int64_t n = 0;
    for (const ParameterRecord& record : list.records) {
        const int k = record.dataCount();
        if (k == 0)
            continue;
        // The file's pairs in the info block were written before the records
        // by WriteInfoBlock, from the image. On a Fenra box the image holds
        // the stamp there, which they must not overwrite. A TMS-TMB box has
        // no stamp and compares the block: there they are written again in
        // file order like every other record, so the box ends with the
        // file's last write wherever records overlap. A pair at 1023 runs
        // out of the block: its byte at 1024 only the transfer writes.
        constexpr int kInfoBlockLast = kInfoBlockAddress + static_cast<int>(kInfoBlockSize) - 1;
        const bool infoBlockPair =
            k == 2 && record.address >= kInfoBlockAddress && record.address + 1 <= kInfoBlockLast;
        if (!infoBlockPair)
            n += 3 + k;
        if ((infoBlockPair && m_parts.box.isFenra()) || record.address == kNeverWrittenAddress)
            continue;
        const Bytes frame =
            WriteRequest(record.address, std::span(record.data).first(static_cast<std::size_t>(k)));
        if (!writeWithAttempts(record.address, frame, k, k == 1)) {
            m_parts.files.loadFailed = true;
            return;
        }
    }
    const auto length = static_cast<std::int64_t>(file.size());
    if (list.endRecord.dataCount() == 2 && n < length - kRecordBoundReserve) {
        // A box function, not memory: no answer is awaited.
        m_parts.link.send(
            WriteRequest(list.endRecord.address, std::span(list.endRecord.data).first(2)));
        m_endedWithRestart = true;
    }
    m_programmingCompleted = true;
}

} // namespace tavrinel
