#include "meta/MetaStream.h"

#include "meta/DebugString.h"
#include "foundation/ByteOrder.h"
#include "foundation/Heap.h"
#include "foundation/Symbol.h"
#include "meta/MetaClassDescription.h"
#include "meta/SerializedVersionInfo.h"
#include "foundation/ConsoleLine.h"
#include "resources/FileInterface.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"

#include <algorithm>
#include <cstring>

namespace {

struct MagicForm {
    uint32_t mMagic;
    int mLayoutVersion;
    bool mbEncrypted;
    int mBlockSize, mCipherInterval, mInvertInterval;
};

constexpr MagicForm kMagics[] = {
    {0x4D42494E, 1, false, 0, 0, 0},      // "NIBM"
    {0x4D424553, 1, true, 64, 64, 100},   // "SEBM"
    {0x64AFDEFB, 2, true, 128, 32, 80},
    {0xEB794091, 2, true, 128, 32, 80},
    {0xFB4A1764, 2, true, 128, 32, 80},
    {0x4D545245, 3, false, 0, 0, 0},      // "ERTM"
    {0x64AFDEAA, 3, true, 256, 8, 24},
};

// Where a temporary file is written before it replaces the real one.
String TemporaryName(const String& fileName)
{
    return fileName + ".tmp";
}

// The path as a person finds the file on the host.
String HostForm(const String& path)
{
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr ? fs->GetHostForm(path) : path;
}

} // namespace

template <class T>
MetaStreamArray<T>::~MetaStreamArray()
{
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
    mpData = static_cast<T*>(grown);
    mCapacity = capacity;
    return true;
}

template <class T>
bool MetaStreamArray<T>::Push(const T& value)
{
    if (mSize == mCapacity && !Reserve(mCapacity + std::max(mCapacity, 4)))
        return false;
    mpData[mSize++] = value;
    return true;
}

template class MetaStreamArray<int32_t>;
template class MetaStreamArray<MetaStream::VersionInfoEntry>;
template class MetaStreamArray<MetaStream::MissingMemberHandler>;

MetaStream::MetaStream()
{
    mSectionStack.Reserve(64);
}

MetaStream::~MetaStream()
{
    Close();
}

bool MetaStream::FileFoundDamage() const
{
    return mpFile != nullptr && !mpFile->GetDamage().Empty();
}

bool MetaStream::Fail(const char* what)
{
    mErrorFlags |= kErrorUnusable;
    if (!mbFailureSaid && !FileFoundDamage())
        ConsoleLine(0, "FileSystem") << "MetaStream: \"" << mFileName << "\": " << what;
    mbFailureSaid = true;
    return false;
}

