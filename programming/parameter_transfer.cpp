#include "programming/parameter_transfer.h"

#include "link/eeprom_access.h"
#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"

#include <optional>
#include <vector>

namespace tavrinel {

namespace {

// The two bytes kept across the EEPROM reset and the two markers that make
// the restarted controller reset its EEPROM.
struct ResetAddresses {
    int kept;
    int marker1;
    int marker2;
};
constexpr ResetAddresses kResetAddresses{60, 62, 64};
constexpr ResetAddresses kResetAddressesRev42{1404, 1406, 1408};
constexpr int kSecondKeptAddress = 92;
constexpr int kResetSettleMs = 2000;

constexpr int kNeverWrittenAddress = 1024;
constexpr int kInfoBlockHigh = 3;
constexpr int kInfoBlockFirstLow = 200; // 968 = 3 * 256 + 200
constexpr int kFailedAttemptSteps = 2;

} // namespace

ParameterTransfer::ParameterTransfer(const Parts& parts)
    : m_parts(parts) {}

bool ParameterTransfer::SendBoxRestart() {
    const bool sent = m_parts.link.Send(frames::kRestart);
    m_parts.link.clock().sleep(pause::kRestartMs);
    return sent;
}

bool ParameterTransfer::ResetBoxEeprom() {
    const ResetAddresses addresses =
        IsFirmwareRev42(m_parts.box) ? kResetAddressesRev42 : kResetAddresses;
    SerialLink& link = m_parts.link;
    const std::uint8_t code = m_parts.box.answerCode;

    std::uint8_t kept = 0;
    std::uint8_t secondKept = 0;
    if (ReadEepromByte(link, code, addresses.kept, kept) < 0)
        return false;
    if (ReadEepromByte(link, code, kSecondKeptAddress, secondKept) < 0)
        return false;
    if (WriteEepromByte(link, code, addresses.marker1, 0x00) < 0)
        return false;
    if (WriteEepromByte(link, code, addresses.marker2, 0xFF) < 0)
        return false;
    if (!SendBoxRestart())
        return false;
    link.PrepareBoxAndFlushData();
    link.clock().sleep(kResetSettleMs);
    if (WriteEepromByte(link, code, addresses.kept, kept) < 0)
        return false;
    return WriteEepromByte(link, code, kSecondKeptAddress, secondKept) >= 0;
}

bool ParameterTransfer::IsAcknowledgement(const Reply& answer, const Bytes& frame) const {
    // The box answers a write with its answer code, the low address byte and
    // a check byte. Besides code and low byte, the answer must be exactly
    // those 3 bytes with a correct check byte: a fragment, a garbled answer
    // or answers run together (a late one in front) would otherwise pass as
    // the acknowledgement of a write the box may never have received.
    return answer.size() == 3 && answer.checkByteMatches(3) &&
           answer.at(1) == m_parts.box.answerCode && answer.at(2) == frame[2];
}

bool ParameterTransfer::WriteWithAttempts(const Bytes& frame, int k, bool pumpEvents) {
    SerialLink& link = m_parts.link;
    TransferProgress& progress = m_parts.progress;
    for (;;) {
        progress.Advance(k);
        if (pumpEvents)
            m_parts.view.processEvents();
        const bool sent = link.Send(frame);
        link.clock().sleep(pause::kExchangeMs);
        const Reply answer = link.Receive();

        // A frame that did not leave cannot have been written, whatever
        // waits in the input and even when answers are not examined.
        if (!sent) {
            if (progress.StepBackProgressOnError(kFailedAttemptSteps))
                return false;
            continue;
        }
        if (m_parts.config.parallelProgramming())
            return true;
        if (!IsAcknowledgement(answer, frame)) {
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
        if (!WriteWithAttempts(frame, 2, true)) {
            m_parts.files.loadFailed = true;
            return;
        }
    }
}

void ParameterTransfer::TransferParameterFile(const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> file = ReadParameterFileBytes(path);
    if (!file || (!HasMagic(*file, kKemtraxMagic) && !HasMagic(*file, kPlowmerMagic))) {
        m_parts.files.loadFailed = true;
        m_parts.person.beep();
        m_parts.window.busyCursor = false;
        return;
    }

    // Bytes of the records counted so far. 32-bit: a 16-bit count would wrap
    // on files over 32 KB and the loop would never meet its bound.
    std::int32_t n = 0;
    const auto length = static_cast<std::int64_t>(file->size());
    // A file that ends before its records reach the bound or an end record
    // ends the transfer as not completed.
    RecordBytes bytes(*file);
    const auto abort = [&] { m_parts.files.loadFailed = true; };

    while (n < length - kRecordBoundReserve) {
        std::uint8_t type = 0;
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (!bytes.take(type) || !bytes.take(high) || !bytes.take(low))
            return;
        const int address = high * 256 + low;

        if (type == 1) {
            std::uint8_t d1 = 0;
            if (!bytes.take(d1))
                return;
            if (address != kNeverWrittenAddress &&
                !WriteWithAttempts(WriteRequest(address, {d1}), 1, true))
                return abort();
            n += 4;
        } else if (type == 2) {
            std::uint8_t d1 = 0;
            std::uint8_t d2 = 0;
            if (!bytes.take(d1) || !bytes.take(d2))
                return;
            // Written before the records by WriteInfoBlock, from the image.
            if (high == kInfoBlockHigh && low >= kInfoBlockFirstLow)
                continue;
            if (address != kNeverWrittenAddress) {
                const Bytes frame = WriteRequest(address, {d1, d2});
                if (high == kEndRecordHighByte) {
                    // The end record, sent as it stands: a box function, not
                    // memory, and no answer is awaited.
                    m_parts.link.Send(frame);
                    break;
                }
                if (!WriteWithAttempts(frame, 2, false))
                    return abort();
            }
            n += 5;
        } else if (type == 3) {
            std::uint8_t d1 = 0;
            std::uint8_t d2 = 0;
            std::uint8_t d3 = 0;
            if (!bytes.take(d1) || !bytes.take(d2) || !bytes.take(d3))
                return;
            if (address != kNeverWrittenAddress &&
                !WriteWithAttempts(WriteRequest(address, {d1, d2, d3}), 3, false))
                return abort();
            n += 6;
        }
        // Any other type carries no data and does not count toward the bound.
    }
    m_programmingCompleted = true;
}

} // namespace tavrinel
