#pragma once

#include "access/password_file.h"
#include "access/password_prompts.h"
#include "config/startup_config.h"
#include "platform/operator.h"

#include <string>

namespace tavrinel {

inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr std::size_t kMaxPasswordLength = 14;

// The stored operator password that guards file opening in production mode,
// held by the main window for the whole run; empty means none is defined.
class OperatorPassword {
public:
    // The password file is "Settings.ini" in `programDirectory`.
    OperatorPassword(Operator& person, PasswordPrompts& prompts,
                     const std::string& programDirectory, std::string masterCode,
                     FillerPicker filler = RandomFillerPicker());

    const std::string& stored() const { return m_stored; }
    void setStored(std::string password) { m_stored = std::move(password); }
    const std::string& passwordFile() const { return m_passwordFile; }

    // The enter-password dialog, shown modally: true once a text equal to
    // the stored password was confirmed, false when the operator gave up. Every wrong text is
    // refused with "Wrong password!".
    bool showEnterPassword();

    // The change-password dialog, shown modally: true once a new password
    // was accepted and saved to the password file. Only the
    // master code counts as the current password.
    bool showChangePassword();

    // The access gate before a parameter file is opened: outside production
    // mode always open; without a stored password refused with a message;
    // otherwise the operator must enter the password.
    bool passAccessGate(const StartupConfig& config);

    // The password part of the main window's first activation: in production
    // mode without command line the password is read from its file, or, when
    // there is no file, defined through the change-password dialog and the
    // file written (also when the dialog was cancelled, then without a
    // password). The caller runs it once per run.
    void loadAtFirstActivation(const StartupConfig& config, bool unattended);

private:
    Operator& m_operator;
    PasswordPrompts& m_prompts;
    std::string m_passwordFile;
    std::string m_masterCode;
    FillerPicker m_filler;
    std::string m_stored;
};

} // namespace tavrinel
