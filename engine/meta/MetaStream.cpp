// The stream and its file: opening and the header, closing, positions and the plain transfer.
// Writing the file out, the cipher window, sections and strings, and the version table each
// have a file of their own (MetaStream*.cpp).
#include "meta/MetaStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "meta/FileWin32.h"
#include "foundation/Heap.h"
#include "meta/FileInterface.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"

#include <algorithm>
#include <cstring>

namespace {

// One accepted magic and the settings it stands for, which ReadHeader copies into the stream. The
// last three fields matter only when mbEncrypted is set; the plain branch of ReadHeader never
// looks at them.
struct MagicForm {
    uint32_t mMagic;
    int mLayoutVersion;
    bool mbEncrypted;
    int mBlockSize, mCipherInterval, mInvertInterval;
};

// The magic is loaded as a little-endian number, so 0x4D42494E is stored as the bytes N, I, B, M.
// Each magic must appear once, since ReadHeader would let a later duplicate win.
constexpr MagicForm kMagics[] = {
    {0x4D42494E, 1, false, 0, 0, 0},      // "NIBM"
    {0x4D424553, 1, true, 64, 64, 100},   // "SEBM"
    {0x64AFDEFB, 2, true, 128, 32, 80},
    {0xEB794091, 2, true, 128, 32, 80},
    {0xFB4A1764, 2, true, 128, 32, 80},
    {0x4D545245, 3, false, 0, 0, 0},      // "ERTM"
    {0x64AFDEAA, 3, true, 256, 8, 24},
};

// The path as a person finds the file on the host.
String HostForm(const String& path)
{
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr ? fs->GetHostForm(path) : path;
}

// A write whose folder is not known goes where the engine keeps what it makes at run time.
void SelectRunTimeDirectory(FileSysBase& fs)
{
    if (FileSys_Directory* directory = fs.GetRunTimeDirectory())
        fs.SetCurrentDirectory(directory);
}

} // namespace

template <class T>
MetaStreamArray<T>::~MetaStreamArray()
{
    // No element destructors run here and Reserve moves elements as raw bytes, so T has to be a
    // type that survives both.
    GetHeap().Free(mpData);
}

template <class T>
bool MetaStreamArray<T>::Reserve(int capacity)
{
    if (capacity <= mCapacity)
        return true;
    void* grown = GetHeap().Realloc(mpData, uint32_t(capacity) * uint32_t(sizeof(T)));
    if (grown == nullptr)
        return false;
    // The array's pointer and capacity change only after the allocation succeeded, so a failed
    // Reserve leaves both fields as they were.
    mpData = static_cast<T*>(grown);
    mCapacity = capacity;
    return true;
}

template <class T>
bool MetaStreamArray<T>::Push(const T& value)
{
    // Capacity goes 0, 4, 8, 16 and doubles from there. The value must not refer to an element of
    // this same array, because growing may move the storage before it is copied.
    if (mSize == mCapacity && !Reserve(mCapacity + std::max(mCapacity, 4)))
        return false;
    mpData[mSize++] = value;
    return true;
}

// The member functions are defined in this source file, so other files can link only against the
// element types instantiated here. A new element type needs its own line.
template class MetaStreamArray<int32_t>;
template class MetaStreamArray<MetaStream::VersionInfoEntry>;
template class MetaStreamArray<MetaStream::MissingMemberHandler>;

MetaStream::MetaStream()
{
    mSectionStack.Reserve(64);
}

MetaStream::~MetaStream()
{
    // Destroying a stream that is open for writing finishes the file; call Discard first when it
    // should be dropped instead.
    Close();
}

bool MetaStream::FileFoundDamage() const
{
    return mpFile != nullptr && !mpFile->GetDamage().Empty();
}

bool MetaStream::Fail(const char* what)
{
    // The flag is set on every failure, but at most the first is printed. A message held back
    // still counts as said, so later failures stay quiet too. The result is always false so that
    // callers can return it directly.
    mErrorFlags |= kErrorUnusable;
    if (!mbFailureSaid && !FileFoundDamage() && !(mMode == eMode_Read && FileWin32::OpensAreQuiet()))
        ConsoleLine(0, "FileSystem") << "MetaStream: \"" << mFileName << "\": " << what;
    mbFailureSaid = true;
    return false;
}

