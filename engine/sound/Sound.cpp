#include "sound/Sound.h"
#include "sound/StreamChannel.h"
#include "sound/OutputPace.h"

#include "sound/SoundData.h"
#include "sound/SoundSystem.h"
#include "sound/TakenChannelLine.h"
#include "sound/WaitingPlays.h"

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "foundation/DebugOutput.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SoundReverbPreset.h"

#include "audio/AudioSystem.h"
#include "audio/ChannelBatch.h"
#include "audio/ChannelGroup.h"
#include "audio/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

Sound::List Sound::sList;

namespace {

using CompletionHook = Method1<Sound, PlaybackController, Ptr<Sound>>;
using PC = PlaybackController;

MetaTypeRegistration sSoundType(MetaTypeGroup::Further, [] { GetMetaClassDescription<Sound>(); });

// The controller's time as its tree gives it: a chore resource's controller follows its chore's
// clock through its synced time and keeps its own time at 0; a controller that runs on its own
// has both the same.
float TimeOf(const PlaybackController& controller) { return controller.mSyncTime; }

const PlaybackController* RootOf(const PlaybackController* controller)
{
    while (controller->mpParent)
        controller = controller->mpParent.Get();
    return controller;
}

AudioTarget TargetOf(const PlaybackController& controller)
{
    if (controller.HasAny(PC::eVoice))
        return kAudioVoice;
    if (controller.HasAny(PC::eMusic))
        return kAudioMusic;
    if (controller.HasAny(PC::eAmbient))
        return kAudioAmbient;
    return kAudioSfx;
}

// The scene's reverb keys as its own agent holds them (parents searched): whether the scene sends
// to the reverb at all, and how much.
bool ReadSceneReverb(Scene& scene, float& scale)
{
    static const Symbol sReverb("Scene Audio Reverb");
    static const Symbol sReverbScale("Scene Audio Reverb Scale");
    SoundReverbPreset preset;
    Ptr<Agent> agent = scene.GetSceneAgent();
    if (PropertySet* props = agent ? agent->GetRuntimeProps() : nullptr) {
        props->GetKeyValue(sReverb, preset);
        props->GetKeyValue(sReverbScale, scale);
    }
    return preset.mPreset != -1;
}

// A millibel level from a scale that game data may set to anything: truncated, never overflowing.
int32_t RoomLevel(float sendScale)
{
    const float level = (1.0f - sendScale) * -10000.0f;
    if (!(level > -1e9f))
        return level > 0.0f ? int32_t(1e9f) : int32_t(-1e9f);
    return level < 1e9f ? int32_t(level) : int32_t(1e9f);
}

// Moves the clock that drives a sound by seconds (forward or back), so that what follows the
// clock (a line's subtitle, its lip sync, its end) keeps with what is heard: the device played
// further than the game's clock counted (frames it cut short), or the clock ran on while the
// channel was held. Only a clock that runs at the device's pace can: its tree passes the time
// down unchanged and nothing scales it.
// The file a sound plays, as its lines name it: the one found for the name the game gave (a
// script's name has its extension replaced while it is looked for), or that name before it is.
String FileNameOf(const Handle<SoundData>& handle)
{
    if (const SoundData* data = handle.GetObject())
        return data->SaidName();
    return handle.GetObjectName();
}

bool MoveClockBy(PlaybackController& controller, float seconds)
{
    PlaybackController* top = &controller;
    while (top->mpParent) {
        if (!top->HasAny(PC::eTimeSynced))
            return false;
        top = top->mpParent.Get();
    }
    if (top->HasAny(PC::eDriven | PC::ePaused) || !top->HasAny(PC::ePlayRequested))
        return false;
    float scale = top->mTimeScale;
    if (!top->HasAny(PC::eRealTime))
        scale *= GameClock::TimeScale();
    if (const Scene* scene = top->mpScene.Get())
        scale *= scene->mTimeScale;
    if (scale != 1.0f)
        return false;
    top->SetTime(std::max(0.0f, top->mTime + seconds));
    return true;
}

void MoveClockUp(PlaybackController& controller, float seconds) { MoveClockBy(controller, seconds); }

// A re-sync request on the controller or on any controller above it (a chore's clock set).
bool IsTimeSetRequested(const PlaybackController& controller)
{
    for (const PlaybackController* c = &controller; c != nullptr; c = c->mpParent.Get()) {
        if (c->HasAny(PC::eTimeSet))
            return true;
    }
    return false;
}

// The sounds that became virtual since the pass last said so: one line a frame however many did
// (a thousand effects played at once would flood the console with one each), naming the first.
String gEmulatedFirst;
int gEmulatedCount = 0;

// The controllers above sounds whose requests the pass has seen: cleared once every sound under
// them has had its look.
std::vector<Ptr<PlaybackController>> gSeenRequests;

audio::Result OnChannelEvent(audio::Channel channel, audio::ChannelCallbackType type, int32_t command1, int32_t)
{
    void* userData = nullptr;
    channel.GetUserData(&userData);
    auto* sound = static_cast<Sound*>(userData);
    if (sound == nullptr)
        return audio::Result::kOk;
    if (type == audio::ChannelCallbackType::kEnd) {
        sound->mbReachedEnd = true;
        if (PlaybackController* controller = sound->mpController.Get()) {
            // The device has played the whole sound, whatever its clock counted meanwhile.
            auto* data = static_cast<SoundData*>(sound->mhData.GetHandleObjectPointer());
            const float behind = data != nullptr ? data->GetLength() - TimeOf(*controller) : 0.0f;
            if (sound->mPitch == 1.0f && !controller->HasAny(PC::eLooping) && behind > Sound::kFollowSeconds)
                MoveClockUp(*controller, behind);
            sound->mEndedAt = TimeOf(*controller);
        }
        sound->Stop();
    } else if (type == audio::ChannelCallbackType::kVirtualVoice && command1 == 1) {
        // Sounds that matter more hold every channel: this one goes on unheard, in time, and is
        // heard again from where it has got to once a channel is free for it.
        if (!sound->mbEmulatedReported) {
            sound->mbEmulatedReported = true;
            if (!sound->mbUnheardToldByOwner && gEmulatedCount++ == 0)
                gEmulatedFirst = FileNameOf(sound->mhData);
        }
    }
    return audio::Result::kOk;
}

} // namespace

