#pragma once

#include "app/state/run_state.h"
#include "app/state/window_state.h"
#include "link/box_identity.h"
#include "paramfile/parameter_image.h"
#include "paramfile/parameter_info.h"
#include "platform/clock.h"
#include "platform/operator.h"

#include <string>

namespace tavrinel {

// The parameter-file operations of the main window: loading a file into the
// image, the checks of a file against the connected box, the checksums, the
// info block and the path labels. The rules themselves are the pure functions
// beside this class; it adds the file access and what the window and the
// operator see.
class ParameterFiles {
public:
    ParameterFiles(ParameterFileState& files, RunState& run, MainWindowState& window,
                   const BoxIdentity& box, Operator& person, const Clock& clock);

    // Loads the file into the image, keeps its bytes as the snapshot and
    // makes it the current parameter file (except "temp.hxq"). A file whose
    // records do not end with a complete end record is refused as damaged,
    // with a message. On failure the image, the snapshot and the current file
    // stay as they were, the loaded byte count is 0 and the load-failed flag
    // is set.
    bool LoadParameterFile(const std::string& path);
    // Loads the image again from the snapshot of the current file, as a load
    // from disk would have done when the file was opened; false when there
    // is no snapshot of it.
    bool LoadSnapshot();
    // The snapshot of the current parameter file; nothing when none was read.
    const FileSnapshot* CurrentSnapshot() const;
    // The current file on disk still holds exactly the bytes of its snapshot.
    bool CurrentFileUnchanged() const;
    // Clears the image and applies the file's records; false, with nothing
    // changed, when the file cannot be read.
    bool ReadParameterRecords(const std::string& path);
    // The file's magic against its extension, and its records against a
    // file cut short; the last message says why not. A file that passes
    // becomes the snapshot the run works from.
    bool CheckFileFormat(const std::string& path);
    // The current file's extension against the identified box; the last
    // message says why not.
    bool CheckFileMatchesBoxType();
    // The current file's trailer against the controller version; sets the
    // compatibility indicator and, when the file states a requirement, the
    // Program and Verify buttons.
    bool CheckFileCompatibility();
    // Shows the two checksums of the image.
    void ComputeImageChecksums();
    // Writes date, file name and operator into the info block of the image.
    void StampParameterInfo();
    ParameterInfoTexts DecodeParameterInfo() const;
    // Shows the current file's directory and name in the path labels.
    void ShowCurrentFilePath();

private:
    void FailLoad();

    ParameterFileState& m_files;
    RunState& m_run;
    MainWindowState& m_window;
    const BoxIdentity& m_box;
    Operator& m_operator;
    const Clock& m_clock;
};

} // namespace tavrinel
