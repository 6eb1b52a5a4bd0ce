#pragma once
// A named group of channels. Groups nest under the master group: a group's volume scales its
// channels and every group below it, and a mute or pause anywhere above a channel holds for it.

#include "audio/AudioTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace audio {

class ChannelGroup {
public:
    ChannelGroup(const ChannelGroup&) = delete;
    ChannelGroup& operator=(const ChannelGroup&) = delete;

    // The master group belongs to the system and is not released this way. The channels and groups
    // of a released group move to the master group.
    Result Release();
    // Moves a group under this one.
    Result AddGroup(ChannelGroup* group);

    Result SetVolume(float volume);
    Result GetVolume(float* volume) const;
    Result SetMute(bool mute);
    Result GetMute(bool* mute) const;
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused) const;
    const std::string& GetName() const { return mName; }
    ChannelGroup* GetParent() const { return mpParent; }

private:
    friend class AudioSystem;
    friend class AudioMixer;
    friend class Channel;
    friend struct std::default_delete<ChannelGroup>;

    ChannelGroup(AudioSystem& system, const char* name, bool master);
    ~ChannelGroup();

    AudioSystem& mSystem;
    std::string mName;
    bool mbMaster;
    float mVolume = 1.0f;
    bool mbMute = false;
    bool mbPaused = false;
    ChannelGroup* mpParent = nullptr;
    std::vector<ChannelGroup*> mChildren;
};

} // namespace audio
