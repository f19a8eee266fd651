#pragma once

#include "app/presenter/window_state.h"
#include "link/box_unlock.h"

#include <optional>
#include <string>

namespace tavrinel {

// The unlock dialog as the window shows it: the hourglass makes way while
// the operator types the box's password, and comes back after.
class UnlockPromptWithCursor : public UnlockPasswordPrompt {
public:
    UnlockPromptWithCursor(UnlockPasswordPrompt& prompt, MainWindowState& window)
        : m_prompt(prompt)
        , m_window(window) {}

    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        const bool cursorWasBusy = m_window.busyCursor;
        m_window.busyCursor = false;
        auto entered = m_prompt.askUnlockPassword(shown);
        m_window.busyCursor = cursorWasBusy;
        return entered;
    }

private:
    UnlockPasswordPrompt& m_prompt;
    MainWindowState& m_window;
};

} // namespace tavrinel
