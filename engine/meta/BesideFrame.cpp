/*
 * Keeps a per-thread scope depth and the first refusal noted under it until taken.
 */
#include "meta/BesideFrame.h"

namespace BesideFrame {

namespace {
// A count, so ending an inner scope leaves the outer one active.
thread_local int tDepth = 0;
thread_local const char* tFirstRefused = nullptr;
} // namespace

Scope::Scope() { ++tDepth; }
Scope::~Scope() { --tDepth; }

bool IsActive() { return tDepth > 0; }

bool Refuse(const char* what)
{
    if (tDepth == 0)
        return false;
    if (tFirstRefused == nullptr)
        tFirstRefused = what;
    return true;
}

const char* TakeFirstRefused()
{
    const char* first = tFirstRefused;
    tFirstRefused = nullptr;
    return first;
}

} // namespace BesideFrame
