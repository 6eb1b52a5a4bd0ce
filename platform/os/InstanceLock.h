#pragma once
// Keeps a second copy of a program from running: a lock file named after the executable in the
// user's runtime folder, held with an advisory lock for as long as the holder lives. The system
// drops the lock when the holder ends, however it ends, so a crash leaves nothing to clean up.

#include "os/OsError.h"

#include <string>
#include <string_view>

namespace os {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // name is one file name (the executable's, with its extension); Locked while another holder
    // lives. The lock file is "<name>.lock" in the runtime folder, which is held for it. In
    // AcquireIn the folder must be held already; whatever else lies at the lock's name is replaced
    // by the lock.
    OsError Acquire(std::string_view name);
    OsError AcquireIn(const std::string& hostFolder, std::string_view name);
    void Release();
    bool IsHeld() const { return mFd >= 0; }

private:
    int mFd = -1;
};

}  // namespace os
