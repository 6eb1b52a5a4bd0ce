// The big images read after their open, in steps across frames.
#include "render/textures/PendingImageReads.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Periodic.h"
#include "foundation/String.h"
#include "meta/MetaStream.h"

#include "gfx/Texture.h"
#include "gfx/TextureCopy.h"
#include "image/PixelFormat.h"
#include "os/Clock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace PendingImageReads {
namespace {

struct Read {
    gfx::Texture* mpTexture = nullptr;  // a reference of the read's own
    MetaStream* mpOpener = nullptr;     // the opener's stream, while its Scope lives
    std::shared_ptr<MetaStream> mpStream;  // the stream the steps read, once the opener is done
    int mPosition = 0;
    int mLeft = 0;
    size_t mOffset = 0;  // where the bytes still to read begin in the level data
    size_t mEnd = 0;     // and where they end
    uint32_t mLevels = 0;
    // Levels below the first are made here from level 0 once it is read: the next level to make
    // and the next of its rows.
    bool mbMakesLevels = false;
    uint32_t mLevel = 1;
    uint32_t mRow = 0;
    bool mbFailed = false;
    // Read whole in a step: it shows from the next step on, so that the frame that reads its last
    // bytes is not also the frame that first sends it to the device.
    bool mbWhole = false;
};

// Never destroyed: a read left at exit holds nothing that needs its destructor, and the file
// system may be gone by then.
std::vector<Read>& Reads()
{
    static auto* reads = new std::vector<Read>();
    return *reads;
}

Scope* sInnermost = nullptr;

// The step a frame, made while any image is pending.
class Stepper final : public Periodic {
public:
    void PeriodicCall() override { Step(); }
};
Stepper* sStepper = nullptr;

void KeepStepperFor(const std::vector<Read>& reads)
{
    if (reads.empty()) {
        // Deleting the stepper from its own call is allowed: it touches nothing after.
        delete sStepper;
        sStepper = nullptr;
    } else if (sStepper == nullptr) {
        sStepper = new Stepper();
    }
}

// Whether the read's reference is the texture's last.
bool OnlyReadHolds(gfx::Texture* texture)
{
    texture->AddRef();
    return texture->Release() == 1;
}

// The texture's bytes cleared (a failed read may have written past what it counted), so that a
// copy or a lock sees an empty image, not a part of one; the texture stays pending and its stream
// goes.
void Fail(Read& read)
{
    read.mbFailed = true;
    if (uint8_t* data = read.mpTexture->GetLevelData(0))
        std::memset(data, 0, read.mEnd);
    read.mpStream.reset();
    read.mpOpener = nullptr;
}

// count bytes of read from stream; false when the stream gave fewer (it said why).
bool ReadInto(Read& read, MetaStream& stream, int count)
{
    uint8_t* data = read.mpTexture->GetLevelData(0);
    if (data == nullptr || (stream.GetPosition() != read.mPosition && !stream.SeekTo(read.mPosition)))
        return false;
    const int got = stream.ReadData(data + read.mOffset, count);
    read.mPosition += std::max(got, 0);
    read.mOffset += size_t(std::max(got, 0));
    read.mLeft -= std::max(got, 0);
    return got == count;
}

void SayFailed(MetaStream& stream)
{
    // The stream names the fault itself, once; only a fault it did not see is said here.
    if (!stream.IsFailureSaid())
        ConsoleLine(0, "Render") << "\"" << stream.GetFileName() << "\": the rest of a big image cannot be read";
}

void Complete(Read& read)
{
    for (uint32_t level = 0; level < read.mLevels; ++level)
        read.mpTexture->MarkLevelChanged(level);
}

// One band of the next level's rows made; the bytes of the level above that they come from.
int64_t MakeBand(Read& read)
{
    gfx::Texture& texture = *read.mpTexture;
    const uint32_t height = image::LevelDimension(texture.GetHeight(), read.mLevel);
    const uint32_t rows = std::min(gfx::kFilterBandRows, height - read.mRow);
    const int64_t above =
        image::LevelBytes(texture.GetFormat(), image::LevelDimension(texture.GetWidth(), read.mLevel - 1),
                          image::LevelDimension(texture.GetHeight(), read.mLevel - 1));
    gfx::FilterLevelRows(texture, read.mLevel, read.mRow, rows);
    read.mRow += rows;
    if (read.mRow >= height) {
        ++read.mLevel;
        read.mRow = 0;
    }
    return std::max<int64_t>(1, above * rows / std::max(height, 1u));
}

bool LevelsMade(const Read& read) { return !read.mbMakesLevels || read.mLevel >= read.mpTexture->GetLevelCount(); }

// Ends read i (its texture's reference let go) and removes it.
void Remove(std::vector<Read>& reads, size_t i)
{
    gfx::Texture* texture = reads[i].mpTexture;
    reads.erase(reads.begin() + std::ptrdiff_t(i));
    texture->Release();
}

// Reads the rest of read i from stream now; removes it when done, leaves it failed otherwise.
void ReadNow(std::vector<Read>& reads, size_t i, MetaStream& stream)
{
    Read& read = reads[i];
    if (!ReadInto(read, stream, read.mLeft)) {
        SayFailed(stream);
        Fail(read);
        return;
    }
    // The level under way is made again whole, with those below it.
    if (!LevelsMade(read))
        gfx::FilterLevels(*read.mpTexture, read.mLevel - 1, gfx::TextureFilter::kBox);
    Complete(read);
    Remove(reads, i);
}

std::vector<Read>::iterator Find(const gfx::Texture* texture)
{
    std::vector<Read>& reads = Reads();
    return std::find_if(reads.begin(), reads.end(), [&](const Read& read) { return read.mpTexture == texture; });
}

} // namespace

