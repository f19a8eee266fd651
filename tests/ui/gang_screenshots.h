#pragma once

#include <QString>

namespace tavrinel {

// The gang window on a rack of four simulated boxes, one of which keeps a
// byte it is told to write: idle with the file opened, in the middle of
// Program all, and finished with three Success and one Failed. Writes
// gang-idle.png, gang-running.png and gang-finished.png into `directory`.
bool GangWindowPictures(const QString& directory);

} // namespace tavrinel
