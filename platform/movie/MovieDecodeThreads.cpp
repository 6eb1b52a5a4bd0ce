#include "movie/MovieDecodeThreads.h"

#include "movie/AvLibrary.h"
#include "movie/MoviePictureDecoder.h"
#include "movie/MovieSoundRelay.h"
#include "movie/MovieSoundTrack.h"

#include <algorithm>
#include <system_error>

namespace movie {

namespace {

// Video packets the reading thread keeps queued for the picture thread: enough that a key frame
// further on is near at hand when the pictures fall behind.
constexpr size_t kWantedPackets = 64;
constexpr size_t kWantedPacketBytes = 16 << 20;
// The most it queues while it reads on for the sound (a file that keeps its sound far behind its
// pictures); past that it drops what lies before the newest key frame queued, or waits.
constexpr size_t kMostPackets = 4096;
constexpr size_t kMostPacketBytes = 64 << 20;
// Reads tried again after a failed one before the failure is taken as the end of the file.
constexpr int kReadRetries = 8;
// Pictures decoded ahead of the one on screen.
constexpr size_t kMostPictures = 4;
constexpr size_t kMostPictureBytes = 96 << 20;
// How often a sink fed by the reading thread is looked at while there is nothing else to do.
constexpr std::chrono::milliseconds kFeedPeriod{50};

// The test's gate and its context, set and read together.
struct GateSetting {
    PictureGate gate = nullptr;
    void* context = nullptr;
};
std::atomic<bool> gGateSet{false};
std::mutex gGateLock;
GateSetting gGate;

GateSetting CurrentGate()
{
    if (!gGateSet.load())
        return {};
    std::lock_guard<std::mutex> lock(gGateLock);
    return gGate;
}

std::atomic<bool> gCountGateSet{false};
GateSetting gCountGate;

GateSetting CurrentCountGate()
{
    if (!gCountGateSet.load())
        return {};
    std::lock_guard<std::mutex> lock(gGateLock);
    return gCountGate;
}

void FreeFrames(std::vector<AVFrame*>& frames)
{
    for (AVFrame* frame : frames)
        Av().av_frame_free(&frame);
    frames.clear();
}

size_t PictureBytes(const AVFrame& frame)
{
    size_t bytes = 0;
    for (const AVBufferRef* buffer : frame.buf)
        bytes += buffer ? size_t(buffer->size) : 0;
    return bytes;
}

} // namespace

void SetPictureGateForTest(PictureGate gate, void* context)
{
    std::lock_guard<std::mutex> lock(gGateLock);
    gGate = {gate, context};
    gGateSet.store(gate != nullptr);
}

void SetCountGateForTest(PictureGate gate, void* context)
{
    std::lock_guard<std::mutex> lock(gGateLock);
    gCountGate = {gate, context};
    gCountGateSet.store(gate != nullptr);
}

MovieDecodeThreads::MovieDecodeThreads(Setup setup, std::unique_ptr<MovieDemuxer> demuxer,
                                       std::unique_ptr<MovieSoundTrack> sound,
                                       std::unique_ptr<MoviePictureDecoder> pictures)
    : mSetup(std::move(setup)), mpDemuxer(std::move(demuxer)), mpSound(std::move(sound)),
      mpPictures(std::move(pictures))
{
    mbPassHasSound = mpSound && mpSound->Stream() >= 0;
    mKeys = mSetup.keys;
    mDataEnd = mSetup.dataEnd;
    mbCounting = mSetup.counting;
    mEndUs = mbCounting ? kNoStamp : mSetup.endUs;
    mSoundCutUs = mSetup.soundCutUs;
    mVideoPacketBound = mbCounting ? UINT64_MAX : mSetup.videoPackets;
}

MovieDecodeThreads::~MovieDecodeThreads()
{
    Stop();
    if (mReader.joinable())
        mReader.join();
    if (mPicturer.joinable())
        mPicturer.join();
    FreePackets();
    FreePictures();
    FreeFrames(mSpent);
}

bool MovieDecodeThreads::Start(std::string* error)
{
    std::unique_lock<std::mutex> lock(mLock);
    mRunning = 2;
    lock.unlock();
    try {
        mReader = std::thread(&MovieDecodeThreads::ReadLoop, this);
    } catch (const std::system_error&) {
        mRunning = 0;
        *error = "no thread to decode it on";
        return false;
    }
    try {
        mPicturer = std::thread(&MovieDecodeThreads::PictureLoop, this);
    } catch (const std::system_error&) {
        lock.lock();
        --mRunning;
        lock.unlock();
        Stop();
        mReader.join();
        *error = "no thread to decode it on";
        return false;
    }
    return true;
}

void MovieDecodeThreads::Stop()
{
    std::lock_guard<std::mutex> lock(mLock);
    mbStop = true;
    Changed();
}

bool MovieDecodeThreads::Stopped() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mRunning == 0;
}

