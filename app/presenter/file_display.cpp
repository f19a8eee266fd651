#include "app/presenter/file_display.h"

#include "paramfile/file_path.h"

namespace tavrinel {

void ShowChecksums(const ImageChecksums& checksums, MainWindowState& window) {
    window.checksum1 = std::to_string(checksums.xorSum);
    window.checksum2 = std::to_string(checksums.sum % 256);
}

void ShowFilePath(const std::string& path, MainWindowState& window) {
    const FilePathTexts texts = PathLabelTexts(path);
    window.file = texts.name;
    window.pathVisible = true;
    window.path = texts.directory;
}

bool ShowCompatibility(const Compatibility& compatibility, bool controllerKnown,
                       MainWindowState& window) {
    if (!compatibility.requirementStated) {
        window.versionCompatibility.visible = false;
        return true;
    }
    if (!controllerKnown) {
        window.program.enabled = false;
        window.verify.enabled = false;
    } else {
        const bool enable = !window.checkCompatibilityTicked || compatibility.compatible;
        window.program.enabled = enable;
        window.verify.enabled = enable;
    }
    if (compatibility.compatible) {
        window.versionCompatibility.visible = false;
    } else {
        window.versionCompatibility.text = "This file is not compatible!";
        window.versionCompatibility.visible = true;
    }
    return compatibility.compatible;
}

} // namespace tavrinel
