// Procedural look-at: the constraint search, binding into a chore (keys, private node, the
// value's name), posing a three-bone skeleton toward a target agent or the camera, copies, the
// descriptions of the look-at, its value and its constraints, and the degenerate directions.
#include "LookAtFixture.h"

#include "animation/ProceduralEyes.h"
#include "animation/Procedural_LookAt.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"

#include <gtest/gtest.h>

namespace {

using namespace lookattest;
using Constraint = Procedural_LookAt::Constraint;

// In degrees, the unit of the constraint limits and offsets as well as of TurnOf.
constexpr float kLookAtTolerance = 0.01f;

// One row of the search table: the direction from the looking node to its target, the constraints
// on offer, and the yaw and pitch expected after limiting and offsets.
struct SearchCase {
    const char* what;
    Vector3 direction;
    std::vector<Constraint> constraints;
    // With -1 the search chooses among the constraints; 0 or more names the constraint to use by
    // its index.
    int forced;
    float yaw;
    float pitch;
};

TEST(LookAtConstraints, TheSearchLimitsEachAxisAndAddsTheChosenOffsets)
{
    const Constraint standard;  // 30, -30, 35, -20, 0, 0
    // Yaw runs from -90 to -40 and pitch from -60 to 20, with offsets of 5 and -3. In the case of
    // 60 left and 50 up, this range holds the yaw, so -60 plus 5 gives -55. The pitch is cut to 35
    // by the standard range, and this constraint's -3 then makes it 32.
    const Constraint leftOnly{-40, -90, 20, -60, 5, -3};
    // A range whose maximum equals its minimum adds nothing of its own: the result is not 10 plus
    // the offset but the offset alone, 7 and 4, whatever the direction.
    const Constraint equal{10, 10, 10, 10, 7, 4};
    const SearchCase cases[] = {
        {"straight ahead", Vector3(0, 0, 1), {standard}, -1, 0, 0},
        {"50 right", Direction(50, 0), {standard}, -1, 30, 0},
        {"50 left", Direction(-50, 0), {standard}, -1, -30, 0},
        {"10 up", Direction(0, 10), {standard}, -1, 0, 10},
        {"40 down", Direction(0, -40), {standard}, -1, 0, -20},
        // The second range holds the yaw, so it is chosen though the first is nearer in pitch
        // (neither holds 50 up, the first's limit is taken); the second's offsets are added.
        {"second holds the yaw", Direction(-60, 50), {standard, leftOnly}, -1, -55, 32},
        {"forced to equal limits", Direction(20, 20), {standard, equal}, 1, 7, 4},
        {"forced to the first", Direction(-60, 0), {standard, leftOnly}, 0, -30, 0},
        {"no constraints", Direction(20, 20), {}, -1, 0, 0},
        {"straight up", Vector3(0, 5, 0), {standard}, -1, 0, 35},
    };
    for (const SearchCase& c : cases) {
        // For the row without constraints the count is 0 and data() may be null, so the function
        // must not read the array then; it gives the identity.
        const Quaternion q = Procedural_LookAt::ConstrainedRotation(c.direction, c.constraints.data(),
                                                                   int(c.constraints.size()), c.forced);
        ASSERT_TRUE(lookattest::IsFinite(q)) << c.what;
        const Turn t = TurnOf(q);
        EXPECT_NEAR(t.yaw, c.yaw, kLookAtTolerance) << c.what;
        EXPECT_NEAR(t.pitch, c.pitch, kLookAtTolerance) << c.what;
    }
    // Straight ahead is exactly the identity; a target at the node's origin too, never NaN.
    EXPECT_EQ(Procedural_LookAt::ConstrainedRotation(Vector3(0, 0, 1), &standard, 1, -1), Quaternion());
    // The yaw range of leftOnly does not contain 0, and it carries offsets, yet the result is the
    // plain identity. A target at the node's origin therefore skips both the limits and the
    // offsets.
    EXPECT_EQ(Procedural_LookAt::ConstrainedRotation(Vector3(0, 0, 0), &leftOnly, 1, -1), Quaternion());
}

TEST(LookAtConstraints, NewConstraintsAndNullArrayElementsHoldTheDefaultLimits)
{
    Meta::InitializeTypes();
    MetaClassDescription* d = GetMetaClassDescription<Constraint>();
    const char* names[] = {"mMaxLeftRight", "mMinLeftRight", "mMaxUp", "mMinUp", "mLeftRightFixedOffsset",
                           "mUpDownFixedOffsset"};
    // Kept in the order of the names above, since one index walks both tables along with the
    // member list.
    const float defaults[] = {30, -30, 35, -20, 0, 0};
    auto* made = static_cast<Constraint*>(d->New());
    ASSERT_NE(made, nullptr);
    const MetaMemberDescription* member = d->mpFirstMember;
    for (int i = 0; i < 6; ++i, member = member->mpNextMember) {
        ASSERT_NE(member, nullptr);
        EXPECT_STREQ(member->mpName, names[i]);
        float value = 0.0f;
        // The value is read through the described offset and not through the C++ member, so a
        // wrong offset in the description fails here too, and not only a wrong default.
        std::memcpy(&value, reinterpret_cast<const char*>(made) + member->mOffset, 4);
        EXPECT_EQ(value, defaults[i]) << names[i];
    }
    // The list must end after the sixth member, so a member added to the description fails the
    // test until both tables are extended.
    EXPECT_EQ(member, nullptr);
    d->Delete(made);

    DCArray<Constraint> array;
    // These values differ from the defaults in every field, so the reset by the null element that
    // follows is visible.
    array.AppendElement(Constraint{1, 2, 3, 4, 5, 6});
    array.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(array[0].mMaxLeftRight, 30.0f);
    EXPECT_EQ(array[0].mMinUp, -20.0f);
    EXPECT_EQ(array[0].mUpDownFixedOffsset, 0.0f);
}

TEST(LookAtDescriptions, TheLookAtAndItsValueAreDescribedAsResources)
{
    Meta::InitializeTypes();
    MetaClassDescription* d = GetMetaClassDescription<Procedural_LookAt>();
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = d->mpFirstMember; m != nullptr; m = m->mpNextMember)
        members.push_back(m->mpName);
    // The order counts as well as the names, with the base class entry first.
    EXPECT_EQ(members, (std::vector<std::string>{"Baseclass_Animation", "mHostNode", "mTargetAgent", "mTargetNode",
                                                 "mTargetOffset", "mbUsePrivateNode"}));
    for (int op : {20, 11, 2, 3})
        EXPECT_NE(d->GetOperationSpecialization(MetaOperationId(op)), nullptr) << op;

