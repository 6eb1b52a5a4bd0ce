/*
 * Reads archives that keep many named files behind one directory, and answers file system lookups
 * from them. OpenFromFile resets the object, reads header and directory into mEntries, sorted by
 * name, and then picks a parent among the global archives; a lookup that misses goes on along the
 * mpParent chain. Constructed archives are linked into one list under sListLock, while opening and
 * searching take the archive's own recursive mpLock. InitGlobalArchives must run before the
 * archives whose FindParent should match a global one, and ReleaseGlobalArchives clears the
 * parents before it deletes the globals.
 */
#include "meta/KZArchive.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "os/EnginePath.h"
#include "meta/Blowfish.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "meta/KZArchive_File.h"
#include "meta/SymbolHuffmanTable.h"
#include "os/CaseFold.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <zlib.h>

namespace {

// The archive list; archives are made and destroyed on the game thread, but a lock costs
// nothing here and keeps tests that build archives on several threads honest.
std::mutex sListLock;
KZArchive* sFirstArchive = nullptr;
KZArchive* sLastArchive = nullptr;
int sArchiveCount = 0;

// The folder of the global archives, owned here from InitGlobalArchives to ReleaseGlobalArchives.
FileSys_Directory* sGlobalDirectory = nullptr;

// zlib's worst ratio is about 1032:1; a directory claiming more than that is damaged.
constexpr int64_t kMaxInflateRatio = 1032;

// Sorting, inserting and the binary searches must share this one order, or lookups would miss
// entries. Offsets play no part in it, so entries with the same name compare equal and form one
// run, from which FindEntry chooses.
bool EntryLess(const KZArchive::Entry& a, const KZArchive::Entry& b)
{
    return std::strcmp(a.mpName, b.mpName) < 0;  // strcmp compares bytes as unsigned
}


// Reads little-endian fields from the header, counting what the file still holds.
class HeaderReader {
public:
    HeaderReader(FileInterface& file, int64_t fileSize)
        : mFile(file), mRemaining(fileSize - file.Tell())
    {
    }
    bool ReadI32(int32_t& value)
    {
        uint8_t bytes[4];
        // A failed read leaves value as it was, so a header field keeps the default that Reset
        // gave it.
        if (mRemaining < 4 || mFile.Read(bytes, 4) != 4)
            return mbOk = false;
        mRemaining -= 4;
        value = LoadI32LE(bytes);
        return true;
    }
    bool ReadByte(uint8_t& value)
    {
        if (mRemaining < 1 || mFile.Read(&value, 1) != 1)
            return mbOk = false;
        mRemaining -= 1;
        return true;
    }
    bool ReadBytes(void* buffer, int64_t count)
    {
        if (count < 0 || count > mRemaining || mFile.Read(buffer, int(count)) != int(count))
            return mbOk = false;
        mRemaining -= count;
        return true;
    }
    int64_t Remaining() const { return mRemaining; }
    // Needed after something else has read from the same file, since those bytes were not counted
    // here.
    void Resync(int64_t fileSize) { mRemaining = fileSize - mFile.Tell(); }
    bool Ok() const { return mbOk; }

private:
    FileInterface& mFile;
    int64_t mRemaining;
    // Stays false after the first failure, so a caller may read several fields in a row and ask
    // Ok() once at the end.
    bool mbOk = true;
};

// Walks the directory image, never past its end.
class DirectoryCursor {
public:
    DirectoryCursor(const uint8_t* bytes, uint32_t size)
        : mpBytes(bytes), mRemaining(size)
    {
    }
    bool ReadI32(int32_t& value)
    {
        if (mRemaining < 4)
            return false;
        value = LoadI32LE(mpBytes);
        mpBytes += 4;
        mRemaining -= 4;
        return true;
    }
    bool ReadText(const char*& text, int32_t& length)
    {
        // The sign is tested before the cast, as a negative length would otherwise turn into a
        // huge unsigned one.
        if (!ReadI32(length) || length < 0 || uint32_t(length) > mRemaining)
            return false;
        // Points into the directory image, without a terminator: it must be used together with
        // length, and only while the image lives.
        text = reinterpret_cast<const char*>(mpBytes);
        mpBytes += length;
        mRemaining -= uint32_t(length);
        return true;
    }
    uint32_t Remaining() const { return mRemaining; }

private:
    const uint8_t* mpBytes;
    uint32_t mRemaining;
};

} // namespace

