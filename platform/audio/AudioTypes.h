#pragma once
// The values that pass between the engine and the audio layer: sound modes, creation details,
// the file and memory callbacks, and reverb settings.

#include "audio/AudioResult.h"

#include <cstdint>

namespace audio {

class AudioSystem;
class Channel;

// Sound modes. Only the loop bits, stream and raw change what the layer does; every sound is
// mixed in software with the same economy, so the others are accepted and kept.
using Mode = uint32_t;
enum : Mode {
    kModeDefault = 0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeOpenRaw = 0x1000,  // headerless PCM described by the creation details
    kModeLowMem = 0x8000000,
};

enum class SoundFormat : int32_t { kNone = 0, kPcm16 = 2 };

enum class SoundType : int32_t { kUnknown = 0, kWav = 1, kAiff = 2, kRaw = 3, kOggVorbis = 14 };

enum class TimeUnit : int32_t { kMs = 1, kPcm = 2, kPcmBytes = 4 };

// Files: open reports the size and a handle of the caller's choosing (kErrFileNotFound when there
// is no such file), and is given the callbacks' userData: every opening of one sound (a second
// channel's reader opens it again) names the same data by it, where a name could name another's;
// read reports the bytes delivered and answers kErrFileEof when it delivered fewer than asked;
// seek positions are absolute.
using FileOpenCallback = Result (*)(const char* name, uint32_t* fileSize, void** handle, void* userData);
using FileCloseCallback = Result (*)(void* handle);
using FileReadCallback = Result (*)(void* handle, void* buffer, uint32_t sizeBytes, uint32_t* bytesRead);
using FileSeekCallback = Result (*)(void* handle, uint32_t position);

struct FileCallbacks {
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
    void* userData = nullptr;  // given to open; it must outlive the sound made with the callbacks

    bool IsSet() const { return open && close && read && seek; }
};

// Memory for sound data. A failed request answers null.
using MemoryAllocCallback = void* (*)(uint32_t size);
using MemoryReallocCallback = void* (*)(void* block, uint32_t size);
using MemoryFreeCallback = void (*)(void* block);

// kDamagedData: a sound's decoding left out damaged data; data1 is the sound's name (const char*).
// Said once per sound, from the update.
// kOutputLost and kOutputReopened: data1 is the text that says what happened to the output: it
// was lost or stands still (a gap, OutputGap.h), or it was opened again or plays again.
enum class SystemCallbackType : int32_t {
    kMemoryAllocationFailed = 1,
    kDamagedData = 2,
    kOutputLost = 3,
    kOutputReopened = 4,
};
using SystemCallback = Result (*)(AudioSystem* system, SystemCallbackType type, void* data1, void* data2);

// kEnd: the channel played to its end (or was stopped with the callback still set);
// kVirtualVoice: command1 is 1 when the channel became virtual (it is not heard).
enum class ChannelCallbackType : int32_t { kEnd = 0, kVirtualVoice = 1 };
using ChannelCallback = Result (*)(Channel channel, ChannelCallbackType type, int32_t command1, int32_t command2);

// Details of a sound to create; zero fields are unused.
struct CreateSoundExInfo {
    uint32_t length = 0;      // bytes after fileOffset that belong to the sound; 0 = to the file's end
    uint32_t fileOffset = 0;  // where the sound's data starts in the file
    int32_t numChannels = 0;  // raw PCM: 1 or 2
    int32_t defaultFrequency = 0;
    SoundFormat format = SoundFormat::kNone;
    SoundType suggestedSoundType = SoundType::kUnknown;
    const char* dlsName = nullptr;  // accepted; MIDI is not played
    FileCallbacks fileCallbacks;    // this sound's own file access, instead of the system's
};

// The global environmental reverb: 31 32-bit fields, levels in millibels (mB, -10000 silent).
struct ReverbProperties {
    int32_t instance;
    int32_t environment;
    float envSize;
    float envDiffusion;
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    float airAbsorptionHF;
    float hfReference;
    float lfReference;
    float roomRolloffFactor;
    float diffusion;
    float density;
    uint32_t flags;
};
static_assert(sizeof(ReverbProperties) == 124, "ReverbProperties is 31 32-bit fields");

// What one channel sends to the global reverb: room is the send level (0 full, -10000 none).
struct ChannelReverbProperties {
    int32_t direct = 0;
    int32_t room = 0;
    uint32_t flags = 0;
};

// The channel index that asks for any free channel.
constexpr int32_t kChannelFree = -1;

} // namespace audio
