/*
 * Moves the current parameter file to the front of the station's recent-file list, shifting the
 * entries above its old place down one.
 */
#include "app/recent_files.h"

namespace tavrinel {

void AddToRecentFiles(StationState& state) {
    const std::string current = state.currentParameterFile;
    if (current == kNoFileName)
        return;
    auto& places = state.recentFiles;
    std::size_t from = places.size() - 1; // not found: the last place is dropped
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i] == current) { // exact, case-sensitive
            from = i;
            break;
        }
    }
    // For {A,B,C,D} with C current, from is 2 and the result is {C,A,B,D}. A new E drops D, giving
    // {E,A,B,C}.
    for (std::size_t j = from; j >= 1; --j)
        places[j] = places[j - 1];
    places[0] = current;
}

} // namespace tavrinel
