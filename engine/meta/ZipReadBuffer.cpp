#include "meta/ZipReadBuffer.h"

#include "meta/FileInterface.h"
#include "meta/ZipFileCallbacks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

ZipReadBuffer::ZipReadBuffer(FileInterface* file, int windowSize)
    : mpFile(file), mWindowSize(windowSize > 0 ? windowSize : kDefaultSize)
{
    mPosition = file != nullptr ? file->Tell64() : 0;
}

bool ZipReadBuffer::PlaceFile()
{
    if (mPosition < 0)
        return false;
    return mpFile->Tell64() == mPosition || ZipFileSeek(mpFile, mPosition, FileInterface::kSeekSet) == 0;
}

int ZipReadBuffer::Read(void* buffer, int count)
{
    if (mpFile == nullptr || buffer == nullptr || count <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    int done = 0;
    // What the window holds first; then either one read into the caller's memory or one refill.
    if (mPosition >= mWindowStart && mPosition < mWindowStart + mWindowLength) {
        const int n = int(std::min<int64_t>(count, mWindowStart + mWindowLength - mPosition));
        std::memcpy(out, mWindow.get() + (mPosition - mWindowStart), size_t(n));
        done = n;
        mPosition += n;
    }
    const int rest = count - done;
    if (rest == 0)
        return done;
    if (!mWindow && rest < mWindowSize)
        mWindow.reset(new (std::nothrow) char[size_t(mWindowSize)]);
    if (rest >= mWindowSize || !mWindow) {
        if (!PlaceFile())
            return done;
        const int got = mpFile->Read(out + done, rest);
        if (got > 0) {
            done += got;
            mPosition += got;
        }
        return done;
    }
    // A read just before the window is a walk backwards (the reader looks for its directory's end
    // record that way): the new window ends where the old one began, so the next steps fall in it.
    int64_t start = mPosition;
    if (mWindowLength > 0 && mPosition < mWindowStart && mWindowStart - mPosition < mWindowSize)
        start = std::max<int64_t>(0, std::max<int64_t>(mPosition + rest, mWindowStart) - mWindowSize);
    if (start != mPosition && ZipFileSeek(mpFile, start, FileInterface::kSeekSet) != 0)
        start = mPosition;
    if (start == mPosition && !PlaceFile())
        return done;
    const int got = mpFile->Read(mWindow.get(), mWindowSize);
    mWindowStart = start;
    mWindowLength = got > 0 ? got : 0;
    const int64_t skip = mPosition - start;
    const int n = int(std::max<int64_t>(0, std::min<int64_t>(rest, mWindowLength - skip)));
    std::memcpy(out + done, mWindow.get() + skip, size_t(n));
    mPosition += n;
    return done + n;
}

int ZipReadBuffer::Write(const void* buffer, int count)
{
    if (mpFile == nullptr || buffer == nullptr || count <= 0)
        return 0;
    mWindowLength = 0;
    if (!PlaceFile())
        return 0;
    const int put = mpFile->Write(buffer, count);
    if (put > 0)
        mPosition += put;
    return put;
}

int ZipReadBuffer::Seek(int64_t offset, int origin)
{
    if (mpFile == nullptr)
        return -1;
    int64_t target = 0;
    switch (origin) {
    case FileInterface::kSeekSet:
        target = offset;
        break;
    case FileInterface::kSeekCur:
        if (__builtin_add_overflow(mPosition, offset, &target))
            return -1;
        break;
    case FileInterface::kSeekEnd:
        // The end is the file's to say.
        return SeekFile(offset, origin);
    default:
        return -1;
    }
    if (target < 0)
        return -1;
    // The reader positions before every read. Any place the window covers (its end included) is
    // one the file had, so the file need not be asked.
    const bool inWindow = mWindowLength > 0 && target >= mWindowStart && target <= mWindowStart + mWindowLength;
    if (target == mPosition || inWindow) {
        mPosition = target;
        return 0;
    }
    return SeekFile(target, FileInterface::kSeekSet);
}

int ZipReadBuffer::SeekFile(int64_t offset, int origin)
{
    // From where the reader stands, as the file alone would seek: where it goes is taken, but a
    // seek it refused without moving leaves the position as it was.
    PlaceFile();
    const int64_t before = mpFile->Tell64();
    const int result = ZipFileSeek(mpFile, offset, origin);
    const int64_t after = mpFile->Tell64();
    if (result == 0 || after != before)
        mPosition = after;
    return result;
}
