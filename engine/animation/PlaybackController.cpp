// The controller's lifetime, the per-frame update, the clock, the play state and the fades.

#include "animation/PlaybackController.h"

#include "animation/CatmullRomCurve.h"
#include "animation/PlaybackControllerMeta.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FunctionBase.h"
#include "foundation/GPool.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include <cmath>
#include <new>

PlaybackController::List PlaybackController::sList;
PlaybackController::UnreferencedList PlaybackController::sUnreferenced;

namespace {

using ControllerPool = GPool<PlaybackController, 512, 512, -3>;

// Built by a start-up initialiser and never destroyed, so controllers deleted by exit-time code
// still find their blocks.
alignas(ControllerPool) unsigned char sPoolBytes[sizeof(ControllerPool)];
[[maybe_unused]] ControllerPool& sPool = *::new (static_cast<void*>(sPoolBytes)) ControllerPool;

constexpr float kMinLength = 0.0001f;

// A looping step may wrap only this many times; a runaway time (a huge scale on a short clock)
// leaves the rest to SetTime's remainder, which lands on the same time.
constexpr int kMaxWrapTurns = 4096;

// Out of line: a console line holds a large buffer, which the frame's hot path should not carry.
[[gnu::noinline, gnu::cold]] void Report(const char* text)
{
    ConsoleLine(0, nullptr) << text;
}

// A value that is not a number counts as the lower bound, so no fade hands mixers a NaN weight.
float ClampUnit(float v)
{
    return !(v > 0.0f) ? 0.0f : (v < 1.0f ? v : 1.0f);
}

} // namespace

void* PlaybackController::operator new(std::size_t size) noexcept
{
    if (size > sizeof(PlaybackController))
        return nullptr;
    return ControllerPool::Alloc(false);
}

void PlaybackController::operator delete(void* block)
{
    ControllerPool::Free(static_cast<PlaybackController*>(block));
}

PlaybackController::PlaybackController()
{
    sList.PushBack(this);
    NoteUnreferenced(this);
}

PlaybackController::~PlaybackController()
{
    sUnreferenced.Remove(this);
    if (PlaybackController* parent = mpParent.Get())
        OnParentCompleted(parent);
    sList.Remove(this);
    if (HasAny(eScriptBound)) {
        // Controller records are never handed to the collector (the type is not collector-owned),
        // so the map always holds the record of a bound controller. Dropping the object runs the
        // unlock operation; scripts that keep the table then hold no controller.
        if (Ptr<ScriptObject> record = ScriptObject::Find(this))
            ScriptObject::Delete(record.Get());
    }
    UnlockObjects();
    DeleteAllObjData();
    FunctionBase::ClearList(mFadeDoneCallbacks);
    FunctionBase::ClearList(mActiveChangedCallbacks);
    FunctionBase::ClearList(mCompletedCallbacks);
    FunctionBase::ClearList(mEndCallbacks);
    mpNextSibling = nullptr;
    mpFirstChild = nullptr;
    mpParent = nullptr;
    mpScene.Reset();
}

// ---- The frame ----

void PlaybackController::UpdateAll(float frameTime, float realFrameTime)
{
    int deleted = 0;
    {
        List::Walk walk(sList);
        while (PlaybackController* controller = walk.Next()) {
            const float step = controller->HasAny(eRealTime) ? realFrameTime : frameTime;
            if (step > 0.0f) {
                if (controller->HasAny(eStarted)) {
                    controller->mFlags.Clear(eStarted);
                } else if (controller->HasAny(eReachedEnd)) {
                    controller->CallEndCallbacks();
                    controller->mFlags.Clear(eReachedEnd);
                    if (!controller->HasAny(ePaused))
                        controller->Complete();
                } else {
                    controller->Advance(frameTime, realFrameTime);
                }
            }
            const bool onlyOwnRefs = controller->mRefCount > 0 && controller->mRefCount == controller->mOwnObjectRefs;
            if (onlyOwnRefs && !controller->IsActive())
                controller->LetGoIfUnheld();
            else if (onlyOwnRefs && controller->HasAny(eLooping) && !controller->HasAny(eDrift | eFadingOut))
                controller->StopIfLeaked();
            else if (controller->mRefCount > 0 && controller->HasAny(eScriptTableWeak))
                controller->HoldScriptTableStrongly();
            if (controller->mRefCount == 0 && !controller->KeptByScripts()) {
                delete controller;
                ++deleted;
            }
        }
    }
    // A deleted controller lets go of its parent, children and callbacks' controllers.
    if (deleted > 0)
        PurgeUnreferenced();
}

