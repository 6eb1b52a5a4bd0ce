#include "chore/ChoreInst.h"

#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreJoints.h"
#include "chore/ChoreResource.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Method1.h"
#include "language/Subtitle.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "foundation/GameClock.h"

#include <new>
#include <string_view>

namespace {

using CompletedHook = Method1<ChoreInst, PlaybackController>;

ChoreInst::InstList sInstances;
ChoreInst* sNextToUpdate = nullptr;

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

const ChoreInst::InstList& ChoreInst::GetList() { return sInstances; }

ChoreInst::ChoreInst() { sInstances.PushBack(this); }

ChoreInst::~ChoreInst()
{
    if (Ptr<PlaybackController> controller = mpController) {
        controller->CallEndCallbacks();
        controller->Complete();
    }
    while (ChoreAgentInst* agentInst = mAgentInstances.GetHead()) {
        mAgentInstances.Remove(agentInst);
        delete agentInst;
    }
    mAgentNameMap.clear();
    Unlink(this);
    ReleaseController();
    mhChore.Detach();
}

void ChoreInst::SetChore(const Handle<Chore>& chore)
{
    mhChore = chore;
    mpUnheldChore = nullptr;
}

void ChoreInst::SetNestedChore(Chore* chore)
{
    if (chore != nullptr && chore->GetHandleObjectInfo() != nullptr) {
        SetChore(Handle<Chore>(chore->GetHandleObjectInfo()));
        return;
    }
    mhChore.Detach();
    mpUnheldChore = chore;
}

Chore* ChoreInst::GetChore() const
{
    Chore* chore = mhChore.GetObject();
    return chore != nullptr ? chore : mpUnheldChore;
}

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
    if (const Chore* chore = GetChore()) {
        if (chore->mRenderDelay > 0)
            GameClock::RequestFrameSkip(chore->mRenderDelay);
        if (chore->mbResetNavCamsOnExit) {
            ConsoleLine(0, nullptr) << "ChoreInst::PlaybackCompleted" << ": \"" << chore->mName
                                    << "\" is reseting nav cameras...\n";
            ChoreJoints::Get().ResetNavCams();
        }
    }
    Unlink(this);
}

void ChoreInst::Build(const Map<String, String>* remap)
{
    Chore* chore = GetChore();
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
        // A chore made for one scene plays on whichever scene is at the bottom, also over an agent
        // of that name that a scene brought in from another.
        if ((!agent || agent->mbReferenced) && std::string_view(name).find(".scene") != std::string_view::npos) {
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
        // A chore agent listed twice binds its resources again into the instance made first time.
        ChoreAgentInst* earlier = nullptr;
        for (ChoreAgentInst* a = mAgentInstances.GetTail(); a != nullptr; a = AgentInstList::Prev(a)) {
            if (a->mpChoreAgent == choreAgent) {
                earlier = a;
                break;
            }
        }
        if (earlier != nullptr) {
            chore->BuildAgentResources(*earlier, choreAgent, mpController.Get());
            continue;
        }
        Ptr<ChoreAgentInst> agentInst = AddAgentInst(choreAgent, agent);
        if (!agentInst)
            continue;
        if (AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), true))
            manager->ApplyAnimation(mpController, Ptr<Animation>(agentInst.Get()), -1);
    }
}

Ptr<ChoreAgentInst> ChoreInst::AddAgentInst(const Ptr<ChoreAgent>& choreAgent, const Ptr<Agent>& agent)
{
    Chore* chore = GetChore();
    if (!choreAgent || !agent || chore == nullptr)
        return nullptr;
    mAgentNameMap[choreAgent->mAgentName] = agent->mName;
    ChoreAgentInst* agentInst = chore->CreateChoreAgentInst(choreAgent, agent.Get(), mpController.Get());
    if (agentInst == nullptr)
        return nullptr;
    agentInst->mpChoreInst = this;
    mAgentInstances.PushBack(agentInst);
    // The mesh's animated values must exist before the agent's values bind to them.
    if (agent->mpNode != nullptr) {
        if (auto* mesh = agent->mpNode->GetObject<RenderObject_Mesh>(Symbol(), false))
            mesh->PrepareToDraw();
    }
    agentInst->SetController(mpController.Get());
    return agentInst;
}

Ptr<ChoreAgentInst> ChoreInst::FindAgentInstanceOfAgent(const Ptr<Agent>& agent) const
{
    if (!agent)
        return nullptr;
    for (ChoreAgentInst* a = mAgentInstances.GetHead(); a != nullptr; a = AgentInstList::Next(a)) {
        if (a->mpAgent.Get() == agent.Get())
            return a;
    }
    return nullptr;
}

