#include "os/PathIndex.h"

#include "os/CaseFold.h"

#include "os/EnginePath.h"
#include "os/HeldFolder.h"
#include "os/FileOps.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

enum class EntryType : uint8_t { File, Folder, Link, Other };

EntryType TypeFromDirent(unsigned char type)
{
    switch (type) {
    case DT_REG: return EntryType::File;
    case DT_DIR: return EntryType::Folder;
    case DT_LNK: return EntryType::Link;
    default: return EntryType::Other;
    }
}

EntryType TypeFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::File;
    if (S_ISDIR(mode))
        return EntryType::Folder;
    if (S_ISLNK(mode))
        return EntryType::Link;
    return EntryType::Other;
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::string JoinHost(const std::string& folder, std::string_view name)
{
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out = folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}


// The next name between separators from start on, passing over empty and "." names; false once
// the path is used up.
bool NextPart(std::string_view path, size_t& start, std::string_view& part)
{
    while (start < path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        part = path.substr(start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".")
            return true;
    }
    return false;
}

}  // namespace

struct PathIndex::Entry {
    std::string realName;
    EntryType type;
    bool collides = false;  // other names in the folder lower-case to the same key
};

struct PathIndex::Node {
    std::string host;  // real host path, no trailing separator ("/" for the root)
    Node* parent = nullptr;
    bool viaLink = false;  // reached through a symbolic link in its parent
    bool scanned = false;
    bool stale = false;
    bool racy = false;  // read within the folder time's resolution: a miss may still be out of date
    int watch = -1;
    OsError readError = OsError::Ok;  // why the folder could not be read, reported for its misses
    timespec mtime{};
    std::unordered_map<std::string, Entry, StringHash, std::equal_to<>> entries;
    std::vector<Entry> collisions;  // the further names of colliding keys
    std::unordered_map<std::string, std::unique_ptr<Node>, StringHash, std::equal_to<>> children;
};

PathIndex::PathIndex(bool watchChanges) : mWatcher(watchChanges), mRoot(std::make_unique<Node>())
{
    mRoot->host.assign(1, '/');
}

PathIndex::~PathIndex() { ForgetWatches(mRoot.get()); }

PathIndex& GetPathIndex()
{
    static PathIndex index;
    return index;
}

bool NormalizePath(std::string_view path, std::string& out)
{
    if (HasDriveLetter(path))
        return false;
    for (unsigned char c : path)
        if (c < 0x20)
            return false;
    out.clear();
    if (path.empty() || !IsSeparator(path[0])) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        out = cwd;
    }
    std::string_view part;
    for (size_t start = 0; NextPart(path, start, part);) {
        if (part == "..") {
            size_t cut = out.find_last_of('/');
            out.resize(cut == std::string::npos ? 0 : cut);
            continue;
        }
        if (out.empty() || out.back() != '/')
            out += '/';
        out += part;
    }
    if (out.empty())
        out.assign(1, '/');
    return true;
}

void PathIndex::ForgetFolders()
{
    mFolderCache.clear();
}

void PathIndex::ForgetWatches(Node* node)
{
    for (auto& [key, child] : node->children)
        ForgetWatches(child.get());
    if (node->watch < 0)
        return;
    auto it = mByWatch.find(node->watch);
    if (it != mByWatch.end()) {
        std::erase(it->second, node);
        if (it->second.empty()) {
            mWatcher.Remove(node->watch);
            mByWatch.erase(it);
        }
    }
    node->watch = -1;
}

void PathIndex::DropNode(Node* node)
{
    ForgetFolders();
    ForgetWatches(node);
    if (!node->parent) {  // the root stays; it is only read again
        node->children.clear();
        node->scanned = false;
        return;
    }
    Node* parent = node->parent;
    parent->stale = true;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
        if (it->second.get() == node) {
            parent->children.erase(it);
            return;
        }
    }
}

void PathIndex::DrainChanges()
{
    mWatcher.Drain([this](int watch, FolderWatcher::Kind kind, std::string_view, bool) {
        if (kind == FolderWatcher::Overflow) {
            ForgetWatches(mRoot.get());
            mRoot->children.clear();
            mRoot->scanned = false;
            ForgetFolders();
            return;
        }
        auto it = mByWatch.find(watch);
        if (it == mByWatch.end())
            return;
        if (kind == FolderWatcher::FolderGone) {
            // Dropping a node forgets its watch and its sub-folders' (one folder reached through a
            // link may be listed twice), so look the list up afresh each time.
            while ((it = mByWatch.find(watch)) != mByWatch.end() && !it->second.empty())
                DropNode(it->second.front());
            return;
        }
        // The folder's own removal is reported on its own watch; here it is only read again.
        for (Node* node : it->second)
            node->stale = true;
    });
}

