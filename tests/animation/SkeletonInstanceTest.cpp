// Skeleton instances: set-up from an agent's class set, the bone nodes, binding values by name
// and type, posing (weights, flags, translation modes, scales), the order and frequency of pose
// passes, additional nodes, and the homogenous info of skeletons.
#include "../scene/SceneTestEnv.h"
#include "../scene/SkeletonFixture.h"
#include "MixerTestUtil.h"

#include "animation/SkeletonInstance.h"
#include "foundation/GameClock.h"
#include "resources/HandleMeta.h"
#include "scene/Scene.h"

#include <cmath>
#include <memory>
#include <vector>

namespace scenetest {
namespace {

using mixertest::Playing;
using mixertest::TestValue;

// The game clock at the frame, with or without game time run yet.
void SetClock(int32_t frame, bool noTimeYet = false) { GameClock::SetForTest(frame, noTimeYet ? 0.0f : 1.0f / 30.0f); }

// root at the origin; child two units along x (homogenized bone of length 2); grandchild on
// the child's spot (length 0). Only the child is posed in restricted passes.
Skeleton ThreeBones()
{
    // A parent is given by its index in mEntries, -1 for none, and stands before its children. The
    // instance's mNodes keep this order, so the tests reach root, child and grandchild as 0, 1 and
    // 2.
    Skeleton skeleton;
    const struct {
        const char* mName;
        int mParent;
        Vector3 mPos;
        int32_t mFlags;
    } joints[] = {
        {"root", -1, Vector3(0, 0, 0), 0},
        {"child", 0, Vector3(2, 0, 0), 1},
        {"grandchild", 1, Vector3(0, 0, 0), 0},
    };
    for (const auto& joint : joints) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joint.mName);
        entry.mParentIndex = joint.mParent;
        entry.mLocalPos = joint.mPos;
        entry.mFlags = Flags(joint.mFlags);
        skeleton.mEntries.AppendElement(entry);
    }
    return skeleton;
}

// Gives each test a class set that derives from the skeleton module and names a skeleton file,
// plus one controller and a store for the values bound under it. Most tests make an agent with
// Hero, fetch its instance and bind values; the tests of single nodes and of bare skeletons go
// without an agent.
class SkeletonInstanceTest : public SceneTest {
protected:
    SkeletonInstanceTest()
    {
        // Frame 1 with time running is where each test starts; tests that need another pass move
        // the clock themselves.
        SetClock(1);
        // The set-up function, the bone lookup and the module's set are in place before
        // InitModuleProps runs.
        mSceneJoints.mModules->SkeletonInstance = AgentModuleDescription::SuppliedByGame(&SkeletonInstance::SetupModule);
        mSceneJoints->FindBoneNode = &SkeletonInstance::FindBoneNode;
        mModule = MakeSet("module_skeleton.prop");
        AgentModules::InitModuleProps();
        Skeleton bones = ThreeBones();
        EXPECT_FALSE(WriteSkeleton(mFolder, "hero.skl", bones).empty());
        mClass = MakeSet("hero_class.prop", {mModule});
        // An agent needs both halves to get bones: the module as a parent and this key with a
        // handle that reaches a skeleton.
        mClass.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
    }
    // The clock is static, so the test frame would otherwise carry over into the next suite.
    ~SkeletonInstanceTest() override { GameClock::Reset(); }
    // Controllers list themselves until killed; the controller suites start from an empty list.
    void TearDown() override
    {
        mController = nullptr;
        // Agents let go of their controllers as they go: before the kill, not after it.
        DestroyAgents();
        PlaybackController::KillAll();
    }

