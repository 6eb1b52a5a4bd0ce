/*
 * Plays idles on agents and hands over from one to the next. Each accepted request appends a
 * status to its agent's list, linked to the unfinished one before it, and Update carries it from
 * created through fading in and playing to fading out and finished. The older idle keeps playing
 * underneath until the newer one has full contribution, then fades. A finishing status tells its
 * successor through a callback, which passes on its priority and breaks the link. Finished
 * statuses stay listed until RetireFinished deletes them, so the newest entry of a list may be one
 * that has ended.
 */
#include "chore/PaletteClassStatus.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "chore/ActingPrefs.h"
#include "chore/Chore.h"
#include "chore/StyleGuide.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "language/ActorAgentMapper.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"

#include <cmath>
#include <new>

using Status = ActingPaletteClass::PaletteClassStatus;
using StatusHook = Method1<Status, Ptr<Status>>;

namespace {

// Tolerance for comparing contributions with 0 and 1, and for recognising the -1 that asks FadeOut
// to choose its own time.
constexpr float kNear = 1e-6f;

// Never destroyed: statuses may still be listed when static destruction runs.
PaletteClassRuntime::StatusMap& Statuses()
{
    static auto* sStatuses = new PaletteClassRuntime::StatusMap();
    return *sStatuses;
}

ActingPaletteClass::PaletteClassMonitor* sMonitor = nullptr;
// Whether any agent has acted since the last reset: until then a class that goes has no statuses.
bool sRuntimeMade = false;

bool Near(float value, float target) { return std::fabs(value - target) <= kNear; }

// Made with the first status, so that nothing runs before any agent acts.
void EnsureRuntime()
{
    if (sMonitor == nullptr)
        sMonitor = new (std::nothrow) ActingPaletteClass::PaletteClassMonitor();
    sRuntimeMade = true;
}

Status* Newest(const String& agentName)
{
    // Looks up with find, because indexing the map would add an empty list for every agent merely
    // asked about.
    PaletteClassRuntime::StatusMap& statuses = Statuses();
    auto it = statuses.find(agentName);
    if (it == statuses.end() || it->second.GetSize() == 0)
        return nullptr;
    return it->second[it->second.GetSize() - 1].Get();
}

// Deleting a status unlinks it from its neighbours; the list only forgets it.
void DeleteWhere(bool (*doomed)(const Status&, const void*), const void* context)
{
    for (auto& [name, list] : Statuses()) {
        // The index moves only past entries that stay; after a removal the next entry has slid
        // into the same place. Null entries are dropped too.
        for (int i = 0; i < list.GetSize();) {
            Status* status = list[i].Get();
            if (status != nullptr && !doomed(*status, context)) {
                ++i;
                continue;
            }
            list.RemoveElement(i);
            delete status;
        }
    }
}

// Appends a new status for the agent in state 1, after the newest one that has not finished.
Status* AppendStatus(const String& agentName, int32_t dialogID)
{
    EnsureRuntime();
    auto* status = new (std::nothrow) Status();
    if (status == nullptr)
        return nullptr;
    // Must be read before the append, or the new status would find itself and become its own
    // predecessor.
    Status* previous = Newest(agentName);
    Statuses()[agentName].AppendElement(Ptr<Status>(status));
    status->mAgentName = agentName;
    status->mpPredecessor = previous != nullptr && previous->mState != Status::eFinished ? previous : nullptr;
    status->mDialogID = dialogID;
    status->mState = Status::eCreated;
    // Each status mixes one above the unfinished one it replaces: three requests in quick
    // succession get kFirstPriority, then 1 and 2 above it. OnPredecessorDone brings the numbers
    // down again as older ones end.
    status->mPriority = status->mpPredecessor != nullptr ? status->mpPredecessor->mPriority + 1 : Status::kFirstPriority;
    return status;
}

Ptr<PlaybackController> NewController(const HandleBase& locked)
{
    Ptr<PlaybackController> controller = new PlaybackController();
    if (controller && locked.GetHandleObjectInfo() != nullptr)
        controller->LockObject(locked.GetHandleObjectInfo());
    return controller;
}

} // namespace

// ---- Requests ----

