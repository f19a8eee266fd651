#include "records/result_file.h"

#include "platform/program_directory.h"
#include "records/append_file.h"

namespace tavrinel {

std::string ResultFilePath(const std::string& programDirectory) {
    return InDirectory(programDirectory, kResultFileName);
}

Appended AppendResultLine(const std::string& message, const Clock& clock,
                          const std::string& programDirectory) {
    // One reading of the clock, so date and time agree around midnight.
    const DateTime now = clock.now();
    return AppendWhole(ResultFilePath(programDirectory), clock.shortDateText(now) + "; " +
                                                             clock.timeText(now) + "; " + message +
                                                             "\r\n");
}

} // namespace tavrinel
