#pragma once
// One open movie: its video stream decoded on threads of its own into a short queue of pictures,
// each shown into the caller's registered planes at its presentation stamp against the caller's
// clock (by the movie's rate when the file's stamps cannot time it). The timeline starts when the
// movie is first asked to wait, decode, move on or pause, not when it was opened. What the file
// may make the layer read is bounded: the probe, the headers, and any stretch without a packet (a
// junk tail ends the movie where its packets end); no decoded picture may be larger than the
// stream says. The movie lasts until its pictures and its sound have both ended: its last picture
// stands while a longer sound plays on (a title card over its narration), and a machine that
// cannot decode every picture in time shows fewer of them over the movie's true length. The
// caller's clock is read on the caller's thread only; so is its sink written to, unless the sink
// asks to be fed by the movie's own thread as well (SoundSink::QueuedUs).

#include "movie/MovieTypes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class MovieDecodeThreads;
class MovieSoundRelay;
struct DecodedPicture;

class Movie {
public:
    // How far ahead of where the movie stands the sound is handed to the sink, in microseconds: a
    // game frame that takes longer than this leaves the sink without sound for a moment.
    static constexpr int64_t kSoundAheadUs = 2000000;
    // How far past that the sink may be handed sound, for the picture shown next.
    static constexpr int64_t kSoundSlackUs = 500000;
    // How long DoFrame waits for a picture not decoded yet, unless told otherwise: long enough for
    // any picture of a movie the machine plays at all, short enough that a decoder that never
    // answers costs a caller seconds, not its life.
    static constexpr std::chrono::milliseconds kDefaultPictureWait{5000};
    // The most WaitForDecoding waits, and the most a failure waits for the read under way.
    static constexpr std::chrono::milliseconds kDecodingWait{5000};
    static constexpr std::chrono::milliseconds kReadEndWait{1000};

    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Null when the bytes are no movie this layer decodes; *error then says why. The source
    // must outlive the movie. The open may run on another thread than the movie's use (the clock is
    // not read); a cancel flag that turns true makes its reads fail, so that it ends soon. It
    // returns once the first picture is decoded (or cannot be).
    static std::unique_ptr<Movie> Open(MovieSource& source, ClockCallback clock, void* clockContext,
                                       std::string* error, const std::atomic<bool>* cancel = nullptr);

    // The sizes of the planes a frame decodes into; registration keeps the caller's pointers.
    void GetFrameBuffersInfo(FrameBuffers* out) const;
    void RegisterFrameBuffers(const FrameBuffers& buffers);

    void Pause(bool paused);
    bool IsPaused() const { return mbPaused; }
    // Where the sound track goes (null: nowhere); the sink must outlive the movie, or be replaced
    // (or StopDecoding called) before it goes. It is written to on the caller's thread, each time
    // the caller asks the movie to wait, decode or move on, and, when it says how much it holds
    // unheard, by the reading thread too as it plays, so that a long frame loses none of it.
    void SetSoundSink(SoundSink* sink);
    bool HasSound() const { return mbHasSound; }
    // Track 0 is the sound track: 0 silent, 32768 unity, up to 65536.
    void SetVolume(int32_t track, int32_t volume);
    int32_t GetVolume() const { return mVolume; }

