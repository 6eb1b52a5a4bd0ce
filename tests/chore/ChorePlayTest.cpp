// Playing chores on agents: resources under child controllers, their values mixed into the
// agents, control values, group filters, attachments, nested chores and the scene rule.
#include "../scene/SceneFixture.h"
#include "../scene/SkeletonFixture.h"
#include "../animation/MixerTestUtil.h"
#include "../animation/RampValue.h"
#include "joints/ScopedJoints.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationMixerBase.h"
#include "animation/AnimationMixerValueInfo.h"
#include "animation/ChoreResourceBinding.h"
#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "chore/ChoreResource.h"
#include "foundation/GameClock.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleObjectInfo.h"
#include "scene/SceneInstData.h"

#include <cmath>
#include <string>
#include <vector>

namespace scenetest {
namespace {

// Plays chores on agents in a scene and reads the results from the tree of child controllers, the
// agents' runtime properties and the mixers held by the agent instances. A typical test fills a
// cached chore with chore agents and resources, starts it on a new controller, and steps it with
// Frame, which moves the clocks, applies control values and mixes into the agents, in that order.
// Completing the controller must then undo what playing set up, such as attachments, records and
// bindings. A few tests go below this path and drive an agent instance directly, where a single
// rule is easier to isolate.
const int32_t kPropertyFlags = AnimationValueInterfaceBase::eValueProperty;
// The kind of a value sits in the top eight bits of its flags. The shift is done unsigned, so a
// large kind cannot overflow a signed integer.
const int32_t kBoneFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindSkeletonNode) << 24);
const int32_t kMoverFlags = int32_t(uint32_t(AnimationValueInterfaceBase::eKindAgentNode) << 24);

// Makes a value that reads the same at any time, so a test can tell which resource reached an
// agent without working out curves. Each call creates a new object for the caller to hand to an
// animation or a control animation; the control values named time and contribution are made with
// flags of 0 here.
template <class T>
AnimationValueInterfaceBase* Constant(const char* name, const T& value, int32_t flags)
{
    auto* constant = new SingleValue<T>();
    constant->mName = Symbol(name);
    constant->mFlags = flags;
    constant->mValue = value;
    return constant;
}

class ChorePlayTest : public SceneFixture {
protected:
    ChorePlayTest()
    {
        mClass = MakeSet("hero_class.prop");
        // Both keys start at 1, so a key that still reads 1 after a frame was not animated by a
        // chore.
        mClass.GetObject()->SetKeyValue(Symbol("speed"), 1.0f);
        mClass.GetObject()->SetKeyValue(Symbol("height"), 1.0f);
        // No movie player and no walker above the chores here.
        mJoints->SetMovieController = [](Agent&, PlaybackController*) { return false; };
        mJoints->SkipNextWalk = [](Agent&) {};
    }
    // This body runs before the base fixture is torn down, so controllers release their chore
    // instances while agents and cache still exist. The group filter preference is static and
    // would otherwise carry over from the filter test into later ones.
    ~ChorePlayTest() override
    {
        PlaybackController::KillAll();
        PlaybackController::PurgeUnreferenced();
        ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(false);
    }

    ScopedJoints<ChoreJoints> mJoints;

    Chore* CachedChore(const std::string& name, float length = 2.0f)
    {
        auto* chore = static_cast<Chore*>(GetMetaClassDescription<Chore>()->New());
        mCache->AddCachedObject<Chore>(String(name.c_str()), chore);
        chore->mName = String(name.c_str());
        chore->SetLength(length);
        return chore;
    }
    Animation* CachedAnimation(const std::string& name, std::initializer_list<AnimationValueInterfaceBase*> values)
    {
        auto* animation = static_cast<Animation*>(GetMetaClassDescription<Animation>()->New());
        mCache->AddCachedObject<Animation>(String(name.c_str()), animation);
        // Shorter than the 4 seconds AddResource gives a resource, so the length of a child
        // controller shows which of the two was used.
        animation->mLength = 1.0f;
        for (AnimationValueInterfaceBase* value : values)
            animation->AddAnimatedValue(value);
        return animation;
    }
    // A resource of the chore naming the file (of any type), listed by the chore agent.
    static ChoreResource* AddResource(Chore& chore, ChoreAgent& agent, const std::string& file,
                                      MetaClassDescription* type)
    {
        ChoreResource* resource = chore.AddResource();
        resource->mResName = String(file.c_str());
        // A name the cache does not hold is allowed here; the tests use that to play a resource
        // whose file is missing.
        resource->mhObject.SetObjectByName(String(file.c_str()), type);
        resource->mResLength = 4.0f;
        // The chore agent lists resources by their index in the chore, and the newest one has the
        // last index.
        agent.AddResource(chore.GetNumResources() - 1);
        return resource;
    }
    static ChoreResource* AddAnimation(Chore& chore, ChoreAgent& agent, const std::string& file)
    {
        return AddResource(chore, agent, file, GetMetaClassDescription<Animation>());
    }
    Ptr<Agent> Hero(const std::string& name) { return MakeAgent(name, {mClass}); }

