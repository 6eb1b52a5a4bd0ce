/*
 * Hands out the sound code's locks from one array, which the first request for any of them
 * creates.
 */
#include "sound/SoundLocks.h"

namespace {

// Each value is an index into the array in Get, so kLockCount must stay last to be its size.
enum Lock { kAudioMemory, kAudioFile, kVoiceDecoder, kAudFileCallback, kVoxReadCallback, kSoundDataList,
            kSoundMemoryCheck, kLockCount };

os::CriticalSection& Get(Lock lock)
{
    // A function's static is initialized once even when several threads arrive together.
    static os::CriticalSection* locks = new os::CriticalSection[kLockCount];
    return locks[lock];
}

} // namespace

os::CriticalSection& SoundLocks::AudioMemory() { return Get(kAudioMemory); }
os::CriticalSection& SoundLocks::AudioFile() { return Get(kAudioFile); }
os::CriticalSection& SoundLocks::VoiceDecoder() { return Get(kVoiceDecoder); }
os::CriticalSection& SoundLocks::AudFileCallback() { return Get(kAudFileCallback); }
os::CriticalSection& SoundLocks::VoxReadCallback() { return Get(kVoxReadCallback); }
os::CriticalSection& SoundLocks::SoundDataList() { return Get(kSoundDataList); }
os::CriticalSection& SoundLocks::SoundMemoryCheck() { return Get(kSoundMemoryCheck); }
