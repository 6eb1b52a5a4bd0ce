/*
 * Gives out an entry's unpacked bytes from any position, working from raw bytes read straight out
 * of the zip. Start finds where those bytes lie and must succeed before Read or Seek can work.
 * Read pulls raw blocks in through Refill, inflates or copies them into the caller's memory,
 * carries the checksum along and lets Keep save checkpoints. Seek goes back to a checkpoint
 * through Restore when that helps, then reads forward and throws the bytes away.
 */
#include "meta/ZipEntryStream.h"

#include "meta/ZipMethod.h"

#include <algorithm>
#include <cstring>
#include "meta/ZipFileCallbacks.h"

#include <minizip/unzip.h>
#include <new>
#include <zlib.h>

namespace {

constexpr uint32_t kRawBlock = 16 * 1024;
constexpr int kMethodStored = 0;

} // namespace

// zlib's state, kept apart so that a copy of it is a checkpoint.
struct ZipEntryStream::Inflater {
    z_stream stream{};
    bool open = false;

    ~Inflater() { End(); }
    bool Begin()
    {
        End();
        stream = z_stream{};
        // Negative window bits make zlib expect bare deflate data, as zip entries hold it, with no
        // header and no checksum at its end; Read therefore keeps the checksum itself.
        open = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
        return open;
    }
    bool CopyFrom(Inflater& source)
    {
        // inflateCopy overwrites its target without freeing what that held, so the old state has
        // to go first.
        End();
        open = inflateCopy(&stream, &source.stream) == Z_OK;
        return open;
    }
    void End()
    {
        if (open)
            inflateEnd(&stream);
        open = false;
    }
};

// The interval is over a 64th of the size, so the start's checkpoint and 63 more span the entry
// before kMaxCheckpoints stops them. For 200 MiB it is 209715200 / 64 + 1 = 3276801 bytes; below
// 64 MiB kMinInterval applies.
ZipEntryStream::ZipEntryStream(void* reader, int size)
    : mpReader(reader), mSize(size > 0 ? size : 0),
      mInterval(std::max(kMinInterval, mSize / kMaxCheckpoints + 1))
{
}

ZipEntryStream::~ZipEntryStream() = default;

String ZipEntryStream::DamageAt(const char* what) const
{
    return String(what) + " byte " + String::ConstructFromInt(mPosition);
}

bool ZipEntryStream::Start(String* why)
{
    if (mLocalHeader >= 0) {
        // The header's fixed part, then its name and extra field, then the entry's bytes.
        uint8_t header[30];
        if (ZipReadAt(mpReader, mLocalHeader, header, int(sizeof header)) != int(sizeof header) ||
            std::memcmp(header, "PK\x03\x04", 4) != 0) {
            *why = String("cannot be opened: the zip's directory places its local header at byte ") +
                   String::ConstructFromUInt64(uint64_t(mLocalHeader)) + ", where there is none";
            return false;
        }
        // Both lengths are little-endian and come from the local header, whose extra field may
        // differ in length from the directory's. A name of 12 bytes and an extra field of 28 put
        // the data 30 + 12 + 28 = 70 bytes past the header's start.
        mDataStart = mLocalHeader + 30 + (header[26] | header[27] << 8) + (header[28] | header[29] << 8);
        return Begin(why);
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(mpReader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        *why = "cannot be read from its start";
        return false;
    }
    if ((info.flag & 1) != 0) {
        *why = "is encrypted, which this engine does not read";
        return false;
    }
    // Opened raw only to find where its bytes lie; they are read from there directly.
    unzCloseCurrentFile(mpReader);
    int level = 0;
    if (unzOpenCurrentFile2(mpReader, &mMethod, &level, 1) != UNZ_OK) {
        *why = "cannot be read from its start";
        return false;
    }
    mDataStart = int64_t(unzGetCurrentFileZStreamPos64(mpReader));
    mRawSize = int64_t(info.compressed_size);
    return Begin(why);
}

bool ZipEntryStream::Begin(String* why)
{
    if (mMethod != kMethodStored && mMethod != Z_DEFLATED) {
        *why = ZipMethodRefusal(uint64_t(mMethod));
        return false;
    }
    mpRaw.reset(new (std::nothrow) uint8_t[kRawBlock]);
    mpInflater = std::make_unique<Inflater>();
    if (!mpRaw || (mMethod == Z_DEFLATED && !mpInflater->Begin())) {
        *why = "cannot be read: no memory to inflate it";
        return false;
    }
    mbStarted = true;
    mPosition = 0;
    mRawOffset = 0;
    mRawAvail = 0;
    mRawConsumed = 0;
    mCrc = uint32_t(crc32(0L, Z_NULL, 0));
    mCheckpoints.clear();
    // The start's checkpoint keeps the list from being empty, which Keep needs for back() and Seek
    // for stepping back from upper_bound. Its null state makes Restore begin a new inflater.
    mCheckpoints.push_back({0, 0, mCrc, nullptr});
    return true;
}

bool ZipEntryStream::Refill(String* why)
{
    const int64_t at = mRawConsumed + mRawAvail;
    // Stays within the entry's own raw bytes: 40000 of them come as 16384, 16384 and 7232 when no
    // read falls short. After that want is 0 and the entry counts as ended too early.
    const int want = int(std::min<int64_t>(kRawBlock, mRawSize - at));
    const int n = want > 0 ? ZipReadAt(mpReader, mDataStart + at, mpRaw.get(), want) : 0;
    if (n < 0) {
        *why = DamageAt("cannot be read past");
        return false;
    }
    if (n == 0) {
        *why = String("ends at byte ") + String::ConstructFromInt(mPosition) + " of " + String::ConstructFromInt(mSize);
        return false;
    }
    mRawOffset = 0;
    mRawAvail = uint32_t(n);
    mRawTotal += n;
    return true;
}

int ZipEntryStream::Read(uint8_t* buffer, int count, String* why)
{
    if (!mbStarted) {
        *why = "cannot be read from its start";
        return -1;
    }
    count = std::min(count, mSize - mPosition);
    int done = 0;
    while (done < count) {
        if (mRawAvail == 0 && !Refill(why))
            return -1;
        int made = 0;
        uint32_t used = 0;
        if (mMethod == kMethodStored) {
            made = int(std::min<uint32_t>(uint32_t(count - done), mRawAvail));
            std::memcpy(buffer + done, mpRaw.get() + mRawOffset, size_t(made));
            used = uint32_t(made);
        } else {
            z_stream& z = mpInflater->stream;
            // Set anew on each pass, as a state copied from a checkpoint still carries the
            // pointers of the moment it was saved.
            z.next_in = mpRaw.get() + mRawOffset;
            z.avail_in = mRawAvail;
            z.next_out = buffer + done;
            z.avail_out = uInt(count - done);
            const int result = inflate(&z, Z_NO_FLUSH);
            made = (count - done) - int(z.avail_out);
            used = mRawAvail - z.avail_in;
            if (result == Z_STREAM_END && done + made < count) {
                *why = String("ends at byte ") + String::ConstructFromInt(mPosition + made) + " of " +
                       String::ConstructFromInt(mSize);
                return -1;
            }
            if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && made > 0)) {
                mPosition += made;
                *why = DamageAt("cannot be read past") + " (error " + String::ConstructFromInt(result) + ")";
                return -1;
            }
        }
        mRawOffset += used;
        mRawAvail -= used;
        mRawConsumed += used;
        mCrc = uint32_t(crc32(mCrc, buffer + done, uInt(made)));
        mMadeTotal += made;
        mPosition += made;
        done += made;
        // Called once the position, the consumed raw bytes and the checksum agree with the
        // inflater's state, since a checkpoint records all four together.
        Keep();
    }
    return done;
}

