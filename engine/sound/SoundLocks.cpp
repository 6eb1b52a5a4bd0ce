#include "sound/SoundLocks.h"

namespace {

os::CriticalSection& Make()
{
    return *new os::CriticalSection;
}

} // namespace

os::CriticalSection& SoundLocks::AudioMemory()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::AudioFile()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::VoiceDecoder()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::AudFileCallback()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::VoxReadCallback()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::SoundDataList()
{
    static os::CriticalSection& lock = Make();
    return lock;
}

os::CriticalSection& SoundLocks::SoundMemoryCheck()
{
    static os::CriticalSection& lock = Make();
    return lock;
}
