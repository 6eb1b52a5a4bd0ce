// Writing archives: header and directory, chunk compression, and building an archive from queued
// files. Whatever is written here reads back through KZArchive::Open.
#include "meta/KZArchive.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/Blowfish.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/KZArchiveSnapshot.h"
#include "meta/SymbolHuffmanTable.h"

#include "os/FileOps.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Bytes a padded archive is filled up to; 1048576 is 1 MiB. One value serves every archive in the
// process, and PadUserArchive takes zero or less as no padding.
int sUserArchivePadSize = 1048576;

// 64 KiB: CopyBytes and PadUserArchive move data in pieces of this size, so memory use does not
// grow with the archive.
constexpr int kWriteCopyPiece = 0x10000;

// Numbers go out low byte first whatever the host's byte order. The cast keeps the bit pattern, so
// -1 becomes four FF bytes.
void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, uint32_t(value));
    out.insert(out.end(), bytes, bytes + 4);
}

void PutBytes(std::vector<uint8_t>& out, const char* bytes, size_t count)
{
    out.insert(out.end(), bytes, bytes + count);
}

// A short write counts as failure. Write takes an int, so a count above INT_MAX is refused rather
// than cut down, and a count of zero succeeds without touching the pointer.
bool WriteAll(FileInterface& out, const void* bytes, size_t count)
{
    return count == 0 || (count <= size_t(INT_MAX) && out.Write(bytes, int(count)) == int(count));
}

void RemoveHostFile(const String& path)
{
    os::DeleteFile(FileWin32::HostName(path).CStr());
}

} // namespace

void KZArchive::SetUserArchivePadSize(int size)
{
    sUserArchivePadSize = size;
}

int KZArchive::GetUserArchivePadSize()
{
    return sUserArchivePadSize;
}

void KZArchive::SetArchivePath(const String& path)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    mArchivePath = path;
    SetPath(path);
}

// The suffix goes after the whole path, so temporary files lie in the archive's own folder and the
// final rename stays within one volume.
String KZArchive::TempPath(const char* suffix) const
{
    return mArchivePath + suffix;
}

// Writes header, optional code table and directory at the current position of out. The directory
// is built in memory first because its size stands before it in the file. In chunked mode
// mChunkSizes and mDataSize must already be final, since the header carries them. On success
// mDataStart is the position just after the directory, where the caller must begin the data.
bool KZArchive::WriteDirectory(FileInterface& out)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    const String gameData = GameDataPath().ToLowerCopy();
    std::vector<uint8_t> image;
    PutI32(image, int32_t(mFolders.size()));
    for (const String& full : mFolders) {
        // Folders are kept with the game data path in front; the file stores them relative.
        String folder = full.ToLowerCopy();
        // With game data path "c:/game/", the folder "c:/game/levels" is stored as "levels". Both
        // sides are lower case by now, so a difference in case does not stop the match.
        if (gameData.Length() != 0 && folder.StartsWith(gameData.View()))
            folder.Erase(0, gameData.Length());
        PutI32(image, int32_t(folder.Length()));
        PutBytes(image, folder.CStr(), folder.Length());
    }
    PutI32(image, int32_t(mEntries.size()));
    // Highest end of any entry, counted from the start of the data: offset 100 with size 50 gives
    // 150. The 64-bit sum cannot overflow before it is checked.
    int64_t furthest = 0;
    for (const Entry& entry : mEntries) {
        String name(entry.mpName);
        name.ToLower();
        PutI32(image, int32_t(name.Length()));
        PutBytes(image, name.CStr(), name.Length());
        PutI32(image, 0);
        PutI32(image, entry.mInfo.mOffset);
        PutI32(image, entry.mInfo.mSize);
        furthest = std::max<int64_t>(furthest, int64_t(entry.mInfo.mOffset) + entry.mInfo.mSize);
    }
    if (image.size() > size_t(INT_MAX) || furthest > INT_MAX) {
        ConsoleLine(0, "FileSystem") << "Directory of archive \"" << mArchivePath << "\" is too large";
        return false;
    }
    // In chunked mode the entries' offsets count uncompressed bytes, so their end says nothing
    // about the stored size; the value set by the caller stands.
    if (mDataMode != kDataModeChunked)
        mDataSize = int32_t(furthest);
    const int32_t directorySize = int32_t(image.size());
    // The cipher works on 8-byte blocks, so a tail of up to 7 bytes stays plain: of 45 bytes, 40
    // are enciphered. This happens before the compression below, so a reader must inflate first
    // and decipher second.
    if (mbEnciphered)
        GetCipher().EncryptBuffer(image.data(), uint32_t(directorySize) & ~7u);

    std::vector<uint8_t> header;
    PutI32(header, kWriteVersion);
    PutI32(header, mbEnciphered ? 1 : 0);
    PutI32(header, mWordA);
    PutI32(header, mDataMode);
    PutI32(header, int32_t(mChunkSizes.size()));
    for (int32_t size : mChunkSizes)
        PutI32(header, size);
    PutI32(header, mDataSize);
    PutI32(header, 0);
    PutI32(header, mWordC);
    PutI32(header, mbFirstOption ? 1 : 0);
    PutI32(header, mbSecondOption ? 1 : 0);
    PutI32(header, mChunkSizeKB);
    // This flag takes a single byte, unlike the 32-bit fields before it, so what follows is not
    // aligned to four bytes.
    header.push_back(mpCodeTable ? 1 : 0);
    bool ok = WriteAll(out, header.data(), header.size());
    if (ok && mpCodeTable)
        ok = mpCodeTable->Write(out);
    header.clear();
    PutI32(header, directorySize);
    ok = ok && WriteAll(out, header.data(), header.size());
    if (ok && mDataMode == kDataModeChunked) {
        // The compressed directory may come out longer than the image; the stored size says so.
        uLongf stored = compressBound(uLong(directorySize));
        // stored goes into compress2 as the capacity of the block and comes back as the length
        // really used, which is the number written.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[stored]);
        ok = block && compress2(block.get(), &stored, image.data(), uLong(directorySize), 9) == Z_OK &&
             stored <= uLongf(INT_MAX);
        header.clear();
        PutI32(header, int32_t(stored));
        ok = ok && WriteAll(out, header.data(), header.size()) && WriteAll(out, block.get(), stored);
    } else if (ok) {
        ok = WriteAll(out, image.data(), image.size());
    }
    if (!ok) {
        ConsoleLine(0, "FileSystem") << "Failed to write the directory of archive \"" << mArchivePath << "\"";
        return false;
    }
    mDataStart = out.Tell();
    return true;
}

