#pragma once

#include "app/state/view.h"

namespace tavrinel::testing {

class CountingView : public View {
public:
    void refresh() override { ++refreshes; }
    void processEvents() override { ++eventPumps; }

    int refreshes = 0;
    int eventPumps = 0;
};

} // namespace tavrinel::testing
