/*
 * Keeps one process-wide list of what was made between a start and a stop, guarded by one mutex
 * because several threads may add to it.
 */
#include "os/CreationLog.h"

#include <atomic>
#include <mutex>

namespace os {

namespace {

std::atomic<bool> gLogging{false};
std::mutex gMutex;
std::vector<Created> gCreated;

}  // namespace

void StartCreationLog()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    gCreated.clear();
    gLogging = true;
}

std::vector<Created> StopCreationLog()
{
    const std::lock_guard<std::mutex> lock(gMutex);
    gLogging = false;
    std::vector<Created> created;
    created.swap(gCreated);
    return created;
}

void NoteCreated(const std::string& hostPath, bool folder)
{
    if (!gLogging)
        return;
    const std::lock_guard<std::mutex> lock(gMutex);
    // Asked again under the lock, since a stop may have come after the first look.
    if (gLogging)
        gCreated.push_back({hostPath, folder});
}

}  // namespace os
