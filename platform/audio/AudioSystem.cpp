/*
 * Owns the mixer, the output, the sounds and the channel groups, and ties them together. Init
 * builds the mixer and master group, then starts an output; a creation opens a file, a decoder and
 * a Sound in turn; PlaySound takes a mixer slot and hands back a serial and id; Update reports
 * ended and virtual slots, frees the ended ones and advances the output. The slots are shared with
 * the mixing, so they are changed under the mixer's lock, which is let go before callbacks, log
 * lines and file reads.
 */
#include "audio/AudioSystem.h"

#include "audio/AudioMixer.h"
#include "audio/CaptureAudioOutput.h"
#include "audio/ChannelBatch.h"
#include "audio/ChannelGroup.h"
#include "audio/SdlAudioOutput.h"
#include "audio/Sound.h"
#include "audio/SoundFile.h"
#include "audio/SoundRing.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <tuple>

namespace audio {

namespace {

// Systems by serial, so that a channel handle can tell whether its system still lives.
std::mutex gLiveLock;
std::vector<AudioSystem*> gLive;
// Starts at 1 and skips 0 when it wraps, so 0 never names a system.
uint32_t gNextSerial = 1;

} // namespace

// The mixer is our own and has no logging build whose detail a level would choose, so nothing is
// owed; the sound system still sets it where its order gives, which costs nothing.
Result DebugSetLevel(int32_t /*level*/) { return Result::kOk; }

// Told by the sound memory when a block is refused.
void NotifyOutOfMemory()
{
    // Collected under the lock and called after it: a callback that came back into SetCallback,
    // FindLive or Release would lock gLiveLock a second time, which a std::mutex does not allow.
    std::vector<std::pair<AudioSystem*, SystemCallback>> calls;
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        for (AudioSystem* system : gLive) {
            if (system->mpCallback)
                calls.emplace_back(system, system->mpCallback);
        }
    }
    for (auto& [system, callback] : calls)
        callback(system, SystemCallbackType::kMemoryAllocationFailed, nullptr, nullptr);
}

AudioSystem::AudioSystem() = default;

// Defined here, where the mixer, output and group types are complete: their unique_ptr members
// cannot delete types that the header only declares.
AudioSystem::~AudioSystem() = default;

AudioSystem* AudioSystem::FindLive(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    for (AudioSystem* system : gLive) {
        if (system->mSerial == serial)
            return system;
    }
    return nullptr;
}

Result AudioSystem::Create(AudioSystem** system)
{
    if (!system)
        return Result::kErrInvalidParam;
    AudioSystem* made = new AudioSystem;
    std::lock_guard<std::mutex> lock(gLiveLock);
    // The serial is set before the system joins gLive, so FindLive never meets one without it.
    // After 4294967295 the counter wraps to 0 and is moved on to 1.
    made->mSerial = gNextSerial++;
    if (gNextSerial == 0)
        gNextSerial = 1;
    gLive.push_back(made);
    *system = made;
    return Result::kOk;
}

Result AudioSystem::Release()
{
    // Inside an update the members are still in use up the call stack, so only the wish is noted;
    // the outermost Update calls here again once its depth is back to 0. The caller gets kOk
    // before anything has been released.
    if (mUpdateDepth > 0) {
        mbReleaseWanted = true;
        return Result::kOk;
    }
    // The output stops and the mixer goes: no batch of this thread may hold its lock.
    ChannelBatch::SuspendCurrent();
    // Channels still playing are stopped while the output hears (and a capture logs) it.
    while (!mSounds.empty())
        ReleaseSound(mSounds.back());
    while (!mGroups.empty())
        ReleaseChannelGroup(mGroups.back());
    bool finished = true;
    if (mpOutput) {
        // The stops' fades are heard before the output ends: a game quit mid-sound fades out.
        uint32_t pending = 0;
        {
            MixerLock lock(mpMixer->GetLock());
            pending = uint32_t(mpMixer->GetPendingFrames());
        }
        if (pending > 0)
            finished = mpOutput->Drain(pending);
        // Stop stands on the left so that it runs even after a drain that failed; the other way
        // round, && would skip it and leave the output running.
        finished = mpOutput->Stop() && finished;
        LetGoOfOutput();
    }
    // No output mixes now, so nothing decodes into them, unless one kept the mixer (its thread
    // may still be inside): then they stay with it.
    if (mpMixer) {
        for (Sound* sound : mLetGo)
            delete sound;
    }
    mLetGo.clear();
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        // Taken off the list before the delete, so that a channel handle kept by the game finds no
        // system rather than a freed one.
        gLive.erase(std::remove(gLive.begin(), gLive.end(), this), gLive.end());
    }
    delete this;
    return finished ? Result::kOk : Result::kErrOutputStalled;
}

