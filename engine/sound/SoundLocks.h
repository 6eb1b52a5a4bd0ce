#pragma once
// The locks the audio layer's threads meet the engine under: its memory and file callbacks, and
// the sound data that streams decode while the game thread opens and frees it. Each lives for
// the whole process (never destroyed, so exit order cannot matter).

#include "os/CriticalSection.h"

struct SoundLocks {
    static os::CriticalSection& AudioMemory();     // the sound memory pool
    static os::CriticalSection& AudioFile();       // the layer's file callbacks
    static os::CriticalSection& VoiceDecoder();    // voice clip decoders
    static os::CriticalSection& AudFileCallback(); // the file callbacks of "aud" files
    static os::CriticalSection& VoxReadCallback(); // the read callbacks of "vox" clips
    static os::CriticalSection& SoundDataList();   // the list of open sound data
    static os::CriticalSection& SoundMemoryCheck();
};