bool MovieDecodeThreads::Busy() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mbReading || mbDecoding;
}

void MovieDecodeThreads::Ask(const Request& request)
{
    std::lock_guard<std::mutex> lock(mLock);
    const bool moved = request.pass != mRequest.pass || request.next != mRequest.next ||
                       request.due != mRequest.due || request.movieUs != mRequest.movieUs ||
                       request.pictureEndUs != mRequest.pictureEndUs || request.looping != mRequest.looping;
    mRequest = request;
    if (!moved)
        return;
    ++mRequestSerial;
    // Pictures before the one the caller shows next are never taken: they give their room to the
    // picture thread now, which would otherwise stand with a full queue of them (after a skip).
    if (request.pass == mPicturePass)
        while (!mPictures.empty() && mPictures.front().number < request.next)
            DropFrontPicture();
    Changed();
}

bool MovieDecodeThreads::SoundReaches(uint64_t pass, int64_t soundUs) const
{
    return soundUs == INT64_MIN ||
           (mPacketPass == pass && (mbSoundDone || mSoundServed >= soundUs));
}

MovieDecodeThreads::State MovieDecodeThreads::LookLocked(uint64_t pass, uint32_t first, int64_t soundUs) const
{
    if (mPicturePass != pass)
        return State::kWaiting;
    // Pictures decoded before the damage still show.
    const bool queued = std::any_of(mPictures.begin(), mPictures.end(),
                                    [&](const DecodedPicture& picture) { return picture.number >= first; });
    if (queued)
        return mbFailed || SoundReaches(pass, soundUs) ? State::kPicture : State::kWaiting;
    if (mbFailed)
        return State::kFailed;
    if (!mbPicturesEnded)
        return mbPicturesStand ? State::kPassedOver : State::kWaiting;
    return mbPicturesPassedOver ? State::kPassedOver : State::kEnded;
}

MovieDecodeThreads::State MovieDecodeThreads::Look(uint64_t pass, uint32_t first, int64_t soundUs) const
{
    std::lock_guard<std::mutex> lock(mLock);
    return LookLocked(pass, first, soundUs);
}

MovieDecodeThreads::State MovieDecodeThreads::WaitFor(uint64_t pass, uint32_t first, int64_t soundUs,
                                                      std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    State state = State::kWaiting;
    mChanged.wait_for(lock, timeout, [&] {
        state = LookLocked(pass, first, soundUs);
        return state != State::kWaiting || mbStop || mRunning == 0;
    });
    return state;
}

bool MovieDecodeThreads::CatchUp(uint64_t pass, int64_t soundUs, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, timeout, [&] {
        return mbStop || mRunning == 0 ||
               (SoundReaches(pass, soundUs) && PictureIdle() &&
                (mRequest.pass != pass || !LeadWanted(pass, mRequest.looping, soundUs)));
    });
}

bool MovieDecodeThreads::Take(uint64_t pass, uint32_t first, uint32_t last, DecodedPicture* out)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mPicturePass != pass)
        return false;
    while (!mPictures.empty() && mPictures.front().number < first)
        DropFrontPicture();
    if (mPictures.empty()) {
        Changed();
        return false;
    }
    // Pictures queue in the order they show: the newest one due is the last within `last`.
    size_t pick = 0;
    while (pick + 1 < mPictures.size() && mPictures[pick + 1].number <= last)
        ++pick;
    for (; pick > 0; --pick)
        DropFrontPicture();
    *out = mPictures.front();
    mPictureBytes -= PictureBytes(*out->frame);
    mPictures.pop_front();
    Changed();
    return true;
}

uint32_t MovieDecodeThreads::NextNumber(uint64_t pass, uint32_t first) const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mPicturePass != pass)
        return 0;
    for (const DecodedPicture& picture : mPictures)
        if (picture.number >= first)
            return picture.number;
    return 0;
}

void MovieDecodeThreads::GiveBack(AVFrame* frame)
{
    if (frame == nullptr)
        return;
    std::lock_guard<std::mutex> lock(mLock);
    mSpent.push_back(frame);
    Changed();
}

std::string MovieDecodeThreads::Failure() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mFailure;
}

bool MovieDecodeThreads::WaitForReadsToEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, timeout, [&] { return !mbReading || mRunning == 0; });
}

void MovieDecodeThreads::DropFrontPicture()
{
    DecodedPicture& front = mPictures.front();
    mPictureBytes -= PictureBytes(*front.frame);
    mSpent.push_back(front.frame);
    mPictures.pop_front();
}

// Every change to what this class guards ends here, under the lock: each waiter tests its own
// predicate on every change, so that none misses the one it waits for.
void MovieDecodeThreads::Changed()
{
    mChanged.notify_all();
}

