/*
 * Starts, updates and ends the game's audio, with one AudioState behind all the functions.
 * InitializeAudio lays a fixed memory pool, gives it to the audio layer, starts the system and
 * makes four channel groups under the master; ShutdownAudio undoes this in reverse. In between,
 * UpdateAudio runs once per audio frame: it counts down a timed mute, turns the volume factors
 * into group volumes, updates the mix and the sounds, and frees memory. Most setters only store a
 * value that the next UpdateAudio applies, and without a system the functions fall back to
 * harmless defaults.
 */
#include "sound/SoundSystem.h"
#include "sound/TakenChannelLine.h"
#include "sound/WaitingPlays.h"

#include "sound/AudioFileCallbacks.h"
#include "sound/SoundData.h"
#include "sound/ReverbPresetTable.h"
#include "sound/SoundLocks.h"
#include "sound/OutputPace.h"
#include "sound/Sound.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/GameClock.h"
#include "foundation/Heap.h"
#include "foundation/Tlsf.h"

#include "audio/AudioMemory.h"
#include "audio/AudioSystem.h"
#include "audio/ChannelGroup.h"

#include <atomic>

namespace {

constexpr int32_t kRealChannels = 24;
constexpr const char* kOutOfMemory = "Audio layer has run out of memory!\n";

struct AudioState {
    audio::AudioSystem* mpSystem = nullptr;
    audio::ChannelGroup* mpMaster = nullptr;
    audio::ChannelGroup* mpGroups[kAudioTargetCount] = {};  // by target; master's entry unused
    void* mpPoolBlock = nullptr;
    tlsf_pool mPool = nullptr;
    // Set by a refused allocation and cleared at the end of UpdateAudio, which uses it to force
    // the freeing of unused sound data.
    std::atomic<bool> mbOutOfMemory{false};
    std::atomic<bool> mbOutOfMemoryToSay{false};  // not yet said by an audio frame
    // Negative means that no timed mute runs, above zero is the number of updates still to count,
    // and zero makes the next update bring back mbSavedMute.
    int32_t mMuteCountdown = -1;
    bool mbSavedMute = false;
    bool mbAllSoundsPaused = false;
    bool mbMixStalled = false;  // the last update's mix missed its deadline
    // The output's frames played while every sound was paused, of the system with this serial, and
    // where it stood when the pause began.
    uint64_t mHeldFrames = 0;
    uint64_t mHeldSince = 0;
    uint32_t mHeldSerial = 0;
    int32_t mReverbPreset = ReverbPresetTable::kOff;
    AudioVolumeFactors mFactors;
    float mFrameTime = 0.0f;
};

AudioState& State()
{
    static AudioState state;
    return state;
}

// The scene record's volume of a target; the scene keys and the sound code share the one record.
template <class Settings>
auto SceneVolumeOf(Settings& settings, AudioTarget target) -> decltype(&settings.mMaster)
{
    // Settings may be const or not, and the returned pointer follows it: UpdateAudio reads through
    // a const copy, SetSceneAudioVolume writes to the record itself. A target without a case of
    // its own gets the master volume.
    switch (target) {
    case kAudioVoice:
        return &settings.mVoice;
    case kAudioSfx:
        return &settings.mSFX;
    case kAudioMusic:
        return &settings.mMusic;
    case kAudioAmbient:
        return &settings.mAmbient;
    default:
        return &settings.mMaster;
    }
}

// Any thread may meet a refusal, and one play may meet several: the audio frame says it, once.
void ReportOutOfMemory()
{
    State().mbOutOfMemory = true;
    State().mbOutOfMemoryToSay = true;
}

// Sound memory comes from the pool alone, so it stays bounded; the layer may ask from any thread.
void* AudioAlloc(uint32_t size)
{
    // The pool is looked at only under the lock, because ReleasePool may take it away from another
    // thread. Without a pool the request is refused and reported like a full one.
    os::CriticalSectionLock lock(SoundLocks::AudioMemory());
    void* block = State().mPool ? tlsf_malloc(State().mPool, size) : nullptr;
    if (!block)
        ReportOutOfMemory();
    return block;
}

void* AudioRealloc(void* block, uint32_t size)
{
    os::CriticalSectionLock lock(SoundLocks::AudioMemory());
    void* moved = State().mPool ? tlsf_realloc(State().mPool, block, size) : nullptr;
    if (!moved)
        ReportOutOfMemory();
    return moved;
}

void AudioFree(void* block)
{
    os::CriticalSectionLock lock(SoundLocks::AudioMemory());
    // A block freed after the pool has gone needs nothing more, since its memory went back to the
    // heap with the whole pool block.
    if (State().mPool)
        tlsf_free(State().mPool, block);
}

audio::Result AudioSystemCallback(audio::AudioSystem*, audio::SystemCallbackType type, void* data1, void*)
{
    // Sets the same flags as the allocation functions, so a refusal that is reported both ways
    // still gives one line per audio frame.
    if (type == audio::SystemCallbackType::kMemoryAllocationFailed)
        ReportOutOfMemory();
    if ((type == audio::SystemCallbackType::kOutputLost || type == audio::SystemCallbackType::kOutputReopened) &&
        data1 != nullptr)
        ConsoleLine(0, nullptr) << "Sound: " << static_cast<const char*>(data1);
    if (type == audio::SystemCallbackType::kDamagedData && data1 != nullptr)
        ConsoleLine(0, nullptr) << "Sound \"" << static_cast<const char*>(data1) << "\": damaged data was left out";
    return audio::Result::kOk;
}

// Drops the pool before freeing the block under it, all under one lock, so no allocation can run
// in memory already given back. Also serves a start that failed before there was a pool.
void ReleasePool()
{
    AudioState& s = State();
    os::CriticalSectionLock lock(SoundLocks::AudioMemory());
    s.mPool = nullptr;
    GetHeap().Free(s.mpPoolBlock);
    s.mpPoolBlock = nullptr;
}

float Volume(const AudioVolumeFactors& f, AudioTarget target)
{
    // A plain product: a mix of 0.5, a preference of 0.8 and a scene volume of 1.0 give 0.4, and a
    // zero in one factor silences the target.
    return f.mMix[target] * f.mPreference[target] * f.mScene[target];
}

} // namespace

