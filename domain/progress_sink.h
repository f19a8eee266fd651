#pragma once

namespace tavrinel {

// Where a long operation (a transfer, a verification, the history clearing)
// reports how far it is. The window behind it draws on its own thread, so
// none of these calls waits on the operator.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    // The bar of the running step, in whole percent (0..100).
    virtual void progressed(int percent) = 0;
    // A point inside a long operation where the window is brought up to date.
    virtual void catchUp() = 0;
};

} // namespace tavrinel
