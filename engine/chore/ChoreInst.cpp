#include "chore/ChoreInst.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "scene/SceneSeams.h"

namespace {

using CompletedHook = Method1<ChoreInst, PlaybackController>;

ChoreInst::InstList sInstances;
ChoreInst* sNextToUpdate = nullptr;
ChoreInst::NavCamReset sNavCamReset = nullptr;

// Unlinking tolerates an instance that already left the list.
void Unlink(ChoreInst* inst)
{
    if (!sInstances.Contains(inst))
        return;
    if (sNextToUpdate == inst)
        sNextToUpdate = ChoreInst::InstList::Next(inst);
    sInstances.Remove(inst);
}

} // namespace

void ChoreInst::InstallNavCamReset(NavCamReset reset) { sNavCamReset = reset; }

const ChoreInst::InstList& ChoreInst::GetList() { return sInstances; }

ChoreInst::ChoreInst() { sInstances.PushBack(this); }

ChoreInst::~ChoreInst()
{
    ReleaseController();
    mAgentNameMap.clear();
    Unlink(this);
    mhChore.Detach();
}

void ChoreInst::SetChore(const Handle<Chore>& chore) { mhChore = chore; }

void ChoreInst::SetController(PlaybackController* controller)
{
    if (controller == mpController.Get())
        return;
    ReleaseController();
    mpController = controller;
    if (controller != nullptr) {
        if (FunctionBase* hook = new CompletedHook(this, &ChoreInst::PlaybackCompleted))
            controller->mCompletedCallbacks.PushBack(hook);
    }
}

void ChoreInst::ReleaseController()
{
    if (!mpController)
        return;
    const CompletedHook probe(this, &ChoreInst::PlaybackCompleted);
    FunctionBase::RemoveFromList(mpController->mCompletedCallbacks, probe);
    mpController = nullptr;
}

void ChoreInst::PlaybackCompleted(const PlaybackController& controller)
{
    // Only the controller this instance plays ends it.
    if (&controller != mpController.Get())
        return;
    ReleaseController();
    if (const Chore* chore = mhChore.GetObject()) {
        if (chore->mRenderDelay > 0) {
            if (auto& skip = SceneSeams::Get().RequestFrameSkip)
                skip(chore->mRenderDelay);
        }
        if (chore->mbResetNavCamsOnExit) {
            ConsoleLine(0, nullptr) << "ChoreInst::PlaybackCompleted" << ": \"" << chore->mName
                                    << "\" is reseting nav cameras...\n";
            if (sNavCamReset != nullptr)
                sNavCamReset();
        }
    }
    Unlink(this);
}

String ChoreInst::RemapAgentName(const String& name) const
{
    auto it = mAgentNameMap.find(name);
    return it != mAgentNameMap.end() ? it->second : name;
}

void ChoreInst::UpdateAll()
{
    // A completion met on the way may unlink or destroy the next instance: it moves the cursor.
    for (ChoreInst* inst = sInstances.GetHead(); inst != nullptr; inst = sNextToUpdate) {
        sNextToUpdate = InstList::Next(inst);
        if (!inst->mpController || !inst->mpController->IsActive())
            continue;
        // The agent instances' control values are applied here once they exist.
    }
    sNextToUpdate = nullptr;
}
