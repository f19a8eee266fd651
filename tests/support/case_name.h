#pragma once

#include <cctype>
#include <string>
#include <utility>

namespace tavrinel::testing {

// Every row of a parameterised test carries a name a person can type: ctest
// lists it as Suite/Test.Case/<name> in every build, so `ctest -R FenraK`
// selects the same rows in build/ and build-asan/. Discovery takes names only
// (gtest_discover_tests NO_PRETTY_VALUES), never the bytes of a row.

// A readable case name: every character that GoogleTest does not allow in a
// name becomes "_".
inline std::string CaseName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: names each row by its `name` member.
inline constexpr auto kCaseNameOfRow = [](const auto& info) { return CaseName(info.param.name); };

// For INSTANTIATE_TEST_SUITE_P over rows without a `name` member (plain
// numbers, enums): names each row by what `nameOf(row)` says.
template <typename NameOf>
auto CaseNamedBy(NameOf nameOf) {
    return [nameOf = std::move(nameOf)](const auto& info) {
        return CaseName(std::string(nameOf(info.param)));
    };
}

} // namespace tavrinel::testing