KZArchive::KZArchive()
{
    std::lock_guard<std::mutex> lock(sListLock);
    // New archives go to the tail, so the list stands in order of construction. FindParent takes
    // the first match in that order.
    mpPrevious = sLastArchive;
    if (sLastArchive != nullptr)
        sLastArchive->mpNext = this;
    else
        sFirstArchive = this;
    sLastArchive = this;
    ++sArchiveCount;
}

KZArchive::~KZArchive()
{
    {
        std::lock_guard<std::recursive_mutex> lock(*mpLock);
        // Files still open may outlive the archive; their mpArchive is set to null so that they do
        // not point at a dead object.
        DetachOpenFiles();
        StopAccessLog();
        CloseArchiveFile();
        if (mpInflate != nullptr) {
            // inflateEnd frees what zlib allocated inside the stream; the delete after it frees
            // only the struct.
            inflateEnd(mpInflate);
            delete mpInflate;
            mpInflate = nullptr;
        }
    }
    // Taken after the archive's own lock was released. OpenFromFile takes the two in the order
    // mpLock, then sListLock, so holding them here the other way round could deadlock.
    std::lock_guard<std::mutex> lock(sListLock);
    // Archives that fall through to this one lose their parent rather than keep a dead one.
    for (KZArchive* other = sFirstArchive; other != nullptr; other = other->mpNext) {
        if (other->mpParent == this)
            other->mpParent = nullptr;
    }
    if (mpPrevious != nullptr)
        mpPrevious->mpNext = mpNext;
    else
        sFirstArchive = mpNext;
    if (mpNext != nullptr)
        mpNext->mpPrevious = mpPrevious;
    else
        sLastArchive = mpPrevious;
    --sArchiveCount;
}

KZArchive* KZArchive::GetFirstArchive()
{
    return sFirstArchive;
}

bool KZArchive::SetChunkSizeKB(int sizeKB)
{
    if (sizeKB < 1 || sizeKB > kMaxChunkSizeKB)
        return false;
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    mChunkSizeKB = sizeKB;
    // The cached chunk was cut at the old size, so it is forgotten together with both buffers.
    mCachedChunkStart = -1;
    mpChunkBuffer.reset();
    mpStoredBuffer.reset();
    return true;
}

void KZArchive::SetOptions(bool first, bool second)
{
    mbFirstOption = first;
    mbSecondOption = second;
}

void KZArchive::SetCodeTable(std::unique_ptr<SymbolHuffmanTable> table)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    mpCodeTable = std::move(table);
}

bool KZArchive::SetParent(KZArchive* parent)
{
    std::lock_guard<std::mutex> lock(sListLock);
    // If A already has B as parent, B.SetParent(A) walks A, then meets B itself and is refused. A
    // ring would make the loops along mpParent run forever. A null parent skips the walk and
    // simply clears the link.
    for (KZArchive* a = parent; a != nullptr; a = a->mpParent) {
        if (a == this) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" cannot fall through to itself";
            return false;
        }
    }
    mpParent = parent;
    return true;
}

void KZArchive::TrackFile(KZArchive_File* file)
{
    file->mpPrevOpen = nullptr;
    file->mpNextOpen = mpOpenFiles;
    if (mpOpenFiles != nullptr)
        mpOpenFiles->mpPrevOpen = file;
    mpOpenFiles = file;
}

void KZArchive::UntrackFile(KZArchive_File* file)
{
    // A file without a predecessor is either the head of the list or not in it; comparing with
    // mpOpenFiles keeps an unlinked file from overwriting the head.
    if (file->mpPrevOpen != nullptr)
        file->mpPrevOpen->mpNextOpen = file->mpNextOpen;
    else if (mpOpenFiles == file)
        mpOpenFiles = file->mpNextOpen;
    if (file->mpNextOpen != nullptr)
        file->mpNextOpen->mpPrevOpen = file->mpPrevOpen;
    file->mpPrevOpen = file->mpNextOpen = nullptr;
}

void KZArchive::DetachOpenFiles()
{
    while (mpOpenFiles != nullptr) {
        // UntrackFile moves the head on to the next file, which is what ends this loop.
        KZArchive_File* file = mpOpenFiles;
        UntrackFile(file);
        file->mpArchive = nullptr;
    }
}

void KZArchive::CloseArchiveFile()
{
    if (mpArchiveFile == nullptr)
        return;
    // The archive owns this file from OpenFromFile on, so it is deleted here and nowhere else in
    // the class's open and close path.
    mpArchiveFile->Close();
    delete mpArchiveFile;
    mpArchiveFile = nullptr;
}

