#pragma once
// Change notification for the folders PathIndex has read, so that a lookup knows at once when a
// folder's names changed (by this process or any other) without reading the folder again.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace os {

class FolderWatcher {
public:
    // A disabled watcher (or one the system refuses) watches nothing; its owner then checks
    // folders itself.
    explicit FolderWatcher(bool enabled);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool IsActive() const { return mFd >= 0; }

    // A watch identifier, or -1 when this folder cannot be watched (limit reached, no watcher).
    // One folder reached by two paths shares one identifier.
    int Add(const std::string& hostFolder);
    // The same for the folder open as fd: the watch is on that folder, whatever its name now leads to.
    int AddOpened(int fd);
    void Remove(int watch);

    enum Kind : uint8_t {
        NamesChanged,  // a name was added to or taken from the folder
        FolderGone,    // the folder itself was deleted, moved or unmounted; its watch is over
        Overflow,      // changes were lost: everything watched may be out of date
    };
    // Hands every change that has arrived to onChange, without waiting; name is the entry that
    // changed, when the system says.
    void Drain(const std::function<void(int watch, Kind kind, std::string_view name, bool isFolder)>& onChange);

private:
    int mFd = -1;
};

}  // namespace os
