/*
 * Lets minizip work on engine files. ZipOpenReader hands it a table of callbacks, each working on
 * a ZipStream that wraps the file in a ZipReadBuffer. The stream made during the open reaches
 * ZipOpenReader through a thread-local pointer and is then listed under the reader's handle in a
 * locked map, where ZipReadAt finds it to read at any offset. ZipCloseReader takes it off the list
 * before minizip closes it. The ZipFile functions do the plain file work underneath and turn away
 * null files.
 */
#include "meta/ZipFileCallbacks.h"

#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "meta/ZipReadBuffer.h"

#include <climits>
#include <cstdint>
#include <minizip/unzip.h>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// The reader's stream: the file behind a read window, and whether its last operation fell short.
// The reader asks the latter after any short read to tell damage from the end of the file.
struct ZipStream {
    explicit ZipStream(FileInterface* file) : mBuffer(file) {}
    ZipReadBuffer mBuffer;
    bool mbShort = false;
};

// The stream the reader being opened on this thread got, and each open reader's stream, so that
// an entry's raw bytes can be read at any place (ZipReadAt).
thread_local ZipStream* tOpenedStream = nullptr;

std::mutex& ReaderStreamsLock()
{
    // Made on the heap and never deleted, as is the map below, so a reader closed late in the
    // program's shutdown still finds both.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Callers hold ReaderStreamsLock. The map does not own its streams: CloseCallback deletes them.
std::unordered_map<void*, ZipStream*>& ReaderStreams()
{
    static auto* streams = new std::unordered_map<void*, ZipStream*>;
    return *streams;
}

voidpf ZCALLBACK OpenCallback(voidpf opaque, const void* name, int mode)
{
    const char* fileName = static_cast<const char*>(name);
    FileInterface* file = nullptr;
    if ((mode & ZLIB_FILEFUNC_MODE_READ) != 0) {
        file = ZipOpenFile(static_cast<FileSys_Directory*>(opaque), String(fileName));
    } else if (opaque == nullptr) {
        if (FileSysBase* fs = FileSysBase::Get())
            file = fs->OpenByMode(String(fileName), "wb");
    }
    if (file == nullptr)
        return nullptr;
    // The stream may outlive the folder that opened it (a reader kept by an open zip entry), so
    // it closes itself.
    file->SetDirectory(nullptr);
    auto* stream = new (std::nothrow) ZipStream(file);
    if (stream == nullptr)
        ZipFileClose(file);
    // unzOpen2_64 returns its own handle and not this stream, so the stream is passed to
    // ZipOpenReader this way.
    tOpenedStream = stream;
    return stream;
}

uLong ZCALLBACK ReadCallback(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto* s = static_cast<ZipStream*>(stream);
    // A request beyond INT_MAX is cut to it, and the result is judged against the cut size. A
    // negative count from the read becomes 0 with mbShort set.
    const int want = size > uLong(INT_MAX) ? INT_MAX : int(size);
    const int got = s->mBuffer.Read(buffer, want);
    s->mbShort = got != want;
    return got > 0 ? uLong(got) : 0;
}

uLong ZCALLBACK WriteCallback(voidpf, voidpf stream, const void* buffer, uLong size)
{
    auto* s = static_cast<ZipStream*>(stream);
    const int want = size > uLong(INT_MAX) ? INT_MAX : int(size);
    const int put = s->mBuffer.Write(buffer, want);
    s->mbShort = put != want;
    return put > 0 ? uLong(put) : 0;
}

ZPOS64_T ZCALLBACK TellCallback(voidpf, voidpf stream)
{
    const int64_t position = static_cast<ZipStream*>(stream)->mBuffer.Tell();
    return position >= 0 ? ZPOS64_T(position) : ZPOS64_T(-1);
}

long ZCALLBACK SeekCallback(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* s = static_cast<ZipStream*>(stream);
    // The reader steps back from where it stands (to an extra field it has just copied out) with
    // a negative offset carried in the unsigned one.
    const int64_t signedOffset = int64_t(offset);
    if (origin != ZLIB_FILEFUNC_SEEK_CUR && signedOffset < 0) {
        s->mbShort = true;
        return -1;
    }
    const int result = s->mBuffer.Seek(signedOffset, origin);
    s->mbShort = result != 0;
    return result;
}

int ZCALLBACK CloseCallback(voidpf, voidpf stream)
{
    auto* s = static_cast<ZipStream*>(stream);
    // The read buffer does not own its file, so the file is closed here, while the stream that
    // names it still exists.
    const int closed = ZipFileClose(s->mBuffer.File());
    delete s;
    return closed;
}

int ZCALLBACK ErrorCallback(voidpf, voidpf stream)
{
    return static_cast<ZipStream*>(stream)->mbShort ? 1 : 0;
}

int ByteCount(int elementSize, int elementCount)
{
    // Multiplied in 64 bits so that it cannot wrap: 65536 x 32768 is 2147483648, one past INT_MAX,
    // and gives 0, on which the callers return without touching the file.
    const int64_t total = int64_t(elementSize) * elementCount;
    return total > 0 && total <= INT_MAX ? int(total) : 0;
}

} // namespace