    // Returns null when the chore refuses to make an instance. The instance itself is not handed
    // back because the controller carries it; InstOf fetches it from there. Priority 5 differs
    // from the priorities the tests expect on child controllers, so a mix-up of the two would
    // show.
    static Ptr<PlaybackController> Start(Chore& chore, const Map<String, String>* remap = nullptr)
    {
        Ptr<PlaybackController> controller = new PlaybackController();
        if (!chore.CreateInstance(5, remap, controller.Get()))
            return nullptr;
        controller->Play();
        return controller;
    }
    // One frame of the steps that play chores: clocks, control values, mixing into agents.
    static void Frame(float dt)
    {
        // The order matters: control values are read at the time the clocks have just reached, and
        // mixing then uses the times and contributions they set. Mixing first would show the
        // agents the previous frame's state.
        PlaybackController::UpdateAll(dt, dt);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(-1);
    }
    static float Key(Agent& agent, const char* key)
    {
        // Stays at -1 when the agent has no such key, which differs from the class value 1 and
        // from what the animations write.
        float value = -1.0f;
        agent.GetRuntimeProps()->GetKeyValue(Symbol(key), value);
        return value;
    }
    static std::vector<PlaybackController*> Children(const PlaybackController& controller)
    {
        std::vector<PlaybackController*> out;
        for (PlaybackController* c = controller.mpFirstChild.Get(); c != nullptr; c = c->mpNextSibling.Get())
            out.insert(out.begin(), c);  // newest first in the links: back to binding order
        return out;
    }
    static ChoreInst* InstOf(PlaybackController& controller)
    {
        return controller.GetObject<ChoreInst>(Symbol(), false);
    }

    Handle<PropertySet> mClass;
};

TEST_F(ChorePlayTest, EachEnabledResourceGetsAChildControllerSetUpFromItsRecord)
{
    Ptr<Agent> hero = Hero("Hero");
    Chore* chore = CachedChore("wave.chore");
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Hero");
    Animation* wave = CachedAnimation("wave.anm", {Constant("speed", 3.0f, kPropertyFlags)});
    ChoreResource* plain = AddAnimation(*chore, *agent, "wave.anm");
    plain->mPriority = 9;
    ChoreResource* off = AddAnimation(*chore, *agent, "off.anm");
    off->SetEnabled(false);
    ChoreResource* missing = AddAnimation(*chore, *agent, "missing.anm");
    missing->mFlags.Set(ChoreResource::eMusicChannel);
    missing->mbNoPose = true;
    // Set after AddResource so that it replaces the default length of 4.
    missing->mResLength = 7.0f;
    // An index naming no resource of the chore, as chores built at run time may hold.
    agent->mResources.AppendElement(42);
    agent->mResources.AppendElement(-1);

    Ptr<PlaybackController> controller = Start(*chore);
    ASSERT_TRUE(controller);
    const std::vector<PlaybackController*> children = Children(*controller);
    // The agent lists the indices 0, 1, 2, 42 and -1. Index 1 is disabled and the last two name no
    // resource, so two children remain; the missing file still gets one.
    ASSERT_EQ(children.size(), 2u);
    struct Row {
        const char* mName;
        float mLength;
        int32_t mPriority;
        bool mbMusic;
        bool mbNoPose;
    };
    // The test never sets the second row's priority of 1, so it is the resource's own default and
    // not the 5 the chore was started with.
    const Row rows[] = {{"wave.anm", 4.0f, 9, false, false}, {"missing.anm", 7.0f, 1, true, true}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].mName);
        PlaybackController* child = children[i];
        EXPECT_EQ(child->mName, Symbol(rows[i].mName));
        EXPECT_EQ(child->GetParent().Get(), controller.Get());
        EXPECT_TRUE(child->HasAny(PlaybackController::eDriven));
        EXPECT_FLOAT_EQ(child->mLength, rows[i].mLength);
        EXPECT_EQ(child->mPriority, rows[i].mPriority);
        EXPECT_EQ(child->HasAny(PlaybackController::eMusic), rows[i].mbMusic);
        EXPECT_EQ(child->HasAny(PlaybackController::eNoPose), rows[i].mbNoPose);
        EXPECT_TRUE(child->IsActive());
    }
    // The animation is held loaded while its child plays; a missing file holds nothing.
    EXPECT_GE(wave->GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_TRUE(children[1]->mObjectLocks.IsEmpty());

    // The chore plays on the agent and completes with its children.
    Frame(0.1f);
    // One frame is enough, since a constant does not depend on how far the controller has run.
    EXPECT_FLOAT_EQ(Key(*hero, "speed"), 3.0f);
    EXPECT_EQ(InstOf(*controller)->FindAgentInstance(String("Hero"))->mpAgent.Get(), hero.Get());
    controller->Complete();
    for (PlaybackController* child : children)
        EXPECT_TRUE(child->HasAny(PlaybackController::eDone));
    // The chore instance still hangs on the controller, but its agent instance has let go of the
    // agent, so a search by agent finds nothing.
    EXPECT_FALSE(InstOf(*controller)->FindAgentInstanceOfAgent(hero));
}

