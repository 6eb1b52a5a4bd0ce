#pragma once
// Mixing paced by the system's updates instead of a device: each update's frame time is released
// as that many samples, which a thread of its own mixes before the update returns. With a file
// name the samples go to a 16-bit stereo 44.1 kHz WAV file (a plain 44-byte header, on disk from
// the start, its sizes written when the capture stops) and every channel event to "<file>.log" as
// "<update> <kind> <sound> <group>"; without one they go nowhere, which keeps a machine without a
// sound card playing silently in time.

#include "audio/AudioOutput.h"
#include "audio/OutputGap.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace audio {

class CaptureAudioOutput : public AudioOutput {
public:
    // An update longer than this releases only this much (a stalled frame is not caught up).
    static constexpr float kMaxSecondsPerUpdate = 10.0f;

    // How long an update waits for its time to be mixed: past it the mix is stuck (a test then
    // fails by name instead of standing still), and the update goes on without it.
    static constexpr float kMixDeadlineSeconds = 10.0f;

    // For a test of an output that stops pulling (a device stalled or lost): while held, updates
    // release nothing and the mix waits where it is; the time they gave meanwhile is the gap, told
    // as every output tells one (OutputGap.h), and the mix is taken again from silence.
    static void SetHeldForTest(bool held);
    // For a test of a stuck mixer: while set, the mixing thread mixes nothing (until a stop past
    // its deadline gives up on the rest); and the deadline (0 or less: kMixDeadlineSeconds).
    static void SetStuckForTest(bool stuck);
    static void SetMixDeadlineForTest(float seconds);

    explicit CaptureAudioOutput(std::string path);
    ~CaptureAudioOutput() override;

    bool Start(AudioMixer& mixer, std::string& problem) override;
    // Waits for what was released to be mixed, at most the deadline; past it the rest is given
    // up, and the thread is waited for once more, at most kMixDeadlineSeconds. One still in the
    // mixer then is let run (HoldsMixer): the file is left as it stands.
    bool Stop() override;
    bool HoldsMixer() const override { return mbHoldsMixer; }
    std::string GetName() const override;
    // False when the time released is not mixed by the deadline, and, without waiting again, at
    // each update after until the mix has caught up.
    bool Advance(float seconds) override;
    bool Drain(uint32_t frames) override;
    bool TakeNotice(std::string& text, bool& lost) override;
    // What the updates released and were mixed: the frame times the system was given.
    uint64_t GetPlayedFrames() const override;
    bool IsPacedByUpdates() const override { return true; }
    void OnChannelEvent(uint32_t update, const char* kind, const std::string& sound,
                        const std::string& group) override;

private:
    void Run();
    void WriteHeader(uint32_t dataBytes);
    static float Deadline();

    std::string mPath;
    AudioMixer* mpMixer = nullptr;
    std::FILE* mpWav = nullptr;
    std::FILE* mpLog = nullptr;
    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mMixedAll;
    double mReleasedSeconds = 0;
    uint64_t mReleased = 0;  // frames
    uint64_t mMixed = 0;
    uint64_t mWritten = 0;  // frames in the file
    bool mbStopping = false;
    bool mbWriteFailed = false;
    bool mbBehind = false;  // an update's mix missed its deadline and has not caught up since
    bool mbGivenUp = false;  // a stop past its deadline: nothing more is mixed
    bool mbRunEnded = false;
    bool mbHoldsMixer = false;
    // Updates only: a gap while held, and its length in the time they gave.
    bool mbInGap = false;
    double mGapSeconds = 0;
    GapNotices mGaps;
    GapNotices::Notices mNotices;
    GapFadeIn mFadeIn;  // the mixing thread's
};

} // namespace audio