Blowfish& KZArchive::GetCipher()
{
    // Keyed once per archive: the key set-up costs as much as deciphering a chunk.
    if (!mpCipher) {
        mpCipher = std::make_unique<Blowfish>();
        mpCipher->InitDefaultKey();
    }
    return *mpCipher;
}

String KZArchive::GameDataPath() const
{
    // Without a file system the prefix is empty, and ParseDirectory then keeps folder names as
    // stored, apart from lowering them.
    const FileSysBase* fileSys = FileSysBase::Get();
    return fileSys != nullptr ? fileSys->GetSpecialDirectoryPath(2) : String();
}

void KZArchive::Reset()
{
    mbOpen = false;
    mEntries.clear();
    mpNameBlock.reset();
    mFolders.clear();
    mChunkSizes.clear();
    mChunkOffsets.clear();
    mpCodeTable.reset();
    // The values from here on double as defaults for fields that an older header lacks: a version
    // 5 archive stores no chunk size and so keeps kDefaultChunkSizeKB, and a version 1 archive
    // keeps mWordA at 2. The path, the archive file and the parent are left alone.
    mVersion = kWriteVersion;
    mbEnciphered = false;
    mWordA = 2;
    mDataMode = kDataModePlain;
    mWordB = 0;
    mWordC = 0;
    mbFirstOption = mbSecondOption = false;
    mChunkSizeKB = kDefaultChunkSizeKB;
    mDataStart = mDataSize = 0;
    mDataPosition = 0;
    mCachedChunkStart = -1;
    mCachedChunkLength = 0;
    mpChunkBuffer.reset();
    mpStoredBuffer.reset();
}

void KZArchive::Open(const String& path)
{
    auto* file = new FileWin32();
    if (!file->Open(path, FileInterface::kModeRead, 0)) {
        delete file;
        file = nullptr;
    }
    // Called even with a null file, so that the path is recorded and the failure is reported in
    // one place.
    OpenFromFile(path, file);
}

void KZArchive::OpenFromFile(const String& path, FileInterface* file)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // Takes ownership of file, which may be null. The previous file is closed first, as the
    // pointer is about to be overwritten.
    CloseArchiveFile();
    Reset();
    mArchivePath = path;
    SetPath(path);
    mpArchiveFile = file;
    if (mpArchiveFile == nullptr) {
        ConsoleLine(0, nullptr) << "Failed to open archive: \"" << path << "\".";
        return;
    }
    // The archive deletes this file itself, so its tie to the directory that opened it is cut.
    mpArchiveFile->SetDirectory(nullptr);
    mbOpen = ReadHeaderAndDirectory();
    if (!mbOpen) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << path << "\" is damaged; it is left empty";
        const String kept = mArchivePath;
        Reset();
        CloseArchiveFile();
        mArchivePath = kept;
    }
    FindParent();
}