void PlaybackController::NoteUnreferenced(PlaybackController* controller)
{
    if (UnreferencedList::Prev(controller) == nullptr && sUnreferenced.GetHead() != controller)
        sUnreferenced.PushBack(controller);
}

void PlaybackController::PurgeUnreferenced()
{
    // Those a script may still hold wait on the list for a purge after the collector has looked.
    UnreferencedList kept;
    while (PlaybackController* controller = sUnreferenced.GetHead()) {
        sUnreferenced.Remove(controller);
        if (controller->mRefCount != 0)
            continue;
        if (controller->KeptByScripts())
            kept.PushBack(controller);
        else
            delete controller;
    }
    while (PlaybackController* controller = kept.GetHead()) {
        kept.Remove(controller);
        sUnreferenced.PushBack(controller);
    }
}

void PlaybackController::LetGoIfUnheld()
{
    // A script that still holds the controller may play it again. Its table is held weakly so
    // that the collector can tell; until then the controller stays.
    if (HasAny(eScriptBound)) {
        Ptr<ScriptObject> record = ScriptObject::Find(this);
        if (!record || HoldScriptTableWeaklyIfHeld(*record))
            return;
    }
    // Nothing can play it again: completion lets its objects go, and with them their references.
    Complete();
}

bool PlaybackController::KeptByScripts()
{
    // A script that holds a controller keeps a valid value, whatever has let go of it: it answers
    // as one that does not play until the collector finds that no script holds it any more.
    if (!HasAny(eScriptBound) || ScriptManager::GetLuaState() == nullptr)
        return false;
    Ptr<ScriptObject> record = ScriptObject::Find(this);
    if (!record || !HoldScriptTableWeaklyIfHeld(*record))
        return false;
    // Meanwhile it holds nothing: what it played, locked or called back goes now.
    if (PlaybackController* parent = mpParent.Get())
        OnParentCompleted(parent);
    UnlockObjects();
    DeleteAllObjData();
    FunctionBase::ClearList(mFadeDoneCallbacks);
    FunctionBase::ClearList(mActiveChangedCallbacks);
    FunctionBase::ClearList(mCompletedCallbacks);
    FunctionBase::ClearList(mEndCallbacks);
    mpScene.Reset();
    return true;
}

void PlaybackController::StopIfLeaked()
{
    // A loop that only its own sounds hold plays for ever once scripts forget it: its table is
    // held weakly, and when the collector has taken it the loop is stopped as leaked.
    if (!HasAny(eScriptBound) || ScriptManager::GetLuaState() == nullptr)
        return;
    Ptr<ScriptObject> record = ScriptObject::Find(this);
    if (!record || HoldScriptTableWeaklyIfHeld(*record))
        return;
    ConsoleLine(0, nullptr) << "Possibly leaked playback controller";
    Stop();
    Complete();
}

bool PlaybackController::HoldScriptTableWeaklyIfHeld(ScriptObject& record)
{
    if (!record.MayBeHeldByScripts())
        return false;
    record.HoldTableWeakly();
    mFlags.Set(eScriptTableWeak);
    return true;
}

void PlaybackController::HoldScriptTableStrongly()
{
    mFlags.Clear(eScriptTableWeak);
    if (Ptr<ScriptObject> record = ScriptObject::Find(this))
        record->HoldTableStrongly();
}

void PlaybackController::KillAll()
{
    {
        List::Walk walk(sList);
        while (PlaybackController* controller = walk.Next()) {
            controller->Kill();
        }
    }
    PurgeUnreferenced();
}

void PlaybackController::PublishTime(float t)
{
    mTime = t;
    if (!std::isfinite(mTime)) [[unlikely]] {
        Report("Bad time in PlaybackController");
        mTime = 0.0f;
    }
    if (!HasAny(eTimeSynced))
        SetSyncTime(mTime);
}

void PlaybackController::Advance(float frameTime, float realFrameTime)
{
    if (!HasAny(ePlayRequested) || HasAny(eDriven | ePaused))
        return;
    if (mLength < kMinLength) {
        Report("Playback Controller has zero length!");
        Kill();
        return;
    }
    float sceneScale = 1.0f;
    if (const Scene* scene = (mpParent ? GetRoot() : this)->mpScene.Get())
        sceneScale = scene->mTimeScale;
    const float step = HasAny(eRealTime) ? realFrameTime : frameTime;
    const float t = step * mTimeScale * sceneScale + mSyncTime;

    if (HasAny(eFadeRunning))
        RunFade(t, frameTime);
    if (t >= 0.0f && t <= mLength) {
        PublishTime(t);  // what SetTime comes to for a time inside the length
        return;
    }
    if (!HasAny(eLooping)) {
        if (t > mLength) {
            SetTime(mLength);
            mFlags.Set(HasAny(eEndPause) ? eReachedEnd | ePaused : eReachedEnd);
        } else if (t < 0.0f) {
            SetTime(0.0f);
            mFlags.Set(eReachedEnd);
        }
        return;
    }
    WrapLoopingTime(t);
}