void PathIndex::Scan(Node* node)
{
    ++mScans;
    // Below a held folder its names are read from the descriptor held, as writes reach them.
    const int fd = OpenFolderForReading(node->host);
    const int openError = errno;
    if (node->watch < 0 && mWatcher.IsActive()) {
        // Watch before reading, so a change during the read is not lost. A held folder and those
        // below it are watched as opened, so the watch is on the folder read, whatever another
        // program has put at its name.
        const bool held = IsFolderHeld(node->host) || IsBelowHeldFolder(node->host);
        node->watch = held ? (fd >= 0 ? mWatcher.AddOpened(fd) : -1) : mWatcher.Add(node->host);
        if (node->watch >= 0)
            mByWatch[node->watch].push_back(node);
    }
    node->entries.clear();
    node->collisions.clear();
    node->scanned = true;
    node->stale = false;

    errno = openError;
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    node->readError = dir ? OsError::Ok : OsErrorFromErrno(errno);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return;
    }
    struct stat folderStat {};
    if (fstat(dirfd(dir), &folderStat) == 0) {
        node->mtime = folderStat.st_mtim;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        node->racy = now.tv_sec - node->mtime.tv_sec < 2;
    }
    while (dirent* item = readdir(dir)) {
        std::string_view name(item->d_name);
        if (name == "." || name == "..")
            continue;
        EntryType type = TypeFromDirent(item->d_type);
        if (item->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (fstatat(dirfd(dir), item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = TypeFromMode(st.st_mode);
        }
        std::string key = FoldCase(name);
        auto [it, added] = node->entries.try_emplace(std::move(key), Entry{std::string(name), type});
        if (!added) {
            // Keep the byte-wise smallest name first, so the choice does not depend on read order.
            Entry other{std::string(name), type, true};
            it->second.collides = true;
            if (other.realName < it->second.realName)
                std::swap(other.realName, it->second.realName), std::swap(other.type, it->second.type);
            node->collisions.push_back(std::move(other));
        }
    }
    closedir(dir);

    // Child folders whose names went away, and every link (its target may have changed), are
    // read afresh when next used.
    bool dropped = false;
    for (auto it = node->children.begin(); it != node->children.end();) {
        auto entry = node->entries.find(it->first);
        bool keep = entry != node->entries.end() && entry->second.type == EntryType::Folder &&
                    !it->second->viaLink;
        if (keep) {
            ++it;
        } else {
            ForgetWatches(it->second.get());
            it = node->children.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        ForgetFolders();
}

bool PathIndex::MayBeOutdated(Node* node)
{
    if (node->watch >= 0)
        return false;  // the watcher reports every change
    struct stat st {};
    if (LookAtName(node->host, st, true) != 0)
        return true;
    return node->racy || st.st_mtim.tv_sec != node->mtime.tv_sec ||
           st.st_mtim.tv_nsec != node->mtime.tv_nsec;
}

const PathIndex::Entry* PathIndex::FindEntry(Node* node, std::string_view name, bool preferExact)
{
    if (!node->scanned || node->stale)
        Scan(node);
    mKey.assign(name);
    FoldCaseInPlace(mKey);
    auto it = node->entries.find(mKey);
    if (it == node->entries.end() && MayBeOutdated(node)) {
        Scan(node);
        it = node->entries.find(mKey);
    }
    if (it == node->entries.end())
        return nullptr;
    if (preferExact && it->second.collides && it->second.realName != name) {
        for (const Entry& other : node->collisions)
            if (other.realName == name)
                return &other;
    }
    return &it->second;
}

PathIndex::Node* PathIndex::ChildFolder(Node* node, std::string_view name, OsError& error)
{
    mKey.assign(name);
    FoldCaseInPlace(mKey);
    // A known sub-folder stays valid while it exists: its own removal is reported on its own
    // watch, so the parent need not be read again to pass through it.
    if (auto known = node->children.find(mKey); known != node->children.end())
        return known->second.get();
    const Entry* entry = FindEntry(node, name, false);
    if (!entry) {
        error = node->readError == OsError::Ok ? OsError::NotFound : node->readError;
        // A folder one may enter but not list still leads on by a name written as it is.
        return node->readError == OsError::Ok ? nullptr : ExactChild(node, name);
    }
    auto known = node->children.find(mKey);  // mKey still holds the lower-cased name
    if (known != node->children.end())
        return known->second.get();
    std::string host = JoinHost(node->host, entry->realName);
    bool viaLink = entry->type == EntryType::Link;
    if (entry->type != EntryType::Folder) {
        struct stat st {};
        if (!viaLink || LookAtName(host, st, true) != 0 || !S_ISDIR(st.st_mode)) {
            error = viaLink ? OsError::NotFound : OsError::NotAFolder;
            return nullptr;
        }
    }
    auto child = std::make_unique<Node>();
    child->host = std::move(host);
    child->parent = node;
    child->viaLink = viaLink;
    Node* result = child.get();
    node->children.emplace(mKey, std::move(child));
    return result;
}

PathIndex::Node* PathIndex::TrustedChild(Node* node, std::string_view name, OsError& error)
{
    mKey.assign(name);
    FoldCaseInPlace(mKey);
    if (auto known = node->children.find(mKey); known != node->children.end())
        return known->second.get();
    if (Node* held = HeldChild(node, name))
        return held;
    // The folders of a trusted path are taken by their names as written first: those above a game
    // need only be passable, not listable (a parent of mode 0711). Only a name that is not there
    // as written is looked for without regard to case, which reads the folder.
    if (Node* exact = ExactChild(node, name))
        return exact;
    return ChildFolder(node, name, error);
}

PathIndex::Node* PathIndex::HeldChild(Node* node, std::string_view name)
{
    // A held folder, and each folder on the way to it, is the one held: it is reached from the held
    // descriptor, so nothing is asked of the names, which another program may have exchanged for
    // links meanwhile.
    std::string host = JoinHost(node->host, name);
    if (!LeadsToHeldFolder(host))
        return nullptr;
    std::string key(name);
    FoldCaseInPlace(key);
    auto child = std::make_unique<Node>();
    child->host = std::move(host);
    child->parent = node;
    Node* result = child.get();
    node->children.emplace(std::move(key), std::move(child));
    return result;
}

PathIndex::Node* PathIndex::ExactChild(Node* node, std::string_view name)
{
    std::string host = JoinHost(node->host, name);
    struct stat st {};
    struct stat target {};
    if (LookAtName(host, st, false) != 0 ||
        !(S_ISDIR(st.st_mode) || (S_ISLNK(st.st_mode) && LookAtName(host, target, true) == 0 && S_ISDIR(target.st_mode))))
        return nullptr;
    std::string key(name);
    FoldCaseInPlace(key);
    auto child = std::make_unique<Node>();
    child->host = std::move(host);
    child->parent = node;
    child->viaLink = S_ISLNK(st.st_mode);
    Node* result = child.get();
    node->children.emplace(std::move(key), std::move(child));
    return result;
}

PathIndex::Node* PathIndex::FolderNode(const std::string& normalized, OsError& error)
{
    mKey.assign(normalized);
    FoldCaseInPlace(mKey);
    auto cached = mFolderCache.find(mKey);
    if (cached != mFolderCache.end())
        return cached->second;
    std::string cacheKey = mKey;

    Node* node = mRoot.get();
    size_t start = 1;
    while (start < normalized.size()) {
        size_t end = normalized.find('/', start);
        if (end == std::string::npos)
            end = normalized.size();
        node = TrustedChild(node, std::string_view(normalized).substr(start, end - start), error);
        if (!node)
            return nullptr;
        start = end + 1;
    }
    if (mFolderCache.size() >= 4096)
        mFolderCache.clear();
    mFolderCache.emplace(std::move(cacheKey), node);
    return node;
}

OsError PathIndex::WalkIn(Node* folder, std::string_view name, Lookup lookup, bool contain,
                          std::string& hostOut)
{
    Node* node = folder;
    bool throughLink = false;
    bool namesFolder = IsSeparator(name.back());
    std::string_view last;
    std::string_view part;
    for (size_t start = 0; NextPart(name, start, part);) {
        if (part.size() > NAME_MAX)
            return Fail(OsError::BadName);
        if (!last.empty()) {
            OsError error = OsError::Ok;
            node = ChildFolder(node, last, error);
            if (!node)
                return Fail(error);
            throughLink |= node->viaLink;
        }
        last = part;
    }

    if (last.empty()) {
        hostOut = node->host;
    } else if (namesFolder) {
        OsError error = OsError::Ok;
        node = ChildFolder(node, last, error);
        if (!node)
            return Fail(error);
        throughLink |= node->viaLink;
        hostOut = node->host;
    } else if (const Entry* entry = FindEntry(node, last, true)) {
        throughLink |= entry->type == EntryType::Link;
        hostOut = JoinHost(node->host, entry->realName);
    } else if (node->readError != OsError::Ok) {
        // A folder we may enter but not list: a name written as it is still opens; any other
        // says why rather than "not found".
        struct stat st {};
        std::string exact = JoinHost(node->host, last);
        if (LookAtName(exact, st, false) != 0)
            return Fail(node->readError);
        throughLink |= S_ISLNK(st.st_mode);
        hostOut = std::move(exact);
    } else if (lookup == Lookup::ForCreate) {
        hostOut = JoinHost(node->host, last);
    } else {
        return Fail(OsError::NotFound);
    }

    if (throughLink && contain) {
        // Outside data writes only where it names: a link, even one that stays inside, would let it
        // replace a file under another name.
        if (lookup == Lookup::ForCreate)
            return Fail(OsError::ThroughLink);
        // A link below the folder: only its real target tells whether the name stays inside.
        OsError error = OsError::Ok;
        if (!IsWithinRealFolder(folder->host, hostOut, &error))
            return Fail(error == OsError::Ok ? OsError::IsALink : error);
    }
    return OsError::Ok;
}

OsError PathIndex::Resolve(std::string_view path, Lookup lookup, std::string& hostOut)
{
    std::lock_guard lock(mMutex);
    DrainChanges();
    if (!NormalizePath(path, mNormalized))
        return Fail(OsError::BadName);
    if (mNormalized == "/") {
        hostOut.assign(1, '/');
        return OsError::Ok;
    }
    size_t cut = mNormalized.find_last_of('/');
    std::string folder = cut == 0 ? std::string("/") : mNormalized.substr(0, cut);
    std::string name = mNormalized.substr(cut + 1);
    if (!path.empty() && IsSeparator(path.back()))
        name += '/';
    OsError error = OsError::Ok;
    Node* node = FolderNode(folder, error);
    if (!node)
        return Fail(error);
    // Links in a trusted path are the engine's own business: no containment check.
    return WalkIn(node, name, lookup, false, hostOut);
}

OsError PathIndex::ResolveIn(std::string_view folder, std::string_view name, Lookup lookup,
                             std::string& hostOut)
{
    OsError error = CheckContainedName(name);
    if (error != OsError::Ok)
        return Fail(error);
    std::lock_guard lock(mMutex);
    DrainChanges();
    if (!NormalizePath(folder, mNormalized))
        return Fail(OsError::BadName);
    std::string normalized = mNormalized;
    Node* node = FolderNode(normalized, error);
    if (!node)
        return Fail(error);
    return WalkIn(node, name, lookup, true, hostOut);
}

int PathIndex::FindInFolders(std::span<const std::string_view> folders, std::string_view name,
                             std::string* hostOut)
{
    if (const OsError refused = CheckContainedName(name); refused != OsError::Ok) {
        SetLastOsError(refused);
        return -1;
    }
    std::lock_guard lock(mMutex);
    DrainChanges();
    std::string host;
    // A name found only through a link that leads out of its folder is not found, and says why.
    OsError why = OsError::NotFound;
    for (size_t i = 0; i < folders.size(); ++i) {
        if (!NormalizePath(folders[i], mNormalized))
            continue;
        OsError error = OsError::Ok;
        Node* node = FolderNode(mNormalized, error);
        if (!node)
            continue;
        const OsError walked = WalkIn(node, name, Lookup::Existing, true, host);
        if (walked == OsError::Ok) {
            if (hostOut)
                *hostOut = std::move(host);
            return int(i);
        }
        if (walked == OsError::IsALink)
            why = walked;
    }
    SetLastOsError(why);
    return -1;
}

PathIndex::Node* PathIndex::FindNodeForHost(std::string_view hostPath)
{
    Node* node = mRoot.get();
    size_t start = 1;
    while (node && start < hostPath.size()) {
        size_t end = hostPath.find('/', start);
        if (end == std::string_view::npos)
            end = hostPath.size();
        std::string key = FoldCase(hostPath.substr(start, end - start));
        start = end + 1;
        if (key.empty())
            continue;
        auto it = node->children.find(key);
        node = it == node->children.end() ? nullptr : it->second.get();
    }
    return node;
}

void PathIndex::NoteChanged(std::string_view hostPath)
{
    std::lock_guard lock(mMutex);
    std::string_view folder = hostPath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    size_t cut = folder.find_last_of('/');
    folder = cut == std::string_view::npos || cut == 0 ? std::string_view("/") : folder.substr(0, cut);
    if (Node* node = FindNodeForHost(folder); node && node->watch < 0)
        node->stale = true;
    // The changed name may itself be a folder we know: read it afresh when next used.
    if (Node* node = FindNodeForHost(hostPath); node && node != mRoot.get() && node->watch < 0)
        DropNode(node);
}

void PathIndex::Clear()
{
    std::lock_guard lock(mMutex);
    DrainChanges();
    ForgetWatches(mRoot.get());
    mRoot->children.clear();
    mRoot->scanned = false;
    ForgetFolders();
}

}  // namespace os
