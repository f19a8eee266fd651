#pragma once

namespace tavrinel {

// The program's start order: version file, splash window, main window.
int RunApplication(int argc, char** argv);

} // namespace tavrinel