const MetaStream::MissingMemberHandler* MetaStream::GetMissingMemberHandler() const
{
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
        FileInterface* file = fs ? fs->LocateFile(mFileName, FileInterface::kModeRead, 1) : nullptr;
        if (file == nullptr) {
            ConsoleLine(0, nullptr) << "MetaStream::Open: Unable to open \"" << mFileName << "\".";
            return false;
        }
        mpFile = file;
        mFullPath = fs->GetCurrentDirectoryPath() + mFileName;
        return ReadHeader(startOffset);
    }

    if (fs == nullptr || !fs->CheckFileOpens(name.FilePath()))
        return false;
    mFullPath = fs->GetCurrentDirectoryPath() + mFileName;
    mbEncrypted = true;
    mBlockSize = 256;
    mCipherInterval = 8;
    mInvertInterval = 24;
    mLayoutVersion = 3;
    // Qualified: a drive ("c:"), a share ("\\\\") or, for the host's own folders, a rooted path ("\\").
    if (name.Length() < 2 || (name.CStr()[1] != ':' && name.CStr()[0] != '\\')) {
        ConsoleLine(0, nullptr) << "MetaStreams open for write should have a qualified path name! Saving to home directory.";
        fs->SelectSpecialDirectory(2);
    }
    String directory = mFullPath.FilePath();
    directory.ForwardToBackSlashes();
    if (!fs->CheckFileOpens(directory)) {
        ConsoleLine(0, nullptr) << "MetaStream::Open: Unable to find directory \"" << directory << "\"";
        fs->SelectSpecialDirectory(2);
    }
    mWriteDirectory = fs->GetCurrentDirectoryPath();
    mpFile = new FileMemory();
    mbCarriesSectionSizes = true;
    mbCarriesDebugStrings = true;
    mbWriteFailed = false;
    mbPlainBody = false;
    return true;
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
    mDataEnd = mpFile->GetSize();
    mStreamStart = 0;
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
        if (!FileFoundDamage())
            ConsoleLine(0, "FileSystem") << "MetaStream::Open: \"" << HostForm(mFullPath) << "\" is not a meta stream file.";
        mbFailureSaid = true;
        Close();
        mErrorFlags |= kErrorUnusable;
        return false;
    }
    mLayoutVersion = form->mLayoutVersion;
    mbEncrypted = form->mbEncrypted;
    mbCarriesSectionSizes = mpFile->IsSecondOptionClear();
    mbCarriesDebugStrings = mpFile->IsFirstOptionClear();
    if (!mbEncrypted) {
        // The copy starts with the magic; the file stands at its end.
        mReadAheadStart = mStreamStart;
        mReadAheadFill = firstGot;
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
        const int fill = mStreamStart + firstGot == mDataEnd ? got : got / mBlockSize * mBlockSize;
        std::memmove(mReadAhead, mReadAheadInline + 4, size_t(fill));
        TransformBlocks(mReadAhead, 0, fill / mBlockSize, false);
        mReadAheadStart = BlockStreamStart();
        mReadAheadFill = fill;
        mReadAheadPos = 0;
    }

    uint8_t countBytes[4];
    if (ReadData(countBytes, 4) != 4)
        return false;
    const uint32_t count = LoadU32LE(countBytes);
    if (count > uint32_t(kMaxVersionEntries))
        return Fail("the version table is longer than 1000 entries");
    if (!mVersionInfo.Reserve(int(count)))
        return Fail("out of memory for the version table");
    for (uint32_t i = 0; i < count; ++i) {
        VersionInfoEntry entry;
        if (!ReadVersionEntry(entry))
            return false;
        mVersionInfo.Push(entry);
    }
    return true;
}

bool MetaStream::ReadVersionEntry(VersionInfoEntry& entry)
{
    if (mLayoutVersion >= 3) {
        uint8_t hash[8];
        if (ReadData(hash, 8) != 8)
            return false;
        entry.mTypeSymbolCrc = LoadU64LE(hash);
    } else {
        String name;
        if (!SerializeString(name))
            return false;
        // Older files name types by text: as written, cleaned, then with renamed types.
        MetaClassDescription* description = MetaClassDescription::FindByHash(Symbol(name));
        String tried = name;
        if (description == nullptr) {
            tried = Meta::CleanTypeName(name.CStr());
            description = MetaClassDescription::FindByHash(Symbol(tried));
        }
        if (description == nullptr) {
            tried = Meta::LegacyTypeNameToCurrent(tried);
            description = MetaClassDescription::FindByHash(Symbol(tried));
        }
        if (description != nullptr) {
            entry.mTypeSymbolCrc = description->mHash.mCrc64;
        } else {
            ConsoleLine(2, nullptr) << "Warning! Didn't find meta class desription for \"" << tried << "\"";
            entry.mTypeSymbolCrc = Symbol(tried).mCrc64;
        }
    }
    uint8_t crc[4];
    if (ReadData(crc, 4) != 4)
        return false;
    entry.mVersionCrc = LoadU32LE(crc);
    return true;
}

void MetaStream::SetupCipher()
{
    mCipher.InitDefaultKey();
}

