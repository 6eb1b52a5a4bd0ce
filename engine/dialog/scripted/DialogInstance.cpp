#include "dialog/scripted/DialogInstance.h"

#include "animation/PlaybackController.h"
#include "dialog/scripted/DialogItemInstance.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FunctionBase.h"

#include <vector>

namespace {

const char* const kChannel = "Dialog System";
constexpr int32_t kDialogBGChorePriority = -998;

}  // namespace

DialogInstance::DialogInstance(const Handle<DialogResource>& resource, ChoiceNotifier choiceNotifier)
    : mhDialogResource(resource), mChoiceNotifier(choiceNotifier)
{
}

DialogInstance::~DialogInstance()
{
    RemoveAllBGChores();
    delete mpSoloItemInstance;
    mpSoloItemInstance = nullptr;
    // The end callbacks go uncalled.
    FunctionBase::ClearList(mEndCallbacks);
}

DialogResource* DialogInstance::GetResource() const
{
    return mhDialogResource.IsEmpty() ? nullptr : mhDialogResource.GetObject();
}

void DialogInstance::RunSoloItem(const String& name)
{
    if (!mDialogInstances.empty()) {
        ConsoleLine(0, kChannel)
            << "Error, attempted to run a solo item on a dialog instance already running an interactive dialog\n";
        return;
    }
    DialogResource* resource = GetResource();
    Ptr<DialogItem> item = resource != nullptr ? resource->FindSoloItem(name, true) : Ptr<DialogItem>();
    if (item == nullptr) {
        Stop();
        return;
    }
    delete mpSoloItemInstance;
    mpSoloItemInstance = new DialogItemInstance(item, String(), mInstanceID, kDialogBGChorePriority);
    mpSoloItemInstance->Execute();
}

void DialogInstance::Update()
{
    if (mpSoloItemInstance != nullptr) {
        mpSoloItemInstance->Update();
        if (mpSoloItemInstance->IsDone()) {
            delete mpSoloItemInstance;
            mpSoloItemInstance = nullptr;
            Stop();
        }
    }
}

void DialogInstance::Stop()
{
    int32_t id = DialogManager::Get().GetInstanceID(this);
    FunctionBase::CallList(mEndCallbacks, &id, GetMetaClassDescription<int32_t>());
    mbEnded = true;
    mActiveDialogName = String();
}

DialogItemInstance* DialogInstance::GetCurrentItemInstance() const
{
    return mpSoloItemInstance;
}

void DialogInstance::OnTimedTextFinished()
{
    if (mpSoloItemInstance != nullptr)
        mpSoloItemInstance->Finish(true);
}

// ---- Background chores ----

const DialogInstance::BGChoreState* DialogInstance::GetBGChoreState(const String& name) const
{
    const auto found = mBGChoreStates.find(name);
    return found != mBGChoreStates.end() ? &found->second : nullptr;
}

void DialogInstance::PushBGChore(const String& name, int32_t priority)
{
    auto found = mBGChoreStates.find(name);
    if (found != mBGChoreStates.end()) {
        if (PlaybackController* controller = found->second.mChorePBC.Get())
            controller->SetPriority(priority);
    } else {
        BGChoreState& state = mBGChoreStates[name];
        Handle<Chore> handle(name);
        Chore* chore = handle.GetObject();
        if (chore != nullptr) {
            const float transition = chore->mbChoreBackgroundFade ? Chore::DefaultTransitionTime() : 0.0f;
            DialogManager& manager = DialogManager::Get();
            manager.mChoreInstanceID = mInstanceID;
            state.mChorePBC = new PlaybackController();
            if (PlaybackController* controller = state.mChorePBC.Get()) {
                chore->CreateInstance(priority, nullptr, controller);
                if (chore->mbChoreBackgroundLoop)
                    controller->mFlags.Set(PlaybackController::eLooping);
                else
                    controller->mFlags.Clear(PlaybackController::eLooping);
            }
            manager.mChoreInstanceID = -1;
            if (PlaybackController* controller = state.mChorePBC.Get()) {
                if (transition > 0.0f)
                    controller->FadeIn(transition, PlaybackController::eFadeLinear);
                else
                    controller->Play();
            }
        }
        found = mBGChoreStates.find(name);
    }
    found->second.mPriorityStack.Add(priority);
}

void DialogInstance::PopBGChore(const String& name)
{
    auto found = mBGChoreStates.find(name);
    if (found == mBGChoreStates.end())
        return;
    BGChoreState& state = found->second;
    if (state.mPriorityStack.GetSize() > 0)
        --state.mPriorityStack.mSize;
    if (state.mPriorityStack.GetSize() > 0) {
        if (PlaybackController* controller = state.mChorePBC.Get())
            controller->SetPriority(state.mPriorityStack[state.mPriorityStack.GetSize() - 1]);
        return;
    }
    if (PlaybackController* controller = state.mChorePBC.Get()) {
        Handle<Chore> handle(name);
        const Chore* chore = handle.GetObject();
        const float transition = Chore::DefaultTransitionTime();
        if (chore != nullptr && chore->mbChoreBackgroundFade && transition > 0.0f) {
            controller->FadeOut(transition, PlaybackController::eFadeLinear);
        } else {
            controller->CallEndCallbacks();
            controller->Complete();
        }
    }
    mBGChoreStates.erase(found);
}

void DialogInstance::RemoveAllBGChores()
{
    std::vector<String> names;
    for (const auto& entry : mBGChoreStates)
        names.push_back(entry.first);
    for (const String& name : names) {
        ConsoleLine(2, nullptr) << "Removing BG Chore: " << name.c_str() << "\n";
        PopBGChore(name);
    }
}