Sound::Sound()
{
    sList.PushBack(this);
}

Sound::Sound(const Sound& other)
    : ListNode<Sound, 0>(other), mpController(other.mpController), mhData(other.mhData), mPitch(other.mPitch),
      mTicket(other.mTicket), mStartCount(other.mStartCount), mbReachedEnd(other.mbReachedEnd),
      mEndedAt(other.mEndedAt),
      mpPitchSource(other.mpPitchSource)
{
}

Sound::~Sound()
{
    if (mbWaiting)
        WaitingPlays::Forget(*this);
    Release();
    sList.Remove(this);
    // A sound deleted before its controller completes must not be called back.
    if (PlaybackController* controller = mpController.Get()) {
        const CompletionHook probe(this, &Sound::OnControllerComplete);
        FunctionBase::RemoveFromList(controller->mCompletedCallbacks, probe);
    }
    mpPitchSource = nullptr;
    mhData.Reset();
    DropController();
}

void Sound::DropController()
{
    if (mbOwnedByController && mpController)
        --mpController->mOwnObjectRefs;
    mbOwnedByController = false;
    mpController = nullptr;
}

void Sound::SetSoundData(const Handle<SoundData>& data)
{
    mhData = data;
}

void Sound::SetPitchSource(AnimationValueInterfaceBase* source)
{
    mpPitchSource =
        source != nullptr && source->GetValueClassDescription() == GetMetaClassDescription<float>() ? source : nullptr;
}

void Sound::Play(Ptr<PlaybackController> controller)
{
    DropController();
    mpController = controller;
    if (controller) {
        if (FunctionBase* hook = new CompletionHook(this, &Sound::OnControllerComplete))
            controller->mCompletedCallbacks.PushBack(hook);
    }
    SetupChannel();
}

void Sound::Release()
{
    Stop();
    if (mhData.IsLoaded())
        mhData.Reset();
}

