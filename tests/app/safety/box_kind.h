#pragma once

#include "sim/box_model.h"

#include <array>
#include <string>

namespace tavrinel::testing::safety {

// The five kinds of box a station meets: the four families, and
// FenraS-FenraB on its "Rev 42" firmware, which has its own address rules.
enum class BoxKind { TmsTmb, FenraSFenraB, FenraK, FenraSPOlvin, FenraSRev42 };

inline constexpr std::array<BoxKind, 5> kAllKinds{BoxKind::TmsTmb, BoxKind::FenraSFenraB,
                                                  BoxKind::FenraK, BoxKind::FenraSPOlvin,
                                                  BoxKind::FenraSRev42};

struct KindFacts {
    const char* name;
    BoxType family;
    sim::FirmwareVersion controller;
    const char* extension;
    const char* magic;
};

inline KindFacts FactsOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::TmsTmb:
        return {"TMS-TMB", BoxType::TmsTmb, {1, 40, 1}, ".hxq", "Kemtrax-File"};
    case BoxKind::FenraSFenraB:
        return {"FenraS-FenraB", BoxType::FenraSFenraB, {4, 30, 1}, ".rvd", "Plowmer-File"};
    case BoxKind::FenraK:
        return {"FenraK", BoxType::FenraK, {2, 31, 1}, ".kpt", "Plowmer-File"};
    case BoxKind::FenraSPOlvin:
        return {"FenraSP-Olvin", BoxType::FenraSPOlvin, {3, 25, 1}, ".wzo", "Plowmer-File"};
    case BoxKind::FenraSRev42:
        return {"FenraS-FenraB Rev 42", BoxType::FenraSFenraB, {3, 42, 1}, ".rvd", "Plowmer-File"};
    }
    return FactsOf(BoxKind::FenraSFenraB);
}

inline bool IsFenra(BoxKind kind) {
    return kind != BoxKind::TmsTmb;
}
inline bool IsRev42(BoxKind kind) {
    return kind == BoxKind::FenraSRev42;
}

// Where the box keeps the two markers that make its next restart an erase.
struct ResetMarkers {
    int first;  // armed at 0x00
    int second; // armed at 0xFF
};
inline ResetMarkers MarkersOf(BoxKind kind) {
    return IsRev42(kind) ? ResetMarkers{1406, 1408} : ResetMarkers{62, 64};
}

// The area history clearing fills with 0xFF.
inline constexpr int kHistorySize = 60;
inline int HistoryFirst(BoxKind kind) {
    return IsRev42(kind) ? 1972 : 1988;
}

} // namespace tavrinel::testing::safety