bool ActingPaletteClass::PlayPaletteClass(const String& agentName, const Handle<StyleGuide>* styleGuide,
                                          ActingPaletteClass* paletteClass, int32_t groupID, int32_t dialogID)
{
    Status* newest = Newest(agentName);
    if (paletteClass != nullptr) {
        // An ID the class lacks would leave the status without a group: the default one plays.
        const ActingPaletteGroup* group = groupID == -1 ? nullptr : paletteClass->FindGroupByUID(groupID);
        if (group == nullptr)
            group = paletteClass->GetDefaultGroup();
        if (group == nullptr)
            return false;
        // The ID is replaced by that of the group actually chosen, so the comparison below sees
        // equal requests as equal: with a default group of ID 7, asking for -1 and then for 7
        // starts only one status.
        groupID = group->miUniqueID;
    }
    // A finished status has given up its class and so does not match: the same class can be
    // started again after it ended.
    if (newest != nullptr && newest->mKind == Status::eKindPaletteClass && newest->mpPaletteClass == paletteClass &&
        newest->mPaletteGroupID == groupID)
        return false;
    if (paletteClass == nullptr) {
        if (newest != nullptr)
            newest->FadeOut(-1.0f);
        return true;
    }
    Status* status = AppendStatus(agentName, dialogID);
    if (status == nullptr)
        return false;
    status->mpPaletteClass = paletteClass;
    status->mPaletteGroupID = groupID;
    if (styleGuide != nullptr)
        status->mhStyleGuide = *styleGuide;
    status->mKind = Status::eKindPaletteClass;
    // Update starts the transition at once and reads the class, group and style guide, so these
    // must be set before it.
    status->Update();
    return true;
}

bool ActingPaletteClass::PlayIdle(const String& agentName, AnimOrChore idle, int32_t dialogID)
{
    Status* newest = Newest(agentName);
    // Kept as it stands: the idle already playing is accepted again and starts over.
    if (newest != nullptr && newest->mKind == Status::eKindIdle && !newest->mIdleOverride.GetName().Empty() &&
        newest->mIdleOverride.HasObject() != idle.HasObject())
        return false;
    // An idle without a name is a request to stop: the newest status fades and no new one is made.
    // It succeeds even when nothing was playing.
    if (idle.GetName().Empty()) {
        if (newest != nullptr)
            newest->FadeOut(-1.0f);
        return true;
    }
    Status* status = AppendStatus(agentName, dialogID);
    if (status == nullptr)
        return false;
    status->mIdleOverride = idle;
    status->mKind = Status::eKindIdle;
    status->Update();
    return true;
}

bool ActingPaletteClass::GetCurrentStatus(const String& agentName, PaletteClassStatus*& out)
{
    out = Newest(agentName);
    return out != nullptr;
}

void ActingPaletteClass::StopDialogStatuses(int32_t dialogID)
{
    for (auto& [name, list] : Statuses()) {
        bool matched = false;
        for (int i = 0; i < list.GetSize(); ++i) {
            Status* status = list[i].Get();
            if (status == nullptr || status->mDialogID != dialogID)
                continue;
            matched = true;
            // FadeOut sets the controller fading, then Finish ends the status without waiting for
            // that fade. Where FadeOut has already finished the status, the second Finish finds no
            // predecessor or callbacks left. Deletion waits for RetireFinished below, so the lists
            // do not shrink while they are walked.
            status->FadeOut(-1.0f);
            status->Finish();
        }
        if (!matched)
            continue;
        Ptr<Agent> agent = Agent::FindAgent(ActorAgentMapper::GameActorToAgent(name).c_str());
        if (PropertySet* props = agent ? agent->GetRuntimeProps() : nullptr) {
            props->SetKeyValue(Symbol("Style Idles On"), false);
            props->SetKeyValue(Symbol("Style Idle"), String());
            props->SetKeyValue(Symbol("Style Guide"), String());
        }
    }
    PaletteClassMonitor::RetireFinished();
}

void ActingPaletteClass::ClearAllStatuses()
{
    DeleteWhere([](const Status&, const void*) { return true; }, nullptr);
}

float ActingPaletteClass::GetTransitionTime(const ActingPaletteGroup* replaced, const ActingPaletteGroup* added)
{
    bool addedIsDefault = true;
    const float addedTime = added != nullptr ? added->GetIdleTransitionTime(&addedIsDefault) : 0.0f;
    if (replaced != nullptr) {
        // A time set on the incoming group wins. If it only has the default, the outgoing group
        // decides: with an added default of 0.5 and a replaced group at 2, the result is 2.
        if (added != nullptr && !addedIsDefault)
            return addedTime;
        return replaced->GetIdleTransitionTime();
    }
    if (added != nullptr)
        return addedTime;
    // With no group on either side the preference decides; 0.5 is the value it starts from.
    float time = 0.5f;
    ActingPrefs::GetFloat("Style Idle Transition Time", time);
    return time;
}

