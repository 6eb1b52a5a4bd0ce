#pragma once
// The engine's own archive ("kzarch"): one file holding many game files, presented to the file
// system as a directory. The file holds a header, a directory (folder table and file entries) and
// a data area, plain or cut into zlib-compressed chunks; the directory and the chunks may be
// enciphered. An archive whose name carries a global archive's suffix falls through to it on
// every failed lookup.
//
// Everything read from the file is outside data: every count, length and offset is checked
// against the directory and the file before use, and a damaged archive opens empty (or reads
// short) with a console line. The archive's lock guards its state, its file and its chunk cache,
// since the sound thread reads archives too; the lock may be entered again by its holder. Files
// handed out share the lock, so a file read on another thread while the archive is destroyed
// ends short instead of reaching freed memory.

#include "foundation/Map.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "meta/FileSys_Directory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Blowfish;
class FileInterface;
class KZArchive_File;
class SymbolHuffmanTable;
struct z_stream_s;

class KZArchive : public FileSys_Directory {
public:
    enum { kDataModePlain = 1, kDataModeChunked = 2 };
    static constexpr int kWriteVersion = 8;
    static constexpr int kDefaultChunkSizeKB = 64;
    // Larger chunk sizes are refused as damage: a chunk is held whole in memory.
    static constexpr int kMaxChunkSizeKB = 16384;

    struct FileInfo {
        int32_t mOffset = 0;  // from the data start, in the uncompressed data
        int32_t mSize = 0;
    };
    struct Entry {
        const char* mpName = nullptr;  // zero-terminated, owned by the archive
        FileInfo mInfo;
    };
    struct PendingFile {
        String mPath;          // full path, or the open file's name
        int mFolderIndex = -1;  // into the queued folders
        FileInterface* mpFile = nullptr;  // copied from when set, else the path is opened
    };
    // Fraction of the work done, 0 to 1.
    using ProgressCallback = void (*)(float);

    KZArchive();
    ~KZArchive() override;

    // Reads the header and the directory of the archive file at path (the engine's form; it
    // becomes the directory's path) and finds the parent. A failure leaves the archive empty.
    void Open(const String& path);
    // The same over a file already open for reading; the archive owns it from now on.
    void OpenFromFile(const String& path, FileInterface* file);
    // Names the archive file a build writes, without reading it.
    void SetArchivePath(const String& path);
    // True after an open that read a whole, sound header and directory.
    bool IsOpen() const { return mbOpen; }

    // Directory operations. An archive is read-only and has no folders of its own: what would
    // create, copy or list folders answers nothing.
    void ScanSubFolders() override {}
    FileInterface* OpenFile(const String& name, int mode) override;
    bool MakeCurrent() override { return true; }
    FileSys_Directory* CreateSubDirectory(const String& /*name*/) override { return nullptr; }
    // This archive when the argument is its path (with the backslash) or one of its folders or
    // a parent's; null otherwise or while unavailable.
    FileSys_Directory* FindDirectory(const String& nameOrPath) override;
    bool CopyFile(const String& /*name*/, const String& /*newName*/) override { return false; }
    // Removes the entry through a rewrite (RemoveFile).
    bool DeleteFile(const String& name) override;
    // Refuses: entries are named by what they were added as.
    bool RenameFile(const String& name, const String& newName) override;
    // False: the chain asks FindDirectoryForFile, which also looks through the parents.
    bool HasFile(const String& /*name*/) override { return false; }
    String FindFirstPath(const String& /*mask*/) override { return String(); }
    String FindNextPath(const String& /*mask*/) override { return String(); }
    // Entry names matching the mask, this archive's then its parents'; empty at the end.
    String FindFirstFile(const String& mask) override;
    String FindNextFile(const String& mask) override;
    void EndFind() override;
    int GetFileAccess(const String& /*name*/) override { return 2; }
    bool SetFileAccess(const String& /*name*/, int /*access*/) override { return false; }
    // An archive inside an archive is not mounted: its entries are no disk files.
    void ScanSubArchives() override {}
    // Entry names carry no path that a disk lookup could use.
    void GetFileNamesWithPath(Map<String, String>& /*names*/, const String& /*mask*/) override {}
    // Adds every matching entry name, then the parents'.
    void GetFileNames(Set<String>& names, const String& mask) override;
    // The archive file's path followed by a backslash.
    String GetPath() const override { return mPath + "\\"; }
    // The first archive of this one and its parents that holds the name.
    KZArchive* FindDirectoryForFile(const String& name) override;
    // Replaces a wildcard mask by the first entry name it matches (then the parents').
    bool CompleteName(String& name) override;
    // Takes no sub-directories: the one passed in is destroyed.
    void AddSubDirectory(FileSys_Directory* directory, bool atFront) override;
    void GetSubDirectoryPaths(Set<String>& /*paths*/) override {}
    // The archive file's path as given to Open.
    String GetLocation() const override { return mArchivePath; }
    // Closes a file read from the archive; a writable file written for it is merged into it
    // (under its write name, else its own file name) and deleted once merged. False when the
    // close or the merge failed; a file that was not merged is kept where it was written.
    bool CloseAndDeleteFile(FileInterface* file) override;

