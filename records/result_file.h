#pragma once

#include "platform/clock.h"
#include "records/append_file.h"

#include <string>

namespace tavrinel {

inline constexpr const char* kResultFileName = "result.txt";

std::string ResultFilePath(const std::string& programDirectory);

// Appends "<short date>; <time>; <message>" with CR LF to result.txt in the
// program directory, creating the file when it is missing. Several automatic
// runs may end at the same moment; each line is one append and stays whole.
// Fails when the file could not be written.
Appended AppendResultLine(const std::string& message, const Clock& clock,
                          const std::string& programDirectory);

} // namespace tavrinel
