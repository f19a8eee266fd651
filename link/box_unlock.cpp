#include "link/box_unlock.h"

#include "config/version.h"

namespace tavrinel {

std::uint16_t PasswordChecksum(const std::string& password) {
    std::uint16_t crc = 0;
    for (const char c : password) {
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
        if (!entered) {
            m_rememberedPassword.clear();
            return;
        }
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
        Reply probe =
            m_link.exchange(frames::kFlushProbe, pause::kExchangeMs, replylength::OfRead(2));
        if (m_config.parallelProgramming)
            probe.bytes = {answer::kLocked, 0x00, 0x00, 0x00, 0x00, answer::kLocked};
        if (probe.size() != 6)
            return false;
        if (probe.at(1) != answer::kLocked)
            return true;

        if (m_config.appType == AppType::NoUnlockDialog || m_config.appType == AppType::Automatic ||
            silent) {
            m_link.exchange(frames::kUnlockWithoutPassword, pause::kExchangeMs);
            return true;
        }

        const std::uint16_t checksum = PasswordChecksum(GetPassword());
        const Reply reply = m_link.exchange(
            MakeFrame({command::kUnlockWithPassword, HighByte(checksum), LowByte(checksum)}),
            pause::kExchangeMs, replylength::kUnlock);
        if (reply.size() != 4)
            return false;
        if (reply.at(1) != answer::kLocked)
            return true;

        showUnlockDialog();
        if (GetPassword().empty())
            return false;
    }
}

} // namespace tavrinel