    // Makes the archive for a file a directory scan found: the file is opened through that
    // directory, so the archive reads the very file the scan listed.
    static FileSys_Directory* CreateForScan(FileSys_Directory& parent, const String& fullPath);

    // Refuses a parent that would make a loop.
    bool SetParent(KZArchive* parent);
    KZArchive* GetParent() const { return mpParent; }
    bool IsGlobal() const { return mbGlobal; }
    void SetGlobal(bool global) { mbGlobal = global; }
    void Lock() { mpLock->lock(); }
    void Unlock() { mpLock->unlock(); }

    // The process-wide list of archives, in order of creation.
    static KZArchive* GetFirstArchive();
    KZArchive* GetNextArchive() const { return mpNext; }

    // Header and directory as read or as the next write will store them.
    int GetVersion() const { return mVersion; }
    bool IsEnciphered() const { return mbEnciphered; }
    void SetEnciphered(bool enciphered) { mbEnciphered = enciphered; }
    int GetDataMode() const { return mDataMode; }
    void SetDataMode(int mode) { mDataMode = mode; }
    int GetChunkSizeKB() const { return mChunkSizeKB; }
    // 1 to kMaxChunkSizeKB; false otherwise.
    bool SetChunkSizeKB(int sizeKB);
    bool GetFirstOption() const { return mbFirstOption; }
    bool GetSecondOption() const { return mbSecondOption; }
    void SetOptions(bool first, bool second);
    const SymbolHuffmanTable* GetCodeTable() const { return mpCodeTable.get(); }
    // Takes the table (null for none).
    void SetCodeTable(std::unique_ptr<SymbolHuffmanTable> table);
    int32_t GetDataStart() const { return mDataStart; }
    int32_t GetDataSize() const { return mDataSize; }
    const std::vector<int32_t>& GetChunkSizes() const { return mChunkSizes; }
    const Set<String>& GetFolders() const { return mFolders; }
    // Entries in order: by name byte by byte, equal names in the order they were added.
    int GetEntryCount() const { return int(mEntries.size()); }
    const Entry& GetEntry(int index) const { return mEntries[size_t(index)]; }

    // Data reader: positions are the data start plus an offset into the uncompressed data.
    int SeekData(int position, int origin);
    // Bytes copied: fewer than asked at the end of the data or when a chunk cannot be read.
    int ReadData(void* buffer, int count);
    // Makes the chunk holding the position the cached one; false (with a console line) when it
    // cannot be read.
    // LoadChunk stays with the rest of this interface, though nothing in the engine calls it.
    bool LoadChunk(int position);

