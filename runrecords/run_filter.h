#pragma once

#include <optional>
#include <string>

namespace tavrinel::runrecords {

// Which runs a history or an export shows. An empty field lets every run
// through; times are UTC texts compared as they are written
// ("2026-12-13" is the start of that day).
struct RunFilter {
    std::string sinceUtc; // started at or after
    std::string untilUtc; // started before
    std::string lotNumber;
    std::string serialNumber;
    std::optional<bool> succeeded;
    std::string result; // the typed end ("VerifyFailed")
    bool operator==(const RunFilter&) const = default;
};

} // namespace tavrinel::runrecords