// A sound or a line a chore plays reads the resource being bound through the agent instance: its
// controller, its flags, the named values of its control animation and the chore's name.
TEST_F(ChorePlayTest, TheAgentInstanceShowsWhatItBindsToTheResourcesSoundsAndLines)
{
    // The chore is a plain local outside the cache: the agent instance reaches it through the
    // chore agent passed to Init and needs no handle.
    Chore chore;
    chore.mName = String("talk.chore");
    ChoreAgent* agent = chore.AddAgent();
    ChoreResource* resource = chore.AddResource();
    // Two separate bits, so the 0x300 expected below shows that the flags are passed on whole.
    resource->mFlags.mFlags = 0x100 | 0x200;
    auto* pitch = new SingleValue<float>();
    pitch->mName = Symbol("pitch");
    resource->mControlAnimation.AddAnimatedValue(pitch);

    ChoreAgentInst inst;
    // No world agent is given, because what the instance reports here depends on the chore side
    // alone.
    inst.Init(chore.GetAgent(0), nullptr);
    ASSERT_EQ(inst.mpChoreAgent.Get(), agent);
    inst.mpCurrentResource = resource;
    inst.mpCurrentController = new PlaybackController();
    // The reads go through the base class, which is the view that sounds and lines have of an
    // agent instance.
    const ChoreResourceBinding& binding = inst;
    EXPECT_EQ(binding.GetResourceController(), inst.mpCurrentController.Get());
    EXPECT_EQ(binding.FindResourceControlValue(Symbol("pitch")), pitch);
    EXPECT_EQ(binding.FindResourceControlValue(Symbol("volume")), nullptr);
    EXPECT_EQ(binding.GetResourceFlags(), 0x300);
    EXPECT_EQ(binding.GetChoreName(), String("talk.chore"));

    // Between resources the instance binds nothing; without its chore agent it names no chore.
    inst.mpCurrentResource = nullptr;
    inst.mpCurrentController = nullptr;
    EXPECT_EQ(binding.GetResourceController(), nullptr);
    EXPECT_EQ(binding.FindResourceControlValue(Symbol("pitch")), nullptr);
    EXPECT_EQ(binding.GetResourceFlags(), 0);
    EXPECT_EQ(ChoreAgentInst().GetChoreName(), String());
}

// Three resources share one animation and differ in their control values: one is held in time, one
// is faded in, and one has neither and serves as the reference.
TEST_F(ChorePlayTest, ControlValuesDriveTheChildNotTheAgent)
{
    Ptr<Agent> hero = Hero("Hero");
    Chore* chore = CachedChore("ctl.chore", 2.0f);
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Hero");
    CachedAnimation("a.anm", {Constant("speed", 2.0f, kPropertyFlags)});
    ChoreResource* held = AddAnimation(*chore, *agent, "a.anm");
    // A time value is a fraction of the resource's own length: 0.5 of 4 seconds holds the child at
    // 2.
    held->mControlAnimation.AddAnimatedValue(Constant("time", 0.5f, 0));
    ChoreResource* fading = AddAnimation(*chore, *agent, "a.anm");
    // The ramp spans the chore's 2 seconds, so the contribution is expected to be 0.25, 0.5 and
    // 0.75 at the three times checked.
    auto* ramp = new RampValue(2.0f);
    ramp->mName = Symbol("contribution");
    fading->mControlAnimation.AddAnimatedValue(ramp);
    // A control animation's other values play on the agent like a resource's own.
    fading->mControlAnimation.AddAnimatedValue(Constant("height", 6.0f, kPropertyFlags));
    AddAnimation(*chore, *agent, "a.anm");

    Ptr<PlaybackController> controller = Start(*chore);
    ASSERT_TRUE(controller);
    const std::vector<PlaybackController*> children = Children(*controller);
    ASSERT_EQ(children.size(), 3u);
    // A controller's first frame after it starts only starts it.
    Frame(0.5f);
    for (float t : {0.5f, 1.0f, 1.5f}) {
        SCOPED_TRACE(t);
        Frame(0.5f);
        // The starting frame added nothing to the time, so the first pass of the loop reads 0.5
        // and not 1.
        ASSERT_FLOAT_EQ(controller->mTime, t);
        // Held at half of its own length whatever the chore's time.
        EXPECT_FLOAT_EQ(children[0]->mSyncTime, 2.0f);
        // Faded in along the chore.
        EXPECT_NEAR(children[1]->mContribution, t / 2.0f, 1e-5f);
        // Without a time value the child follows the chore.
        EXPECT_FLOAT_EQ(children[2]->mSyncTime, t);
    }
    // The resource behind this key has a contribution of 0.75 by now, yet the key reads the full 6
    // and not a blend with the class value 1.
    EXPECT_FLOAT_EQ(Key(*hero, "height"), 6.0f);
    // Neither control value reached the agent's mixers.
    ChoreInst* inst = InstOf(*controller);
    ChoreAgentInst* agentInst = inst->FindAgentInstance(String("Hero")).Get();
    ASSERT_NE(agentInst, nullptr);
    EXPECT_FALSE(agentInst->FindAnimatedValue(Symbol("time"), nullptr, 0));
    EXPECT_FALSE(agentInst->FindAnimatedValue(Symbol("contribution"), nullptr, 0));
    // Three resources animating one key share one mixer.
    ASSERT_TRUE(agentInst->FindAnimatedValue(Symbol("speed"), nullptr, 0));
    EXPECT_EQ(mixertest::EntryCount(
                  *static_cast<AnimationMixerBase*>(agentInst->FindAnimatedValue(Symbol("speed"), nullptr, 0).Get())),
              3u);
    // One mixer for speed, shared by three resources, and one for height. Had time or contribution
    // been treated as ordinary values, there would be more.
    EXPECT_EQ(agentInst->mValues.GetSize(), 2);
}

