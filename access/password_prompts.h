#pragma once

#include <optional>
#include <string>

namespace tavrinel {

inline constexpr const char* kEnterPasswordCaption = "Enter password ...";
inline constexpr const char* kChangePasswordCaption = "Change password ...";
inline constexpr const char* kCurrentPasswordLabel = "Current:";
inline constexpr const char* kNewPasswordLabel = "New:";
inline constexpr const char* kConfirmPasswordLabel = "Confirm:";

// What the operator typed into the change-password dialog.
struct ChangePasswordFields {
    std::string current;     // tfCurrent, shown as typed
    std::string newPassword; // tfNew, masked
    std::string confirm;     // tfConfirm, masked
};

// The two password dialogs as the window toolkit shows them. The checks and
// messages belong to the core: each call shows the dialog modally with empty
// fields and returns what was typed when OK was pressed, or nothing on Cancel
// or any other way of closing. When the core refuses the input it shows its
// message and asks again, so for the operator the dialog stays open with its
// fields cleared.
class PasswordPrompts {
public:
    virtual ~PasswordPrompts() = default;

    // frmEnterPassword: caption kEnterPasswordCaption, the masked field
    // tfPassword, OK and Cancel.
    virtual std::optional<std::string> askPassword() = 0;
    // frmPassword: caption kChangePasswordCaption, tfCurrent, tfNew and
    // tfConfirm with their labels, OK and Cancel.
    virtual std::optional<ChangePasswordFields> askNewPassword() = 0;
};

} // namespace tavrinel
