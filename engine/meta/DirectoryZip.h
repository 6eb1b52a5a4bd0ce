#pragma once
// A zip file as a read-only directory: its entries are its files, known by their bare names (the
// folders they are stored under only answer FindDirectory). The entries are listed once, when the
// zip is opened; each is read as a FileZip through one of the zip's own eight readers.
//
// The zip file is outside data: a zip whose directory cannot be listed whole gives an empty
// directory; an entry that declares more than the zip can hold (a size beyond 2 GB, a packed size
// beyond the zip's own, or past 1 MB more than 100 times what it packs) is left out before any of
// it inflates; an entry that cannot be read gives null or reads that end short; each with a
// console line. Sizes kept in zip64 fields are read there; a directory that holds more entries
// than its end record's 16-bit count is listed whole; an entry that hides an earlier one of its
// bare name is named; a zip of 100,000 entries or more, or one that took a second to list, is
// named with its count and time; each of these with a line too. Entry names are keys inside this zip, never
// paths on the host.

#include "meta/FileSys_Directory.h"

#include <cstdint>
#include <memory>

class ZipReaderPool;

class DirectoryZip : public FileSys_Directory {
public:
    // Where an entry is found again: its central record's offset and its index (the reader's
    // file position), and its size once inflated. A zip may be larger than 4 GB.
    struct zipFileInfo {
        uint64_t mPosInCentralDir = 0;
        uint64_t mFileIndex = 0;
        uint32_t mUncompressedSize = 0;
        uint64_t mPackedSize = 0;
        // Where its local header lies when a zip64 field holds any of its values (which the stock
        // reader does not read); -1 when the reader opens it.
        int64_t mLocalHeader = -1;
        // Where its record places its local header, to say what is wrong when it cannot be opened.
        int64_t mHeaderOffset = 0;
        // As stored, folders and case kept: what lines name it by.
        String mName;
    };

    DirectoryZip();
    ~DirectoryZip() override;

    // Lists the zip file name (the engine path a scan found, or a bare name): read from folder,
    // or looked up along the file system's chain when folder is null. The directory's path is
    // the lower-cased name and a backslash. False (with a console line) when the zip is refused
    // whole, which leaves the directory empty.
    bool Open(FileSys_Directory* folder, const String& name);

    // A zip's folders are names inside its entries, known once it is opened: there is nothing on
    // disk to scan for them.
    void ScanSubFolders() override {}
    // Mode 2 only; the name's bare file name, lower-cased, must be an entry. Null (with a console line) when
    // every reader of the zip is busy or the entry cannot be opened.
    FileInterface* OpenFile(const String& name, int mode) override;
    bool MakeCurrent() override { return true; }
    FileSys_Directory* CreateSubDirectory(const String& /*name*/) override { return nullptr; }
    // This directory when the lower-cased argument is one of its folders.
    FileSys_Directory* FindDirectory(const String& nameOrPath) override;
    bool CopyFile(const String& /*name*/, const String& /*newName*/) override { return false; }
    bool DeleteFile(const String& /*name*/) override { return false; }
    // False: the chain asks FindDirectoryForFile.
    bool HasFile(const String& /*name*/) override { return false; }
    String FindFirstPath(const String& /*mask*/) override { return String(); }
    String FindNextPath(const String& /*mask*/) override { return String(); }
    // Entry names matching the mask, in name order; empty at the end.
    String FindFirstFile(const String& mask) override;
    String FindNextFile(const String& mask) override;
    int GetFileAccess(const String& /*name*/) override { return 2; }
    bool SetFileAccess(const String& /*name*/, int /*access*/) override { return false; }
    // Entries are read front to back, so an archive or zip inside one could not be read from it:
    // none is mounted.
    void ScanSubArchives() override {}
    void GetFileNamesWithPath(Map<String, String>& /*names*/, const String& /*mask*/) override {}
    // Every entry name matching the mask.
    void GetFileNames(Set<String>& names, const String& mask) override;
    // This directory when the name is an entry, else the first sub-directory that holds it. It
    // leaves the thread's current directory alone.
    FileSys_Directory* FindDirectoryForFile(const String& name) override;
    bool CompleteName(String& /*name*/) override { return false; }
    void GetSubDirectoryPaths(Set<String>& /*paths*/) override {}

    // Mounts a zip file a directory scan found, read through that directory.
    static FileSys_Directory* CreateForScan(FileSys_Directory& parent, const String& fullPath);

    const Map<String, zipFileInfo>& GetEntries() const { return mEntries; }
    const Set<String>& GetFolders() const { return mFolders; }

private:
    FileSys_Directory* mpFolder = nullptr;  // the folder the zip file lies in; it outlives this
    String mZipName;                         // the name the zip file was opened by
    String mHostName;                        // the zip as the player's system names it, for lines
    Map<String, zipFileInfo> mEntries;
    Map<String, zipFileInfo>::const_iterator mSearchPosition;
    Set<String> mFolders;
    std::shared_ptr<ZipReaderPool> mpPool;
};