bool InitializeAudio()
{
    AudioState& s = State();
    // The pool block marks audio as started: a second call changes nothing. Each failure below
    // frees it again, so a later call can retry.
    if (s.mpPoolBlock)
        return true;
    OutputPace::Reset();
    audio::DebugSetLevel(0);

    // The allocator keeps its own control data inside the block, so that size is added and does
    // not come out of kAudioPoolBytes.
    const uint32_t poolBytes = uint32_t(tlsf_size()) + kAudioPoolBytes;
    s.mpPoolBlock = GetHeap().Alloc(poolBytes);
    if (!s.mpPoolBlock) {
        ConsoleLine(0, nullptr) << "Cannot take " << poolBytes << " bytes for sound memory";
        return false;
    }
    {
        os::CriticalSectionLock lock(SoundLocks::AudioMemory());
        s.mPool = tlsf_create(s.mpPoolBlock, poolBytes);
    }
    if (!s.mPool) {
        ReleasePool();
        ConsoleLine(0, nullptr) << "Cannot lay the sound memory pool";
        return false;
    }
    // Must come before the system is created, so that the layer's memory comes from the pool from
    // the start.
    audio::MemoryInitialize(nullptr, 0, AudioAlloc, AudioRealloc, AudioFree);

    // The locks of the sound data exist before any sound can use them.
    SoundLocks::VoiceDecoder();
    SoundLocks::AudFileCallback();
    SoundLocks::VoxReadCallback();
    SoundLocks::SoundDataList();
    SoundLocks::SoundMemoryCheck();

    audio::AudioSystem::Create(&s.mpSystem);
    s.mpSystem->SetCallback(AudioSystemCallback);
    SoundLocks::AudioFile();
    s.mpSystem->SetFileSystem(AudioFileOpen, AudioFileClose, AudioFileRead, AudioFileSeek, -1);
    uint32_t version = 0;
    s.mpSystem->GetVersion(&version);
    uint32_t caps = 0;
    int32_t speakerMode = 0;
    s.mpSystem->GetDriverCaps(0, &caps, nullptr, nullptr, &speakerMode);
    if (caps & 0x2)
        s.mpSystem->SetDSPBufferSize(1024, 10);
    const audio::Result started = s.mpSystem->Init(kRealChannels, 0, nullptr);
    if (started != audio::Result::kOk) {
        ConsoleLine(0, nullptr) << "Cannot start the audio system: " << audio::ResultText(started) << " ("
                                << s.mpSystem->GetOutputProblem() << ")";
        // The system goes before the pool, because its memory lies there.
        s.mpSystem->Release();
        s.mpSystem = nullptr;
        ReleasePool();
        return false;
    }
    // The start can succeed with no device. That is only a warning, and the function still returns
    // true.
    if (!s.mpSystem->GetOutputProblem().empty()) {
        ConsoleLine(0, nullptr) << "Warning, no audio device could be opened (" << s.mpSystem->GetOutputProblem()
                                << "): the game plays without sound";
    }

    // The two arrays run in parallel: entry i of one names entry i of the other. Groups are stored
    // by target, so this order need not match the enum's.
    static const AudioTarget kGroupOrder[] = {kAudioVoice, kAudioMusic, kAudioAmbient, kAudioSfx};
    static const char* const kGroupNames[] = {"voice", "music", "ambient", "sfx"};
    for (int i = 0; i < 4; ++i)
        s.mpSystem->CreateChannelGroup(kGroupNames[i], &s.mpGroups[kGroupOrder[i]]);
    s.mpSystem->GetMasterChannelGroup(&s.mpMaster);
    if (s.mpMaster) {
        for (AudioTarget target : kGroupOrder)
            s.mpMaster->AddGroup(s.mpGroups[target]);
    }
    return true;
}

