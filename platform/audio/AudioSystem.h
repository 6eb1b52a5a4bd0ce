#pragma once
// The sound system: creates sounds and channel groups, plays sounds on channels, and is updated
// once a frame by the thread that owns it; channel callbacks run inside that update. Mixing runs
// on the output's own thread: an SDL2 audio device, or, when the environment variable
// ZARN_AUDIO_CAPTURE names a file, a capture paced by the updates (each update releases the
// frame time it is given as samples) into a 16-bit stereo 44.1 kHz WAV file plus "<file>.log"
// with a line per channel event. A device that cannot open leaves the system mixing into
// nothing, paced the same way, and is tried again as a lost one is; GetOutputProblem says why.

#include "audio/AudioTypes.h"
#include "audio/Channel.h"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace audio {

class AudioMixer;
class AudioOutput;
class ChannelGroup;
class Sound;
class SoundRing;

// The detail of the layer's own logging; the layer keeps no log (see the definition).
Result DebugSetLevel(int32_t level);

class AudioSystem {
public:
    static constexpr uint32_t kVersion = 0x00010000;
    static constexpr int32_t kMaxVirtualChannels = 1000;

    static Result Create(AudioSystem** system);
    // For a test of a machine without any output: Init then fails with kErrOutput.
    static void SetOutputRefusedForTest(bool refused);
    // Releases every sound (stopping its channels) and group, stops the output and deletes the
    // system. kErrOutputStalled when the output did not finish its mix by its deadline; the system
    // is gone all the same.
    Result Release();

    Result SetCallback(SystemCallback callback);
    // The files every sound reads unless it brings its own; block alignment is accepted.
    Result SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek, int32_t blockAlign);
    Result GetVersion(uint32_t* version) const;
    // No capability bits: the mix is in software whatever the device.
    Result GetDriverCaps(int32_t driver, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency,
                         int32_t* speakerMode) const;
    Result SetDSPBufferSize(uint32_t bufferLength, int32_t bufferCount);
    // maxChannels are mixed at once, and kMaxVirtualChannels more kept unheard, in time; which
    // are heard the mixer decides (AudioMixer.h). Flags and driver data are accepted. Answers
    // kErrOutput only when nothing can mix at all, and kErrMemory when sound memory does not hold
    // the stream windows of the channels heard at once.
    Result Init(int32_t maxChannels, uint32_t flags, void* extraDriverData);
    // Reports ended and virtual channels to their callbacks, then lets a paced output mix
    // frameSeconds more. kErrOutputStalled when that mix did not finish by the output's deadline,
    // and at each update after until it has caught up (the update does not wait for it again).
    Result Update(float frameSeconds);

    Result CreateSound(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound** sound);
    Result CreateStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound** sound);
    // A stream with no end whose frames are what a producer queues on the ring (see SoundRing).
    Result CreateLiveStream(const char* name, std::shared_ptr<SoundRing> ring, int32_t rate, Sound** sound);
    Result CreateChannelGroup(const char* name, ChannelGroup** group);
    Result GetMasterChannelGroup(ChannelGroup** group);
    // channelIndex must be kChannelFree. A stream already playing stops on its old channel.
    Result PlaySound(int32_t channelIndex, Sound* sound, bool paused, Channel* channel);
    Result SetReverbProperties(const ReverbProperties& properties);
    Result GetReverbProperties(ReverbProperties* properties) const;
    Result GetChannelsPlaying(int32_t* channels) const;
    // Whether a play now would get a channel (heard or virtual); false before Init. Only the
    // updating thread takes and frees channels, so it may ask without the mixer's lock.
    bool HasFreeChannel() const;
    // When every channel is taken: frees the one that matters least, when it matters less than a
    // play of this priority and rank would (the order the mixer hears channels by), so that the
    // play finds a channel. True when a channel is free now.
    bool MakeRoom(int32_t priority, int32_t rank);
    // Whether MakeRoom might find a channel that matters less, as the channels stood at the last
    // update (a channel taken or given a lower priority since is seen at the next): what a sound
    // that waits for a channel asks each frame before the search, which costs every channel.
    bool MayMakeRoom(int32_t priority, int32_t rank) const;

    // "sdl (<driver>)", "capture <file>" or "none"; and why the device did not open (empty when it did).
    const std::string& GetOutputName() const { return mOutputName; }
    const std::string& GetOutputProblem() const { return mOutputProblem; }
    // How many updates the system has run: the frame a sound started or stopped in, for tests.
    uint32_t GetUpdateNumber() const { return mUpdateNumber; }
    // The clock the mix plays by: frames at AudioMixer::kRate the output has played (real time on
    // a sound card, the updates' frame times in a capture); 0 before Init.
    uint64_t GetPlayedFrames() const;
    // Whether the output's clock moves only with the updates (a capture, or no output).
    bool IsOutputPacedByUpdates() const;
    // Never the same for two systems of one process.
    uint32_t GetSerial() const { return mSerial; }
    // Null before Init.
    AudioMixer* GetMixer() const { return mpMixer.get(); }

    // The live system a channel handle's serial names; null once it is released.
    static AudioSystem* FindLive(uint32_t serial);