void Sound::OnControllerComplete(const PlaybackController& completed)
{
    Release();
    DropController();
    // Last: deleting the hook ends the call that is running now.
    const CompletionHook probe(this, &Sound::OnControllerComplete);
    FunctionBase::RemoveFromList(const_cast<PlaybackController&>(completed).mCompletedCallbacks, probe);
}

void Sound::StartChannel()
{
    if (HasChannel())
        return;
    SoundData* data = mhData.GetObject();
    if (data == nullptr)
        return;
    data->EnsureOpen();
    if (mTicket >= 0 && data->mLastTicket >= mTicket)
        return;
    PlaybackController* controller = mpController.Get();
    // A line that played to its end is over until its clock goes back before that end, however
    // many channels it took to get there (one per rejoin after a time-scale dip or a fade): a
    // later channel placed at or past the end would replay the line from its start.
    if (controller != nullptr && controller->HasAny(PC::eVoice) && mbReachedEnd && TimeOf(*controller) >= mEndedAt)
        return;
    audio::Sound* librarySound = data->GetLibrarySound();
    audio::AudioSystem* system = GetAudioSystem();
    if (librarySound == nullptr || system == nullptr)
        return;
    // Asked first, so that the users counted are the channels that will stop.
    if (!data->AddUser(mbStreamRefusalReported || OwnerTellsUnheard())) {
        mbStreamRefusalReported = true;
        return;
    }
    if (mTicket == -1)
        mTicket = data->mLastTicket + 1;
    // With every channel taken, a sound that matters more than the one that matters least takes
    // its channel; any other waits (it asks again each frame) and the frame's line says so once.
    if (!system->HasFreeChannel() &&
        !(controller != nullptr && system->MakeRoom(controller->mPriority, RankOf(*controller)))) {
        if (!mbNoChannelReported) {
            if (!OwnerTellsUnheard())
                TakenChannelLine::Note("Sound \"", data->SaidName(), "\" got no channel");
            mbNoChannelReported = true;
        }
        data->mFlags |= SoundData::eBusy;
        data->RemoveUser(controller);
        data->mFlags &= ~SoundData::eBusy;
        return;
    }
    data->mFlags |= SoundData::eBusy;
    audio::Channel channel;
    const audio::Result played = system->PlaySound(audio::kChannelFree, librarySound, true, &channel);
    data->mFlags &= ~SoundData::eBusy;
    if (played != audio::Result::kOk || channel.IsNull()) {
        if (!mbNoChannelReported) {
            if (!OwnerTellsUnheard())
                ConsoleLine(0, nullptr) << "Sound \"" << data->SaidName() << "\" got no channel: "
                                        << audio::ResultText(played);
            mbNoChannelReported = true;
        }
        data->mFlags |= SoundData::eBusy;
        data->RemoveUser(controller);
        data->mFlags &= ~SoundData::eBusy;
        return;
    }
    mChannel = channel;
    // A channel lost again later (taken by a sound that matters more) is said again.
    mbNoChannelReported = false;
    ForgetSentValues();
    ++mStartCount;
    // A channel after the first carries on what the sound was playing: it joins at the clock's time.
    mbPlaceAtTime = mStartCount > 1 || mbGaveWay;
    mbGaveWay = false;
    mbRan = false;
    data->mLastTicket = mTicket;
    mChannel.SetUserData(this);
    mChannel.SetCallback(audio::ChannelCallbackType::kEnd, OnChannelEvent, 0);
    mChannel.SetCallback(audio::ChannelCallbackType::kVirtualVoice, OnChannelEvent, 0);
    SetupChannel();
}

void Sound::SetupChannel()
{
    PlaybackController* controller = mpController.Get();
    if (controller == nullptr || !HasChannel())
        return;
    mbSentLooping = controller->HasAny(PC::eLooping);
    mChannel.SetLoopCount(mbSentLooping ? -1 : 0);
    mSentTarget = TargetOf(*controller);
    mChannel.SetChannelGroup(GetAudioChannelGroup(AudioTarget(mSentTarget)));

    float scale = 1.0f;
    bool reverb = false;
    if (!controller->HasAny(PC::eMusic | PC::eAmbient)) {
        if (Ptr<Scene> scene = controller->GetScene())
            reverb = ReadSceneReverb(*scene, scale);
        else
            reverb = controller->HasAny(PC::eVoice);
    }
    audio::ChannelReverbProperties send;
    send.room = RoomLevel(reverb ? scale : 0.0f);
    send.flags = 0xF;
    mChannel.SetReverbProperties(send);
}

