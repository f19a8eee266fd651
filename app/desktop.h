#pragma once

#include <string>

namespace tavrinel {

// The parts of the desktop that the main window's commands reach besides the
// window itself. Each is a small interface the window toolkit implements.

// The open-file dialog. Returns the chosen path, or "" when
// the operator cancelled. `filter` is "description|pattern|description|pattern...".
class FileChooser {
public:
    virtual ~FileChooser() = default;
    virtual std::string askOpenFile(const std::string& filter, int filterIndex, bool mustExist) = 0;
};

// Shows a help file at its contents page, and closes it again.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void showContents(const std::string& helpFile) = 0;
    virtual void quit() = 0;
};

// The About window, modal.
class AboutBox {
public:
    virtual ~AboutBox() = default;
    virtual void showAbout(const std::string& caption, const std::string& title,
                           const std::string& versionText) = 0;
};

// Ends the process at once with an exit code; nothing else runs.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual void exitProcess(int exitCode) = 0;
};

// The screen the window opens on, in pixels, and the window's own width.
struct ScreenInfo {
    int widthPixels = 1920;
    int heightPixels = 1080;
    int windowWidthTwips = 9900;
};

} // namespace tavrinel