bool KZArchive::ReadHeaderAndDirectory()
{
    FileInterface& file = *mpArchiveFile;
    mFileSize = file.GetSize();
    file.Seek(0, FileInterface::kSeekSet);
    HeaderReader in(file, mFileSize);
    int32_t version = 0;
    if (!in.ReadI32(version))
        return false;
    // Before version 1 the word would be the directory size of a header-less file; no writer
    // made such files, so they count as damage.
    if (version < 1) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" has unknown version " << version;
        return false;
    }
    // A header with a higher version is read by the layout of kWriteVersion.
    mVersion = version > kWriteVersion ? kWriteVersion : version;
    int32_t word = 0;
    // Results are ignored here and in the fields below because a failure sticks in Ok(), which is
    // asked before a count or size is used to take memory.
    in.ReadI32(word);
    mbEnciphered = word != 0;
    // Fields carry no tags, so the order of these blocks is the format. A version 2 header, for
    // example, is the version, the enciphered word, mWordA and then the directory size.
    if (mVersion >= 2)
        in.ReadI32(mWordA);
    if (mVersion >= 3) {
        int32_t chunkCount = 0;
        in.ReadI32(mDataMode);
        in.ReadI32(chunkCount);
        // Each chunk size takes four bytes, so a claim of 1000000 chunks needs 4000000 bytes still
        // in the file. This keeps a damaged count from driving the resize below.
        if (!in.Ok() || chunkCount < 0 || int64_t(chunkCount) * 4 > in.Remaining())
            return false;
        mChunkSizes.resize(size_t(chunkCount));
        for (int32_t& size : mChunkSizes)
            in.ReadI32(size);
        in.ReadI32(mDataSize);
    }
    if (mVersion >= 4) {
        in.ReadI32(mWordB);
        in.ReadI32(mWordC);
    }
    if (mVersion >= 5) {
        in.ReadI32(word);
        mbFirstOption = word != 0;
        in.ReadI32(word);
        mbSecondOption = word != 0;
    }
    if (mVersion >= 7) {
        in.ReadI32(mChunkSizeKB);
        if (in.Ok() && (mChunkSizeKB < 1 || mChunkSizeKB > kMaxChunkSizeKB)) {
            ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\" has chunk size " << mChunkSizeKB << " KB";
            return false;
        }
    }
    if (mVersion >= 8) {
        uint8_t tableFlag = 0;
        if (in.ReadByte(tableFlag) && tableFlag != 0) {
            mpCodeTable = std::make_unique<SymbolHuffmanTable>();
            if (!mpCodeTable->Read(file))
                return false;
            // The code table read straight from the file, behind the back of the header reader,
            // whose count of remaining bytes is therefore taken anew.
            in.Resync(mFileSize);
        }
    }
    int32_t directorySize = 0;
    in.ReadI32(directorySize);
    if (!in.Ok() || directorySize < 0)
        return false;

    // Sizes are checked against the file before any buffer is taken for them.
    const bool compressed = mVersion >= 6 && mDataMode == kDataModeChunked;
    // Only a compressed directory has a second size word; otherwise the stored and the final size
    // are the same number.
    int32_t storedSize = directorySize;
    if (compressed && !in.ReadI32(storedSize))
        return false;
    // With 100 stored bytes, a claim of up to 100 * 1032 + 64 = 103264 bytes passes; anything
    // larger cannot come out of zlib and is refused before memory is taken.
    if (storedSize < 0 || storedSize > in.Remaining() ||
        (compressed && int64_t(directorySize) > int64_t(storedSize) * kMaxInflateRatio + 64)) {
        ConsoleLine(0, "FileSystem") << "Directory of archive \"" << mArchivePath << "\" claims "
                                     << directorySize << " bytes, more than the file holds";
        return false;
    }
    // With nothrow, a refused allocation becomes a false return that leaves the archive empty,
    // instead of an exception passing through OpenFromFile.
    std::unique_ptr<uint8_t[]> directory(new (std::nothrow) uint8_t[size_t(directorySize) + 1]);
    if (!directory)
        return false;
    if (compressed) {
        std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[size_t(storedSize) + 1]);
        if (!stored || !in.ReadBytes(stored.get(), storedSize))
            return false;
        // uncompress takes the room in the buffer through this variable and returns the bytes
        // written, so output that is too short is caught as well as output that does not fit.
        uLongf produced = uLongf(directorySize);
        if (uncompress(directory.get(), &produced, stored.get(), uLong(storedSize)) != Z_OK ||
            produced != uLongf(directorySize)) {
            ConsoleLine(0, "FileSystem") << "Directory of archive \"" << mArchivePath << "\" does not inflate to "
                                         << directorySize << " bytes";
            return false;
        }
    } else if (!in.ReadBytes(directory.get(), directorySize)) {
        return false;
    }
    // Inflating comes first because the directory was enciphered before it was packed. Blowfish
    // works on blocks of 8 bytes, so the size is rounded down: of 29 bytes, 24 are deciphered and
    // the last 5 are taken as they stand.
    if (mbEnciphered)
        GetCipher().DecryptBuffer(directory.get(), uint32_t(directorySize) & ~7u);

    // File data begins right behind the directory, and entry offsets count from here.
    // ParseDirectory needs this value for its limit, so it must be set before that call.
    mDataStart = file.Tell();
    if (!ParseDirectory(directory.get(), uint32_t(directorySize)))
        return false;

    // Where each chunk lies in the file, so that a chunk load needs no walk of the table.
    mChunkOffsets.resize(mChunkSizes.size());
    int64_t at = mDataStart;
    for (size_t i = 0; i < mChunkSizes.size(); ++i) {
        mChunkOffsets[i] = at;
        // A size of zero or less takes no room: sizes 100, -5 and 40 from a start of 1000 give the
        // offsets 1000, 1100 and 1100.
        at += mChunkSizes[i] > 0 ? mChunkSizes[i] : 0;
    }
    mDataPosition = mDataStart;
    return true;
}

