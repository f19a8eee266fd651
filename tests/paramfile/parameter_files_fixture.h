#pragma once

#include "app/run_state.h"
#include "app/presenter/window_state.h"
#include "domain/box_identity.h"
#include "paramfile/parameter_files.h"
#include "paramfile/parameter_image.h"
#include "tests/support/parameter_file_builder.h"
#include "tests/support/recording_operator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {

// The shared state the main window keeps, a temporary directory for files and
// the operations over them.
class ParameterFilesTest : public ::testing::Test {
protected:
    BoxIdentity FenraSBox() const {
        BoxIdentity box;
        box.typeCode = boxtype::kFenraSFenraB;
        box.familyFlag = 1;
        box.controller = {3, 42, 0};
        return box;
    }

    ParameterFileState state;
    RunState run;
    MainWindowState window;
    BoxIdentity box;
    RecordingOperator person;
    VirtualClock clock;
    TempDir dir;
    ParameterFiles files{state, run, window, box, person, clock};
};

} // namespace tavrinel::testing