private:
    friend class Channel;
    friend class ChannelBatch;
    friend class ChannelGroup;
    friend class Sound;
    friend void NotifyOutOfMemory();

    AudioSystem();
    ~AudioSystem();

    Result CreateSoundWith(const char* name, Mode mode, const CreateSoundExInfo* exinfo, bool stream, Sound** sound);
    Result ReleaseSound(Sound* sound);
    void AddSound(Sound* sound);
    // Deletes the sounds released while the mixer decoded for them, once it no longer does; true
    // when none is left.
    bool DeleteLetGoSounds();
    Result ReleaseChannelGroup(ChannelGroup* group);
    // Update's work: the due channels' callbacks, then the output's advance.
    Result UpdateChannels(float frameSeconds);
    bool StartOutput();
    // Drops the output after its stop, keeping it and the mixer when its thread still runs.
    void LetGoOfOutput();
    // A device that was missing at start is tried at the first update and every
    // SdlAudioOutput::kRetrySeconds after, until one opens and takes the mix over.
    void RetryMissingDevice(float frameSeconds);
    // Channel events for the capture log: "start", "resume" (a start past the sound's beginning),
    // "end", "stop", "virtual", "heard" and "moved" (into another group).
    void LogChannelEvent(const char* kind, const std::string& sound, const std::string& group);

    uint32_t mSerial = 0;
    SystemCallback mpCallback = nullptr;
    FileCallbacks mFiles;
    std::unique_ptr<AudioMixer> mpMixer;
    std::unique_ptr<AudioOutput> mpOutput;
    std::unique_ptr<ChannelGroup> mpMaster;
    std::vector<ChannelGroup*> mGroups;
    // The live sounds in the order they were made (the system's release lets them go newest
    // first), each found by its address without a search: a game may hold thousands.
    std::list<Sound*> mSounds;
    std::unordered_map<const Sound*, std::list<Sound*>::iterator> mSoundPlaces;
    std::vector<Sound*> mLetGo;  // released, waiting for the mixer's decode into them to end
    std::string mOutputName = "none";
    std::string mOutputProblem;
    bool mbDeviceMissing = false;
    float mRetryIn = 0.0f;
    uint64_t mPlayedBase = 0;  // frames the outputs before this one played
    uint32_t mUpdateNumber = 0;
    // A callback run by Update may release the system; the release waits for Update to end.
    int mUpdateDepth = 0;
    bool mbReleaseWanted = false;
    // The channel that mattered least at the last update (MayMakeRoom).
    bool mbLeastKnown = false;
    int32_t mLeastPriority = 0;
    int32_t mLeastRank = 0;
};

} // namespace audio