bool KZArchive::ParseDirectory(const uint8_t* bytes, uint32_t size)
{
    DirectoryCursor in(bytes, size);
    const String gameData = GameDataPath();
    int32_t folderCount = 0;
    if (!in.ReadI32(folderCount) || folderCount < 0 || int64_t(folderCount) * 4 > in.Remaining()) {
        ConsoleLine(0, "FileSystem") << "Folder table of archive \"" << mArchivePath << "\" runs past its directory";
        return false;
    }
    for (int32_t i = 0; i < folderCount; ++i) {
        const char* text = nullptr;
        int32_t length = 0;
        if (!in.ReadText(text, length)) {
            ConsoleLine(0, "FileSystem") << "Folder table of archive \"" << mArchivePath << "\" runs past its directory";
            return false;
        }
        String folder = gameData;
        folder.AppendChars(text, uint32_t(length));
        // Stored lowered and with the game data path in front, because FindDirectory compares them
        // with a lowered full path.
        folder.ToLower();
        mFolders.insert(folder);
    }

    int32_t fileCount = 0;
    // The smallest entry is 16 bytes, a name length and three more words with an empty name. With
    // 160 bytes left, a count above 10 is refused before room is reserved for it.
    if (!in.ReadI32(fileCount) || fileCount < 0 || int64_t(fileCount) * 16 > in.Remaining()) {
        ConsoleLine(0, "FileSystem") << "File table of archive \"" << mArchivePath << "\" runs past its directory";
        return false;
    }
    // The furthest a file may reach into the data, so that a damaged entry never reads another
    // archive's bytes or past the file.
    int64_t dataLimit = mFileSize - mDataStart;
    // Offsets in a chunked archive are measured in chunks of full size, not in the packed bytes of
    // the file: 3 chunks of 64 KB allow offsets and sizes up to 196608.
    if (mDataMode == kDataModeChunked)
        dataLimit = int64_t(mChunkSizes.size()) * int64_t(mChunkSizeKB) * 1024;
    // Keeps the sum of mDataStart and an entry's offset, which OpenFile hands to the file, within
    // the range of int.
    dataLimit = std::min<int64_t>(dataLimit, int64_t(INT_MAX) - mDataStart);

    // An entry whose name still points into the directory image. That image is gone once
    // ReadHeaderAndDirectory returns, so the names are copied into mpNameBlock further down.
    struct Raw {
        const char* text;
        int32_t length;
        FileInfo info;
    };
    std::vector<Raw> raws;
    raws.reserve(size_t(fileCount));
    uint64_t nameBytes = 0;
    int dropped = 0;
    for (int32_t i = 0; i < fileCount; ++i) {
        Raw raw{};
        // This word is read only to step over it.
        int32_t skipped = 0;
        if (!in.ReadText(raw.text, raw.length) || !in.ReadI32(skipped) || !in.ReadI32(raw.info.mOffset) ||
            !in.ReadI32(raw.info.mSize)) {
            ConsoleLine(0, "FileSystem") << "File table of archive \"" << mArchivePath << "\" runs past its directory";
            return false;
        }
        // Added in 64 bits, so a large offset and size cannot wrap into range. An entry that ends
        // exactly at the limit is kept, and a bad one costs only itself, not the archive.
        if (raw.info.mOffset < 0 || raw.info.mSize < 0 ||
            int64_t(raw.info.mOffset) + raw.info.mSize > dataLimit) {
            ++dropped;
            continue;
        }
        nameBytes += uint64_t(raw.length) + 1;
        raws.push_back(raw);
    }
    if (dropped != 0) {
        ConsoleLine(0, "FileSystem") << "Archive \"" << mArchivePath << "\": " << dropped
                                     << " entries lie outside its data and are left out";
    }
    // Names are looked for folded (every letter, see os/CaseFold.h); an archive written when only
    // ASCII letters were lowered may hold others in upper case. Its ASCII is matched as stored.
    std::vector<std::string> folded(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        const std::string_view text(raws[i].text, size_t(raws[i].length));
        if (std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; })) {
            folded[i] = os::FoldCasePastAscii(text);
            // Folding can change the length in bytes, so the total is corrected: with 100 bytes
            // counted, a 10-byte name that folds to 9 leaves 99. A total that is too small would
            // let the copies below run past the block.
            nameBytes = nameBytes - uint64_t(raws[i].length) + folded[i].size();
        }
    }
    // One block holds the names of the whole directory and mEntries points into it, so the two
    // must be replaced together, as Reset does.
    mpNameBlock.reset(new char[nameBytes + 1]);
    char* next = mpNameBlock.get();
    mEntries.reserve(raws.size());
    for (size_t i = 0; i < raws.size(); ++i) {
        // An empty folded string marks a name of pure ASCII, which is copied from the directory as
        // it is.
        const std::string_view text = folded[i].empty() ? std::string_view(raws[i].text, size_t(raws[i].length))
                                                        : std::string_view(folded[i]);
        std::memcpy(next, text.data(), text.size());
        next[text.size()] = '\0';
        mEntries.push_back(Entry{next, raws[i].info});
        next += text.size() + 1;
    }
    // Equal names keep the order of the directory.
    SortEntries(mEntries);
    return true;
}

