#pragma once

#include <string>

namespace tavrinel {

// A random (version 4) UUID, "3f1c2a7e-9b0d-4e51-8a66-0c2f5d9e7b14": unique
// over every station, so a run keeps its id from the station to the plant.
std::string NewRunId();

} // namespace tavrinel