void PlaybackController::WrapLoopingTime(float t)
{
    if (!std::isfinite(t)) {
        SetTime(t);
        return;
    }
    // The running offset, not the length, moves t each turn; SetTime brings an overshoot back.
    float offset = 0.0f;
    int turns = 0;
    if (mTimeScale > 0.0f) {
        while (t > mLength && turns < kMaxWrapTurns) {
            offset -= mLength;
            t += offset;
            ++turns;
        }
    } else {
        while (t < 0.0f && turns < kMaxWrapTurns) {
            offset += mLength;
            t += offset;
            ++turns;
        }
    }
    // Wraps around rather than overflowing on a clock that loops for ever.
    mLoops = int32_t(uint32_t(mLoops) + uint32_t(turns));
    mFadeStartTime += offset;
    SetTime(t);
}

void PlaybackController::RunFade(float t, float frameTime)
{
    const bool rising = mFadeFrom < mFadeTo;
    float value;
    if (mFadeMode == eFadeEased) {
        static const CatmullRomCurve<float> sEase(0.0f, 0.0f, 1.0f, 1.0f);
        const float u = ClampUnit((t - mFadeStartTime) / mFadeDuration);
        value = mFadeFrom + sEase.Evaluate(u) * (mFadeTo - mFadeFrom);
    } else {
        // By engine time, whatever the scales: the fade takes its duration on screen.
        value = mEffectiveContribution + frameTime * (mFadeTo - mFadeFrom) / mFadeDuration;
    }
    SetContribution(ClampUnit(value));

    if (rising && mFadeTo <= mEffectiveContribution) {
        mFlags.Clear(eFadingIn | eFadingOut | eFadeRunning);
        SetContribution(mFadeTo);
        if (HasAny(ePauseWhenFadeDone)) {
            mFlags.Clear(ePauseWhenFadeDone);
            Pause();
        }
    } else if (!rising && mFadeTo >= mEffectiveContribution) {
        SetContribution(mFadeTo);
        mFlags.Clear(eFadeRunning);
        if (HasAny(eFadingOut)) {
            mFlags.Clear(eFadingOut);
            mFlags.Set(eReachedEnd);
        } else if (HasAny(ePauseWhenFadeDone)) {
            Pause();
        }
        mFlags.Clear(ePauseWhenFadeDone);
    } else {
        return;
    }
    RunCallbacks(mFadeDoneCallbacks);
    mFadeStartTime = 0.0f;
    mFadeDuration = 0.0f;
    mFadeFrom = 0.0f;
    mFadeTo = 0.0f;
}

// ---- Clock ----

void PlaybackController::SetTime(float t)
{
    if (t > mLength && !HasAny(eLooping))
        t = mLength;
    if (t > mLength || t < 0.0f) {
        t = std::fmod(t, mLength);
        if (t < 0.0f)
            t += mLength;
    }
    // Written out so that a NaN stays one and is caught below.
    if (mLength > 0.0f) {
        if (t < 0.0f)
            t = 0.0f;
        else if (t > mLength)
            t = mLength;
    }
    PublishTime(t);
}

void PlaybackController::SetScene(Ptr<Scene> scene)
{
    GetTopController()->mpScene = scene.Get();
}

Ptr<Scene> PlaybackController::GetScene() const
{
    return GetRoot()->mpScene.Get();
}

void PlaybackController::MarkSceneControllers(Scene& scene)
{
    for (PlaybackController* c = sList.GetHead(); c != nullptr; c = List::Next(c)) {
        if (c->GetScene().Get() == &scene)
            c->mFlags.Set(eTimeSet);
    }
}

float PlaybackController::GetScaledTimeScale() const
{
    const Scene* scene = mpScene.Get();
    return scene != nullptr ? mTimeScale * scene->mTimeScale : mTimeScale;
}

// ---- Play state ----

void PlaybackController::Play()
{
    // A child whose own play was withdrawn asks again, though its tree kept it active.
    if (!IsActive() || HasAny(eWithdrawn))
        SetActive(true);
    mFlags.Set(eStarted);
    mFlags.Clear(ePaused);
}

void PlaybackController::Pause()
{
    if (!IsActive() || HasAny(eWithdrawn))
        SetActive(true);
    mFlags.Set(eStarted | ePaused);
}

