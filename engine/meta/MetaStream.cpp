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

bool MetaStream::Fail(const char* what)
{
    mErrorFlags |= kErrorUnusable;
    ConsoleLine(0, "FileSystem") << "MetaStream: \"" << mFileName << "\": " << what;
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
    uint8_t bytes[4];
    const MagicForm* form = nullptr;
    if (mDataEnd - mStreamStart >= 4 && mpFile->Read(bytes, 4) == 4) {
        const uint32_t magic = LoadU32LE(bytes);
        for (const MagicForm& f : kMagics) {
            if (f.mMagic == magic)
                form = &f;
        }
    }
    if (form == nullptr) {
        ConsoleLine(0, "FileSystem") << "MetaStream::Open: \"" << HostForm(mFullPath) << "\" is not a meta stream file.";
        Close();
        mErrorFlags |= kErrorUnusable;
        return false;
    }
    mLayoutVersion = form->mLayoutVersion;
    mbEncrypted = form->mbEncrypted;
    mbCarriesSectionSizes = mpFile->IsSecondOptionClear();
    mbCarriesDebugStrings = mpFile->IsFirstOptionClear();
    if (mbEncrypted) {
        mBlockSize = form->mBlockSize;
        mCipherInterval = form->mCipherInterval;
        mInvertInterval = form->mInvertInterval;
        SetupCipher();
    }
    mBlockFilePos = mStreamStart + 4;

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
    std::memset(mBlockBuffer, 0, sizeof(mBlockBuffer));
    mBlockPos = 0;
    mBlockIndex = 0;
    mBlockFill = 0;
}

// ---- Closing ----

void MetaStream::ReleaseFile()
{
    FileInterface* file = mpFile;
    mpFile = nullptr;
    DropReadAhead();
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
    mpFile = &out;
    mbWriteFailed = false;

    uint8_t header[8];
    StoreU32LE(header, mbPlainBody ? kPlainWriteMagic : kWriteMagic);
    if (out.Write(header, 4) != 4)
        mbWriteFailed = true;
    SetupCipher();
    mbEncipherWrites = !mbPlainBody;
    StoreU32LE(header, uint32_t(mVersionInfo.GetSize()));
    WriteData(header, 4);
    for (int i = 0; i < mVersionInfo.GetSize(); ++i) {
        uint8_t entry[12];
        StoreU64LE(entry, mVersionInfo[i].mTypeSymbolCrc);
        StoreU32LE(entry + 8, mVersionInfo[i].mVersionCrc);
        WriteData(entry, 12);
    }
    uint8_t chunk[16384];
    for (int done = 0; done < bodyLength && !mbWriteFailed;) {
        const int want = std::min<int>(int(sizeof(chunk)), bodyLength - done);
        if (body.Read(chunk, want) != want) {
            mbWriteFailed = true;
            break;
        }
        WriteData(chunk, want);
        done += want;
    }
    mbEncipherWrites = false;
    if (mBlockPos > 0) {
        if (out.Write(mBlockBuffer, mBlockPos) != mBlockPos)
            mbWriteFailed = true;
        mBlockPos = 0;
    }
    mpFile = nullptr;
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

void MetaStream::TransformBlock(int index, bool encipher)
{
    if (index % mCipherInterval == 0) {
        if (encipher)
            mCipher.EncryptBuffer(mBlockBuffer, uint32_t(mBlockSize));
        else
            mCipher.DecryptBuffer(mBlockBuffer, uint32_t(mBlockSize));
    } else if (index % mInvertInterval != 0) {
        // Block sizes are multiples of 8: invert a word at a time.
        for (int i = 0; i < mBlockSize; i += 8) {
            uint64_t word;
            std::memcpy(&word, mBlockBuffer + i, 8);
            word = ~word;
            std::memcpy(mBlockBuffer + i, &word, 8);
        }
    }
}

bool MetaStream::LoadBlock()
{
    mBlockFilePos = mpFile->Tell();
    const int n = mpFile->Read(mBlockBuffer, mBlockSize);
    if (n <= 0)
        return false;
    if (n == mBlockSize)
        TransformBlock(mBlockIndex, false);
    mBlockFill = n;
    ++mBlockIndex;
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
    if (mMode == eMode_Read) {
        if (mbEncrypted && mBlockPos > 0)
            return mBlockFilePos + mBlockPos;
        if (!mbEncrypted && mReadAheadFill > 0)
            return mReadAheadStart + mReadAheadPos;
    }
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
    if (!mbEncrypted) {
        // Sections end and skips land mostly inside what was taken already.
        if (mReadAheadFill > 0 && position >= mReadAheadStart && position - mReadAheadStart <= mReadAheadFill) {
            mReadAheadPos = position - mReadAheadStart;
            return true;
        }
        DropReadAhead();
        return mpFile->Seek(position, FileInterface::kSeekSet) == position;
    }
    if (position < mStreamStart + 4)
        return mpFile->Seek(position, FileInterface::kSeekSet) == position;
    // Enciphered: land on the block that holds the position, so the block sequence stays in step.
    const int relative = position - (mStreamStart + 4);
    const int index = relative / mBlockSize;
    const int offset = relative % mBlockSize;
    if (mBlockPos > 0 && mBlockIndex == index + 1 && offset < mBlockFill) {
        mBlockPos = offset;
        if (offset > 0)
            return true;
    }
    const int blockStart = mStreamStart + 4 + index * mBlockSize;
    if (mpFile->Seek(blockStart, FileInterface::kSeekSet) != blockStart)
        return Fail("a seek failed");
    mBlockIndex = index;
    mBlockPos = 0;
    mBlockFill = 0;
    if (offset > 0) {
        if (!LoadBlock() || offset > mBlockFill)
            return Fail("a seek points past the data");
        mBlockPos = offset;
    }
    return true;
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
    if (!mbEncipherWrites) {
        const int n = mpFile->Write(data, count);
        if (n != count)
            mbWriteFailed = true;
        return n;
    }
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < count) {
        const int take = std::min(count - done, mBlockSize - mBlockPos);
        std::memcpy(mBlockBuffer + mBlockPos, in + done, size_t(take));
        mBlockPos += take;
        done += take;
        if (mBlockPos == mBlockSize) {
            TransformBlock(mBlockIndex, true);
            mBlockFilePos = mpFile->Tell();
            if (mpFile->Write(mBlockBuffer, mBlockSize) != mBlockSize)
                mbWriteFailed = true;
            ++mBlockIndex;
            mBlockPos = 0;
        }
    }
    return count;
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
    uint8_t* out = static_cast<uint8_t*>(data);
    int done = 0;
    while (done < count) {
        if (mBlockPos == 0 && !LoadBlock()) {
            Fail("an enciphered block is missing");
            return done;
        }
        const int take = std::min(count - done, mBlockFill - mBlockPos);
        if (take <= 0) {
            Fail("a read goes past the last block");
            return done;
        }
        std::memcpy(out + done, mBlockBuffer + mBlockPos, size_t(take));
        mBlockPos += take;
        done += take;
        if (mBlockPos == mBlockSize)
            mBlockPos = 0;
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
    // Most stored texts lie whole in the copy of a plain file: taken from there without a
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
        // The size lies in the copy of a plain file (only plain reads keep one).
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
        // The end lies in the copy of a plain file: no seek, only a check that the reader did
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
