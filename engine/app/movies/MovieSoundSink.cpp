#include "app/movies/MovieSoundSink.h"

#include "foundation/ConsoleLine.h"
#include "sound/SoundSystem.h"

#include "audio/AudioSystem.h"
#include "audio/Channel.h"
#include "audio/Sound.h"
#include "audio/SoundDecoder.h"
#include "audio/SoundRing.h"

#include <cstdint>
#include <cstdio>

MovieSoundSink::MovieSoundSink(const String& movieName) : mMovieName(movieName) {}

MovieSoundSink::~MovieSoundSink()
{
    std::lock_guard<std::mutex> lock(mLock);
    Stop();
}

void MovieSoundSink::Stop()
{
    // The sound went with its system if that was shut down first.
    if (mpSound != nullptr && GetAudioSystem() == mpSystem)
        mpSound->Release();
    mpSound = nullptr;
    mpSystem = nullptr;
    mChannel = audio::Channel();
    mpRing.reset();
}

bool MovieSoundSink::Start(int32_t channels, int32_t rate)
{
    mSourceChannels = channels;
    mRate = rate;
    audio::AudioSystem* system = GetAudioSystem();
    if (system == nullptr) {
        mbFailed = true;  // no sound system: the movie plays silently, as every sound does
        return false;
    }
    const int32_t outChannels = channels >= 2 ? 2 : 1;
    if (channels <= 0 || !audio::IsPlayableLayout(outChannels, rate)) {
        ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": its sound (" << channels << " channels at "
                                << rate << " Hz) cannot be played";
        mbFailed = true;
        return false;
    }
    auto ring = std::make_shared<audio::SoundRing>(outChannels, uint32_t(float(rate) * kCapacitySeconds),
                                                   uint32_t(float(rate) * kLeadSeconds));
    ring->SetDraining(Draining());
    ring->SetClosed(mbFinished);
    String name("movie ");
    name += mMovieName;
    audio::Sound* sound = nullptr;
    audio::Result result = system->CreateLiveStream(name.c_str(), ring, rate, &sound);
    audio::Channel channel;
    if (result == audio::Result::kOk)
        result = system->PlaySound(audio::kChannelFree, sound, mbPaused || AreAllSoundsPaused(), &channel);
    if (result != audio::Result::kOk) {
        ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": its sound cannot play: " << audio::ResultText(result);
        if (sound != nullptr)
            sound->Release();
        mbFailed = true;
        return false;
    }
    // A movie's sound is read as it is decoded and cannot wait unheard: it keeps a channel over
    // every other sound.
    channel.SetPriority(INT32_MAX, 0);
    mpSystem = system;
    mpSound = sound;
    mChannel = channel;
    mpRing = std::move(ring);
    return true;
}

void MovieSoundSink::SayLayoutChanged(int32_t channels, int32_t rate)
{
    ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": its sound changed to " << channels << " channels at "
                            << rate << " Hz; dropped";
}

void MovieSoundSink::Write(const int16_t* samples, uint32_t frames, int32_t channels, int32_t rate)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mbFailed || samples == nullptr || frames == 0)
        return;
    // Only the main thread starts a stream (the sound system is its own); the movie's thread
    // writes to one that plays.
    const bool owner = OnOwnerThread();
    // A movie played again after its sound ended: the ended stream is let go, a new one plays.
    if (mpRing && mpRing->HasEnded()) {
        if (!owner)
            return;
        Stop();
    }
    if (!mpSound && (!owner || !Start(channels, rate)))
        return;
    if (channels != mSourceChannels || rate != mRate) {
        if (!mbLayoutReported) {
            if (owner) {
                SayLayoutChanged(channels, rate);
            } else {
                mChangedChannels = channels;
                mChangedRate = rate;
            }
        }
        mbLayoutReported = true;
        return;
    }
    if (channels <= 2) {
        mpRing->Write(samples, frames);
    } else {
        // The movie layer hands over wider sound mixed down to stereo, knowing its layout; a block
        // that comes wider all the same keeps its first two, the front left and right of every
        // common layout.
        mStereo.resize(size_t(frames) * 2);
        for (size_t i = 0; i < frames; ++i) {
            mStereo[2 * i] = samples[i * size_t(channels)];
            mStereo[2 * i + 1] = samples[i * size_t(channels) + 1];
        }
        mpRing->Write(mStereo.data(), frames);
    }
    // A movie that starts again after its track ended: after the write, so that what the last pass
    // left queued runs straight on into it.
    if (mbTrackEnded) {
        mbTrackEnded = false;
        mpRing->SetDraining(Draining());
    }
}

void MovieSoundSink::TrackEnded()
{
    std::lock_guard<std::mutex> lock(mLock);
    mbTrackEnded = true;
    if (mpRing)
        mpRing->SetDraining(true);
}

void MovieSoundSink::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> lock(mLock);
    mbPaused = paused;
    if (!paused)
        mbFinished = false;
    if (mpRing) {
        mpRing->SetClosed(mbFinished);
        mpRing->SetDraining(Draining());
    }
    if (mpSound != nullptr && GetAudioSystem() == mpSystem)
        mChannel.SetPaused(paused);
}

void MovieSoundSink::Finish()
{
    std::lock_guard<std::mutex> lock(mLock);
    mbFinished = true;
    mbPaused = false;
    // Once what is queued is heard, the sound has played to its end (and is logged so).
    if (mpRing)
        mpRing->SetClosed(true);
    if (mpSound != nullptr && GetAudioSystem() == mpSystem)
        mChannel.SetPaused(false);
}

void MovieSoundSink::DropUnheard(int64_t us)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mpRing && us > 0 && mRate > 0)
        mpRing->Discard(uint64_t(us) * uint64_t(mRate) / 1000000u);
}

void MovieSoundSink::Update()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mChangedChannels != 0) {
        SayLayoutChanged(mChangedChannels, mChangedRate);
        mChangedChannels = 0;
    }
    for (const auto& [fromUs, toUs] : mMissing)
        SayMissing(fromUs, toUs);
    mMissing.clear();
    if (!mpRing || mbUnderrunReported || mpRing->GetUnderruns() == 0)
        return;
    mbUnderrunReported = true;
    ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": its sound ran short; silence filled the gap";
}

int64_t MovieSoundSink::QueuedUs() const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!mpRing || mbFinished || mRate <= 0 || mpRing->HasEnded())
        return -1;
    return int64_t(mpRing->GetQueued()) * 1000000 / mRate;
}

void MovieSoundSink::SoundMissing(int64_t fromUs, int64_t toUs)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (OnOwnerThread())
        SayMissing(fromUs, toUs);
    else if (mMissing.size() < 16)
        mMissing.emplace_back(fromUs, toUs);
}

void MovieSoundSink::SayMissing(int64_t fromUs, int64_t toUs)
{
    char span[64];
    std::snprintf(span, sizeof span, "%.2f s to %.2f s", double(fromUs) / 1e6, double(toUs) / 1e6);
    ConsoleLine(0, nullptr) << "Movie \"" << mMovieName << "\": its sound is missing from " << span
                            << " (the file is damaged there); silence plays in its place";
}
