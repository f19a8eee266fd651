#pragma once

#include "domain/box_identity.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tavrinel {

// One kind of box the tool knows: the answer code that starts every reply
// it sends, and the name the window shows for it. This table is the one
// place of the answer codes: the link, the verification and the box
// simulator all look them up here.
struct KnownBox {
    BoxType type;
    std::uint8_t answerCode;
    std::string_view name;
    BoxFamily family;
};

inline constexpr std::array<KnownBox, 4> kKnownBoxes{{
    {BoxType::TmsTmb, 0xAA, "TMS-TMB", BoxFamily::Tms},
    {BoxType::FenraSFenraB, 0xC3, "FenraS-FenraB", BoxFamily::Fenra},
    {BoxType::FenraK, 0xE9, "FenraK", BoxFamily::Fenra},
    {BoxType::FenraSPOlvin, 0xE4, "FenraSP-Olvin", BoxFamily::Fenra},
}};

// The box whose replies start with `answerCode`; nullptr for none.
[[nodiscard]] constexpr const KnownBox* FindKnownBox(std::uint8_t answerCode) {
    for (const KnownBox& known : kKnownBoxes)
        if (known.answerCode == answerCode)
            return &known;
    return nullptr;
}

// The table's entry of a type; nullptr for BoxType::None.
[[nodiscard]] constexpr const KnownBox* FindKnownBox(BoxType type) {
    for (const KnownBox& known : kKnownBoxes)
        if (known.type == type)
            return &known;
    return nullptr;
}

// The first byte of every reply of a box of this type; 0 for BoxType::None.
// (A loop of its own: with the undefined-behaviour sanitizer, g++ does not
// take a pointer into the table as a constant expression.)
[[nodiscard]] constexpr std::uint8_t AnswerCodeOf(BoxType type) {
    for (const KnownBox& known : kKnownBoxes)
        if (known.type == type)
            return known.answerCode;
    return 0;
}

} // namespace tavrinel