    // Writing. Every write is checked; an archive file is replaced only once its new content is
    // complete, so a failure keeps the old one.
    bool WriteDirectory(FileInterface& out);
    bool WriteArchiveFile(FileInterface& data, ProgressCallback progress);
    // The same with the data written by writeData, which must write dataSize bytes to out.
    using DataWriter = std::function<bool(FileInterface& out)>;
    bool WriteArchiveData(int64_t dataSize, const DataWriter& writeData);
    bool CompressData(FileInterface& out, FileInterface& in, ProgressCallback progress);
    bool QueueFile(const String& path, const String& folder, bool allowDuplicates);
    // The caller keeps the file and closes it after the build.
    bool QueueOpenFile(FileInterface* file, bool allowDuplicates);
    // Writes the archive at the path given to Open from the queued files; only for an archive
    // without entries.
    bool BuildArchive(ProgressCallback progress);
    bool AddPendingFiles(FileInterface& out, ProgressCallback progress);
    bool AddFile(FileInterface& dataOut, const PendingFile& pending);

    // Size the user archive "user.kzarch" is padded to with zero bytes; 0 or less: no padding.
    static void SetUserArchivePadSize(int size);
    // GetUserArchivePadSize stays with the rest of this interface, though nothing in the engine calls it.
    static int GetUserArchivePadSize();

    // Rewriting an open archive. Each holds the lock and marks the archive unavailable while it
    // works. Plain data goes straight into the new archive file; chunked data and rebuilds go
    // through temporary files in the tool directory (beside the archive when there is none),
    // which are deleted on every way out. A failure leaves the file and the entries as they were.
    // Files read from the archive before a rewrite read nothing after it.
    //
    // Source name -> entry name: each entry of that name (its file part, lower-cased) is replaced
    // by the source's bytes, or the source is added at the end of the data under it. Sources are
    // found by their file part through the file system.
    bool WriteArchive(const Map<String, String>& files);
    // Removes the entries of the name and their bytes; false for a name the archive lacks.
    bool RemoveFile(const String& name);
    // Rewrites the archive entry by entry without the entries of these names, recompressing
    // chunked data.
    bool RebuildArchive(const Set<String>& leaveOut);
    // The entry name under which a file written for the archive is merged when it is closed.
    void SetWriteName(const String& fileName, const String& entryName);

    // Diagnostics. The data layout (each distinct offset with its entry's size, then the data
    // size), printed to the console or as text.
    void DumpArchive();
    String GetLayoutText();
    // Opens "<archive path without extension>_<n>.txt" in the user directory, n counting the
    // logs of this archive, and writes to it every name the archive opens from now on.
    bool StartAccessLog();
    void StopAccessLog();
    const String& GetLogName() const { return mLogName; }

private:
    friend class KZArchive_File;
    struct Snapshot;
    struct RewritePlan;

    // The data reader's work, for callers that hold the lock already.
    int SeekDataLocked(int position, int origin);
    int ReadDataLocked(void* buffer, int count);
    bool LoadChunkLocked(int position);
    void Reset();
    bool ReadHeaderAndDirectory();
    bool ParseDirectory(const uint8_t* bytes, uint32_t size);
    void FindParent();
    void InsertEntry(const char* name, FileInfo info);
    // Index of the entry to open for the lower-cased name, or -1.
    int FindEntry(const char* lowerName) const;
    bool HasEntry(const char* lowerName) const;
    int64_t ChunkFilePosition(int index) const;
    bool ReadChunkOnce(int index, int stored, bool lastChunk, int* length);
    bool InflateChunk(int stored, int* length);
    Blowfish& GetCipher();
    void CloseArchiveFile();
    void TrackFile(KZArchive_File* file);
    void UntrackFile(KZArchive_File* file);
    String GameDataPath() const;
    String TempPath(const char* suffix) const;
    bool CopyBytes(FileInterface& from, FileInterface& to, int64_t count, ProgressCallback progress,
                   const char* what);
    bool PadUserArchive(FileInterface& out);
    static void SortEntries(std::vector<Entry>& entries);
    // Open files let go of the archive; they read nothing more.
    void DetachOpenFiles();

