#pragma once

namespace tavrinel {

// The main window as the core drives it. The core changes MainWindowState and
// says when the window must catch up; the window keeps painting on its own
// thread in between, so the call never waits on the operator.
class View {
public:
    virtual ~View() = default;

    // "Bring the main window up to date now."
    virtual void refresh() = 0;
};

} // namespace tavrinel
