#pragma once
// The sound card, through an SDL2 audio device at 44.1 kHz, 16-bit stereo; the device's own
// thread mixes as it needs samples. SDL's "dummy" driver serves headless runs.

#include "audio/AudioOutput.h"
#include "audio/DeviceCloser.h"
#include "audio/OutputGap.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

union SDL_Event;

namespace audio {

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override;

    bool Start(AudioMixer& mixer, std::string& problem) override;
    // Closes the device, waiting kCloseSeconds at most for SDL to end its thread (and the closes
    // of devices lost before); false past that, and the mixer is kept (HoldsMixer) as long as a
    // close has not ended.
    bool Stop() override;
    bool HoldsMixer() const override;
    std::string GetName() const override;
    // The frames pulled before the latest pull, and of that pull as much as the time since it
    // has played: the device pulls a block at a time and plays it in real time. The owner's
    // thread (a device opened again changes the clock it reads).
    uint64_t GetPlayedFrames() const override;
    // Waits (a short while at most) for the device to pull the frames, then as long again as the
    // device holds before it plays them.
    bool Drain(uint32_t frames) override;
    // A device that was removed (SDL says so by an event, or its status) is let go of at once (its
    // close ends beside the game, however long it takes) and opened again, at once and then every
    // kRetrySeconds of updates until it opens; the device opened again starts from silence. One
    // that stands still while SDL says it plays (no pull past the time its last pull lasts) is
    // told of as a gap (OutputGap.h).
    bool Advance(float seconds) override;
    bool TakeNotice(std::string& text, bool& lost) override;
    // The first pull after this fades in: a device that takes over a mix already playing (one
    // opened again, or late) would start mid-waveform, with a click.
    void FadeInNextPull() { mbFadeInNext = true; }
    // For a test of a device whose thread stands still at its pull (a driver or a sound server that
    // stops asking for the mix): while set, every pull waits before it starts.
    static void SetPullStuckForTest(bool stuck);
    static int PullsStandingForTest();

    static constexpr float kRetrySeconds = 0.5f;
    static constexpr float kCloseSeconds = 2.0f;
    // A pull this much later than the sound of the pull before ran out (beside what the device
    // itself holds) found the device played nothing meanwhile: it takes the mix from silence.
    static constexpr float kLateSeconds = 0.1f;

private:
    // What a device's thread reaches through SDL's callback: the mixer while the device is the
    // output's own, nothing once it has been let go of; with its clock. Lives until the device
    // has closed, which may be after the output is gone.
    struct Link;

    static void Pull(void* user, uint8_t* stream, int length);
    static int WatchEvents(void* user, SDL_Event* event);
    // Opens the default device and starts it pulling; 0 and the reason when it cannot.
    uint32_t OpenDevice(std::string& problem);
    // The device stops reaching the mixer now, and closes beside the caller.
    void LetGoOfDevice();
    // The open device's gap: told as it reaches GapNotices::kNamedSeconds, and when it ends.
    void TellGaps();

    AudioMixer* mpMixer = nullptr;
    std::shared_ptr<Link> mpLink;  // the open device's
    uint64_t mPlayedBefore = 0;   // what the devices let go of played
    uint32_t mDevice = 0;
    bool mbSubsystem = false;
    bool mbWatching = false;
    bool mbFadeInNext = false;
    std::string mDriver;
    // Frames the device holds between a pull and its sound: the fade of a quit waits this long.
    uint32_t mDeviceFrames = 0;
    std::atomic<uint32_t> mWatched{0};  // the device the event watch listens for
    std::atomic<bool> mbRemoved{false};  // set by SDL's event thread, or whoever pushed the event
    bool mbLost = false;
    float mRetryIn = 0.0f;
    GapNotices::Notices mNotices;  // what to tell, and whether the output went
    GapNotices mGaps;
    uint32_t mGapsSeen = 0;  // of the open device's
    std::chrono::steady_clock::time_point mLostAt;  // the last sound of a device lost
    DeviceCloser mCloser;
};

} // namespace audio
