/*
 * Keeps a per-thread pointer to the innermost scope's flag; each scope restores the outer one, so
 * scopes must end in reverse order.
 */
#include "image/Stop.h"

namespace image {

namespace {
thread_local const std::atomic<bool>* tFlag = nullptr;
} // namespace

StopScope::StopScope(const std::atomic<bool>& flag) : mpOuter(tFlag) { tFlag = &flag; }

StopScope::~StopScope() { tFlag = mpOuter; }

bool StopAsked()
{
    const std::atomic<bool>* flag = tFlag;
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

} // namespace image
