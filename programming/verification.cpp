#include "programming/verification.h"

#include "app/state/version.h"
#include "paramfile/file_bytes.h"
#include "paramfile/parameter_file_format.h"
#include "programming/verify_exclusions.h"

#include <optional>
#include <vector>

namespace tavrinel {

namespace {

constexpr std::uint8_t kReadCommands[] = {command::kRead1, command::kRead2, command::kRead3};
constexpr int kFailedAttemptSteps = 2;

bool ShowsZeroMessage(int address) {
    return (address >= 880 && address <= 895) || address == 1026;
}

} // namespace

Verification::Verification(const Parts& parts)
    : m_parts(parts) {}

bool Verification::SendReadRequest(int k, int address) {
    m_parts.view.processEvents();
    const bool sent = m_parts.link.Send(ReadRequest(kReadCommands[k - 1], address));
    m_parts.link.clock().sleep(pause::kExchangeMs);
    m_parts.progress.Advance(k);
    return sent;
}

bool Verification::CountFailure() {
    return m_parts.progress.StepBackProgressOnError(kFailedAttemptSteps);
}

void Verification::SetAnswerCodeFromMagic(bool kemtrax) {
    // The file names the family whose answers are expected, whatever box
    // the last identification saw.
    if (kemtrax) {
        m_parts.box.answerCode = answer::kTmsTmb;
        return;
    }
    switch (m_parts.box.typeCode) {
    case boxtype::kFenraSFenraB:
        m_parts.box.answerCode = answer::kFenraSFenraB;
        break;
    case boxtype::kFenraK:
        m_parts.box.answerCode = answer::kFenraK;
        break;
    case boxtype::kFenraSPOlvin:
        m_parts.box.answerCode = answer::kFenraSPOlvin;
        break;
    default:
        break;
    }
}

Verification::Attempt Verification::ReadBackOnce(const Record& record, Reply& answer) {
    const int k = record.type;
    const bool sent = SendReadRequest(k, record.address);
    answer = m_parts.link.Receive();
    if (!sent)
        answer.portError = true;
    if (!record.compare)
        return Attempt::Succeeded;

    const std::size_t last = 4 + static_cast<std::size_t>(k);
    // Exactly one answer of 4 + k bytes, echoing the requested address. The
    // check byte and data alone would accept a late answer to an earlier
    // request standing in front of this one (answers run together, or a late
    // answer alone) whenever its data bytes happen to be the expected ones.
    if (answer.size() != last || !answer.checkByteMatches(last))
        return CountFailure() ? Attempt::GiveUp : Attempt::Failed;
    if (answer.at(1) != m_parts.box.answerCode)
        return CountFailure() ? Attempt::GiveUp : Attempt::Failed;
    if (answer.at(2) != HighByte(record.address) || answer.at(3) != LowByte(record.address))
        return CountFailure() ? Attempt::GiveUp : Attempt::Failed;

    bool failed = false;
    for (int i = 0; i < k; ++i) {
        if (answer.at(4 + static_cast<std::size_t>(i)) == record.data[i])
            continue;
        failed = true;
        if (CountFailure())
            return Attempt::GiveUp;
    }
    if (answer.portError) {
        m_parts.link.CountCommError(1);
        failed = true;
        if (CountFailure())
            return Attempt::GiveUp;
    }
    return failed ? Attempt::Failed : Attempt::Succeeded;
}

bool Verification::VerifyParameterFile(const std::string& path) {
    m_parts.link.setCommErrors(0);

    const std::optional<std::vector<std::uint8_t>> file = ReadParameterFileBytes(path);
    const bool kemtrax = file && HasMagic(*file, kKemtraxMagic);
    if (!kemtrax && !(file && HasMagic(*file, kPlowmerMagic))) {
        m_parts.person.showMessage(kApplicationTitle,
                                   "File <<" + path +
                                       ">> is no valid Motorcontrol-Parameterization-File !",
                                   MessageIcon::None);
        return false;
    }
    SetAnswerCodeFromMagic(kemtrax);

    const bool rev42 = IsFirmwareRev42(m_parts.box);
    // Record bytes counted so far. 32-bit: a 16-bit count would wrap on files
    // over 32 KB and the loop would never meet its bound.
    std::int32_t n = 0;
    const auto length = static_cast<std::int64_t>(file->size());
    RecordBytes bytes(*file);

    // The log shows the record the verification gave up on; its data bytes
    // and the answer stay those of the last record that got that far.
    Record record;
    Reply answer;
    const auto failureExit = [&] {
        WriteVerifyErrorLog(m_parts.logPath,
                            {record.address, record.type, record.data, answer.bytes});
        return false;
    };

    while (n < length - kRecordBoundReserve) {
        std::uint8_t type = 0;
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        // A file that ends before its records reach the bound or an end
        // record cannot be said to be in the box.
        if (!bytes.take(type) || !bytes.take(high))
            return false;
        if (high == kEndRecordHighByte)
            return true;
        if (!bytes.take(low))
            return false;
        record.type = type;
        record.address = high * 256 + low;
        record.compare = true;

        const RecordCheck check =
            CheckOfAddress(record.address, m_parts.box.familyFlag, rev42, m_parts.files.image);
        if (check == RecordCheck::Refused) {
            m_parts.person.showMessage("FATAL ERROR",
                                       "FATAL ERROR! Address &H" + HexText(record.address) +
                                           " is in the invalid range for FW Rev42!",
                                       MessageIcon::Critical);
            return failureExit();
        }
        record.compare = check == RecordCheck::Compared;
        if (ShowsZeroMessage(record.address))
            m_parts.person.showMessage(kApplicationTitle, "0", MessageIcon::None);

        if (type < 1 || type > 3)
            continue;
        for (int i = 0; i < type; ++i)
            if (!bytes.take(record.data[i]))
                return false;

        for (;;) {
            const Attempt attempt = ReadBackOnce(record, answer);
            if (attempt == Attempt::GiveUp)
                return failureExit();
            if (attempt == Attempt::Succeeded)
                break;
        }
        // A record that is read back but not compared does not count toward
        // the bound, so the loop reaches the file's end record.
        if (record.compare)
            n += 3 + type;
    }
    return true;
}

} // namespace tavrinel