void Sound::Stop()
{
    if (!HasChannel())
        return;
    bool playing = false;
    mChannel.IsPlaying(&playing);
    mChannel.SetCallback(audio::ChannelCallbackType::kEnd, nullptr, 0);

    PlaybackController* controller = mpController.Get();
    auto* data = static_cast<SoundData*>(mhData.GetHandleObjectPointer());
    // A clock that ran to the end of a line or of a sound that does not loop lets the device
    // play what it has not yet played of it: the device's pace is not the machine's clock.
    // Nothing plays out on an output that plays nothing: it would be heard over what follows once
    // the output is back.
    const bool playOut = playing && !mbCutting && OutputPace::IsHeard() && controller != nullptr &&
                         (controller->HasAny(PC::eVoice) || !controller->HasAny(PC::eLooping)) &&
                         !RootOf(controller)->HasAny(PC::eTimeSet) && data != nullptr &&
                         data->GetLength() - kPlayOutSeconds < TimeOf(*controller);
    if (playOut) {
        // The channel plays on without the sound, which may be gone before it ends.
        mChannel.SetCallback(audio::ChannelCallbackType::kVirtualVoice, nullptr, 0);
        mChannel.SetUserData(nullptr);
    } else {
        mChannel.Stop();
    }
    ForgetSentValues();
    mbLeadKnown = false;
    mbSteadyKnown = false;
    mbHeld = false;
    if (data != nullptr) {
        if (data->mLastTicket == mTicket)
            data->mLastTicket = -1;
        if (playOut)
            data->mFlags |= SoundData::eBusy;
        data->RemoveUser(controller);
        if (playOut)
            data->mFlags &= ~SoundData::eBusy;
    }
    mChannel = audio::Channel();
}

void Sound::Cut()
{
    mbCutting = true;
    Stop();
    mbCutting = false;
    mbGaveWay = false;
    if (const PlaybackController* controller = mpController.Get()) {
        // Over as a line heard to its end is: a later frame does not start it again.
        mbReachedEnd = true;
        mEndedAt = TimeOf(*controller);
    }
}

