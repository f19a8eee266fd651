#include "paramfile/parameter_files.h"

#include "config/version.h"
#include "paramfile/compatibility.h"
#include "paramfile/file_bytes.h"
#include "paramfile/file_path.h"
#include "paramfile/image_checksums.h"
#include "paramfile/parameter_file_format.h"
#include "paramfile/parameter_records.h"

namespace tavrinel {

ParameterFiles::ParameterFiles(ParameterFileState& files, RunState& run, MainWindowState& window,
                               const BoxIdentity& box, Operator& person, const Clock& clock)
    : m_files(files)
    , m_run(run)
    , m_window(window)
    , m_box(box)
    , m_operator(person)
    , m_clock(clock) {}

bool ParameterFiles::LoadParameterFile(const std::string& path) {
    m_files.loadedByteCount = 0;
    if (!PathExists(path)) {
        m_operator.beep();
        m_files.loadFailed = true;
        m_operator.showMessage(kApplicationTitle, "File does not exist !",
                               MessageIcon::Information);
        m_window.busyCursor = false;
        return false;
    }

    // A file that exists but cannot be read (no permission, not a regular
    // file, far too large) is refused like one with an unknown magic.
    auto bytes = ReadParameterFileBytes(path);
    if (!bytes || (!HasMagic(*bytes, kKemtraxMagic) && !HasMagic(*bytes, kPlowmerMagic))) {
        FailLoad();
        return false;
    }
    if (!ReadRecordList(*bytes).complete) {
        FailLoad();
        m_operator.showMessage(kApplicationTitle, DamagedFileMessage(path),
                               MessageIcon::Information);
        return false;
    }

    m_files.loadedByteCount = ParseParameterRecords(*bytes, m_files.image);
    m_files.snapshot = {path, std::move(*bytes)};
    if (path != kTempFileName)
        m_run.currentParameterFile = path;
    return true;
}

bool ParameterFiles::LoadSnapshot() {
    const FileSnapshot* snapshot = CurrentSnapshot();
    if (!snapshot)
        return false;
    m_files.loadedByteCount = ParseParameterRecords(snapshot->bytes, m_files.image);
    return true;
}

const FileSnapshot* ParameterFiles::CurrentSnapshot() const {
    return m_files.snapshot.isOf(m_run.currentParameterFile) ? &m_files.snapshot : nullptr;
}

bool ParameterFiles::CurrentFileUnchanged() const {
    const FileSnapshot* snapshot = CurrentSnapshot();
    if (!snapshot)
        return false;
    const auto onDisk = ReadParameterFileBytes(snapshot->path);
    return onDisk && *onDisk == snapshot->bytes;
}

void ParameterFiles::FailLoad() {
    m_files.loadFailed = true;
    m_operator.beep();
    m_window.busyCursor = false;
}

bool ParameterFiles::ReadParameterRecords(const std::string& path) {
    const auto bytes = ReadParameterFileBytes(path);
    if (!bytes)
        return false;
    m_files.loadedByteCount = ParseParameterRecords(*bytes, m_files.image);
    return true;
}

bool ParameterFiles::CheckFileFormat(const std::string& path) {
    auto bytes = ReadParameterFileBytes(path);
    if (!bytes) {
        m_run.lastMessage = "File doesn't exist";
        return false;
    }
    const ExpectedFormat expected = ExpectedFormatOf(path);
    if (!HasMagic(*bytes, expected.magic)) {
        m_run.lastMessage = expected.message;
        return false;
    }
    if (!ReadRecordList(*bytes).complete) {
        m_run.lastMessage = kDamagedFileResult;
        return false;
    }
    m_files.snapshot = {path, std::move(*bytes)};
    return true;
}

bool ParameterFiles::CheckFileMatchesBoxType() {
    const auto mismatch = BoxTypeMismatch(m_run.currentParameterFile, m_box);
    if (mismatch)
        m_run.lastMessage = *mismatch;
    return !mismatch;
}

bool ParameterFiles::CheckFileCompatibility() {
    // The trailer of the bytes a run would program. A current file that was
    // never read ("Noname") states no requirement, like a file without one.
    const FileSnapshot* snapshot = CurrentSnapshot();
    const auto trailer = snapshot ? FindCompatibilityTrailer(snapshot->bytes) : std::nullopt;
    if (!trailer || !trailer->statesRequirement()) {
        m_window.versionCompatibility.visible = false;
        return true;
    }

    bool compatible = MeetsTrailerRequirement(*trailer, m_box.controller);
    if (m_box.controller.sub == kNoController) {
        m_window.program.enabled = false;
        m_window.verify.enabled = false;
        compatible = true;
    } else {
        const bool enable = !m_window.checkCompatibilityTicked || compatible;
        m_window.program.enabled = enable;
        m_window.verify.enabled = enable;
    }

    if (compatible) {
        m_window.versionCompatibility.visible = false;
    } else {
        m_window.versionCompatibility.text = "This file is not compatible!";
        m_window.versionCompatibility.visible = true;
    }
    return compatible;
}

void ParameterFiles::ComputeImageChecksums() {
    const ImageChecksums checksums = ComputeChecksums(m_files.image, m_box.familyFlag);
    m_window.checksum1 = std::to_string(checksums.xorSum);
    m_window.checksum2 = std::to_string(checksums.sum % 256);
}

void ParameterFiles::StampParameterInfo() {
    StampInfoBlock(m_files.infoBlock(), m_clock.now(), m_run.currentParameterFile, m_run.loginName);
}

ParameterInfoTexts ParameterFiles::DecodeParameterInfo() const {
    return DecodeInfoBlock(m_files.infoBlock());
}

void ParameterFiles::ShowCurrentFilePath() {
    const FilePathTexts texts = PathLabelTexts(m_run.currentParameterFile);
    m_window.file = texts.name;
    m_window.pathVisible = true;
    m_window.path = texts.directory;
}

} // namespace tavrinel