    auto* lookAt = static_cast<Procedural_LookAt*>(d->New());
    ASSERT_NE(lookAt, nullptr);
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(lookAt, d, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);
    ASSERT_EQ(lookAt->mValues.GetSize(), 1);
    // GetLookAtValue hands out the animation's single value, whose mpLookAt must point back to the
    // look-at that made it.
    Procedural_LookAt_Value* value = lookAt->GetLookAtValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetKind(), AnimationValueInterfaceBase::eKindSkeletonNode);
    EXPECT_EQ(value->mFlags, 3 << 24);
    EXPECT_EQ(value->mCurrentContribution, 1.0f);
    EXPECT_EQ(value->mCurrentValue, Quaternion());
    EXPECT_EQ(value->mpLookAt, lookAt);
    // No constraint is forced by default; this is the same -1 that makes ConstrainedRotation
    // search.
    EXPECT_EQ(lookAt->mForcedConstraint, -1);
    EXPECT_TRUE(lookAt->mbUsePrivateNode);
    EXPECT_EQ(lookAt->mConstraints.GetSize(), 0);
    // Without a host the value is the identity at full contribution.
    const ComputedValue computed = value->ComputeValue(0.3f, 0.2f);
    EXPECT_EQ(*static_cast<Quaternion*>(computed.mpValue), Quaternion());
    // The 0.2 passed in does not scale the result, unlike the eye values, whose weight depends on
    // the controller's contribution.
    EXPECT_EQ(computed.mContribution, 1.0f);

    // The value's own serialize moves no bytes.
    MetaClassDescription* vd = GetMetaClassDescription<Procedural_LookAt_Value>();
    EXPECT_EQ(value->GetMetaClassDescription(), vd);
    ASSERT_NE(vd->mpFirstMember, nullptr);
    EXPECT_STREQ(vd->mpFirstMember->mpName, "Baseclass_AnimatedValueInterface<Quaternion>");
    streamtest::ScratchFolder folder;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\value.bin"), MetaStream::eMode_Write));
    out.SetPlainBody();
    const int before = out.GetDataOffset();
    EXPECT_EQ(Meta::PerformOperation(value, vd, nullptr, eMetaOp_Serialize, &out), eMetaOp_Succeed);
    // The offset is unchanged, so the operation reports success without adding a byte to the
    // stream.
    EXPECT_EQ(out.GetDataOffset(), before);
    out.Discard();
    d->Delete(lookAt);
}

