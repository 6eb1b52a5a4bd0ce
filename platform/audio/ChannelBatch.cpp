#include "audio/ChannelBatch.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"

namespace audio {

namespace {

thread_local ChannelBatch* tInnermost = nullptr;

} // namespace

ChannelBatch::ChannelBatch(AudioSystem* system)
    : mSerial(system ? system->mSerial : 0), mpOuter(tInnermost)
{
    // Only the innermost batch holds a lock, so a thread never holds two mixers' locks this way.
    if (mpOuter)
        mpOuter->Suspend();
    tInnermost = this;
}

ChannelBatch::~ChannelBatch()
{
    Suspend();
    if (tInnermost == this) {
        tInnermost = mpOuter;
        return;
    }
    // Closed out of order: unlink it wherever it stands.
    for (ChannelBatch* inner = tInnermost; inner; inner = inner->mpOuter) {
        if (inner->mpOuter == this) {
            inner->mpOuter = mpOuter;
            return;
        }
    }
}

void ChannelBatch::SuspendCurrent()
{
    if (tInnermost)
        tInnermost->Suspend();
}

void ChannelBatch::Suspend()
{
    if (mpHeld) {
        mpHeld->GetMixer()->GetLock().unlock();
        mpHeld = nullptr;
    }
}

AudioSystem* ChannelBatch::Acquire()
{
    if (mpHeld)
        return mpHeld;
    // As a call outside a batch would: the registry first, then the mixer, never both held.
    AudioSystem* system = AudioSystem::FindLive(mSerial);
    if (!system || !system->GetMixer())
        return nullptr;
    system->GetMixer()->GetLock().lock();
    mpHeld = system;
    return system;
}

ChannelBatch* ChannelBatch::Covering(uint32_t serial)
{
    ChannelBatch* batch = tInnermost;
    return batch && serial != 0 && batch->mSerial == serial ? batch : nullptr;
}

MixerLock::MixerLock(std::mutex& lock)
{
    const ChannelBatch* batch = tInnermost;
    if (batch && batch->mpHeld && &batch->mpHeld->GetMixer()->GetLock() == &lock)
        return;
    lock.lock();
    mpOwned = &lock;
}

MixerLock::~MixerLock()
{
    if (mpOwned)
        mpOwned->unlock();
}

} // namespace audio