void Sound::Update()
{
    PlaybackController* controller = mpController.Get();
    if (controller == nullptr || mhData.IsEmpty())
        return;
    // A script's play that found every channel taken waits for the audio frame's decision.
    if (mbWaiting)
        return;
    if (!HasChannel()) {
        // Every channel is taken by sounds that matter as much: nothing can start, so the data is
        // not opened again for nothing.
        audio::AudioSystem* system = GetAudioSystem();
        if (system != nullptr && !system->HasFreeChannel() &&
            !system->MayMakeRoom(controller->mPriority, RankOf(*controller))) {
            // Said of a sound that wants a channel: one not yet started or one that gave way,
            // not one that played to its end.
            if (!mbNoChannelReported && controller->IsWanted() && (mStartCount == 0 || mbGaveWay) && !mbReachedEnd) {
                if (!OwnerTellsUnheard())
                    TakenChannelLine::Note("Sound \"", FileNameOf(mhData), "\" got no channel");
                mbNoChannelReported = true;
            }
            return;
        }
    }
    // Loading and opening read files: the output must not wait on the pass's lock meanwhile.
    if (!mhData.IsLoaded())
        audio::ChannelBatch::SuspendCurrent();
    SoundData* data = mhData.GetObject();
    if (data == nullptr)
        return;
    const bool voice = controller->HasAny(PC::eVoice);
    const PlaybackController* root = RootOf(controller);
    // Opened here as before; the length itself is asked for only by the checks that need it,
    // which a playing channel that keeps its time seldom reaches.
    data->EnsureOpen();
    float length = 0.0f;
    bool lengthKnown = false;
    const auto lengthOf = [&] {
        if (!lengthKnown) {
            length = data->GetLength();
            lengthKnown = true;
        }
        return length;
    };

    float volume = controller->mEffectiveContribution;
    if (voice) {
        if (volume > kSilent)
            volume = 1.0f;
        else if (HasChannel() && !root->HasAny(PC::eTimeSet) && TimeOf(*controller) > lengthOf() - kResyncSeconds)
            return;  // a line faded out near its end plays to its end
    }

    if (HasChannel()) {
        // A channel that lapsed without its end reaching this sound (a later play of its stream
        // took it over) holds no user of the data any more.
        bool playing = false;
        if (mChannel.IsPlaying(&playing) == audio::Result::kErrInvalidHandle) {
            Stop();
            mbGaveWay = true;
        }
    }
    const bool looping = controller->HasAny(PC::eLooping);
    if (!controller->IsWanted()) {
        // A stopped clock holds no channel, so that a sound stopped and forgotten keeps none and
        // its stream is free for another play; played again, it goes on from its clock's time.
        if (HasChannel()) {
            const bool playsOut = !looping && TimeOf(*controller) > lengthOf() - kPlayOutSeconds;
            Stop();
            mbGaveWay = !playsOut;
        }
        return;
    }

    float timeScale = GameClock::TimeScale();
    if (const Scene* scene = root->mpScene.Get())
        timeScale *= scene->mTimeScale;
    if ((!controller->HasAny(PC::eRealTime) && timeScale < 0.9f) || volume < 0.01f)
        volume = 0.0f;

    const AudioTarget target = TargetOf(*controller);
    float groupVolume = 1.0f;
    if (audio::ChannelGroup* group = GetAudioChannelGroup(target)) {
        if (group->GetVolume(&groupVolume) != audio::Result::kOk)
            groupVolume = 1.0f;
    }
    if (volume == 0.0f || groupVolume == 0.0f) {
        Stop();
        return;
    }

    if (!HasChannel()) {
        const float full = lengthOf();
        const float fraction = full >= 1.0f ? 0.95f : std::max(0.02f, full * 0.25f * 0.95f);
        // A one-shot that played to its end starts again only once its clock has gone back (a
        // chore rewound or come round again). A sound card plays on in real time while the game's
        // clock lags after slow frames: the end comes early on the clock, still inside the start
        // window, and a start there replayed the sound's beginning until the clock caught up.
        const bool again = !mbReachedEnd || TimeOf(*controller) < mEndedAt;
        // A clock set this frame (a script's seek) is heard from there, up to the sound's last moment;
        // the window above is for a clock first seen far along.
        const bool asked = IsTimeSetRequested(*controller) && TimeOf(*controller) < full;
        const bool starts = looping || voice || mbGaveWay ||
                            (again && (asked || TimeOf(*controller) < std::max(full * fraction, 2.0f * GetAudioFrameTime())));
        if (starts) {
            audio::ChannelBatch::SuspendCurrent();
            StartChannel();
            if (asked && HasChannel())
                mbPlaceAtTime = true;
        }
    }
    if (!HasChannel())
        return;

    // A script's play has its channel at once, before the script says what it is: music, ambient
    // or a voice set afterwards moves the playing channel into that group, with that group's reverb.
    if (TargetOf(*controller) != mSentTarget)
        SetupChannel();

    // A controller made to loop (or to stop looping) after its channel started: the channel wraps
    // at its end itself, not by ending and starting again a frame later, which left a hole.
    if (looping != mbSentLooping && mChannel.SetLoopCount(looping ? -1 : 0) == audio::Result::kOk)
        mbSentLooping = looping;

    float previous = mSentVolume;
    if (!mbSentVolume) {
        previous = 0.0f;
        mChannel.GetVolume(&previous);
    }
    // A value the channel refused is asked for again next frame, as the channel kept its own.
    mbSentVolume = volume == previous || mChannel.SetVolume(volume) == audio::Result::kOk;
    mSentVolume = volume;

    const int32_t rank = RankOf(*controller);
    if (!mbSentPriority || controller->mPriority != mSentPriority || rank != mSentRank) {
        mbSentPriority = mChannel.SetPriority(controller->mPriority, rank) == audio::Result::kOk;
        mSentPriority = controller->mPriority;
        mSentRank = rank;
    }

    if (volume > kSilent && mPitch == 1.0f)
        FollowClock(*controller, previous, lengthOf());
    mbPlaceAtTime = false;
    NoteRequestSeen(*controller);

    float frequency = 0.0f;
    if (audio::Sound* librarySound = data->GetLibrarySound())
        librarySound->GetDefaults(&frequency, nullptr, nullptr, nullptr);
    if (mpPitchSource != nullptr) {
        const ComputedValue value = mpPitchSource->ComputeValue(TimeOf(*controller), 1.0f);
        if (value.mpValue != nullptr) {
            const float pitch = *static_cast<const float*>(value.mpValue);
            mPitch = value.mContribution > 0.999999f ? pitch : mPitch + value.mContribution * (pitch - mPitch);
        }
    }
    const float sentFrequency = mPitch * frequency;
    if (!mbSentFrequency || sentFrequency != mSentFrequency) {
        mbSentFrequency = mChannel.SetFrequency(sentFrequency) == audio::Result::kOk;
        mSentFrequency = sentFrequency;
    }

    // An inactive game window holds every channel: one let run while the game is muted would be
    // heard from later on than where it was left.
    const bool runs =
        controller->IsWanted() && !root->HasAny(PC::ePaused) && volume >= kSilent && !AreAllSoundsPaused();
    mChannel.SetPaused(!runs);
    mbRan = runs;
}

