#include "programming/verification.h"

#include "config/version.h"
#include "domain/known_boxes.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"
#include "programming/verify_exclusions.h"

#include <utility>

namespace tavrinel {

namespace {

constexpr std::uint8_t kReadCommands[] = {command::kRead1, command::kRead2, command::kRead3};
constexpr int kFailedAttemptSteps = 2;

bool ShowsZeroMessage(int address) {
    return (address >= 880 && address <= 895) || address == 1026;
}

} // namespace

Verification::Verification(Parts parts)
    : m_parts(std::move(parts)) {}

Reply Verification::exchangeReadRequest(int k, int address) {
    m_parts.progress.sink().catchUp();
    Reply answer =
        m_parts.link.exchange(ReadRequest(kReadCommands[k - 1], address), pause::kExchangeMs,
                              ReadReplyFrom(m_parts.box.answerCode, address, k));
    m_parts.progress.advance(k);
    return answer;
}

bool Verification::countFailure() {
    return m_parts.progress.StepBackProgressOnError(kFailedAttemptSteps);
}

void Verification::setAnswerCodeFromMagic(bool kemtrax) {
    // The file names the family whose answers are expected, whatever box
    // the last identification saw.
    if (kemtrax) {
        m_parts.box.answerCode = AnswerCodeOf(BoxType::TmsTmb);
        return;
    }
    if (const KnownBox* known = FindKnownBox(m_parts.box.typeCode);
        known && known->family == BoxFamily::Fenra)
        m_parts.box.answerCode = known->answerCode;
}

Verification::Attempt Verification::readBackOnce(const Record& record, Reply& answer) {
    const int k = record.type;
    answer = exchangeReadRequest(k, record.address); // a request not sent is a port error
    if (!record.compared())
        return Attempt::Succeeded;

    const std::size_t last = 4 + static_cast<std::size_t>(k);
    // Exactly one answer of 4 + k bytes, echoing the requested address. The
    // check byte and data alone would accept a late answer to an earlier
    // request standing in front of this one (answers run together, or a late
    // answer alone) whenever its data bytes happen to be the expected ones.
    if (answer.size() != last || !answer.checkByteMatches(last))
        return countFailure() ? Attempt::GiveUp : Attempt::Failed;
    if (answer.at(1) != m_parts.box.answerCode)
        return countFailure() ? Attempt::GiveUp : Attempt::Failed;
    if (answer.at(2) != HighByte(record.address) || answer.at(3) != LowByte(record.address))
        return countFailure() ? Attempt::GiveUp : Attempt::Failed;

    bool failed = false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(k); ++i) {
        if (!record.compare[i] || answer.at(4 + i) == record.data[i])
            continue;
        failed = true;
        if (countFailure())
            return Attempt::GiveUp;
    }
    if (answer.portError) {
        m_parts.link.CountCommError(1);
        failed = true;
        if (countFailure())
            return Attempt::GiveUp;
    }
    return failed ? Attempt::Failed : Attempt::Succeeded;
}

std::optional<int> Verification::refusedAddress(int address, int count) const {
    const bool rev42 = IsFirmwareRev42(m_parts.box);
    for (int i = 0; i < count; ++i)
        if (CheckOfAddress(address + i, m_parts.box.family, rev42, m_parts.files.image) ==
            RecordCheck::Refused)
            return address + i;
    return std::nullopt;
}

Verification::Outcome Verification::VerifyParameterFile(const std::string& path,
                                                        std::span<const std::uint8_t> file) {
    m_parts.link.setCommErrors(0);

    const bool kemtrax = HasMagic(file, kKemtraxMagic);
    const ParameterRecordList list = ReadRecordList(file);
    // A file cut short was refused when it was opened; should one get here,
    // it cannot be said to be in the box.
    if ((!kemtrax && !HasMagic(file, kPlowmerMagic)) || !list.complete) {
        m_parts.person.showMessage(kApplicationTitle,
                                   "File <<" + path +
                                       ">> is no valid Motorcontrol-Parameterization-File !",
                                   MessageIcon::None);
        return {};
    }
    setAnswerCodeFromMagic(kemtrax);
    const bool rev42 = IsFirmwareRev42(m_parts.box);

    // The log shows the record the verification gave up on; its data bytes
    // and the answer stay those of the last record that got that far.
    Record record;
    Reply answer;
    const auto failureExit = [&] {
        const VerifyErrorEntry entry{record.address, record.type, record.data, answer.bytes};
        WriteVerifyErrorLog(m_parts.logPath, entry);
        return Outcome{false, entry};
    };

    // The very records the transfer wrote, up to the end record.
    for (const ParameterRecord& fileRecord : list.records) {
        record.type = fileRecord.type;
        record.address = fileRecord.address;
        const int k = fileRecord.dataCount();

        if (const auto refused = refusedAddress(record.address, k > 0 ? k : 1)) {
            m_parts.person.showMessage("FATAL ERROR",
                                       "FATAL ERROR! Address &H" + HexText(*refused) +
                                           " is in the invalid range for FW Rev42!",
                                       MessageIcon::Critical);
            return failureExit();
        }
        if (ShowsZeroMessage(record.address))
            m_parts.person.showMessage(kApplicationTitle, "0", MessageIcon::None);
        if (k == 0)
            continue;

        // Each byte by its own address: a record that starts at an excluded
        // address may run into compared ones.
        record.data = fileRecord.data;
        for (std::size_t i = 0; i < 3; ++i)
            record.compare[i] =
                static_cast<int>(i) < k &&
                CheckOfAddress(record.address + static_cast<int>(i), m_parts.box.family, rev42,
                               m_parts.files.image) == RecordCheck::Compared;

        for (;;) {
            const Attempt attempt = readBackOnce(record, answer);
            if (attempt == Attempt::GiveUp)
                return failureExit();
            if (attempt == Attempt::Succeeded)
                break;
        }
    }
    return {true, std::nullopt};
}

} // namespace tavrinel
