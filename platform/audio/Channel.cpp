/*
 * Carries out what is asked of a channel handle, which holds only two numbers, mSystem and mId,
 * and looks its slot up afresh on each call. Simple getters and setters go through CopyOut and
 * Modify, which find the slot through SlotAccess, run a small lambda under the mixer's lock and
 * answer kErrInvalidHandle when there is no slot. Calls that log an event or run a callback follow
 * a fixed order: change the slot, copy out what is needed, unlock, then call out. The slot must
 * not be touched after the unlock; Stop looks it up a second time for that reason.
 */
#include "audio/Channel.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"
#include "audio/ChannelBatch.h"
#include "audio/ChannelGroup.h"
#include "audio/Sound.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace audio {

// The slot a handle names, with the mixer locked for as long as this lives (or, under this
// thread's batch on the system, for as long as the batch holds its lock).
class SlotAccess {
public:
    SlotAccess(uint32_t system, uint32_t id) : mpBatch(ChannelBatch::Covering(system))
    {
        // A batch of this thread already stands for the lock, so it is asked for the system;
        // locking the same std::mutex twice on one thread would be undefined.
        if (mpBatch) {
            mpSystem = mpBatch->Acquire();
        } else {
            mpSystem = AudioSystem::FindLive(system);
            if (mpSystem && mpSystem->GetMixer())
                mLock = std::unique_lock<std::mutex>(mpSystem->GetMixer()->GetLock());
        }
        if (mpSystem && mpSystem->GetMixer())
            mpSlot = mpSystem->GetMixer()->Find(id);
    }

    // Test this first: the accessors below dereference their pointers unchecked, and a handle
    // whose system, mixer or slot was not found leaves mpSlot null.
    explicit operator bool() const { return mpSlot != nullptr; }
    ChannelSlot* operator->() const { return mpSlot; }
    ChannelSlot& Slot() const { return *mpSlot; }
    AudioSystem& System() const { return *mpSystem; }
    AudioMixer& Mixer() const { return *mpSystem->GetMixer(); }
    // Before calling out of the layer: the batch's lock goes too, so callbacks run unlocked.
    void Unlock()
    {
        // Cleared before the lock goes, so the access tests false from here on; mpSystem stays
        // set.
        mpSlot = nullptr;
        if (mpBatch)
            mpBatch->Suspend();
        else
            mLock.unlock();
    }

private:
    ChannelBatch* mpBatch;
    AudioSystem* mpSystem = nullptr;
    // Stays empty when a batch covers the system; otherwise its destructor releases the mixer.
    std::unique_lock<std::mutex> mLock;
    ChannelSlot* mpSlot = nullptr;
};

namespace {

// A value of the slot copied out: kErrInvalidParam without a place for it.
template <class T, class Read>
Result CopyOut(uint32_t system, uint32_t id, T* out, Read read)
{
    // Checked before the lookup, so a null pointer gives kErrInvalidParam even on a dead handle.
    // When the lookup fails, *out is left as it was, which is why some getters preset it.
    if (!out)
        return Result::kErrInvalidParam;
    SlotAccess access(system, id);
    if (!access)
        return Result::kErrInvalidHandle;
    *out = read(access.Slot());
    return Result::kOk;
}

// A change to the slot, made under the mixer's lock.
template <class Change>
Result Modify(uint32_t system, uint32_t id, Change change)
{
    SlotAccess access(system, id);
    if (!access)
        return Result::kErrInvalidHandle;
    // The change runs with the lock held, so it must not call a Channel method or anything else
    // that takes the mixer's lock.
    change(access.Mixer(), access.Slot());
    return Result::kOk;
}

// Frames of the sound in a position given in unit; false for a unit that is not one.
bool ToFrames(int32_t rate, int32_t channels, uint64_t value, TimeUnit unit, uint64_t& frames)
{
    switch (unit) {
    // Widened to 64 bits before multiplying, and rounded down: 1500 ms at 44100 Hz is 66150
    // frames, 1 ms is 44.
    case TimeUnit::kMs: frames = value * uint64_t(rate) / 1000; return true;
    case TimeUnit::kPcm: frames = value; return true;
    // Two bytes per sample, and a partial frame is dropped: byte 10 of a stereo sound falls in
    // frame 2.
    case TimeUnit::kPcmBytes: frames = value / (2 * uint64_t(channels)); return true;
    }
    return false;
}

} // namespace

