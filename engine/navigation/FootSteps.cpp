/*
 * Turns the heights of an agent's foot nodes into step sounds. SetAgent ties the module to the
 * agent's properties, and the key callbacks then fill in thresholds, sound files and monitors, at
 * once and again whenever a key changes. PeriodicCall lets each monitor measure its foot and, if
 * at least one landed, has PlayFootStep start a single sound. The monitors carry their own copies
 * of the two thresholds, so the height setters write to the module and to its monitors. The
 * callbacks hold a pointer to the module, so ClearAgent must run before it is destroyed or given
 * another agent.
 */
#include "navigation/FootSteps.h"

#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"
#include "foundation/Method1.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/WalkAnimator.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

#include <algorithm>
#include <new>

namespace {

namespace Keys {
// Describe writes these names and SetAgent listens to them. Property data is keyed by the same
// text, so a changed string would leave existing values unheard.
constexpr const char* kSoundFiles = "Footsteps - Sound files";
constexpr const char* kVolumeAdjust = "Footsteps - Volume Adjust";
constexpr const char* kMinHeight = "Footsteps - Min Height";
constexpr const char* kMaxHeight = "Footsteps - Max Height";
constexpr const char* kUseWalkAnimator = "Footsteps - Use Walk Animator";
constexpr const char* kPreload = "Footsteps - Preload";
constexpr const char* kFootNodes = "Footsteps - Foot Nodes";
} // namespace Keys

// Read by every monitor every frame.
const Symbol kUseWalkAnimatorKey(Keys::kUseWalkAnimator);

// Below this a frame ran no time worth measuring a foot in.
constexpr float kMinFrameTime = 0.000001f;
// The walk must be blended in this far before its feet count.
constexpr float kMinWalkContribution = 0.9f;

// The module file: every key at its default, in this order.
void Describe(PropertySet& set)
{
    using namespace Keys;
    set.SetKeyValue(Symbol(kFootNodes), DCArray<String>());
    set.SetKeyValue(Symbol(kSoundFiles), DCArray<Handle<SoundData>>());
    // The member starts at 0.5, but that value only lasts until the first SetVolumeAdjust call.
    set.SetKeyValue(Symbol(kVolumeAdjust), 0.9f);
    // The gap between the two heights keeps a foot that trembles near the ground from stepping
    // repeatedly, so the minimum has to stay below the maximum. With 0.1 and 0.05 instead, a foot
    // resting at 0.07 would land every second frame.
    set.SetKeyValue(Symbol(kMinHeight), 0.05f);
    set.SetKeyValue(Symbol(kMaxHeight), 0.075f);
    set.SetKeyValue(Symbol(kUseWalkAnimator), true);
    set.SetKeyValue(Symbol(kPreload), false);
}

// Where the node is in its agent's own frame.
Vector3 PositionInAgentFrame(Node& node, const Agent& agent)
{
    const Vector3 world = node.GetWorldTransform().mTrans;
    const Transform& place = agent.GetWorldTransform();
    // The conjugate of a unit rotation is its inverse, so this undoes the agent's placement. For
    // an unrotated agent at (10, 2, 0), a node at (10, 2.04, 0) gives y = 0.04: the height is
    // relative to the agent's origin, whatever the ground level in the world.
    return place.mRot.Conjugate() * (world - place.mTrans);
}

// The agent a node moves with: its own, else the module's.
Agent* AgentOf(Node& node, Agent* fallback)
{
    Agent* agent = node.GetAgent();
    return agent != nullptr ? agent : fallback;
}

// New pairs with Delete on the heap, Construct and CopyConstruct pair with Destroy in memory the
// caller provides. Mixing the pairs would free memory that was never allocated here, or leak it.
void* NewFootSteps() { return new (std::nothrow) FootSteps(); }
void DeleteFootSteps(void* object) { delete static_cast<FootSteps*>(object); }
void ConstructFootSteps(void* memory) { new (memory) FootSteps(); }
void CopyConstructFootSteps(void* memory, const void* source)
{
    new (memory) FootSteps(*static_cast<const FootSteps*>(source));
}
void DestroyFootSteps(void* object) { static_cast<FootSteps*>(object)->~FootSteps(); }

void RegisterFootStepsTypes()
{
    // The returned descriptions are ignored; the calls are made for their effect of setting the
    // types up.
    GetMetaClassDescription<FootSteps>();
    GetMetaClassDescription<FootSteps::FootStepMonitor>();
    GetMetaClassDescription<DCArray<Handle<SoundData>>>();
}

MetaTypeRegistration sFootStepsTypes(MetaTypeGroup::Further, &RegisterFootStepsTypes);

} // namespace