void MovieDecodeThreads::Fail(const std::string& why)
{
    if (!mbFailed) {
        mbFailed = true;
        mFailure = why;
    }
    Changed();
}

void MovieDecodeThreads::FreePackets()
{
    for (QueuedPacket& queued : mPackets)
        Av().av_packet_free(&queued.packet);
    mPackets.clear();
    mPacketBytes = 0;
}

void MovieDecodeThreads::FreePictures()
{
    for (DecodedPicture& picture : mPictures)
        mSpent.push_back(picture.frame);
    mPictures.clear();
    mPictureBytes = 0;
}

void MovieDecodeThreads::FreeSpent(std::unique_lock<std::mutex>& lock)
{
    std::vector<AVFrame*> spent;
    spent.swap(mSpent);
    lock.unlock();
    FreeFrames(spent);
    lock.lock();
}

// Whether the picture thread has nothing it can do for now: what it waits for is the caller's (a
// picture taken, a rewind) or a test's. Asked with the lock held.
bool MovieDecodeThreads::PictureIdle() const
{
    if (mbPictureHeld.load())
        return true;
    if (mbDecoding || mPicturePass != mPacketPass)
        return false;
    // Passed over and drained, it waits for a key frame that the reading finds only as the caller's
    // clock moves.
    if (mbPictureDone || !RoomForPicture() || mbPicturesStand)
        return true;
    // Packets queued, or the end of them, give it work; none yet, the reading thread is on its way.
    return false;
}

bool MovieDecodeThreads::RoomForPicture() const
{
    return mPictures.empty() || (mPictures.size() < kMostPictures && mPictureBytes < kMostPictureBytes);
}

const KeyFrame* MovieDecodeThreads::KeyDueFor(uint32_t due) const
{
    const auto after = std::upper_bound(mKeys.begin(), mKeys.end(), due,
                                        [](uint32_t frame, const KeyFrame& key) { return frame < key.frame; });
    return after == mKeys.begin() ? nullptr : &*(after - 1);
}

const KeyFrame* MovieDecodeThreads::KeyAtPacket(uint64_t index) const
{
    const auto at = std::lower_bound(mKeys.begin(), mKeys.end(), index,
                                     [](const KeyFrame& key, uint64_t packet) { return key.packet < packet; });
    return at != mKeys.end() && at->packet == index ? &*at : nullptr;
}

// The queue is at its bound and the sound needs more of the file: the pictures before the newest
// key frame queued would never catch up, so they go.
bool MovieDecodeThreads::DropToNewestKey()
{
    for (size_t i = mPackets.size(); i-- > 1;) {
        const KeyFrame* key = KeyAtPacket(mPackets[i].index);
        if (!key || !(mPackets[i].packet->flags & AV_PKT_FLAG_KEY))
            continue;
        for (size_t drop = 0; drop < i; ++drop) {
            mPacketBytes -= size_t(mPackets.front().packet->size);
            Av().av_packet_free(&mPackets.front().packet);
            mPackets.pop_front();
        }
        mPackets.front().restartAt = key->frame;
        return true;
    }
    return false;
}

// The queue is at its bound, the sound needs more of the file, and no key frame is queued to start
// again at: the sound comes first, so the queued packets go, and so does every video packet read
// until a key frame. The pictures stand where they are meanwhile (to the movie's end, when the
// file holds no later key frame).
void MovieDecodeThreads::PassOverPictures()
{
    FreePackets();
    mbPicturesPassedOver = true;
    Changed();
}

// Called with the lock held; comes back with it held, the new pass's demuxer and sound track in
// place (or none, when the file can no longer be read: the pass then ends with that reason).
bool MovieDecodeThreads::LeadWanted(uint64_t pass, bool looping, int64_t horizon) const
{
    if (!looping || mPacketPass != pass || !mbSoundDone || !mbPassHasSound ||
        (mbFailed && mPicturePass == pass) || mEndUs == kNoStamp || horizon <= PassEndLocked())
        return false;
    return mLeadPass != pass + 1 || (!mbLeadDone && mLeadServed < horizon - PassEndLocked());
}

int64_t MovieDecodeThreads::SoundCutLocked() const
{
    if (mbSoundCutAtPictures)
        return mEndUs;
    if (mSoundCutUs == kNoStamp || mEndUs == kNoStamp)
        return mSoundCutUs;
    return std::max(mSoundCutUs, mEndUs);
}

int64_t MovieDecodeThreads::PassEndLocked() const
{
    return mSoundEndUs == kNoStamp || mEndUs == kNoStamp ? mEndUs : std::max(mEndUs, mSoundEndUs);
}

