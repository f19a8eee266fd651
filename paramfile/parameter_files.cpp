#include "paramfile/parameter_files.h"

#include "paramfile/compatibility.h"
#include "paramfile/file_bytes.h"
#include "paramfile/file_path.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"

namespace tavrinel {

ParameterFiles::ParameterFiles(ParameterFileState& files, std::string& currentFile,
                               const std::string& loginName, const BoxIdentity& box,
                               const Clock& clock)
    : m_files(files)
    , m_currentFile(currentFile)
    , m_loginName(loginName)
    , m_box(box)
    , m_clock(clock) {}

LoadResult ParameterFiles::LoadParameterFile(const std::string& path) {
    m_files.loadedByteCount = 0;
    if (!PathExists(path))
        return failLoad(LoadResult::Missing);

    // A file that exists but cannot be read (no permission, not a regular
    // file, far too large) is refused like one with an unknown magic.
    auto bytes = ReadParameterFileBytes(path);
    if (!bytes || (!HasMagic(*bytes, kKemtraxMagic) && !HasMagic(*bytes, kPlowmerMagic)))
        return failLoad(LoadResult::NotParameterFile);
    if (!ReadRecordList(*bytes).complete)
        return failLoad(LoadResult::Damaged);

    loaded(ParseParameterRecords(*bytes, m_files.image));
    m_files.snapshot = {path, std::move(*bytes)};
    if (path != kTempFileName)
        m_currentFile = path;
    return LoadResult::Loaded;
}

bool ParameterFiles::loadSnapshot() {
    const FileSnapshot* snapshot = currentSnapshot();
    if (!snapshot)
        return false;
    loaded(ParseParameterRecords(snapshot->bytes, m_files.image));
    return true;
}

const FileSnapshot* ParameterFiles::currentSnapshot() const {
    return m_files.snapshot.isOf(m_currentFile) ? &m_files.snapshot : nullptr;
}

bool ParameterFiles::currentFileUnchanged() const {
    const FileSnapshot* snapshot = currentSnapshot();
    if (!snapshot)
        return false;
    const auto onDisk = ReadParameterFileBytes(snapshot->path);
    return onDisk && *onDisk == snapshot->bytes;
}

void ParameterFiles::loaded(std::int32_t byteCount) {
    m_files.loadedByteCount = byteCount;
    m_fileChecksums = checksums();
}

LoadResult ParameterFiles::failLoad(LoadResult why) {
    m_files.loadFailed = true;
    return why;
}

bool ParameterFiles::ReadParameterRecords(const std::string& path) {
    const auto bytes = ReadParameterFileBytes(path);
    if (!bytes)
        return false;
    loaded(ParseParameterRecords(*bytes, m_files.image));
    return true;
}

FileCheck ParameterFiles::CheckFileFormat(const std::string& path) {
    return CheckFileFormat(path, ReadParameterFileBytes(path));
}

FileCheck ParameterFiles::CheckFileFormat(const std::string& path,
                                          std::optional<std::vector<std::uint8_t>> bytes) {
    if (!bytes)
        return {FileProblem::Missing, "File doesn't exist"};
    const ExpectedFormat expected = ExpectedFormatOf(path);
    if (!HasMagic(*bytes, expected.magic))
        return {FileProblem::WrongMagic, expected.message};
    if (!ReadRecordList(*bytes).complete)
        return {FileProblem::Damaged, kDamagedFileResult};
    m_files.snapshot = {path, std::move(*bytes)};
    return {};
}

FileCheck ParameterFiles::CheckFileMatchesBoxType() const {
    if (auto mismatch = BoxTypeMismatch(m_currentFile, m_box))
        return {FileProblem::WrongKind, std::move(*mismatch)};
    return {};
}

Compatibility ParameterFiles::CheckFileCompatibility() const {
    // The trailer of the bytes a run would program. A current file that was
    // never read ("Noname") states no requirement, like a file without one.
    const FileSnapshot* snapshot = currentSnapshot();
    const auto trailer = snapshot ? FindCompatibilityTrailer(snapshot->bytes) : std::nullopt;
    if (!trailer || !trailer->statesRequirement())
        return {};
    // Without a controller nothing is said to be incompatible yet.
    if (m_box.controller.sub == kNoController)
        return {true, true};
    return {true, MeetsTrailerRequirement(*trailer, m_box.controller)};
}

ImageChecksums ParameterFiles::checksums() const {
    return ComputeChecksums(m_files.image, m_box.family);
}

void ParameterFiles::StampParameterInfo() {
    StampInfoBlock(m_files.infoBlock(), m_clock.now(), m_currentFile, m_loginName);
}

ParameterInfoTexts ParameterFiles::DecodeParameterInfo() const {
    return DecodeInfoBlock(m_files.infoBlock(), m_clock.now().year);
}

} // namespace tavrinel
