#pragma once
// One open movie: its video stream decoded frame by frame into the caller's registered planes,
// each frame due at its presentation stamp against the caller's clock (by the movie's rate when
// the file's stamps cannot time it). The timeline starts when the movie is first asked to wait,
// decode, move on or pause, not when it was opened. What the file may make the layer read is
// bounded: the probe, the headers, and any stretch without a packet (a junk tail ends the movie
// where its packets end); no decoded picture may be larger than the stream says. The movie lasts
// as long as its pictures: sound past the end of the last is not handed over.

#include "movie/MovieTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class Movie {
public:
    // How far ahead of the picture on screen the sound is handed to the sink, in microseconds: a
    // game frame that takes longer than this leaves the sink without sound for a moment.
    static constexpr int64_t kSoundAheadUs = 2000000;

    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Null when the bytes are no movie this layer decodes; *error then says why. The source
    // must outlive the movie. The open may run on another thread than the movie's use (the clock is
    // not read); a cancel flag that turns true makes its reads fail, so that it ends soon.
    static std::unique_ptr<Movie> Open(MovieSource& source, ClockCallback clock, void* clockContext,
                                       std::string* error, const std::atomic<bool>* cancel = nullptr);

    // The sizes of the planes a frame decodes into; registration keeps the caller's pointers.
    void GetFrameBuffersInfo(FrameBuffers* out) const;
    void RegisterFrameBuffers(const FrameBuffers& buffers);

    void Pause(bool paused);
    bool IsPaused() const { return mbPaused; }
    // Where the sound track goes as frames are read (null: nowhere); the sink must outlive the movie.
    void SetSoundSink(SoundSink* sink);
    bool HasSound() const;
    // Track 0 is the sound track: 0 silent, 32768 unity, up to 65536.
    void SetVolume(int32_t track, int32_t volume);
    int32_t GetVolume() const { return mVolume; }

    // True while the next frame is not due yet (and always while paused).
    bool Wait();
    // Decodes the next frame into the registered set that is not current; false when it cannot
    // (no planes registered; or a read error, damage, a picture of another size, after which it is
    // a read error and nothing more decodes), with LastError() saying which.
    bool DoFrame();
    // True when the clock has passed the frame after the next: decoding is behind.
    bool ShouldSkip();
    // Behind by a key frame that is already due: the next frame becomes that key frame, and the
    // frames before it are passed over undecoded. False when that would save no decoding.
    bool SkipToDueKey();
    // Moves on by one frame; after the last it starts again from the first.
    void NextFrame();

    // The number of the frame last decoded (1-based), 0 before the first.
    uint32_t CurrentFrame() const { return mCurrentFrame; }
    uint32_t FrameCount() const { return mFrameCount; }
    bool ReadError() const { return mbReadError; }
    // What the open found that plays on with less (a sound track it cannot decode, damage that
    // ends the pictures early): a reason for the player to say; empty when nothing.
    const std::string& OpenNote() const { return mOpenNote; }
    const std::string& LastError() const { return mLastError; }
    // Frames per second as a fraction.
    int32_t RateNumerator() const { return mRateNum; }
    int32_t RateDenominator() const { return mRateDen; }

private:
    struct Decoder;
    // A key frame: where decoding may start afresh. Its packet is the count of video packets the
    // file holds before it; its frame is the frame it shows as (1-based).
    struct KeyFrame {
        uint64_t packet = 0;
        uint32_t frame = 0;
    };
    Movie();

    int64_t Now() const;
    void StartTimeline();
    // When a frame shows, from the movie's start and on the caller's clock; frame count + 1 is the
    // end of the last.
    int64_t FrameTime(uint32_t frame) const;
    int64_t DueTime(uint32_t frame) const;
    bool Rewind(const std::atomic<bool>* cancel = nullptr);
    bool Fill();

    std::unique_ptr<Decoder> mpDecoder;
    MovieSource* mpSource = nullptr;
    ClockCallback mClock = nullptr;
    SoundSink* mpSink = nullptr;
    void* mpClockContext = nullptr;
    FrameBuffers mBuffers;
    bool mbRegistered = false;
    bool mbPaused = false;
    bool mbReadError = false;
    bool mbTimelineStarted = false;
    int32_t mVolume = 32768;
    uint32_t mFrameCount = 0;
    uint32_t mCurrentFrame = 0;    // in the current set
    uint32_t mDecodedFrame = 0;    // the decoder's position: frames taken from the stream
    uint32_t mNextFrame = 1;       // what DoFrame shows next
    int32_t mRateNum = 0;
    int32_t mRateDen = 1;
    int64_t mStartTime = 0;        // clock time of frame 1, moved on by pauses
    int64_t mFirstPictureUs = 0;   // frame 1's stamp in the file, where its sound is timed from
    int64_t mPauseTime = 0;
    // Where the file's packets end when junk follows them; the file's end when none does.
    int64_t mDataEnd = INT64_MAX;
    // FrameTime of frames 1 .. count + 1 from the stamps; empty when the rate times them.
    std::vector<int64_t> mFrameTimes;
    std::vector<KeyFrame> mKeyFrames;
    std::string mLastError;
    std::string mOpenNote;
};

} // namespace movie