    // An agent of the class, its modules attached.
    Ptr<Agent> Hero(const std::string& name, std::initializer_list<Handle<PropertySet>> classes)
    {
        // MakeAgent alone attaches no modules, which lets a test call SetupModule itself on an
        // agent without an instance.
        Ptr<Agent> agent = MakeAgent(name, classes);
        AgentModules::AttachModules(*agent);
        return agent;
    }
    static SkeletonInstance* InstanceOf(Agent& agent)
    {
        // Passing false only looks. With true a missing instance would be created, and the tests
        // for its absence could not fail.
        return agent.mpNode ? agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
    }
    template <class T>
    TestValue<T>& Value(const char* name, const T& value, float contribution = 1.0f, int32_t flags = 0)
    {
        // The returned reference stays good when the vector grows, because only the owning
        // pointers move and not the values. The cast is sound since the element was made as this
        // very type two lines up.
        mValues.push_back(std::make_unique<TestValue<T>>(value, contribution));
        mValues.back()->mName = Symbol(name);
        mValues.back()->mFlags = flags;
        return static_cast<TestValue<T>&>(*mValues.back());
    }

    Handle<PropertySet> mModule;
    Handle<PropertySet> mClass;
    // Values are bound under this controller, so one RemoveController call takes them all out
    // again.
    Ptr<PlaybackController> mController = Playing(1);
    // Freed with the fixture, after TearDown has destroyed the agents, so no instance is left with
    // a mixer that lists a freed value.
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mValues;
};

TEST_F(SkeletonInstanceTest, AnAgentDerivingFromTheModuleWithAReachableSkeletonGetsItsBones)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance* instance = InstanceOf(*hero);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->mpAgent.Get(), hero.Get());
    HandleObjectInfo* entry = instance->mhSkeleton.GetHandleObjectInfo();
    ASSERT_NE(entry, nullptr);
    // The class set holds a handle to the same skeleton, yet the count is 1: only the instance's
    // handle locks.
    EXPECT_EQ(entry->GetLockCount(), 1);

    Node* root = instance->mpRootNode.Get();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mName, Symbol("Skeleton Instance"));
    EXPECT_EQ(root->mpParent, hero->mpNode.Get());
    EXPECT_EQ(root->GetAgent(), hero.Get());

    ASSERT_EQ(instance->mNodes.GetSize(), 3);
    const char* names[] = {"root", "child", "grandchild"};
    const Node* parents[] = {root, instance->mNodes[0].mNode.Get(), instance->mNodes[1].mNode.Get()};
    // Set-up adds flag 2 to the flags of the skeleton entry: 0 becomes 2 and the child's 1 becomes
    // 3.
    const int32_t poseFlags[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const SkeletonInstance::SklNodeData& data = instance->mNodes[i];
        ASSERT_TRUE(data.mNode);
        EXPECT_EQ(data.mNode->mName, Symbol(names[i]));
        EXPECT_EQ(data.mNode->mpParent, parents[i]);
        EXPECT_EQ(data.mNode->GetAgent(), hero.Get());
        EXPECT_EQ(data.mPoseFlags, poseFlags[i]);
        EXPECT_EQ(instance->FindNodeData(Symbol(names[i])), &data);
    }
    // The file is written without bone lengths; they come from the local positions, here the
    // length of (2, 0, 0).
    EXPECT_EQ(instance->mNodes[1].mRestBoneLength, 2.0f);
    EXPECT_EQ(instance->mNodes[2].mRestBoneLength, 0.0f);
    EXPECT_EQ(instance->FindNodeData(Symbol("tail")), nullptr);
    // The agent finds its bones by name.
    EXPECT_EQ(hero->FindNode(Symbol("grandchild")).Get(), instance->mNodes[2].mNode.Get());
    // World transforms follow the rest pose.
    ExpectNear(instance->mNodes[2].mNode->GetWorldTransform().mTrans, Vector3(2, 0, 0));

    // The instance and its nodes go with the agent, so the pointers taken above are dead from here
    // on. The entry remains, and its count shows that the lock was given back.
    Agent::Destroy(hero);
    EXPECT_EQ(entry->GetLockCount(), 0);
}

