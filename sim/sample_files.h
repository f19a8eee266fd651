#pragma once

#include "sim/box_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrinel::sim {

// Small parameter files, one per box kind, for trying the tool on the
// simulator: a handful of one-, two- and three-byte records at addresses
// every box kind writes and compares (none in the parameter-info block, the
// kept bytes of the EEPROM reset or an address the verification skips),
// closed by the end record or by a compatibility trailer that asks for no
// particular controller version.
struct SampleFile {
    std::string fileName; // "sample-fenras.rvd"
    BoxType type;
    std::vector<std::uint8_t> bytes;
};

// The four samples: .rvd, .kpt, .wzo and .hxq.
std::vector<SampleFile> SampleFiles();

// The sample for a box kind.
SampleFile SampleFileFor(BoxType type);

// Writes every sample into `directory` (which must exist). On failure
// `error` names the file that could not be written.
bool WriteSampleFiles(const std::string& directory, std::string& error);

} // namespace tavrinel::sim