void AudioSystem::LetGoOfOutput()
{
    // An output whose thread still stands inside the mixer past its stop keeps both: freeing
    // either would leave that thread in freed memory once it moves.
    if (mpOutput && mpOutput->HoldsMixer()) {
        (void)mpOutput.release();
        (void)mpMixer.release();
    }
    // Does nothing when the output was given up above, as the pointer is then null. Release reads
    // the mixer's pointer afterwards to learn whether the let-go sounds may be deleted.
    mpOutput.reset();
}

Result AudioSystem::SetCallback(SystemCallback callback)
{
    // NotifyOutOfMemory reads the callback under this same lock.
    std::lock_guard<std::mutex> lock(gLiveLock);
    mpCallback = callback;
    return Result::kOk;
}

Result AudioSystem::SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                  FileSeekCallback seek, int32_t /*blockAlign*/)
{
    // Applies to sounds created from now on. A stream made earlier keeps the callbacks it was
    // opened with, for its second openings too.
    mFiles.open = open;
    mFiles.close = close;
    mFiles.read = read;
    mFiles.seek = seek;
    return Result::kOk;
}

Result AudioSystem::GetVersion(uint32_t* version) const
{
    if (!version)
        return Result::kErrInvalidParam;
    *version = kVersion;
    return Result::kOk;
}

// There is one driver, number 0. Each place for an answer may be null and is then left out; the
// lowest and highest frequency are both the mixer's fixed rate.
Result AudioSystem::GetDriverCaps(int32_t driver, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency,
                                  int32_t* speakerMode) const
{
    if (driver != 0)
        return Result::kErrInvalidParam;
    if (caps)
        *caps = 0;
    if (minFrequency)
        *minFrequency = AudioMixer::kRate;
    if (maxFrequency)
        *maxFrequency = AudioMixer::kRate;
    if (speakerMode)
        *speakerMode = 2;  // stereo
    return Result::kOk;
}

// The output asks the device for blocks of a fixed size when it opens: a size asked for here has
// nothing to change.
Result AudioSystem::SetDSPBufferSize(uint32_t /*bufferLength*/, int32_t /*bufferCount*/) { return Result::kOk; }

Result AudioSystem::Init(int32_t maxChannels, uint32_t /*flags*/, void* /*extraDriverData*/)
{
    // The mixer's presence marks an initialised system. Each failure below resets it, so Init can
    // be tried again after one.
    if (mpMixer)
        return Result::kErrNotReady;
    if (maxChannels <= 0 || maxChannels > 1024)
        return Result::kErrInvalidParam;
    // The second number is the count of all slots, heard and virtual: 32 channels make 1032 slots,
    // and the limit of 1024 makes 2024, well within the uint16_t that indexes them.
    mpMixer = std::make_unique<AudioMixer>(maxChannels, maxChannels + kMaxVirtualChannels);
    if (!mpMixer->HasWindows()) {
        mpMixer.reset();
        return Result::kErrMemory;
    }
    mpMaster.reset(new ChannelGroup(*this, "master", true));
    // The output is handed a reference to the mixer, so on failure it must be gone before the
    // mixer is reset; StartOutput keeps it in a local until it has started.
    if (!StartOutput()) {
        mpMaster.reset();
        mpMixer.reset();
        return Result::kErrOutput;
    }
    return Result::kOk;
}

namespace {
bool gbOutputRefusedForTest = false;
}  // namespace

