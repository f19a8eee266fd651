/*
 * Unlocks the box by probing address 0. A reply whose second byte is the lock code leads to an
 * unlock frame: without a password when the configuration or the caller asks for quiet, otherwise
 * with the CRC of the remembered password. Each refusal opens the password dialog, and the loop
 * probes again. The password stays in the object across calls, so later boxes get it without a
 * prompt.
 */
#include "link/box_unlock.h"

#include "config/version.h"

namespace tavrinel {

namespace {

// The lock probe reads address 0: a locked box answers 0xC4 first.
ExpectedReply LockProbeReply() {
    return {replylength::OfRead(2), [](const Reply& reply) {
                return IsReadReplyTo(reply, 0, 2) && IsBoxOrLockCode(reply.at(1));
            }};
}

// Whether the box opened or stays locked, and a check byte.
ExpectedReply UnlockReply() {
    return {replylength::kUnlock, [](const Reply& reply) {
                return reply.size() == replylength::kUnlock &&
                       reply.checkByteMatches(replylength::kUnlock) && IsBoxOrLockCode(reply.at(1));
            }};
}

} // namespace

// Check value: "123456789" gives 0x31C3; an empty password gives 0.
std::uint16_t PasswordChecksum(const std::string& password) {
    std::uint16_t crc = 0;
    for (const char c : password) {
        // Each byte goes into the high half, then eight shifts, each XORing 0x1021 when the top
        // bit was set.
        crc ^= static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

BoxUnlock::BoxUnlock(SerialLink& link, const StartupConfig& config, UnlockPasswordPrompt& prompt,
                     Operator& op)
    : m_link(link)
    , m_config(config)
    , m_prompt(prompt)
    , m_operator(op) {}

void BoxUnlock::showUnlockDialog() {
    std::string shown = m_rememberedPassword;
    for (;;) {
        const std::optional<std::string> entered = m_prompt.askUnlockPassword(shown);
        // Cancel empties the remembered password, which UnlockBox reads as giving up.
        if (!entered) {
            m_rememberedPassword.clear();
            return;
        }
        // size() counts bytes, so 6 to 14 bytes are accepted.
        if (entered->size() < 6) {
            m_operator.showMessage(kApplicationTitle,
                                   "Your password must have at least 6 characters!",
                                   MessageIcon::Information);
        } else if (entered->size() >= 15) {
            m_operator.showMessage(kApplicationTitle,
                                   "Your password must have less then 15 characters!",
                                   MessageIcon::Information);
        } else {
            m_rememberedPassword = *entered;
            return;
        }
        shown = *entered; // the dialog stays open with what was typed
    }
}

bool BoxUnlock::UnlockBox(bool silent) {
    for (;;) {
        Reply probe = m_link.exchange(frames::kFlushProbe, pause::kExchangeMs, LockProbeReply());
        // The probe is replaced by a locked reply, so the unlock path runs whatever the box said.
        if (m_config.parallelProgramming)
            probe.bytes = {answer::kLocked, 0x00, 0x00, 0x00, 0x00, answer::kLocked};
        if (probe.size() != 6)
            return false;
        // Any second byte but the lock code means the box is open already.
        if (probe.at(1) != answer::kLocked)
            return true;

        if (m_config.appType == AppType::NoUnlockDialog || m_config.appType == AppType::Automatic ||
            silent) {
            // The reply to this frame is not checked.
            m_link.exchange(frames::kUnlockWithoutPassword, pause::kExchangeMs);
            return true;
        }

        // The first try may send the checksum of an empty password, 0.
        const std::uint16_t checksum = PasswordChecksum(GetPassword());
        const Reply reply = m_link.exchange(
            MakeFrame({command::kUnlockWithPassword, HighByte(checksum), LowByte(checksum)}),
            pause::kExchangeMs, UnlockReply());
        if (reply.size() != 4)
            return false;
        if (reply.at(1) != answer::kLocked)
            return true;

        // After a refusal the loop probes again with the new password.
        showUnlockDialog();
        if (GetPassword().empty())
            return false;
    }
}

} // namespace tavrinel