int ZipFileRead(void* buffer, int elementSize, int elementCount, FileInterface* file)
{
    const int count = ByteCount(elementSize, elementCount);
    if (file == nullptr || buffer == nullptr || count == 0)
        return 0;
    return file->Read(buffer, count);
}

int ZipFileWrite(const void* buffer, int elementSize, int elementCount, FileInterface* file)
{
    const int count = ByteCount(elementSize, elementCount);
    if (file == nullptr || buffer == nullptr || count == 0)
        return 0;
    return file->Write(buffer, count);
}

int64_t ZipFileTell(FileInterface* file)
{
    return file != nullptr ? file->Tell64() : -1;
}

int ZipFileSeek(FileInterface* file, int64_t offset, int origin)
{
    if (file == nullptr)
        return -1;
    int64_t target = 0;
    switch (origin) {
    case FileInterface::kSeekSet:
        target = offset;
        break;
    case FileInterface::kSeekCur:
        if (__builtin_add_overflow(file->Tell64(), offset, &target))
            return -1;
        break;
    case FileInterface::kSeekEnd:
        // The reader's meaning (the C library's); it only ever asks for the end itself.
        if (__builtin_add_overflow(file->GetSize64(), offset, &target))
            return -1;
        break;
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    // The target was worked out to check the file's answer. Landing anywhere else is a failure,
    // yet the file may have moved, which ZipReadBuffer::SeekFile allows for by asking it again.
    return file->Seek64(offset, origin) == target ? 0 : -1;
}

FileInterface* ZipOpenFile(FileSys_Directory* folder, const String& name)
{
    // Any directory part is dropped. A given folder is the one place looked in, with no falling
    // back to the file system's chain.
    const String bare = name.FileName();
    if (folder != nullptr)
        return folder->OpenFile(bare, FileInterface::kModeRead);
    FileSysBase* fs = FileSysBase::Get();
    return fs != nullptr ? fs->OpenByMode(bare, "rb") : nullptr;
}

int ZipFileClose(FileInterface* file)
{
    if (file == nullptr)
        return 0;
    if (FileSysBase* fs = FileSysBase::Get())
        return fs->CloseFile(file) ? 1 : 0;
    const bool closed = file->Close();
    delete file;
    return closed ? 1 : 0;
}

void* ZipOpenReader(FileSys_Directory* folder, const String& name)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenCallback;
    functions.zread_file = ReadCallback;
    functions.zwrite_file = WriteCallback;
    functions.ztell64_file = TellCallback;
    functions.zseek64_file = SeekCallback;
    functions.zclose_file = CloseCallback;
    functions.zerror_file = ErrorCallback;
    functions.opaque = folder;
    tOpenedStream = nullptr;
    void* reader = unzOpen2_64(name.CStr(), &functions);
    // When the open fails, unzOpen2_64 has already closed the stream it got, so the pointer may be
    // dead and is listed only along with a reader.
    if (reader != nullptr && tOpenedStream != nullptr) {
        std::lock_guard<std::mutex> lock(ReaderStreamsLock());
        ReaderStreams()[reader] = tOpenedStream;
    }
    tOpenedStream = nullptr;
    return reader;
}

void ZipCloseReader(void* reader)
{
    if (reader == nullptr)
        return;
    {
        // Done before unzClose, which deletes the stream through CloseCallback and frees the
        // handle. A new reader could get the same address, and erasing later would then drop its
        // entry.
        std::lock_guard<std::mutex> lock(ReaderStreamsLock());
        ReaderStreams().erase(reader);
    }
    unzClose(reader);
}

int ZipReadAt(void* reader, int64_t offset, void* buffer, int count)
{
    ZipStream* stream = nullptr;
    {
        // The lock covers only the lookup, so the reader must not be closed while the read below
        // goes on.
        std::lock_guard<std::mutex> lock(ReaderStreamsLock());
        const auto found = ReaderStreams().find(reader);
        if (found != ReaderStreams().end())
            stream = found->second;
    }
    if (stream == nullptr || buffer == nullptr || count < 0 || offset < 0)
        return -1;
    if (stream->mBuffer.Seek(offset, FileInterface::kSeekSet) != 0)
        return -1;
    // Leaves mbShort alone, so falling short here does not look to the reader like an error of its
    // own.
    return stream->mBuffer.Read(buffer, count);
}