void AudioSystem::SetOutputRefusedForTest(bool refused) { gbOutputRefusedForTest = refused; }

bool AudioSystem::StartOutput()
{
    if (gbOutputRefusedForTest) {
        mOutputProblem = "no output (refused for a test)";
        return false;
    }
    std::string problem;
    std::unique_ptr<AudioOutput> output;
    const char* capture = std::getenv("ZARN_AUDIO_CAPTURE");
    // A variable that is set but empty counts as not set.
    if (capture && *capture)
        output = std::make_unique<CaptureAudioOutput>(capture);
    else
        output = std::make_unique<SdlAudioOutput>();
    if (!output->Start(*mpMixer, problem)) {
        // Nothing to hear, but time still passes for the sounds; a device is tried again as a
        // lost one is (a sound server that comes up after the game).
        mOutputProblem = problem;
        // Only a sound device is tried again; a capture whose file could not be opened stays
        // silent for the system's life.
        mbDeviceMissing = !(capture && *capture);
        // With nothing left to wait, the first update already tries the device again.
        mRetryIn = 0.0f;
        output = std::make_unique<CaptureAudioOutput>(std::string());
        if (!output->Start(*mpMixer, problem)) {
            mOutputProblem = problem;
            return false;
        }
    }
    mOutputName = output->GetName();
    mpOutput = std::move(output);
    return true;
}

Result AudioSystem::Update(float frameSeconds)
{
    if (!mpMixer)
        return Result::kErrNotReady;
    // Counted before any work, so the events logged during this update carry its new number.
    ++mUpdateNumber;
    // From here until the matching decrement, a Release called by a callback is put off.
    ++mUpdateDepth;
    // Damage the decoders left out, each sound's once; names, for a callback may release sounds.
    std::vector<std::string> damaged;
    for (Sound* sound : mSounds) {
        // Asking also clears the mark, so each sound's damage is reported once.
        if (sound->TakeDamage())
            damaged.push_back(sound->GetName());
    }
    for (const std::string& name : damaged) {
        if (mpCallback && !mbReleaseWanted)
            mpCallback(this, SystemCallbackType::kDamagedData, const_cast<char*>(name.c_str()), nullptr);
    }
    DeleteLetGoSounds();
    const Result result = UpdateChannels(frameSeconds);
    // A callback may call Update again; only the outermost call gets back to 0 and carries out the
    // release. That deletes this object, which is why the result sits in a local and no member is
    // touched afterwards.
    if (--mUpdateDepth == 0 && mbReleaseWanted) {
        mbReleaseWanted = false;
        Release();
    }
    return result;
}