// Three neighbours carry different sets of control values, so a value applied to the wrong child
// would change a time or a contribution that is checked here.
TEST_F(ChorePlayTest, BothControlValuesOfAResourceDriveItsOwnChild)
{
    Ptr<Agent> hero = Hero("Hero");
    Chore* chore = CachedChore("both.chore", 2.0f);
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Hero");
    CachedAnimation("a.anm", {Constant("speed", 2.0f, kPropertyFlags)});
    // Time only, then time and contribution, then contribution only: no value reaches a neighbour.
    AddAnimation(*chore, *agent, "a.anm")->mControlAnimation.AddAnimatedValue(Constant("time", 0.25f, 0));
    ChoreResource* both = AddAnimation(*chore, *agent, "a.anm");
    both->mControlAnimation.AddAnimatedValue(Constant("time", 0.5f, 0));
    auto* ramp = new RampValue(2.0f);
    ramp->mName = Symbol("contribution");
    both->mControlAnimation.AddAnimatedValue(ramp);
    AddAnimation(*chore, *agent, "a.anm")->mControlAnimation.AddAnimatedValue(Constant("contribution", 0.75f, 0));

    Ptr<PlaybackController> controller = Start(*chore);
    ASSERT_TRUE(controller);
    const std::vector<PlaybackController*> children = Children(*controller);
    ASSERT_EQ(children.size(), 3u);
    // Four control values make three bindings: there is one per resource, and the middle
    // resource's time and contribution share theirs.
    ASSERT_EQ(InstOf(*controller)->FindAgentInstance(String("Hero"))->mControlBindings.size(), 3u);
    Frame(0.5f);
    for (float t : {0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        Frame(0.5f);
        // A quarter of the 4 second resource is 1, whatever the chore's own time is.
        EXPECT_FLOAT_EQ(children[0]->mSyncTime, 1.0f);
        // With no contribution value the child keeps its full weight of 1.
        EXPECT_FLOAT_EQ(children[0]->mContribution, 1.0f);
        EXPECT_FLOAT_EQ(children[1]->mSyncTime, 2.0f);
        EXPECT_NEAR(children[1]->mContribution, t / 2.0f, 1e-5f);
        EXPECT_FLOAT_EQ(children[2]->mSyncTime, t);
        EXPECT_FLOAT_EQ(children[2]->mContribution, 0.75f);
    }
}

TEST_F(ChorePlayTest, ResourceValuesPassTheFilters)
{
    // Each bone is given by name, parent index and its membership in named groups. The memberships
    // are uneven on purpose, so that the weights expected below identify the groups that were
    // counted.
    Skeleton bones = MakeSkeleton({{"root", -1, {{"upper", 0.5f}, {"lower", 1.0f}}},
                                   {"arm", 0, {{"upper", 1.0f}, {"face", 1.0f}}},
                                   {"leg", 0, {{"lower", 1.0f}}},
                                   {"tip", 0, {{"upper", 0.0005f}}}});
    auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
    // The agent instance finds its skeleton through a handle, so the entries are copied into a
    // skeleton that the cache can hold under a name.
    skeleton->mEntries = bones.mEntries;
    mCache->AddCachedObject<Skeleton>(String("filter.skl"), skeleton);
    Chore* chore = CachedChore("filter.chore");
    ChoreAgent* choreAgent = chore->AddAgent();
    Ptr<ChoreAgent> choreAgentPtr(choreAgent);

    struct Row {
        const char* mName;
        const char* mValue;
        int32_t mValueFlags;
        std::vector<std::pair<const char*, float>> mInclude;
        int32_t mAgentFlags;
        bool mbPreference;
        float mWeight;  // below 0: refused
    };
    // A bone's weight is the sum over the included groups of include weight times membership,
    // clamped to 1. For root with lower at 0.25 and upper at 1 that is 0.25 * 1.0 + 1.0 * 0.5 =
    // 0.75. For arm the sum is 2 and becomes 1. For tip it is 0.0005, which is refused as too
    // light.
    const std::vector<Row> rows = {
        {"no filter", "speed", kPropertyFlags, {}, 0, false, 1.0f},
        {"a member bone at its membership", "root", kBoneFlags, {{"upper", 1.0f}}, 0, false, 0.5f},
        {"groups add up", "root", kBoneFlags, {{"lower", 0.25f}, {"upper", 1.0f}}, 0, false, 0.75f},
        {"clamped to 1", "arm", kBoneFlags, {{"face", 1.0f}, {"upper", 1.0f}}, 0, false, 1.0f},
        {"a bone outside the groups", "leg", kBoneFlags, {{"upper", 1.0f}}, 0, false, -1.0f},
        {"a bone the skeleton lacks", "tail", kBoneFlags, {{"upper", 1.0f}}, 0, false, -1.0f},
        {"too light to mix", "tip", kBoneFlags, {{"upper", 1.0f}}, 0, false, -1.0f},
        {"a property under a filter", "speed", kPropertyFlags, {{"upper", 1.0f}}, 0, false, -1.0f},
        {"a property with the preference", "speed", kPropertyFlags, {{"upper", 1.0f}}, 0, true, 1.0f},
        {"a property with the agent's flag", "speed", kPropertyFlags, {{"upper", 1.0f}},
         ChoreAgent::eFilterNonSkeletonValues, false, 1.0f},
        {"control time", "time", 0, {}, 0, false, -1.0f},
        {"control contribution", "contribution", kPropertyFlags, {}, 0, false, -1.0f},
        {"mover value", "absoluteNode", kMoverFlags, {}, 0, false, 1.0f},
        {"mover value refused by the agent", "absoluteNode", kMoverFlags, {}, ChoreAgent::eNoMoverValues, false,
         -1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        ChoreAgentInst::SetGroupFilterIncludesNonSkeleton(row.mbPreference);
        // Assigned rather than added, so the flags of one row do not reach the next; the static
        // preference above is also set anew for each row.
        choreAgent->mFlags.mFlags = row.mAgentFlags;
        ChoreResource resource;
        // A row without groups leaves the map empty, which means no filter at all rather than a
        // filter that lets nothing pass.
        for (const auto& [group, weight] : row.mInclude)
            resource.mResourceGroupInclude[String(group)] = weight;
        SingleValue<float> value;
        value.mName = Symbol(row.mValue);
        value.mFlags = row.mValueFlags;
        Ptr<PlaybackController> child = mixertest::Playing(1);
        ChoreAgentInst inst;
        inst.Init(choreAgentPtr, nullptr);
        inst.mhSkeleton = Handle<Skeleton>(String("filter.skl"));
        inst.mpCurrentResource = &resource;
        // Called directly, without starting a chore, so the answer depends only on the filter
        // settings of this row.
        const bool taken = inst.AddResourceValue(child.Get(), &value, 0.0f, 1.0f);
        EXPECT_EQ(taken, row.mWeight >= 0.0f);
        Ptr<AnimationValueInterfaceBase> mixer = inst.FindAnimatedValue(Symbol(row.mValue), nullptr, 0);
        // A refused value must not leave an empty mixer behind, so the mixer exists exactly when
        // the value was taken.
        ASSERT_EQ(bool(mixer), taken);
        if (taken) {
            auto* base = static_cast<AnimationMixerBase*>(mixer.Get());
            EXPECT_EQ(mixer->GetKind(), value.GetKind());
            // Masked with the row's flags, because the mixer may carry further bits of its own.
            EXPECT_EQ(mixer->mFlags & row.mValueFlags, row.mValueFlags);
            std::vector<AnimationMixerValueInfo*> entries = mixertest::Entries(base->mActiveValues);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_NEAR(entries[0]->mEntryContribution, row.mWeight, 1e-6f);
        }
        // The resource is a local of this row, so the instance is not left pointing at it.
        inst.mpCurrentResource = nullptr;
    }
    choreAgentPtr = nullptr;
}

TEST_F(ChorePlayTest, AttachmentsFollowTheChoresActivity)
{
    Ptr<Agent> guide = Hero("Guide2");
    // The guide stands away from the origin, so a hero placed by the attachment offset lands at
    // (10, 0, 0) + (0, 1, 0) = (10, 1, 0), clearly apart from its starting point (1, 2, 3).
    guide->mpNode->SetLocalPosition(Vector3(10.0f, 0.0f, 0.0f));
    struct Row {
        const char* mName;
        const char* mAttachTo;
        bool mbPreserve;
        bool mbLeave;
        bool mbStartAttached;           // the hero starts under the guide
        const char* mParentWhilePlaying; // agent name, or null for none
        const char* mParentAfter;
    };
    // In the last two rows the hero starts under the guide. The name NOTHING takes the parent
    // away, and since the row asks to leave things so, the hero stays free afterwards. Ghost
    // cannot be resolved, so the parent the hero already had remains both during and after the
    // chore.
    const Row rows[] = {
        {"attached by the remapped name", "Guide", true, false, false, "Guide2", nullptr},
        {"left attached", "Guide", true, true, false, "Guide2", "Guide2"},
        {"placed at the offset", "Guide", false, false, false, "Guide2", nullptr},
        {"nothing detaches", "NOTHING", true, true, true, nullptr, nullptr},
        {"an unknown target is skipped", "Ghost", true, true, true, "Guide2", "Guide2"},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        // Every row has a new hero under its own name, while the chore always says Hero; the remap
        // table joins the two.
        Ptr<Agent> hero = Hero("Hero" + std::to_string(++made));
        hero->mpNode->SetLocalPosition(Vector3(1.0f, 2.0f, 3.0f));
        if (row.mbStartAttached) {
            ASSERT_TRUE(hero->mpNode->AttachTo(guide->mpNode.Get(), true));
        }
        // Taken after the starting attachment, so it is the position that a preserving attachment
        // has to keep.
        const Vector3 world = hero->GetWorldPosition();
        Chore* chore = CachedChore(std::string("attach") + std::to_string(made) + ".chore");
        ChoreAgent* agent = chore->AddAgent();
        agent->mAgentName = String("Hero");
        agent->mAttachment.mbDoAttach = true;
        agent->mAttachment.mAttachTo = String(row.mAttachTo);
        agent->mAttachment.mbAttachPreserveWorldPos = row.mbPreserve;
        agent->mAttachment.mbLeaveAttachedWhenComplete = row.mbLeave;
        agent->mAttachment.mAttachPos = Vector3(0.0f, 1.0f, 0.0f);
        // The guide is listed as a chore agent too, so its name is bound through the remap table
        // and can serve as an attachment target.
        chore->AddAgent()->mAgentName = String("Guide");
        Map<String, String> remap;
        remap[String("Hero")] = hero->mName;
        remap[String("Guide")] = String("Guide2");
        Ptr<PlaybackController> controller = Start(*chore, &remap);
        ASSERT_TRUE(controller);

        Node* parent = hero->mpNode->mpParent;
        // One side is a std::string, so this compares the text of the names and not two pointers.
        EXPECT_EQ(parent != nullptr ? parent->GetAgent()->mName.c_str() : "none",
                  std::string(row.mParentWhilePlaying ? row.mParentWhilePlaying : "none"));
        if (row.mbPreserve)
            ExpectNear(hero->GetWorldPosition(), world);
        else
            ExpectNear(hero->GetWorldPosition(), Vector3(10.0f, 1.0f, 0.0f));
        controller->Complete();
        parent = hero->mpNode->mpParent;
        EXPECT_EQ(parent != nullptr ? parent->GetAgent()->mName.c_str() : "none",
                  std::string(row.mParentAfter ? row.mParentAfter : "none"));
        // A hero left attached would otherwise stay under the guide, which all rows share.
        hero->mpNode->DetachFromParent(false);
    }
}

// The inner chore is a resource of the outer one. It plays when one of its agents has the name of
// the outer agent or is the default agent, written in any case.
TEST_F(ChorePlayTest, NestedChoresPlayOnTheirMatchingOrDefaultAgent)
{
    struct Row {
        const char* mName;
        const char* mInnerAgent;
        float mSpeed;  // what the hero's key reads after a frame
    };
    // A reading of 4 means the inner animation reached the hero, and 1 is the untouched class
    // value.
    const Row rows[] = {
        {"same name", "Hero", 4.0f},
        {"default in capitals", "DEFAULT", 4.0f},
        {"default in any case", "Default", 4.0f},
        {"no match plays nothing", "Other", 1.0f},
    };
    CachedAnimation("inner.anm", {Constant("speed", 4.0f, kPropertyFlags)});
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mCapture.Clear();
        Ptr<Agent> hero = Hero("Hero");
        // Numbered names keep each row from finding the chores that earlier rows left in the
        // cache.
        const std::string innerName = "inner" + std::to_string(++made) + ".chore";
        Chore* inner = CachedChore(innerName);
        ChoreAgent* innerAgent = inner->AddAgent();
        innerAgent->mAgentName = String(row.mInnerAgent);
        AddAnimation(*inner, *innerAgent, "inner.anm");
        Chore* outer = CachedChore("outer" + std::to_string(made) + ".chore");
        ChoreAgent* outerAgent = outer->AddAgent();
        outerAgent->mAgentName = String("Hero");
        AddResource(*outer, *outerAgent, innerName, GetMetaClassDescription<Chore>());

        Ptr<PlaybackController> controller = Start(*outer);
        ASSERT_TRUE(controller);
        Frame(0.1f);
        EXPECT_FLOAT_EQ(Key(*hero, "speed"), row.mSpeed);
        // Even the inner agent named Other causes no line: a nested chore is matched against the
        // outer agent and does not report names it has no match for.
        EXPECT_EQ(mCapture.Count("could not be found"), 0u);
        const std::vector<PlaybackController*> children = Children(*controller);
        // The child controller and the nested instance exist even when no inner agent matches;
        // such a chore plays without effect.
        ASSERT_EQ(children.size(), 1u);
        ChoreInst* nested = InstOf(*children[0]);
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->mhChore.GetObject(), inner);
        controller->Complete();
        // Instances go away with their controllers, so the test's reference must be dropped before
        // the purge can empty the list. The raw pointers to the child and the nested instance must
        // not be used after this.
        PlaybackController::KillAll();
        controller = nullptr;
        PlaybackController::PurgeUnreferenced();
        EXPECT_EQ(ChoreInst::GetList().GetCount(), 0);
        Agent::Destroy(hero);
    }
}