TEST_F(SkeletonInstanceTest, AgentsWithoutAReachableSkeletonGetNoInstanceAndNoMessage)
{
    Handle<PropertySet> noKey = MakeSet("nokey_class.prop", {mModule});
    Handle<PropertySet> missing = MakeSet("missing_class.prop", {mModule});
    missing.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("nobody.skl")));
    Handle<PropertySet> noModule = MakeSet("plain_class.prop");
    noModule.GetObject()->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));

    struct Case {
        const char* mName;
        Handle<PropertySet> mClass;
        bool mOwnKeyOfAnotherType;
    };
    // The third case has a good key but lacks the module as a parent, and SetupModule refuses it
    // although it is handed the module's set. In the last case the agent's own integer hides the
    // handle in its class; there is no falling back to the inherited one.
    const Case cases[] = {
        {"no key", noKey, false},
        {"missing file", missing, false},
        {"not a skeleton module", noModule, false},
        {"own key of another type", mClass, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Ptr<Agent> agent = MakeAgent(c.mName, {c.mClass});
        if (c.mOwnKeyOfAnotherType)
            agent->GetRuntimeProps()->SetKeyValue(Symbol("Skeleton File"), int32_t(7));
        // Dropped here so that messages from making the agent do not count.
        mCapture.Clear();
        SkeletonInstance::SetupModule(*agent, mModule);
        EXPECT_EQ(InstanceOf(*agent), nullptr);
        // Other messages are allowed. The search leaves out the first letter to match the word
        // with either capitalisation.
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            EXPECT_EQ(line.text.find("keleton"), std::string::npos) << line.text;
    }
}

TEST_F(SkeletonInstanceTest, ValuesBindByJointNameThenByTheLastAdditionalNodeAndByType)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance& instance = *InstanceOf(*hero);
    // Asking again for an existing name returns the node already there, so two nodes of one name
    // cannot be made this way. The second is made under another name and its node renamed, which
    // also shows that binding goes by the node's current name.
    SkeletonInstance::AdditionalNode* first = instance.GetAdditionalNode(Symbol("look"), true);
    SkeletonInstance::AdditionalNode* second = instance.GetAdditionalNode(Symbol("other"), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    second->mNode->mName = Symbol("look");
    // A joint name wins over an additional node of the same name.
    SkeletonInstance::AdditionalNode* shadow = instance.GetAdditionalNode(Symbol("other2"), true);
    shadow->mNode->mName = Symbol("child");

    struct Case {
        AnimationValueInterfaceBase* mValue;
        bool mBound;
        AnimationMixerBase* mMixer;
    };
    // Each of the first four values lands in a different mixer, which is why exactly one feeder is
    // expected in each. A float drives neither a position nor a rotation and is refused even
    // though the joint exists.
    const Case cases[] = {
        {&Value("child", Vector3(1, 0, 0)), true, &instance.mNodes[1].mPositionMixer},
        {&Value("child", Quaternion()), true, &instance.mNodes[1].mRotationMixer},
        {&Value("look", Quaternion()), true, &second->mRotationMixer},
        {&Value("look", Vector3()), true, &second->mPositionMixer},
        {&Value("child", 1.0f), false, nullptr},
        {&Value("nobody", Vector3()), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(instance.AddAnimatedValue(mController.Get(), c.mValue), c.mBound);
        if (c.mMixer != nullptr) {
            // Whether the mixer files the value as active or inactive does not matter here, so
            // both lists are added up.
            EXPECT_EQ(mixertest::Feeders(c.mMixer->mActiveValues).size() +
                          mixertest::Feeders(c.mMixer->mInactiveValues).size(),
                      1u);
        }
    }
    EXPECT_TRUE(first->mPositionMixer.mActiveValues.IsEmpty() && first->mRotationMixer.mActiveValues.IsEmpty());
    EXPECT_TRUE(shadow->mPositionMixer.mActiveValues.IsEmpty() && shadow->mRotationMixer.mActiveValues.IsEmpty());

    instance.RemoveController(mController.Get());
    for (const Case& c : cases) {
        if (c.mMixer != nullptr) {
            EXPECT_TRUE(c.mMixer->mActiveValues.IsEmpty() && c.mMixer->mInactiveValues.IsEmpty());
        }
    }
}

TEST_F(SkeletonInstanceTest, TheFirstTranslationFixesTheBonesModeForGood)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance& instance = *InstanceOf(*hero);
    const int32_t homogenized = AnimationValueInterfaceBase::eValueHomogenized;
    AnimationMixerBase& mixer = instance.mNodes[1].mPositionMixer;
    // These two bits hold the translation mode; neither is set until a first translation is bound.
    EXPECT_EQ(mixer.mFlags & 0xC00, 0);

    // The mode is taken from the value's own flags: with eValueHomogenized the bone becomes
    // homogenized, without it plain.
    EXPECT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("child", Vector3(), 1.0f, homogenized)));
    EXPECT_EQ(mixer.mFlags & 0xC00, SkeletonInstance::eHomogenizedTranslation);
    mCapture.Clear();
    EXPECT_FALSE(instance.AddAnimatedValue(mController.Get(), &Value("child", Vector3())));
    ASSERT_EQ(mCapture.Lines().size(), 1u);
    EXPECT_EQ(mCapture.Lines()[0].text, "Can't mix homogenized and non-homogonized animation data!");
    EXPECT_EQ(mCapture.Lines()[0].level, 2);
    EXPECT_EQ(mCapture.Lines()[0].channel, "");

    // The mode outlives the values.
    instance.RemoveController(mController.Get());
    EXPECT_TRUE(mixer.mActiveValues.IsEmpty());
    EXPECT_FALSE(instance.AddAnimatedValue(mController.Get(), &Value("child", Vector3())));
    EXPECT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("child", Vector3(), 1.0f, homogenized)));

    // Another bone takes its own mode; rotations have none.
    EXPECT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("root", Vector3())));
    EXPECT_EQ(instance.mNodes[0].mPositionMixer.mFlags & 0xC00, SkeletonInstance::ePlainTranslation);
    // Accepted on the very bone whose position mixer is already fixed to homogenized values.
    EXPECT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("child", Quaternion())));
}