// Copies exactly count bytes from the current position of each file; a source that ends sooner is
// a failure, though the pieces already written stay in the target. A count of zero succeeds
// without calling progress, which also keeps the division by total away from zero.
bool KZArchive::CopyBytes(FileInterface& from, FileInterface& to, int64_t count, ProgressCallback progress,
                          const char* what)
{
    std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kWriteCopyPiece]);
    if (!piece)
        return false;
    const int64_t total = count;
    while (count > 0) {
        const int want = count < kWriteCopyPiece ? int(count) : kWriteCopyPiece;
        const int got = from.Read(piece.get(), want);
        if (got != want) {
            ConsoleLine(0, "FileSystem") << what << " \"" << from.GetName() << "\" ended early";
            return false;
        }
        if (to.Write(piece.get(), got) != got) {
            ConsoleLine(0, "FileSystem") << "Failed to write \"" << to.GetName() << "\"";
            return false;
        }
        count -= got;
        if (progress != nullptr)
            progress(float(1.0 - double(count) / double(total)));
    }
    return true;
}

// Fills up an archive named "user.kzarch" with zeros to the pad size; other names pass through
// untouched. Must run after the data is written, since the position of out is taken as the file's
// size. A file already too big is reported but still counts as success.
bool KZArchive::PadUserArchive(FileInterface& out)
{
    if (mArchivePath.FileName() != "user.kzarch" || sUserArchivePadSize <= 0)
        return true;
    const int size = out.Tell();
    if (size > sUserArchivePadSize) {
        ConsoleLine(0, nullptr) << "******** Archive is bigger than pad size!";
        return true;
    }
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[kWriteCopyPiece]());
    if (!zeros)
        return false;
    // With the default pad size, a file of 300000 bytes needs 748576 zeros: eleven full pieces and
    // a last one of 27680.
    for (int left = sUserArchivePadSize - size; left > 0;) {
        const int n = left < kWriteCopyPiece ? left : kWriteCopyPiece;
        if (out.Write(zeros.get(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

// Takes the data from its current position to its end, so a caller may skip a leading part by
// seeking first. The lambda may hold references because WriteArchiveData runs it before returning.
bool KZArchive::WriteArchiveFile(FileInterface& data, ProgressCallback progress)
{
    const int64_t dataSize = int64_t(data.GetSize()) - data.Tell();
    return WriteArchiveData(dataSize, [&](FileInterface& out) {
        return CopyBytes(data, out, dataSize, progress, "Archive data");
    });
}

// Builds the whole archive in a temporary file, then renames it over the old one and reopens it
// for reading. Up to the rename the old file stays open and unchanged, and a failure puts back
// mDataStart and mDataSize. Entries, folders and chunk sizes are not put back here; BuildArchive
// does that with its snapshot.
bool KZArchive::WriteArchiveData(int64_t dataSize, const DataWriter& writeData)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    if (mArchivePath.Length() == 0)
        return false;
    const int32_t oldDataStart = mDataStart;
    const int32_t oldDataSize = mDataSize;
    const String tempPath = TempPath(".temp");
    FileWin32 out;
    bool ok = dataSize >= 0 && dataSize <= INT_MAX && out.Open(tempPath, FileInterface::kModeWrite, 0);
    if (ok) {
        // Set before WriteDirectory, which copies it into the header.
        mDataSize = int32_t(dataSize);
        const int64_t dataStart = WriteDirectory(out) ? out.Tell() : -1;
        // The position check catches a writer that put out more or fewer bytes than it announced.
        // Padding comes after it, because the zeros are not part of the data size and would make
        // the check fail.
        ok = dataStart >= 0 && writeData(out) && out.Tell() == dataStart + dataSize && PadUserArchive(out);
        // Close stands first so that it runs even after a failure; the file has to be closed
        // before it can be removed or renamed.
        ok = out.Close() && ok;
    }
    if (!ok) {
        RemoveHostFile(tempPath);
        mDataStart = oldDataStart;
        mDataSize = oldDataSize;
        ConsoleLine(0, "FileSystem") << "Failed to write archive \"" << mArchivePath << "\"; it is left as it was";
        return false;
    }
    // The new file replaces the old in one step; readers see one or the other.
    CloseArchiveFile();
    const bool renamed = os::RenameFile(FileWin32::HostName(tempPath).CStr(), FileWin32::HostName(mArchivePath).CStr(),
                                        true) == os::OsError::Ok;
    if (!renamed) {
        RemoveHostFile(tempPath);
        mDataStart = oldDataStart;
        mDataSize = oldDataSize;
        ConsoleLine(0, "FileSystem") << "Failed to replace archive \"" << mArchivePath << "\"; it is left as it was";
    }
    // Opened again even when the rename failed: the path then still holds the old file. The method
    // returns false in that case, and Snapshot::Restore uses the non-null file to mark the archive
    // open again.
    auto* file = new FileWin32();
    if (!file->Open(mArchivePath, FileInterface::kModeRead, 0)) {
        delete file;
        file = nullptr;
    }
    mpArchiveFile = file;
    mFileSize = file != nullptr ? file->GetSize() : 0;
    mChunkOffsets.resize(mChunkSizes.size());
    // Offsets are positions in the file, each the sum of the sizes before it: a data start of 500
    // with sizes 100, 65536 and 80 gives 500, 600 and 66136. They can be worked out only now that
    // mDataStart is known.
    int64_t at = mDataStart;
    for (size_t i = 0; i < mChunkSizes.size(); ++i) {
        mChunkOffsets[i] = at;
        at += mChunkSizes[i];
    }
    // The cached chunk belonged to the old file.
    mCachedChunkStart = -1;
    mDataPosition = mDataStart;
    mbOpen = renamed && file != nullptr;
    return mbOpen;
}

// Deflates the rest of in as separate chunks, each a complete stream of its own, so one can be
// unpacked without those before it. Leaves the stored sizes in mChunkSizes and their sum in
// mDataSize for WriteDirectory; the offsets follow later in WriteArchiveData.
bool KZArchive::CompressData(FileInterface& out, FileInterface& in, ProgressCallback progress)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    const int chunkSize = mChunkSizeKB * 1024;
    const int64_t total = int64_t(in.GetSize()) - in.Tell();
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[size_t(chunkSize)]);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[size_t(chunkSize)]);
    z_stream stream{};
    stream.zalloc = ZlibAlloc;
    stream.zfree = ZlibFree;
    if (!raw || !packed || deflateInit(&stream, 9) != Z_OK)
        return false;
    mChunkSizes.clear();
    int64_t remaining = total;
    int64_t storedTotal = 0;
    bool ok = true;
    while (ok && remaining > 0) {
        if (progress != nullptr)
            progress(float(double(total - remaining) / double(total)));
        // With 64 KB chunks, 100000 bytes become one chunk of 65536 and a last one of 34464.
        const int want = remaining < chunkSize ? int(remaining) : chunkSize;
        if (in.Read(raw.get(), want) != want) {
            ConsoleLine(0, "FileSystem") << "Archive data \"" << in.GetName() << "\" ended early";
            ok = false;
            break;
        }
        // Reuses the stream's memory for the next chunk and sets total_out back to zero, so the
        // size read below is that of this chunk alone.
        deflateReset(&stream);
        stream.next_in = raw.get();
        stream.avail_in = uInt(want);
        stream.next_out = packed.get();
        stream.avail_out = uInt(chunkSize);
        // The output buffer is no larger than a chunk, so data that does not shrink runs out of
        // room and the result is something other than Z_STREAM_END.
        const int result = deflate(&stream, Z_FINISH);
        uint8_t* stored = packed.get();
        int storedSize = int(stream.total_out);
        // Stored whole unless the compressed form is shorter than a chunk: the reader tells
        // the two apart by that alone. A short last chunk is padded to the full size for it.
        if (result != Z_STREAM_END || storedSize >= chunkSize) {
            stored = raw.get();
            std::memset(raw.get() + want, 0, size_t(chunkSize - want));
            storedSize = chunkSize;
        }
        // Enciphering follows compression, the reverse of the directory's order, because
        // enciphered bytes hardly compress. It changes the buffer in place, which is harmless as
        // both buffers are refilled for the next chunk. A tail of less than 8 bytes stays plain.
        if (mbEnciphered)
            GetCipher().EncryptBuffer(stored, uint32_t(storedSize) & ~7u);
        storedTotal += storedSize;
        ok = storedTotal <= INT_MAX && out.Write(stored, storedSize) == storedSize;
        if (!ok)
            ConsoleLine(0, "FileSystem") << "Failed to write the chunks of archive \"" << mArchivePath << "\"";
        mChunkSizes.push_back(storedSize);
        remaining -= want;
    }
    deflateEnd(&stream);
    mDataSize = ok ? int32_t(storedTotal) : 0;
    return ok;
}

