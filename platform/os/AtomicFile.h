#pragma once
// Replaces a file so that a failed or interrupted write never destroys the old one: the new
// contents go to a temporary file in the same folder, which is renamed over the target only once
// it is complete and on the device. Preferences, settings and saved streams are written this way.
// The temporary is made, renamed and removed inside the target's folder as opened at the start,
// so a folder swapped for a link meanwhile takes nothing outside.

#include "os/File.h"
#include "os/HeldFolder.h"
#include "os/PutInPlace.h"

#include <chrono>
#include <string>

namespace os {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // an uncommitted write is abandoned
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts the new contents of hostTarget (which need not exist; its folder must). A target
    // that is a symbolic link is itself replaced; the file it leads to is never touched.
    OsError Begin(const std::string& hostTarget);
    // The temporary file, open for reading and writing at position 0.
    File& GetFile() { return mFile; }
    // Puts the new contents in place. With replaceExisting false an existing target is kept and
    // AlreadyExists returned. Any failure leaves the target as it was and removes the temporary.
    OsError Commit(bool replaceExisting = true);
    // Commits many at once (each replacing its target), as Commit each, with one sync of each file
    // system for all their data and one of each folder after: a thousand files cost a few syncs,
    // not two thousand. results[i] is files[i]'s outcome. Files past the deadline are not begun
    // (each rename can still cost the file system a moment): the count begun is returned, and the
    // rest are the caller's to abandon.
    static size_t CommitAll(AtomicFile* const* files, size_t count, OsError* results,
                            std::chrono::steady_clock::time_point deadline);
    void Abandon();
    // Lets the write go without removing its temporary, which the next start's sweep removes: for
    // a quit past its deadline, when even a removal may cost the file system a moment.
    void LeaveTemporary();
    bool IsActive() const { return !mTemp.empty(); }

private:
    OsError CommitWith(bool replaceExisting, PutSync sync);

    File mFile;
    ParentFolder mFolder;  // the target's folder, held from Begin to the end
    std::string mTarget;
    std::string mTemp;
};

// The whole contents in one call.
OsError WriteFileAtomically(const std::string& hostTarget, const void* data, size_t size);

}  // namespace os