// The order matters: waiting plays and sound data go first, then the groups, then the system, and
// the pool last because the layer's memory lies in it. The volume factors are not reset, so a
// later InitializeAudio goes on with them.
void ShutdownAudio()
{
    AudioState& s = State();
    audio::DebugSetLevel(1);
    WaitingPlays::Reset();
    TakenChannelLine::Say();
    // The layer's sounds end with its system: no sound data may keep one.
    SoundData::CloseAll();
    if (s.mpSystem) {
        for (AudioTarget target : {kAudioVoice, kAudioMusic, kAudioAmbient, kAudioSfx}) {
            if (s.mpGroups[target]) {
                s.mpGroups[target]->Release();
                s.mpGroups[target] = nullptr;
            }
        }
        s.mpMaster = nullptr;
        if (s.mpSystem->Release() == audio::Result::kErrOutputStalled)
            ConsoleLine(0, nullptr) << "Audio: the mix did not finish before the output closed; "
                                       "the rest of it is not heard";
        s.mpSystem = nullptr;
    }
    if (s.mpPoolBlock)
        ReleasePool();
    s.mbAllSoundsPaused = false;
    s.mbMixStalled = false;
    OutputPace::Reset();
}

int32_t UpdateAudio(float frameTime)
{
    AudioState& s = State();
    s.mFrameTime = frameTime;
    // With a count of 2, the first update makes it 1, the second 0, and the third restores the
    // saved mute. SetAudioMuted clears the saved value itself, but by then its argument has been
    // copied.
    if (s.mMuteCountdown > 0) {
        --s.mMuteCountdown;
    } else if (s.mMuteCountdown == 0) {
        SetAudioMuted(s.mbSavedMute);
        s.mMuteCountdown = -1;
    }
    audio::DebugSetLevel(2);

    // A negative value in the record, or a preset past the table, keeps what was there.
    const SceneAudioSettings scene = GetSceneKeysAudioSettings();
    // The record is read anew in each update. A scene volume of -1 leaves the factor at its last
    // value, while 0 is taken as silence.
    for (int32_t i = 0; i < kAudioTargetCount; ++i) {
        const float volume = *SceneVolumeOf(scene, AudioTarget(i));
        if (volume >= 0.0f)
            s.mFactors.mScene[i] = volume;
    }
    if (ReverbPresetTable::IsValidIndex(scene.mReverbPreset))
        s.mReverbPreset = scene.mReverbPreset;
    if (s.mpSystem)
        s.mpSystem->SetReverbProperties(ReverbPresetTable::Get(s.mReverbPreset).mProperties);

    // The layer's volumes are set again in each update, so a value that SetMasterVolume put there
    // lasts only until this line.
    if (s.mpMaster)
        s.mpMaster->SetVolume(Volume(s.mFactors, kAudioMaster));
    for (AudioTarget target : {kAudioVoice, kAudioMusic, kAudioAmbient, kAudioSfx}) {
        if (s.mpGroups[target])
            s.mpGroups[target]->SetVolume(Volume(s.mFactors, target));
    }
    if (s.mpSystem) {
        // A mix that stands still is said once, and again only after it caught up.
        const bool stalled = s.mpSystem->Update(frameTime) == audio::Result::kErrOutputStalled;
        if (stalled && !s.mbMixStalled)
            ConsoleLine(0, nullptr) << "Audio: " << audio::ResultText(audio::Result::kErrOutputStalled)
                                    << "; the game goes on without waiting for it";
        s.mbMixStalled = stalled;
    }
    // A device plays on the machine's time: a game run faster than that is not given it sooner.
    const float scale = GameClock::TimeScale() > 1.0f ? GameClock::TimeScale() : 1.0f;
    // At a time scale of 2, a frame time of 0.04 is noted as 0.02; at 0.5 the divisor stays 1 and
    // the frame time is noted unchanged.
    OutputPace::Note(s.mpSystem != nullptr, s.mpSystem ? s.mpSystem->GetPlayedFrames() : 0, frameTime / scale);
    Sound::UpdateAllSounds();
    WaitingPlays::Decide();
    TakenChannelLine::Say();
    // The exchange reads and clears the flag in one step, so a refusal from another thread at this
    // moment is either said now or left for the next frame.
    if (s.mbOutOfMemoryToSay.exchange(false))
        DebugOutputString(kOutOfMemory);
    // A refusal since the last update forces the freeing; otherwise FreeSoundMemory decides by
    // itself. What it returns is this function's result.
    const int32_t freed = SoundData::FreeSoundMemory(s.mbOutOfMemory.load());
    s.mbOutOfMemory = false;
    return freed;
}