// Works in two passes. The first walks the slots under the lock and notes the ids that are due and
// the events to log; the second takes the ids one by one, looks each up afresh and calls back
// unlocked.
Result AudioSystem::UpdateChannels(float frameSeconds)
{
    AudioMixer& mixer = *mpMixer;
    std::vector<uint32_t> due;
    std::vector<std::tuple<const char*, std::string, std::string>> heard;
    {
        MixerLock lock(mixer.GetLock());
        mbLeastKnown = false;
        for (uint16_t index : mixer.GetSlotsInUse()) {
            ChannelSlot& slot = mixer.GetSlot(index);
            // Finds the lowest priority and, within it, the lowest rank, for MayMakeRoom: of (10,
            // 5), (10, 3) and (20, 0) it keeps (10, 3). Ended slots do not count, as they are
            // freed further down.
            if (!slot.ended && (!mbLeastKnown || slot.priority < mLeastPriority ||
                                (slot.priority == mLeastPriority && slot.rank < mLeastRank))) {
                mLeastPriority = slot.priority;
                mLeastRank = slot.rank;
                mbLeastKnown = true;
            }
            if (slot.ended || (slot.isVirtual && !slot.virtualReported))
                due.push_back(mixer.IdOf(index));
            else if (!slot.isVirtual && !slot.heardReported) {
                // A virtual channel that has been given a real one again.
                slot.heardReported = true;
                // Lets the channel be reported again should it turn virtual once more.
                slot.virtualReported = false;
                // A channel that was logged as started before is "heard" again; one that began
                // paused or virtual gets its first "start" line here, unless it is still paused.
                if (slot.startLogged)
                    heard.emplace_back("heard", slot.sound->GetName(), GroupNameOf(slot));
                else if (!slot.paused) {
                    slot.startLogged = true;
                    heard.emplace_back("start", slot.sound->GetName(), GroupNameOf(slot));
                }
            }
        }
    }
    for (const auto& [kind, sound, group] : heard)
        LogChannelEvent(kind, sound, group);
    // One channel at a time: a callback may stop others that are due.
    for (uint32_t id : due) {
        // No further callbacks once one has asked for the release. Ended slots left over are freed
        // when the release lets their sounds go.
        if (mbReleaseWanted)
            return Result::kOk;
        ChannelCallback callback = nullptr;
        int32_t command = 0;
        bool ended = false;
        std::string soundName, groupName;
        {
            MixerLock lock(mixer.GetLock());
            // Null when an earlier callback in this loop stopped the channel or released its
            // sound. An id is looked up rather than a slot pointer kept, since the slot may serve
            // another play by now.
            ChannelSlot* slot = mixer.Find(id);
            if (!slot)
                continue;
            ended = slot->ended;
            // Index 0 holds the end callback and its command, index 1 those for turning virtual.
            const int type = ended ? 0 : 1;
            callback = slot->callbacks[type];
            command = slot->commands[type];
            if (ended) {
                // Cleared before the call, so that the end is reported once whatever the callback
                // does. The copies in the locals serve the call after the lock is gone.
                slot->callbacks[0] = nullptr;
                slot->endReported = true;
            } else
                slot->virtualReported = true;
            soundName = slot->sound->GetName();
            groupName = GroupNameOf(*slot);
        }
        LogChannelEvent(ended ? "end" : "virtual", soundName, groupName);
        if (callback) {
            callback(Channel(mSerial, id), ended ? ChannelCallbackType::kEnd : ChannelCallbackType::kVirtualVoice,
                     ended ? 0 : 1, command);
        }
        if (ended) {
            // The ended slot is freed only after its callback, so the handle passed in still finds
            // it during the call. It is looked up again because the callback may have freed it.
            MixerLock lock(mixer.GetLock());
            if (ChannelSlot* slot = mixer.Find(id))
                mixer.Free(*slot);
        }
    }
    if (mbReleaseWanted)
        return Result::kOk;
    // A paced output waits for its thread to mix, which needs the lock.
    ChannelBatch::SuspendCurrent();
    // Advances the present output before a missing device is tried, so a device that takes over
    // does not get this frame's time as well.
    const bool kept = mpOutput->Advance(frameSeconds);
    if (mbDeviceMissing)
        RetryMissingDevice(frameSeconds);
    std::string notice;
    bool lost = false;
    // Emptied even without a callback, so old notices do not pile up for one set later.
    while (mpOutput->TakeNotice(notice, lost)) {
        if (mpCallback)
            mpCallback(this, lost ? SystemCallbackType::kOutputLost : SystemCallbackType::kOutputReopened,
                       const_cast<char*>(notice.c_str()), nullptr);
    }
    return kept ? Result::kOk : Result::kErrOutputStalled;
}

bool AudioSystem::IsOutputPacedByUpdates() const
{
    // Without an output nothing moves the clock but the updates, so that counts as paced.
    return !mpOutput || mpOutput->IsPacedByUpdates();
}

void AudioSystem::RetryMissingDevice(float frameSeconds)
{
    // Negative frame times count as 0 and cannot lengthen the wait. The first try comes at once,
    // as mRetryIn starts at 0; a failed one waits kRetrySeconds of frame time.
    mRetryIn -= frameSeconds > 0.0f ? frameSeconds : 0.0f;
    if (mRetryIn > 0.0f)
        return;
    mRetryIn = SdlAudioOutput::kRetrySeconds;
    auto device = std::make_unique<SdlAudioOutput>();
    device->FadeInNextPull();
    std::string problem;
    if (!device->Start(*mpMixer, problem))
        return;
    // The output that stood in mixes only inside an update's advance: it is idle now, and what it
    // played carries the clock on.
    mPlayedBase += mpOutput->GetPlayedFrames();
    if (!mpOutput->Stop() && mpOutput->HoldsMixer()) {
        // Its thread may still come out of the mixer: the output is kept, the mixer goes on.
        (void)mpOutput.release();
    }
    mpOutput = std::move(device);
    mbDeviceMissing = false;
    mOutputName = mpOutput->GetName();
    mOutputProblem.clear();
    if (mpCallback) {
        std::string notice = "the sound output was opened: " + mOutputName;
        mpCallback(this, SystemCallbackType::kOutputReopened, const_cast<char*>(notice.c_str()), nullptr);
    }
}

