#pragma once

#include "access/operator_password.h"
#include "app/connection_monitor.h"
#include "app/desktop.h"
#include "app/presenter/window_state.h"
#include "app/recent_files.h"
#include "app/station_state.h"
#include "app/window_controls.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "paramfile/parameter_files.h"
#include "platform/operator.h"
#include "records/lot_dialog.h"
#include "records/lot_records.h"

#include <optional>
#include <string>

namespace tavrinel {

// File > Open and the recent-file items: the password gate, the lot gate,
// the load, and the refresh of everything the window shows about the file.
class OpenCommands {
public:
    struct Parts {
        const StartupConfig& config;
        StationState& run;
        MainWindowState& window;
        BoxIdentity& box;
        ParameterFileState& files;
        ParameterFiles& parameterFiles;
        OperatorPassword& password;
        LotDataDialog& lotDialog;
        LotRecords& lotRecords;
        FileChooser& fileChooser;
        ConnectionMonitor& monitor;
        WindowControls& controls;
        RecentFiles& recentFiles;
        Operator& person;
    };

    explicit OpenCommands(const Parts& parts);

    // mnuFileOpen (also Ctrl+O and the toolbar's Open button).
    void FileOpen();
    // mnuFileMRU(index).
    void OpenRecentFile(int index);
    // Shows the current parameter file in lblPath and lblFile.
    void ShowCurrentFilePath();

    // The open dialog's filter for a box type code; "" keeps the last one.
    static std::string FilterForBoxType(BoxType typeCode);
    // Takes the box to be a FenraS-FenraB box without asking it.
    static void AssumeFenraSFenraB(BoxIdentity& box);

private:
    // path: the recent file to open; nothing: ask with the open dialog.
    void Open(const std::optional<std::string>& path);
    // The beep, and the message of a file that does not exist or is damaged.
    void ReportLoadFailure(LoadResult why, const std::string& path);

    Parts m_parts;
};

} // namespace tavrinel