// Only notes the path; the file is opened when BuildArchive runs, so a missing one is not noticed
// here. Returns false for a path already queued unless duplicates are allowed.
bool KZArchive::QueueFile(const String& path, const String& folder, bool allowDuplicates)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    if (!allowDuplicates && mQueuedPaths.count(path) != 0)
        return false;
    String relative = folder.ToLowerCopy();
    const String gameData = GameDataPath().ToLowerCopy();
    // The game data path is cut out wherever it occurs, not just at the front. An empty one skips
    // the search and leaves the folder as given.
    const uint32_t at = gameData.Length() != 0 ? relative.Find(gameData.View()) : String::npos;
    if (at != String::npos)
        relative.Erase(at, gameData.Length());
    // Files of one folder share one index into mQueuedFolders, so each relative folder is kept
    // once.
    int index = -1;
    for (size_t i = 0; i < mQueuedFolders.size(); ++i) {
        if (mQueuedFolders[i] == relative)
            index = int(i);
    }
    if (index < 0) {
        mQueuedFolders.push_back(relative);
        index = int(mQueuedFolders.size() - 1);
    }
    mQueuedPaths.insert(path);
    mPendingFiles.push_back(PendingFile{path, index, nullptr});
    return true;
}

// Keeps the bare pointer without taking ownership: the caller must keep the file open and alive
// until the build is over. The folder index of -1 means no folder is recorded for it.
bool KZArchive::QueueOpenFile(FileInterface* file, bool allowDuplicates)
{
    if (file == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    const String name = file->GetName();
    if (!allowDuplicates && mQueuedPaths.count(name) != 0)
        return false;
    mQueuedPaths.insert(name);
    mPendingFiles.push_back(PendingFile{name, -1, file});
    return true;
}

// Works in two passes, since the header in front of the data needs sizes and offsets known only
// once all data is gathered. The queue is emptied on failure too, so another attempt must queue
// its files again. The lock is recursive, which lets the methods called here take it once more.
bool KZArchive::BuildArchive(ProgressCallback progress)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    if (!mEntries.empty()) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" already has entries; build it anew";
        return false;
    }
    if (mArchivePath.Length() == 0)
        return false;
    // Taken before AddPendingFiles, which starts changing entries, folders and chunk sizes at
    // once.
    const Snapshot before(*this);
    const String dataPath = TempPath(".data.temp");
    FileWin32 dataOut;
    bool ok = dataOut.Open(dataPath, FileInterface::kModeWrite, 0);
    ok = ok && AddPendingFiles(dataOut, progress);
    // Closed before the same path is opened for reading, so the second pass sees the complete
    // file.
    ok = dataOut.Close() && ok;
    FileWin32 dataIn;
    ok = ok && dataIn.Open(dataPath, FileInterface::kModeRead, 0);
    ok = ok && WriteArchiveFile(dataIn, progress);
    dataIn.Close();
    RemoveHostFile(dataPath);
    mQueuedPaths.clear();
    mQueuedFolders.clear();
    mPendingFiles.clear();
    if (!ok)
        before.Restore(*this);
    return ok;
}