TEST_F(SkeletonInstanceTest, PosingBlendsFromTheStartPoseByWeightModeAndScale)
{
    const Quaternion turn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));  // 90 degrees about y
    // Half of the 90 degree turn, 45 degrees about y. A quaternion holds half the angle, so the
    // sine and cosine are of 22.5 degrees, 0.3926991 radians.
    const Quaternion halfTurn(0.0f, std::sin(0.3926991f), 0.0f, std::cos(0.3926991f));
    struct Case {
        const char* mName;
        // Flag 2 makes the blend start from the node's current pose, otherwise from the origin and
        // the identity. With value (0, 2, 0) at weight 0.5 and start (4, 0, 0), the flag gives (2,
        // 1, 0) and its absence (0, 1, 0).
        int32_t mPoseFlags;
        Vector3 mStartPos;
        Quaternion mStartRot;
        bool mPosition;  // a position value is bound
        Vector3 mPos;
        float mPosWeight;
        bool mHomogenized;
        // Multiplies homogenized translations only: (1, 0, 0) on length 2 gives (2, 0, 0). A
        // length of 0 leaves the value as it is rather than collapsing it to the origin.
        float mBoneLength;
        // Applied per component to plain translations only: (1, 2, 3) by (2, 0.5, 0) gives (2, 1,
        // 0), while the homogenized case ignores its (5, 5, 5).
        Vector3 mScale;
        bool mRotation;  // a rotation value is bound
        float mRotWeight;
        Vector3 mExpectPos;
        Quaternion mExpectRot;
    };
    const Vector3 one(1, 1, 1);
    const Vector3 start(4, 0, 0);
    // Without flag 2 position and rotation differ when nothing is bound: the position stays where
    // it was, the rotation falls back to the identity. A position value of zero weight counts as
    // nothing bound, so the start position is kept rather than replaced by the origin.
    const Case cases[] = {
        {"nothing bound keeps the position, back to identity", 0, start, turn, false, {}, 0, false, 1, one, false, 0,
         start, Quaternion()},
        {"nothing bound with flag 2 keeps both", 2, start, turn, false, {}, 0, false, 1, one, false, 0, start, turn},
        {"full weight copies", 0, start, Quaternion(), true, Vector3(1, 2, 3), 1, false, 1, one, true, 1,
         Vector3(1, 2, 3), turn},
        {"half weight from the current pose", 2, start, Quaternion(), true, Vector3(0, 2, 0), 0.5f, false, 1, one, true,
         0.5f, Vector3(2, 1, 0), halfTurn},
        {"half weight from the origin", 0, start, Quaternion(), true, Vector3(0, 2, 0), 0.5f, false, 1, one, false, 0,
         Vector3(0, 1, 0), Quaternion()},
        {"plain translations are scaled", 0, start, Quaternion(), true, Vector3(1, 2, 3), 1, false, 1,
         Vector3(2, 0.5f, 0), false, 0, Vector3(2, 1, 0), Quaternion()},
        {"homogenized on a bone of length 2", 0, start, Quaternion(), true, Vector3(1, 0, 0), 1, true, 2,
         Vector3(5, 5, 5), false, 0, Vector3(2, 0, 0), Quaternion()},
        {"homogenized on a bone of length 0", 0, start, Quaternion(), true, Vector3(1, 0, 0), 1, true, 0, one, false,
         0, Vector3(1, 0, 0), Quaternion()},
        {"zero weight leaves the position", 0, start, Quaternion(), true, Vector3(1, 2, 3), 0, false, 1, one, false, 0,
         start, Quaternion()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Ptr<Node> node = Node::Create();
        ASSERT_TRUE(node);
        // The world transform is asked for right after this, so that it is valid before posing and
        // the last check of the loop can see UpdatePose invalidate it.
        node->mLocalTransform = Transform(c.mStartRot, c.mStartPos);
        (void)node->GetWorldTransform();
        // Posed on its own, with no skeleton instance around it, so flags and bone length are
        // filled in by hand.
        SkeletonInstance::SklNodeData data(node, nullptr);
        data.mPoseFlags = c.mPoseFlags;
        data.mRestBoneLength = c.mBoneLength;
        if (c.mPosition) {
            // The value goes straight into the mixer, past AddAnimatedValue, which would have set
            // the mode bits from the value's flags.
            data.mPositionMixer.mFlags |=
                c.mHomogenized ? SkeletonInstance::eHomogenizedTranslation : SkeletonInstance::ePlainTranslation;
            data.mPositionMixer.AddValue(mController.Get(), &Value("bone", c.mPos, c.mPosWeight), 1.0f);
        }
        if (c.mRotation)
            data.mRotationMixer.AddValue(mController.Get(), &Value("bone", turn, c.mRotWeight), 1.0f);
        // False asks for an unrestricted pass, so nodes without flag 1 are posed too.
        data.UpdatePose(false, c.mScale);
        ExpectNear(node->mLocalTransform.mTrans, c.mExpectPos);
        ExpectSameRotation(node->mLocalTransform.mRot, c.mExpectRot);
        // Only invalidated, never recomputed by posing.
        EXPECT_EQ(node->mFlags & Node::kGlobalTransformValid, 0u);
    }
}

