#include "audio/ChannelBatch.h"

#include "audio/AudioMixer.h"
#include "audio/AudioSystem.h"

namespace audio {

constinit thread_local ChannelBatch* tInnermostBatch = nullptr;

ChannelBatch::ChannelBatch(AudioSystem* system)
    : mSerial(system ? system->mSerial : 0), mpOuter(tInnermostBatch)
{
    // Only the innermost batch holds a lock, so a thread never holds two mixers' locks this way.
    if (mpOuter)
        mpOuter->Suspend();
    tInnermostBatch = this;
}

ChannelBatch::~ChannelBatch()
{
    Suspend();
    if (tInnermostBatch == this) {
        tInnermostBatch = mpOuter;
        return;
    }
    // Closed out of order: unlink it wherever it stands.
    for (ChannelBatch* inner = tInnermostBatch; inner; inner = inner->mpOuter) {
        if (inner->mpOuter == this) {
            inner->mpOuter = mpOuter;
            return;
        }
    }
}

void ChannelBatch::SuspendCurrent()
{
    if (tInnermostBatch)
        tInnermostBatch->Suspend();
}

void ChannelBatch::Suspend()
{
    if (mpHeld) {
        mpHeld->GetMixer()->GetLock().unlock();
        mpHeld = nullptr;
    }
}

AudioSystem* ChannelBatch::Take()
{
    // As a call outside a batch would: the registry first, then the mixer, never both held.
    AudioSystem* system = AudioSystem::FindLive(mSerial);
    if (!system || !system->GetMixer())
        return nullptr;
    system->GetMixer()->GetLock().lock();
    mpHeld = system;
    return system;
}

MixerLock::MixerLock(std::mutex& lock)
{
    const ChannelBatch* batch = tInnermostBatch;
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