// Plain archives get their files straight into out. Chunked ones first go to a further temporary
// file, which is then compressed as one run, so a chunk may span several files and entry offsets
// refer to uncompressed data.
bool KZArchive::AddPendingFiles(FileInterface& out, ProgressCallback progress)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    const bool chunked = mDataMode == kDataModeChunked;
    const String plainPath = TempPath(".uncompress_data.temp");
    FileWin32 plainOut;
    bool ok = !chunked || plainOut.Open(plainPath, FileInterface::kModeWrite, 0);
    FileInterface& target = chunked ? static_cast<FileInterface&>(plainOut) : out;
    int number = 0;
    for (const PendingFile& pending : mPendingFiles) {
        if (!ok)
            break;
        ++number;
        if (progress != nullptr && !mQueuedPaths.empty())
            progress(float(number) / float(mQueuedPaths.size()));
        if (mDataMode == kDataModePlain || mDataMode == kDataModeChunked)
            ok = AddFile(target, pending);
    }
    if (chunked) {
        ok = plainOut.Close() && ok;
        FileWin32 plainIn;
        ok = ok && plainIn.Open(plainPath, FileInterface::kModeRead, 0);
        ok = ok && CompressData(out, plainIn, progress);
        plainIn.Close();
        RemoveHostFile(plainPath);
    }
    // Emptied only after the loop, because AddFile looks up folders in mQueuedFolders by index.
    mQueuedPaths.clear();
    mQueuedFolders.clear();
    mPendingFiles.clear();
    return ok;
}

