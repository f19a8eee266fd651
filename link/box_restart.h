#pragma once

#include "link/serial_link.h"

namespace tavrinel {

// How a wait for the box ended.
enum class BoxWait {
    Answered,  // the box answers its identification (after a restart: again)
    PauseOver, // the whole pause went by, as with fixed pauses
};

// After a restart frame. Spec: sleeps `pauseMs`. Fast: asks the box for its
// identification until it has gone quiet (a request without a byte in
// reply: it took the restart) and then answers again (it has booted), and
// waits no longer than the pause. A box that never goes quiet or never comes
// back is left to what follows the pause, as the pause leaves it.
BoxWait WaitUntilBoxRestarted(SerialLink& link, int pauseMs);

// Where a pause gives the box time to settle. Spec: sleeps `pauseMs`. Fast:
// ends once the box answers its identification, at most after the pause.
BoxWait WaitUntilBoxAnswers(SerialLink& link, int pauseMs);

} // namespace tavrinel
