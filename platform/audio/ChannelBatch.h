#pragma once
// Lets a pass on the thread that updates a system make many channel calls under one take of the
// mixer's lock instead of one take (and one look-up of the system) per call. While a batch is
// open, calls on that system's channels from the same thread use the lock the batch holds; calls
// from other threads, and calls on other systems, behave as without it. The lock is taken at the
// first call that needs it and let go whenever the layer calls out (channel callbacks, the output,
// the capture log) or the system goes away, so callbacks run unlocked as before and may do
// anything, releasing the system included; the next call takes the lock again if the system still
// lives. Batches nest like scopes: an inner one lets the outer one's lock go, and the outer one
// takes it again when next needed. A batch belongs to the thread that opens it.

#include <cstdint>
#include <mutex>

namespace audio {

class AudioSystem;
class ChannelBatch;

// The innermost batch open on this thread.
extern constinit thread_local ChannelBatch* tInnermostBatch;

class ChannelBatch {
public:
    // Null opens a batch that covers nothing.
    explicit ChannelBatch(AudioSystem* system);
    ~ChannelBatch();
    ChannelBatch(const ChannelBatch&) = delete;
    ChannelBatch& operator=(const ChannelBatch&) = delete;

    // Lets the lock go until the next call on the system; for work that may wait or take long.
    static void SuspendCurrent();

private:
    friend class MixerLock;
    friend class SlotAccess;

    void Suspend();
    // The system with its mixer locked by this batch; null once it has gone (or was never initialised).
    AudioSystem* Acquire() { return mpHeld ? mpHeld : Take(); }
    AudioSystem* Take();
    // The innermost batch of this thread when it covers the system with this serial.
    static ChannelBatch* Covering(uint32_t serial)
    {
        ChannelBatch* batch = tInnermostBatch;
        return batch && serial != 0 && batch->mSerial == serial ? batch : nullptr;
    }

    uint32_t mSerial = 0;
    AudioSystem* mpHeld = nullptr;  // set only while the lock is held
    ChannelBatch* mpOuter = nullptr;
};

// The mixer's lock for the layer's own short work: the lock this thread's batch already holds,
// or a take of its own. Nothing under it calls out of the layer or makes channel calls.
class MixerLock {
public:
    explicit MixerLock(std::mutex& lock);
    ~MixerLock();
    MixerLock(const MixerLock&) = delete;
    MixerLock& operator=(const MixerLock&) = delete;

private:
    std::mutex* mpOwned = nullptr;
};

} // namespace audio