bool MovieDecodeThreads::SoundOver(uint64_t pass, int64_t* endUs) const
{
    std::lock_guard<std::mutex> lock(mLock);
    *endUs = kNoStamp;
    if (mbStop || (mbFailed && mPicturePass == pass))
        return true;
    if (mPacketPass != pass || !mbSoundDone)
        return false;
    *endUs = mSoundEndUs;
    return true;
}

void MovieDecodeThreads::ReadLead(uint64_t pass, int64_t horizon, std::unique_lock<std::mutex>& lock)
{
    const uint64_t next = pass + 1;
    const int64_t cutUs = SoundCutLocked();
    const int64_t picturesEndUs = mEndUs;
    const int64_t dataEnd = mDataEnd;
    const int64_t leadHorizon = horizon - PassEndLocked();
    const bool opening = mLeadPass != next;
    mbReading = true;
    lock.unlock();
    bool done = false;
    bool served = false;
    if (opening) {
        mpLeadSound.reset();
        mpLeadDemuxer.reset();
        auto demuxer = std::make_unique<MovieDemuxer>();
        std::string error;
        if (demuxer->Open(*mSetup.source, dataEnd, mSetup.cancel, &error)) {
            auto sound = std::make_unique<MovieSoundTrack>();
            if (sound->Open(demuxer->Format(), demuxer->VideoStreamIndex(), mSetup.firstPictureUs)) {
                sound->SetEnd(cutUs, picturesEndUs);
                mSetup.relay->SetPass(next, true);
                sound->SetRelay(mSetup.relay);
                mpLeadDemuxer = std::move(demuxer);
                mpLeadSound = std::move(sound);
            }
        }
        // A lead that cannot be had leaves the next pass's sound to its own start.
        done = !mpLeadSound;
    } else {
        mpLeadSound->Advance(0, leadHorizon);
        if (mpLeadSound->WantsMore()) {
            int code = mpLeadDemuxer->ReadPacket();
            for (int retry = 0; code < 0 && code != AVERROR_EOF && retry < kReadRetries; ++retry)
                code = mpLeadDemuxer->ReadPacket();
            AVPacket* packet = mpLeadDemuxer->Packet();
            if (code < 0) {
                mpLeadSound->InputEnded();
            } else {
                if (packet->stream_index == mpLeadSound->Stream())
                    mpLeadSound->Take(packet);
                Av().av_packet_unref(packet);
            }
        } else {
            served = true;
        }
        done = mpLeadSound->Done();
    }
    lock.lock();
    mbReading = false;
    mLeadPass = next;
    if (opening)
        mLeadServed = INT64_MIN;
    if (served)
        mLeadServed = std::max(mLeadServed, leadHorizon);
    mbLeadDone = done;
    Changed();
}

bool MovieDecodeThreads::StartPass(uint64_t pass, std::unique_lock<std::mutex>& lock)
{
    // The pass's start was read ahead as the last one's sound ended: it plays on from there.
    const bool led = mLeadPass == pass;
    FreePackets();
    mLeadPass = UINT64_MAX;
    mLeadServed = INT64_MIN;
    mbLeadDone = false;
    mPacketPass = pass;
    mbPacketsEnded = false;
    mPacketsEndCode = 0;
    mPacketsEndText.clear();
    mSoundServed = INT64_MIN;
    mbSoundDone = false;
    mSoundEndUs = kNoStamp;
    mbPassHasSound = false;
    mbPicturesPassedOver = false;
    // A count still being made starts again with the pass (a pass that ends before the file's end
    // leaves it unmade).
    if (mbCounting)
        mCount = PlayedCount();
    const int64_t dataEnd = mDataEnd;
    const int64_t cutUs = SoundCutLocked();
    const int64_t picturesEndUs = mEndUs;
    Changed();
    lock.unlock();
    mpDemuxer.reset();
    mpSound.reset();
    mpLeadSound.reset();
    mpLeadDemuxer.reset();
    auto demuxer = std::make_unique<MovieDemuxer>();
    std::string error;
    const bool opened = demuxer->Open(*mSetup.source, dataEnd, mSetup.cancel, &error);
    std::unique_ptr<MovieSoundTrack> sound;
    if (opened) {
        sound = std::make_unique<MovieSoundTrack>();
        sound->Open(demuxer->Format(), demuxer->VideoStreamIndex(), mSetup.firstPictureUs);
        sound->SetEnd(cutUs, picturesEndUs);
        if (led)
            sound->BeginAt(0);
        if (mbCounting)
            sound->SetHoldFrom(0);
        mSetup.relay->SetPass(pass);
        sound->SetRelay(mSetup.relay);
    }
    lock.lock();
    if (!opened) {
        mbPacketsEnded = true;
        mPacketsEndCode = AVERROR_INVALIDDATA;
        mPacketsEndText = error;
        mbSoundDone = true;
        Changed();
        return false;
    }
    mpDemuxer = std::move(demuxer);
    mpSound = std::move(sound);
    mbPassHasSound = mpSound->Stream() >= 0;
    return true;
}

