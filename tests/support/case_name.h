#pragma once

#include <cctype>
#include <string>

namespace tavrinel::testing {

// A readable case name for a row of a parameterised test: every character
// that GoogleTest does not allow in a name becomes "_".
inline std::string CaseName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: names each row by its `name` member.
inline constexpr auto kCaseNameOfRow = [](const auto& info) { return CaseName(info.param.name); };

} // namespace tavrinel::testing