TEST_F(SkeletonInstanceTest, APassMovesHalfWayAgainEachTimeWithFlagTwo)
{
    Ptr<Node> node = Node::Create();
    ASSERT_TRUE(node);
    node->mLocalTransform.mTrans = Vector3(8, 0, 0);
    // The pose flags are left as constructed, and the halving below shows that they include flag
    // 2: without it the first pass would blend from the origin and give 0 instead of 4.
    SkeletonInstance::SklNodeData data(node, nullptr);
    data.mPositionMixer.mFlags |= SkeletonInstance::ePlainTranslation;
    data.mPositionMixer.AddValue(mController.Get(), &Value("bone", Vector3(0, 0, 0), 0.5f), 1.0f);
    for (float expected : {4.0f, 2.0f, 1.0f}) {
        data.UpdatePose(false, Vector3(1, 1, 1));
        EXPECT_FLOAT_EQ(node->mLocalTransform.mTrans.x, expected);
    }
    // A restricted pass leaves a node without flag 1 alone.
    data.UpdatePose(true, Vector3(1, 1, 1));
    // Another full pass would have halved it to 0.5.
    EXPECT_FLOAT_EQ(node->mLocalTransform.mTrans.x, 1.0f);
}

TEST_F(SkeletonInstanceTest, AnInstancePosesOncePerFrameAndItsParentAgentFirst)
{
    Ptr<Agent> horse = Hero("horse", {mClass});
    Ptr<Agent> rider = Hero("rider", {mClass});
    SkeletonInstance& horseBones = *InstanceOf(*horse);
    SkeletonInstance& riderBones = *InstanceOf(*rider);
    // The rider now hangs on a bone of the horse, so its place in the world depends on the horse's
    // pose. That is why the horse has to be posed first.
    ASSERT_TRUE(rider->mpNode->AttachTo(horseBones.mNodes[1].mNode.Get(), false));

    TestValue<Quaternion>& riderTurn = Value("root", Quaternion(0, 1, 0, 0));
    TestValue<Quaternion>& horseTurn = Value("child", Quaternion(1, 0, 0, 0));
    ASSERT_TRUE(riderBones.AddAnimatedValue(mController.Get(), &riderTurn));
    ASSERT_TRUE(horseBones.AddAnimatedValue(mController.Get(), &horseTurn));

    // Still in frame 1, where both instances were set up, so set-up does not count as the frame's
    // pass.
    riderBones.Update();
    EXPECT_EQ(riderTurn.mComputes, 1);
    EXPECT_EQ(horseTurn.mComputes, 1);  // posed first, though nobody asked
    EXPECT_EQ(horseBones.mLastUpdateFrame, 1);
    ExpectSameRotation(horseBones.mNodes[1].mNode->mLocalTransform.mRot, Quaternion(1, 0, 0, 0));

    // Changed after the frame's pass: the new value must not show until the clock moves, so the
    // old turn is still expected below.
    riderTurn.mCurrentValue = Quaternion();
    riderBones.Update();
    horseBones.Update();
    EXPECT_EQ(riderTurn.mComputes, 1);
    EXPECT_EQ(horseTurn.mComputes, 1);
    ExpectSameRotation(riderBones.mNodes[0].mNode->mLocalTransform.mRot, Quaternion(0, 1, 0, 0));

    // A new frame number is all it takes for one more pass, and the rider's update again brings
    // the horse's along.
    SetClock(2);
    riderBones.Update();
    EXPECT_EQ(riderTurn.mComputes, 2);
    EXPECT_EQ(horseTurn.mComputes, 2);
    ExpectSameRotation(riderBones.mNodes[0].mNode->mLocalTransform.mRot, Quaternion());
}

