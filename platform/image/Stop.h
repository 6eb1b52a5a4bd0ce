#pragma once
// Long work of this layer (decoding a picture, scaling it, making its levels, compressing it)
// looks now and then at a flag that whoever runs it on that thread may raise from elsewhere, and
// once it is up stops early: what it leaves is unfinished and meant only to be thrown away. A
// thread that converts pictures beside the frame can so be told to let one go in a moment rather
// than after seconds. Without a scope nothing ever stops.

#include <atomic>

namespace image {

class StopScope {
public:
    // The flag is read, never written, and must outlive the scope.
    explicit StopScope(const std::atomic<bool>& flag);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* mpOuter;
};

// Whether the flag of this thread's innermost scope is up.
bool StopAsked();

} // namespace image