uint64_t AudioSystem::GetPlayedFrames() const
{
    // If earlier outputs played 88200 frames and the present one 441, the clock reads 88641: it
    // does not fall back when a device takes over.
    return mpOutput ? mPlayedBase + mpOutput->GetPlayedFrames() : 0;
}

Result AudioSystem::CreateSound(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound** sound)
{
    return CreateSoundWith(name, mode, exinfo, (mode & kModeCreateStream) != 0, sound);
}

Result AudioSystem::CreateStream(const char* name, Mode mode, const CreateSoundExInfo* exinfo, Sound** sound)
{
    return CreateSoundWith(name, mode | kModeCreateStream, exinfo, true, sound);
}

// Opens the file, then a decoder on it, then loads a Sound from that. Each step hands its object
// on through a unique_ptr, so a return in the middle frees what was made and leaves the caller's
// pointer null.
Result AudioSystem::CreateSoundWith(const char* name, Mode mode, const CreateSoundExInfo* exinfo, bool stream,
                                    Sound** sound)
{
    SetFailureDetail(nullptr);
    if (!sound || !name)
        return Result::kErrInvalidParam;
    *sound = nullptr;
    if (!mpMixer)
        return Result::kErrNotReady;
    ChannelBatch::SuspendCurrent();  // files are read: the output keeps mixing meanwhile
    // The sound's own callbacks come first, then those of SetFileSystem, then the host's files.
    FileCallbacks files = mFiles.IsSet() ? mFiles : SoundFile::HostCallbacks();
    if (exinfo && exinfo->fileCallbacks.IsSet())
        files = exinfo->fileCallbacks;
    std::unique_ptr<SoundFile> file;
    Result result = SoundFile::Open(name, files, exinfo ? exinfo->fileOffset : 0, exinfo ? exinfo->length : 0, file);
    if (result != Result::kOk)
        return result;
    std::unique_ptr<SoundDecoder> decoder;
    result = OpenDecoder(std::move(file), mode, exinfo, decoder);
    if (result != Result::kOk)
        return result;
    std::unique_ptr<Sound> made(new Sound(*this, name));
    result = made->Load(std::move(decoder), mode, stream);
    if (result != Result::kOk)
        return result;
    if (stream) {
        // A second channel at once reads the data from a second opening of its file.
        CreateSoundExInfo again = exinfo ? *exinfo : CreateSoundExInfo();
        // The caller's string need not outlive this call, while the reopening runs at some later
        // play. For the same reason the name is copied into the lambda.
        again.dlsName = nullptr;
        // Fixes the callbacks chosen now, so a later SetFileSystem does not send the second
        // opening to other files.
        again.fileCallbacks = files;
        made->mReopen = [path = std::string(name), again, mode](std::unique_ptr<SoundDecoder>& out) {
            std::unique_ptr<SoundFile> file;
            const Result opened = SoundFile::Open(path.c_str(), again.fileCallbacks, again.fileOffset, again.length, file);
            return opened != Result::kOk ? opened : OpenDecoder(std::move(file), mode, &again, out);
        };
    }
    AddSound(made.get());
    *sound = made.release();
    return Result::kOk;
}

