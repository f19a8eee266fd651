/*
 * Opens a parameter file for the station, picked in the open dialog or from the recent list, or
 * taken over from a gang that already read it. Both ways end the same way: load or take the bytes,
 * set the checksums, show compatibility, and check the controller version. Under parallel
 * programming the box is then assumed to be FenraS-FenraB and runsAllowed is reset. In an
 * interactive open, state.busy is set after both gates pass and is cleared on each return after
 * that.
 */
#include "app/open_commands.h"

#include "app/recent_files.h"
#include "config/version.h"
#include "domain/known_boxes.h"
#include "paramfile/parameter_file_format.h"

namespace tavrinel {

namespace {
constexpr int kMustExist = 2048; // the open dialog accepts only existing files
}

OpenCommands::OpenCommands(const Parts& parts)
    : m_parts(parts) {}

std::string OpenCommands::filterForBoxType(BoxType typeCode) {
    switch (typeCode) {
    case BoxType::None:
        // With no box type known, every kind is offered, with "All files" as the first entry.
        return "All files (*.*)|*.*|FenraS/B-File (*.rvd)|*.rvd|FenraK-File (*.kpt)|*.kpt|"
               "FenraSP-Olvin File (*.wzo)|*.wzo|TMS-TMB-File (*.hxq)|*.hxq";
    case BoxType::TmsTmb:
        return "TMS-TMB-File (*.hxq)|*.hxq";
    case BoxType::FenraSFenraB:
        return "FenraS/B-File (*.rvd)|*.rvd";
    case BoxType::FenraK:
        return "FenraK-File (*.kpt)|*.kpt";
    case BoxType::FenraSPOlvin:
        return "FenraSP-Olvin File (*.wzo)|*.wzo";
    default:
        return "";
    }
}

void OpenCommands::assumeFenraSFenraB(BoxIdentity& box) {
    // Relies on the known-box table holding FenraSFenraB, because the lookup's result is
    // dereferenced without a check.
    const KnownBox& fenraS = *FindKnownBox(BoxType::FenraSFenraB);
    box.answerCode = fenraS.answerCode;
    box.typeName = fenraS.name;
    box.family = fenraS.family;
    box.typeCode = fenraS.type;
}

void OpenCommands::fileOpen() {
    open(std::nullopt);
}

void OpenCommands::openRecentFile(int index) {
    // An index outside the recent list does nothing, and no gate is asked.
    if (index < 0 || index >= static_cast<int>(m_parts.state.recentFiles.size()))
        return;
    open(m_parts.state.recentFiles[index]);
}

void OpenCommands::open(const std::optional<std::string>& recentPath) {
    StationState& state = m_parts.state;
    // Both gates come before busy is set, so a refusal leaves the station state untouched.
    if (!m_parts.password.passAccessGate(m_parts.config))
        return;
    // The lot dialog is asked only when lot records are kept; any answer but Started ends the
    // open.
    if (m_parts.config.keepLotRecords &&
        m_parts.lotDialog.show(state.currentParameterFile, state.lot) != LotChoice::Started)
        return;

    state.busy = true;
    // Cleared so that a flag left from an earlier open cannot skip the bookkeeping after this
    // load.
    state.files.loadFailed = false;

    std::string path;
    if (recentPath) {
        path = *recentPath;
    } else {
        static_assert(kMustExist == 2048);
        path = m_parts.fileChooser.askOpenFile(filterForBoxType(state.box.typeCode), 1,
                                               /*mustExist=*/true);
        // An empty path ends the open before forgetResult, so the last result is kept.
        if (path.empty()) {
            state.busy = false;
            return;
        }
    }

    // Whatever the load gives, the last result was not earned with it.
    state.forgetResult();
    const LoadResult loaded = m_parts.parameterFiles.LoadParameterFile(path);
    // On any result but Loaded, reportLoadFailure beeps; it shows a message only for Missing and
    // Damaged.
    state.files.fileLoaded = loaded == LoadResult::Loaded;
    if (loaded != LoadResult::Loaded)
        reportLoadFailure(loaded, path);
    if (!state.files.loadFailed) {
        state.checksums = m_parts.parameterFiles.fileChecksums().value_or(ImageChecksums{});
        m_parts.monitor.showFileCompatibility();
        state.openedFile = state.currentParameterFile;
        AddToRecentFiles(state);
    }
    // The controller version is checked whether or not the load worked.
    m_parts.monitor.CheckControllerVersion();
    if (m_parts.config.parallelProgramming) {
        assumeFenraSFenraB(state.box);
        // runsAllowed is reset to {true, false} whatever the box said before, since no box is
        // asked.
        state.runsAllowed = {true, false};
    }
    state.busy = false;
}

void OpenCommands::useOpenedFile(const std::string& path, const FileSnapshot& snapshot,
                                 const ImageChecksums& checksums) {
    // Takes the given bytes as they are: no gates, no dialog, no forgetResult, no recent-list
    // entry. loadSnapshot alone decides fileLoaded.
    StationState& state = m_parts.state;
    state.files.snapshot = snapshot;
    state.currentParameterFile = path;
    state.files.loadFailed = false;
    state.files.fileLoaded = m_parts.parameterFiles.loadSnapshot();
    state.checksums = checksums;
    state.openedFile = path;
    m_parts.monitor.showFileCompatibility();
    m_parts.monitor.CheckControllerVersion();
    if (m_parts.config.parallelProgramming) {
        assumeFenraSFenraB(state.box);
        state.runsAllowed = {true, false};
    }
}

void OpenCommands::reportLoadFailure(LoadResult why, const std::string& path) {
    m_parts.person.beep();
    m_parts.state.busy = false;
    // Other load results get only the beep.
    if (why == LoadResult::Missing)
        m_parts.person.showMessage(kApplicationTitle, "File does not exist !",
                                   MessageIcon::Information);
    else if (why == LoadResult::Damaged)
        m_parts.person.showMessage(kApplicationTitle, DamagedFileMessage(path),
                                   MessageIcon::Information);
}

} // namespace tavrinel
