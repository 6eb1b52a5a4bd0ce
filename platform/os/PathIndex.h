#pragma once
// Finds what an engine name means on the host. Engine names are case-insensitive and use
// backslashes; the host's names are case-sensitive. Each folder that a lookup passes is read once
// into an index of lower-cased names, kept until the folder changes (the system reports changes;
// where it cannot, a miss checks the folder's time and reads it again), so a lookup costs hash
// probes, not a folder scan.
//
// Names that come from game data or scripts go through ResolveIn, which keeps them inside the
// folder they are given against: "..", absolute names, drive letters and symbolic links that lead
// out are refused.
//
// Thread-safe: the sound library's threads open files too.

#include "os/FolderWatcher.h"
#include "os/OsError.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace os {

enum class Lookup : uint8_t {
    Existing,   // every part must exist
    ForCreate,  // every folder must exist; the last name may be new and then keeps its case
};

class PathIndex {
public:
    explicit PathIndex(bool watchChanges = true);
    ~PathIndex();
    PathIndex(const PathIndex&) = delete;
    PathIndex& operator=(const PathIndex&) = delete;

    // A path the engine built itself (its mounted folders and what it appends): absolute in engine
    // or host form, or relative to the working folder. "." and ".." are taken as written.
    OsError Resolve(std::string_view path, Lookup lookup, std::string& hostOut);

    // A name (possibly with sub-folders) from outside data, against a trusted folder; the result
    // never leaves that folder. A name ending in a separator names a folder.
    OsError ResolveIn(std::string_view folder, std::string_view name, Lookup lookup,
                      std::string& hostOut);

    // Head-first search of an existing name along a chain of trusted folders: the index of the
    // first folder that holds it (its host path in hostOut when given), or -1. Folders that do not
    // exist are skipped; a refused name finds nothing.
    int FindInFolders(std::span<const std::string_view> folders, std::string_view name,
                      std::string* hostOut);

    // This layer's own changes to a folder's names; needed only where the system gives no change
    // reports, so the next lookup there reads the folder again.
    void NoteChanged(std::string_view hostPath);

    // Forgets every folder read so far.
    void Clear();

    bool IsWatching() const { return mWatcher.IsActive(); }
    // How many times a folder was read; lets tests see that lookups do not scan.
    uint64_t GetScanCount() const { return mScans.load(); }

private:
    struct Node;
    struct Entry;

    void DrainChanges();
    void Scan(Node* node);
    bool MayBeOutdated(Node* node);
    const Entry* FindEntry(Node* node, std::string_view name, bool preferExact);
    Node* ChildFolder(Node* node, std::string_view name, OsError& error);
    // A folder of a path the engine trusts: by its name as written when it is there, else as
    // ChildFolder finds it.
    Node* TrustedChild(Node* node, std::string_view name, OsError& error);
    // The sub-folder of that name when it is a held folder or on the way to one; null otherwise.
    Node* HeldChild(Node* node, std::string_view name);
    // The sub-folder of that name exactly as written, without reading the folder; null when
    // there is none.
    Node* ExactChild(Node* node, std::string_view name);
    Node* FolderNode(const std::string& normalized, OsError& error);
    OsError WalkIn(Node* folder, std::string_view name, Lookup lookup, bool contain,
                   std::string& hostOut);
    void DropNode(Node* node);
    void ForgetWatches(Node* node);
    void ForgetFolders();
    Node* FindNodeForHost(std::string_view hostPath);

    std::mutex mMutex;
    FolderWatcher mWatcher;
    std::unique_ptr<Node> mRoot;
    std::unordered_map<int, std::vector<Node*>> mByWatch;
    std::unordered_map<std::string, Node*> mFolderCache;  // normalized lower-cased path
    std::string mKey;                                     // scratch for lower-cased names
    std::string mNormalized;                              // scratch for normalized paths
    std::atomic<uint64_t> mScans{0};
};

// The process's index; the engine's file code uses this one.
PathIndex& GetPathIndex();

// Rewrites a trusted path (engine or host form) to a host-form absolute path with "." and ".."
// taken out, without trailing separator ("/" for the root); relative paths are taken against the
// working folder. False for a path the host cannot name (a drive letter, a control byte).
bool NormalizePath(std::string_view path, std::string& out);

}  // namespace os
