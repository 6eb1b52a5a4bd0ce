#pragma once
// The clock of everything that plays: a chore and each of its resources, an animation, a sound, a
// line. Owners take one with new (storage comes from the controller pool), hold it through
// Ptr<PlaybackController>, set its name, length and priority, hook callbacks and play it. Once a
// frame UpdateAll moves every clock by the frame time times its own and its scene's time scale,
// runs fades, wraps or ends, and deletes the controllers nobody references any more; a count
// reaching 0 never deletes at once.
//
// Controllers form trees (a chore's clock and one child per resource): a child may take its time
// from its parent, its effective contribution is its own times its parent's, and the whole tree
// is active while its root's play is requested. Four callback lists tell owners of the end of
// the clock, of completion, of play being requested or withdrawn and of the end of a fade; a
// callback may take itself off its list while it runs.
//
// Main thread only.

#include "foundation/DArray.h"
#include "foundation/Flags.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "foundation/WeakPtr.h"
#include "scene/ObjOwner.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class FunctionBase;
class HandleObjectInfo;
struct AnimationMixerValueInfo;
class PlaybackController;
class Scene;
class ScriptObject;
template <class T, class Less>
class Set;

// Ptr<PlaybackController> counts in mRefCount; reaching 0 leaves the deleting to UpdateAll.
void PtrModifyRefCount(PlaybackController* controller, int delta);

class PlaybackController : public ObjOwner, public ListNode<PlaybackController, 0>, public ListNode<PlaybackController, 1> {
public:
    // Bits of mFlags.
    enum : int32_t {
        eNoPose = 0x1,
        eDriven = 0x2,  // the time comes from the parent or the owner; never advanced
        eStarted = 0x4,  // the next update with positive time only clears it
        eReachedEnd = 0x8,
        ePlayRequested = 0x10,
        ePaused = 0x20,
        eLooping = 0x40,
        eTimeSynced = 0x100,
        eFadingIn = 0x400,
        eFadingOut = 0x800,
        eFadeRunning = 0x1000,
        eScriptBound = 0x2000,
        eDone = 0x4000,
        eVoice = 0x8000,
        eRealTime = 0x20000,
        eMusic = 0x40000,
        eEndPause = 0x80000,
        eDrift = 0x100000,
        eAmbient = 0x200000,
        eTimeSet = 0x400000,
        eContributionForcedZero = 0x800000,
        eGenerated = 0x1000000,
        ePauseWhenFadeDone = 0x2000000,
        eActive = 0x4000000,
        eScriptTableWeak = 0x8000000,  // its script table is held weakly (LetGoIfUnheld)
        // A child whose own play was withdrawn (stopped, completed, killed) while its tree plays
        // on: still active through its root, but ended for whoever asks. Played again, it plays.
        eWithdrawn = 0x10000000,
    };
    // mFadeMode values.
    enum : int32_t { eFadeLinear = 0, eFadeEased = 1 };

    using List = LinkedList<PlaybackController, 0>;
    using CallbackList = LinkedList<FunctionBase, 0>;
    // Through the entries' second links; their first belong to the mixer.
    using MixerEntryList = LinkedList<AnimationMixerValueInfo, 1>;
    using ChildSet = Set<Ptr<PlaybackController>, std::less<Ptr<PlaybackController>>>;

    // Storage from the controller pool; null when the pool cannot grow, and new then yields null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block);

    // Joins the tail of the global list.
    PlaybackController();
    virtual ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    // ---- Lifetime and the frame ----
    // Also completes, so that they let go of it, a stopped controller that only its own objects
    // hold (mOwnObjectRefs) and that no script value can reach: its script table, if any, is held
    // weakly from then on, and a collection that finds it unreachable decides.
    static void UpdateAll(float frameTime, float realFrameTime);
    // Deletes every controller whose count is 0, and those that then reach 0. Only the controllers
    // whose count reached 0 are looked at, so a purge costs what it deletes, not what lives: an
    // agent's module purges as it goes, and thousands of agents go at a shutdown.
    static void PurgeUnreferenced();
    // The count reached 0: the controller waits for the next purge or frame.
    static void NoteUnreferenced(PlaybackController* controller);
    // Every controller's end callbacks and completion, then the purge.
    static void KillAll();
    // Every live controller, in creation order.
    static const List& GetList() { return sList; }
    // The scene's time scale changed: every controller of that scene is told that its time may
    // have jumped (eTimeSet), so the sounds under it find their place again.
    static void MarkSceneControllers(Scene& scene);