bool MovieDecodeThreads::CountRead(int code, KeyFrame* gridKey)
{
    if (code < 0) {
        mCount.index.end = code;
        EndCountRead();
        return true;
    }
    const AVPacket& packet = *mpDemuxer->Packet();
    const uint64_t packetIndex = mCount.index.packets;
    const uint32_t framesBefore = mCount.index.count;
    const bool doubting = mCount.index.suspect.pending;
    const uint32_t onGridBefore = mCount.lastOnGrid;
    // A clip joined on is told from damage by the packets after the mark, as in the count at the
    // open; the pictures from the mark on are held from the decoder meanwhile.
    if (!mpDemuxer->CountPacket(mCount.index, true)) {
        EndCountRead();
        return false;
    }
    if (!doubting && mCount.index.suspect.pending)
        mOnGridBeforeDoubt = onGridBefore;
    if (packet.stream_index != mpDemuxer->VideoStreamIndex() || mCount.index.count == framesBefore)
        return true;
    // The sound is decoded no further than the pictures read so far reach: it must not run past
    // the last picture, which only the end of the file shows.
    if (mpSound && mSetup.rateNum > 0)
        mpSound->SetHoldFrom(Av().av_rescale(std::max(mCount.lastOnGrid, mCount.index.count),
                                             int64_t(1000000) * mSetup.rateDen, mSetup.rateNum));
    // A stream that stores no picture out of order is stamped by its decoding order where it
    // gives no presentation stamp.
    const AVStream& stream = *mpDemuxer->VideoStream();
    const int64_t stamp =
        packet.pts != AV_NOPTS_VALUE ? packet.pts : stream.codecpar->video_delay == 0 ? packet.dts : kNoStamp;
    uint32_t frame = 0;
    if (!mSetup.grid.Frame(stamp, &frame)) {
        mCount.onGrid = false;
        return true;
    }
    mCount.lastOnGrid = std::max(mCount.lastOnGrid, frame);
    if (packet.flags & AV_PKT_FLAG_KEY)
        *gridKey = {packetIndex, frame};
    return true;
}

void MovieDecodeThreads::EndCountRead()
{
    // Damage after all: the pictures end before the one held in doubt.
    if (mCount.index.suspect.pending || (mCount.index.damagedPacket && !mDoubted.empty())) {
        mCount.lastOnGrid = mOnGridBeforeDoubt;
        FreeDoubted();
    }
    mpDemuxer->EndCount(mCount.index);
    mCount.onGrid = mCount.onGrid && mSetup.grid.Set() && mCount.index.count > 0;
    mCount.cut = mpDemuxer->Reader().cut;
    mCount.lastPacketEnd = mpDemuxer->LastPacketEnd();
    const uint32_t count = mCount.onGrid ? mCount.lastOnGrid : mCount.index.count;
    mCount.endUs = mSetup.rateNum > 0 ? Av().av_rescale(count, int64_t(1000000) * mSetup.rateDen, mSetup.rateNum)
                                      : kNoStamp;
    // The sound plays on past the last picture, unless damage ended the count: then it ends with
    // the last picture before it (wherever the count's end puts that).
    const bool damaged = mCount.index.damagedPacket || (mCount.index.end != AVERROR_EOF && !mCount.cut);
    const int64_t cutUs = mpSound ? mpSound->CutUs(damaged, mCount.cut, mCount.endUs) : mCount.endUs;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mSoundCutUs = cutUs;
        mbSoundCutAtPictures = damaged;
    }
    if (mpSound) {
        mpSound->SetEnd(cutUs, mCount.endUs);
        mpSound->SetHoldFrom(INT64_MAX);
    }
    mVideoPacketBound = mCount.index.packets;
    mbCounting = false;
}

bool MovieDecodeThreads::TakeCount(PlayedCount* out)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mbCountReady || mbCountTaken)
        return false;
    mbCountTaken = true;
    mCount.gridKeys = mKeys;
    *out = std::move(mCount);
    return true;
}

void MovieDecodeThreads::Settle(std::vector<KeyFrame> keys, int64_t dataEnd, int64_t endUs,
                                std::vector<int64_t> sortedStamps)
{
    std::lock_guard<std::mutex> lock(mLock);
    mKeys = std::move(keys);
    mDataEnd = dataEnd;
    mEndUs = endUs;
    if (!sortedStamps.empty()) {
        mNewStamps = std::move(sortedStamps);
        mbNewNumbering = true;
    }
    Changed();
}

uint32_t MovieDecodeThreads::LastKeyBy(uint32_t frame) const
{
    std::lock_guard<std::mutex> lock(mLock);
    const KeyFrame* key = KeyDueFor(frame);
    return key ? key->frame : 0;
}