const MetaStream::MissingMemberHandler* MetaStream::GetMissingMemberHandler() const
{
    // The handler added last is the one in force. The pointer leads into the array's storage, so
    // it does not outlast a change to the handler list.
    const int n = mMissingMemberHandlers.GetSize();
    return n > 0 ? &mMissingMemberHandlers[n - 1] : nullptr;
}

// ---- Opening ----

bool MetaStream::Open(const String& name, int mode, int startOffset)
{
    if (mpFile != nullptr) {
        ConsoleLine(0, nullptr) << "MetaStream::Open: \"" << mFileName << "\" is already open.";
        return false;
    }
    ClearVersionInfo();
    mMode = mode;
    mFileName = name.FileName();
    FileSysBase* fs = FileSysBase::Get();

    if (mode == eMode_Read) {
        // Only the bare file name is looked up; the folder part of the given name plays no role
        // when reading.
        FileInterface* file = fs ? fs->LocateFile(mFileName, FileInterface::kModeRead, 1) : nullptr;
        if (file == nullptr) {
            if (!FileWin32::OpensAreQuiet())
                ConsoleLine(0, nullptr) << "Unable to open \"" << mFileName << "\".";
            return false;
        }
        mpFile = file;
        mFullPath = fs->GetCurrentDirectoryPath() + mFileName;
        return ReadHeader(startOffset);
    }

    if (fs == nullptr || !fs->CheckFileOpens(name.FilePath()))
        return false;
    mFullPath = fs->GetCurrentDirectoryPath() + mFileName;
    // Qualified: a drive ("c:"), a share ("\\\\") or, for the host's own folders, a rooted path ("\\").
    if (name.Length() < 2 || (name.CStr()[1] != ':' && name.CStr()[0] != '\\')) {
        ConsoleLine(0, nullptr) << "MetaStreams open for write should have a qualified path name! Saving to home directory.";
        SelectRunTimeDirectory(*fs);
    }
    String directory = mFullPath.FilePath();
    directory.ForwardToBackSlashes();
    if (!fs->CheckFileOpens(directory)) {
        ConsoleLine(0, nullptr) << "Unable to find the folder \"" << directory << "\"";
        SelectRunTimeDirectory(*fs);
    }
    // Taken after both fallbacks above, so it records the folder that was finally selected.
    mWriteDirectory = fs->GetCurrentDirectoryPath();
    StartWrite();
    return true;
}

bool MetaStream::OpenInMemory(const String& name)
{
    if (mpFile != nullptr) {
        ConsoleLine(0, nullptr) << "MetaStream::Open: \"" << mFileName << "\" is already open.";
        return false;
    }
    // No folder is looked up on this path, so it works without a file system.
    ClearVersionInfo();
    mMode = eMode_Write;
    mFileName = name.FileName();
    mFullPath = name;
    mWriteDirectory = String();
    StartWrite();
    return true;
}

void MetaStream::StartWrite()
{
    // These settings equal the last row of kMagics, which is where a reader takes them from, so
    // the two have to change together.
    mbEncrypted = true;
    mBlockSize = 256;
    mCipherInterval = 8;
    mInvertInterval = 24;
    mLayoutVersion = 3;
    // The body is gathered in memory because the version table stands before it in the file and
    // keeps growing while objects are written.
    mpFile = new FileMemory();
    mbCarriesSectionSizes = true;
    mbCarriesDebugStrings = true;
    mbWriteFailed = false;
    mbPlainBody = false;
}

bool MetaStream::IsStreamMagic(uint32_t magic)
{
    for (const MagicForm& form : kMagics) {
        if (form.mMagic == magic)
            return true;
    }
    return false;
}

bool MetaStream::OpenRead(FileInterface* file, const String& name, int startOffset)
{
    if (mpFile != nullptr || file == nullptr) {
        // The stream owns the file from the call on, even when it refuses it, so the caller must
        // not close it afterwards.
        FileSysBase::CloseAnyFile(file);
        return false;
    }
    ClearVersionInfo();
    mMode = eMode_Read;
    mFileName = name.FileName();
    mFullPath = name;
    mpFile = file;
    return ReadHeader(startOffset);
}

