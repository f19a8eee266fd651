// Prints how far the real clock overshoots the protocol's pauses. Every frame
// of a transfer waits 40 ms; on a full file a millisecond of overshoot per
// pause adds seconds per box.
#include "platform/qt/system_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const int pauses = argc > 1 ? std::atoi(argv[1]) : 200;
    tavrinel::SystemClock clock;
    for (const int pauseMs : {40, 50}) {
        std::vector<double> overshootUs;
        overshootUs.reserve(static_cast<std::size_t>(pauses));
        for (int i = 0; i < pauses; ++i) {
            const auto start = tavrinel::SystemClock::monotonicNs();
            clock.sleep(pauseMs);
            const auto elapsed = tavrinel::SystemClock::monotonicNs() - start;
            overshootUs.push_back(static_cast<double>(elapsed - pauseMs * 1'000'000LL) / 1000.0);
        }
        std::sort(overshootUs.begin(), overshootUs.end());
        double sum = 0;
        for (double value : overshootUs)
            sum += value;
        std::printf("%d ms pause x %d: overshoot mean %.1f us, median %.1f us, p99 %.1f us, "
                    "max %.1f us\n",
                    pauseMs, pauses, sum / pauses, overshootUs[overshootUs.size() / 2],
                    overshootUs[overshootUs.size() * 99 / 100], overshootUs.back());
    }
    return 0;
}