Result AudioSystem::CreateLiveStream(const char* name, std::shared_ptr<SoundRing> ring, int32_t rate, Sound** sound)
{
    if (!sound)
        return Result::kErrInvalidParam;
    *sound = nullptr;
    // The ring's channel count and the given rate must make a playable layout, checked before a
    // decoder is built on them.
    if (!name || !ring || !IsPlayableLayout(ring->GetChannels(), rate))
        return Result::kErrInvalidParam;
    if (!mpMixer)
        return Result::kErrNotReady;
    std::unique_ptr<Sound> made(new Sound(*this, name));
    made->mbOwnWindows = true;
    // No way to reopen is set, as a ring's frames cannot be read twice: a second play takes over
    // the reader of the first.
    const Result result =
        made->Load(MakeRingDecoder(std::move(ring), rate), kModeLoopOff, true, Sound::kLiveWindowFrames);
    if (result != Result::kOk)
        return result;
    AddSound(made.get());
    *sound = made.release();
    return Result::kOk;
}

void AudioSystem::AddSound(Sound* sound)
{
    mSounds.push_back(sound);
    // The map can keep list iterators because erasing one element of a std::list leaves those to
    // the others valid.
    mSoundPlaces.emplace(sound, std::prev(mSounds.end()));
}

Result AudioSystem::ReleaseSound(Sound* sound)
{
    // Looks the address up without reading through it, so null or a sound already released is
    // answered with kErrInvalidParam.
    const auto place = mSoundPlaces.find(sound);
    if (place == mSoundPlaces.end())
        return Result::kErrInvalidParam;
    mSounds.erase(place->second);
    mSoundPlaces.erase(place);
    std::vector<std::pair<const char*, std::string>> closed;
    bool decoding = false;
    {
        MixerLock lock(mpMixer->GetLock());
        // Walks a copy, so that freeing slots inside the loop cannot disturb it.
        const std::vector<uint16_t> inUse = mpMixer->GetSlotsInUse();
        for (uint16_t index : inUse) {
            ChannelSlot& slot = mpMixer->GetSlot(index);
            if (slot.sound != sound)
                continue;
            if (const char* event = slot.ClosingEvent())
                closed.emplace_back(event, GroupNameOf(slot));
            mpMixer->Free(slot);
        }
        // Done under the same lock as the freeing, so the mixer never runs between the two with
        // windows of a sound that is going.
        mpMixer->TakeBackWindows(*sound);
        decoding = sound->IsDecoding();
    }
    for (const auto& [event, group] : closed)
        LogChannelEvent(event, sound->GetName(), group);
    // The mixer decodes into one of its readers: it goes once that is over, rather than the
    // caller waiting for the decode.
    if (decoding)
        mLetGo.push_back(sound);
    else
        delete sound;
    return Result::kOk;
}

// Runs at each update. Sounds whose decode is over leave the list under the lock; the others wait
// for a later update.
bool AudioSystem::DeleteLetGoSounds()
{
    if (mLetGo.empty())
        return true;
    std::vector<Sound*> done;
    {
        MixerLock lock(mpMixer->GetLock());
        for (auto it = mLetGo.begin(); it != mLetGo.end();) {
            if ((*it)->IsDecoding()) {
                ++it;
                continue;
            }
            done.push_back(*it);
            it = mLetGo.erase(it);
        }
    }
    // Closing their files reads nothing the mixer needs: outside its lock.
    for (Sound* sound : done)
        delete sound;
    return mLetGo.empty();
}

Result AudioSystem::CreateChannelGroup(const char* name, ChannelGroup** group)
{
    if (!group)
        return Result::kErrInvalidParam;
    *group = nullptr;
    if (!mpMixer)
        return Result::kErrNotReady;
    ChannelGroup* made = new ChannelGroup(*this, name, false);
    mGroups.push_back(made);
    *group = made;
    return Result::kOk;
}