Ptr<ChoreAgentInst> ChoreInst::FindAgentInstance(const String& agentName) const
{
    for (ChoreAgentInst* a = mAgentInstances.GetHead(); a != nullptr; a = AgentInstList::Next(a)) {
        if (const Agent* agent = a->mpAgent.Get(); agent != nullptr && agent->mName == agentName)
            return a;
    }
    return nullptr;
}

String ChoreInst::RemapAgentName(const String& name) const
{
    auto it = mAgentNameMap.find(name);
    return it != mAgentNameMap.end() ? it->second : name;
}

namespace {

// The instance that plays on the controller, when it is the one it plays on.
ChoreInst* InstanceOn(PlaybackController& controller)
{
    ChoreInst* inst = controller.GetObject<ChoreInst>(Symbol(), false);
    return inst != nullptr && inst->mpController.Get() == &controller ? inst : nullptr;
}

// Deeper than chores nest (each nesting is a resource's clock under its chore's).
constexpr int kMostTreeDepth = 64;

// Every chore played inside the controller's tree, each after the chore it plays in: an inner
// chore's clock is one of its outer chore's resources.
void ApplyNestedControlValues(PlaybackController& controller, int depth)
{
    if (depth >= kMostTreeDepth)
        return;
    for (Ptr<PlaybackController> child = controller.mpFirstChild; child; child = child->mpNextSibling) {
        if (ChoreInst* nested = InstanceOn(*child))
            nested->ApplyControlValues();
        ApplyNestedControlValues(*child, depth + 1);
    }
}

} // namespace

bool ChoreInst::IsNested() const
{
    if (!mpController)
        return false;
    for (PlaybackController* c = mpController->mpParent.Get(); c != nullptr; c = c->mpParent.Get()) {
        if (InstanceOn(*c) != nullptr)
            return true;
    }
    return false;
}

void ChoreInst::ApplyTreeControlValues()
{
    ApplyControlValues();
    if (PlaybackController* controller = mpController.Get())
        ApplyNestedControlValues(*controller, 0);
}

void ChoreInst::UpdateAll()
{
    // A completion met on the way may unlink or destroy the next instance: it moves the cursor.
    for (ChoreInst* inst = sInstances.GetHead(); inst != nullptr; inst = sNextToUpdate) {
        sNextToUpdate = InstList::Next(inst);
        if (!inst->mpController || !inst->mpController->IsActive())
            continue;
        // A chore played inside another moves with it: the outer chore's step sets it and takes
        // the skips of its lines, so that a skip finds every chore of the tree at its new time.
        if (inst->IsNested())
            continue;
        inst->ApplyTreeControlValues();
        inst->TakeLineSkips();
        // Sounds had their frame before the chore moved: a line begun now is heard now, as it shows.
        if (PlaybackController* controller = inst->mpController.Get())
            Subtitle::StartVoicesOfBegunLines(*controller);
    }
    sNextToUpdate = nullptr;
}

void ChoreInst::ApplyControlValues()
{
    for (ChoreAgentInst* a = mAgentInstances.GetHead(); a != nullptr; a = AgentInstList::Next(a))
        a->ApplyControlValues();
}

void ChoreInst::TakeLineSkips()
{
    const Ptr<PlaybackController> controller = mpController;
    if (!controller)
        return;
    // Each jump ends one line; a chore has far fewer lines than this.
    constexpr int kMostSkipsAnUpdate = 256;
    for (int i = 0; i < kMostSkipsAnUpdate; ++i) {
        Subtitle* line = Subtitle::FindLineToSkip(*controller);
        if (line == nullptr)
            break;
        const int after = line->TakeSkipsAfter();
        line->AdvanceToEndNow();
        ApplyTreeControlValues();
        // Skips asked past a line take the ones after it, across the pause before the next;
        // past the chore's last line, they are for the line that begins next in this frame,
        // whoever says it.
        int left = Subtitle::PassSkips(*controller, after);
        if (left > 0 && MoveToNextLine())
            left = Subtitle::PassSkips(*controller, after);
        if (left > 0)
            Subtitle::OweSkips(left);
    }
}