void KZArchive::FindParent()
{
    ConsoleLine(0, nullptr) << "Looking for globals for " << mArchivePath;
    const String ownName = mArchivePath.FileName();
    KZArchive* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(sListLock);
        for (KZArchive* global = sFirstArchive; global != nullptr; global = global->mpNext) {
            if (!global->mbGlobal || global == this)
                continue;
            // Cuts off the leading "global" of the file name. From "global_x.kzarch" remains
            // "_x.kzarch", which an archive named "level_x.kzarch" contains, so it takes that
            // global as parent. The first match in list order wins.
            const String suffix = global->mArchivePath.FileName().Substr(6);
            ConsoleLine(0, nullptr) << "Checking global archive with suffix " << suffix << "...";
            if (ownName.Contains(suffix.View())) {
                ConsoleLine(0, nullptr) << "Match! Setting as parent...";
                found = global;
                break;
            }
        }
    }
    // SetParent takes sListLock itself, and that mutex is not recursive, so the call has to wait
    // until the scan above has released it.
    if (found != nullptr)
        SetParent(found);
}

void KZArchive::SortEntries(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), EntryLess);
}

void KZArchive::InsertEntry(const char* name, FileInfo info)
{
    const Entry entry{name, info};
    // Goes behind entries of the same name, as the stable sort would place it. Only the pointer is
    // stored, so the name must outlive the entry, and it must already be lowered for OpenFile to
    // find it.
    mEntries.insert(std::upper_bound(mEntries.begin(), mEntries.end(), entry, EntryLess), entry);
}

int KZArchive::FindEntry(const char* lowerName) const
{
    const Entry probe{lowerName, FileInfo()};
    auto first = std::lower_bound(mEntries.begin(), mEntries.end(), probe, EntryLess);
    auto last = std::upper_bound(first, mEntries.end(), probe, EntryLess);
    if (first == last)
        return -1;
    // Among equal names, the one whose data lies nearest to where reading stands now (the
    // earlier on a tie): the data position, which means the same in plain and chunked archives.
    const int64_t here = int64_t(mDataPosition) - mDataStart;
    auto best = first;
    int64_t bestDistance = std::llabs(int64_t(first->mInfo.mOffset) - here);
    for (auto it = first + 1; it != last && bestDistance != 0; ++it) {
        const int64_t distance = std::llabs(int64_t(it->mInfo.mOffset) - here);
        // Strictly less, so that on a tie the earlier entry stays.
        if (distance < bestDistance) {
            best = it;
            bestDistance = distance;
        }
    }
    return int(best - mEntries.begin());
}

bool KZArchive::HasEntry(const char* lowerName) const
{
    const Entry probe{lowerName, FileInfo()};
    return std::binary_search(mEntries.begin(), mEntries.end(), probe, EntryLess);
}

FileInterface* KZArchive::OpenFile(const String& name, int mode)
{
    KZArchive* parent = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(*mpLock);
        // Archives are read only through this call: a request to write is refused here and is not
        // passed on to the parent.
        if (IsUnavailable() || mode == FileInterface::kModeWrite)
            return nullptr;
        const String lower = name.ToLowerCopy();
        const int index = FindEntry(lower.CStr());
        if (index >= 0) {
            const Entry& entry = mEntries[size_t(index)];
            auto* file = new KZArchive_File();
            file->Open(name, FileInterface::kModeRead, uint32_t(GetKind()));
            // The file gets an absolute position in the archive, hence the sum with mDataStart.
            file->SetArchive(this, mDataStart + entry.mInfo.mOffset, entry.mInfo.mSize);
            // Logged by the archive that holds the entry; a name found in a parent goes into the
            // parent's log, if it keeps one.
            if (mpAccessLog != nullptr) {
                const String line = name + "\n";
                mpAccessLog->Write(line.CStr(), int(line.Length()));
            }
            return file;
        }
        // Fetched under the lock but asked after its release, so the climb itself does not hold
        // one archive's lock while waiting for the next.
        parent = mpParent;
    }
    return parent != nullptr ? parent->OpenFile(name, mode) : nullptr;
}