Result Channel::SetUserData(void* data)
{
    return Modify(mSystem, mId, [data](AudioMixer&, ChannelSlot& slot) { slot.userData = data; });
}

Result Channel::GetUserData(void** data) const
{
    if (data)
        *data = nullptr;
    return CopyOut(mSystem, mId, data, [](const ChannelSlot& slot) { return slot.userData; });
}

Result Channel::SetCallback(ChannelCallbackType type, ChannelCallback callback, int32_t command)
{
    const int index = int(type);
    // The type indexes the slot's two-entry use of callbacks and commands, so a value cast from
    // outside the enum is refused before it can reach them.
    if (index < 0 || index > 1)
        return Result::kErrInvalidParam;
    return Modify(mSystem, mId, [=](AudioMixer&, ChannelSlot& slot) {
        slot.callbacks[index] = callback;
        slot.commands[index] = command;
    });
}

Result Channel::SetLoopCount(int32_t count)
{
    if (count < -1)
        return Result::kErrInvalidParam;
    return Modify(mSystem, mId, [count](AudioMixer&, ChannelSlot& slot) { slot.loopCount = count; });
}

Result Channel::GetLoopCount(int32_t* count) const
{
    return CopyOut(mSystem, mId, count, [](const ChannelSlot& slot) { return slot.loopCount; });
}

Result Channel::SetChannelGroup(ChannelGroup* group)
{
    SlotAccess access(mSystem, mId);
    if (!access)
        return Result::kErrInvalidHandle;
    ChannelGroup* master = nullptr;
    access.System().GetMasterChannelGroup(&master);
    if (!group)
        group = master;
    // A group belongs to one system; one from another system is refused before the slot changes.
    if (&group->mSystem != &access.System())
        return Result::kErrInvalidParam;
    // Worked out before the group is replaced. Only a channel whose start was logged and that has
    // not ended logs a move, so the log has no move ahead of its start.
    const bool moved = access->group != group && access->startLogged && !access->ended;
    access->group = group;
    if (!moved)
        return Result::kOk;
    const std::string sound = access->sound->GetName();
    const std::string name = GroupNameOf(access.Slot());
    AudioSystem& system = access.System();
    access.Unlock();
    system.LogChannelEvent("moved", sound, name);
    return Result::kOk;
}

Result Channel::GetChannelGroup(ChannelGroup** group) const
{
    if (group)
        *group = nullptr;
    return CopyOut(mSystem, mId, group, [](const ChannelSlot& slot) { return slot.group; });
}

Result Channel::SetReverbProperties(const ChannelReverbProperties& properties)
{
    return Modify(mSystem, mId,
                  [&properties](AudioMixer& mixer, ChannelSlot& slot) { mixer.SetReverbSend(slot, properties); });
}

Result Channel::GetReverbProperties(ChannelReverbProperties* properties) const
{
    return CopyOut(mSystem, mId, properties, [](const ChannelSlot& slot) { return slot.reverb; });
}

Result Channel::SetVolume(float volume)
{
    // Refused here because std::max(NaN, 0.0f) would return the NaN. Negative volumes become 0,
    // and there is no upper limit.
    if (!std::isfinite(volume))
        return Result::kErrInvalidParam;
    return Modify(mSystem, mId, [volume](AudioMixer&, ChannelSlot& slot) { slot.volume = std::max(volume, 0.0f); });
}

Result Channel::GetVolume(float* volume) const
{
    return CopyOut(mSystem, mId, volume, [](const ChannelSlot& slot) { return slot.volume; });
}

Result Channel::SetFrequency(float frequency)
{
    if (!std::isfinite(frequency))
        return Result::kErrInvalidParam;
    return Modify(mSystem, mId,
                  [frequency](AudioMixer& mixer, ChannelSlot& slot) { mixer.SetFrequency(slot, frequency); });
}

Result Channel::GetFrequency(float* frequency) const
{
    return CopyOut(mSystem, mId, frequency, [](const ChannelSlot& slot) { return slot.frequency; });
}

