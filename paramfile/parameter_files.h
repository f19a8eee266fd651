#pragma once

#include "domain/box_identity.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_image.h"
#include "paramfile/parameter_info.h"
#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrinel {

// Why a file did not load.
enum class LoadResult {
    Loaded,
    Missing,          // "File does not exist !"
    NotParameterFile, // unreadable, or no magic the tool knows
    Damaged,          // its records do not end with a complete end record
};

// Why a file may not be used for an unattended run; the result text says it
// in the words of result.txt.
enum class FileProblem { None, Missing, WrongMagic, Damaged, WrongKind };

struct FileCheck {
    FileProblem problem = FileProblem::None;
    std::string resultText; // "" when the file passed

    bool passed() const { return problem == FileProblem::None; }
};

// The compatibility trailer of the current file against the controller.
struct Compatibility {
    bool requirementStated = false; // the file names a controller version at all
    bool compatible = true;
};

// The parameter-file operations of a station: loading a file into the image,
// the checks of a file against the connected box, the checksums and the info
// block. The rules themselves are the pure functions beside this class; it
// adds the file access and the station's current file.
class ParameterFiles {
public:
    // `currentFile` is the station's current parameter file ("Noname" when
    // none); `loginName` goes into the info block.
    ParameterFiles(ParameterFileState& files, std::string& currentFile,
                   const std::string& loginName, const BoxIdentity& box, const Clock& clock);

    // Loads the file into the image, keeps its bytes as the snapshot and
    // makes it the current parameter file (except "temp.hxq"). A file whose
    // records do not end with a complete end record is refused as damaged,
    // with a message. On failure the image, the snapshot and the current file
    // stay as they were, the loaded byte count is 0 and the load-failed flag
    // is set.
    [[nodiscard]] LoadResult LoadParameterFile(const std::string& path);
    // Loads the image again from the snapshot of the current file, as a load
    // from disk would have done when the file was opened; false when there
    // is no snapshot of it.
    bool loadSnapshot();
    // The snapshot of the current parameter file; nothing when none was read.
    const FileSnapshot* currentSnapshot() const;
    // The current file on disk still holds exactly the bytes of its snapshot.
    bool currentFileUnchanged() const;
    // Clears the image and applies the file's records; false, with nothing
    // changed, when the file cannot be read.
    [[nodiscard]] bool ReadParameterRecords(const std::string& path);
    // The file's magic against its extension, and its records against a
    // file cut short. A file that passes becomes the snapshot the run works
    // from.
    [[nodiscard]] FileCheck CheckFileFormat(const std::string& path);
    // The same check of bytes already read from `path` (nothing: the file
    // could not be read), which become the snapshot when they pass.
    [[nodiscard]] FileCheck CheckFileFormat(const std::string& path,
                                            std::optional<std::vector<std::uint8_t>> bytes);
    // The current file's extension against the identified box.
    [[nodiscard]] FileCheck CheckFileMatchesBoxType() const;
    // The current file's trailer against the controller version.
    [[nodiscard]] Compatibility CheckFileCompatibility() const;
    // The two checksums of the image now, for the box identified now.
    [[nodiscard]] ImageChecksums checksums() const;
    // The checksums of the file as it was loaded, for the box identified
    // then: the figures shown beside the file and kept in the record of its
    // runs. A Program run stamps the info block into the image afterwards
    // (and a Fenra box counts its first bytes), which never changes these.
    // Nothing until a file is loaded.
    [[nodiscard]] std::optional<ImageChecksums> fileChecksums() const { return m_fileChecksums; }
    // Writes date, file name and operator into the info block of the image.
    void StampParameterInfo();
    [[nodiscard]] ParameterInfoTexts DecodeParameterInfo() const;

private:
    LoadResult failLoad(LoadResult why);
    void loaded(std::int32_t byteCount);

    ParameterFileState& m_files;
    std::string& m_currentFile;
    const std::string& m_loginName;
    const BoxIdentity& m_box;
    const Clock& m_clock;
    std::optional<ImageChecksums> m_fileChecksums;
};

} // namespace tavrinel
