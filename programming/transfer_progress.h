#pragma once

#include "app/state/window_state.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"

namespace tavrinel {

// The progress bar of a transfer or verification and the failed-attempt rule
// that both share. One progress step is one data byte of the loaded file.
class TransferProgress {
public:
    // Failed attempts after which a transfer or verification gives up.
    static constexpr int kAbortAt = 20;

    TransferProgress(SerialLink& link, MainWindowState& window, ParameterFileState& files);

    // 100 / loaded byte count; 0 when nothing was loaded, so the bar stands.
    double progressStep() const;
    // Moves the bar on by `steps` steps when it stays at most 100.
    void Advance(int steps);
    // Takes `steps` steps back when the bar stays non-negative and counts a
    // communication error. At kAbortAt errors: normal cursor, load-failed flag,
    // bar at 0, and true (give up).
    bool StepBackProgressOnError(int steps);

    // The bar's exact position (the window shows it truncated).
    double value();

private:
    void show(double value);

    SerialLink& m_link;
    MainWindowState& m_window;
    ParameterFileState& m_files;
    // The window's bar holds whole percent, but a step is often far below 1:
    // the exact position is kept here and followed by the window.
    double m_value = 0;
};

} // namespace tavrinel