void MetaStream::TakeCipherWindow()
{
    ReleaseCipherWindow();
    // Whole blocks of what the file holds after the magic, at most a window's worth; small files
    // make do with the inline copy.
    const int64_t blockBytes = std::max(int64_t(mDataEnd) - BlockStreamStart(), int64_t(0));
    const int64_t rounded = (blockBytes + mBlockSize - 1) / mBlockSize * mBlockSize;
    const int capacity = int(std::min<int64_t>(rounded, kCipherWindowSize));
    if (capacity <= kReadAheadSize)
        return;
    // Without the memory the inline copy still reads the file, in smaller steps.
    auto* window = static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(capacity)));
    if (window == nullptr)
        return;
    mpCipherWindow = window;
    mReadAhead = window;
    mReadAheadCapacity = capacity;
}

void MetaStream::ReleaseCipherWindow()
{
    if (mpCipherWindow != nullptr)
        GetHeap().Free(mpCipherWindow);
    mpCipherWindow = nullptr;
    mReadAhead = mReadAheadInline;
    mReadAheadCapacity = kReadAheadSize;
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

bool MetaStream::TakeBodyForWrite(FileInterface*& body)
{
    body = mpFile;
    mpFile = nullptr;
    if (mSectionStack.GetSize() != 0) {
        mSectionStack.Clear();
        return Fail("a section was left open; the file was not written");
    }
    if (mbWriteFailed)
        return Fail("the body could not be kept in memory; the file was not written");
    return true;
}

bool MetaStream::WriteWholeFile(FileInterface& body, FileInterface& out)
{
    const int bodyLength = body.GetSize();
    body.Seek(0, FileInterface::kSeekSet);
    mbWriteFailed = false;

    uint8_t header[4];
    StoreU32LE(header, mbPlainBody ? kPlainWriteMagic : kWriteMagic);
    if (out.Write(header, 4) != 4)
        mbWriteFailed = true;
    const bool encipher = !mbPlainBody;
    if (encipher)
        SetupCipher();

    // Everything after the magic is the block stream: gathered in whole blocks, transformed in
    // place and written a window at a time. The final partial block stays plain.
    const int64_t streamLength = 4 + 12 * int64_t(mVersionInfo.GetSize()) + bodyLength;
    const int64_t rounded = (streamLength + mBlockSize - 1) / mBlockSize * mBlockSize;
    int capacity = int(std::min<int64_t>(rounded, kCipherWindowSize));
    uint8_t* buffer = capacity > kReadAheadSize ? static_cast<uint8_t*>(GetHeap().Alloc(uint32_t(capacity))) : nullptr;
    if (buffer == nullptr) {
        // A write stream has no use for its read copy: it gathers in smaller steps there.
        buffer = mReadAheadInline;
        capacity = kReadAheadSize;
    }
    int fill = 0;
    int blockIndex = 0;
    auto flush = [&]() {
        const int whole = fill / mBlockSize;
        if (encipher)
            TransformBlocks(buffer, blockIndex, whole, true);
        blockIndex += whole;
        if (!mbWriteFailed && out.Write(buffer, fill) != fill)
            mbWriteFailed = true;
        fill = 0;
    };
    auto put = [&](const uint8_t* bytes, int count) {
        for (int done = 0; done < count;) {
            const int take = std::min(count - done, capacity - fill);
            std::memcpy(buffer + fill, bytes + done, size_t(take));
            fill += take;
            done += take;
            if (fill == capacity)
                flush();
        }
    };
    StoreU32LE(header, uint32_t(mVersionInfo.GetSize()));
    put(header, 4);
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        uint8_t entry[12];
        StoreU64LE(entry, mVersionInfo[i].mTypeSymbolCrc);
        StoreU32LE(entry + 8, mVersionInfo[i].mVersionCrc);
        put(entry, 12);
    }
    // The body goes from memory straight into the gathering buffer.
    for (int done = 0; done < bodyLength && !mbWriteFailed;) {
        const int want = std::min(capacity - fill, bodyLength - done);
        if (body.Read(buffer + fill, want) != want) {
            mbWriteFailed = true;
            break;
        }
        fill += want;
        done += want;
        if (fill == capacity)
            flush();
    }
    if (fill > 0)
        flush();
    if (buffer != mReadAheadInline)
        GetHeap().Free(buffer);
    return !mbWriteFailed;
}