// ---- The monitor of one foot ----

void FootSteps::FootStepMonitor::SetNode(const Ptr<Node>& node)
{
    mpNode = node;
    // Starting with the foot up means that a foot already below the lower threshold counts as a
    // step the first time it is measured.
    mbFootDown = false;
    if (!node)
        return;
    // The fallback agent is read here, so mpAgent has to be set before SetNode is called.
    if (Agent* agent = AgentOf(*node, mpAgent.Get()))
        mLastLocalPos = PositionInAgentFrame(*node, *agent);
}

bool FootSteps::FootStepMonitor::Update()
{
    if (GameClock::FrameTime() < kMinFrameTime || !mpNode)
        return false;
    // Stays true when the agent has no properties or lacks the key, so the walk test is on by
    // default. The value is read from the properties on each call rather than from the module.
    bool use = true;
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProps())
            props->GetKeyValue(kUseWalkAnimatorKey, use);
    }
    // The key came from the module's agent, but the walk animator and the frame of measurement
    // belong to the agent the node moves with. The two can differ.
    Agent* agent = AgentOf(*mpNode, mpAgent.Get());
    if (agent == nullptr)
        return false;
    if (use) {
        if (WalkAnimator* walker = WalkAnimator::GetForAgent(*agent)) {
            const PlaybackController* forward = walker->mpForwardController.Get();
            // A walk animator without a forward controller counts as 0 and so silences the feet,
            // while an agent without any walk animator skips this test altogether.
            const float contribution = forward != nullptr ? forward->mEffectiveContribution : 0.0f;
            // Leaves mbFootDown as it was. A foot that was down when the walk faded out must rise
            // above the upper threshold again before it can make a step.
            if (contribution < kMinWalkContribution)
                return false;
        }
    }
    const Vector3 local = PositionInAgentFrame(*mpNode, *agent);
    bool stepped = false;
    // Two thresholds give one step per landing. With 0.05 and 0.075, the heights 0.09, 0.04, 0.06,
    // 0.04, 0.08, 0.03 step at the first 0.04 and at 0.03; the dip from 0.06 to 0.04 is ignored
    // because the foot never passed 0.075.
    if (mbFootDown) {
        if (local.y > mMaxHeight)
            mbFootDown = false;
    } else if (local.y < mMinHeight) {
        mbFootDown = true;
        stepped = true;
    }
    mLastLocalPos = local;
    return stepped;
}

// ---- Life ----

FootSteps::FootSteps() = default;

// The copy names the same agent without listening to its keys, so its thresholds, files and
// monitors stay as copied until a setter or SetAgent is called on it.
FootSteps::FootSteps(const FootSteps& other)
    : Periodic(other), mpAgent(other.mpAgent), mbUseWalkAnimator(other.mbUseWalkAnimator),
      mbPreload(other.mbPreload), mNextSound(other.mNextSound), mVolumeAdjust(other.mVolumeAdjust),
      mMinHeight(other.mMinHeight), mMaxHeight(other.mMaxHeight), mSoundOrder(other.mSoundOrder),
      mFootNodeNames(other.mFootNodeNames), mSoundFiles(other.mSoundFiles), mMonitors(other.mMonitors)
{
}

