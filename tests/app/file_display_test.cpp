/*
 * Tests ApplyCompatibility, which applies a file's compatibility verdict to a StationState, and
 * how PresentMainWindow then shows the Program and Verify buttons and the warning. Each row starts
 * from known button values and a raised not-compatible flag. It applies one verdict, checks that
 * the return value equals the verdict's compatible field, and then checks the presented window.
 */
#include "app/connection_monitor.h"
#include "app/presenter/window_presenter.h"
#include "tests/support/case_name.h"

#include <optional>

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

// Buttons before the check, so that "untouched" can be seen.
constexpr bool kProgramBefore = true;
// Program starts on and Verify starts off, so leaving both untouched looks different from setting
// both either way.
constexpr bool kVerifyBefore = false;

struct CompatibilityCase {
    const char* name;
    Compatibility verdict;
    bool controllerKnown;
    bool ticked;
    // A value means both buttons end in that state, while no value means each keeps its starting
    // value.
    std::optional<bool> buttons; // nothing: untouched
    bool warning;
};

class ShowFileCompatibility : public ::testing::TestWithParam<CompatibilityCase> {};

TEST_P(ShowFileCompatibility, SetsIndicatorAndButtons) {
    const CompatibilityCase& c = GetParam();
    StationState state;
    state.checkCompatibility = c.ticked;
    // 30 stands for any known controller sub version, and kNoController marks that none is known.
    state.box.controller.sub = c.controllerKnown ? 30 : kNoController;
    state.runsAllowed = {kProgramBefore, kVerifyBefore};
    // Starts raised so that rows expecting no warning prove the verdict cleared it.
    state.fileNotCompatible = true;

    EXPECT_EQ(ApplyCompatibility(c.verdict, state), c.verdict.compatible);
    const MainWindowState window = PresentMainWindow(StartupConfig{}, state);
    EXPECT_EQ(window.program.enabled, c.buttons.value_or(kProgramBefore));
    EXPECT_EQ(window.verify.enabled, c.buttons.value_or(kVerifyBefore));
    EXPECT_EQ(window.versionCompatibility.visible, c.warning);
    if (c.warning) {
        EXPECT_EQ(window.versionCompatibility.text, "This file is not compatible!");
        EXPECT_EQ(window.versionCompatibility.color, colors::kNotConnected);
    }
}

constexpr Compatibility kCompatible{true, true};
constexpr Compatibility kNotCompatible{true, false};
constexpr Compatibility kNoRequirement{false, true};

// With a known controller, the buttons are enabled when the file is compatible or the box is
// unticked. With no controller known, they are disabled. A verdict with no requirement leaves them
// untouched. The warning appears only for a not-compatible verdict, whether or not the box is
// ticked.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ShowFileCompatibility,
    ::testing::Values(
        CompatibilityCase{"compatible", kCompatible, true, true, true, false},
        CompatibilityCase{"not compatible", kNotCompatible, true, true, false, true},
        // Unticked, the buttons stay usable but the warning remains.
        CompatibilityCase{"not ticked and not compatible", kNotCompatible, true, false, true, true},
        CompatibilityCase{"not ticked and compatible", kCompatible, true, false, true, false},
        CompatibilityCase{"no controller", kCompatible, false, true, false, false},
        CompatibilityCase{"no controller not ticked", kCompatible, false, false, false, false},
        CompatibilityCase{"no requirement", kNoRequirement, true, true, std::nullopt, false},
        CompatibilityCase{"no requirement and no controller", kNoRequirement, false, true,
                          std::nullopt, false}),
    testing::kCaseNameOfRow);

} // namespace
} // namespace tavrinel
