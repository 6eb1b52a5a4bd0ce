#include "chore/ChoreInst.h"

#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperation.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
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

void ChoreInst::Build(const Map<String, String>* remap)
{
    const Chore* chore = mhChore.GetObject();
    if (chore == nullptr)
        return;
    for (int i = 0; i < chore->GetNumAgents(); ++i) {
        Ptr<ChoreAgent> choreAgent = chore->GetAgent(i);
        if (!choreAgent)
            continue;
        String name = choreAgent->mAgentName;
        if (remap != nullptr) {
            if (auto it = remap->find(name); it != remap->end()) {
                ConsoleLine(0, nullptr) << "Remapping chore agent \"" << name << "\" to world agent \"" << it->second
                                        << "\"\n";
                name = it->second;
            }
        }
        if (name.Length() == 0)
            continue;
        Ptr<Agent> agent = Agent::FindAgent(name);
        // A chore made for one scene plays on whichever scene is at the bottom.
        if (!agent && std::string_view(name).find(".scene") != std::string_view::npos) {
            if (Scene* bottom = Scene::GetBottomScene()) {
                agent = bottom->GetSceneAgent();
                if (agent)
                    ConsoleLine(0, nullptr) << "ChoreInst::Build() - " << name
                                            << " not found! Replacing with current scene: " << agent->mName << "\n";
            }
        }
        if (!agent) {
            ConsoleLine(0, nullptr) << chore->mName << ": Chore agent \"" << name
                                    << "\" could not be found in the world.\n";
            continue;
        }
        AddAgentInst(choreAgent, agent);
    }
}

void ChoreInst::AddAgentInst(const Ptr<ChoreAgent>& choreAgent, const Ptr<Agent>& agent)
{
    if (!choreAgent || !agent)
        return;
    mAgentNameMap[choreAgent->mAgentName] = agent->mName;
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

Ptr<ChoreInst> Chore::CreateInstance(int32_t priority, const Map<String, String>* remap, PlaybackController* controller)
{
    if (controller == nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << mName << "\": no controller to play it on\n";
        return nullptr;
    }
    auto* inst = new ChoreInst();
    if (inst == nullptr)
        return nullptr;
    controller->AddObject<ChoreInst>(inst, Symbol());
    inst->SetChore(Handle<Chore>(GetHandleObjectInfo()));
    MetaOperation_LoadDependentResources(this, GetMetaClassDescription<Chore>(), nullptr, nullptr);
    inst->SetController(controller);
    inst->Build(remap);
    controller->SetName(Symbol(mName.c_str()));
    controller->SetPriority(priority);
    controller->SetLength(mLength);
    if (mbEndPause)
        controller->mFlags.Set(PlaybackController::eEndPause);
    else
        controller->mFlags.Clear(PlaybackController::eEndPause);
    return inst;
}

const MetaClassOperations* MetaType<ChoreInst>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<ChoreInst>, &MetaDetail::DeleteObject<ChoreInst>, &MetaDetail::ConstructObject<ChoreInst>,
        nullptr, &MetaDetail::DestroyObject<ChoreInst>, nullptr};
    return &sOperations;
}
