#pragma once

#include "domain/box_identity.h"
#include "paramfile/parameter_image.h"
#include "records/box_measurements.h"
#include "records/lot_records.h"

#include <array>
#include <optional>
#include <string>

namespace tavrinel {

inline constexpr const char* kNoFileName = "Noname";

// The two options of the Options menu.
enum class RunOption { Program = 1, Verify = 2 };

// Everything one station knows, as plain typed values: its line and the box
// on it, the parameter file, the runs, the operator's choices and the
// session. The station owns it for the whole run; commands change it, and
// the window is drawn from it.
struct StationState {
    int comPort = 1; // 1..15
    RunOption option = RunOption::Program;
    std::string currentParameterFile = kNoFileName; // path of the file last loaded
    std::string loginName;                          // at most 24 characters
    std::array<std::string, 4> recentFiles;         // most recent first; "" = free
    bool unattended = false;                        // started with a command line
    bool passwordFileHandled = false;

    // The box on the line, as the link knows it now.
    BoxIdentity box;
    // The parameter image, the snapshot of the file's bytes and their flags.
    ParameterFileState files;
    // The lot the records go to.
    LotRecords lot;
    // The box's measurements as last read and shown; lot records keep them.
    std::optional<BoxMeasurements> measurements;
};

} // namespace tavrinel