FootSteps::~FootSteps()
{
    // Comes first, so that no key change can call back into a module whose lists are being taken
    // apart.
    ClearAgent();
    for (Handle<SoundData>& file : mSoundFiles) {
        // Files that were never loaded have nothing open and are passed over.
        if (file.IsLoaded()) {
            if (SoundData* data = file.GetObject())
                data->Close();
        }
    }
    mMonitors = DCArray<FootStepMonitor>();
    mSoundFiles = DCArray<Handle<SoundData>>();
}

void FootSteps::SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // The agent needs properties, a node to hold the module, and the module's property set among
    // its parents; otherwise it simply gets no foot steps.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* module = new (std::nothrow) FootSteps();
    if (module == nullptr)
        return;
    // The callbacks run inside this call, so the module already has its sounds and monitors when
    // the node receives it.
    module->SetAgent(Ptr<Agent>(&agent));
    agent.mpNode->AddObject<FootSteps>(module, Symbol());
}

bool FootSteps::WriteDefaultModuleProps()
{
    return AgentModules::WriteModuleFile("module_footsteps.prop", &Describe);
}

float FootSteps::GetFrameTime()
{
    return GameClock::FrameTime();
}

FootSteps* FootSteps::GetForAgent(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<FootSteps>(Symbol(), false) : nullptr;
}

void FootSteps::ClearAgent()
{
    if (!mpAgent)
        return;
    // Callbacks are found by their owner, so one call drops all that SetAgent added for this
    // module.
    if (PropertySet* props = mpAgent->GetRuntimeProps())
        props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
}

void FootSteps::SetAgent(const Ptr<Agent>& agent)
{
    // A module moved to another agent must not go on hearing the first one's keys.
    ClearAgent();
    mpAgent = agent;
    PropertySet* props = mpAgent ? mpAgent->GetRuntimeProps() : nullptr;
    if (props == nullptr)
        return;
    using namespace Keys;
    using F = FootSteps;
    auto add = [&](const char* key, FunctionBase* callback) { props->AddKeyCallback(Symbol(key), callback); };
    add(kSoundFiles, new Method1<F, DCArray<Handle<SoundData>>>(this, &F::SetSoundFiles));
    add(kVolumeAdjust, new Method1<F, float>(this, &F::SetVolumeAdjust));
    add(kMinHeight, new Method1<F, float>(this, &F::SetMinHeight));
    add(kMaxHeight, new Method1<F, float>(this, &F::SetMaxHeight));
    add(kUseWalkAnimator, new Method1<F, bool>(this, &F::SetUseWalkAnimator));
    add(kPreload, new Method1<F, bool>(this, &F::SetPreload));
    // Last, so that the monitors it makes get the final thresholds.
    add(kFootNodes, new Method1<F, DCArray<String>>(this, &F::SetFootNodes));
    // Delivers the current key values now; without it the module would keep its member defaults
    // until somebody changed a key.
    props->CallCallbacksOfOwner(this);
}

// ---- Key callbacks ----

void FootSteps::SetMinHeight(float height)
{
    // The module's copy serves monitors made later by SetFootNodes, the loop updates those that
    // already exist.
    mMinHeight = height;
    for (FootStepMonitor& monitor : mMonitors)
        monitor.mMinHeight = height;
}

void FootSteps::SetMaxHeight(float height)
{
    mMaxHeight = height;
    for (FootStepMonitor& monitor : mMonitors)
        monitor.mMaxHeight = height;
}

void FootSteps::SetSoundFiles(const DCArray<Handle<SoundData>>& files)
{
    mSoundFiles = files;
    // Newly assigned files have not been through preloading, so the current setting is applied to
    // them again. With preload off this opens nothing.
    SetPreload(mbPreload);
    RebuildSoundOrder();
}

void FootSteps::RebuildSoundOrder()
{
    // Fills the order with the file indices in sequence, 0, 1, 2 for three files, and starts again
    // at the front. It must run after each change of mSoundFiles, since old indices may lie past
    // the end of the new list.
    mSoundOrder.ClearElements();
    for (int i = 0; i < mSoundFiles.GetSize(); ++i)
        mSoundOrder.AppendElement(i);
    mNextSound = 0;
}