void Sound::FollowClock(PlaybackController& controller, float previous, float length)
{
    float time = TimeOf(controller);
    if (!(time >= 0.0f && time < 4.0e6f))
        return;
    const auto moveTo = [this](float seconds) { mChannel.SetPosition(uint32_t(seconds * 1000.0f), audio::TimeUnit::kMs); };
    const bool looping = controller.HasAny(PC::eLooping) && length > 0.0f;
    // How far the channel is ahead of its clock. A loop's channel and clock each come round at
    // its length, so a loop's lead is taken forward round it: it is never read as lagging.
    const auto leadOf = [&](float position, float clock) {
        float lead = position - clock;
        if (looping) {
            // Both lie within the loop, so one turn at most brings the lead there.
            if (lead < 0.0f)
                lead += length;
            if (!(lead >= 0.0f && lead < length))
                lead = std::fmod(std::fmod(lead, length) + length, length);
        }
        return lead;
    };
    if (mbPlaceAtTime) {
        const bool placed = time > 0.0f && (time < length || looping);
        if (placed)
            moveTo(time);
        mLastLead = 0.0f;
        mbLeadKnown = true;
        mbSteadyKnown = false;
        // A channel that starts while the window has no focus waits for it like the others.
        mbHeld = AreAllSoundsPaused();
        mHeldTime = time;
        mHeldPosition = placed ? time : 0.0f;
        return;
    }
    // Nothing runs while the window has no focus: the first frame back sets things right.
    if (AreAllSoundsPaused())
        return;
    float position = GetPosition();
    if (mbHeld) {
        // The window let go of the focus and every channel held its place while the clock may
        // have counted on (the frame that ends the pause is counted like any other): the channel
        // resumes where it stopped and the clock goes back by what it counted meanwhile.
        mbHeld = false;
        float counted = time - mHeldTime;
        const float played = position - mHeldPosition;
        if (looping) {
            counted = std::fmod(counted, length);
            if (counted < 0.0f)
                counted += length;
        }
        const float drift = counted - played;
        if (drift > kHeldSlackSeconds && drift < length && MoveClockBy(controller, -drift))
            time = TimeOf(controller);
        mLastLead = leadOf(position, time);
        mbLeadKnown = true;
        return;
    }
    const float lead = leadOf(position, time);
    const bool requested = IsTimeSetRequested(controller);
    // What is heard goes to the clock's time, and keeps to it from there.
    const auto goTo = [&](float seconds) {
        moveTo(seconds);
        mLastLead = mSteadyLead = 0.0f;
        mbLeadKnown = mbSteadyKnown = true;
    };
    if (requested && mbLeadKnown) {
        // Asked to find its place again: the clock was set (a seek, of whatever size) when it moved
        // away from the channel since the last frame; what is heard goes there, faded by the mix.
        float jump = lead - mLastLead;
        if (looping) {
            if (jump > 0.5f * length)
                jump -= length;
            else if (jump < -0.5f * length)
                jump += length;
        }
        if (std::fabs(jump) > kSeekSeconds && previous >= kSilent) {
            goTo(time);
            return;
        }
    } else if (requested && std::fabs(lead) > kResyncSeconds && previous >= kSilent) {
        goTo(time);
        return;
    }
    if (!mbSteadyKnown && mbRan) {
        // The first frame both have run: a channel that started behind its clock (the frame that
        // played it had already counted time) keeps that much behind; one ahead is followed below.
        mSteadyLead = std::min(lead, 0.0f);
        mbSteadyKnown = true;
    }
    // A channel that fell behind where it keeps to its clock, while both ran, was played slower
    // than the machine's clock ran (a sound card's own pace, a mix held up on a busy machine): its
    // clock goes back to it, as it goes up to a channel ahead, so nothing of the sound is skipped
    // and what follows the clock stays with what is heard. Each sound under one clock measures
    // from its own place, so two of them never pull the clock to and fro.
    const float behind = mbSteadyKnown ? mSteadyLead - lead : 0.0f;
    // An output that plays nothing holds no clock back: the channel waits for it, the clock does not.
    if (!requested && mbRan && !looping && behind > kFollowSeconds && OutputPace::IsHeard() &&
        MoveClockBy(controller, -behind)) {
        mLastLead = leadOf(position, TimeOf(controller));
        mbLeadKnown = true;
        return;
    }
    // A channel behind a clock that cannot follow it catches up with the clock, unless it is a
    // voice or runs on raw time. A channel ahead is where the device has played it to, and a
    // loop's always counts as ahead: neither is moved back by a stall; their clock moves up to
    // them instead.
    if (!requested && !looping && !controller.HasAny(PC::eVoice | PC::eRealTime) && previous >= kSilent &&
        lead < -kResyncSeconds) {
        goTo(time);
        return;
    }
    const float ahead = lead - (mbSteadyKnown ? mSteadyLead : 0.0f);
    float kept = lead;
    if (!requested && mbRan && ahead > kFollowSeconds && (!looping || lead < length - kFollowSeconds)) {
        if (MoveClockBy(controller, ahead))
            kept = leadOf(position, TimeOf(controller));
    }
    mLastLead = kept;
    mbLeadKnown = true;
}

