#include "movie/Movie.h"

#include "movie/AvLibrary.h"
#include "movie/MovieCut.h"
#include "movie/MovieDecodeThreads.h"
#include "movie/MovieDemuxer.h"
#include "movie/MovieLayer.h"
#include "movie/MoviePictureConverter.h"
#include "movie/MoviePictureDecoder.h"
#include "movie/MoviePlanes.h"
#include "movie/MovieSoundRelay.h"
#include "movie/MovieSoundTrack.h"
#include "movie/MovieStamps.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

static_assert(movie::kNoStamp == AV_NOPTS_VALUE, "the demuxer's no-value mark");

namespace movie {

namespace {

// What is kept of the file past its last packet once junk was found there: room for what a
// demuxer reads after it to end cleanly.
constexpr int64_t kTailBytes = 64 << 10;
// A file whose packets end this much (and a frame) short of the length its headers give was cut.
constexpr int64_t kCutSlackUs = 200000;

std::string Seconds(int64_t us)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f s", double(us) / 1e6);
    return text;
}

// What the console hears of pictures that end at `frames`, before the file's end, and why.
std::string CutShortNote(uint32_t frames, const std::string& why)
{
    return "the file is damaged after frame " + std::to_string(frames) + " (" + why + "); it plays to there";
}

// Why the counted pictures end before the file's: empty when they end with it.
std::string WhyCutShort(const MovieDemuxer& counter, const FrameIndex& index, MovieSource& source, int64_t dataEnd,
                        int64_t frameUs)
{
    const AVFormatContext& format = *counter.Format();
    const int64_t named = counter.VideoStream()->nb_frames;
    if (index.damagedPacket)
        return "the next picture is damaged";
    if (index.end != AVERROR_EOF && !index.endWhy.empty())
        return index.endWhy;
    if (index.end != AVERROR_EOF && !counter.Reader().cut)
        return AvText(index.end);
    // ffmpeg's AVI header can count a frame more than the file holds (with MP3 sound, for one): a
    // file whole to its last chunk, read to its end, holds all it has.
    const bool aviCountsOneMore = std::strcmp(format.iformat->name, "avi") == 0 && index.end == AVERROR_EOF &&
                                  !counter.Reader().cut && named == int64_t(index.count) + 1 && AviWhole(source);
    // The count the headers name takes in the packets an edit list hides (a cut made without
    // re-encoding keeps the pictures from the key frame before it): they are there, not lost.
    if (named > int64_t(std::min<uint64_t>(index.packets, INT64_MAX)) && !aviCountsOneMore)
        return "it ends there, though it names " + std::to_string(named);
    // A length its headers give (not one measured from its last packets, which a cut file moves).
    const int64_t start = format.start_time != AV_NOPTS_VALUE ? format.start_time : 0;
    int64_t reached = 0;
    if (format.duration > 0 && format.duration_estimation_method == AVFMT_DURATION_FROM_STREAM &&
        index.latestEndUs != kNoStamp && StampSpan(start, index.latestEndUs, &reached) &&
        reached + kCutSlackUs + frameUs < format.duration)
        return "it ends at " + Seconds(reached) + ", though it lasts " + Seconds(format.duration);
    if (std::strstr(format.iformat->name, "ogg"))
        return OggCutShort(source, dataEnd);
    return std::string();
}

// A movie that no index counts is counted as it plays, when it is large enough that reading it
// whole would hold its start and the headers give a rate to time it by: *index then holds what the
// headers say (the count an estimate, 0 when they give no length), and the grid its pictures fall
// on where the stream is of one rate.
bool CountsAsItPlays(const MovieDemuxer& counter, FrameIndex* index)
{
    if (counter.Reader().Size() < ReadWholeBelow())
        return false;
    const AVStream& stream = *counter.VideoStream();
    const auto usable = [](AVRational rate) { return rate.num > 0 && rate.den > 0 && rate.num / rate.den <= 1000; };
    const AVRational rate = usable(stream.avg_frame_rate) ? stream.avg_frame_rate : stream.r_frame_rate;
    if (!usable(rate) || stream.time_base.num <= 0 || stream.time_base.den <= 0)
        return false;
    *index = FrameIndex();
    index->stampsKept = false;
    int64_t estimate = stream.nb_frames;
    if (estimate <= 0 && stream.duration > 0)
        estimate = Av().av_rescale(stream.duration, int64_t(stream.time_base.num) * rate.num,
                                   int64_t(stream.time_base.den) * rate.den);
    const AVFormatContext& format = *counter.Format();
    if (estimate <= 0 && format.duration > 0)
        estimate = Av().av_rescale(format.duration, rate.num, int64_t(rate.den) * 1000000);
    index->count = uint32_t(std::clamp<int64_t>(estimate, 0, UINT32_MAX - 3));
    index->earliestStamp = index->firstStamp = stream.start_time;
    // Stamps of one rate number the pictures by it; a rate the stream only averages does not.
    if (stream.start_time != AV_NOPTS_VALUE && usable(stream.avg_frame_rate) &&
        int64_t(stream.avg_frame_rate.num) * stream.r_frame_rate.den ==
            int64_t(stream.r_frame_rate.num) * stream.avg_frame_rate.den)
        index->grid = {stream.start_time, stream.time_base.num, stream.time_base.den, rate.num, rate.den};
    return true;
}

// A key frame shows as its stamp's place among the stamps: the leading pictures of an open group
// come after it in the file but show before it.
std::vector<KeyFrame> PlaceKeys(const FrameIndex& index, const std::vector<int64_t>& sortedStamps)
{
    std::vector<KeyFrame> keys = index.keys;
    if (sortedStamps.empty())
        return keys;
    bool rising = true;
    for (size_t i = 0; i < keys.size() && rising; ++i) {
        const auto at = std::lower_bound(sortedStamps.begin(), sortedStamps.end(), index.keyStamps[i]);
        rising = at != sortedStamps.end() && *at == index.keyStamps[i] &&
                 (i == 0 || uint32_t(at - sortedStamps.begin()) + 1 > keys[i - 1].frame);
        if (rising)
            keys[i].frame = uint32_t(at - sortedStamps.begin()) + 1;
    }
    return rising ? keys : index.keys;
}

} // namespace