void ActingPaletteClass::PaletteClassMonitor::RetireFinished()
{
    DeleteWhere([](const Status& s, const void*) { return s.mState == Status::eFinished; }, nullptr);
}

const PaletteClassRuntime::StatusMap& PaletteClassRuntime::GetStatusesByAgent() { return Statuses(); }

void PaletteClassRuntime::DeleteStatusesOfClass(ActingPaletteClass* paletteClass)
{
    // Finished statuses carry no class any more, so this leaves them for RetireFinished.
    if (sRuntimeMade)
        DeleteWhere([](const Status& s, const void* c) { return s.mpPaletteClass == c; }, paletteClass);
}

void PaletteClassRuntime::Reset()
{
    // The statuses go before the lists, since clearing a list only forgets its entries. After this
    // the next AppendStatus builds the monitor again.
    ActingPaletteClass::ClearAllStatuses();
    Statuses().clear();
    delete sMonitor;
    sMonitor = nullptr;
    sRuntimeMade = false;
}

// ---- A status ----

Status::~PaletteClassStatus()
{
    // Successors are told first so that they drop their pointer to this status. Release then takes
    // this status's own callback off its predecessor, which would otherwise call into a deleted
    // object.
    NotifySuccessors();
    Release();
    FunctionBase::ClearList(mSuccessorCallbacks);
}

ActingPaletteGroup* Status::GetGroup() const
{
    // Null for a status without a class, which includes every finished one.
    return mpPaletteClass != nullptr ? mpPaletteClass->FindGroupByUID(mPaletteGroupID) : nullptr;
}

void Status::Update()
{
    // The checks run in sequence rather than as alternatives, so one call can start a status and,
    // if its contribution is already full, also move it to playing.
    if (mState == eCreated)
        TransitionIn();
    if (mState == eFadingIn && mpController && Near(mpController->mEffectiveContribution, 1.0f)) {
        // Only now is the older idle let go: fading it sooner would let whatever lies below show
        // through a half-blended newcomer. The call may finish the predecessor on the spot and
        // clear mpPredecessor, so it must not be used afterwards.
        if (mpPredecessor != nullptr)
            mpPredecessor->FadeOut(kPredecessorFadeTime);
        mState = ePlaying;
    }
    // A fade of no length completes the controller where it stands: that ends the status too.
    if (mState == eFadingOut && mpController &&
        (Near(mpController->mEffectiveContribution, 0.0f) || mpController->HasAny(PlaybackController::eDone)))
        Finish();
}

void Status::TransitionIn()
{
    if (mState != eCreated)
        return;
    ActingPaletteGroup* group = GetGroup();
    ActingPaletteGroup* replaced = mpPredecessor != nullptr ? mpPredecessor->GetGroup() : nullptr;
    const float fadeTime = ActingPaletteClass::GetTransitionTime(replaced, group);
    if (mpPredecessor != nullptr) {
        // Registered before anything plays, so that a predecessor ending at any later point can
        // hand over its priority and have the pointer to it cleared.
        if (FunctionBase* hook = new StatusHook(this, &Status::OnPredecessorDone))
            mpPredecessor->mSuccessorCallbacks.PushBack(hook);
    }

    const AnimOrChore* idle = nullptr;
    // An idle given by PlayIdle takes precedence over the group's.
    if (!mIdleOverride.GetName().Empty())
        idle = &mIdleOverride;
    else if (group != nullptr)
        idle = &group->mIdle;
    if (idle != nullptr)
        mpController = local::Play(*idle, mPriority, mAgentName, mhStyleGuide, fadeTime);
    if (mpController)
        mState = eFadingIn;

    if (Ptr<Agent> agent = Agent::FindAgent(mAgentName.c_str())) {
        // Written even without a group, so the talking idle of the previous group does not linger.
        if (PropertySet* props = agent->GetRuntimeProps())
            props->SetKeyValue(Symbol("Talking Idle"), group != nullptr ? group->mTalkingIdle : AnimOrChore());
    }

    PlaybackController* previous = mpPredecessor != nullptr ? mpPredecessor->mpController.Get() : nullptr;
    if (mpController && previous != nullptr) {
        // A predecessor of no length has no phase to match: the new idle starts at its beginning.
        const float fraction = previous->mTime / previous->mLength;
        if (std::isfinite(fraction))
            mpController->SetTimePercent(fraction);
    }

    // Nothing could be played, so there is no contribution to wait for: the predecessor fades now
    // and this status counts as playing without a controller. Its own FadeOut later finishes it
    // directly.
    if (mState != eFadingIn) {
        if (mpPredecessor != nullptr)
            mpPredecessor->FadeOut(kPredecessorFadeTime);
        mState = ePlaying;
    }
}