    // True while the next frame is not due yet (and always while paused).
    bool Wait();
    // Whether the picture of `frame`, or a later one that is due, has been decoded, with the
    // sound that goes ahead of it; or decoding has ended, failed, or run out of time: DoFrame then
    // answers without waiting for the decoding threads.
    bool PictureReady(uint32_t frame);
    // Shows the newest decoded picture that is due (the next frame's, when none later is) in the
    // registered set that is not current, waiting for it when it is not decoded yet, as long as
    // SetPictureWait says: one that is not there by then leaves the picture shown standing (true,
    // and CurrentFrame unmoved), and NextFrame keeps the frame owed so that it is asked for again. Once the
    // clock has passed the end of the last frame the movie is at its last frame, with the newest
    // picture it has. False when it cannot (no planes registered; or a read error, damage, a
    // picture of another size, after which it is a read error and nothing more decodes), with
    // LastError() saying which.
    bool DoFrame();
    // A game's frame waits for no decoder (zero: what is not decoded now shows later); a caller
    // that makes its own time pass may wait longer.
    void SetPictureWait(std::chrono::milliseconds wait) { mPictureWait = wait; }
    // True when the clock has passed the frame after the next: decoding is behind.
    bool ShouldSkip();
    // Behind by a key frame that is already due: the next frame becomes that key frame, and the
    // frames before it are passed over undecoded. False when that would save no decoding.
    bool SkipToDueKey();
    // Moves on by one frame; after the last it starts again from the first, once the pass has
    // ended (its last picture's time and its sound both over): until then the last picture stands
    // and Wait says the next frame is not due. A frame DoFrame could not show yet is not moved past.
    void NextFrame();
    // The last frame has been shown and the clock has passed the end of both it and the sound (or
    // the movie cannot be read on): the movie is over, and what its sink holds is the last of it.
    bool Over() const;
    // A looping movie's next pass follows on at once, its sound straight after the last pass's,
    // its first picture shown as soon as it is decoded; otherwise (the default: a movie rewound at
    // its end, to be played again later) the new pass's timeline and sound wait for that picture.
    void SetLooping(bool looping) { mbLooping = looping; }

    // The number of the frame shown (1-based), 0 before the first.
    uint32_t CurrentFrame() const { return mCurrentFrame; }
    // Passes through the movie ended before this one (a loop's, or a rewound movie's).
    uint64_t PassesEnded() const { return mPass; }
    // The frame DoFrame shows at the least.
    uint32_t NextFrameNumber() const { return mNextFrame; }
    // Counted at the open without reading the pictures where the file allows: from an MP4's
    // index, or for a movie of one rate from the frame times its rate gives (to the last picture,
    // read in a stretch at the end; a Matroska or WebM file's Cues place its key frames). A frame
    // such a file leaves out keeps its number and shows the picture before it. A count by the rate
    // can promise frames the file does not hold: it then falls to the last picture when DoFrame
    // meets the end of the pictures, and the movie ends there. A small file is read whole at the
    // open. Other files (AVI, NUT, MPEG streams and Ogg, whose stamps may start again where clips
    // or links were joined, fragmented MP4, open groups, stamps off the rate) are counted by the
    // reading thread as the first pass plays (FrameCountSettled false
    // until it reaches the end of the file): meanwhile the count is what the headers say (their
    // frame count, or their length times the rate), and never less than one more than the frame
    // shown, so that a movie never seems to be at its end before it is; the pictures are timed by
    // the rate and, where their stamps fall on its grid, numbered by it. Once the reading reaches
    // the end (a few seconds of reading ahead before the pictures do) the count is the true one,
    // and the key frames, times and numbers of the passes after are those a whole read gives. A
    // skip while the count is made goes to the last key frame read that is due (the furthest
    // known; none without the grid), never waiting for the reading. Should the count settle only
    // after its last frame was shown (however late: the movie may have moved on past it), the movie
    // stays there and DoFrame shows it once more, so that the caller sees the end before the movie
    // starts again.
    uint32_t FrameCount() const { return mbCounting ? std::max(mFrameCount, mCurrentFrame + 1) : mFrameCount; }
    bool FrameCountSettled() const { return !mbCounting; }
    bool ReadError() const { return mbReadError; }
    // What the open found that plays on with less (a sound track it cannot decode, damage that
    // ends the pictures early): a reason for the player to say; empty when nothing.
    const std::string& OpenNote() const { return mOpenNote; }
    const std::string& LastError() const { return mLastError; }
    // Frames per second as a fraction.
    int32_t RateNumerator() const { return mRateNum; }
    int32_t RateDenominator() const { return mRateDen; }

    // Waits until the decoding threads have done what the caller's clock asks of them now: the
    // sound decoded as far ahead as they take it, and the next picture decoded (or the pictures
    // over). For a caller that makes its own time pass (a frame-paced capture), in place of the
    // real time a frame gives them. False when kDecodingWait ran out first.
    bool WaitForDecoding();
    // Asks the decoding threads to end without waiting for them; nothing more decodes. Until
    // DecodingStopped, destroying the movie waits for them; once stopped, that is only while
    // DecodingBusy (a read or a picture under way).
    void StopDecoding();
    bool DecodingStopped() const;

private:
    Movie();

