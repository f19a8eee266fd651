// Arbitrary bytes as a parameter file: the record reader, the compatibility
// trailer and the info block must cope with anything, in memory and through
// the station's operations on a real file. The checksums are left out: they
// walk the whole image the same way whatever it holds.
#include "domain/box_identity.h"
#include "paramfile/compatibility.h"
#include "paramfile/file_path.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_files.h"
#include "paramfile/parameter_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>

namespace {

using namespace tavrinel;

// A clock that never sleeps and reports one fixed moment, so stamping and decoding the info block
// give the same texts on every input.
class FixedClock : public Clock {
public:
    void sleep(int) override {}
    std::int64_t monotonicMs() const override { return 0; }
    DateTime now() const override { return {2025, 3, 7, 12, 0, 0}; }
    std::string shortDateText(const DateTime&) const override { return "07.03.2025"; }
    std::string timeText(const DateTime&) const override { return "12:00:00"; }
};

// The temporary parameter file, created by LLVMFuzzerInitialize, rewritten with each input and
// removed at exit.
std::string g_path;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

// The checks that need no file: record parsing, the compatibility trailer, the info block, and the
// same bytes read as a path text.
void CheckPureRules(std::span<const std::uint8_t> file) {
    ParameterImage image;
    const std::int32_t loaded = ParseParameterRecords(file, image);
    // However damaged the bytes, the count of loaded records cannot be negative or exceed the
    // bytes given.
    Check(loaded >= 0 && static_cast<std::size_t>(loaded) <= file.size());

    if (const auto trailer = FindCompatibilityTrailer(file)) {
        // A spread of controllers: two ordinary versions, the one with nothing identified, and one
        // of all negative numbers.
        for (const ControllerVersion controller :
             {ControllerVersion{3, 42, 0}, ControllerVersion{4, 41, 0},
              ControllerVersion{0, kNoController, 0}, ControllerVersion{-1, -1, -1}})
            (void)MeetsTrailerRequirement(*trailer, controller);
    }

    (void)DecodeInfoBlock(InfoBlockOf(image), 2026);

    // The same bytes as a path.
    const std::string text(file.begin(), file.end());
    (void)PathLabelTexts(text);
    (void)ExpectedFormatOf(text);
    BoxIdentity box;
    box.family = BoxFamily::Fenra;
    box.typeCode = BoxType::FenraK;
    (void)BoxTypeMismatch(text, box);
    // The path text can be any length, so the decoded name and operator must still fit the info
    // block's fixed fields.
    StampInfoBlock(InfoBlockOf(image), {2025, 3, 7}, text, text);
    const ParameterInfoTexts info = DecodeInfoBlock(InfoBlockOf(image), 2025);
    Check(info.name.size() <= infoblock::kFileNameSize);
    Check(info.operatorName.size() <= infoblock::kOperatorSize);
}

// Writes the input to g_path, then runs the station's operations on it with a FenraS-FenraB box on
// controller 3.42.0.
void CheckFileOperations(const std::uint8_t* data, std::size_t size) {
    FILE* out = std::fopen(g_path.c_str(), "wb");
    if (out == nullptr)
        return;
    // An empty input leaves an empty file.
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    ParameterFileState state;
    std::string currentFile = "Noname";
    const std::string loginName = "fuzz";
    BoxIdentity box;
    box.typeCode = BoxType::FenraSFenraB;
    box.family = BoxFamily::Fenra;
    box.controller = {3, 42, 0};
    FixedClock clock;
    ParameterFiles files(state, currentFile, loginName, box, clock);

    const LoadResult loaded = files.LoadParameterFile(g_path);
    // The load result and state.loadFailed must agree.
    Check((loaded == LoadResult::Loaded) != state.loadFailed);
    const FileCheck format = files.CheckFileFormat(g_path);
    // A format check passes exactly when it gives no result text.
    Check(format.passed() == format.resultText.empty());
    // The later checks work on the current file, so it must name the file just loaded.
    currentFile = g_path;
    (void)files.CheckFileMatchesBoxType();
    (void)files.CheckFileCompatibility();
    // The compatibility check again, this time with no controller identified.
    box.controller.sub = kNoController;
    (void)files.CheckFileCompatibility();
    files.StampParameterInfo();
    (void)files.DecodeParameterInfo();
    (void)PathLabelTexts(currentFile);
}

} // namespace

// mkstemp makes a unique file; renaming it appends ".rvd" to that name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/fuzz_parameter_file_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    close(fd);
    g_path = std::string(name) + ".rvd";
    std::rename(name, g_path.c_str());
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

// Every input goes through both the in-memory and the file checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckPureRules(std::span<const std::uint8_t>(data, size));
    CheckFileOperations(data, size);
    return 0;
}