TEST_F(SkeletonInstanceTest, StopMotionPosesOnlyFlaggedBonesUntilTimeRuns)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance& instance = *InstanceOf(*hero);
    Scene scene;
    scene.SetStopMotionEnabled(true);
    hero->mpScene = &scene;
    const Quaternion turn(0, 1, 0, 0);
    // Every bone gets a value, so a bone left unturned was skipped by the pass and not merely
    // unbound.
    for (const char* bone : {"root", "child", "grandchild"})
        ASSERT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value(bone, turn)));

    struct Case {
        const char* mName;
        // Means that no game time has run yet, which SetClock expresses as a frame time of 0.
        bool mFirstFrame;
        bool mStopMotion;
        bool mRootPosed;
    };
    // The pass is restricted only when both conditions meet: stop motion is on and no time has
    // run. Dropping either one poses the root as well.
    const Case cases[] = {
        {"first frame with stop motion", true, true, false},
        {"first frame without stop motion", true, false, true},
        {"time runs", false, true, true},
    };
    int32_t frame = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Clears the turn left by the previous case, which would otherwise pass for a fresh pose.
        for (SkeletonInstance::SklNodeData& data : instance.mNodes)
            data.mNode->mLocalTransform.mRot = Quaternion();
        scene.SetStopMotionEnabled(c.mStopMotion);
        // The frame has to advance for each case, since an instance poses once per frame and a
        // repeated number would make Update do nothing.
        SetClock(++frame, c.mFirstFrame);
        instance.Update();
        ExpectSameRotation(instance.mNodes[0].mNode->mLocalTransform.mRot, c.mRootPosed ? turn : Quaternion());
        ExpectSameRotation(instance.mNodes[1].mNode->mLocalTransform.mRot, turn);  // flag 1
    }
    // The scene is a local and dies with the test body, while the agent is destroyed later in
    // TearDown; it must not keep the pointer until then.
    hero->mpScene = nullptr;
}

