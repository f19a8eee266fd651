#pragma once

#include "domain/progress_sink.h"

#include <vector>

namespace tavrinel::testing {

// Keeps every percentage a long operation reported, in order.
class RecordingProgress : public ProgressSink {
public:
    void progressed(int percent) override { percents.push_back(percent); }
    void catchUp() override { ++catchUps; }

    std::vector<int> percents;
    int catchUps = 0;
};

} // namespace tavrinel::testing