bool MetaStream::ReadHeader(int startOffset)
{
    DropReadAhead();
    ReleaseCipherWindow();
    // Positions are counted from the start of the file, not of the stream, so the end is simply
    // the file's size whatever the start offset.
    mDataEnd = mpFile->GetSize();
    mStreamStart = 0;
    // Without an offset no seek is made, so the file must already stand at its start. An offset
    // equal to the file size passes the check below, but then leaves no bytes for the magic and is
    // refused there.
    if (startOffset > 0) {
        if (startOffset > mDataEnd || mpFile->Seek(startOffset, FileInterface::kSeekSet) != startOffset) {
            mErrorFlags |= kErrorUnusable;
            ConsoleLine(0, "FileSystem") << "MetaStream::Open: \"" << mFullPath << "\" has no stream at that offset.";
            ReleaseFile();
            return false;
        }
        mStreamStart = startOffset;
    }
    // The magic and the first copy's worth after it come in one read: most streams are small.
    const int firstWant = int(std::min<int64_t>(kReadAheadSize + 4, std::max(mDataEnd - mStreamStart, 0)));
    // A stream of fewer than 4 bytes is not read at all; firstGot stays 0 and it is refused as
    // having no known magic.
    const int firstGot = firstWant >= 4 ? mpFile->Read(mReadAheadInline, firstWant) : 0;
    const MagicForm* form = nullptr;
    if (firstGot >= 4) {
        const uint32_t magic = LoadU32LE(mReadAheadInline);
        for (const MagicForm& f : kMagics) {
            if (f.mMagic == magic)
                form = &f;
        }
    }
    if (form == nullptr) {
        if (!FileFoundDamage() && !FileWin32::OpensAreQuiet())
            ConsoleLine(0, "FileSystem") << "MetaStream::Open: \"" << HostForm(mFullPath) << "\" is not a meta stream file.";
        mbFailureSaid = true;
        // The file is released here, whereas a failure in the version table further down leaves it
        // open until Close or the destructor.
        Close();
        mErrorFlags |= kErrorUnusable;
        return false;
    }
    mLayoutVersion = form->mLayoutVersion;
    mbEncrypted = form->mbEncrypted;
    // These two come from the file object rather than the magic. Without section sizes, a blocked
    // member that has no place in the current layout cannot be skipped.
    mbCarriesSectionSizes = mpFile->IsSecondOptionClear();
    mbCarriesDebugStrings = mpFile->IsFirstOptionClear();
    if (!mbEncrypted) {
        // The copy starts with the magic; the file stands at its end.
        mReadAheadStart = mStreamStart;
        mReadAheadFill = firstGot;
        // GetPosition now gives mStreamStart + 4, the first byte of the version count.
        mReadAheadPos = 4;
    } else {
        mBlockSize = form->mBlockSize;
        mCipherInterval = form->mCipherInterval;
        mInvertInterval = form->mInvertInterval;
        SetupCipher();
        TakeCipherWindow();
        // The blocks start after the magic. Only the file's own last block may be short; a file
        // that gave fewer bytes than it holds keeps whole blocks only.
        const int got = firstGot - 4;
        // With 256-byte blocks and 996 bytes after the magic, all 996 are kept if they reach the
        // end of the file, otherwise only 3 * 256 = 768.
        const int fill = mStreamStart + firstGot == mDataEnd ? got : got / mBlockSize * mBlockSize;
        std::memmove(mReadAhead, mReadAheadInline + 4, size_t(fill));
        // Only whole blocks are transformed: of 996 bytes the first 768, while the last 228 stay
        // as they were read.
        TransformBlocks(mReadAhead, 0, fill / mBlockSize, false);
        mReadAheadStart = BlockStreamStart();
        mReadAheadFill = fill;
        mReadAheadPos = 0;
    }

    uint8_t countBytes[4];
    if (ReadData(countBytes, 4) != 4)
        return false;
    const uint32_t count = LoadU32LE(countBytes);
    // Compared as unsigned before the conversion to int, so a count such as 0xFFFFFFFF is refused
    // instead of turning negative.
    if (count > uint32_t(kMaxVersionEntries))
        return Fail("the version table is longer than 1000 entries");
    if (!mVersionInfo.Reserve(int(count)))
        return Fail("out of memory for the version table");
    for (uint32_t i = 0; i < count; ++i) {
        VersionInfoEntry entry;
        if (!ReadVersionEntry(entry))
            return false;
        // The result needs no check, since Reserve has already made room for every entry.
        mVersionInfo.Push(entry);
    }
    return true;
}