    // The last frame as far as timing goes: unbounded while the count is made.
    uint32_t LastFrame() const { return mbCounting ? kUncountedLast : mFrameCount; }
    // Takes the count from the reading thread once it has made it.
    void Settle();

    int64_t Now() const;
    void StartTimeline();
    // When a frame shows, from the movie's start and on the caller's clock; frame count + 1 is the
    // end of the last.
    int64_t FrameTime(uint32_t frame) const;
    int64_t DueTime(uint32_t frame) const;
    // The newest frame due by the clock: 0 before the first, frame count + 1 past the end of the last.
    uint32_t DueFrame() const;
    // Where the movie stands by the clock, from its start (0 before it starts).
    int64_t MovieTime() const;
    bool TimeIsUp() const;
    // Where this pass ends, from its start: the end of its last picture, or of its sound when that
    // is later; kNoStamp while the sound is still being read (it ends later still).
    int64_t PassEndUs() const;
    // The clock has passed PassEndUs.
    bool PassOver() const;
    // After the last frame, once the pass is over: the next pass, from frame 1.
    void BeginNextPass();
    // The sound the caller must have in hand before the picture of `frame` shows.
    int64_t SoundNeededBy(uint32_t frame) const;
    // Tells the decoding threads where the movie stands and hands the sound decoded so far to the
    // sink; a rewound movie's timeline starts once its first picture is there.
    void Publish();
    bool Show(const DecodedPicture& picture);
    bool Fail(const std::string& why);

    // The relay and the cancel flag outlive the threads that use them.
    std::unique_ptr<MovieSoundRelay> mpRelay;
    std::atomic<bool> mCancelReads{false};
    std::unique_ptr<MovieDecodeThreads> mpThreads;
    ClockCallback mClock = nullptr;
    SoundSink* mpSink = nullptr;
    void* mpClockContext = nullptr;
    FrameBuffers mBuffers;
    bool mbRegistered = false;
    bool mbPaused = false;
    bool mbReadError = false;
    bool mbTimelineStarted = false;
    bool mbHasSound = false;
    // A rewound movie whose first picture is not decoded yet: its timeline waits for it.
    bool mbPassStarting = false;
    // Rewound at the end of a pass that was not to loop, and not asked to play again yet.
    bool mbRewound = false;
    bool mbLooping = false;
    // DoFrame found the next frame's picture not decoded in time: it is still owed.
    bool mbPictureOwed = false;
    // The count came from the key frames' index, not from every packet.
    bool mbCountedAhead = false;
    // The reading thread counts the frames as the first pass plays; mFrameCount is the headers'.
    bool mbCounting = false;
    // The count is (or was) made so: what the pictures reach, not an index, is the last word.
    bool mbCountedAsPlayed = false;
    // The count settled after the last frame was shown: DoFrame shows it once more.
    bool mbEndToShow = false;
    // Moved on past the last frame before the pass ended: the last picture stands until it has.
    bool mbStanding = false;
    static constexpr uint32_t kUncountedLast = UINT32_MAX - 2;
    std::chrono::milliseconds mPictureWait = kDefaultPictureWait;
    int32_t mVolume = 32768;
    uint32_t mFrameCount = 0;
    uint32_t mCurrentFrame = 0;    // in the current set
    uint32_t mNextFrame = 1;       // what DoFrame shows at the least
    uint64_t mPass = 0;            // plays through the movie before this one
    int32_t mRateNum = 0;
    int32_t mRateDen = 1;
    int32_t mBaseNum = 0;          // the video stream's time base
    int32_t mBaseDen = 1;
    int64_t mStartTime = 0;        // clock time of frame 1, moved on by pauses
    int64_t mPauseTime = 0;
    int64_t mAskedSoundUs = 0;     // how far the sink is to reach, as last told to the threads
    // FrameTime of frames 1 .. count + 1 from the stamps; empty when the rate times them.
    std::vector<int64_t> mFrameTimes;
    std::vector<uint32_t> mKeyFrames;  // the frames a decoder may start afresh at
    std::string mLastError;
    std::string mOpenNote;
};

} // namespace movie
