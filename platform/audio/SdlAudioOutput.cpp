#include "audio/SdlAudioOutput.h"

#include "audio/AudioMixer.h"
#include "os/EndingDeadline.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace audio {

struct SdlAudioOutput::Link {
    AudioMixer* mixer = nullptr;
    std::atomic<bool> live{true};
    GapFadeIn fadeIn;
    // Past this, a pull found the device had played nothing (kLateSeconds, with the device's buffer).
    float lateSeconds = kLateSeconds;
    mutable std::mutex clockLock;
    uint64_t pulledBefore = 0;  // frames of the pulls before the latest
    uint32_t latestFrames = 0;
    std::chrono::steady_clock::time_point latestAt;
    bool pulled = false;
    uint32_t gapsEnded = 0;  // pulls that came after a gap, and how long the latest gap lasted
    float latestGap = 0.0f;
    // Whether the latest pull mixed any sound, and whether the latest gap came after one that did:
    // a gap in silence (a game loading with nothing playing) is nothing a player hears.
    std::atomic<bool> heardLatest{false};
    bool latestGapHeard = false;

    uint64_t Played() const
    {
        std::lock_guard<std::mutex> lock(clockLock);
        const auto since = std::chrono::steady_clock::now() - latestAt;
        const int64_t played =
            std::chrono::duration_cast<std::chrono::microseconds>(since).count() * AudioMixer::kRate / 1000000;
        return pulledBefore + uint64_t(std::clamp<int64_t>(played, 0, latestFrames));
    }

    // How long, at the given time, the device has gone without a pull past the time the latest
    // pull's frames last (negative while they play).
    float LateAt(std::chrono::steady_clock::time_point at) const
    {
        std::lock_guard<std::mutex> lock(clockLock);
        return std::chrono::duration<float>(at - latestAt).count() - float(latestFrames) / float(AudioMixer::kRate);
    }
};

namespace {
std::atomic<bool> gbPullStuckForTest{false};
std::atomic<int> gPullsStandingForTest{0};
}

void SdlAudioOutput::SetPullStuckForTest(bool stuck) { gbPullStuckForTest = stuck; }

int SdlAudioOutput::PullsStandingForTest() { return gPullsStandingForTest; }

SdlAudioOutput::~SdlAudioOutput() { Stop(); }

bool SdlAudioOutput::Start(AudioMixer& mixer, std::string& problem)
{
    if (!Stop() && HoldsMixer()) {
        problem = "a device of the output still closes";
        return false;
    }
    // As every start of SDL here: the process's signals stay as the program left them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem = SDL_GetError();
        return false;
    }
    mbSubsystem = true;
    mpMixer = &mixer;
    mPlayedBefore = 0;
    mDevice = OpenDevice(problem);
    if (mDevice == 0) {
        Stop();
        return false;
    }
    mWatched = mDevice;
    SDL_AddEventWatch(WatchEvents, this);
    mbWatching = true;
    return true;
}

uint32_t SdlAudioOutput::OpenDevice(std::string& problem)
{
    auto link = std::make_shared<Link>();
    link->mixer = mpMixer;
    link->latestAt = std::chrono::steady_clock::now();
    if (mbFadeInNext)
        link->fadeIn.Begin();
    SDL_AudioSpec want{};
    want.freq = AudioMixer::kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Pull;
    want.userdata = link.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        problem = SDL_GetError();
        return 0;
    }
    mbFadeInNext = false;
    mpLink = std::move(link);
    mDeviceFrames = have.samples;
    mpLink->lateSeconds = kLateSeconds + float(have.samples) / float(AudioMixer::kRate);
    mGapsSeen = 0;
    const char* driver = SDL_GetCurrentAudioDriver();
    mDriver = driver ? driver : "";
    // A device that takes over the mix starts from silence: what the mix held was for the device
    // before (lost, or one that stood in), never heard, and stale now.
    mpMixer->DropHeldMix();
    SDL_PauseAudioDevice(device, 0);
    return device;
}

