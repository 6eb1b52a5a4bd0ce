#include "resources/FileZip.h"

#include "foundation/ConsoleLine.h"
#include "resources/ZipReaderPool.h"

#include <minizip/unzip.h>

FileZip::~FileZip()
{
    Close();
}

void FileZip::SetReader(std::shared_ptr<ZipReaderPool> pool, int slot, void* reader, int size)
{
    Close();
    mpPool = std::move(pool);
    mSlot = slot;
    mpReader = reader;
    mSize = size < 0 ? 0 : size;
    mPosition = 0;
    mbFailed = false;
    SetFlags(kFlagReadable | kFlagInZip);
}

bool FileZip::Close()
{
    if (mpReader == nullptr)
        return true;
    const int result = mpPool->Release(mSlot);
    // The reader checks the bytes against their checksum only when they were read whole.
    if (result == UNZ_CRCERROR)
        ConsoleLine(0, "FileSystem") << "Zip entry \"" << mName << "\" does not match its checksum";
    mpReader = nullptr;
    mSlot = -1;
    mpPool.reset();
    return true;
}

int FileZip::Read(void* buffer, int count)
{
    if (mpReader == nullptr || mbFailed || buffer == nullptr || count <= 0)
        return 0;
    const int n = unzReadCurrentFile(mpReader, buffer, unsigned(count));
    if (n < 0) {
        mbFailed = true;
        ConsoleLine(0, "FileSystem") << "Zip entry \"" << mName << "\" cannot be read past byte " << mPosition
                                     << " (error " << n << ")";
        return 0;
    }
    mPosition += n;
    return n;
}