float ChoreInst::NextLineTime()
{
    Chore* chore = GetChore();
    PlaybackController* controller = mpController.Get();
    if (chore == nullptr || controller == nullptr)
        return -1.0f;
    const float now = controller->mSyncTime;
    float next = -1.0f;
    const auto take = [&](float start) {
        if (start > now && (next < 0.0f || start < next))
            next = start;
    };
    for (int i = 0; i < chore->GetNumResources(); ++i) {
        Ptr<ChoreResource> resource = chore->GetResource(i);
        if (!resource || !resource->mbEnabled)
            continue;
        const String extension = resource->mResName.Extension();
        if (!extension.EqualsNoCase("lang") && !extension.EqualsNoCase("langres"))
            continue;
        for (int b = 0; b < resource->mBlocks.GetSize(); ++b)
            take(resource->mBlocks[b].mStartTime);
    }
    // A chore playing inside this one: its next line is as far ahead on this clock as on its own
    // (a line keeps its chore's pace, as a skip's jump to its end takes it).
    for (Ptr<PlaybackController> child = controller->mpFirstChild; child; child = child->mpNextSibling) {
        ChoreInst* nested = InstanceOn(*child);
        if (nested == nullptr || !(child->mEffectiveContribution > 0.0f))
            continue;
        const float inner = nested->NextLineTime();
        if (inner >= 0.0f)
            take(now + (inner - child->mSyncTime));
    }
    return next;
}

bool ChoreInst::MoveToNextLine()
{
    PlaybackController* controller = mpController.Get();
    const float next = NextLineTime();
    if (controller == nullptr || next < 0.0f)
        return false;
    controller->SetTime(next);
    controller->mFlags.Set(PlaybackController::eTimeSet);
    ApplyTreeControlValues();
    return true;
}

Ptr<ChoreInst> Chore::CreateInstance(int32_t priority, const Map<String, String>* remap, PlaybackController* controller)
{
    if (controller == nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << mName << "\": no controller to play it on\n";
        return nullptr;
    }
    // The instance holds its chore through the cache: a chore the cache does not hold could go
    // while it plays.
    if (GetHandleObjectInfo() == nullptr) {
        ConsoleLine(0, nullptr) << "Chore \"" << mName << "\": not a loaded resource, cannot be played\n";
        return nullptr;
    }
    ChoreInst* inst = ChoreInst::Create();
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

ChoreInst* ChoreInst::Create()
{
    return static_cast<ChoreInst*>(GetMetaClassDescription<ChoreInst>()->New());
}

const MetaClassOperations* MetaType<ChoreInst>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<ChoreInst>, &MetaDetail::DeleteObject<ChoreInst>, &MetaDetail::ConstructObject<ChoreInst>,
        nullptr, &MetaDetail::DestroyObject<ChoreInst>, nullptr};
    return &sOperations;
}

// ---- Agent instances and their resources ----

namespace {

// A callback on the chore's controller that passes its completion or its activity on to one
// resource's child controller, which it keeps.
class ChildControllerHook : public FunctionBase {
public:
    enum Kind { eComplete, eFollowActive };

    ChildControllerHook(PlaybackController* child, Kind kind) : mpChild(child), mHookKind(kind) {}
    ~ChildControllerHook() override
    {
        static_assert(sizeof(ChildControllerHook) <= sizeof(FunctionObjectPoolData), "callbacks fit one pool entry");
    }

    void* GetObject() const override { return mpChild.Get(); }
    void* GetTarget() const override { return mpChild.Get(); }
    bool Call(void* arg, MetaClassDescription*) override
    {
        PlaybackController* child = mpChild.Get();
        const auto* parent = static_cast<const PlaybackController*>(arg);
        if (child == nullptr || parent == nullptr)
            return false;
        if (mHookKind == eComplete)
            child->Complete();
        else
            child->SetActive(parent->IsActive());
        return true;
    }
    bool IsSameBinding(const FunctionBase& other) const override
    {
        const auto* hook = dynamic_cast<const ChildControllerHook*>(&other);
        return hook != nullptr && hook->mpChild.Get() == mpChild.Get() && hook->mHookKind == mHookKind;
    }

private:
    Ptr<PlaybackController> mpChild;
    Kind mHookKind;
};

const Symbol& ControlTimeName()
{
    static const Symbol sName("time");
    return sName;
}
const Symbol& ControlContributionName()
{
    static const Symbol sName("contribution");
    return sName;
}

// Chores nested in chores are followed this deep; a chore that contains itself stops here.
int sNestedPlayDepth = 0;
constexpr int kMaxNestedPlayDepth = 16;

} // namespace

ChoreAgentInst* Chore::CreateChoreAgentInst(const Ptr<ChoreAgent>& choreAgent, Agent* agent,
                                            PlaybackController* controller)
{
    auto* agentInst = new (std::nothrow) ChoreAgentInst();
    if (agentInst == nullptr)
        return nullptr;
    agentInst->mName = Symbol(mName.c_str());
    agentInst->mLength = mLength;
    agentInst->Init(choreAgent, agent);
    BuildAgentResources(*agentInst, choreAgent, controller);
    return agentInst;
}