void MovieDecodeThreads::ReadLoop()
{
    std::unique_lock<std::mutex> lock(mLock);
    uint64_t pass = 0;
    bool demuxEnded = mpDemuxer == nullptr;
    bool videoEnded = demuxEnded;
    while (!mbStop) {
        if (mRequest.pass != pass) {
            pass = mRequest.pass;
            demuxEnded = videoEnded = !StartPass(pass, lock);
            continue;
        }
        const uint64_t serial = mRequestSerial;
        const Request request = mRequest;
        const bool failed = mbFailed && mPicturePass == pass;
        const int64_t cutUs = SoundCutLocked();
        const int64_t picturesEndUs = mEndUs;
        lock.unlock();
        // The end a count settled reaches the sound of the pass under way too.
        if (mpSound && picturesEndUs != kNoStamp)
            mpSound->SetEnd(cutUs, picturesEndUs);
        // A sink that can be fed from here is fed as it plays, whatever the caller is doing; the
        // sound is then decoded ahead of what it was handed as well.
        mSetup.relay->Feed(mSetup.soundAheadUs);
        const int64_t reach = mSetup.relay->ReachUs(pass);
        const bool feeding = reach != kNoStamp;
        // The sound reaches as far ahead of where the movie stands as the sink should be fed, and a
        // margin further, so that the caller finds it there when it looks.
        const int64_t stand = std::max({request.movieUs, request.pictureEndUs, feeding ? reach : INT64_MIN});
        const int64_t horizon = stand + mSetup.soundAheadUs + kSoundMarginUs;
        bool soundWants = false;
        if (mpSound && !failed) {
            mpSound->Advance(request.movieUs, horizon);
            soundWants = mpSound->WantsMore();
        }
        lock.lock();
        if (mRequest.pass != pass || mbStop)
            continue;
        mbSoundDone = !mpSound || mpSound->Done();
        if (mbSoundDone && mpSound)
            mSoundEndUs = mpSound->Reached();
        if (!soundWants)
            mSoundServed = std::max(mSoundServed, horizon);
        const auto below = [&](size_t packets, size_t bytes) {
            return mPackets.size() < packets && mPacketBytes < bytes;
        };
        // Pictures passed over are read for only as the sound is (a key frame that reading comes to
        // ends that), or to their end once the sound is over.
        const auto videoRoom = [&] {
            return !videoEnded && (!mbPicturesPassedOver || mbSoundDone) && below(kWantedPackets, kWantedPacketBytes);
        };
        const bool videoWants = videoRoom();
        const bool read = !failed && !demuxEnded && (soundWants || videoWants);
        if (read && !videoWants && !below(kMostPackets, kMostPacketBytes) && !DropToNewestKey())
            PassOverPictures();
        Changed();
        if (!read && !mbStop && LeadWanted(pass, request.looping, horizon)) {
            ReadLead(pass, horizon, lock);
            continue;
        }
        if (!read) {
            const auto moved = [&] {
                return mbStop || mRequest.pass != pass || mRequestSerial != serial ||
                       (!(mbFailed && mPicturePass == pass) && videoRoom());
            };
            // The sink plays on by itself: what it has heard is looked at again a little later.
            if (feeding)
                mChanged.wait_for(lock, kFeedPeriod, moved);
            else
                mChanged.wait(lock, moved);
            continue;
        }
        mbReading = true;
        lock.unlock();
        // A demuxer that meets damage may find its footing again on the next read (an Ogg
        // demuxer looking for its next page); one that keeps failing has come to the end of what
        // it can read.
        int code = mpDemuxer->ReadPacket();
        for (int retry = 0; code < 0 && code != AVERROR_EOF && retry < kReadRetries; ++retry)
            code = mpDemuxer->ReadPacket();
        AVPacket* packet = mpDemuxer->Packet();
        AVPacket* video = nullptr;
        KeyFrame gridKey;
        const bool counted = mbCounting;
        // Damage that ends the count ends the pictures before it.
        bool videoOver = counted && !CountRead(code, &gridKey);
        if (videoOver) {
        } else if (code < 0) {
            if (mpSound)
                mpSound->InputEnded();
        } else if (packet->stream_index == mpDemuxer->VideoStreamIndex()) {
            // Packets past the frames the open counted are damage: the pictures end before them.
            if (mpDemuxer->VideoPackets() > mVideoPacketBound) {
                videoOver = true;
            } else if ((video = Av().av_packet_alloc())) {
                Av().av_packet_move_ref(video, packet);
            }
        } else if (mpSound && packet->stream_index == mpSound->Stream()) {
            mpSound->Take(packet);
        }
        if (code >= 0)
            Av().av_packet_unref(packet);
        if (counted && !mbCounting) {
            const GateSetting gate = CurrentCountGate();
            if (gate.gate)
                gate.gate(gate.context);
        }
        lock.lock();
        mbReading = false;
        if (counted && gridKey.frame > 0 && (mKeys.empty() || gridKey.frame > mKeys.back().frame))
            mKeys.push_back(gridKey);
        if (counted && !mbCounting) {
            // A key frame held in doubt and found damaged is no place to start from.
            while (mCount.onGrid && !mKeys.empty() && mKeys.back().frame > mCount.lastOnGrid)
                mKeys.pop_back();
            mEndUs = mCount.endUs;
            mbCountReady = true;
        }
        Changed();
        if (mRequest.pass != pass) {
            Av().av_packet_free(&video);
            FreeDoubted();
            continue;
        }
        if (video)
            mDoubted.push_back({video, mpDemuxer->VideoPackets() - 1});
        // Held while the count doubts them; given to the decoder once it does not.
        for (size_t i = 0; i < mDoubted.size() && !(counted && mCount.index.suspect.pending); ++i) {
            AVPacket* given = mDoubted[i].first;
            const uint64_t index = mDoubted[i].second;
            mDoubted[i].first = nullptr;
            const KeyFrame* key =
                mbPicturesPassedOver && (given->flags & AV_PKT_FLAG_KEY) ? KeyAtPacket(index) : nullptr;
            if (mbPicturesPassedOver && !key) {
                Av().av_packet_free(&given);
            } else {
                mbPicturesPassedOver = false;
                mPacketBytes += size_t(given->size);
                mPackets.push_back({given, index, key ? key->frame : 0u});
                Changed();
            }
        }
        if (!(counted && mCount.index.suspect.pending))
            mDoubted.clear();
        if (code < 0)
            demuxEnded = true;
        if ((code < 0 || videoOver) && !videoEnded) {
            videoEnded = true;
            mbPacketsEnded = true;
            mPacketsEndCode = videoOver ? AVERROR_EOF : code;
            if (code != AVERROR_EOF && !videoOver)
                mPacketsEndText = AvText(code);
            Changed();
        }
        if (code < 0) {
            mbSoundDone = !mpSound || mpSound->Done();
            if (mbSoundDone && mpSound)
                mSoundEndUs = mpSound->Reached();
            Changed();
        }
    }
    FreeDoubted();
    --mRunning;
    Changed();
}

