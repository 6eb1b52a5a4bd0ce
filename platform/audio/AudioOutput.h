#pragma once
// Where the mix goes. An output calls AudioMixer::Mix from a thread of its own.

#include <cstdint>
#include <string>

namespace audio {

class AudioMixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Begins pulling the mix; false with the reason when it cannot.
    virtual bool Start(AudioMixer& mixer, std::string& problem) = 0;
    // Stops pulling; mixing that was asked for is finished first. False when that was not done by
    // the output's deadline: what was left is not mixed, and when the output's thread still runs
    // it keeps the mixer (HoldsMixer).
    virtual bool Stop() = 0;
    // After a failed stop: a thread of the output may still be inside the mixer, so neither may go.
    virtual bool HoldsMixer() const { return false; }
    virtual std::string GetName() const = 0;
    // Each system update, with the time the frame took. False when the output stands still past
    // its deadline (a paced mix that did not finish), and while it stays behind.
    virtual bool Advance(float /*seconds*/) { return true; }
    // Before a stop: the next frames of the mix, which hold the fades of the channels just
    // stopped, are played (a paced output releases them; a device is given the time to take them).
    // False when a paced output stands still past its deadline.
    virtual bool Drain(uint32_t /*frames*/) { return true; }
    // After an Advance, one at a time: what happened to the output since (false when nothing
    // more did), and whether it was lost (else it came back).
    virtual bool TakeNotice(std::string& /*text*/, bool& /*lost*/) { return false; }
    // The output's clock: frames of the mix played since it started, any thread.
    virtual uint64_t GetPlayedFrames() const = 0;
    // Whether that clock moves only as the updates release time (a paced capture), rather than by
    // itself as a device plays (where one that stands still has stopped pulling).
    virtual bool IsPacedByUpdates() const { return false; }
    virtual void OnChannelEvent(uint32_t /*update*/, const char* /*kind*/, const std::string& /*sound*/,
                                const std::string& /*group*/)
    {
    }
};

} // namespace audio