void Chore::BuildAgentResources(ChoreAgentInst& agentInst, const Ptr<ChoreAgent>& choreAgent,
                                PlaybackController* controller)
{
    if (!choreAgent)
        return;
    for (int i = 0; i < choreAgent->mResources.GetSize(); ++i) {
        // Chores made at run time are not checked as loaded ones are: an index may name nothing.
        Ptr<ChoreResource> resource = GetResource(choreAgent->mResources[i]);
        if (!resource || !resource->mbEnabled)
            continue;
        Ptr<PlaybackController> child = new PlaybackController();
        if (!child)
            continue;
        child->mFlags.Set(PlaybackController::eDriven);
        if (controller != nullptr)
            child->SetParent(controller);
        child->SetName(Symbol(resource->mResName.c_str()));
        if ((resource->mFlags.mFlags & ChoreResource::eMusicChannel) != 0)
            child->mFlags.Set(PlaybackController::eMusic);
        child->SetLength(resource->mResLength);
        child->SetPriority(resource->mPriority);
        if (resource->mbNoPose)
            child->mFlags.Set(PlaybackController::eNoPose);
        else
            child->mFlags.Clear(PlaybackController::eNoPose);

        Animation& control = resource->mControlAnimation;
        AnimationValueInterfaceBase* time = control.FindAnimatedValue(ControlTimeName(), nullptr, 0).Get();
        if (!agentInst.AddControlBinding(ChoreAgentInst::eControlTime, child.Get(), time) && controller != nullptr)
            child->SyncTimeToParent();
        agentInst.AddControlBinding(ChoreAgentInst::eControlContribution, child.Get(),
                                    control.FindAnimatedValue(ControlContributionName(), nullptr, 0).Get());

        agentInst.mpCurrentResource = resource.Get();
        agentInst.mpCurrentController = child;
        void* object = resource->mhObject.GetHandleObjectPointer();
        if (object != nullptr && !resource->mbEmbedded) {
            if (HandleObjectInfo* entry = resource->mhObject.GetHandleObjectInfo())
                child->LockObject(entry);
        }
        ChoreResourceBinding* binding = &agentInst;
        if (object != nullptr && !resource->mbIsAgentResource) {
            if (MetaClassDescription* type = resource->mhObject.GetObjectDescription()) {
                type->CastToConcreteObject(&object, &type);
                if (MetaOperation play = type->GetOperationSpecialization(eMetaOp_AddToChoreInst))
                    play(object, type, nullptr, binding);
            }
        }
        Animation::MetaOperation_AddToChoreInst(&control, GetMetaClassDescription<Animation>(), nullptr, binding);
        agentInst.mpCurrentResource = nullptr;
        agentInst.mpCurrentController = nullptr;

        if (controller != nullptr) {
            if (FunctionBase* hook = new ChildControllerHook(child.Get(), ChildControllerHook::eComplete))
                controller->mCompletedCallbacks.PushBack(hook);
            if (FunctionBase* hook = new ChildControllerHook(child.Get(), ChildControllerHook::eFollowActive))
                controller->mActiveChangedCallbacks.PushBack(hook);
        }
    }
}

int Chore::MetaOperation_AddToChoreInst(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* nestedChore = static_cast<Chore*>(object);
    auto* outer = dynamic_cast<ChoreAgentInst*>(static_cast<ChoreResourceBinding*>(userData));
    if (nestedChore == nullptr || outer == nullptr)
        return eMetaOp_Fail;
    PlaybackController* child = outer->mpCurrentController.Get();
    if (child == nullptr)
        return eMetaOp_Fail;
    if (sNestedPlayDepth >= kMaxNestedPlayDepth) {
        ConsoleLine(0, nullptr) << nestedChore->mName << ": chores nested too deep, not played\n";
        return eMetaOp_Fail;
    }
    ChoreInst* nested = ChoreInst::Create();
    if (nested == nullptr)
        return eMetaOp_Fail;
    child->AddObject<ChoreInst>(nested, Symbol());
    nested->SetNestedChore(nestedChore);
    nested->SetController(child);

    int index = outer->mpChoreAgent ? nestedChore->FindAgent(outer->mpChoreAgent->mAgentName) : -1;
    if (index < 0)
        index = nestedChore->FindAgent(String("default"));
    Ptr<Agent> agent = outer->mpAgent.Get();
    if (index >= 0 && agent) {
        ++sNestedPlayDepth;
        nested->AddAgentInst(nestedChore->GetAgent(index), agent);
        if (Ptr<ChoreAgentInst> inner = nested->FindAgentInstanceOfAgent(agent))
            Animation::MetaOperation_AddToChoreInst(static_cast<Animation*>(inner.Get()),
                                                    GetMetaClassDescription<Animation>(), nullptr, userData);
        --sNestedPlayDepth;
    }
    return eMetaOp_Succeed;
}
