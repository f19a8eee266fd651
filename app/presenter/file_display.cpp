/*
 * Writes the opened file's name, directory, checksums and compatibility warning into the window
 * state. Without a file the window shows a placeholder, and without checksums both show 0.
 */
#include "app/presenter/file_display.h"

#include "paramfile/file_path.h"

namespace tavrinel {

void ShowFile(const StationState& state, MainWindowState& window) {
    if (state.openedFile) {
        const FilePathTexts texts = PathLabelTexts(*state.openedFile);
        window.file = texts.name;
        window.path = texts.directory;
    } else {
        window.file = "No file loaded";
        window.path.clear();
    }
    window.pathVisible = true;
    if (state.checksums) {
        window.checksum1 = std::to_string(state.checksums->xorSum);
        // Only the sum is reduced: a sum of 1000 shows as 232, while the XOR value is shown as
        // stored.
        window.checksum2 = std::to_string(state.checksums->sum % 256);
    } else {
        window.checksum1 = "0";
        window.checksum2 = "0";
    }
    window.versionCompatibility = {state.fileNotCompatible ? "This file is not compatible!" : "",
                                   colors::kNotConnected, state.fileNotCompatible};
}

} // namespace tavrinel