Movie::Movie() = default;

Movie::~Movie()
{
    mpThreads.reset();
}

std::unique_ptr<Movie> Movie::Open(MovieSource& source, ClockCallback clock, void* clockContext,
                                   std::string* error, const std::atomic<bool>* cancel)
{
    StartLayer();
    std::string ignored;
    if (!error)
        error = &ignored;
    if (!clock) {
        *error = "no clock";
        return nullptr;
    }
    if (!LoadAvLibrary(error))
        return nullptr;
    std::unique_ptr<Movie> movie(new Movie());
    movie->mClock = clock;
    movie->mpClockContext = clockContext;

    auto counter = std::make_unique<MovieDemuxer>();
    if (!counter->Open(source, INT64_MAX, cancel, error)) {
        // An MP4 whose index was to come at its end, cut before it, is no movie to the demuxer.
        if (cancel && cancel->load())
            return nullptr;
        if (const std::string why = Mp4CutShort(source); !why.empty())
            *error = "the file is cut short (" + why + ")";
        return nullptr;
    }
    // A big movie starts after its headers: an MP4's index says what its frames are without their
    // data; a movie of one rate is counted by it, from the stretch at its end.
    // Where neither serves, a big movie is counted as it plays.
    FrameIndex index;
    bool counting = false;
    const bool byIndex = counter->IndexHoldsEveryPacket();
    if (byIndex ? !counter->CountFramesFromIndex(index) : !counter->CountFramesByRate(index)) {
        if (byIndex || counter->Moved()) {
            counter = std::make_unique<MovieDemuxer>();
            if (!counter->Open(source, INT64_MAX, cancel, error))
                return nullptr;
        }
        counting = CountsAsItPlays(*counter, &index);
        if (counting)
            movie->mbCountedAhead = index.grid.Set();
        else
            index = counter->CountFrames();
    } else {
        movie->mbCountedAhead = !byIndex;
    }
    movie->mFrameCount = index.count;
    movie->mbCounting = counting;
    movie->mbCountedAsPlayed = counting;
    if (movie->mFrameCount == 0 && !counting) {
        *error = "no video frames";
        return nullptr;
    }
    // Junk past the last packet (a padded or damaged tail) is left out of every pass from now on.
    int64_t dataEnd = counter->Reader().cut ? counter->LastPacketEnd() + kTailBytes : INT64_MAX;
    const bool junkTail = dataEnd != INT64_MAX;
    const AVCodecParameters* params = counter->VideoStream()->codecpar;
    AVStream* stream = counter->VideoStream();
    AVRational rate = stream->avg_frame_rate;
    if (counting && (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000))
        rate = stream->r_frame_rate;
    // Too few frames for the demuxer to measure: the spacing of the stamps says the rate.
    int64_t span = 0;
    if ((rate.num <= 0 || rate.den <= 0) && movie->mFrameCount > 1 &&
        StampSpan(index.firstStamp, index.lastStamp, &span) && span > 0 && span <= INT32_MAX)
        Av().av_reduce(&rate.num, &rate.den, int64_t(movie->mFrameCount - 1) * stream->time_base.den,
                       span * stream->time_base.num, INT32_MAX);
    // A single frame has no spacing: its packet's duration says the rate.
    if ((rate.num <= 0 || rate.den <= 0) && index.firstDuration > 0 && index.firstDuration <= INT32_MAX)
        Av().av_reduce(&rate.num, &rate.den, stream->time_base.den,
                       int64_t(stream->time_base.num) * index.firstDuration, INT32_MAX);
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    // A still shown once has no rate to keep: one a second holds it for a second.
    if (movie->mFrameCount == 1 && !counting && (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000))
        rate = {1, 1};
    if (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den > 1000) {
        *error = "no usable frame rate";
        return nullptr;
    }
    if (params->width <= 0 || params->height <= 0 || params->width > kMaxPictureSide || params->height > kMaxPictureSide) {
        *error = "frame size out of range";
        return nullptr;
    }
    const AVPixFmtDescriptor* desc = Av().av_pix_fmt_desc_get(AVPixelFormat(params->format));
    if (desc && !PlanesTakeFormat(params->format) && Av().sws_isSupportedInput(AVPixelFormat(params->format)) <= 0) {
        *error = std::string("pixel format ") + desc->name + " not supported";
        return nullptr;
    }
    bool mirrored = false;
    const int rotation = StreamRotation(*stream, &mirrored);
    // The sound is timed from the first picture: a track that starts before it or after it is
    // brought into step.
    int64_t firstPictureUs = 0;
    if (index.earliestStamp != kNoStamp && stream->time_base.num > 0 && stream->time_base.den > 0)
        firstPictureUs =
            Av().av_rescale(index.earliestStamp, int64_t(stream->time_base.num) * 1000000, stream->time_base.den);
    movie->mRateNum = rate.num;
    movie->mRateDen = rate.den;
    movie->mBaseNum = stream->time_base.num;
    movie->mBaseDen = stream->time_base.den;
    // Pictures show at their stamps: an encoder that dropped repeated frames leaves gaps that the
    // count of frames knows nothing of. The same stamps, in order, number the decoded pictures.
    std::vector<int64_t> sortedStamps;
    if (index.stampsKept &&
        PresentationTimes(index.stamps, stream->time_base.num, stream->time_base.den, movie->FrameTime(2),
                          &movie->mFrameTimes)) {
        sortedStamps.reserve(index.stamps.size());
        for (const PacketStamp& stamp : index.stamps)
            sortedStamps.push_back(stamp.stamp);
        std::sort(sortedStamps.begin(), sortedStamps.end());
    }
    std::vector<KeyFrame> keys = PlaceKeys(index, sortedStamps);
    for (const KeyFrame& key : keys)
        movie->mKeyFrames.push_back(key.frame);
    auto pictures = std::make_unique<MoviePictureDecoder>();
    if (!pictures->Open(*params, std::move(sortedStamps), error, VpxAlpha(*stream)))
        return nullptr;
    pictures->SetGrid(index.grid);
    const bool alpha = (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) || VpxAlpha(*stream);
    int chromaShiftW = 1, chromaShiftH = 1;
    ChromaShifts(params->format, rotation, &chromaShiftW, &chromaShiftH);
    pictures->SetShape(rotation, alpha, chromaShiftW, chromaShiftH, mirrored);
    pictures->SetSize(params->width, params->height);
    // Damage (not the file's end, nor a junk tail) ends the count: the pictures end there. So does
    // a file cut short, however its container shows it.
    bool picturesCut = false;
    if (const std::string why = counting ? std::string() : WhyCutShort(*counter, index, source, dataEnd, movie->FrameTime(2));
        !why.empty()) {
        movie->mOpenNote = CutShortNote(movie->mFrameCount, why);
        picturesCut = true;
    }

    FrameBuffers& fb = movie->mBuffers;
    // A movie held on its side shows upright: its planes have the turned picture's size.
    const bool sideways = rotation == 90 || rotation == 270;
    fb.width = uint32_t(sideways ? params->height : params->width);
    fb.height = uint32_t(sideways ? params->width : params->height);
    fb.hasAlpha = alpha;
    fb.planes[int(Plane::kY)] = {fb.width, fb.height};
    fb.planes[int(Plane::kCr)] = {(fb.width + chromaShiftW) >> chromaShiftW, (fb.height + chromaShiftH) >> chromaShiftH};
    fb.planes[int(Plane::kCb)] = fb.planes[int(Plane::kCr)];
    if (fb.hasAlpha)
        fb.planes[int(Plane::kA)] = {fb.width, fb.height};
    // A movie counted as it plays is played by the demuxer that has read only its headers.
    std::unique_ptr<MovieDemuxer> demuxer;
    if (counting)
        demuxer = std::move(counter);
    counter.reset();

    // The first play through the file; headers that lie past the junk after the packets (an index
    // at the file's end) need the file whole.
    if (!demuxer && !(demuxer = std::make_unique<MovieDemuxer>())->Open(source, dataEnd, cancel, error)) {
        if (dataEnd == INT64_MAX)
            return nullptr;
        dataEnd = INT64_MAX;
        demuxer = std::make_unique<MovieDemuxer>();
        if (!demuxer->Open(source, dataEnd, cancel, error))
            return nullptr;
    }
    // The opener's cancel flag goes with the opener: from here the movie's own stops its reads.
    demuxer->SetCancel(&movie->mCancelReads);
    movie->mpRelay = std::make_unique<MovieSoundRelay>();
    auto sound = std::make_unique<MovieSoundTrack>();
    // A sound track the build cannot decode leaves the movie silent, not unplayable.
    movie->mbHasSound = sound->Open(demuxer->Format(), demuxer->VideoStreamIndex(), firstPictureUs);
    if (const std::string& refusal = sound->Refusal(); !refusal.empty())
        movie->mOpenNote += (movie->mOpenNote.empty() ? "" : "; ") + refusal + ": it plays silent";
    const int64_t endUs = counting ? kNoStamp : movie->FrameTime(movie->mFrameCount + 1);
    // The sound plays to its own end, past the last picture, unless damage ended the pictures (the
    // movie ends there) or junk follows it. A count made as the movie plays decides it at its end.
    const int64_t soundCutUs = counting ? kNoStamp : sound->CutUs(picturesCut, junkTail, endUs);
    sound->SetEnd(soundCutUs, endUs);
    if (counting)
        sound->SetHoldFrom(0);
    sound->SetRelay(movie->mpRelay.get());

    MovieDecodeThreads::Setup setup;
    setup.source = &source;
    setup.dataEnd = dataEnd;
    setup.videoPackets = index.packets;
    setup.frameCount = movie->mFrameCount;
    setup.keys = std::move(keys);
    setup.firstPictureUs = firstPictureUs;
    setup.endUs = endUs;
    setup.soundCutUs = soundCutUs;
    setup.counting = counting;
    setup.grid = index.grid;
    setup.rateNum = rate.num;
    setup.rateDen = rate.den;
    setup.soundAheadUs = kSoundAheadUs;
    setup.relay = movie->mpRelay.get();
    setup.cancel = &movie->mCancelReads;
    movie->mpThreads = std::make_unique<MovieDecodeThreads>(std::move(setup), std::move(demuxer), std::move(sound),
                                                            std::move(pictures));
    // The clock is the caller's to read: the threads start from the movie's start.
    MovieDecodeThreads::Request start;
    start.pictureEndUs = movie->FrameTime(2);
    movie->mpThreads->Ask(start);
    if (!movie->mpThreads->Start(error))
        return nullptr;
    // The first picture, so that the movie shows the moment it is asked to; a cancelled open
    // makes the threads' reads fail. A read that never returns is not waited out: past the
    // picture wait the movie opens without it, and shows it once it is decoded.
    const auto firstPictureBy = std::chrono::steady_clock::now() + kDefaultPictureWait;
    while (movie->mpThreads->WaitFor(0, 1, movie->SoundNeededBy(1), std::chrono::milliseconds(20)) ==
               MovieDecodeThreads::State::kWaiting &&
           std::chrono::steady_clock::now() < firstPictureBy) {
        if (cancel && cancel->load())
            movie->mCancelReads.store(true);
    }
    return movie;
}