TEST_F(SkeletonInstanceTest, AdditionalNodesAreFoundMadeSortedAndPosedUnscaled)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance& instance = *InstanceOf(*hero);
    EXPECT_EQ(instance.GetAdditionalNode(Symbol("look"), false), nullptr);
    SkeletonInstance::AdditionalNode* eye = instance.GetAdditionalNode(Symbol("eye"), true);
    SkeletonInstance::AdditionalNode* look = instance.GetAdditionalNode(Symbol("look"), true);
    ASSERT_NE(look, nullptr);
    // Asking to create a node that exists returns the same one, and the count below confirms that
    // nothing was added.
    EXPECT_EQ(instance.GetAdditionalNode(Symbol("look"), true), look);
    EXPECT_EQ(instance.mAdditionalNodes.GetCount(), 2);
    EXPECT_EQ(look->mNode->GetAgent(), hero.Get());
    // A new node knows its agent but hangs nowhere; the caller attaches it. Its pose flags are 0,
    // unlike a bone's, so it blends from the origin and not from its current pose.
    EXPECT_EQ(look->mNode->mpParent, nullptr);
    EXPECT_EQ(look->mPoseFlags, 0);

    // The eye hangs under the look node: sorting puts the look node first.
    ASSERT_TRUE(look->mNode->AttachTo(instance.mNodes[0].mNode.Get(), false));
    ASSERT_TRUE(eye->mNode->AttachTo(look->mNode.Get(), false));
    // The order follows from the nodes' parents, so sorting comes after both are attached. The eye
    // was made first and still ends up last.
    instance.SortAdditionalNodes();
    EXPECT_EQ(instance.mAdditionalNodes.GetHead(), look);
    EXPECT_EQ(instance.mAdditionalNodes.GetTail(), eye);

    // Joint scales do not apply to additional nodes.
    instance.mhSkeleton.GetObject()->mEntries[0].mAnimTranslationScale = Vector3(3, 3, 3);
    ASSERT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("look", Vector3(1, 2, 3))));
    ASSERT_TRUE(instance.AddAnimatedValue(mController.Get(), &Value("root", Vector3(1, 2, 3))));
    instance.Update();
    ExpectNear(look->mNode->mLocalTransform.mTrans, Vector3(1, 2, 3));
    // The scale was set after the instance was made and still applies, (1, 2, 3) * 3, so posing
    // reads it from the skeleton at each pass.
    ExpectNear(instance.mNodes[0].mNode->mLocalTransform.mTrans, Vector3(3, 6, 9));
    // The skeleton object is reached through a handle and not owned by this instance, so the
    // change is undone.
    instance.mhSkeleton.GetObject()->mEntries[0].mAnimTranslationScale = Vector3(1, 1, 1);
}