TEST_F(ChorePlayTest, AChoreContainingItselfStopsWithALine)
{
    Ptr<Agent> hero = Hero("Hero");
    Chore* loop = CachedChore("loop.chore");
    ChoreAgent* agent = loop->AddAgent();
    agent->mAgentName = String("Hero");
    // The chore is already in the cache under this name, so the resource resolves to the very
    // chore that contains it.
    AddResource(*loop, *agent, "loop.chore", GetMetaClassDescription<Chore>());
    Ptr<PlaybackController> controller = Start(*loop);
    ASSERT_TRUE(controller);
    // Nesting happens while the instance is being created, so without a limit Start would never
    // return. The limit stops the innermost level with a single line, and the outer chore still
    // gets its controller.
    EXPECT_EQ(mCapture.Count("loop.chore: chores nested too deep, not played"), 1u);
    // The chain of instances made before the limit must also survive an ordinary frame.
    Frame(0.1f);
}

TEST_F(ChorePlayTest, TheSceneRuleAndRepeatedChoreAgents)
{
    Handle<PropertySet> prop = MakeSet("prop.prop");
    Scene* room = MakeScene("Room");
    // The scene's agent has the scene's own name, which is why the rows and the console line
    // expect Room.
    room->AddAgent(String("Room"), prop);
    room->Activate();
    Ptr<Agent> sceneAgent = room->GetSceneAgent();
    ASSERT_TRUE(sceneAgent);
    Ptr<Agent> hero = Hero("Hero");
    struct Row {
        const char* mName;
        bool mbMakeAgent;   // an agent named like the chore agent exists
        bool mbReferenced;  // and came from a referenced scene
        const char* mBoundTo;
    };
    // The chore asks for old.scene. The bottom scene's agent takes its place when no such agent
    // exists or when the one found came from a referenced scene; an agent of that name that was
    // not referenced is kept.
    const Row rows[] = {
        {"missing: the bottom scene's agent", false, false, "Room"},
        {"referenced: the bottom scene's agent", true, true, "Room"},
        {"own agent of the name stays", true, false, "old.scene"},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName);
        mCapture.Clear();
        Ptr<Agent> named;
        if (row.mbMakeAgent) {
            named = Hero("old.scene");
            named->mbReferenced = row.mbReferenced;
        }
        Chore* chore = CachedChore("scene" + std::to_string(++made) + ".chore");
        chore->AddAgent()->mAgentName = String("old.scene");
        // Listed twice, the hero gets one agent instance holding both listings' resources.
        ChoreAgent* heroAgent = chore->AddAgent();
        heroAgent->mAgentName = String("Hero");
        CachedAnimation("s" + std::to_string(made) + ".anm", {Constant("speed", 2.0f, kPropertyFlags)});
        AddAnimation(*chore, *heroAgent, "s" + std::to_string(made) + ".anm");
        chore->mPtrAgents.AppendElement(Ptr<ChoreAgent>(heroAgent));
        // Appending straight to the array bypasses AddAgent, so the separate count has to be
        // brought into step by hand.
        chore->mNumAgents = chore->mPtrAgents.GetSize();

        Ptr<PlaybackController> controller = Start(*chore);
        ASSERT_TRUE(controller);
        ChoreInst* inst = InstOf(*controller);
        EXPECT_EQ(inst->RemapAgentName(String("old.scene")), String(row.mBoundTo));
        EXPECT_EQ(mCapture.Count("ChoreInst::Build() - old.scene not found! Replacing with current scene: Room"),
                  std::string(row.mBoundTo) == "Room" ? 1u : 0u);
        // The array has three listings, but the hero's two share an agent instance, which leaves
        // one for the scene name and one for the hero.
        EXPECT_EQ(inst->mAgentInstances.GetCount(), 2);
        ChoreAgentInst* heroInst = inst->FindAgentInstance(String("Hero")).Get();
        ASSERT_NE(heroInst, nullptr);
        // The hero's single resource is bound once per listing, giving two children, and both feed
        // the same speed mixer below.
        EXPECT_EQ(Children(*controller).size(), 2u);
        EXPECT_EQ(mixertest::EntryCount(*static_cast<AnimationMixerBase*>(
                      heroInst->FindAnimatedValue(Symbol("speed"), nullptr, 0).Get())),
                  2u);
        controller->Complete();
        // Takes the repeated listing out again and restores the count, so the chore is back to
        // holding each agent once.
        chore->mPtrAgents.RemoveElement(chore->mPtrAgents.GetSize() - 1);
        chore->mNumAgents = chore->mPtrAgents.GetSize();
        // Destroyed here so that a later row does not find an agent of that name by accident.
        if (named)
            Agent::Destroy(named);
    }
}

