#pragma once

#include "records/run_record.h"

#include <string>
#include <vector>

namespace tavrinel::runrecords {

// A run read back from a damaged archive, and where it stands with the
// plant: the archive's "forwarded" state (waiting, in the plant, refused).
struct SalvagedRun {
    RunRecord run;
    int forwarded = 0;
};

// Every run SQLite can still read from the damaged archive at `path`, in the
// order they were recorded. The table is read by row number; where a page
// does not read, the rows behind it are looked for row by row, so that one
// damaged page costs only the runs on it. The file is opened read-only and
// never changed; a file whose header or table does not read gives nothing.
std::vector<SalvagedRun> ReadableRuns(const std::string& path);

} // namespace tavrinel::runrecords
