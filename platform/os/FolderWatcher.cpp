/*
 * Keeps one non-blocking inotify descriptor, on which folders are watched and from which Drain
 * reads what the kernel has queued. Without it, adding gives -1 and the other calls do nothing.
 */
#include "os/FolderWatcher.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace os {

FolderWatcher::FolderWatcher(bool enabled)
{
    if (enabled)
        mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatcher::~FolderWatcher()
{
    if (mFd >= 0)
        close(mFd);
}

int FolderWatcher::Add(const std::string& hostFolder)
{
    if (mFd < 0)
        return -1;
    // Asks for changes of names, not writes to files; a link at the path is refused.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                          IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    return inotify_add_watch(mFd, hostFolder.c_str(), mask);
}

int FolderWatcher::AddOpened(int fd)
{
    if (mFd < 0 || fd < 0)
        return -1;
    // The descriptor's own entry leads to the open folder itself, never by the folder's name.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // IN_DONT_FOLLOW is left out because the /proc entry is itself a link that must be followed.
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    return inotify_add_watch(mFd, self.c_str(), mask);
}

void FolderWatcher::Remove(int watch)
{
    // The kernel answers a removal with IN_IGNORED, so a later Drain still reports FolderGone for
    // this identifier.
    if (mFd >= 0 && watch >= 0)
        inotify_rm_watch(mFd, watch);
}

void FolderWatcher::Drain(
    const std::function<void(int watch, Kind kind, std::string_view name, bool isFolder)>& onChange)
{
    if (mFd < 0)
        return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        ssize_t got = read(mFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        size_t at = 0;
        while (at + sizeof(inotify_event) <= size_t(got)) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the zeros that pad the name: a.txt with len 16 moves on by 32 bytes, yet
            // name has 5 characters. It points into buffer, so it is valid only during onChange.
            at += sizeof(inotify_event) + event->len;
            std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
            bool isFolder = (event->mask & IN_ISDIR) != 0;
            // A deleted folder gives IN_DELETE_SELF and then IN_IGNORED, so FolderGone can come
            // twice for one watch.
            if (event->mask & IN_Q_OVERFLOW)
                onChange(-1, Overflow, {}, false);
            else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                onChange(event->wd, FolderGone, {}, true);
            else
                onChange(event->wd, NamesChanged, name, isFolder);
        }
    }
}

}  // namespace os