float Sound::GetPosition() const
{
    uint32_t milliseconds = 0;
    if (!HasChannel() || mChannel.GetPosition(&milliseconds, audio::TimeUnit::kMs) != audio::Result::kOk)
        return 0.0f;
    return float(milliseconds) / 1000.0f;
}

void Sound::SetPaused(bool paused)
{
    if (HasChannel())
        mChannel.SetPaused(paused);
}

void Sound::NoteRequestSeen(PlaybackController& controller)
{
    for (PlaybackController* c = &controller; c != nullptr; c = c->mpParent.Get()) {
        if (c->HasAny(PC::eTimeSet))
            gSeenRequests.emplace_back(c);
    }
}

void Sound::UpdateAllSounds()
{
    {
        // One take of the mixer's lock for the channel calls of the whole pass.
        audio::ChannelBatch batch(GetAudioSystem());
        List::Walk walk(sList);
        while (Sound* sound = walk.Next())
            sound->Update();
    }
    // A request on a chore's clock served every sound below it: it is used up with the pass.
    for (Ptr<PlaybackController>& controller : gSeenRequests)
        controller->mFlags.Clear(PC::eTimeSet);
    gSeenRequests.clear();
    if (gEmulatedCount > 0) {
        String line("A sound has become emulated! \"");
        line += gEmulatedFirst;
        line += "\" goes on unheard: sounds that matter more hold every channel";
        if (gEmulatedCount > 1)
            line += (" (and " + std::to_string(gEmulatedCount - 1) + " more)").c_str();
        line += "\n";
        gEmulatedCount = 0;
        gEmulatedFirst = String();
        DebugOutputString(line.c_str());
    }
}

