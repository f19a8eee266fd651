/*
 * Keeps the bar's exact position and passes its truncated value to the sink. A failed attempt
 * steps the bar back, counts an error on the link, and at kAbortAt errors marks the load failed.
 */
#include "programming/transfer_progress.h"

namespace tavrinel {

TransferProgress::TransferProgress(SerialLink& link, ProgressSink& sink, ParameterFileState& files)
    : m_link(link)
    , m_sink(sink)
    , m_files(files) {}

double TransferProgress::progressStep() const {
    if (m_files.loadedByteCount <= 0)
        return 0.0;
    return 100.0 / static_cast<double>(m_files.loadedByteCount);
}

void TransferProgress::show(double value) {
    m_value = value;
    m_sink.progressed(static_cast<int>(value));
}

void TransferProgress::advance(int steps) {
    // With 400 loaded bytes a step is 0.25, so advance(3) from 10.0 reaches 10.75, which the bar
    // shows as 10.
    const double next = value() + steps * progressStep();
    if (next <= 100.0)
        show(next);
}

bool TransferProgress::StepBackProgressOnError(int steps) {
    const double back = value() - steps * progressStep();
    if (back >= 0.0)
        show(back);
    m_link.countFailedAttempt();
    m_link.addCommError();
    if (m_link.commErrors() < kAbortAt)
        return false;
    m_files.loadFailed = true;
    show(0.0);
    return true;
}

} // namespace tavrinel