Result Channel::SetPosition(uint32_t position, TimeUnit unit)
{
    SlotAccess access(mSystem, mId);
    if (!access)
        return Result::kErrInvalidHandle;
    const Sound& sound = *access->sound;
    uint64_t frames = 0;
    if (!ToFrames(sound.mFormat.rate, sound.mFormat.channels, position, unit, frames))
        return Result::kErrInvalidParam;
    // The exact end of a sound of known length is accepted; with an unknown length the position
    // must stay below 2^31 frames.
    if (sound.mFrames != Sound::kUnknownLength ? frames > sound.mFrames : frames >= (uint64_t(1) << 31))
        return Result::kErrInvalidParam;
    // Positions are fixed point with the whole frames in the upper 32 bits: 1000 ms at 44100 Hz
    // becomes 44100 << 32.
    access.Mixer().Seek(access.Slot(), frames << 32);
    return Result::kOk;
}

Result Channel::GetPosition(uint32_t* position, TimeUnit unit) const
{
    if (!position)
        return Result::kErrInvalidParam;
    SlotAccess access(mSystem, mId);
    if (!access)
        return Result::kErrInvalidHandle;
    const Sound& sound = *access->sound;
    const uint64_t frames = access->position >> 32;
    uint64_t value;
    switch (unit) {
    case TimeUnit::kMs: value = MsOfFrames(frames, sound.mFormat.rate); break;
    case TimeUnit::kPcm: value = frames; break;
    // Can outgrow the result: 2^30 stereo frames are 2^32 bytes, one more than UINT32_MAX, so the
    // value is capped below.
    case TimeUnit::kPcmBytes: value = frames * 2 * uint64_t(sound.mFormat.channels); break;
    default: return Result::kErrInvalidParam;
    }
    *position = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
    return Result::kOk;
}

Result Channel::SetPriority(int32_t priority, int32_t rank)
{
    return Modify(mSystem, mId, [=](AudioMixer&, ChannelSlot& slot) {
        slot.priority = priority;
        slot.rank = rank;
    });
}

Result Channel::SetPaused(bool paused)
{
    SlotAccess access(mSystem, mId);
    if (!access)
        return Result::kErrInvalidHandle;
    access->paused = paused;
    // A virtual channel returns with startLogged still false, so a later unpause can log its start
    // once it is no longer virtual.
    if (paused || access->startLogged || access->isVirtual || access->ended)
        return Result::kOk;
    // Set while still locked, so another thread unpausing the same channel cannot log a second
    // start.
    access->startLogged = true;
    // Placed past its beginning, the channel carries on a sound that was let go before its end (a
    // pause or a silent group stopped it): heard again, it resumes rather than starts.
    const char* kind = access->position >> 32 != 0 ? "resume" : "start";
    const std::string sound = access->sound->GetName();
    const std::string group = GroupNameOf(access.Slot());
    AudioSystem& system = access.System();
    access.Unlock();
    system.LogChannelEvent(kind, sound, group);
    return Result::kOk;
}

Result Channel::GetPaused(bool* paused) const
{
    return CopyOut(mSystem, mId, paused, [](const ChannelSlot& slot) { return slot.paused; });
}

Result Channel::IsPlaying(bool* playing) const
{
    // Preset so that a handle without a slot reads as not playing, besides the error. A paused
    // channel still counts as playing, since only ended matters.
    if (playing)
        *playing = false;
    return CopyOut(mSystem, mId, playing, [](const ChannelSlot& slot) { return !slot.ended; });
}

Result Channel::IsVirtual(bool* isVirtual) const
{
    return CopyOut(mSystem, mId, isVirtual, [](const ChannelSlot& slot) { return slot.isVirtual; });
}

Result Channel::Stop()
{
    SlotAccess access(mSystem, mId);
    if (!access)
        return Result::kErrInvalidHandle;
    // Taken before End changes the slot.
    const char* closing = access->ClosingEvent();
    const ChannelCallback callback = access->callbacks[0];
    const int32_t command = access->commands[0];
    // Cleared before the callback runs, so a callback that stops this same channel is not called
    // again from within itself.
    access->callbacks[0] = nullptr;
    access.Mixer().FadeOut(access.Slot());
    access.Mixer().End(access.Slot());
    const std::string sound = access->sound->GetName();
    const std::string group = GroupNameOf(access.Slot());
    AudioSystem& system = access.System();
    access.Unlock();

    if (closing != nullptr)
        system.LogChannelEvent(closing, sound, group);
    if (callback)
        callback(*this, ChannelCallbackType::kEnd, 0, command);
    // The callback ran unlocked and may already have freed the slot, for instance by a nested
    // Stop. The slot is therefore looked up again, and finding none still counts as success.
    SlotAccess again(mSystem, mId);
    if (again)
        again.Mixer().Free(again.Slot());
    return Result::kOk;
}

} // namespace audio