TEST_F(SkeletonInstanceTest, HomogenousRotationsTurnTheScaledDirectionIntoTheBone)
{
    struct Case {
        const char* mName;
        Vector3 mLocalPos;
        Vector3 mScale;
    };
    // The stretched bone points along (0.707, 0.707, 0). Divided by its scale and normalised that
    // is (0.447, 0.894, 0), and the rotation must turn this back into the bone's direction. A zero
    // scale component drops out instead of dividing by zero. In the opposite case the two
    // directions are (1, 0, 0) and (-1, 0, 0), a half turn with no unique axis.
    const Case cases[] = {
        {"unit scales", Vector3(1, 2, 0), Vector3(1, 1, 1)},
        {"stretched", Vector3(1, 1, 0), Vector3(2, 1, 1)},
        {"a zero scale component", Vector3(1, 1, 0), Vector3(0, 1, 1)},
        {"opposite", Vector3(-1, 0, 0), Vector3(-1, 1, 1)},
        {"no bone", Vector3(0, 0, 0), Vector3(2, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Skeleton skeleton;
        Skeleton::Entry root;
        root.mJointName = Symbol("root");
        // The root is both moved and turned, so a rest transform that merely added up the local
        // positions would come out wrong.
        root.mLocalPos = Vector3(0, 5, 0);
        root.mLocalQuat = Quaternion(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
        skeleton.mEntries.AppendElement(root);
        Skeleton::Entry bone;
        bone.mJointName = Symbol("bone");
        bone.mParentIndex = 0;
        bone.mLocalPos = c.mLocalPos;
        bone.mAnimTranslationScale = c.mScale;
        skeleton.mEntries.AppendElement(bone);
        skeleton.ComputeHomogenousInfo();
        EXPECT_TRUE(skeleton.mbHomogenousInfoComputed);

        const Skeleton::Entry& out = skeleton.mEntries[1];
        EXPECT_FLOAT_EQ(out.mBoneLength, c.mLocalPos.Length());
        ExpectNear(out.mBoneOffset, c.mLocalPos);
        // The rest transform is the bone's place in the skeleton.
        ExpectNear(out.mRestXform.mTrans, Vector3(0, 5, 0) + root.mLocalQuat * c.mLocalPos);
        const Quaternion& q = out.mHomogenousRotation;
        // This is the only demand on the rotation of a bone without length, which has no direction
        // to compare; it also catches a division by zero in the other cases.
        for (float part : {q.x, q.y, q.z, q.w})
            EXPECT_TRUE(std::isfinite(part));
        if (c.mLocalPos.Length() > 0.0f) {
            Vector3 d = c.mLocalPos.Normalized();
            // Worked out independently of the skeleton: the direction which, once scaled, points
            // along the bone.
            Vector3 a(c.mScale.x != 0 ? d.x / c.mScale.x : 0, c.mScale.y != 0 ? d.y / c.mScale.y : 0,
                      c.mScale.z != 0 ? d.z / c.mScale.z : 0);
            a.Normalize();
            ExpectNear(q * a, d);
        }
        // With unit scales both directions are the same, so there is nothing to turn.
        if (c.mScale == Vector3(1, 1, 1))
            ExpectSameRotation(q, Quaternion());

        // Once per skeleton.
        skeleton.mEntries[1].mBoneLength = 9.0f;
        // The flag set by the first call makes this one do nothing, so the planted 9 survives.
        // Entries edited after the first call are therefore not picked up by calling again.
        skeleton.ComputeHomogenousInfo();
        EXPECT_EQ(skeleton.mEntries[1].mBoneLength, 9.0f);
    }
}

TEST_F(SkeletonInstanceTest, ResettingHomogenousInfoTakesTheEntriesFlagsAndRestData)
{
    Ptr<Agent> hero = Hero("hero", {mClass});
    SkeletonInstance& instance = *InstanceOf(*hero);
    Skeleton& skeleton = *instance.mhSkeleton.GetObject();
    // Written into the skeleton's entry, not the node; the instance has its own copies, which
    // follow only when reset.
    skeleton.mEntries[2].mFlags = Flags(0x21);
    skeleton.mEntries[2].mBoneLength = 6.0f;
    instance.ResetHomogenousInfo(instance.mhSkeleton);
    // Taken over exactly as they stand, without the flag 2 that set-up adds. The root therefore
    // drops from 2 to 0 below, and would from then on be posed from the origin and the identity.
    EXPECT_EQ(instance.mNodes[2].mPoseFlags, 0x21);
    // The planted 6 is used although the grandchild's local position has length 0, so the length
    // is not worked out again from the position.
    EXPECT_EQ(instance.mNodes[2].mRestBoneLength, 6.0f);
    EXPECT_EQ(instance.mNodes[0].mPoseFlags, 0);

    // A handle that reaches nothing changes nothing.
    instance.ResetHomogenousInfo(Handle<Skeleton>(String("nobody.skl")));
    EXPECT_EQ(instance.mNodes[2].mPoseFlags, 0x21);
}

} // namespace
} // namespace scenetest