void SetMasterVolume(float volume)
{
    if (State().mpMaster)
        State().mpMaster->SetVolume(volume);
}

float GetMasterVolume()
{
    float volume = 1.0f;
    if (State().mpMaster)
        State().mpMaster->GetVolume(&volume);
    return volume;
}

void SetAudioPaused(bool paused)
{
    if (State().mpMaster)
        State().mpMaster->SetPaused(paused);
}

bool IsAudioPaused()
{
    bool paused = false;
    if (State().mpMaster)
        State().mpMaster->GetPaused(&paused);
    return paused;
}

bool IsAudioMuted()
{
    bool muted = false;
    if (State().mpMaster)
        State().mpMaster->GetMute(&muted);
    return muted;
}

int32_t SetAudioMuted(bool muted)
{
    AudioState& s = State();
    if (!s.mpSystem || !s.mpMaster)
        return 0;
    // A direct call ends a timed mute, so an older countdown cannot later undo what was set here.
    s.mMuteCountdown = -1;
    s.mbSavedMute = false;
    return int32_t(s.mpMaster->SetMute(muted));
}

// Mutes for a number of updates, then returns to the earlier state. Of two overlapping requests
// the longer wins: with 5 left, asking for 3 changes nothing and asking for 8 makes it 8. The
// saved mute is taken only when no countdown runs; during one it would pick up the timed mute
// itself.
void MuteAudioForFrames(int32_t frames)
{
    AudioState& s = State();
    const bool muted = IsAudioMuted();
    if (s.mMuteCountdown < 0) {
        if (s.mpSystem)
            SetAudioMuted(true);
        // Stored after SetAudioMuted, which would otherwise reset it to false.
        s.mbSavedMute = muted;
    } else if (frames < s.mMuteCountdown) {
        return;
    }
    s.mMuteCountdown = frames;
}