    // ---- Clock ----
    void SetName(Symbol name) { mName = name; }
    void SetLength(float seconds) { mLength = seconds; }
    void SetTime(float seconds);
    void SetTimePercent(float fraction) { SetTime(mLength * fraction); }
    // Binds the scene to the root of the tree.
    void SetScene(Ptr<Scene> scene);
    Ptr<Scene> GetScene() const;
    // mTimeScale times the time scale of the scene bound to this very controller.
    float GetScaledTimeScale() const;

    // ---- Play state ----
    void Play();
    void Pause();
    void Stop();
    void Complete();
    void CallEndCallbacks()
    {
        ++mEnds;
        RunCallbacks(mEndCallbacks);
    }
    // The end callbacks, then completion: what killing a controller means.
    void Kill()
    {
        CallEndCallbacks();
        Complete();
    }

    // ---- Fades ----
    void FadeTo(float seconds, float from, float to, bool pauseWhenDone, int32_t mode);
    void FadeIn(float seconds, int32_t mode);
    void FadeOut(float seconds, int32_t mode);
    // contribution -1 stands for out's effective contribution (1 without out). in is not started.
    static void CrossFade(PlaybackController* out, PlaybackController* in, float seconds, float contribution,
                          int32_t mode);

    // ---- Tree and time ----
    Ptr<PlaybackController> GetParent() const { return mpParent; }
    Ptr<PlaybackController> GetTopController();
    void SetParent(Ptr<PlaybackController> parent);
    void OnParentCompleted(PlaybackController* parent);
    void SyncTimeToParent();
    void SetSyncTime(float t)
    {
        if (t == mSyncTime)
            return;
        mSyncTime = t;
        if (mpFirstChild)
            PushSyncTime(t);
    }
    void GetChildren(ChildSet& children) const;

    // ---- Contributions and activity ----
    void SetContribution(float contribution);
    void SetEffectiveContribution(float contribution, bool tellMixers);
    void SetContributionForcedZero(bool forced);
    void SetMixerContribution(float contribution);
    void SetActive(bool active);
    void SetActiveIfChanged(bool active)
    {
        if (active != IsActive())
            SetActive(active);
    }
    void SetActiveState(bool active, bool force);
    void SetPriority(int32_t priority);

    // ---- Mixer entries (kept by the mixers; the controller only tells them of changes) ----
    void AddMixerEntry(AnimationMixerValueInfo* entry);
    void RemoveMixerEntry(AnimationMixerValueInfo* entry);

    // ---- Resource locks ----
    // One more lock on the entry, held until UnlockObjects or the destructor.
    void LockObject(HandleObjectInfo* entry);
    void UnlockObjects();

    bool HasAny(int32_t bits) const { return (mFlags.mFlags & bits) != 0; }
    bool IsActive() const { return HasAny(eActive); }
    // What a script is told: playing while active or just started, and ended from the moment a
    // stop, a completion or a kill returns, not from the next frame; paused only while it plays
    // and its root is paused.
    bool AnswersPlaying() const { return HasAny(eActive | eStarted) && !HasAny(eWithdrawn); }
    // Active, and its own play not withdrawn: what a sound under it is heard while.
    bool IsWanted() const { return IsActive() && !HasAny(eWithdrawn); }
    bool AnswersPaused() const { return AnswersPlaying() && GetRoot()->HasAny(ePaused); }
    // Paused at the end of its clock by the end pause: it plays for a script that asks, but it has
    // ended for whoever waits for its end.
    bool IsHeldAtEnd() const
    {
        return HasAny(eEndPause) && HasAny(ePaused) && !HasAny(eLooping) && mLength > 0.0f && mTime >= mLength;
    }

