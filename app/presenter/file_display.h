#pragma once

#include "app/presenter/window_state.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_files.h"

#include <string>

namespace tavrinel {

// The two checksums beside the file (lblChecksum1 XOR, lblChecksum2 sum).
void ShowChecksums(const ImageChecksums& checksums, MainWindowState& window);

// The current file's directory and name in the path labels.
void ShowFilePath(const std::string& path, MainWindowState& window);

// The compatibility indicator, and, when the file states a requirement, the
// Program and Verify buttons: off without a controller, otherwise on when the
// file is compatible or the operator unticked the check. Returns whether the
// file counts as compatible.
bool ShowCompatibility(const Compatibility& compatibility, bool controllerKnown,
                       MainWindowState& window);

} // namespace tavrinel
