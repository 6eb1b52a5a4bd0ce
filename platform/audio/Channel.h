#pragma once
// A handle to one play of a sound. It stays valid while the channel plays, and until the update
// that reports its end; after that, or after Stop, every call answers kErrInvalidHandle (IsPlaying
// reports false), so a handle kept too long does no harm. Calls belong to the thread that runs
// the system's updates.

#include "audio/AudioTypes.h"

namespace audio {

class ChannelGroup;
class Sound;

class Channel {
public:
    Channel() = default;

    bool IsNull() const { return mId == 0; }
    bool operator==(const Channel& other) const = default;

    Result SetUserData(void* data);
    Result GetUserData(void** data) const;
    // One callback per type; null removes it. command comes back as command2.
    Result SetCallback(ChannelCallbackType type, ChannelCallback callback, int32_t command);
    Result SetLoopCount(int32_t count);
    Result GetLoopCount(int32_t* count) const;
    Result SetChannelGroup(ChannelGroup* group);  // null: the master group
    Result GetChannelGroup(ChannelGroup** group) const;
    Result SetReverbProperties(const ChannelReverbProperties& properties);
    Result GetReverbProperties(ChannelReverbProperties* properties) const;
    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    // Frames per second read from the sound; 0 holds the channel where it is.
    Result SetFrequency(float frequency);
    Result GetFrequency(float* frequency) const;
    Result SetPosition(uint32_t position, TimeUnit unit);
    Result GetPosition(uint32_t* position, TimeUnit unit) const;
    // Past the real channels, who is heard: higher priority first, then higher rank, then the
    // louder; 0 and 0 for a new channel.
    Result SetPriority(int32_t priority, int32_t rank);
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    Result IsPlaying(bool* playing) const;
    Result IsVirtual(bool* isVirtual) const;
    // Ends the channel now (what it played fades out in the next few milliseconds of the mix); its
    // end callback, when set, runs before this returns.
    Result Stop();

private:
    friend class AudioSystem;
    Channel(uint32_t system, uint32_t id) : mSystem(system), mId(id) {}

    uint32_t mSystem = 0;
    uint32_t mId = 0;
};

} // namespace audio
