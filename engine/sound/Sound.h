#pragma once
// One playing instance of a SoundData, driven by a PlaybackController. The controller is the
// clock: once a frame Update starts, levels, positions, pitches and pauses the audio layer's
// channel from the controller's time, contribution, flags and scene; the sound never drives the
// controller. Sounds live in the object list of their controller, which deletes them, and keep
// their controller alive until it completes; a stopped controller that nothing else holds is
// completed by the controllers' frame.
//
// Every sound joins the live list when constructed and leaves it when destroyed; a copy is not
// linked and plays nothing of its source's. Main thread only: the channel callbacks run inside
// the audio layer's update, which the audio frame calls.
//
// Not the audio layer's audio::Sound (platform/audio/Sound.h): that is the decoded sample or
// stream a channel plays.

#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include "audio/Channel.h"

#include <cstdint>
#include <type_traits>

class AnimationValueInterfaceBase;
class PlaybackController;
class SoundData;

class Sound : public ListNode<Sound, 0> {
public:
    using List = LinkedList<Sound, 0>;

    // Below this a level counts as silence.
    static constexpr float kSilent = 1e-7f;
    // A channel more than this far from its controller's time is moved to it.
    static constexpr float kResyncSeconds = 0.65f;
    // The end of a voice line that plays out once its controller lets go of it.
    static constexpr float kPlayOutSeconds = 0.05f;
    // A clock this far behind what its running channel has played is moved up to it: the sound
    // card plays on through frames the game's clock counts short (a stall, a slow frame). A clock
    // this far ahead of where its channel keeps to it is moved back: the sound card (or the mix,
    // on a busy machine) played slower than the machine's clock ran.
    static constexpr float kFollowSeconds = 0.1f;
    // A clock set further than this from where the last frame left it against its channel is a
    // seek, and the channel goes with it; closer, it is the frames' own unevenness.
    static constexpr float kSeekSeconds = 0.02f;
    // Less than this counted by a clock while its channel was held is left as it is.
    static constexpr float kHeldSlackSeconds = 0.005f;

    Sound();
    // Takes the source's controller, data, pitch and play state, but neither its channel nor its
    // live-list links.
    Sound(const Sound& other);
    Sound& operator=(const Sound&) = delete;
    ~Sound();

    // Moves the data lock from the old data to the new.
    void SetSoundData(const Handle<SoundData>& data);
    // Binds the controller (its completion releases the sound) and sets the channel up when there is one.
    void Play(Ptr<PlaybackController> controller);
    // Stops, then lets go of the data once it is resident.
    void Release();
    // The controller's completion: release, drop the controller, take the callback off its list.
    void OnControllerComplete(const PlaybackController& controller);
    void Stop();
    // The line this sound speaks was skipped: what is heard stops now, with nothing played out,
    // and it starts again only once its clock goes back before where it was cut.
    void Cut();
    void StartChannel();
    void SetupChannel();
    void Update();
    // Seconds; 0 without a channel.
    float GetPosition() const;
    void SetPaused(bool paused);

    // The pitch source (a float value; any other kind is ignored), evaluated at the controller's time.
    void SetPitchSource(AnimationValueInterfaceBase* source);

    // The audio frame's pass over the live list, head to tail.
    static void UpdateAllSounds();
    // The game window's activation: every channel paused or resumed.
    static void PauseAllSounds(bool paused);
    static const List& GetList() { return sList; }

    // A new sound on the data, played under the controller and left in its object list (which
    // owns it from then on) under the empty name, or anonymously. Null when it cannot be made.
    static Sound* PlayUnder(const Handle<SoundData>& data, PlaybackController* controller, bool anonymous,
                            AnimationValueInterfaceBase* pitchSource = nullptr);
    // "anon%08X" from the sound's address: the name of objects attached to a controller anonymously.
    static Symbol AnonymousName(const void* object);
    // Who keeps a channel when every one is taken, after the controller's priority: voices, then
    // music, then the rest (0).
    static constexpr int32_t kVoiceRank = 2;
    static constexpr int32_t kMusicRank = 1;
    static int32_t RankOf(const PlaybackController& controller);
    // Calls fn(sound) for each sound the controller holds, in the order it holds them, until fn
    // returns false; false when one did. fn must not take sounds off the controller.
    template <class Fn>
    static bool ForEachUnder(const PlaybackController& controller, Fn&& fn)
    {
        return WalkUnder(controller, &fn, [](void* f, Sound& sound) -> bool {
            return (*static_cast<std::remove_reference_t<Fn>*>(f))(sound);
        });
    }
    // Takes every sound off the controller, which deletes them.
    static void DropAllUnder(PlaybackController& controller);

