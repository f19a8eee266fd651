// tavrinel-samples DIR: writes the sample parameter files, one per box kind,
// into DIR. The tool itself never writes parameter files.

#include "config/version.h"
#include "sim/sample_files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Used in the usage text, the version line and error messages.
constexpr const char* kProgram = "tavrinel-samples";

// The file names come from SampleFiles, so the list always matches what main writes; "%-26s" pads
// each name to line up the box names.
void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: %s DIR\n"
                 "Writes one small parameter file per box kind into DIR (which must exist):\n",
                 kProgram);
    for (const tavrinel::sim::SampleFile& sample : tavrinel::sim::SampleFiles())
        std::fprintf(out, "  %-26s for %s\n", sample.fileName.c_str(),
                     std::string(tavrinel::sim::KnownBoxOf(sample.type).name).c_str());
}

} // namespace

int main(int argc, char** argv) {
    // Help and version are recognised only as the sole argument; "DIR -h" falls through to the
    // usage error.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "-V") == 0 || std::strcmp(argv[1], "--version") == 0)) {
        std::printf("%s %s\n", kProgram, tavrinel::VersionText().c_str());
        return 0;
    }
    // Any other argument starting with '-' is an error with exit code 2, so a directory whose name
    // begins with '-' cannot be given this way.
    if (argc != 2 || argv[1][0] == '-') {
        Usage(stderr);
        return 2;
    }
    std::string failed;
    // Exit code 1 means a file could not be written, and `failed` holds its path.
    if (!tavrinel::sim::WriteSampleFiles(argv[1], failed)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, failed.c_str());
        return 1;
    }
    // Lists every path only after all the files were written.
    for (const tavrinel::sim::SampleFile& sample : tavrinel::sim::SampleFiles())
        std::printf("%s/%s\n", argv[1], sample.fileName.c_str());
    return 0;
}
