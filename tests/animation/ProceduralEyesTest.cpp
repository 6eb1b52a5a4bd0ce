// Procedural eyes: the limited turn toward the camera, the weights of the three values, binding,
// what a missing host, skeleton, node or camera gives, copies and the descriptions.
#include "LookAtFixture.h"

#include "animation/ProceduralEyes.h"

#include <gtest/gtest.h>

namespace {

using namespace lookattest;

// In degrees, like the yaw and pitch that TurnOf returns.
constexpr float kEyesTolerance = 0.01f;

TEST(EyesTurn, TheTurnStaysWithinTheFixedLimits)
{
    const ProceduralEyes eyes;
    // Yaw is limited to 40 degrees either way, pitch to 35 up and 20 down, and positive yaw is
    // toward +X. The 20 degree case lies inside the limits and must come back unchanged; the
    // others beyond them must land on the limit exactly.
    const struct {
        const char* what;
        Vector3 direction;
        float yaw;
        float pitch;
    } cases[] = {
        {"straight ahead", Vector3(0, 0, 3), 0, 0},
        {"60 toward -X", Direction(-60, 0), -40, 0},
        {"60 toward +X", Direction(60, 0), 40, 0},
        {"20 toward +X", Direction(20, 0), 20, 0},
        {"50 up", Direction(0, 50), 0, 35},
        {"50 down", Direction(0, -50), 0, -20},
        {"straight up", Vector3(0, 4, 0), 0, 35},
        {"at the node", Vector3(0, 0, 0), 0, 0},
    };
    for (const auto& c : cases) {
        const Quaternion q = eyes.LimitedRotation(c.direction);
        // Straight up has no horizontal part and a target at the node has no direction at all.
        // These are the inputs where normalising could divide by zero, so finiteness is checked
        // before the angles.
        ASSERT_TRUE(IsFinite(q)) << c.what;
        const Turn t = TurnOf(q);
        EXPECT_NEAR(t.yaw, c.yaw, kEyesTolerance) << c.what;
        EXPECT_NEAR(t.pitch, c.pitch, kEyesTolerance) << c.what;
    }
    // Compared exactly, without the tolerance: looking straight ahead must give the identity
    // itself and not a rotation close to it.
    EXPECT_EQ(eyes.LimitedRotation(Vector3(0, 0, 1)), Quaternion());
}

TEST(EyesValues, EyeValuesReachFullWeightAtATenthOfTheirController)
{
    Meta::InitializeTypes();
    MetaClassDescription* d = GetMetaClassDescription<ProceduralEyes>();
    auto* eyes = static_cast<ProceduralEyes*>(d->New());
    ASSERT_NE(eyes, nullptr);
    ASSERT_EQ(eyes->mValues.GetSize(), 3);
    EXPECT_EQ(eyes->mValues[0].Get(), eyes->mpFirstEyeValue);
    EXPECT_EQ(eyes->mValues[2].Get(), eyes->mpExtraValue);
    // The eye weight is ten times the controller's contribution, capped at 1: 0.05 gives 0.5,
    // while 0.2 would give 2 and is cut to 1.
    for (const auto& [c, expected] : {std::pair{0.05f, 0.5f}, std::pair{0.2f, 1.0f}, std::pair{0.7f, 1.0f},
                                      std::pair{0.0f, 0.0f}}) {
        EXPECT_FLOAT_EQ(eyes->mpFirstEyeValue->GetCurrentContribution(c), expected) << c;
        EXPECT_FLOAT_EQ(eyes->mpSecondEyeValue->GetCurrentContribution(c), expected) << c;
    }
    EXPECT_FALSE(eyes->mpExtraValue->mbEyeWeighting);
    // Each value turns a skeleton node: the two eyes and the head.
    const struct {
        Procedural_Eyes_Value* value;
        const char* node;
    } nodes[] = {{eyes->mpFirstEyeValue, "eye_left"}, {eyes->mpSecondEyeValue, "eye_right"}, {eyes->mpExtraValue, "head"}};
    for (const auto& n : nodes) {
        EXPECT_EQ(n.value->mName, Symbol(n.node)) << n.node;
        EXPECT_EQ(n.value->GetKind(), AnimationValueInterfaceBase::eKindSkeletonNode) << n.node;
    }
    float length = 0.0f;
    EXPECT_EQ(Meta::PerformOperation(eyes, d, nullptr, eMetaOp_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 1.0f);

    // The values have a description of their own, so New through it builds the whole value.
    MetaClassDescription* vd = GetMetaClassDescription<Procedural_Eyes_Value>();
    EXPECT_EQ(eyes->mpFirstEyeValue->GetMetaClassDescription(), vd);
    auto* made = static_cast<Procedural_Eyes_Value*>(vd->New());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->mbEyeWeighting);
    // A value made on its own has no owning animation. Computing it must cope with the null
    // mpEyes: it still returns a usable pointer, and the current value stays the identity.
    EXPECT_EQ(made->mpEyes, nullptr);
    EXPECT_EQ(made->ComputeValue(0, 1).mpValue != nullptr, true);
    EXPECT_EQ(made->mCurrentValue, Quaternion());
    vd->Delete(made);

    // Serializing reads and writes nothing, and so does operation 2.
    streamtest::ScratchFolder folder;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\eyes.bin"), MetaStream::eMode_Write));
    out.SetPlainBody();
    // The offset is taken after the stream is set up, so any byte written by either operation
    // would show as a difference.
    const int before = out.GetDataOffset();
    EXPECT_EQ(Meta::PerformOperation(eyes, d, nullptr, eMetaOp_Serialize, &out), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(eyes, d, nullptr, MetaOperationId(2), &out), eMetaOp_Succeed);
    EXPECT_EQ(out.GetDataOffset(), before);
    out.Discard();
    d->Delete(eyes);
}

class EyesBinding : public LookAtFixture {};

TEST_F(EyesBinding, BoundEyesTurnTheReferenceNodeTowardTheCamera)
{
    Ptr<Agent> hero = Hero("hero");
    ProceduralEyes eyes;
    mBinding.mpAgent = hero.Get();
    ASSERT_EQ(Bind(eyes, mBinding), eMetaOp_Succeed);
    EXPECT_EQ(eyes.mpHostAgent.Get(), hero.Get());
    EXPECT_EQ(mBinding.mAdded.size(), 3u);
    // The third value has eye weighting off, so it does not climb to 1 as the eyes do: a full
    // controller contribution gives 0.1.
    EXPECT_FLOAT_EQ(eyes.mpExtraValue->GetCurrentContribution(1.0f), 0.1f);

    // No camera yet: the identity.
    EXPECT_EQ(eyes.ComputeEyeRotation(), Quaternion());
    // The head is two units up: a camera at the same height, 60 degrees toward -X, is limited.
    ASSERT_NE(CameraAt(Vector3(-std::sin(1.0471976f) * 5, 2, std::cos(1.0471976f) * 5)), nullptr);
    // The camera asks for 60 degrees and the limit is 40, so the yaw is -40. The second argument
    // is the controller's contribution, and 0.05 becomes a weight of 0.5.
    const ComputedValue v = eyes.mpFirstEyeValue->ComputeValue(0.0f, 0.05f);
    EXPECT_NEAR(TurnOf(*static_cast<Quaternion*>(v.mpValue)).yaw, -40.0f, kEyesTolerance);
    EXPECT_FLOAT_EQ(v.mContribution, 0.5f);
    EXPECT_FLOAT_EQ(eyes.mpExtraValue->ComputeValue(0.0f, 1.0f).mContribution, 0.1f);

    // No node of the reference name, or no host: the identity.
    eyes.mpSecondEyeValue->mName = Symbol("tail");
    EXPECT_EQ(eyes.ComputeEyeRotation(), Quaternion());
    // The name is restored so that the checks below meet the identity because of the host and not
    // because of a missing node.
    eyes.mpSecondEyeValue->mName = ProceduralEyes::RightEyeNodeName();
    Ptr<Agent> bare = Plain("bare", Vector3());
    eyes.mpHostAgent = bare.Get();  // no skeleton instance
    EXPECT_EQ(eyes.ComputeEyeRotation(), Quaternion());
    eyes.mpHostAgent = nullptr;
    EXPECT_EQ(eyes.ComputeEyeRotation(), Quaternion());
}

TEST_F(EyesBinding, ACopyTakesTheValuesAndTheyNameIt)
{
    Ptr<Agent> hero = Hero("hero");
    MetaClassDescription* d = GetMetaClassDescription<ProceduralEyes>();
    auto* source = static_cast<ProceduralEyes*>(d->New());
    source->mpHostAgent = hero.Get();
    Procedural_Eyes_Value* second = source->mpSecondEyeValue;
    // CopyConstruct builds the object in place, so it is given raw heap memory of the right size.
    // The description's Delete later destroys and frees it like an object made by New.
    auto* copy = static_cast<ProceduralEyes*>(GetHeap().Alloc(sizeof(ProceduralEyes)));
    d->CopyConstruct(copy, source);
    // Copying moves the values instead of duplicating them: the copy holds the very same pointer,
    // the value's back pointer names the copy, and the source is left with null.
    EXPECT_EQ(copy->mpSecondEyeValue, second);
    EXPECT_EQ(second->mpEyes, copy);
    EXPECT_EQ(source->mpSecondEyeValue, nullptr);
    // The source is deleted first on purpose. If it still owned the values, or they still pointed
    // to it, the computation below would use freed memory.
    d->Delete(source);
    ASSERT_NE(CameraAt(Vector3(5, 2, 5)), nullptr);
    // The camera is level with the head and 45 degrees to the +X side, which the limit cuts to 40.
    EXPECT_NEAR(TurnOf(*static_cast<Quaternion*>(second->ComputeValue(0, 1).mpValue)).yaw, 40.0f, kEyesTolerance);
    d->Delete(copy);
}

} // namespace
