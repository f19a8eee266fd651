#pragma once

#include "app/state/view.h"
#include "app/state/window_state.h"
#include "link/box_identity.h"
#include "link/serial_link.h"
#include "paramfile/parameter_image.h"
#include "platform/operator.h"
#include "programming/transfer_progress.h"
#include "programming/verify_error_log.h"

#include <string>

namespace tavrinel {

// Reads every data record of a parameter file back from the box and compares
// it, under the exclusion tables of the box family and firmware. When it
// gives up it leaves one entry in the verify error log.
class Verification {
public:
    struct Parts {
        SerialLink& link;
        BoxIdentity& box; // the answer code follows the file's magic
        MainWindowState& window;
        View& view;
        Operator& person;
        const ParameterFileState& files;
        TransferProgress& progress;
        std::string logPath = kVerifyErrorLogName;
    };

    explicit Verification(const Parts& parts);

    // True when every record was read back and every compared byte matched.
    bool VerifyParameterFile(const std::string& path);
    // Sends the read request for k = 1..3 bytes at `address`, waits 40 ms and
    // moves the bar on by k steps. The answer is left in the input. False
    // when the port could not send it.
    bool SendReadRequest(int k, int address);

private:
    enum class Attempt { Succeeded, Failed, GiveUp };
    struct Record {
        int address = 0;
        int type = 0;
        std::array<std::uint8_t, 3> data{};
        bool compare = true;
    };
    Attempt ReadBackOnce(const Record& record, Reply& answer);
    // StepBackProgressOnError with the steps every failed attempt costs.
    bool CountFailure();
    void SetAnswerCodeFromMagic(bool kemtrax);

    Parts m_parts;
};

} // namespace tavrinel