// ---- Closing ----

void MetaStream::ReleaseFile()
{
    FileInterface* file = mpFile;
    mpFile = nullptr;
    DropReadAhead();
    ReleaseCipherWindow();
    FileSysBase::CloseAnyFile(file);
}

bool MetaStream::Close()
{
    if (mpFile == nullptr)
        return true;
    if (mMode == eMode_Read) {
        ReleaseFile();
        return true;
    }
    return FinishWrite();
}

bool MetaStream::TakeOver(MetaStream& from)
{
    if (mpFile != nullptr || from.mpFile == nullptr || from.mMode != eMode_Read || from.IsFailed())
        return false;
    // Has to be asked before the other stream gives up its file and its read-ahead, from which the
    // position is worked out.
    const int position = from.GetPosition();
    // The version table is not handed over: this stream's is empty afterwards and the other keeps
    // its own. Open sections are dropped on both sides.
    ClearVersionInfo();
    mMode = eMode_Read;
    mpFile = from.mpFile;
    mFullPath = from.mFullPath;
    mFileName = from.mFileName;
    mErrorFlags = from.mErrorFlags;
    mbFailureSaid = from.mbFailureSaid;
    mbEncrypted = from.mbEncrypted;
    mbCarriesSectionSizes = from.mbCarriesSectionSizes;
    mbCarriesDebugStrings = from.mbCarriesDebugStrings;
    mCipher = from.mCipher;
    mBlockSize = from.mBlockSize;
    mCipherInterval = from.mCipherInterval;
    mInvertInterval = from.mInvertInterval;
    mLayoutVersion = from.mLayoutVersion;
    mStreamStart = from.mStreamStart;
    mDataEnd = from.mDataEnd;
    mSectionStack.Clear();
    // The other's copy of the file stays with it and goes; this one starts empty where it stood.
    from.mpFile = nullptr;
    from.DropReadAhead();
    from.ReleaseCipherWindow();
    from.mSectionStack.Clear();
    DropReadAhead();
    if (mbEncrypted) {
        TakeCipherWindow();
        ParkAt(position);
        return true;
    }
    // The file itself stands at the end of what the other stream had read ahead, so it is moved
    // back to the position the reader had reached.
    return mpFile->Seek(position, FileInterface::kSeekSet) == position || Fail("a seek failed");
}

void MetaStream::Discard()
{
    if (mpFile == nullptr)
        return;
    if (mMode != eMode_Write) {
        ReleaseFile();
        return;
    }
    // Deletes the in-memory body without writing anything, unlike Close, which would finish the
    // file.
    delete mpFile;
    mpFile = nullptr;
    mSectionStack.Clear();
}

int MetaStream::GetRemainingBytesGeneral()
{
    if (mMode != eMode_Read)
        return INT32_MAX;
    if (mpFile == nullptr)
        return 0;
    const int remaining = mDataEnd - GetPosition();
    return remaining > 0 ? remaining : 0;
}

int MetaStream::GetRemainingBlockBytes()
{
    const int remaining = GetRemainingBytes();
    if (mMode != eMode_Read || mSectionStack.GetSize() == 0)
        return remaining;
    // While reading, the stack holds the end position of each open section. With an end at 500 and
    // the position at 420 this gives 80, but if only 30 bytes of data remain, 30 is returned.
    const int inBlock = mSectionStack.Back() - GetPosition();
    return inBlock < 0 ? 0 : (inBlock < remaining ? inBlock : remaining);
}

const SymbolHuffmanTable* MetaStream::GetArchiveTable()
{
    return mpFile != nullptr ? mpFile->GetArchiveTable() : nullptr;
}

int MetaStream::GetPosition()
{
    if (mpFile == nullptr)
        return 0;
    // Enciphered reads go through the window, so the file's own position says nothing about the
    // reader's. A plain stream relies on the file only while its copy is empty.
    if (mMode == eMode_Read && (mbEncrypted || mReadAheadFill > 0))
        return mReadAheadStart + mReadAheadPos;
    return mpFile->Tell();
}

int MetaStream::GetDataOffset()
{
    if (mMode == eMode_Read)
        return GetPosition();
    if (mpFile == nullptr)
        return 0;
    // Magic, entry count, then 12 bytes per version entry before the body.
    return 8 + 12 * mVersionInfo.GetSize() + mpFile->Tell();
}