void SdlAudioOutput::LetGoOfDevice()
{
    if (mpLink) {
        mPlayedBefore += mpLink->Played();
        mpLink->live = false;
    }
    if (mDevice != 0)
        mCloser.Close(mDevice, std::move(mpLink));
    mpLink = nullptr;
    mDevice = 0;
}

bool SdlAudioOutput::Stop()
{
    if (mbWatching) {
        SDL_DelEventWatch(WatchEvents, this);
        mbWatching = false;
    }
    LetGoOfDevice();
    const bool closed = mCloser.WaitAll(os::BoundFromNow(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<float>(kCloseSeconds))));
    // SDL's quit would close a device still closing the same way, waiting for its thread: the
    // subsystem stays while one does.
    if (closed && mbSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mbSubsystem = false;
    }
    mbLost = false;
    mpMixer = nullptr;
    return closed;
}

bool SdlAudioOutput::HoldsMixer() const { return mCloser.IsClosing(); }

int SdlAudioOutput::WatchEvents(void* user, SDL_Event* event)
{
    auto* output = static_cast<SdlAudioOutput*>(user);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 &&
        event->adevice.which == output->mWatched.load())
        output->mbRemoved = true;
    return 1;
}

bool SdlAudioOutput::Advance(float seconds)
{
    if (!mpMixer)
        return true;
    if (!mbLost && (mbRemoved.exchange(false) ||
                    (mDevice != 0 && SDL_GetAudioDeviceStatus(mDevice) == SDL_AUDIO_STOPPED))) {
        // The device is gone (a sound card unplugged, the sound server restarted): what it held is
        // lost; the mix waits where it is until a device takes it again. Its close may stand as
        // long as its thread does: it ends beside the game.
        mbLost = true;
        mRetryIn = 0.0f;
        const auto now = std::chrono::steady_clock::now();
        const float standing = mpLink ? std::max(0.0f, mpLink->LateAt(now)) : 0.0f;
        mLostAt = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<float>(standing));
        mGaps.Forget();
        LetGoOfDevice();
        mNotices.emplace_back("the sound output (" + mDriver + ") was lost; opening it again", true);
    }
    if (!mbLost) {
        TellGaps();
        return true;
    }
    mRetryIn -= seconds > 0.0f ? seconds : 0.0f;
    if (mRetryIn > 0.0f)
        return true;
    std::string problem;
    // Its first pull takes over the mix where it stood.
    FadeInNextPull();
    mDevice = OpenDevice(problem);
    if (mDevice == 0) {
        mbFadeInNext = false;
        mRetryIn = kRetrySeconds;
        return true;
    }
    mbLost = false;
    mWatched = mDevice;
    mbRemoved = false;
    const float gap = std::chrono::duration<float>(std::chrono::steady_clock::now() - mLostAt).count();
    mNotices.emplace_back("the sound output was opened again: " + GetName() + ", after " + GapNotices::Length(gap) +
                              " of nothing",
                          false);
    return true;
}

void SdlAudioOutput::TellGaps()
{
    if (!mpLink)
        return;
    uint32_t ended;
    float gap;
    bool heard;
    {
        std::lock_guard<std::mutex> lock(mpLink->clockLock);
        ended = mpLink->gapsEnded;
        gap = mpLink->latestGap;
        heard = mpLink->latestGapHeard;
    }
    if (ended != mGapsSeen) {
        mGapsSeen = ended;
        mGaps.Ended(gap, mDriver, mNotices, heard);
    } else {
        mGaps.Standing(mpLink->LateAt(std::chrono::steady_clock::now()), mDriver, mNotices,
                       mpLink->heardLatest.load(std::memory_order_relaxed));
    }
}