bool KZArchive::DeleteFile(const String& name)
{
    return RemoveFile(name);
}

bool KZArchive::RenameFile(const String& name, const String& /*newName*/)
{
    ConsoleLine(0, "FileSystem") << "Cannot rename \"" << name << "\" inside archive \"" << mArchivePath << "\"";
    return false;
}

void KZArchive::AddSubDirectory(FileSys_Directory* directory, bool /*atFront*/)
{
    // Ownership passes in with the call, and an archive keeps no sub-directories, so the directory
    // is destroyed at once. The caller must not use the pointer afterwards.
    delete directory;
}

FileSys_Directory* KZArchive::CreateForScan(FileSys_Directory& parent, const String& fullPath)
{
    auto* archive = new KZArchive();
    archive->SetFlags(uint32_t(parent.GetKind()));
    // May be null; OpenFromFile accepts that and reports it.
    FileInterface* file = parent.OpenFile(BareName(fullPath), FileInterface::kModeRead);
    // A file that would not open still gives an (empty) archive, so a second scan does not try
    // it again.
    archive->OpenFromFile(fullPath, file);
    return archive;
}

FileSys_Directory* KZArchive::FindDirectory(const String& nameOrPath)
{
    if (IsUnavailable())
        return nullptr;
    const String lower = nameOrPath.ToLowerCopy();
    for (KZArchive* a = this; a != nullptr; a = a->mpParent) {
        std::lock_guard<std::recursive_mutex> lock(*a->mpLock);
        // An archive answers to its own path only when a trailing backslash makes it a folder, as
        // in "a.kzarch\".
        if (lower == a->mArchivePath.ToLowerCopy() + "\\")
            return a;
        // For a folder known to a parent the answer is still this archive, not the parent, so that
        // a later OpenFile looks here first and then falls through.
        if (a->mFolders.count(lower) != 0)
            return this;
    }
    return nullptr;
}

KZArchive* KZArchive::FindDirectoryForFile(const String& name)
{
    if (IsUnavailable())
        return nullptr;
    const String lower = name.ToLowerCopy();
    for (KZArchive* a = this; a != nullptr; a = a->mpParent) {
        std::lock_guard<std::recursive_mutex> lock(*a->mpLock);
        // Unlike FindDirectory, this names the archive that really holds the entry, which may be a
        // parent.
        if (a->HasEntry(lower.CStr()))
            return a;
    }
    return nullptr;
}

bool KZArchive::CompleteName(String& name)
{
    if (IsUnavailable())
        return false;
    const String mask = name.ToLowerCopy();
    for (KZArchive* a = this; a != nullptr; a = a->mpParent) {
        std::lock_guard<std::recursive_mutex> lock(*a->mpLock);
        for (const Entry& entry : a->mEntries) {
            // Entries are in byte order, so the first match is the lowest name, and this archive's
            // matches come before those of its parents. The caller's name is left untouched when
            // nothing matches.
            if (WildcardMatch(entry.mpName, mask.CStr())) {
                name = entry.mpName;
                return true;
            }
        }
    }
    return false;
}

String KZArchive::FindFirstFile(const String& mask)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    mpSearchArchive = this;
    mSearchPosition = 0;
    // FindNextFile locks again, which works because mpLock is recursive. The place of the search
    // lives in the archive, so a new search ends the one before it.
    return FindNextFile(mask);
}

String KZArchive::FindNextFile(const String& mask)
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    if (IsUnavailable())
        return String();
    const String lowerMask = mask.ToLowerCopy();
    while (mpSearchArchive != nullptr) {
        // At the end of one archive the search moves on to its parent from position 0. A name
        // present in both is therefore returned twice; GetFileNames, which fills a set, gives it
        // once.
        if (mSearchPosition >= mpSearchArchive->mEntries.size()) {
            mpSearchArchive = mpSearchArchive->mpParent;
            mSearchPosition = 0;
            continue;
        }
        String name(mpSearchArchive->mEntries[mSearchPosition++].mpName);
        name.ToLower();
        if (WildcardMatch(name.CStr(), lowerMask.CStr()))
            return name;
    }
    return String();
}

void KZArchive::EndFind()
{
    std::lock_guard<std::recursive_mutex> lock(*mpLock);
    // From now on FindNextFile returns an empty name until FindFirstFile starts a new search.
    mpSearchArchive = nullptr;
    mSearchPosition = 0;
}