bool MetaStream::SeekTo(int position)
{
    if (mpFile == nullptr)
        return false;
    // When writing, positions count from the start of the body in memory.
    if (mMode != eMode_Read)
        return mpFile->Seek(position, FileInterface::kSeekSet) == position;
    if (position < mStreamStart || position > mDataEnd)
        return Fail("a seek points outside the file");
    // Sections end and skips land mostly inside what was taken already.
    if (mReadAheadFill > 0 && position >= mReadAheadStart && position - mReadAheadStart <= mReadAheadFill) {
        // The position may equal the end of the copy: everything in it then counts as used, and
        // the next read fetches more.
        mReadAheadPos = position - mReadAheadStart;
        return true;
    }
    if (mbEncrypted) {
        // The block sequence starts after the magic; the next read takes the block that holds
        // the position.
        if (position < BlockStreamStart())
            return Fail("a seek points into the magic of an enciphered file");
        ParkAt(position);
        return true;
    }
    // GetPosition trusts the file's own position only when the copy is empty, so the copy has to
    // go before the seek.
    DropReadAhead();
    return mpFile->Seek(position, FileInterface::kSeekSet) == position;
}

// ---- Transfer ----

int MetaStream::WriteData(const void* data, int count)
{
    if (count <= 0 || data == nullptr)
        return 0;
    if (mpFile == nullptr) {
        Fail("write to a stream that is not open");
        return 0;
    }
    // The body stays plain in memory; Close enciphers it as it writes the file.
    const int n = mpFile->Write(data, count);
    if (n != count)
        mbWriteFailed = true;
    return n;
}

int MetaStream::ReadDataUnbuffered(void* data, int count)
{
    if (count <= 0 || data == nullptr)
        return 0;
    if (mpFile == nullptr) {
        Fail("read from a stream that is not open");
        return 0;
    }
    // Added in 64 bits so that a huge count cannot overflow. A read that is too long is refused
    // whole and moves nothing.
    if (mMode == eMode_Read && int64_t(GetPosition()) + count > mDataEnd) {
        Fail("a read goes past the end of the data");
        return 0;
    }
    if (mMode == eMode_Read && !mbEncrypted)
        return ReadPlain(static_cast<uint8_t*>(data), count);
    if (mMode != eMode_Read) {
        const int n = mpFile->Read(data, count);
        if (n != count) {
            Fail("the file gave fewer bytes than it holds");
            return n < 0 ? 0 : n;
        }
        return n;
    }
    return ReadEnciphered(static_cast<uint8_t*>(data), count);
}

int MetaStream::ReadPlain(uint8_t* out, int count)
{
    // What is left of the copy first; the file then stands at the stream's position.
    const int buffered = mReadAheadFill - mReadAheadPos;
    // Everything left in the copy goes to out, so count must be at least that much.
    if (buffered > 0)
        std::memcpy(out, mReadAhead + mReadAheadPos, size_t(buffered));
    DropReadAhead();
    const int rest = count - buffered;
    // Large remainders go straight to the caller's memory and leave the copy empty; smaller ones
    // refill it, so that following reads can be served from there.
    if (rest >= kReadAheadSize / 2) {
        const int n = mpFile->Read(out + buffered, rest);
        if (n != rest) {
            Fail("the file gave fewer bytes than it holds");
            return buffered + (n < 0 ? 0 : n);
        }
        return count;
    }
    const int start = mpFile->Tell();
    const int want = start < 0 ? 0 : std::min(kReadAheadSize, mDataEnd - start);
    const int n = want > 0 ? mpFile->Read(mReadAhead, want) : 0;
    if (n > 0) {
        mReadAheadStart = start;
        mReadAheadFill = n;
    }
    const int take = std::min(rest, n < 0 ? 0 : n);
    if (take > 0)
        std::memcpy(out + buffered, mReadAhead, size_t(take));
    // If 50 bytes are wanted and the file gives 30, those 30 are delivered and marked as used,
    // then the stream fails and the shorter count is returned.
    mReadAheadPos = take;
    if (take != rest) {
        Fail("the file gave fewer bytes than it holds");
        return buffered + take;
    }
    return count;
}
