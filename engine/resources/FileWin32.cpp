/*
 * Implements the file interface over a C stream. Open chooses the stream mode and the access flag;
 * until it has succeeded, reads, writes and seeks return 0. mPosition mirrors the stream's offset
 * so that Tell needs no library call, and code that moves the stream must keep the two in step.
 */
#include "resources/FileWin32.h"

#include "foundation/ConsoleLine.h"

#include <climits>
#include <string>

FileWin32::~FileWin32()
{
    // Owners close first; this only keeps a forgotten handle from leaking.
    if (mpHandle)
        std::fclose(mpHandle);
}

String FileWin32::HostName(const String& name)
{
    std::string host(name.CStr(), name.Length());
    for (char& c : host) {
        if (c == '\\')
            c = '/';
    }
    return String(host.c_str(), uint32_t(host.size()));
}

bool FileWin32::Open(const String& name, int mode, uint32_t flags)
{
    if (mpHandle)
        Close();
    mName = name;
    // SetFlags replaces the bits of an earlier open, so it has to run before the access bit is
    // added.
    SetFlags(flags);
    const char* cmode = nullptr;
    if (mode == kModeWrite) {
        mFlags |= kFlagWritable;
        cmode = "w+b";
    } else if (mode == kModeRead) {
        mFlags |= kFlagReadable;
        cmode = "rb";
    } else if (mode == kModeAppend) {
        mFlags |= kFlagWritable;
        cmode = "a+b";
    }
    if (cmode != nullptr)
        mpHandle = std::fopen(HostName(name).CStr(), cmode);
    mPosition = 0;
    if (mpHandle == nullptr) {
        ConsoleLine(0, "FileSystem") << "FileWin32::Open:Failed to open \"" << name << "\"";
        return false;
    }
    // Brings mPosition to the file's end; where an append stream first stands is up to the C
    // library.
    if (mode == kModeAppend)
        Seek(0, kSeekEnd);
    return true;
}

bool FileWin32::Close()
{
    if (mpHandle == nullptr)
        return false;
    // fclose flushes, so a failure to store buffered writes may first show up here; the handle is
    // gone either way.
    const bool ok = std::fclose(mpHandle) == 0;
    mpHandle = nullptr;
    mPosition = 0;
    return ok;
}

int FileWin32::Seek(int offset, int origin)
{
    if (mpHandle == nullptr)
        return 0;
    if (origin == kSeekSet && offset == mPosition)
        return mPosition;
    const int whence = origin == kSeekCur ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    if (std::fseek(mpHandle, offset, whence) != 0)
        return mPosition = -1;
    const long pos = std::ftell(mpHandle);
    mPosition = pos < 0 || pos > INT_MAX ? -1 : int(pos);
    return mPosition;
}

int FileWin32::GetSize()
{
    if (mpHandle == nullptr)
        return 0;
    // Goes around Seek and then restores the offset, so mPosition stays valid.
    const long here = std::ftell(mpHandle);
    std::fseek(mpHandle, 0, SEEK_END);
    const long size = std::ftell(mpHandle);
    std::fseek(mpHandle, here, SEEK_SET);
    return size < 0 || size > INT_MAX ? 0 : int(size);
}

int FileWin32::Read(void* buffer, int count)
{
    if (mpHandle == nullptr || buffer == nullptr || count <= 0)
        return 0;
    const int n = int(std::fread(buffer, 1, size_t(count), mpHandle));
    // A short read counts only what arrived: 20 bytes asked for at 90 of 100 return 10 and leave
    // position 100.
    mPosition += n;
    return n;
}

int FileWin32::Write(const void* buffer, int count)
{
    if (mpHandle == nullptr || buffer == nullptr || count <= 0)
        return 0;
    const int n = int(std::fwrite(buffer, 1, size_t(count), mpHandle));
    mPosition += n;
    return n;
}
