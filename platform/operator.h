#pragma once

#include <string>

namespace tavrinel {

enum class MessageIcon { None, Information, Critical, Exclamation };

// The person at the station, as far as message boxes go. Every message box is
// modal with a single OK button; showMessage returns once it was confirmed.
// Dialogs that ask for data have their own small interfaces beside the
// subsystem that asks.
class Operator {
public:
    virtual ~Operator() = default;

    virtual void showMessage(const std::string& title, const std::string& text,
                             MessageIcon icon) = 0;
    virtual void beep() = 0;
};

} // namespace tavrinel