Scope::Scope(MetaStream& stream) : mStream(stream), mpOuter(sInnermost)
{
    sInnermost = this;
}

Scope::~Scope()
{
    sInnermost = mpOuter;
    std::vector<Read>& reads = Reads();
    const auto ours = [&](const Read& read) { return read.mpOpener == &mStream; };
    if (std::none_of(reads.begin(), reads.end(), ours))
        return;
    if (!mbKeep || mStream.IsFailed()) {
        for (Read& read : reads) {
            if (ours(read))
                Fail(read);
        }
        KeepStepperFor(reads);
        return;
    }
    // Kept open for the steps when its owner has nothing more to read from it; otherwise read
    // now, and the owner's stream put back where it stood.
    auto kept = std::make_shared<MetaStream>();
    if (mStream.GetRemainingBytes() == 0 && kept->TakeOver(mStream)) {
        for (Read& read : reads) {
            if (ours(read)) {
                read.mpOpener = nullptr;
                read.mpStream = kept;
            }
        }
        KeepStepperFor(reads);
        return;
    }
    const int position = mStream.GetPosition();
    for (size_t i = reads.size(); i-- > 0;) {
        if (ours(reads[i]))
            ReadNow(reads, i, mStream);
    }
    if (!mStream.IsFailed())
        mStream.SeekTo(position);
    KeepStepperFor(reads);
}

bool IsDeferring(const MetaStream& stream)
{
    for (const Scope* scope = sInnermost; scope != nullptr; scope = scope->mpOuter) {
        if (&scope->mStream == &stream)
            return true;
    }
    return false;
}

bool Add(gfx::Texture* texture, MetaStream& stream, int position, int count, size_t offset, uint32_t levels,
         bool makeLevels)
{
    if (texture == nullptr || !IsDeferring(stream) || count <= 0 || !texture->HasMemory() ||
        levels > texture->GetLevelCount())
        return false;
    size_t size = 0;
    for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        size += size_t(image::LevelBytes(texture->GetFormat(), image::LevelDimension(texture->GetWidth(), level),
                                         image::LevelDimension(texture->GetHeight(), level)));
    if (offset > size || size_t(count) > size - offset)
        return false;
    Read read;
    read.mpTexture = texture;
    read.mpOpener = &stream;
    read.mPosition = position;
    read.mLeft = count;
    read.mOffset = offset;
    read.mEnd = offset + size_t(count);
    read.mLevels = levels;
    if (makeLevels && levels == 1 && texture->GetLevelCount() > 1) {
        read.mbMakesLevels = true;
        read.mLevels = texture->GetLevelCount();
    }
    texture->AddRef();
    Reads().push_back(std::move(read));
    KeepStepperFor(Reads());
    return true;
}

bool IsPending(const gfx::Texture* texture)
{
    return texture != nullptr && !Reads().empty() && Find(texture) != Reads().end();
}

void Step(int64_t budget, int64_t cpuNs)
{
    std::vector<Read>& reads = Reads();
    const int64_t cpuFrom = os::GetThreadCpuNs();
    bool read = false;
    // Whether the step may read another chunk: its bytes and its processor time not yet spent.
    const auto more = [&] { return budget > 0 && (!read || os::GetThreadCpuNs() - cpuFrom < cpuNs); };
    for (size_t i = 0; i < reads.size();) {
        Read& pending = reads[i];
        if (pending.mbWhole || OnlyReadHolds(pending.mpTexture)) {
            Remove(reads, i);
            continue;
        }
        bool failed = pending.mbFailed || pending.mpStream == nullptr;
        while (!failed && pending.mLeft > 0 && more()) {
            const int count = int(std::min({budget, kChunkBytes, int64_t(pending.mLeft)}));
            budget -= count;
            read = true;
            if (!ReadInto(pending, *pending.mpStream, count)) {
                SayFailed(*pending.mpStream);
                Fail(pending);
                failed = true;
            }
        }
        while (!failed && pending.mLeft == 0 && !LevelsMade(pending) && more()) {
            budget -= MakeBand(pending);
            read = true;
        }
        if (!failed && pending.mLeft == 0 && LevelsMade(pending)) {
            Complete(pending);
            pending.mbWhole = true;
        }
        ++i;
    }
    KeepStepperFor(reads);
}

bool Finish(const gfx::Texture* texture)
{
    std::vector<Read>& reads = Reads();
    const auto found = Find(texture);
    if (found == reads.end())
        return true;
    if (found->mbWhole) {
        Remove(reads, size_t(found - reads.begin()));
        KeepStepperFor(reads);
        return true;
    }
    if (found->mbFailed || found->mpStream == nullptr)
        return false;
    // The stream may be shared with other reads: the one asked for is read whole.
    std::shared_ptr<MetaStream> stream = found->mpStream;
    ReadNow(reads, size_t(found - reads.begin()), *stream);
    KeepStepperFor(reads);
    return Find(texture) == reads.end();
}

void LetGo(gfx::Texture* texture)
{
    std::vector<Read>& reads = Reads();
    if (texture == nullptr || reads.empty())
        return;
    const auto found = Find(texture);
    if (found == reads.end())
        return;
    // The holder's reference and the read's.
    texture->AddRef();
    if (texture->Release() == 2) {
        Remove(reads, size_t(found - reads.begin()));
        KeepStepperFor(reads);
    }
}

size_t GetCount() { return Reads().size(); }

} // namespace PendingImageReads