void Movie::GetFrameBuffersInfo(FrameBuffers* out) const
{
    if (!out)
        return;
    *out = mBuffers;
    for (auto& set : out->sets)
        for (auto& plane : set)
            plane = {};
}

void Movie::RegisterFrameBuffers(const FrameBuffers& buffers)
{
    mbRegistered = true;
    for (int s = 0; s < kFrameBufferSets; ++s)
        for (int p = 0; p < kPlaneCount; ++p) {
            const PlaneBuffer& plane = buffers.sets[s][p];
            bool needed = mBuffers.planes[p].width > 0;
            if (needed && (!plane.data || plane.pitch < int32_t(mBuffers.planes[p].width)))
                mbRegistered = false;
            mBuffers.sets[s][p] = plane;
        }
}

void Movie::SetSoundSink(SoundSink* sink)
{
    // The decoding thread feeds the old one no more from here on.
    if (mpRelay)
        mpRelay->Detach();
    mpSink = sink;
}

void Movie::Pause(bool paused)
{
    StartTimeline();
    if (paused == mbPaused)
        return;
    mbPaused = paused;
    if (paused)
        mPauseTime = Now();
    else
        mStartTime += Now() - mPauseTime;
    Publish();
}

void Movie::SetVolume(int32_t track, int32_t volume)
{
    if (track != 0)
        return;
    mVolume = volume < 0 ? 0 : volume > 65536 ? 65536 : volume;
}

