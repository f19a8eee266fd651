#pragma once

#include "app/station_state.h"
#include "link/box_unlock.h"

#include <optional>
#include <string>

namespace tavrinel {

// The unlock dialog as the station asks it: the operator is not kept
// waiting behind the hourglass while typing the box's password; the
// hourglass comes back after.
class UnlockPromptWhileBusy : public UnlockPasswordPrompt {
public:
    UnlockPromptWhileBusy(UnlockPasswordPrompt& prompt, StationState& state)
        : m_prompt(prompt)
        , m_state(state) {}

    std::optional<std::string> askUnlockPassword(const std::string& shown) override {
        const bool wasBusy = m_state.busy;
        m_state.busy = false;
        auto entered = m_prompt.askUnlockPassword(shown);
        m_state.busy = wasBusy;
        return entered;
    }

private:
    UnlockPasswordPrompt& m_prompt;
    StationState& m_state;
};

} // namespace tavrinel
