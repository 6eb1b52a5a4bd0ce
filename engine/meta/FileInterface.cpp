/*
 * Compares and copies whole files through the virtual size, tell, seek, read and write calls, so a
 * derived class inherits both operations without code of its own. Each one saves the position,
 * rewinds, works from the start and seeks back before returning. A separate helper prints the last
 * system failure.
 */
#include "meta/FileInterface.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "os/OsError.h"
#include "meta/ScratchBuffer.h"

#include <cstring>

FileInterface::~FileInterface()
{
    mpDirectory = nullptr;
}

bool FileInterface::IsEqual(FileInterface& other)
{
    const int size = GetSize();
    if (size != other.GetSize())
        return false;
    constexpr int kStep = 0x2000;
    // One allocation holds both halves, kStep bytes for each file; if it fails, the files count as
    // unequal. A size of 20000 is compared in steps of 8192, 8192 and 3616 bytes.
    ScratchBuffer scratch(2 * kStep);
    if (scratch.Get() == nullptr)
        return false;
    uint8_t* mine = static_cast<uint8_t*>(scratch.Get());
    uint8_t* theirs = mine + kStep;
    const int myPosition = Tell();
    const int otherPosition = other.Tell();
    Seek(0, kSeekSet);
    other.Seek(0, kSeekSet);
    bool equal = true;
    for (int done = 0; done < size;) {
        const int want = size - done < kStep ? size - done : kStep;
        const int a = Read(mine, want);
        const int b = other.Read(theirs, want);
        // Nothing read means the size was wrong or the device failed: the bytes cannot be vouched for.
        if (a != b || a <= 0 || std::memcmp(mine, theirs, size_t(a)) != 0) {
            equal = false;
            break;
        }
        done += a;
    }
    Seek(myPosition, kSeekSet);
    other.Seek(otherPosition, kSeekSet);
    return equal;
}

int FileInterface::CopyTo(FileInterface& dest)
{
    const int size = GetSize();
    if (size <= 0)
        return 0;
    // The whole content sits in one block because dest must receive it in a single Write.
    void* block = GetHeap().Alloc(uint32_t(size));
    if (block == nullptr) {
        ConsoleLine(0, "FileSystem") << "FileInterface::CopyTo: no memory for " << size << " bytes of \"" << mName << "\"";
        return 0;
    }
    const int position = Tell();
    Seek(0, kSeekSet);
    const int got = Read(block, size);
    Seek(position, kSeekSet);
    // Only what was read goes out: a short read never writes uninitialised memory.
    const int written = got > 0 ? dest.Write(block, got) : 0;
    GetHeap().Free(block);
    return written;
}

void LogLastWindowsError()
{
    const os::OsError error = os::GetLastOsError();
    ConsoleLine(0, nullptr) << "WINDOWS ERROR: (" << os::GetLastSystemCode() << ")" << os::OsErrorText(error);
}
