/*
 * A View whose refresh() only counts its calls.
 */
#pragma once

#include "app/presenter/view.h"

namespace tavrinel::testing {

class CountingView : public View {
public:
    void refresh() override { ++refreshes; }

    int refreshes = 0;
};

} // namespace tavrinel::testing
