#pragma once
// A movie's sound on its way from the decoding thread to the caller's sink: the thread writes blocks
// of samples here as it decodes them, each with its place on the movie's clock, and the caller
// hands them on, at the movie's volume, as far as the sink is to reach, each time it looks at the
// movie. A sink that says how much it holds unheard is also fed by the decoding thread as it plays
// (the caller's frame may take seconds); the two never hand over at once. Blocks are tagged with
// the play through the movie they belong to, so that a rewind drops what the last play left.

#include "movie/MovieStamps.h"
#include "movie/MovieTypes.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace movie {

class MovieSoundRelay {
public:
    // Decoding thread: what is written from now on belongs to this play. A lead is the start of the
    // next play, read ahead while the last one's sound plays out: when that play's own track is set
    // later, what it writes of the stretch the lead already wrote is dropped, and the lead's end
    // of track is no end.
    void SetPass(uint64_t pass, bool lead = false);
    // Interleaved samples that start at startUs of the movie (kNoStamp: untimed, handed on at once).
    void Write(int64_t startUs, const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate);
    void TrackEnded();

    // Caller's thread: the blocks of the play that start before untilUs to the sink (none:
    // dropped) at the volume (32768 unity, up to 65536), a block that reaches past it cut there;
    // blocks of other plays are dropped. A block that starts later than the sound handed before it
    // ends (a stretch the track lost) is preceded by silence as long as the gap, handed as the
    // time reaches it, so that the sink's stream stays on the movie's clock. With loopAtUs (a
    // looping movie: where the play ends), the next play's blocks follow on from there, so that
    // the sink's stream runs on across the loop; blocks of a later play are otherwise kept for it
    // (and with kLoopEndNotKnown, for a looping play whose end is not known yet, until it is).
    void HandOver(SoundSink* sink, uint64_t pass, int32_t volume, int64_t untilUs, int64_t loopAtUs = kNoStamp);
    static constexpr int64_t kLoopEndNotKnown = INT64_MAX;
    // Caller's thread: the sink last handed to is fed no more (it is about to go, or another
    // takes its place); comes back once a feed under way has ended.
    void Detach();

    // Decoding thread: while the caller is away (a long frame), the sink last handed to, if it
    // says how much it holds unheard, is handed more of the same play as it plays, so that it holds
    // leadUs ahead; nothing before the caller's first hand-over.
    void Feed(int64_t leadUs);
    // How far the sound handed of that play reaches (kNoStamp: none of it yet, or another play's).
    int64_t ReachUs(uint64_t pass);

private:
    void HandOverLocked(SoundSink* sink, uint64_t pass, int32_t volume, int64_t untilUs, int64_t loopAtUs);
    struct Block {
        uint64_t pass = 0;
        int64_t startUs = 0;
        int32_t channels = 0;
        int32_t rate = 0;
        bool ended = false;  // the track ended here; no samples
        std::vector<int16_t> samples;
        size_t handed = 0;   // samples already handed on
    };

    // Writes silence from where the sound handed reaches towards toUs, as far as untilUs; true
    // once it reaches toUs.
    bool FillGap(SoundSink* sink, const Block& next, int64_t startUs, int64_t untilUs);

    std::mutex mLock;  // the blocks and the decoding thread's play
    uint64_t mPass = 0;
    // The lead: its play, whether it is being written, and how far what it wrote reaches.
    uint64_t mLeadPass = UINT64_MAX;
    bool mbLeading = false;
    int64_t mLeadReachUs = kNoStamp;
    std::deque<Block> mBlocks;
    // The hand-over's own, held by whichever thread hands over (the caller, or the decoding
    // thread feeding); taken before mLock, never after.
    std::mutex mHandLock;
    SoundSink* mpFeedSink = nullptr;  // the sink last handed to, if it can be fed, until detached
    int32_t mFeedVolume = 32768;
    std::deque<Block> mHanding;  // blocks taken out of mLock
    std::vector<int16_t> mScaled;
    std::vector<int16_t> mSilence;
    // The play last handed on, and where the sound handed of it reaches.
    uint64_t mHandedPass = UINT64_MAX;
    int64_t mReachUs = kNoStamp;
    int64_t mGapSaidAt = kNoStamp;  // the start of the last gap told to the sink
    // Where the play last handed on ends, when the next one's blocks were handed after it.
    int64_t mLoopAtUs = kNoStamp;
};

} // namespace movie
