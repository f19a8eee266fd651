/*
 * Guards the opening of parameter files with an operator password that is held in memory and
 * mirrored in the password file. Dialogs come through PasswordPrompts and messages through
 * Operator. A refused input loops back to the same prompt until the operator cancels.
 * loadAtFirstActivation fills the stored password, from the file or from the change-password
 * dialog. passAccessGate later compares typed text against that stored password.
 */
#include "access/operator_password.h"

#include "config/version.h"
#include "platform/program_directory.h"

#include <filesystem>
#include <optional>

namespace tavrinel {
namespace {

constexpr const char* kWrongPassword = "Wrong password!";
constexpr const char* kNoPasswordDefined =
    "A correct password could not be found or is not defined!\r\n"
    "Please contact your administrator!";
constexpr const char* kCurrentPasswordWrong = "The current password is wrong!";
constexpr const char* kPasswordsDoNotMatch =
    "The entered passwords do not match! Please enter the new "
    "password in both textboxes!";
constexpr const char* kPasswordTooShort = "Your password must have at least 6 characters!";
constexpr const char* kPasswordTooLong = "Your password must have less then 15 characters!";
constexpr const char* kPasswordSaved = "Your new password is saved!";
constexpr const char* kPasswordNotSaved = "Your new password could not be saved!";

// Why the change-password dialog refuses the fields, in the order the
// operator is told; nothing when they define a new password.
std::optional<const char*> RefusalOf(const ChangePasswordFields& fields,
                                     const std::string& masterCode) {
    // The checks run in a fixed order and only the first failure is reported. For example, a wrong
    // current code combined with mismatched new passwords shows only the current-password message.
    if (fields.current != masterCode)
        return kCurrentPasswordWrong;
    if (fields.newPassword != fields.confirm)
        return kPasswordsDoNotMatch;
    // With a minimum of 6 and a maximum of 14, a 5-character password is too short, a 15-character
    // one is too long, and lengths 6 to 14 pass.
    if (fields.newPassword.size() < kMinPasswordLength)
        return kPasswordTooShort;
    if (fields.newPassword.size() > kMaxPasswordLength)
        return kPasswordTooLong;
    return std::nullopt;
}

} // namespace

OperatorPassword::OperatorPassword(Operator& person, PasswordPrompts& prompts,
                                   const std::string& programDirectory, std::string masterCode,
                                   FillerPicker filler)
    : m_operator(person)
    , m_prompts(prompts)
    , m_passwordFile(InDirectory(programDirectory, kPasswordFileName))
    , m_masterCode(std::move(masterCode))
    , m_filler(std::move(filler)) {}

bool OperatorPassword::showEnterPassword() {
    // Each OK returns text and leads to one comparison. Cancel returns nothing, which ends the
    // loop with false. When nothing is stored, passAccessGate refuses before this point, so an
    // empty entry never gets in through the gate.
    while (const auto typed = m_prompts.askPassword()) {
        if (*typed == m_stored)
            return true;
        m_operator.showMessage(kApplicationTitle, kWrongPassword, MessageIcon::Critical);
    }
    return false;
}

bool OperatorPassword::showChangePassword() {
    while (const auto fields = m_prompts.askNewPassword()) {
        if (const auto refusal = RefusalOf(*fields, m_masterCode)) {
            m_operator.showMessage(kApplicationTitle, *refusal, MessageIcon::Information);
            // A refusal asks again with cleared fields instead of returning, so only Cancel or a
            // valid entry leaves the loop.
            continue;
        }
        // The password holds for this run even when the file cannot be
        // written, but the operator must not be told it was saved.
        m_stored = fields->newPassword;
        if (!WritePasswordFile(m_passwordFile, m_stored, m_filler)) {
            m_operator.showMessage(kApplicationTitle, kPasswordNotSaved, MessageIcon::Critical);
            // The new password already holds for this run, but the caller gets false.
            return false;
        }
        m_operator.showMessage(kApplicationTitle, kPasswordSaved, MessageIcon::Information);
        return true;
    }
    return false;
}

bool OperatorPassword::passAccessGate(const StartupConfig& config) {
    // Outside production mode no password is ever asked for.
    if (!config.productionMode)
        return true;
    if (m_stored.empty()) {
        m_operator.showMessage(kApplicationTitle, kNoPasswordDefined, MessageIcon::Critical);
        return false;
    }
    return showEnterPassword();
}

void OperatorPassword::loadAtFirstActivation(const StartupConfig& config, bool unattended) {
    if (!config.productionMode || unattended)
        return;
    // Cleared first so that a file whose header does not match leaves the password empty, because
    // ReadPasswordFile keeps the current value in that case.
    m_stored.clear();
    std::error_code error;
    // An error from exists counts as no file and leads to the change-password dialog.
    if (std::filesystem::exists(m_passwordFile, error)) {
        ReadPasswordFile(m_passwordFile, m_stored);
        return;
    }
    showChangePassword();
    // The file is written even after a cancelled dialog. It then holds length 0, so the next start
    // reads an empty password from the file instead of asking again.
    WritePasswordFile(m_passwordFile, m_stored, m_filler);
}

} // namespace tavrinel