void KZArchive::GetFileNames(Set<String>& names, const String& mask)
{
    if (IsUnavailable())
        return;
    const String lowerMask = mask.ToLowerCopy();
    for (KZArchive* a = this; a != nullptr; a = a->mpParent) {
        std::lock_guard<std::recursive_mutex> lock(*a->mpLock);
        for (const Entry& entry : a->mEntries) {
            if (WildcardMatch(entry.mpName, lowerMask.CStr()))
                names.insert(String(entry.mpName));
        }
    }
}

void InitGlobalArchives(const String& base)
{
    String folder = base;
    // An empty base gets no separator, which leaves the plain relative folder "global\".
    if (folder.Length() != 0 && folder.Back() != '\\' && folder.Back() != '/')
        folder += "\\";
    FileSysBase* fileSys = FileSysBase::Get();
    // Below a mounted disk folder the global folder lives where that folder lives on the host;
    // otherwise the path itself names it.
    std::string host;
    if (fileSys != nullptr) {
        // The cast gives null for a directory that is not a disk folder; host then stays empty.
        if (auto* parent = dynamic_cast<DirectoryWin32*>(fileSys->FindDirectory(folder)))
            host = parent->GetHostFolder() + "/global";
    }
    folder += "global\\";
    auto* directory = new DirectoryWin32(folder, String(host.c_str(), uint32_t(host.size())));
    directory->SetFlags(FileSys_Directory::kFlagGameDataKind);
    ConsoleLine(kConsoleDetail, nullptr) << "Global archives: looking in "
                                         << (host.empty() ? os::ToHostSeparators(folder.View()) : host + "/");
    if (fileSys != nullptr)
        fileSys->AddDirectory(directory, true);

    // In byte order, so that the order of parents is the same on every host.
    const String mask("global*.kzarch");
    Set<String> names;
    // The names are gathered before an archive is opened, so the directory's search is finished
    // when its files are opened below.
    for (String name = directory->FindFirstFile(mask); !name.Empty(); name = directory->FindNextFile(mask))
        names.insert(name);
    directory->EndFind();
    for (const String& name : names) {
        ConsoleLine(kConsoleDetail, nullptr) << "Found global archive: " << name;
        // Kept only by the archive list. ReleaseGlobalArchives finds it there by its global mark
        // and deletes it.
        auto* archive = new KZArchive();
        archive->OpenFromFile(directory->GetLocation() + name, directory->OpenFile(name, FileInterface::kModeRead));
        // Marked only now, so that it may itself take an earlier global archive as parent.
        archive->SetGlobal(true);
    }
    if (!names.empty()) {
        ConsoleLine(kConsoleDetail, nullptr) << "Global archives: their folder is searched first";
        // A second call replaces the folder of the first. The file system is told before the
        // delete, or it would keep a pointer to a dead directory.
        if (sGlobalDirectory != nullptr) {
            if (fileSys != nullptr)
                fileSys->RemoveDirectoryA(sGlobalDirectory);
            delete sGlobalDirectory;
        }
        sGlobalDirectory = directory;
    } else {
        ConsoleLine(kConsoleDetail, nullptr) << "Global archives: none found; the folder is not searched";
        if (fileSys != nullptr)
            fileSys->RemoveDirectoryA(directory);
        delete directory;
    }
}

void ReleaseGlobalArchives()
{
    // Collected first, because deleting an archive unlinks it from the very list being walked and
    // takes sListLock, which is held during the scan.
    std::vector<KZArchive*> globals;
    {
        std::lock_guard<std::mutex> lock(sListLock);
        for (KZArchive* a = sFirstArchive; a != nullptr; a = a->GetNextArchive()) {
            if (a->IsGlobal())
                globals.push_back(a);
        }
    }
    // Walked without sListLock, since SetParent takes it for each archive.
    for (KZArchive* a = KZArchive::GetFirstArchive(); a != nullptr; a = a->GetNextArchive())
        a->SetParent(nullptr);
    for (KZArchive* a : globals)
        delete a;
    if (sGlobalDirectory != nullptr) {
        if (FileSysBase* fileSys = FileSysBase::Get())
            fileSys->RemoveDirectoryA(sGlobalDirectory);
        delete sGlobalDirectory;
        // Cleared so that another call, or a later InitGlobalArchives, does not delete the folder
        // again.
        sGlobalDirectory = nullptr;
    }
}