bool MetaStream::FinishWrite()
{
    FileInterface* body = nullptr;
    const bool usable = TakeBodyForWrite(body);
    struct BodyRelease {
        FileInterface* mpBody;
        ~BodyRelease() { delete mpBody; }
    } release{body};
    if (!usable)
        return false;

    FileSysBase* fs = FileSysBase::Get();
    FileSys_Directory* directory = fs ? fs->FindDirectory(mWriteDirectory) : nullptr;
    if (directory == nullptr || directory->IsUnavailable())
        return false;
    fs->SetCurrentDirectory(directory);

    // The new content goes to a temporary file first, so that a failed write leaves the old file.
    const String temporary = TemporaryName(mFileName);
    FileInterface* out = directory->OpenFile(temporary, FileInterface::kModeWrite);
    if (out == nullptr) {
        ConsoleLine(0, "FileSystem") << "MetaStream::Close: Unable to open for writing \"" << mFileName << "\".";
        return false;
    }
    const bool written = WriteWholeFile(*body, *out);
    const bool closed = directory->CloseAndDeleteFile(out);
    if (!closed || !written) {
        directory->DeleteFile(temporary);
        ConsoleLine(0, "FileSystem") << "MetaStream::Close: Unable to write \"" << mFileName << "\"; the old file stays.";
        return false;
    }
    if (!directory->RenameFile(temporary, mFileName)) {
        directory->DeleteFile(temporary);
        ConsoleLine(0, "FileSystem") << "MetaStream::Close: Unable to replace \"" << mFileName << "\".";
        return false;
    }
    return true;
}

bool MetaStream::CloseInto(FileInterface& out)
{
    if (mpFile == nullptr || mMode != eMode_Write)
        return false;
    FileInterface* body = nullptr;
    const bool usable = TakeBodyForWrite(body);
    const bool written = usable && WriteWholeFile(*body, out);
    delete body;
    return written;
}

void MetaStream::Discard()
{
    if (mpFile == nullptr)
        return;
    if (mMode != eMode_Write) {
        ReleaseFile();
        return;
    }
    delete mpFile;
    mpFile = nullptr;
    mSectionStack.Clear();
}

// ---- Blocks ----

void MetaStream::TransformBlocks(uint8_t* blocks, int firstIndex, int count, bool encipher) const
{
    for (int n = 0; n < count; ++n) {
        uint8_t* block = blocks + size_t(n) * size_t(mBlockSize);
        const int index = firstIndex + n;
        if (index % mCipherInterval == 0) {
            if (encipher)
                mCipher.EncryptBuffer(block, uint32_t(mBlockSize));
            else
                mCipher.DecryptBuffer(block, uint32_t(mBlockSize));
        } else if (index % mInvertInterval != 0) {
            // Block sizes are multiples of 8: invert a word at a time.
            for (int i = 0; i < mBlockSize; i += 8) {
                uint64_t word;
                std::memcpy(&word, block + i, 8);
                word = ~word;
                std::memcpy(block + i, &word, 8);
            }
        }
    }
}