    // Rewriting.
    bool Rewrite(RewritePlan& plan);
    bool PlanWrite(const Map<String, String>& files, RewritePlan& plan);
    bool RewriteInPlace(RewritePlan& plan);
    bool RewriteEntryByEntry(RewritePlan& plan);
    bool WriteRebuiltData(RewritePlan& plan, FileInterface& out, std::vector<Entry>& entries);
    bool AppendAdditions(RewritePlan& plan, FileInterface& out, std::vector<Entry>& entries);
    // Opens a source by its file part (kept open until the rewrite ends); null with a line.
    FileInterface* OpenSource(RewritePlan& plan, const String& sourceName, int32_t& size);
    bool CopySource(FileInterface& source, int32_t size, FileInterface& out);
    bool CopyThroughDataReader(int32_t offset, int32_t size, FileInterface& out);
    const char* AddedName(const String& name);
    FileInterface* OpenTemp(RewritePlan& plan, const char* name, int mode);
    void DeleteTemps(RewritePlan& plan);

    KZArchive* mpPrevious = nullptr;
    KZArchive* mpNext = nullptr;
    bool mbEnciphered = false;
    bool mbGlobal = false;
    bool mbOpen = false;
    String mArchivePath;
    KZArchive* mpParent = nullptr;
    std::unique_ptr<char[]> mpNameBlock;
    std::vector<std::unique_ptr<char[]>> mAddedNames;
    int32_t mVersion = kWriteVersion;
    int32_t mDataStart = 0;
    int32_t mDataSize = 0;
    int32_t mWordA = 2;
    int32_t mDataMode = kDataModePlain;
    int32_t mWordB = 0;
    int32_t mWordC = 0;
    bool mbFirstOption = false;
    bool mbSecondOption = false;
    int32_t mChunkSizeKB = kDefaultChunkSizeKB;
    std::vector<int32_t> mChunkSizes;
    std::vector<int64_t> mChunkOffsets;  // file position of each chunk
    int64_t mFileSize = 0;

    // Chunk reader state.
    int32_t mDataPosition = 0;
    int32_t mCachedChunkStart = -1;
    int32_t mCachedChunkLength = 0;  // uncompressed bytes the cached chunk holds
    std::unique_ptr<uint8_t[]> mpChunkBuffer;
    std::unique_ptr<uint8_t[]> mpStoredBuffer;
    z_stream_s* mpInflate = nullptr;
    std::unique_ptr<Blowfish> mpCipher;

    std::unique_ptr<SymbolHuffmanTable> mpCodeTable;
    Set<String> mFolders;
    std::vector<Entry> mEntries;
    KZArchive* mpSearchArchive = nullptr;
    size_t mSearchPosition = 0;
    FileInterface* mpArchiveFile = nullptr;
    KZArchive_File* mpOpenFiles = nullptr;  // files handed out, detached when the archive dies
    // Shared with the files handed out, which outlive the archive: a file takes the lock before
    // it reads its archive pointer, and the archive detaches its files under it before it dies.
    std::shared_ptr<std::recursive_mutex> mpLock = std::make_shared<std::recursive_mutex>();

    Set<String> mQueuedPaths;
    std::vector<String> mQueuedFolders;
    std::vector<PendingFile> mPendingFiles;

    Map<String, String> mWriteNames;  // file written for the archive -> its entry name
    int32_t mLogCount = 0;
    FileInterface* mpAccessLog = nullptr;
    String mLogName;
};

// Opens the archives "global*.kzarch" of the folder "global\\" below base; each becomes the
// parent of the archives opened later whose names carry its suffix.
void InitGlobalArchives(const String& base);
// Clears every parent and deletes the global archives and their folder.
void ReleaseGlobalArchives();
