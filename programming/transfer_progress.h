#pragma once

#include "domain/progress_sink.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"

namespace tavrinel {

// The progress bar of a transfer or verification and the failed-attempt rule
// that both share. One progress step is one data byte of the loaded file.
class TransferProgress {
public:
    // Failed attempts after which a transfer or verification gives up.
    static constexpr int kAbortAt = 20;

    TransferProgress(SerialLink& link, ProgressSink& sink, ParameterFileState& files);

    // 100 / loaded byte count; 0 when nothing was loaded, so the bar stands.
    double progressStep() const;
    // Moves the bar on by `steps` steps when it stays at most 100.
    void advance(int steps);
    // Takes `steps` steps back when the bar stays non-negative and counts a
    // communication error. At kAbortAt errors: load-failed flag, bar at 0,
    // and true (give up).
    bool StepBackProgressOnError(int steps);

    // Puts the bar at a whole percent (0 at the start of a step, 100 at its end).
    void set(int percent) { show(percent); }
    // The bar's exact position (the window shows it truncated).
    double value() const { return m_value; }
    ProgressSink& sink() { return m_sink; }

private:
    void show(double value);

    SerialLink& m_link;
    ProgressSink& m_sink;
    ParameterFileState& m_files;
    // The bar holds whole percent, but a step is often far below 1: the
    // exact position is kept here and the bar follows it.
    double m_value = 0;
};

} // namespace tavrinel