TEST_F(ChorePlayTest, TheScenesPlayingChoresAndTheCopyOfAnAgentInstance)
{
    Ptr<Agent> hero = Hero("Hero");
    // The record of playing chores lives in this object on the agent's node, so it must be
    // attached before the chore starts.
    hero->mpNode->AddObjData(new SceneInstData(*hero), Symbol());
    auto* records = hero->mpNode->GetObject<SceneInstData>(Symbol(), false);
    ASSERT_NE(records, nullptr);
    // Completion can only raise the count, so it starts from a known 0 for the check of 1 at the
    // end; the test sets no render delay itself.
    GameClock::SetFrameSkipCount(0);
    Chore* chore = CachedChore("rec.chore");
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Hero");
    CachedAnimation("rec.anm", {Constant("speed", 2.0f, kPropertyFlags)});
    AddAnimation(*chore, *agent, "rec.anm")->mControlAnimation.AddAnimatedValue(Constant("time", 0.5f, 0));

    Ptr<PlaybackController> controller = Start(*chore);
    ASSERT_TRUE(controller);
    ASSERT_EQ(records->mPlayingChores.size(), 1u);
    EXPECT_EQ(records->mPlayingChores[0].mChoreName, String("rec.chore"));
    ChoreAgentInst* inst = InstOf(*controller)->FindAgentInstanceOfAgent(hero).Get();
    // The record keeps an untyped pointer to the agent instance, used here only to tell which one
    // it is.
    EXPECT_EQ(records->mPlayingChores[0].mpAgentInst, static_cast<const void*>(inst));

    {
        // A copy serves the same agent but owns no mixers, bindings, controller or callbacks.
        const int32_t completed = controller->mCompletedCallbacks.GetCount();
        // The copy lives in a block of its own, so its destruction comes before the check that the
        // original still has its binding.
        ChoreAgentInst copy(*inst);
        EXPECT_EQ(copy.mpAgent.Get(), hero.Get());
        EXPECT_TRUE(copy.mValues.IsEmpty());
        EXPECT_TRUE(copy.mControlBindings.empty());
        EXPECT_FALSE(copy.mpController);
        EXPECT_EQ(controller->mCompletedCallbacks.GetCount(), completed);
    }
    EXPECT_EQ(inst->mControlBindings.size(), 1u);

    // Completion removes the record and lets go of the agent and the bindings at once. The agent
    // instance itself can still be read, because the controller held by the test keeps its chore
    // instance alive.
    controller->Complete();
    EXPECT_TRUE(records->mPlayingChores.empty());
    EXPECT_EQ(GameClock::FrameSkipCount(), 1);
    EXPECT_FALSE(inst->mpAgent.Get());
    EXPECT_TRUE(inst->mControlBindings.empty());
    GameClock::SetFrameSkipCount(0);
}

