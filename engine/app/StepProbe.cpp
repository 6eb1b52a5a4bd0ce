/*
 * Hands each reported step name to one shared observer, built empty on first use; while it is
 * empty, a report does nothing.
 */
#include "app/StepProbe.h"

#include <utility>

namespace {
StepProbe::Observer& TheObserver()
{
    static StepProbe::Observer observer;
    return observer;
}
}  // namespace

void StepProbe::SetForTest(Observer observer) { TheObserver() = std::move(observer); }

void StepProbe::Report(const char* step)
{
    if (const Observer& observer = TheObserver())
        observer(step);
}