    Ptr<PlaybackController> mpController;
    HandleLock<SoundData> mhData;
    audio::Channel mChannel;
    float mPitch = 1.0f;
    int32_t mTicket = -1;
    int32_t mStartCount = 0;
    bool mbReachedEnd = false;
    // The controller's time when the channel last reached its end.
    float mEndedAt = 0.0f;
    // A failed channel start, a refused stream and a channel made virtual are each reported once
    // per sound, not every frame.
    bool mbNoChannelReported = false;
    bool mbStreamRefusalReported = false;
    bool mbEmulatedReported = false;
    // Whoever plays it says in a line of its own why it goes unheard (a dialog's line names its
    // voice, the line and why): the sound's lines leave that to it. Its owner tells of a channel
    // refused before the first start and of any channel gone virtual.
    bool mbUnheardToldByOwner = false;
    bool OwnerTellsUnheard() const { return mbUnheardToldByOwner && mStartCount == 0; }
    // Its last sample has been mixed: told by its channel's end, or by a channel whose mix ran out
    // in this update's audio frame before that frame reports it in the next.
    bool IsHeardOut() const;
    // Why a sound that should be heard now goes unheard, once its audio frame has had its go at
    // it; kHeard when it is heard, or has ended.
    enum class Unheard { kHeard, kNoChannel, kOutranked, kOutputSilent };
    Unheard WhyUnheard() const;
    static const char* UnheardText(Unheard why);
    // Played by a script while every channel was taken: the audio frame decides (WaitingPlays).
    bool mbWaiting = false;
    AnimationValueInterfaceBase* mpPitchSource = nullptr;

private:
    static bool WalkUnder(const PlaybackController& controller, void* context, bool (*call)(void*, Sound&));
    // Lets go of the controller, and of its count of references from its own objects.
    void DropController();
    // The pass clears the re-sync requests the sound saw on its controller and above it.
    static void NoteRequestSeen(PlaybackController& controller);

    bool HasChannel() const { return !mChannel.IsNull(); }
    // A new channel, or none: nothing it holds has been sent by this sound yet.
    void ForgetSentValues() { mbSentVolume = mbSentFrequency = mbSentPriority = false; }
    // Where the channel stands against the clock once its level is set: placed at the clock's
    // time (a channel that continues), moved on a request or when behind, and the clock moved up
    // to what the channel played.
    void FollowClock(PlaybackController& controller, float previousVolume, float length);

    // The volume and pitch this sound last gave its channel. Only the sound changes them, so an
    // unchanged value needs neither asking for nor sending again every frame.
    float mSentVolume = 0.0f;
    float mSentFrequency = 0.0f;
    bool mbSentVolume = false;
    bool mbSentFrequency = false;
    int32_t mSentPriority = 0;
    bool mbSentLooping = false;  // the loop count the channel was last given: forever, or once
    int32_t mSentTarget = -1;    // the group (an AudioTarget) the channel was last put in
    int32_t mSentRank = 0;
    bool mbSentPriority = false;
    // The channel was let go while the sound was still wanted (its clock stopped, or another
    // play took its stream): a later channel continues from the clock's time, wherever that is.
    bool mbGaveWay = false;
    // The new channel is to start where the clock stands rather than at the beginning.
    bool mbPlaceAtTime = false;
    // The channel ran (unpaused) since the last update, so its position moved as the device played.
    bool mbRan = false;
    // The controller owns this sound (PlayUnder), so its reference is one of the controller's own.
    bool mbOwnedByController = false;
    // Inside Cut: the channel stops, whatever is left of it.
    bool mbCutting = false;
    // The channel's lead over its clock at the last frame (see FollowClock), when known.
    float mLastLead = 0.0f;
    bool mbLeadKnown = false;
    // The lead the channel kept over its clock once both ran (or since the last move of either):
    // a channel that falls further behind than that was played slower by the device than the
    // machine's clock counted.
    float mSteadyLead = 0.0f;
    bool mbSteadyKnown = false;
    // The game window lost the focus while the channel played: the clock's time and the channel's
    // position then, which the first frame back compares.
    bool mbHeld = false;
    float mHeldTime = 0.0f;
    float mHeldPosition = 0.0f;

    static List sList;
};

template <>
struct MetaType<Sound> {
    static const char* TypeInfoName() { return "class Sound"; }
};
