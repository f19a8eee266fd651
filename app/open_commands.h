#pragma once

#include "access/operator_password.h"
#include "app/connection_monitor.h"
#include "app/desktop.h"
#include "app/station_state.h"
#include "config/startup_config.h"
#include "domain/box_identity.h"
#include "paramfile/parameter_files.h"
#include "platform/operator.h"
#include "records/lot_dialog.h"

#include <optional>
#include <string>

namespace tavrinel {

// File > Open and the recent-file items: the password gate, the lot gate,
// the load, and what the station then knows about the file.
class OpenCommands {
public:
    struct Parts {
        const StartupConfig& config;
        StationState& state;
        ParameterFiles& parameterFiles;
        OperatorPassword& password;
        LotDataDialog& lotDialog;
        FileChooser& fileChooser;
        ConnectionMonitor& monitor;
        Operator& person;
    };

    explicit OpenCommands(const Parts& parts);

    // File > Open (also Ctrl+O and the toolbar's Open button).
    void fileOpen();
    // The recent-file item `index` of the File menu.
    void openRecentFile(int index);
    // A file opened elsewhere (by a gang, once for all its lines), taken as
    // if it had been opened here: these bytes and these checksums.
    void useOpenedFile(const std::string& path, const FileSnapshot& snapshot,
                       const ImageChecksums& checksums);

    // The open dialog's filter for a box type code; "" keeps the last one.
    static std::string filterForBoxType(BoxType typeCode);
    // Takes the box to be a FenraS-FenraB box without asking it.
    static void assumeFenraSFenraB(BoxIdentity& box);

private:
    // path: the recent file to open; nothing: ask with the open dialog.
    void open(const std::optional<std::string>& path);
    // The beep, and the message of a file that does not exist or is damaged.
    void reportLoadFailure(LoadResult why, const std::string& path);

    Parts m_parts;
};

} // namespace tavrinel