// The master group is not in mGroups, so asking to release it answers kErrInvalidParam.
Result AudioSystem::ReleaseChannelGroup(ChannelGroup* group)
{
    auto it = std::find(mGroups.begin(), mGroups.end(), group);
    if (it == mGroups.end())
        return Result::kErrInvalidParam;
    mGroups.erase(it);
    {
        MixerLock lock(mpMixer->GetLock());
        for (uint16_t index : mpMixer->GetSlotsInUse()) {
            ChannelSlot& slot = mpMixer->GetSlot(index);
            // Channels playing in the group go on in the master group, and its child groups move
            // there too. All of it happens under one lock, so the mixer never sees a slot or child
            // pointing at a deleted group.
            if (slot.group == group)
                slot.group = mpMaster.get();
        }
        for (ChannelGroup* child : group->mChildren) {
            child->mpParent = mpMaster.get();
            mpMaster->mChildren.push_back(child);
        }
        if (group->mpParent) {
            auto& siblings = group->mpParent->mChildren;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), group), siblings.end());
        }
    }
    delete group;
    return Result::kOk;
}

Result AudioSystem::GetMasterChannelGroup(ChannelGroup** group)
{
    if (!group)
        return Result::kErrInvalidParam;
    *group = mpMaster.get();
    // Before Init the caller gets null together with kErrNotReady.
    return mpMaster ? Result::kOk : Result::kErrNotReady;
}

// A stream needs a reader of its own for each play, so one is found or opened first; then a slot
// is taken and filled under the lock, and events are logged after it.
Result AudioSystem::PlaySound(int32_t channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (!channel)
        return Result::kErrInvalidParam;
    *channel = Channel();
    if (!mpMixer)
        return Result::kErrNotReady;
    // Looking the sound up by address also turns away null and released sounds.
    if (channelIndex != kChannelFree || mSoundPlaces.count(sound) == 0)
        return Result::kErrInvalidParam;
    uint32_t id = 0;
    bool started = false;
    const char* closedEvent = nullptr;
    std::string closedGroup;
    int32_t reader = 0;
    if (sound->mbStream) {
        bool reopen = false;
        {
            MixerLock lock(mpMixer->GetLock());
            reader = sound->FindFreeReader(*mpMixer);
            // A further reader is opened only when none is free, the data can be opened again and
            // the sound has fewer than kMaxReaders.
            reopen = reader < 0 && sound->mReopen && sound->mReaders.size() < Sound::kMaxReaders;
        }
        if (reopen) {
            // Read outside the lock: the output mixes on meanwhile.
            ChannelBatch::SuspendCurrent();
            std::unique_ptr<SoundDecoder> decoder;
            // The channel's frequency is set from the sound's format, so a second opening with
            // another channel count or rate is refused. The reader then stays below 0, and the
            // play takes over reader 0 below.
            if (sound->mReopen(decoder) == Result::kOk && decoder &&
                decoder->GetFormat().channels == sound->mFormat.channels &&
                decoder->GetFormat().rate == sound->mFormat.rate) {
                MixerLock lock(mpMixer->GetLock());
                if (sound->AddReader(std::move(decoder)))
                    reader = int32_t(sound->mReaders.size() - 1);
            }
        }
    }
    {
        MixerLock lock(mpMixer->GetLock());
        if (sound->mbStream && reader < 0) {
            // No reader to spare (the data cannot be opened again): the oldest play gives way.
            reader = 0;
            // Finds nothing when the channel that used this reader is already gone; there is then
            // nothing to stop.
            if (ChannelSlot* old = mpMixer->Find(sound->mReaders[0]->channel)) {
                if ((closedEvent = old->ClosingEvent()) != nullptr)
                    closedGroup = GroupNameOf(*old);
                mpMixer->Free(*old);
            }
        }
        ChannelSlot* slot = mpMixer->Allocate(&id);
        if (!slot)
            return Result::kErrChannelAlloc;
        slot->sound = sound;
        slot->group = mpMaster.get();
        slot->paused = paused;
        slot->looping = (sound->mMode & kModeLoopNormal) != 0;
        slot->loopCount = sound->mLoopCount;
        mpMixer->SetFrequency(*slot, float(sound->mFormat.rate));
        mpMixer->SetReverbSend(*slot, ChannelReverbProperties());
        if (sound->mbStream) {
            slot->reader = uint32_t(reader);
            // Ties reader and channel both ways: the slot knows which reader feeds it, and the
            // reader which channel to stop when it is taken over.
            sound->mReaders[size_t(reader)]->channel = id;
        }
        // A play that begins paused or virtual is not heard yet, so its "start" line is left for
        // later and startLogged stays false.
        started = !paused && !slot->isVirtual;
        slot->startLogged = started;
    }
    if (closedEvent != nullptr)
        LogChannelEvent(closedEvent, sound->GetName(), closedGroup);
    if (started)
        LogChannelEvent("start", sound->GetName(), mpMaster->GetName());
    *channel = Channel(mSerial, id);
    return Result::kOk;
}

