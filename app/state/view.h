#pragma once

namespace tavrinel {

// The main window as the core drives it. The core changes MainWindowState and
// says when the window must catch up; the window keeps painting on its own
// thread in between, so these calls never wait on the operator.
class View {
public:
    virtual ~View() = default;

    // "Repaint the main window now."
    virtual void refresh() = 0;
    // "Let pending window messages be processed": the points inside long runs
    // where the window is brought up to date.
    virtual void processEvents() = 0;
};

} // namespace tavrinel