void Sound::PauseAllSounds(bool paused)
{
    SetAllSoundsPaused(paused);
    StreamChannel::ApplyAllSoundsPaused();
    for (Sound* sound = sList.GetHead(); sound != nullptr; sound = List::Next(sound)) {
        if (paused && !sound->mbHeld && sound->HasChannel() && sound->mpController) {
            // Where the channel and its clock stood when the focus went: the resume compares.
            sound->mbHeld = true;
            sound->mHeldTime = TimeOf(*sound->mpController);
            sound->mHeldPosition = sound->GetPosition();
        }
        sound->SetPaused(paused);
    }
}

int32_t Sound::RankOf(const PlaybackController& controller)
{
    return controller.HasAny(PC::eVoice) ? kVoiceRank : controller.HasAny(PC::eMusic) ? kMusicRank : 0;
}

bool Sound::IsHeardOut() const
{
    if (!HasChannel())
        return mbReachedEnd;
    bool playing = true;
    return mChannel.IsPlaying(&playing) == audio::Result::kOk && !playing;
}

Sound::Unheard Sound::WhyUnheard() const
{
    if (!HasChannel())
        return mStartCount == 0 && !mbReachedEnd && (mbNoChannelReported || mbStreamRefusalReported) ? Unheard::kNoChannel
                                                                                                : Unheard::kHeard;
    if (IsHeardOut())
        return Unheard::kHeard;
    if (bool isVirtual = false; mChannel.IsVirtual(&isVirtual) == audio::Result::kOk && isVirtual)
        return Unheard::kOutranked;
    return OutputPace::IsHeard() ? Unheard::kHeard : Unheard::kOutputSilent;
}

const char* Sound::UnheardText(Unheard why)
{
    switch (why) {
    case Unheard::kNoChannel:
        return "no channel is free for it";
    case Unheard::kOutranked:
        return "sounds that matter more hold every channel";
    case Unheard::kOutputSilent:
        return "the sound output plays nothing";
    case Unheard::kHeard:
        break;
    }
    return nullptr;
}

bool Sound::WalkUnder(const PlaybackController& controller, void* context, bool (*call)(void*, Sound&))
{
    MetaClassDescription* soundType = GetMetaClassDescription<Sound>();
    for (const ObjOwner::ObjData* entry = controller.GetObjDataList().GetHead(); entry != nullptr;
         entry = ObjOwner::ObjDataList::Next(entry)) {
        if (entry->mpClassDescription == soundType && entry->mpObject != nullptr &&
            !call(context, *static_cast<Sound*>(entry->mpObject)))
            return false;
    }
    return true;
}

void Sound::DropAllUnder(PlaybackController& controller)
{
    MetaClassDescription* soundType = GetMetaClassDescription<Sound>();
    for (;;) {
        ObjOwner::ObjData* held = nullptr;
        for (ObjOwner::ObjData* entry = controller.GetObjDataList().GetHead(); entry != nullptr && held == nullptr;
             entry = ObjOwner::ObjDataList::Next(entry)) {
            if (entry->mpClassDescription == soundType)
                held = entry;
        }
        if (held == nullptr || !controller.RemoveObjData(held->mName, soundType))
            return;
    }
}

Symbol Sound::AnonymousName(const void* object)
{
    char name[16];
    std::snprintf(name, sizeof name, "anon%08X", unsigned(uint32_t(reinterpret_cast<uintptr_t>(object))));
    return Symbol(name);
}

Sound* Sound::PlayUnder(const Handle<SoundData>& data, PlaybackController* controller, bool anonymous,
                        AnimationValueInterfaceBase* pitchSource)
{
    if (controller == nullptr)
        return nullptr;
    auto* sound = static_cast<Sound*>(GetMetaClassDescription<Sound>()->New());
    if (sound == nullptr)
        return nullptr;
    sound->SetSoundData(data);
    sound->SetPitchSource(pitchSource);
    sound->Play(controller);
    controller->AddObjData(sound, anonymous ? AnonymousName(sound) : Symbol());
    sound->mbOwnedByController = true;
    ++controller->mOwnObjectRefs;
    return sound;
}
