#include "app/open_commands.h"

#include "link/frame.h"

namespace tavrinel {

namespace {
constexpr int kMustExist = 2048; // the open dialog accepts only existing files
}

OpenCommands::OpenCommands(const Parts& parts)
    : m_parts(parts) {}

std::string OpenCommands::FilterForBoxType(std::int16_t typeCode) {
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
    box.answerCode = answer::kFenraSFenraB;
    box.typeName = "FenraS-FenraB";
    box.familyFlag = 1;
    box.typeCode = boxtype::kFenraSFenraB;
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
    if (m_parts.config.messdatenauswertung == 1 &&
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

    m_parts.files.fileLoaded = m_parts.parameterFiles.LoadParameterFile(path);
    if (!m_parts.files.loadFailed) {
        m_parts.parameterFiles.ComputeImageChecksums();
        m_parts.parameterFiles.CheckFileCompatibility();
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

} // namespace tavrinel