    // ---- Type operations 18, 19 and 24 (script binding and the name in messages) ----
    static int MetaOperation_ScriptLock(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                        void* userData);
    // Stops and completes a controller that would otherwise play on forever.
    static int MetaOperation_ScriptUnlock(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                          void* userData);
    static int MetaOperation_GetObjectName(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                           void* userData);
    // What a waiting script thread hangs its wake-up on (the script joints): the end of the clock,
    // of a fade-out, or a kill. The list owns the callback.
    static void AddEndCallback(PlaybackController* controller, FunctionBase* callback);
    // Takes the callback bound like probe off the end list, deleting it when owned.
    static void RemoveEndCallback(PlaybackController* controller, const FunctionBase& probe);
    // For the script joints: whether a wait on the controller still waits (it plays and is not held
    // at its end), and in ends the count of its ends so far. The script frame wakes a waiting
    // thread once either changed, so that an end followed by a new play in the same frame is seen.
    static bool AwaitsEnd(PlaybackController* controller, uint32_t& ends)
    {
        ends = controller->mEnds;
        return controller->AnswersPlaying() && !controller->IsHeldAtEnd();
    }

    float mSyncTime = 0.0f;
    float mEffectiveContribution = 1.0f;
    float mMixerContribution = 0.0f;
    int32_t mPriority = 0;
    Flags mFlags;
    Symbol mName;
    int32_t mRefCount = 0;
    // The part of mRefCount that objects in its own object list hold back to it (its sounds).
    int32_t mOwnObjectRefs = 0;
    float mLength = 0.0f;
    float mTime = 0.0f;
    float mTimeScale = 1.0f;
    float mContribution = 1.0f;
    int32_t mLoops = 0;
    // Every end counts: a stop, a completion, the end callbacks (the clock's end, a fade-out's, a
    // kill). Wraps around; only a change is read.
    uint32_t mEnds = 0;
    float mFadeStartTime = 0.0f;
    float mFadeDuration = 0.0f;
    float mFadeFrom = 0.0f;
    float mFadeTo = 0.0f;
    int32_t mFadeMode = eFadeLinear;
    // What the frame reads of every controller comes before the locks and the callback lists.
    WeakPtr<Scene> mpScene;
    Ptr<PlaybackController> mpParent;
    Ptr<PlaybackController> mpFirstChild;
    Ptr<PlaybackController> mpNextSibling;
    DArray<HandleObjectInfo*> mObjectLocks;
    CallbackList mEndCallbacks;
    CallbackList mCompletedCallbacks;
    CallbackList mActiveChangedCallbacks;
    CallbackList mFadeDoneCallbacks;
    MixerEntryList mMixerEntries;

private:
    void Advance(float frameTime, float realFrameTime);
    // UpdateAll's look at a stopped controller that only its own objects hold.
    void LetGoIfUnheld();
    // While a script may hold the record's table, the table is held weakly so that the collector
    // can tell, and the controller says so; false when no script can hold it any more.
    bool HoldScriptTableWeaklyIfHeld(ScriptObject& record);
    void HoldScriptTableStrongly();
    // Whether a script may still hold the controller that nothing else does (its table is then
    // held weakly, for the collector to tell).
    bool KeptByScripts();
    // A playing loop that only its own objects hold: stopped as leaked once no script holds it.
    void StopIfLeaked();
    void RunFade(float t, float frameTime);
    void WrapLoopingTime(float t);
    // SetTime's last steps: store, refuse what is not finite, publish.
    void PublishTime(float t);
    // Stop's work for an active controller: the play request goes, and a root deactivates its tree.
    void Withdraw();
    void RunCallbacks(const CallbackList& list);
    // Hands a new time to the children that follow this controller's.
    void PushSyncTime(float t);
    // The bound form of OnParentCompleted that a parent's completed list holds.
    void ParentCompletedCallback(const PlaybackController& parent);
    float GetParentContribution() const;
    const PlaybackController* GetRoot() const;
    using UnreferencedList = LinkedList<PlaybackController, 1>;

    static List sList;
    // Every controller whose count is 0, some whose count rose again since (a purge skips those).
    static UnreferencedList sUnreferenced;
};

inline void PtrModifyRefCount(PlaybackController* controller, int delta)
{
    controller->mRefCount += delta;
    if (controller->mRefCount == 0)
        PlaybackController::NoteUnreferenced(controller);
}
