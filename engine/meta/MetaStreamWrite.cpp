// Writing a write stream's file: the magic, the version table and the body gathered into whole
// blocks, transformed and written a window at a time, under a temporary name that then replaces
// the file.
#include "meta/MetaStream.h"

#include "foundation/ByteOrder.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "meta/FileWin32.h"
#include "meta/WriteFailures.h"
#include "os/HeldFolder.h"
#include "os/OsError.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a temporary file is written before it replaces the real one: beside it, under a name no
// other program can guess and put a link at first.
String TemporaryName(const String& fileName)
{
    const String folder = fileName.FilePath();
    const std::string temp = os::TemporaryNameFor(std::string(fileName.FileName().View()));
    return folder + String(temp.c_str(), uint32_t(temp.size()));
}

} // namespace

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
    if (directory->RefusesWrite(mFileName))
        return false;

    // The new content goes to a temporary file first, so that a failed write leaves the old file.
    // The lines name the file as the player knows it, by its host path.
    const String temporary = TemporaryName(mFileName);
    const String file = directory->GetPath() + mFileName;
    const auto host = [&] { return fs->GetHostForm(file); };
    const auto reason = [] {
        const os::OsError error = os::GetLastOsError();
        return os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error);
    };
    FileInterface* out = nullptr;
    {
        FileWin32::QuietOpens quiet;
        out = directory->OpenFile(temporary, FileInterface::kModeWriteNew);
    }
    if (out == nullptr) {
        const std::string why = reason();
        if (WriteFailures::ShouldTell(file, why))
            ConsoleLine(0, "FileSystem") << "Cannot write \"" << host() << "\": " << why;
        return false;
    }
    os::SetLastOsError(os::OsError::Ok);
    const bool written = WriteWholeFile(*body, *out);
    const bool closed = directory->CloseAndDeleteFile(out);
    if (!closed || !written) {
        const std::string why = reason();
        directory->DeleteFile(temporary);
        if (WriteFailures::ShouldTell(file, why))
            ConsoleLine(0, "FileSystem") << "Cannot write \"" << host() << "\" (" << why << "); the old file stays.";
        return false;
    }
    os::SetLastOsError(os::OsError::Ok);
    if (!directory->RenameFile(temporary, mFileName)) {
        const std::string why = reason();
        directory->DeleteFile(temporary);
        if (WriteFailures::ShouldTell(file, why))
            ConsoleLine(0, "FileSystem") << "Cannot replace \"" << host() << "\": " << why << ".";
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