void MovieDecodeThreads::FreeDoubted()
{
    for (auto& [packet, index] : mDoubted)
        Av().av_packet_free(&packet);
    mDoubted.clear();
}

void MovieDecodeThreads::PictureLoop()
{
    std::unique_lock<std::mutex> lock(mLock);
    uint64_t pass = 0;
    uint64_t nextIndex = 0;     // the file's video packets the decoder has been given or passed over
    uint64_t skipUntil = 0;     // packets before this one go undecoded
    uint32_t restartAt = 1;     // the decoder starts afresh at this frame before its next packet
    // Skipping to a key frame whose packet the open placed by the rate: packets that are no key
    // frame go undecoded too (a file missing frames before it holds it a few packets sooner).
    bool keyWanted = false;
    uint32_t lastOut = 0;       // the number of the last picture out
    bool& done = mbPictureDone; // the pass's pictures are over (or failed)
    const auto passMoved = [&] { return mbStop || mPacketPass != pass; };
    while (!mbStop) {
        if (!mSpent.empty()) {
            FreeSpent(lock);
            continue;
        }
        if (mPacketPass != pass) {
            pass = mPacketPass;
            nextIndex = skipUntil = 0;
            restartAt = 1;
            keyWanted = false;
            lastOut = 0;
            done = false;
            // A count made as the first pass played numbers the pictures of the passes after it.
            if (mbNewNumbering) {
                mpPictures->SetStamps(std::move(mNewStamps));
                mNewStamps.clear();
                mbNewNumbering = false;
            }
            FreePictures();
            mPicturePass = pass;
            mbPicturesEnded = false;
            mbPicturesStand = false;
            mbFailed = false;
            mFailure.clear();
            Changed();
            continue;
        }
        if (done || !RoomForPicture()) {
            Changed();  // the caller may count this thread as caught up
            mChanged.wait(lock, [&] { return passMoved() || !mSpent.empty() || (!done && RoomForPicture()); });
            continue;
        }
        // A key frame already due further on: decoding starts afresh there, and the pictures before
        // it are never decoded.
        if (mRequest.pass == pass) {
            const KeyFrame* key = KeyDueFor(mRequest.due);
            if (key && key->frame > lastOut + 1 && key->packet >= std::max(nextIndex, skipUntil)) {
                skipUntil = key->packet;
                restartAt = key->frame;
                keyWanted = true;
            }
        }
        while (!mPackets.empty() && (mPackets.front().index < skipUntil ||
                                     (keyWanted && !(mPackets.front().packet->flags & AV_PKT_FLAG_KEY)))) {
            mPacketBytes -= size_t(mPackets.front().packet->size);
            Av().av_packet_free(&mPackets.front().packet);
            mPackets.pop_front();
            Changed();
        }
        keyWanted = keyWanted && mPackets.empty();
        AVPacket* packet = nullptr;
        // The packets after those given were passed over: what the decoder holds (a threaded one
        // holds several) comes out now, and it starts again at the next key frame, if any.
        const bool drain = mbPicturesPassedOver && !mpPictures->Flushed() && restartAt == 0;
        if (!mPackets.empty()) {
            QueuedPacket queued = mPackets.front();
            mPackets.pop_front();
            mPacketBytes -= size_t(queued.packet->size);
            packet = queued.packet;
            nextIndex = queued.index + 1;
            if (queued.restartAt)
                restartAt = queued.restartAt;
            mbPicturesStand = false;
            Changed();
        } else if (!mbPacketsEnded && !drain) {
            const uint64_t serial = mRequestSerial;
            Changed();
            mChanged.wait(lock, [&] {
                return passMoved() || !mSpent.empty() || !mPackets.empty() || mbPacketsEnded || mRequestSerial != serial ||
                       (mbPicturesPassedOver && !mpPictures->Flushed() && restartAt == 0);
            });
            continue;
        } else if (!mbPacketsEnded) {
            // Draining: the decoder is sent the end of its packets.
        } else if (mPacketsEndCode != AVERROR_EOF) {
            Fail("read error (" + (mPacketsEndText.empty() ? AvText(mPacketsEndCode) : mPacketsEndText) + ")");
            done = true;
            continue;
        } else if (mpPictures->Flushed() && restartAt == 0) {
            mbPicturesEnded = true;
            done = true;
            Changed();
            continue;
        }
        mbDecoding = true;
        // A test that holds the decoder holds it here; the caller counts it as waiting from now on.
        const GateSetting gate = packet ? CurrentGate() : GateSetting();
        mbPictureHeld.store(gate.gate != nullptr);
        if (gate.gate)
            Changed();
        lock.unlock();
        if (gate.gate) {
            gate.gate(gate.context);
            mbPictureHeld.store(false);
        }
        if (restartAt) {
            mpPictures->Restart(restartAt);
            lastOut = restartAt - 1;
            restartAt = 0;
        }
        int code = mpPictures->Send(packet);
        Av().av_packet_free(&packet);
        std::string failure;
        bool ended = false;
        while (code >= 0) {
            code = mpPictures->Receive();
            if (code == AVERROR(EAGAIN))
                break;
            if (code == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (code < 0)
                break;
            AVFrame* frame = mpPictures->Picture();
            const uint32_t number = mpPictures->PictureNumber();
            lastOut = number;
            lock.lock();
            // Queued pictures that are late by now give way to this one: the caller shows the
            // newest picture due, and a late one only while there is no newer.
            const uint32_t wanted = mRequest.pass == pass ? std::max(mRequest.next, mRequest.due) : 1;
            while (!mPictures.empty() && mPictures.front().number < std::min(number, wanted)) {
                mPictureBytes -= PictureBytes(*mPictures.front().frame);
                mSpent.push_back(mPictures.front().frame);
                mPictures.pop_front();
            }
            if (!RoomForPicture()) {
                // Waiting for the caller to take a picture is no work under way.
                mbDecoding = false;
                Changed();
                mChanged.wait(lock, [&] { return passMoved() || RoomForPicture(); });
                mbDecoding = true;
            }
            AVFrame* kept = passMoved() ? nullptr : Av().av_frame_alloc();
            if (kept) {
                Av().av_frame_move_ref(kept, frame);
                mPictureBytes += PictureBytes(*kept);
                mPictures.push_back({kept, number});
                Changed();
            } else {
                Av().av_frame_unref(frame);
            }
            const bool moved = passMoved();
            std::vector<AVFrame*> spent;
            spent.swap(mSpent);
            lock.unlock();
            FreeFrames(spent);
            if (moved)
                break;
        }
        if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            failure = mpPictures->Refusal().empty() ? "damaged frame (" + AvText(code) + ")" : mpPictures->Refusal();
        lock.lock();
        mbDecoding = false;
        if (passMoved())
            continue;
        if (!failure.empty()) {
            Fail(failure);
            done = true;
        } else if (ended && drain && !mbPacketsEnded) {
            // Nothing more comes until the reading finds a key frame: the picture shown stands.
            mbPicturesStand = true;
            Changed();
        } else if (ended) {
            mbPicturesEnded = true;
            done = true;
            Changed();
        }
    }
    --mRunning;
    Changed();
}

} // namespace movie
