#include "link/box_restart.h"

#include "link/box_queries.h"

#include <algorithm>

namespace tavrinel {

namespace {

// One identification request per this many milliseconds at the most, even
// from a port that answers at once; on the line one takes 10.4 ms anyway.
constexpr int kLeastPollMs = 10;

BoxWait PollIdentification(SerialLink& link, int pauseMs, bool quietFirst) {
    Clock& clock = link.clock();
    if (link.timing() != LinkTiming::Fast) {
        clock.sleep(pauseMs);
        return BoxWait::PauseOver;
    }
    const std::int64_t endUs = clock.monotonicUs() + std::int64_t{pauseMs} * 1000;
    const ExpectedReply identification = IdentificationReply();
    bool quiet = !quietFirst;
    for (;;) {
        const std::int64_t startUs = clock.monotonicUs();
        const std::int64_t leftMs = (endUs - startUs) / 1000;
        if (leftMs < 1)
            break;
        const int waitMs = static_cast<int>(std::min<std::int64_t>(pause::kExchangeMs, leftMs));
        const Reply reply = link.exchange(frames::kIdentification, waitMs, identification);
        if (!reply.sent)
            break; // nothing goes out (a stop, a port gone): the pause as it stands
        if (quiet && !reply.portError && identification.passes(reply))
            return BoxWait::Answered;
        // Not a byte in a whole wait: the box hears nothing, it restarts.
        quiet = quiet || (reply.bytes.empty() && !reply.portError);
        const std::int64_t nowUs = clock.monotonicUs();
        const std::int64_t spentMs = (nowUs - startUs) / 1000;
        const std::int64_t stillLeftMs = (endUs - nowUs) / 1000;
        if (spentMs < kLeastPollMs && stillLeftMs > 0)
            clock.sleep(
                static_cast<int>(std::min<std::int64_t>(kLeastPollMs - spentMs, stillLeftMs)));
    }
    const std::int64_t restUs = endUs - clock.monotonicUs();
    if (restUs > 0)
        clock.sleep(static_cast<int>((restUs + 999) / 1000));
    return BoxWait::PauseOver;
}

} // namespace

BoxWait WaitUntilBoxRestarted(SerialLink& link, int pauseMs) {
    return PollIdentification(link, pauseMs, true);
}

BoxWait WaitUntilBoxAnswers(SerialLink& link, int pauseMs) {
    return PollIdentification(link, pauseMs, false);
}

} // namespace tavrinel