void FootSteps::SetPreload(bool preload)
{
    mbPreload = preload;
    // Switching preload off does not close files that are already open.
    if (!preload)
        return;
    for (Handle<SoundData>& file : mSoundFiles) {
        SoundData* data = file.GetObject();
        if (data == nullptr)
            continue;
        data->EnsureOpen();
        // Both bits change together so that the sound is held as a sample and not streamed; the
        // other flags are kept.
        data->mFlags = (data->mFlags | SoundData::eLoadAsSample) & ~uint32_t(SoundData::eForceStream);
    }
}

void FootSteps::SetFootNodes(const DCArray<String>& names)
{
    // The old monitors go even when there is no agent, so none is left watching a node of an
    // earlier one.
    mMonitors = DCArray<FootStepMonitor>();
    mFootNodeNames = names;
    if (!mpAgent)
        return;
    for (const String& name : mFootNodeNames) {
        Ptr<Node> node = mpAgent->FindNode(Symbol(name));
        // Names without a node are skipped, so there can be fewer monitors than names and their
        // indices need not match.
        if (!node)
            continue;
        FootStepMonitor monitor;
        monitor.mpAgent = mpAgent;
        monitor.SetNode(node);
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
        mMonitors.AppendElement(monitor);
    }
}

// ---- The frame ----

void FootSteps::PeriodicCall()
{
    if (mMonitors.IsEmpty())
        return;
    bool stepped = false;
    // Every foot is measured, even after one has landed: two landing together make one sound.
    for (FootStepMonitor& monitor : mMonitors)
        stepped = monitor.Update() || stepped;
    if (stepped)
        PlayFootStep();
}

void FootSteps::PlayFootStep()
{
    if (mSoundOrder.IsEmpty())
        return;
    // The sounds open on the first step when they were not preloaded.
    if (!mbPreload) {
        // SetPreload also stores its argument, so the flag is put back afterwards. Otherwise a
        // later SetSoundFiles would open its files ahead of time although the key says not to.
        SetPreload(true);
        mbPreload = false;
    }
    Handle<SoundData> sound;
    // At most one more try than there are files, skipping those that do not load.
    for (int tries = 0; sound.GetObject() == nullptr && tries <= mSoundOrder.GetSize(); ++tries) {
        // Past the last entry the order starts over. With three files and mNextSound at 3, the
        // next index is 0; if none of them loads, the loop ends after four tries.
        if (mNextSound >= mSoundOrder.GetSize())
            RebuildSoundOrder();
        const int index = mSoundOrder[mNextSound++];
        if (index >= 0 && index < mSoundFiles.GetSize())
            sound = mSoundFiles[index];
    }
    // The loop can also end on a handle that failed to load, so the object is checked once more.
    SoundData* data = sound.GetObject();
    if (data == nullptr)
        return;
    Ptr<PlaybackController> controller = new PlaybackController();
    if (!controller)
        return;
    controller->SetLength(data->GetLength());
    controller->SetName(Symbol(sound.GetObjectName()));
    // The controller's object list owns the sound from here on.
    if (Sound::PlayUnder(sound, controller.Get(), true) == nullptr)
        return;
    controller->mFlags.Set(PlaybackController::eRealTime);
    // The volume is handed over when the step starts, so a later change of the key affects only
    // the steps that follow.
    controller->SetContribution(mVolumeAdjust);
    controller->Play();
}

// ---- Type description ----

const MetaClassOperations* MetaType<FootSteps>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewFootSteps, &DeleteFootSteps, &ConstructFootSteps,
                                                     &CopyConstructFootSteps, &DestroyFootSteps, nullptr};
    return &sOperations;
}

void MetaType<FootSteps>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[1];
    // Only the agent is described as a member; thresholds, sounds and foot names come from the
    // agent's keys through the callbacks.
    Meta::InitMember(sMembers[0], "mpAgent", Meta::OffsetIn(&FootSteps::mpAgent), 0,
                     &GetMetaClassDescription<Ptr<PtrBase>>);
    Meta::LinkMembers(d, sMembers);
}