bool SdlAudioOutput::TakeNotice(std::string& text, bool& lost)
{
    if (mNotices.empty())
        return false;
    text = std::move(mNotices.front().first);
    lost = mNotices.front().second;
    mNotices.erase(mNotices.begin());
    return true;
}

uint64_t SdlAudioOutput::GetPlayedFrames() const
{
    const std::shared_ptr<Link> link = mpLink;
    return mPlayedBefore + (link ? link->Played() : 0);
}

bool SdlAudioOutput::Drain(uint32_t frames)
{
    // A device that stops pulling is not a failure of the drain: it plays on its own time.
    if (mDevice == 0 || !mpLink || frames == 0)
        return true;
    Link& link = *mpLink;
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(link.clockLock);
        target = link.pulledBefore + link.latestFrames + frames;
    }
    // A device that stopped pulling (a stalled or lost sound card) keeps the shutdown waiting no longer;
    // nor does the fade keep a quit past the shut-down's one deadline.
    const auto until = os::BoundFromNow(std::chrono::milliseconds(250));
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(link.clockLock);
            if (link.pulledBefore + link.latestFrames >= target) {
                // Pulled is not played: the device plays what it took over its own buffer's time,
                // and a close before that cuts the fade off as a click.
                const auto played = os::BoundFromNow(std::chrono::milliseconds(
                    (uint64_t(link.latestFrames) + mDeviceFrames) * 1000 / AudioMixer::kRate + 1));
                std::this_thread::sleep_until(played);
                return true;
            }
        }
        SDL_Delay(2);
    }
    return true;
}

std::string SdlAudioOutput::GetName() const { return "sdl (" + mDriver + ")"; }

void SdlAudioOutput::Pull(void* user, uint8_t* stream, int length)
{
    Link& link = *static_cast<Link*>(user);
    if (gbPullStuckForTest.load()) {
        ++gPullsStandingForTest;
        while (gbPullStuckForTest.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --gPullsStandingForTest;
    }
    const int32_t frames = length / 4;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    if (!link.live.load()) {
        // Let go of: whatever it still plays is not the game's any more.
        std::memset(stream, 0, size_t(length));
        return;
    }
    // A device that asks this late has played nothing for a while (it stood still, or its sound
    // server did): what the mix held then is not heard now. Its first pull after the gap is
    // silence, where a device or server catching up on its lost time drops what it has no room
    // for; the mix comes back from silence, fading in, in the pull after. A device's first pull
    // has its start from its open.
    const bool first = !link.pulled;
    const bool lateToStart = !first && link.LateAt(std::chrono::steady_clock::now()) > link.lateSeconds;
    bool mixed = false;
    if (!lateToStart) {
        link.mixer->Mix(samples, frames);
        mixed = true;
    }
    const bool heardBefore = link.heardLatest.load(std::memory_order_relaxed);
    const float late = link.LateAt(std::chrono::steady_clock::now());
    const bool gap = !first && late > link.lateSeconds;
    if (gap) {
        // Or the mix itself stood still (kept waiting by a long frame, or starved of the machine)
        // while the device ran dry: what it made was for before the gap.
        std::memset(stream, 0, size_t(length));
        ResumeFromSilence(*link.mixer, link.fadeIn);
    } else {
        link.fadeIn.Apply(samples, frames);
    }
    if (mixed && !gap)
        link.heardLatest.store(std::any_of(samples, samples + 2 * std::max(frames, 0), [](int16_t s) { return s != 0; }),
                               std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(link.clockLock);
    if (gap) {
        link.latestGap = late;
        link.latestGapHeard = heardBefore;
        ++link.gapsEnded;
    }
    link.pulled = true;
    // The clock counts the frames of the mix: a silent pull in its place holds none.
    link.pulledBefore += link.latestFrames;
    link.latestFrames = uint32_t(mixed && frames > 0 ? frames : 0);
    link.latestAt = std::chrono::steady_clock::now();
}

} // namespace audio
