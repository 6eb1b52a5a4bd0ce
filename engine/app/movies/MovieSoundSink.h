#pragma once
// Where a playing movie's sound track goes: a live stream of the audio layer, fed as the movie
// decodes (a little ahead of its pictures) and read by the mixer on its own thread through a
// bounded ring. The stream starts once a tenth of a second is queued, which the movie delivers
// with its first picture; when the ring runs dry (the game stood still longer than the movie's
// lead) the stream plays silence, the sound that fell due meanwhile is dropped so that it goes on
// with the pictures, and the console says so once. A track that has ended running dry is no gap.
// A paused movie holds its sound with its picture; a finished one lets the rest play out. The movie's own volume (the player's volume
// keys) is already in the samples. A movie with more than two channels is heard through its first
// two. Made and driven on the main thread, which alone starts, stops and says things; once its
// stream plays, the movie's reading thread may write to it as well (through a frame that takes
// seconds), and what that finds to say is said at the next Update. It is taken off the movie
// before it goes.

#include "foundation/String.h"
#include "movie/MovieTypes.h"

#include "sound/StreamChannel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace audio {
class AudioSystem;
class Sound;
class SoundRing;
} // namespace audio

class MovieSoundSink : public movie::SoundSink {
public:
    // The lead the mixer waits for and the most the ring holds, in seconds of sound.
    static constexpr float kLeadSeconds = 0.1f;
    // Room for what the movie hands ahead of its picture, and as much again.
    static constexpr float kCapacitySeconds = 4.0f;

    explicit MovieSoundSink(const String& movieName);
    ~MovieSoundSink() override;
    MovieSoundSink(const MovieSoundSink&) = delete;
    MovieSoundSink& operator=(const MovieSoundSink&) = delete;

    // The stream starts with the first samples, in their layout; later samples in another are dropped.
    void Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate) override;
    // What is queued plays out, and running dry is expected, until the movie writes again.
    void TrackEnded() override;
    // Says where damage took the sound; the silence in its place comes with the samples.
    void SoundMissing(int64_t fromUs, int64_t toUs) override;
    // A paused movie holds what is queued until it plays on; playing on undoes Finish.
    void SetPaused(bool paused);
    // The movie is over (or cannot be read on): what is queued plays out, and running dry is expected.
    void Finish();
    // The movie's clock ran on this long while no output played (a device lost or stalled): as much
    // of what is queued, and of what comes next, is dropped unheard, so that the sound goes on
    // with the pictures when the output is back.
    void DropUnheard(int64_t us);
    // Once a frame: the console line for a ring that ran dry, the first time it did, and what a
    // write from the movie's thread found to say.
    void Update();
    // What the stream holds unheard, while it plays and takes more; negative otherwise.
    int64_t QueuedUs() const override;

    bool IsPlaying() const { return mpSound != nullptr; }
    audio::SoundRing* GetRing() const { return mpRing.get(); }

private:
    bool OnOwnerThread() const { return std::this_thread::get_id() == mOwner; }
    void SayLayoutChanged(int32_t channels, int32_t rate);
    void SayMissing(int64_t fromUs, int64_t toUs);
    bool Start(int32_t channels, int32_t rate);
    bool Draining() const { return mbFinished || mbTrackEnded; }
    void Stop();

    const std::thread::id mOwner = std::this_thread::get_id();
    // Guards what follows against a write from the movie's thread.
    mutable std::mutex mLock;
    String mMovieName;
    audio::AudioSystem* mpSystem = nullptr;
    audio::Sound* mpSound = nullptr;
    // Paused with every sound while the window is inactive.
    StreamChannel mChannel;
    std::shared_ptr<audio::SoundRing> mpRing;
    std::vector<int16_t> mStereo;
    int32_t mSourceChannels = 0;
    int32_t mRate = 0;
    bool mbFailed = false;
    bool mbPaused = false;
    bool mbFinished = false;
    bool mbTrackEnded = false;
    bool mbLayoutReported = false;
    bool mbUnderrunReported = false;
    // Said at the next Update: what a write from the movie's thread found.
    int32_t mChangedChannels = 0;
    int32_t mChangedRate = 0;
    std::vector<std::pair<int64_t, int64_t>> mMissing;
};
