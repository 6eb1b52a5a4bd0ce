/*
 * Holds a tree of channel groups through raw parent and child pointers, with a volume, mute and
 * pause stored per group. Changes are made under the mixer's lock, taken through MixerLock so that
 * they also work inside an open ChannelBatch. Values are stored as set, not combined with a
 * parent's.
 */
#include "audio/ChannelGroup.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/ChannelBatch.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace audio {

ChannelGroup::ChannelGroup(AudioSystem& system, const char* name, bool master)
    : mSystem(system), mName(name ? name : ""), mbMaster(master)
{
}

// Unlinks nothing: parent and children must have dropped their pointers to this group beforehand.
ChannelGroup::~ChannelGroup() = default;

Result ChannelGroup::Release()
{
    if (mbMaster)
        return Result::kErrInvalidParam;
    return mSystem.ReleaseChannelGroup(this);
}

Result ChannelGroup::AddGroup(ChannelGroup* group)
{
    // Another system's group is refused, since only this system's mixer is locked below.
    if (!group || group == this || group->mbMaster || &group->mSystem != &mSystem)
        return Result::kErrInvalidParam;
    MixerLock lock(mSystem.GetMixer()->GetLock());
    // With A above B, B.AddGroup(A) walks B, then A, and is refused.
    for (ChannelGroup* above = this; above; above = above->mpParent) {
        if (above == group)
            return Result::kErrInvalidParam;  // it would become its own ancestor
    }
    // Leaving the old parent first keeps a group from being listed twice, even when re-added here.
    if (group->mpParent) {
        auto& siblings = group->mpParent->mChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
    }
    group->mpParent = this;
    mChildren.push_back(group);
    return Result::kOk;
}

Result ChannelGroup::SetVolume(float volume)
{
    // NaN would slip through the clamp below, as it compares false with 0.
    if (!std::isfinite(volume))
        return Result::kErrInvalidParam;
    MixerLock lock(mSystem.GetMixer()->GetLock());
    mVolume = volume < 0.0f ? 0.0f : volume;
    return Result::kOk;
}

Result ChannelGroup::GetVolume(float* volume) const { return Report(volume, mVolume); }

Result ChannelGroup::SetMute(bool mute)
{
    MixerLock lock(mSystem.GetMixer()->GetLock());
    mbMute = mute;
    return Result::kOk;
}

Result ChannelGroup::GetMute(bool* mute) const { return Report(mute, mbMute); }

Result ChannelGroup::SetPaused(bool paused)
{
    MixerLock lock(mSystem.GetMixer()->GetLock());
    mbPaused = paused;
    return Result::kOk;
}

Result ChannelGroup::GetPaused(bool* paused) const { return Report(paused, mbPaused); }

} // namespace audio
