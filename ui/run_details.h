#pragma once

#include "records/run_record.h"

#include <QString>

namespace tavrinel {

// Everything the record of a run holds, as the history's detail pane shows
// it (HTML): how it ended and why first, then the run, the verification,
// the box, the file, the lot and the station. Fields the run left empty
// are left out.
QString RunDetailsHtml(const RunRecord& run);

} // namespace tavrinel