Result AudioSystem::SetReverbProperties(const ReverbProperties& properties)
{
    if (!mpMixer)
        return Result::kErrNotReady;
    MixerLock lock(mpMixer->GetLock());
    mpMixer->GetReverb().SetProperties(properties);
    return Result::kOk;
}

Result AudioSystem::GetReverbProperties(ReverbProperties* properties) const
{
    if (!properties)
        return Result::kErrInvalidParam;
    if (!mpMixer)
        return Result::kErrNotReady;
    MixerLock lock(mpMixer->GetLock());
    *properties = mpMixer->GetReverb().GetProperties();
    return Result::kOk;
}

// Counts virtual channels as well as heard ones, but not those that have ended and still wait for
// their report. Before Init the answer is 0 with kOk.
Result AudioSystem::GetChannelsPlaying(int32_t* channels) const
{
    if (!channels)
        return Result::kErrInvalidParam;
    *channels = 0;
    if (!mpMixer)
        return Result::kOk;
    MixerLock lock(mpMixer->GetLock());
    for (uint16_t index : mpMixer->GetSlotsInUse()) {
        if (!mpMixer->GetSlot(index).ended)
            ++*channels;
    }
    return Result::kOk;
}

bool AudioSystem::HasFreeChannel() const { return mpMixer && mpMixer->HasFreeSlot(); }

bool AudioSystem::MayMakeRoom(int32_t priority, int32_t rank) const
{
    if (!mpMixer)
        return false;
    // Compares strictly: with a least channel of (10, 3), a play of (10, 4) may find room and one
    // of (10, 3) may not. With no least known the answer is true, which leaves the decision to
    // MakeRoom's search.
    return !mbLeastKnown || priority > mLeastPriority || (priority == mLeastPriority && rank > mLeastRank);
}

bool AudioSystem::MakeRoom(int32_t priority, int32_t rank)
{
    if (!mpMixer)
        return false;
    if (mpMixer->HasFreeSlot())
        return true;
    std::string soundName, groupName;
    {
        MixerLock lock(mpMixer->GetLock());
        // Orders by what matters less: lower priority, then lower rank, then virtual before heard,
        // then the higher order number.
        const auto before = [](const ChannelSlot& a, const ChannelSlot& b) {
            if (a.priority != b.priority)
                return a.priority < b.priority;
            if (a.rank != b.rank)
                return a.rank < b.rank;
            if (a.isVirtual != b.isVirtual)
                return a.isVirtual;
            return a.order > b.order;
        };
        ChannelSlot* least = nullptr;
        for (uint16_t index : mpMixer->GetSlotsInUse()) {
            ChannelSlot& slot = mpMixer->GetSlot(index);
            // Ended channels are left for the update, which still has to report them. An equal
            // priority and rank is no reason to give way: a play of (10, 5) passes over a channel
            // of (10, 5) but may take one of (10, 2).
            if (slot.ended || slot.priority > priority || (slot.priority == priority && slot.rank >= rank))
                continue;
            if (!least || before(slot, *least))
                least = &slot;
        }
        if (!least)
            return false;
        // The names are copied before Free, after which the slot no longer stands for this play.
        soundName = least->sound->GetName();
        groupName = GroupNameOf(*least);
        mpMixer->Free(*least);
    }
    LogChannelEvent("stop", soundName, groupName);
    return true;
}

void AudioSystem::LogChannelEvent(const char* kind, const std::string& sound, const std::string& group)
{
    // Callers log just before they call back; both happen unlocked, as outside a batch.
    ChannelBatch::SuspendCurrent();
    // Events that come before an output exists are dropped.
    if (mpOutput)
        mpOutput->OnChannelEvent(mUpdateNumber, kind, sound, group);
}

} // namespace audio
