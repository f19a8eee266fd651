/*
 * Fixture that gives each test fresh file state, login, box identity, virtual clock and temporary
 * directory, with a ParameterFiles working over them. Tests change those members directly and then
 * call files.
 */
#pragma once

#include "domain/box_identity.h"
#include "paramfile/parameter_files.h"
#include "paramfile/parameter_image.h"
#include "tests/support/parameter_file_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

namespace tavrinel::testing {

// The station's file state, a temporary directory for files and the
// operations over them.
class ParameterFilesTest : public ::testing::Test {
protected:
    BoxIdentity fenraSBox() const {
        BoxIdentity box;
        box.typeCode = BoxType::FenraSFenraB;
        box.family = BoxFamily::Fenra;
        box.controller = {3, 42, 0};
        return box;
    }

    ParameterFileState state;
    std::string currentFile = "Noname";
    std::string loginName;
    BoxIdentity box;
    VirtualClock clock;
    TempDir dir;
    // Declared last, so every member passed to it is constructed first.
    ParameterFiles files{state, currentFile, loginName, box, clock};
};

} // namespace tavrinel::testing
