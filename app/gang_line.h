#pragma once

#include "app/station_state.h"
#include "config/startup_config.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_image.h"
#include "programming/run_outcome.h"

#include <string>

namespace tavrinel {

// The parameter file a gang opened once for all its lines: the bytes read
// then, which every line programs and verifies, and the checksums the gang
// window shows once.
struct GangFile {
    std::string path;
    FileSnapshot snapshot;
    ImageChecksums checksums;
};

// Whether a gang's line may start a Program or Verify run now, and, when the
// box on it does not suit the file, why (as the tile says it).
struct Readiness {
    bool ready = false;
    std::string problem; // "" when nothing needs saying (no box, no file, a run)
};

// A line is ready for a run of `kind` when no run goes on it, the gang's file
// is loaded, the box is there and identified, its firmware is supported and
// the file's trailer allows it, and the file's kind suits the box as the
// Program run checks it (a gang verifies only boxes it could program).
[[nodiscard]] Readiness LineReadiness(const StartupConfig& config, const StationState& state,
                                      RunKind kind);

} // namespace tavrinel