void ZipEntryStream::Keep()
{
    const Checkpoint& last = mCheckpoints.back();
    // Going over covered ground again adds nothing, as the position is then not far enough past
    // the last checkpoint; this also keeps the list sorted for Seek's search.
    if (mPosition < last.position + mInterval || int(mCheckpoints.size()) >= kMaxCheckpoints ||
        mPosition >= mSize)
        return;
    Checkpoint checkpoint{mPosition, mRawConsumed, mCrc, nullptr};
    if (mMethod == Z_DEFLATED) {
        auto state = std::make_shared<Inflater>();
        // Without memory for the copy the entry is still read, only from further back.
        if (!state->CopyFrom(*mpInflater))
            return;
        checkpoint.state = std::move(state);
    }
    mCheckpoints.push_back(std::move(checkpoint));
}

bool ZipEntryStream::Restore(const Checkpoint& checkpoint, String* why)
{
    // The buffered bytes belong to the old position, so they are dropped and the next Refill reads
    // from the checkpoint's raw offset.
    mRawConsumed = checkpoint.raw;
    mRawOffset = 0;
    mRawAvail = 0;
    if (mMethod == Z_DEFLATED) {
        const bool ready = checkpoint.state ? mpInflater->CopyFrom(*checkpoint.state) : mpInflater->Begin();
        if (!ready) {
            *why = "cannot be read: no memory to inflate it";
            return false;
        }
    }
    mPosition = checkpoint.position;
    mCrc = checkpoint.crc;
    return true;
}

bool ZipEntryStream::Seek(int position, String* why)
{
    if (!mbStarted) {
        *why = "cannot be read from its start";
        return false;
    }
    position = std::clamp(position, 0, mSize);
    if (position == mPosition)
        return true;
    // The last checkpoint at or before the place; the first is the entry's start.
    const auto after = std::upper_bound(mCheckpoints.begin(), mCheckpoints.end(), position,
                                        [](int at, const Checkpoint& c) { return at < c.position; });
    // With checkpoints at 0, 1048600 and 2097200, a seek back to 1500000 takes the second and
    // unpacks 451400 bytes. The reference must not be used after Restore: Read may add a
    // checkpoint and move the vector's contents.
    const Checkpoint& nearest = *(after - 1);
    // Ahead of the position it saves inflating what lies between; behind it, there is no other way.
    if ((position < mPosition || nearest.position > mPosition) && !Restore(nearest, why))
        return false;
    uint8_t block[16 * 1024];
    while (mPosition < position) {
        const int n = Read(block, std::min<int>(position - mPosition, int(sizeof block)), why);
        if (n <= 0)
            return false;
    }
    return true;
}
