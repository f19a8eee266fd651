#include "app/open_commands.h"

#include "app/presenter/file_display.h"
#include "config/version.h"
#include "domain/known_boxes.h"
#include "paramfile/parameter_file_format.h"

namespace tavrinel {

namespace {
constexpr int kMustExist = 2048; // the open dialog accepts only existing files
}

OpenCommands::OpenCommands(const Parts& parts)
    : m_parts(parts) {}

std::string OpenCommands::FilterForBoxType(BoxType typeCode) {
    switch (typeCode) {
    case boxtype::kNone:
        return "All files (*.*)|*.*|FenraS/B-File (*.rvd)|*.rvd|FenraK-File (*.kpt)|*.kpt|"
               "FenraSP-Olvin File (*.wzo)|*.wzo|TMS-TMB-File (*.hxq)|*.hxq";
    case boxtype::kTmsTmb:
        return "TMS-TMB-File (*.hxq)|*.hxq";
    case boxtype::kFenraSFenraB:
        return "FenraS/B-File (*.rvd)|*.rvd";
    case boxtype::kFenraK:
        return "FenraK-File (*.kpt)|*.kpt";
    case boxtype::kFenraSPOlvin:
        return "FenraSP-Olvin File (*.wzo)|*.wzo";
    default:
        return "";
    }
}

void OpenCommands::AssumeFenraSFenraB(BoxIdentity& box) {
    const KnownBox& fenraS = *FindKnownBox(BoxType::FenraSFenraB);
    box.answerCode = fenraS.answerCode;
    box.typeName = fenraS.name;
    box.family = fenraS.family;
    box.typeCode = fenraS.type;
}

void OpenCommands::FileOpen() {
    Open(std::nullopt);
}

void OpenCommands::OpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(m_parts.run.recentFiles.size()))
        return;
    Open(m_parts.run.recentFiles[index]);
}

void OpenCommands::Open(const std::optional<std::string>& recentPath) {
    if (!m_parts.password.PassAccessGate(m_parts.config))
        return;
    if (m_parts.config.keepLotRecords == 1 &&
        m_parts.lotDialog.Show(m_parts.run.currentParameterFile, m_parts.lotRecords) != 1)
        return;

    MainWindowState& window = m_parts.window;
    window.busyCursor = true;
    m_parts.files.loadFailed = false;

    std::string path;
    if (recentPath) {
        path = *recentPath;
    } else {
        static_assert(kMustExist == 2048);
        path = m_parts.fileChooser.askOpenFile(FilterForBoxType(m_parts.box.typeCode), 1,
                                               /*mustExist=*/true);
        if (path.empty()) {
            window.busyCursor = false;
            return;
        }
    }

    const LoadResult loaded = m_parts.parameterFiles.LoadParameterFile(path);
    m_parts.files.fileLoaded = loaded == LoadResult::Loaded;
    if (loaded != LoadResult::Loaded)
        ReportLoadFailure(loaded, path);
    if (!m_parts.files.loadFailed) {
        ShowChecksums(m_parts.parameterFiles.FileChecksums().value_or(ImageChecksums{}), window);
        m_parts.monitor.ShowFileCompatibility();
        m_parts.controls.SetWindowCaption(m_parts.run.currentParameterFile);
        ShowCurrentFilePath();
        m_parts.recentFiles.AddToRecentFiles();
    }
    m_parts.monitor.CheckControllerVersion();
    if (m_parts.config.noAcknowledge) {
        AssumeFenraSFenraB(m_parts.box);
        window.program.enabled = true;
        window.verify.enabled = false;
    }
    window.busyCursor = false;
}

void OpenCommands::ReportLoadFailure(LoadResult why, const std::string& path) {
    m_parts.person.beep();
    m_parts.window.busyCursor = false;
    if (why == LoadResult::Missing)
        m_parts.person.showMessage(kApplicationTitle, "File does not exist !",
                                   MessageIcon::Information);
    else if (why == LoadResult::Damaged)
        m_parts.person.showMessage(kApplicationTitle, DamagedFileMessage(path),
                                   MessageIcon::Information);
}

void OpenCommands::ShowCurrentFilePath() {
    ShowFilePath(m_parts.run.currentParameterFile, m_parts.window);
}

} // namespace tavrinel