void PlaybackController::Stop()
{
    ++mEnds;
    mFlags.Clear(eStarted | ePaused);
    if (IsActive())
        Withdraw();
}

void PlaybackController::Complete()
{
    // Ended now for every script that asks in this frame: a just-started or paused clock that
    // completes is neither (played again, it is either as asked).
    ++mEnds;
    mFlags.Clear(eStarted | ePaused);
    if (IsActive())
        Withdraw();
    RunCallbacks(mCompletedCallbacks);
    mFlags.Set(eDone);
}

void PlaybackController::Withdraw()
{
    mFlags.Clear(ePlayRequested);
    if (mpParent)
        mFlags.Set(eWithdrawn);
    if (!mpParent) {
        mFlags.Clear(eActive);
        for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get())
            child->SetActiveState(false, false);
        SetMixerContribution(0.0f);
    }
    RunCallbacks(mActiveChangedCallbacks);
}

void PlaybackController::RunCallbacks(const CallbackList& list)
{
    if (list.IsEmpty())
        return;
    // A callback may drop the last reference and purge; the controller outlives its own walk.
    Ptr<PlaybackController> self(this);
    FunctionBase::CallList(list, this, GetMetaClassDescription<PlaybackController>());
}

// ---- Fades ----

void PlaybackController::FadeTo(float seconds, float from, float to, bool pauseWhenDone, int32_t mode)
{
    if (to != from && seconds > 0.0f) {
        mFadeStartTime = mSyncTime;
        mFadeDuration = seconds;
        mFadeMode = mode;
        mFadeFrom = from;
        mFadeTo = to;
        mContribution = from;
        if (!HasAny(eContributionForcedZero))
            SetEffectiveContribution(from * GetParentContribution(), true);
        mFlags.Set(pauseWhenDone ? eFadeRunning | ePauseWhenFadeDone : eFadeRunning);
        return;
    }
    mContribution = to;
    if (!HasAny(eContributionForcedZero))
        SetEffectiveContribution(to * GetParentContribution(), true);
    mFlags.Clear(eFadingIn | eFadingOut | eFadeRunning | ePauseWhenFadeDone);
    if (pauseWhenDone)
        Pause();
}

void PlaybackController::FadeIn(float seconds, int32_t mode)
{
    if (seconds > 0.0f) {
        mFlags.Clear(eFadingOut | eFadeRunning | ePauseWhenFadeDone);
        mFlags.Set(eFadingIn);
        FadeTo(seconds, 0.0f, mEffectiveContribution, false, mode);
    }
    Play();
}

void PlaybackController::FadeOut(float seconds, int32_t mode)
{
    if (mEffectiveContribution <= 0.0f || seconds <= 0.0f) {
        Stop();
        Complete();
        return;
    }
    mFlags.Clear(eFadingIn | eFadeRunning | ePauseWhenFadeDone);
    mFlags.Set(eFadingOut);
    FadeTo(seconds, mEffectiveContribution, 0.0f, false, mode);
}

void PlaybackController::CrossFade(PlaybackController* out, PlaybackController* in, float seconds,
                                   float contribution, int32_t mode)
{
    if (FloatNearlyEqual(contribution, -1.0f))
        contribution = out != nullptr ? out->mEffectiveContribution : 1.0f;
    if (out != nullptr)
        out->FadeOut(seconds, mode);
    if (in != nullptr)
        in->FadeTo(seconds, in->mEffectiveContribution, contribution, false, mode);
}

// ---- Script binding ----

int PlaybackController::MetaOperation_ScriptLock(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object != nullptr)
        static_cast<PlaybackController*>(object)->mFlags.Set(eScriptBound);
    return eMetaOp_Succeed;
}

int PlaybackController::MetaOperation_ScriptUnlock(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    auto* controller = static_cast<PlaybackController*>(object);
    if (controller == nullptr)
        return eMetaOp_Succeed;
    controller->mFlags.Clear(eScriptBound);
    // One that plays through to its end, fades out or drifts is left to finish on its own. One a
    // script still held when the scripts ended (music kept in a global across a restore) was not
    // forgotten: it stops with them, unreported.
    if (!controller->HasAny(eDone) && controller->HasAny(ePlayRequested) && controller->HasAny(ePaused | eLooping) &&
        !controller->HasAny(eFadingOut | eDrift)) {
        if (!ScriptManager::IsClosing())
            ConsoleLine(0, nullptr) << "Possibly leaked playback controller";
        controller->Stop();
        controller->Complete();
    }
    return eMetaOp_Succeed;
}

int PlaybackController::MetaOperation_GetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<String*>(userData) = String("Controller");
    return eMetaOp_Succeed;
}