class LookAtBinding : public LookAtFixture {};

TEST_F(LookAtBinding, BindingReadsTheKeysInsertsThePrivateNodeAndFollowsChanges)
{
    Ptr<Agent> hero = Hero("hero");
    Ptr<Agent> target = Plain("target", Vector3(10, 2, 10));
    SkeletonInstance* instance = InstanceOf(*hero);
    ASSERT_NE(instance, nullptr);
    Node* root = instance->mNodes[0].mNode.Get();
    Node* neck = instance->mNodes[1].mNode.Get();

    DCArray<Constraint> constraints;
    // The limits are wide enough for the 45 degrees of yaw and about 8 of pitch expected below, so
    // the check measures the geometry and not the limiting.
    constraints.AppendElement(Constraint{90, -90, 60, -60, 0, 0});
    mResourceProps.GetObject()->SetKeyValue(Symbol("Target Agent"), String("target"));
    mResourceProps.GetObject()->SetKeyValue(Symbol("Host Agent Node"), String("neck"));
    mResourceProps.GetObject()->SetKeyValue(Symbol("Constraints"), constraints);
    mResourceProps.GetObject()->SetKeyValue(Symbol("Target Agent Node Offset"), Vector3(0, 0, 0));
    // The keys are set and processed before the look-at exists, so what it holds after Bind was
    // read by the binding itself and not delivered by a change notice.
    PropertySet::ProcessAllModified();

    Procedural_LookAt lookAt;
    mBinding.mpAgent = hero.Get();
    ASSERT_EQ(Bind(lookAt, mBinding), eMetaOp_Succeed);
    EXPECT_EQ(lookAt.mTargetAgent, "target");
    EXPECT_EQ(lookAt.mHostNode, "neck");
    EXPECT_EQ(lookAt.mConstraints.GetSize(), 1);
    EXPECT_EQ(lookAt.mpWatchedProperties, mResourceProps.GetObject());
    ASSERT_EQ(mBinding.mAdded.size(), 1u);
    Procedural_LookAt_Value* value = lookAt.GetLookAtValue();
    EXPECT_EQ(mBinding.mAdded[0], value);
    // The value's name is the host bone's name with a suffix. It is the name of the private node,
    // so the pose goes there and the neck keeps its own rotation.
    EXPECT_EQ(value->mName, Symbol("neck:procedural look"));

    // The private node sits between the neck and its parent, and is posed from the identity.
    SkeletonInstance::AdditionalNode* record = instance->GetAdditionalNode(Symbol("neck:procedural look"), false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(neck->mpParent, record->mNode.Get());
    EXPECT_EQ(record->mNode->mpParent, root);
    EXPECT_EQ(record->mPoseFlags & SkeletonInstance::ePoseFromCurrent, 0);

    // Posing turns the private node toward the target. The node takes the identity under the
    // neck's parent, so it pivots at the root: 45 degrees right and up by atan(2 / sqrt(200)).
    ASSERT_TRUE(instance->AddAnimatedValue(mController.Get(), value));
    // The pose reaches the node only through the update: the value is added to the instance first,
    // and the node's local rotation is read afterwards.
    instance->Update();
    const Turn t = TurnOf(record->mNode->mLocalTransform.mRot);
    EXPECT_NEAR(t.yaw, 45.0f, kLookAtTolerance);
    // The horizontal distance is the root of 10 squared plus 10 squared, about 14.14, so a rise of
    // 2 is about 8.05 degrees; the factor turns radians into degrees.
    EXPECT_NEAR(t.pitch, std::atan(2.0f / std::sqrt(200.0f)) * 57.29578f, kLookAtTolerance);

    // Later changes of the keys are followed.
    SetKey("Target Agent", String("nobody"));
    EXPECT_EQ(lookAt.mTargetAgent, "nobody");
    EXPECT_EQ(lookAt.ComputeLookRotation(), Quaternion());  // no target agent: the identity
    // Without a private node the suffix goes away and the value takes the bone's own name. Both
    // this key and the host bone change here, and the name checked below needs both to have been
    // followed.
    SetKey("Use Private Node", false);
    SetKey("Host Agent Node", String("head"));
    EXPECT_EQ(value->mName, Symbol("head"));  // mixed straight into the bone's own rotation
    SetKey("Target Agent Node", String("head"));
    EXPECT_EQ(lookAt.mTargetNode, "head");
    SetKey("Target Agent Node Offset", Vector3(1, 2, 3));
    EXPECT_EQ(lookAt.mTargetOffset, Vector3(1, 2, 3));
}

TEST_F(LookAtBinding, CamFollowsTheActiveCameraAndOtherNamesAreAgents)
{
    // The camera and the agent named "Cam" stand as mirror images on either side of the hero, so
    // the sign of the yaw tells which one was chosen: -45 for the camera, 45 for the agent.
    Agent* camera = CameraAt(Vector3(-10, 1, 10));
    ASSERT_NE(camera, nullptr);
    Ptr<Agent> hero = Hero("hero");
    Ptr<Agent> cam = Plain("Cam", Vector3(10, 1, 10));
    Procedural_LookAt lookAt;
    // The members are set by hand without Bind, because ComputeLookRotation works from them
    // directly.
    lookAt.mpHostAgent = hero.Get();
    lookAt.mbUsePrivateNode = false;
    lookAt.mHostNode = "neck";
    lookAt.mConstraints.AppendElement(Constraint{90, -90, 60, -60, 0, 0});

    lookAt.mTargetAgent = "cam";
    EXPECT_NEAR(TurnOf(lookAt.ComputeLookRotation()).yaw, -45.0f, kLookAtTolerance);
    // Only the case of the first letter differs, so the comparison with "cam" has to be exact for
    // this agent to be found.
    lookAt.mTargetAgent = "Cam";
    EXPECT_NEAR(TurnOf(lookAt.ComputeLookRotation()).yaw, 45.0f, kLookAtTolerance);
    // An offset in the target node's frame moves the point looked at.
    lookAt.mTargetOffset = Vector3(-20, 0, 0);
    // An offset of -20 along X moves the point from (10, 1, 10) to (-10, 1, 10), which turns 45
    // degrees into -45.
    EXPECT_NEAR(TurnOf(lookAt.ComputeLookRotation()).yaw, -45.0f, kLookAtTolerance);
}

TEST_F(LookAtBinding, MissingPiecesGiveTheIdentityOrTheAgentsOwnNode)
{
    Ptr<Agent> hero = Hero("hero");
    Ptr<Agent> bare = Plain("bare", Vector3());
    // The returned Ptrs are dropped. These three agents are looked up by name, so the cases rely
    // on their staying alive without a reference held here.
    Plain("ahead", Vector3(0, 0, 5));
    Plain("above", Vector3(0, 9, 0));
    Plain("right", Vector3(5, 1, 5));
    struct Case {
        const char* what;
        Agent* host;
        const char* hostNode;
        bool privateNode;
        const char* target;
        float yaw;
        float pitch;
    };
    // From the agent's own node at the origin, "right" at (5, 1, 5) is 45 degrees across and about
    // 8 up. From the neck, one unit up, "ahead" at (0, 0, 5) lies below eye level, and the
    // arctangent of 1/5 gives the -11.31. "above" would need 90 degrees and stops at the limit of
    // 60.
    const Case cases[] = {
        {"no host agent", nullptr, "neck", true, "right", 0, 0},
        {"no target agent", hero.Get(), "neck", true, "missing", 0, 0},
        // Without a skeleton instance the agent's own node (at the origin) looks.
        {"host without a skeleton", bare.Get(), "neck", true, "right", 45, std::atan(1.0f / std::sqrt(50.0f)) * 57.29578f},
        // A host bone not in the skeleton: no private node, the agent's own node.
        {"unknown host bone", hero.Get(), "tail", true, "right", 45, std::atan(1.0f / std::sqrt(50.0f)) * 57.29578f},
        {"straight ahead", hero.Get(), "neck", false, "ahead", 0, -11.30993f},
        // Straight above the neck: no horizontal part, a yaw of 0 and never NaN.
        {"straight above", hero.Get(), "neck", false, "above", 0, 60},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh look-at, so no member carries over, while the hero and its
        // skeleton are shared by the whole table.
        Procedural_LookAt lookAt;
        lookAt.mpHostAgent = c.host;
        lookAt.mHostNode = c.hostNode;
        lookAt.mbUsePrivateNode = c.privateNode;
        lookAt.mTargetAgent = c.target;
        lookAt.mConstraints.AppendElement(Constraint{90, -90, 60, -60, 0, 0});
        const Quaternion q = lookAt.ComputeLookRotation();
        ASSERT_TRUE(lookattest::IsFinite(q)) << c.what;
        const Turn t = TurnOf(q);
        EXPECT_NEAR(t.yaw, c.yaw, kLookAtTolerance) << c.what;
        EXPECT_NEAR(t.pitch, c.pitch, kLookAtTolerance) << c.what;
    }
    // The case with the unknown bone must not leave a private node behind on the shared skeleton.
    EXPECT_EQ(InstanceOf(*hero)->GetAdditionalNode(Symbol("tail:procedural look"), false), nullptr);
}

TEST_F(LookAtBinding, ACopyTakesTheValueAndOutlivesItsSource)
{
    Ptr<Agent> hero = Hero("hero");
    Plain("target", Vector3(5, 1, 5));
    MetaClassDescription* d = GetMetaClassDescription<Procedural_LookAt>();
    auto* source = static_cast<Procedural_LookAt*>(d->New());
    source->mpHostAgent = hero.Get();
    source->mHostNode = "neck";
    source->mTargetAgent = "target";
    // Differs from the default of -1, so finding 0 in the copy proves that the member was copied
    // and not just initialised.
    source->mForcedConstraint = 0;
    source->mConstraints.AppendElement(Constraint{90, -90, 60, -60, 0, 0});
    Procedural_LookAt_Value* value = source->GetLookAtValue();

    // Raw memory for the in-place copy; it is released by the description's Delete at the end.
    auto* copy = static_cast<Procedural_LookAt*>(GetHeap().Alloc(sizeof(Procedural_LookAt)));
    d->CopyConstruct(copy, source);
    // The value is moved and not shared: the source's list is empty afterwards, so only the copy
    // is left to free it. The constraints, by contrast, are checked only on the copy.
    EXPECT_EQ(source->mValues.GetSize(), 0);
    EXPECT_EQ(copy->GetLookAtValue(), value);
    EXPECT_EQ(value->mpLookAt, copy);
    EXPECT_EQ(copy->mForcedConstraint, 0);
    EXPECT_EQ(copy->mConstraints.GetSize(), 1);
    // Deleting the source before computing proves that the value reads its host, target and
    // constraints from the copy.
    d->Delete(source);
    // The target is level with the neck and equally far to the side and ahead, which gives 45
    // degrees, inside the limit of 90.
    EXPECT_NEAR(TurnOf(*static_cast<Quaternion*>(value->ComputeValue(0, 1).mpValue)).yaw, 45.0f, kLookAtTolerance);
    d->Delete(copy);
}

TEST(LookAtDescriptions, BothProceduralAnimationsInstallTheirOperationsInOrder)
{
    Meta::InitializeTypes();
    struct Case {
        const char* name;
        MetaClassDescription* type;
        size_t members;
    };
    // The member counts include the base class entry, so the eyes, with a count of 1, describe
    // nothing beyond their base.
    const Case cases[] = {{"look-at", GetMetaClassDescription<Procedural_LookAt>(), 6},
                          {"eyes", GetMetaClassDescription<ProceduralEyes>(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each newly installed operation goes to the head of the list.
        std::vector<int> installed;
        for (const MetaOperationDescription* op = c.type->mMetaOperationsList; op != nullptr; op = op->mpNext)
            installed.insert(installed.begin(), op->mId);
        // Inserting at the front while walking has turned the newest-first list around, so this
        // compares the order of installation, and a missing or extra operation fails too.
        EXPECT_EQ(installed, (std::vector<int>{20, 11, 2, 3}));
        EXPECT_EQ(c.type->mpExt, nullptr);
        size_t members = 0;
        for (const MetaMemberDescription* m = c.type->mpFirstMember; m != nullptr; m = m->mpNextMember)
            ++members;
        EXPECT_EQ(members, c.members);
        EXPECT_STREQ(c.type->mpFirstMember->mpName, "Baseclass_Animation");
        // The first entry must also carry the base class flag, since its name alone would not set
        // it apart from an ordinary member.
        EXPECT_NE(c.type->mpFirstMember->mFlags & MemberFlag_BaseClass, 0u);
        ASSERT_NE(c.type->mpVTable, nullptr);
        EXPECT_NE(c.type->mpVTable->CastToConcreteObject, nullptr);
    }
}

} // namespace