Ptr<PlaybackController> Status::local::Play(const AnimOrChore& idle, int32_t priority, const String& agentName,
                                            const Handle<StyleGuide>& /*styleGuide*/, float fadeIn)
{
    // An animation takes precedence over a chore. If it is loaded but cannot be applied, the
    // result is null and the chore is not tried.
    if (Animation* animation = idle.mhAnim.GetObject()) {
        Ptr<Agent> agent = Agent::FindAgent(agentName.c_str());
        if (!agent) {
            ConsoleLine(0, nullptr) << "ActingPaletteClass::PaletteClassStatus::TransitionIn::local::Play"
                                    << " Error, unable to find agent: " << agentName << "\n";
            return nullptr;
        }
        AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), true);
        if (manager == nullptr)
            return nullptr;
        Ptr<PlaybackController> controller = NewController(idle.mhAnim);
        if (!controller)
            return nullptr;
        controller->SetLength(animation->mLength);
        controller->SetPriority(priority);
        manager->ApplyAnimation(controller, Ptr<Animation>(animation), -1);
        controller->SetName(Symbol(idle.mhAnim.GetObjectName()));
        controller->Play();
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
        controller->mFlags.Set(PlaybackController::eLooping);
        return controller;
    }
    if (Chore* chore = idle.mhChore.GetObject()) {
        Map<String, String> remap;
        if (Ptr<Agent> agent = Agent::FindAgent(agentName.c_str())) {
            // Maps these three spellings to the agent's name, so that a chore using one of them
            // for its agent plays on this one. Without the agent the map stays empty and the chore
            // is still started.
            for (const char* name : {"default", "Default", "DEFAULT"})
                remap[String(name)] = agent->mName;
        }
        Ptr<PlaybackController> controller = NewController(idle.mhChore);
        if (!controller || !chore->CreateInstance(priority, &remap, controller.Get()))
            return nullptr;
        controller->Play();
        controller->FadeIn(fadeIn, PlaybackController::eFadeLinear);
        controller->mFlags.Set(PlaybackController::eLooping);
        return controller;
    }
    return nullptr;
}

void Status::FadeOut(float seconds)
{
    // Only a status that is fading in or playing, with a controller, can fade. Any other is
    // finished at once, so a second FadeOut during a fade cuts the status short instead of
    // restarting the fade.
    if (mpController && (mState == eFadingIn || mState == ePlaying)) {
        if (Near(seconds, -1.0f))
            seconds = ActingPaletteClass::GetTransitionTime(GetGroup(), nullptr);
        mpController->FadeOut(seconds, PlaybackController::eFadeLinear);
        mState = eFadingOut;
        return;
    }
    Finish();
}

void Status::Finish()
{
    // A status can end before its predecessor was let go, so that one is faded here too. If this
    // finishes it immediately, its priority comes down to this status first and is then passed on
    // to the successors below.
    if (mpPredecessor != nullptr)
        mpPredecessor->FadeOut(kPredecessorFadeTime);
    mState = ePlaying;
    NotifySuccessors();
    Release();
}

void Status::Release()
{
    if (mpPredecessor != nullptr) {
        // Callbacks are matched by what they call, so an equal temporary one finds the entry that
        // TransitionIn added.
        const StatusHook probe(this, &Status::OnPredecessorDone);
        FunctionBase::RemoveFromList(mpPredecessor->mSuccessorCallbacks, probe);
    }
    mpPredecessor = nullptr;
    mState = eFinished;
    mpController = nullptr;
    mpPaletteClass = nullptr;
}

void Status::NotifySuccessors()
{
    Ptr<Status> self(this);
    FunctionBase* callback = mSuccessorCallbacks.GetHead();
    while (callback != nullptr) {
        // The callback takes itself off the list as it runs.
        FunctionBase* next = LinkedList<FunctionBase, 0>::Next(callback);
        callback->Call(&self, nullptr);
        callback = next;
    }
}

void Status::OnPredecessorDone(Ptr<Status> predecessor)
{
    if (!predecessor)
        return;
    // Taking over the priority closes the gap: with statuses at p, p+1 and p+2, the end of the
    // first moves the second to p, and the third stays at p+2 until the second ends. Without this,
    // priorities would climb with every change of idle.
    mPriority = predecessor->mPriority;
    if (mpController)
        mpController->SetPriority(mPriority);
    const StatusHook probe(this, &Status::OnPredecessorDone);
    FunctionBase::RemoveFromList(predecessor->mSuccessorCallbacks, probe);
    mpPredecessor = nullptr;
}