// The danger is an agent instance that still points at an agent which has gone while the chore's
// clock keeps running.
TEST_F(ChorePlayTest, AnAgentDestroyedWhileItsChorePlaysIsLetGoOf)
{
    Ptr<Agent> hero = Hero("Hero");
    Chore* chore = CachedChore("gone.chore");
    ChoreAgent* agent = chore->AddAgent();
    agent->mAgentName = String("Hero");
    agent->mAttachment.mbDoAttach = true;
    agent->mAttachment.mAttachTo = String("nothing");
    CachedAnimation("gone.anm", {Constant("speed", 2.0f, kPropertyFlags)});
    AddAnimation(*chore, *agent, "gone.anm");
    Ptr<PlaybackController> controller = Start(*chore);
    ASSERT_TRUE(controller);
    ChoreAgentInst* inst = InstOf(*controller)->FindAgentInstance(String("Hero")).Get();
    Frame(0.1f);
    // The test still holds its own reference to the hero, so the instance must react to the
    // destruction itself and not wait for the last reference to drop.
    Agent::Destroy(hero);
    EXPECT_EQ(inst->mpAgent.Get(), nullptr);
    // This frame, the completion and the frame after it have no checks of their own: they pass by
    // running through without an agent to mix into or restore.
    Frame(0.1f);
    controller->Complete();
    Frame(0.1f);
}

} // namespace
} // namespace scenetest