namespace {
// The held count belongs to one sound system: a new one starts with none.
void FollowSystem(AudioState& s)
{
    // Serial 0 stands for having no system.
    const uint32_t serial = s.mpSystem ? s.mpSystem->GetSerial() : 0;
    if (serial == s.mHeldSerial)
        return;
    s.mHeldSerial = serial;
    s.mHeldFrames = 0;
    // If the pause flag is already set when a new system appears, the pause is counted from where
    // that system stands now.
    s.mHeldSince = s.mpSystem ? s.mpSystem->GetPlayedFrames() : 0;
}
}  // namespace

void SetAllSoundsPaused(bool paused)
{
    AudioState& s = State();
    FollowSystem(s);
    // Only a real change counts, so pausing twice does not move the start of the pause.
    if (paused != s.mbAllSoundsPaused && s.mpSystem) {
        const uint64_t played = s.mpSystem->GetPlayedFrames();
        if (paused)
            s.mHeldSince = played;
        else if (played > s.mHeldSince)
            s.mHeldFrames += played - s.mHeldSince;
    }
    s.mbAllSoundsPaused = paused;
}

// A clock in output frames that stands still during a pause. Paused at 1000 and resumed at 1480,
// it holds back 480 frames: it gives 1000 throughout the pause and 1520 once the output has
// reached 2000.
uint64_t GetUnpausedPlayedFrames()
{
    AudioState& s = State();
    if (!s.mpSystem)
        return 0;
    FollowSystem(s);
    const uint64_t played = s.mbAllSoundsPaused ? s.mHeldSince : s.mpSystem->GetPlayedFrames();
    return played > s.mHeldFrames ? played - s.mHeldFrames : 0;
}

bool AreAllSoundsPaused() { return State().mbAllSoundsPaused; }

void ResetAudioMute()
{
    State().mMuteCountdown = -1;
    State().mbSavedMute = false;
}

// Stores the factor alone; it is heard from the next UpdateAudio on. A target out of range is
// ignored.
void SetAudioPreferenceVolume(AudioTarget target, float volume)
{
    if (target >= 0 && target < kAudioTargetCount)
        State().mFactors.mPreference[target] = volume;
}

void SetAudioMixVolume(AudioTarget target, float volume)
{
    if (target >= 0 && target < kAudioTargetCount)
        State().mFactors.mMix[target] = volume;
}

void SetSceneAudioVolume(AudioTarget target, float volume)
{
    // A negative volume is refused because in the record it means that the old value is kept.
    if (target < 0 || target >= kAudioTargetCount || volume < 0.0f)
        return;
    *SceneVolumeOf(SceneAudioSettings::Get(), target) = volume;
    // Both places are written: the record because UpdateAudio copies it over the factor, and the
    // factor so that GetAudioVolumeFactors shows the new value at once.
    State().mFactors.mScene[target] = volume;
}

void SetSceneReverbPreset(int32_t index)
{
    if (!ReverbPresetTable::IsValidIndex(index))
        return;
    // Written to the record too, or the next UpdateAudio would bring back the preset found there.
    SceneAudioSettings::Get().mReverbPreset = index;
    State().mReverbPreset = index;
}

const AudioVolumeFactors& GetAudioVolumeFactors() { return State().mFactors; }

int32_t GetCurrentReverbPreset() { return State().mReverbPreset; }

// Returns a copy, so changing the result does not touch the scene's record.
SceneAudioSettings GetSceneKeysAudioSettings() { return SceneAudioSettings::Get(); }

float GetAudioFrameTime() { return State().mFrameTime; }

audio::AudioSystem* GetAudioSystem() { return State().mpSystem; }

audio::ChannelGroup* GetAudioChannelGroup(AudioTarget target)
{
    // The master has its own pointer and its entry in mpGroups stays empty, so it must be answered
    // before the table is used. The result is null before a start and after a shutdown.
    if (target == kAudioMaster)
        return State().mpMaster;
    return target > 0 && target < kAudioTargetCount ? State().mpGroups[target] : nullptr;
}

// True from a refused allocation until the end of the next UpdateAudio.
bool IsAudioOutOfMemory() { return State().mbOutOfMemory.load(); }