bool MetaStream::FillCipherWindow(int position)
{
    const int base = BlockStreamStart();
    if (position < base || position >= mDataEnd)
        return false;
    const int index = (position - base) / mBlockSize;
    const int start = base + index * mBlockSize;
    const int want = std::min(mReadAheadCapacity, mDataEnd - start);
    ParkAt(position);
    if (mpFile->Tell() != start && mpFile->Seek(start, FileInterface::kSeekSet) != start)
        return false;
    const int n = mpFile->Read(mReadAhead, want);
    const int whole = n > 0 ? n / mBlockSize : 0;
    // Only the file's own last block may be short (and is stored plain); a file that gives fewer
    // bytes than it holds leaves whole blocks only.
    const int fill = n == want ? n : whole * mBlockSize;
    if (fill <= position - start)
        return false;
    TransformBlocks(mReadAhead, index, whole, false);
    mReadAheadStart = start;
    mReadAheadFill = fill;
    mReadAheadPos = position - start;
    return true;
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
    if (mMode != eMode_Read)
        return mpFile->Seek(position, FileInterface::kSeekSet) == position;
    if (position < mStreamStart || position > mDataEnd)
        return Fail("a seek points outside the file");
    // Sections end and skips land mostly inside what was taken already.
    if (mReadAheadFill > 0 && position >= mReadAheadStart && position - mReadAheadStart <= mReadAheadFill) {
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

int MetaStream::ReadEnciphered(uint8_t* out, int count)
{
    // What the copy holds first; from there on the stream stands at the copy's end.
    int done = std::min(count, mReadAheadFill - mReadAheadPos);
    if (done > 0) {
        std::memcpy(out, mReadAhead + mReadAheadPos, size_t(done));
        mReadAheadPos += done;
    } else {
        done = 0;
    }
    while (done < count) {
        const int position = mReadAheadStart + mReadAheadPos;
        const int rest = count - done;
        // Whole blocks of a large read go straight into the caller's memory and are deciphered
        // there.
        const int relative = position - BlockStreamStart();
        const int direct = relative % mBlockSize == 0 ? rest / mBlockSize * mBlockSize : 0;
        if (direct > 0 && direct >= mReadAheadCapacity / 2) {
            if (mpFile->Tell() != position && mpFile->Seek(position, FileInterface::kSeekSet) != position) {
                Fail("a seek failed");
                return done;
            }
            if (mpFile->Read(out + done, direct) != direct) {
                ParkAt(position);
                Fail("the file gave fewer bytes than it holds");
                return done;
            }
            TransformBlocks(out + done, relative / mBlockSize, direct / mBlockSize, false);
            done += direct;
            ParkAt(position + direct);
            continue;
        }
        if (!FillCipherWindow(position)) {
            Fail("the file gave fewer bytes than it holds");
            return done;
        }
        const int take = std::min(rest, mReadAheadFill - mReadAheadPos);
        std::memcpy(out + done, mReadAhead + mReadAheadPos, size_t(take));
        mReadAheadPos += take;
        done += take;
    }
    return done;
}

int MetaStream::ReadPlain(uint8_t* out, int count)
{
    // What is left of the copy first; the file then stands at the stream's position.
    const int buffered = mReadAheadFill - mReadAheadPos;
    if (buffered > 0)
        std::memcpy(out, mReadAhead + mReadAheadPos, size_t(buffered));
    DropReadAhead();
    const int rest = count - buffered;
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
    mReadAheadPos = take;
    if (take != rest) {
        Fail("the file gave fewer bytes than it holds");
        return buffered + take;
    }
    return count;
}

bool MetaStream::SerializeString(String& s)
{
    uint8_t lengthBytes[4];
    if (mMode != eMode_Read) {
        StoreU32LE(lengthBytes, s.Length());
        if (WriteData(lengthBytes, 4) != 4)
            return false;
        return s.Length() == 0 || WriteData(s.CStr(), int(s.Length())) == int(s.Length());
    }
    // Most stored texts lie whole in the copy of the file: taken from there without a
    // buffer of their own.
    const int buffered = mReadAheadFill - mReadAheadPos;
    if (buffered >= 4) {
        const uint8_t* at = mReadAhead + mReadAheadPos;
        const uint32_t length = LoadU32LE(at);
        if (length == 0) {
            // Most stored texts of a resource are empty.
            mReadAheadPos += 4;
            s.Clear();
            return true;
        }
        if (length <= uint32_t(buffered - 4)) {
            mReadAheadPos += 4 + int(length);
            const char* chars = reinterpret_cast<const char*>(at + 4);
            const void* zero = std::memchr(chars, 0, length);
            s.AssignChars(chars, zero != nullptr ? uint32_t(static_cast<const char*>(zero) - chars) : length);
            return true;
        }
    }
    uint32_t length = 0;
    if (!ReadStringLength(length))
        return false;
    if (length == 0) {
        s = String();
        return true;
    }
    char small[256];
    char* buffer = length < sizeof(small) ? small : static_cast<char*>(GetHeap().Alloc(length + 1));
    if (buffer == nullptr)
        return Fail("out of memory for a string");
    const bool ok = ReadData(buffer, int(length)) == int(length);
    if (ok) {
        buffer[length] = 0;
        // The text ends at a stored zero byte.
        s.AssignChars(buffer, uint32_t(std::strlen(buffer)));
    }
    if (buffer != small)
        GetHeap().Free(buffer);
    return ok;
}

bool MetaStream::ReadSectionString(String& s)
{
    if (mMode != eMode_Read)
        return false;
    const int buffered = mReadAheadFill - mReadAheadPos;
    if (buffered < 8)
        return false;
    const uint8_t* at = mReadAhead + mReadAheadPos;
    const uint32_t size = LoadU32LE(at);
    const uint32_t length = LoadU32LE(at + 4);
    // The section holds the length and the bytes, nothing more.
    if (length > uint32_t(buffered - 8) || size != length + 8)
        return false;
    mReadAheadPos += 8 + int(length);
    if (length == 0) {
        s.Clear();
        return true;
    }
    const char* chars = reinterpret_cast<const char*>(at + 8);
    const void* zero = std::memchr(chars, 0, length);
    s.AssignChars(chars, zero != nullptr ? uint32_t(static_cast<const char*>(zero) - chars) : length);
    return true;
}

bool MetaStream::ReadStringLength(uint32_t& length)
{
    uint8_t lengthBytes[4];
    if (ReadData(lengthBytes, 4) != 4)
        return false;
    length = LoadU32LE(lengthBytes);
    if (int64_t(GetPosition()) + length > mDataEnd)
        return Fail("a string is longer than the rest of the data");
    return true;
}

bool MetaStream::SerializeDebugString(DebugString& s)
{
    return SerializeString(s);
}

bool MetaStream::SkipString()
{
    uint32_t length = 0;
    return mMode == eMode_Read && ReadStringLength(length) && (length == 0 || Advance(int(length)));
}

// ---- Sections ----

bool MetaStream::BeginBlockGeneral()
{
    if (mpFile == nullptr)
        return Fail("a section in a stream that is not open");
    if (mMode == eMode_Read && mReadAheadFill - mReadAheadPos >= 4) {
        // The size lies in the copy of the file.
        const int start = mReadAheadStart + mReadAheadPos;
        const uint32_t length = LoadU32LE(mReadAhead + mReadAheadPos);
        mReadAheadPos += 4;
        if (length < 4 || int64_t(start) + length > mDataEnd) {
            mSectionStack.Push(start + 4);
            return Fail("a section is longer than the rest of the data");
        }
        return mSectionStack.Push(start + int(length));
    }
    const int start = GetPosition();
    uint8_t size[4] = {0, 0, 0, 0};
    if (mMode != eMode_Read) {
        mSectionStack.Push(start);
        return WriteData(size, 4) == 4;
    }
    if (ReadData(size, 4) != 4) {
        mSectionStack.Push(GetPosition());
        return false;
    }
    const uint32_t length = LoadU32LE(size);
    if (length < 4 || int64_t(start) + length > mDataEnd) {
        // Keep the section pairing: its end is taken as here.
        mSectionStack.Push(GetPosition());
        return Fail("a section is longer than the rest of the data");
    }
    return mSectionStack.Push(int(start + int(length)));
}

bool MetaStream::EndBlockGeneral()
{
    if (mSectionStack.GetSize() == 0)
        return Fail("a section closed that was never opened");
    const int top = mSectionStack.Back();
    mSectionStack.Pop();
    if (mpFile == nullptr)
        return false;
    if (mMode != eMode_Read) {
        const int end = mpFile->Tell();
        uint8_t size[4];
        StoreU32LE(size, uint32_t(end - top));
        if (mpFile->Seek(top, FileInterface::kSeekSet) != top || mpFile->Write(size, 4) != 4 ||
            mpFile->Seek(end, FileInterface::kSeekSet) != end)
            return Fail("a section size could not be written");
        return true;
    }
    if (mReadAheadFill > 0 && top >= mReadAheadStart && top - mReadAheadStart <= mReadAheadFill) {
        // The end lies in the copy of the file: no seek, only a check that the reader did
        // not pass it.
        const int position = mReadAheadStart + mReadAheadPos;
        mReadAheadPos = top - mReadAheadStart;
        return position <= top || Fail("a section was read past its end");
    }
    const int position = GetPosition();
    if (position > top) {
        SeekTo(top);
        return Fail("a section was read past its end");
    }
    return position == top || SeekTo(top);
}

bool MetaStream::SkipToEndOfBlock()
{
    if (mSectionStack.GetSize() == 0 || mMode != eMode_Read)
        return false;
    return SeekTo(mSectionStack.Back());
}

bool MetaStream::Advance(int count)
{
    if (mpFile == nullptr || count < 0)
        return false;
    if (mMode != eMode_Read) {
        const int target = mpFile->Tell() + count;
        return mpFile->Seek(count, FileInterface::kSeekCur) == target;
    }
    const int64_t target = int64_t(GetPosition()) + count;
    if (target > mDataEnd)
        return Fail("a skip goes past the end of the data");
    return SeekTo(int(target));
}

// ---- Version table ----

MetaStream::VersionInfoEntry& MetaStream::AddVersionInfo(uint64_t typeSymbolCrc, uint32_t versionCrc)
{
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        if (mVersionInfo[i].mTypeSymbolCrc == typeSymbolCrc)
            return mVersionInfo[i];
    }
    VersionInfoEntry entry;
    entry.mTypeSymbolCrc = typeSymbolCrc;
    entry.mVersionCrc = versionCrc;
    if (!mVersionInfo.Push(entry)) {
        // Without memory the entry cannot be kept; the stream cannot be written correctly.
        mbWriteFailed = true;
        static VersionInfoEntry sLost;
        sLost = entry;
        return sLost;
    }
    return mVersionInfo.Back();
}

MetaStream::VersionInfoEntry& MetaStream::AddVersionInfo(const SerializedVersionInfo& info)
{
    return AddVersionInfo(info.mTypeSymbol.mCrc64, info.mVersionCrc);
}

void MetaStream::ClearVersionInfo()
{
    mVersionInfo.Clear();
    for (VersionLookup& slot : mVersionLookups)
        slot = VersionLookup();
}

MetaStream::VersionInfoEntry* MetaStream::FindVersionInfo(const MetaClassDescription* description)
{
    if (description == nullptr)
        return nullptr;
    VersionLookup& slot = mVersionLookups[VersionSlot(description)];
    if (slot.mpDescription == description && slot.mIndex < mVersionInfo.GetSize()) {
        VersionInfoEntry& known = mVersionInfo[slot.mIndex];
        if (known.mTypeSymbolCrc == description->mHash.mCrc64 || known.mTypeSymbolCrc == description->mTypeInfoHash.mCrc64)
            return &known;
    }
    // The two symbols' CRCs compared directly: this runs once per object read.
    const uint64_t name = description->mHash.mCrc64;
    const uint64_t typeInfo = description->mTypeInfoHash.mCrc64;
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        const uint64_t crc = mVersionInfo[i].mTypeSymbolCrc;
        if (crc == name || crc == typeInfo) {
            slot.mpDescription = description;
            slot.mIndex = i;
            slot.mMark = 0;
            return &mVersionInfo[i];
        }
    }
    return nullptr;
}
