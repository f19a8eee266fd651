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
    std::string current;     // the current password, shown as typed
    std::string newPassword; // masked
    std::string confirm;     // masked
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

    // The enter-password dialog: caption kEnterPasswordCaption, one masked
    // field, OK and Cancel.
    virtual std::optional<std::string> askPassword() = 0;
    // The change-password dialog: caption kChangePasswordCaption, the
    // current, the new and the confirmed password with their labels, OK and
    // Cancel.
    virtual std::optional<ChangePasswordFields> askNewPassword() = 0;
};

} // namespace tavrinel