// Appends one file to the data and records its entry. A path that does not open is logged and
// skipped with true, so the build goes on without it; a failed copy or a passed size limit returns
// false and ends the build. The entry is inserted after the copy, so a failed one leaves none
// behind.
bool KZArchive::AddFile(FileInterface& dataOut, const PendingFile& pending)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    FileInterface* file = pending.mpFile;
    FileWin32 own;
    if (file == nullptr) {
        if (!own.Open(pending.mPath, FileInterface::kModeRead, 0)) {
            ConsoleLine(0, "FileSystem") << "Cannot add \"" << pending.mPath << "\" to archive: it does not open";
            return true;
        }
        file = &own;
    }
    const int size = file->GetSize();
    const int64_t offset = dataOut.Tell();
    // A file handed in by a caller may already be partly read, and size counts from its beginning.
    file->Seek(0, FileInterface::kSeekSet);
    // Entry offsets are 32-bit. At offset 2147483600 a file of 100 bytes would end past INT_MAX
    // and is refused; the sum is made in 64 bits, so it cannot wrap.
    bool ok = offset >= 0 && offset + size <= INT_MAX;
    if (!ok)
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" would pass 2 GB";
    ok = ok && CopyBytes(*file, dataOut, size, nullptr, "File");
    if (file == &own)
        own.Close();
    if (!ok)
        return false;

    // The entry gets the bare file name in lower case; the folder goes separately into mFolders.
    String name = pending.mPath.FileName();
    name.ToLower();
    InsertEntry(AddedName(name), FileInfo{int32_t(offset), size});
    ConsoleLine(0, nullptr) << "Added: \"" << name << "\" to archive.";
    if (pending.mFolderIndex >= 0 && size_t(pending.mFolderIndex) < mQueuedFolders.size()) {
        // The game data path goes back in front, the form in which mFolders keeps folders and from
        // which WriteDirectory strips it.
        String folder = GameDataPath() + mQueuedFolders[size_t(pending.mFolderIndex)];
        folder.ToLower();
        mFolders.insert(folder);
    }
    return true;
}