int64_t Movie::Now() const
{
    return mClock(mpClockContext);
}

void Movie::StartTimeline()
{
    if (mbTimelineStarted)
        return;
    mbTimelineStarted = true;
    mStartTime = Now();
}

int64_t Movie::FrameTime(uint32_t frame) const
{
    if (!mFrameTimes.empty())
        return frame == 0 ? 0 : mFrameTimes[std::min<size_t>(frame, mFrameTimes.size()) - 1];
    // Rescaled with a wide intermediate: a long movie at an odd rate overflows a plain product.
    return Av().av_rescale(int64_t(frame) - 1, int64_t(1000000) * mRateDen, mRateNum);
}

int64_t Movie::DueTime(uint32_t frame) const
{
    return mStartTime + FrameTime(frame);
}

uint32_t Movie::DueFrame() const
{
    if (!mbTimelineStarted || mbPassStarting)
        return 0;
    const int64_t now = mbPaused ? mPauseTime : Now();
    // Frames fall due in order: the newest due is found by halving.
    uint32_t low = 0, high = LastFrame() + 1;
    while (low < high) {
        const uint32_t middle = low + (high - low + 1) / 2;
        if (DueTime(middle) <= now)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

int64_t Movie::MovieTime() const
{
    if (!mbTimelineStarted || mbPassStarting)
        return 0;
    return std::max<int64_t>(0, (mbPaused ? mPauseTime : Now()) - mStartTime);
}

bool Movie::TimeIsUp() const
{
    return mbTimelineStarted && !mbPassStarting && !mbPaused && Now() >= DueTime(LastFrame() + 1);
}

int64_t Movie::SoundNeededBy(uint32_t frame) const
{
    return FrameTime(std::min(std::max(frame, 1u), LastFrame()) + 1) + kSoundAheadUs;
}

void Movie::Publish()
{
    if (!mpThreads)
        return;
    MovieDecodeThreads::Request request;
    request.pass = mPass;
    request.next = mNextFrame;
    request.due = DueFrame();
    request.movieUs = MovieTime();
    request.pictureEndUs = FrameTime(std::min(mNextFrame, LastFrame()) + 1);
    request.looping = mbLooping;
    mAskedSoundUs = std::max(request.movieUs, request.pictureEndUs) + kSoundAheadUs;
    // A rewound movie's sound waits for its first picture: a movie that stopped at its end and
    // was rewound is heard again only when it plays again.
    // The sink is never handed more than the lead ahead of where the movie stands: the next
    // picture may lie far ahead (pictures lost to damage), and the sink holds only so much.
    // Handed before the threads are told: the relay knows the new play before the reading thread
    // writes (and feeds) any of it.
    // A looping movie's next pass follows on where this one ends, which is known once this one's
    // sound has been read to its end (and the next pass's is read ahead only then).
    const int64_t passEndUs = mbLooping ? PassEndUs() : kNoStamp;
    if (mbTimelineStarted && !mbPassStarting)
        mpRelay->HandOver(mpSink, mPass, mVolume,
                          std::min(mAskedSoundUs, request.movieUs + kSoundAheadUs + kSoundSlackUs),
                          !mbLooping ? kNoStamp : passEndUs != kNoStamp ? passEndUs : MovieSoundRelay::kLoopEndNotKnown);
    mpThreads->Ask(request);
}

bool Movie::Wait()
{
    Settle();
    StartTimeline();
    Publish();
    if (mbStanding)
        return mbPaused || !PassOver();
    return mbPaused || Now() < DueTime(mNextFrame);
}

int64_t Movie::PassEndUs() const
{
    const int64_t picturesEnd = FrameTime(LastFrame() + 1);
    int64_t soundEnd = kNoStamp;
    if (!mbHasSound || mbReadError || !mpThreads)
        return picturesEnd;
    if (!mpThreads->SoundOver(mPass, &soundEnd))
        return kNoStamp;
    return soundEnd == kNoStamp ? picturesEnd : std::max(picturesEnd, soundEnd);
}

bool Movie::PassOver() const
{
    const int64_t end = PassEndUs();
    return mbTimelineStarted && !mbPassStarting && end != kNoStamp &&
           (mbPaused ? mPauseTime : Now()) >= mStartTime + end;
}

bool Movie::Over() const
{
    // A pass that ended and was rewound is over until it is played again, however it ended.
    if (mbReadError || mbRewound)
        return true;
    return !mbCounting && mCurrentFrame == mFrameCount && !mbPictureOwed && !mbEndToShow && PassOver();
}

void Movie::BeginNextPass()
{
    // The sound handed so far is told where this pass ends, now that it is known for certain: the
    // next pass's sound follows on from there.
    Publish();
    mStartTime += PassEndUs();
    mNextFrame = 1;
    ++mPass;
    mbPassStarting = !mbLooping;
    mbRewound = !mbLooping;
    mbStanding = false;
}

bool Movie::PictureReady(uint32_t frame)
{
    if (!mpThreads || mbReadError || !mbRegistered)
        return true;
    Settle();
    StartTimeline();
    Publish();
    if (TimeIsUp())
        return true;
    return mpThreads->Look(mPass, std::max(frame, mNextFrame), SoundNeededBy(frame)) !=
           MovieDecodeThreads::State::kWaiting;
}

bool Movie::Fail(const std::string& why)
{
    mLastError = why;
    mbReadError = true;
    // Nothing more decodes, and nothing more is read once the read under way has ended (soon:
    // its source's reads fail from now on).
    if (mpThreads) {
        mCancelReads.store(true);
        mpThreads->Stop();
        mpThreads->WaitForReadsToEnd(kReadEndWait);
    }
    return false;
}

bool Movie::Show(const DecodedPicture& picture)
{
    const AVFrame& frame = *picture.frame;
    // The converter fits a picture of another size into the planes; one that still does not fit
    // is damage like any other: the movie ends rather than start again and meet it once more.
    if (uint32_t(frame.width) != mBuffers.width || uint32_t(frame.height) != mBuffers.height)
        return Fail("frame " + std::to_string(picture.number) + " is " + std::to_string(frame.width) + "x" +
                    std::to_string(frame.height) + ", not " + std::to_string(mBuffers.width) + "x" +
                    std::to_string(mBuffers.height));
    const int target = mBuffers.currentSet ^ 1;
    std::string error;
    if (!FillPlanes(frame, mBuffers, target, &error))
        return Fail(error);
    mBuffers.currentSet = target;
    mCurrentFrame = mNextFrame = picture.number;
    mbPictureOwed = false;
    return true;
}

bool Movie::DoFrame()
{
    if (!mbRegistered) {
        mLastError = "no frame buffers registered";
        return false;
    }
    if (mbReadError)
        return false;
    if (!mpThreads)
        return Fail("not open");
    Settle();
    StartTimeline();
    mbRewound = false;
    if (mbEndToShow) {
        mbEndToShow = false;
        Publish();
        return true;
    }
    if (mbStanding) {
        // The last picture stands until the pass is over; then the next pass begins.
        if (!PassOver()) {
            Publish();
            return true;
        }
        BeginNextPass();
    }
    Publish();
    const uint32_t first = mNextFrame;
    DecodedPicture picture;
    if (TimeIsUp()) {
        // The movie is over by the clock: it ends on the newest picture it has.
        if (mpThreads->Take(mPass, first, LastFrame(), &picture)) {
            const bool shown = Show(picture);
            mpThreads->GiveBack(picture.frame);
            if (!shown)
                return false;
        }
        mCurrentFrame = mNextFrame = LastFrame();
        mbPictureOwed = false;
        Publish();
        return true;
    }
    const MovieDecodeThreads::State state = mpThreads->WaitFor(mPass, first, SoundNeededBy(first), mPictureWait);
    if (state == MovieDecodeThreads::State::kFailed)
        return Fail(mpThreads->Failure());
    if (state == MovieDecodeThreads::State::kPassedOver) {
        // The pictures due were passed over for the sound's sake: the one on screen stands for
        // them until a later key frame is decoded (or to the movie's end).
        mCurrentFrame = first;
        mbPictureOwed = false;
        Publish();
        return true;
    }
    // The reading reached the end before the pictures did: the count is made. Handed over only
    // now, it may put the end at the picture on screen, which then stands as the last.
    if (state == MovieDecodeThreads::State::kEnded) {
        Settle();
        if (mbEndToShow) {
            mbEndToShow = false;
            Publish();
            return true;
        }
        if (mNextFrame != first) {
            // The count put the frame asked for further back: that one is asked for next.
            mbPictureOwed = true;
            Publish();
            return true;
        }
    }
    if (state == MovieDecodeThreads::State::kEnded && first > 1 && first <= LastFrame()) {
        // Fewer pictures than the key frames' index promised (frames missing between key frames
        // the open did not read), than a count the reading could not finish, or than the packets
        // counted (a decoder that lets a picture go where clips joined change its size): the movie
        // ends at the last, and that is its count.
        mFrameCount = first - 1;
        mbCounting = false;
        mCurrentFrame = mNextFrame = LastFrame();
        mbPictureOwed = false;
        Publish();
        return true;
    }
    if (state == MovieDecodeThreads::State::kWaiting) {
        // Not decoded in time: the picture on screen stands, and the same frame is asked for again.
        mbPictureOwed = true;
        return true;
    }
    const uint32_t last = std::max(first, std::min(DueFrame(), LastFrame()));
    if (mbCountedAhead && mCurrentFrame > 0 && !mbPassStarting) {
        // Frames the file leaves out (numbered by the rate, they have no picture): the picture on
        // screen stands for them until the next one is due.
        const uint32_t next = mpThreads->NextNumber(mPass, first);
        if (next > last) {
            mNextFrame = next;
            mbPictureOwed = true;
            Publish();
            return true;
        }
    }
    if (state != MovieDecodeThreads::State::kPicture || !mpThreads->Take(mPass, first, last, &picture))
        return Fail("the video ended early");
    // A rewound movie starts its timeline with its first picture.
    if (mbPassStarting) {
        mbPassStarting = false;
        if (!mbPaused)
            mStartTime = std::max(mStartTime, Now());
    }
    const bool shown = Show(picture);
    mpThreads->GiveBack(picture.frame);
    if (!shown)
        return false;
    // The caller learns whether this was the last frame as soon as the count knows it.
    Settle();
    Publish();
    return true;
}

void Movie::Settle()
{
    PlayedCount counted;
    if (!mbCounting || !mpThreads || !mpThreads->TakeCount(&counted))
        return;
    mbCounting = false;
    const FrameIndex& index = counted.index;
    // Pictures numbered by the rate: the last one's frame is the count; otherwise every frame is
    // counted. A count below the frame shown (stamps that ran ahead of it) is the frame shown.
    mFrameCount = std::max(counted.onGrid ? counted.lastOnGrid : index.count, mCurrentFrame);
    std::vector<int64_t> sortedStamps;
    std::vector<KeyFrame> keys;
    if (counted.onGrid) {
        keys = std::move(counted.gridKeys);
    } else {
        const int64_t fallbackUs = FrameTime(2);
        std::vector<int64_t> times;
        if (index.stampsKept && index.count == mFrameCount &&
            PresentationTimes(index.stamps, mBaseNum, mBaseDen, fallbackUs, &times)) {
            mFrameTimes = std::move(times);
            for (const PacketStamp& stamp : index.stamps)
                sortedStamps.push_back(stamp.stamp);
            std::sort(sortedStamps.begin(), sortedStamps.end());
        }
        keys = PlaceKeys(index, sortedStamps);
    }
    mKeyFrames.clear();
    for (const KeyFrame& key : keys)
        mKeyFrames.push_back(key.frame);
    // Moved on before the count came: the frame asked for lies past the last, so the picture on
    // screen is the last, and DoFrame shows it once more for the caller to see the end.
    if (mNextFrame > mFrameCount) {
        mNextFrame = mFrameCount;
        mbPictureOwed = false;
        mbEndToShow = mCurrentFrame == mFrameCount;
    }
    const int64_t dataEnd = counted.cut ? counted.lastPacketEnd + kTailBytes : INT64_MAX;
    mpThreads->Settle(std::move(keys), dataEnd, FrameTime(mFrameCount + 1), std::move(sortedStamps));
    std::string why;
    if (index.damagedPacket)
        why = "the next picture is damaged";
    else if (!index.endWhy.empty())
        why = index.endWhy;
    else if (index.end != AVERROR_EOF && !counted.cut)
        why = AvText(index.end);
    if (!why.empty())
        mOpenNote += (mOpenNote.empty() ? "" : "; ") + CutShortNote(mFrameCount, why);
}

bool Movie::ShouldSkip()
{
    Settle();
    StartTimeline();
    return !mbPaused && mNextFrame < LastFrame() && Now() >= DueTime(mNextFrame + 1);
}

bool Movie::SkipToDueKey()
{
    Settle();
    StartTimeline();
    if (mbPaused || mbReadError || mbPassStarting)
        return false;
    if (mbCounting) {
        // The key frames read so far: past them the movie goes on from the furthest.
        const uint32_t key = mpThreads ? mpThreads->LastKeyBy(DueFrame()) : 0;
        if (key == 0 || key <= mNextFrame || key <= mCurrentFrame + 1)
            return false;
        mNextFrame = key;
        Publish();
        return true;
    }
    if (mKeyFrames.empty())
        return false;
    const int64_t now = Now();
    // Frames fall due in order: the last key frame due is found by halving.
    const auto due = std::partition_point(mKeyFrames.begin(), mKeyFrames.end(), [&](uint32_t key) {
        return key <= LastFrame() && DueTime(key) <= now;
    });
    if (due == mKeyFrames.begin())
        return false;
    const uint32_t key = *(due - 1);
    if (key <= mNextFrame || key <= mCurrentFrame + 1)
        return false;
    mNextFrame = key;
    Publish();
    return true;
}

void Movie::NextFrame()
{
    const bool counting = mbCounting;
    Settle();
    StartTimeline();
    if (counting && !mbCounting && !mbPictureOwed && mCurrentFrame == mFrameCount && mNextFrame == mFrameCount) {
        // The count settled only now, after its last frame was shown: the caller could not know
        // it was the last, so the movie stays there for one more DoFrame.
        mbEndToShow = true;
        Publish();
        return;
    }
    if (mbPictureOwed) {
        // The frame asked for last was not shown: it is still the next.
    } else if (mNextFrame < LastFrame()) {
        ++mNextFrame;
    } else if (!mbStanding) {
        // Past the last frame: the pass goes on while its last picture lasts and its sound plays.
        mbStanding = true;
        if (PassOver())
            BeginNextPass();
    }
    Publish();
}

bool Movie::WaitForDecoding()
{
    if (!mpThreads || mbReadError)
        return true;
    Settle();
    StartTimeline();
    Publish();
    // The horizon of the request just made: the reading thread serves exactly that.
    return mpThreads->CatchUp(mPass, mAskedSoundUs + MovieDecodeThreads::kSoundMarginUs, kDecodingWait);
}

void Movie::StopDecoding()
{
    // A movie let go of is heard no more, and its sink may go at once.
    mpSink = nullptr;
    if (mpRelay)
        mpRelay->Detach();
    if (mpThreads)
        mpThreads->Stop();
}

bool Movie::DecodingStopped() const
{
    return !mpThreads || mpThreads->Stopped();
}

} // namespace movie
