#pragma once

#include "config/startup_config.h"
#include "link/serial_link.h"
#include "platform/operator.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrinel {

// CRC-16/XMODEM of the password's single-byte codes: initial value 0,
// polynomial 0x1021, most significant bit first, no reflection, no final XOR.
std::uint16_t PasswordChecksum(const std::string& password);

// The unlock dialog as the operator sees it: a password field that shows `shown`.
// Returns the text confirmed with OK, or nothing for Cancel.
class UnlockPasswordPrompt {
public:
    virtual ~UnlockPasswordPrompt() = default;
    virtual std::optional<std::string> askUnlockPassword(const std::string& shown) = 0;
};

// Unlocks a locked box with the password the operator gave for an earlier
// box, asking again only when the box refuses it.
class BoxUnlock {
public:
    BoxUnlock(SerialLink& link, const StartupConfig& config, UnlockPasswordPrompt& prompt,
              Operator& op);

    // True when the box is unlocked or was not locked; false when no proper
    // reply came or the operator cancelled.
    [[nodiscard]] bool UnlockBox(bool silent);

    // The remembered unlock password.
    const std::string& GetPassword() const { return m_rememberedPassword; }

    // The unlock dialog, shown modally: OK with 6 to 14 characters remembers the
    // text; Cancel forgets the remembered password.
    void showUnlockDialog();

private:
    SerialLink& m_link;
    const StartupConfig& m_config;
    UnlockPasswordPrompt& m_prompt;
    Operator& m_operator;
    std::string m_rememberedPassword;
};

} // namespace tavrinel
