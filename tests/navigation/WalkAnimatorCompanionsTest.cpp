// What the walk animator places around its agent: the shadow and eye look-at companions and the
// look-at target node.
#include "WalkAnimatorFixture.h"

#include "animation/SkeletonInstance.h"

namespace scenetest {
namespace {

// Tests for agents that live in one active scene. The constructor builds the room and two property
// sets that a test can name in a walker's class, and the tests then look companions up by the
// names derived from their agent's name.
class WalkAnimatorCompanionsTest : public WalkAnimatorTest {
protected:
    WalkAnimatorCompanionsTest()
    {
        mRoom = MakeScene("room");
        mRoom->Activate();
        mShadowSet = MakeSet("shadow.prop");
        mLookSet = MakeSet("look.prop");
    }

    // Bob, made by the scene, set up as the frame sets agents up.
    Ptr<Agent> Bob(const Handle<PropertySet>& bobClass, const char* name = "Bob")
    {
        // The place is off the origin and the rotation is identity, so a companion's world
        // position is just this position plus its local offset.
        Ptr<Agent> bob = mRoom->CreateAgent(String(name), bobClass, Vector3(2.0f, 0.0f, 3.0f), Quaternion(), false);
        // Drains the queue of changed sets, so key callbacks have run before a test looks at the
        // result.
        PropertySet::ProcessAllModified();
        return bob;
    }
    // Reads the flag through the agent's parent props, while the shadow test checks its parent set
    // through the runtime props.
    static bool IsTransient(Agent& agent)
    {
        bool transient = false;
        agent.GetParentProps().GetObject()->GetKeyValue(AgentKeys::kTransient, transient);
        return transient;
    }

    Scene* mRoom = nullptr;
    Handle<PropertySet> mShadowSet;
    Handle<PropertySet> mLookSet;
};

TEST_F(WalkAnimatorCompanionsTest, TheShadowHangsUnderItsAgentAndFollowsItsVisibility)
{
    // With mbOffset false the offset key stays unset and mExpected is the default place; with it
    // true, mExpected is also the value written to the key.
    struct Row {
        const char* mAgent;
        const char* mShadow;
        bool mbOffset;
        Vector3 mExpected;
    };
    // Ann's y of 0 shows that a given offset replaces the default whole: the 0.001 lift is not
    // added to it.
    const Row rows[] = {
        {"Bob", "Bob_shadow", false, Vector3(0.0f, 0.001f, 0.0f)},
        {"Ann", "Ann_shadow", true, Vector3(0.5f, 0.0f, -0.25f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mAgent);
        // Both rows run in the same room, so sets and agents take their names from the row to stay
        // apart.
        Handle<PropertySet> shadowSet = MakeSet(std::string(row.mAgent) + "_shadow.prop");
        if (row.mbOffset)
            shadowSet.GetObject()->SetKeyValue(Symbol("Shadow Offset"), row.mExpected);
        Handle<PropertySet> bobClass = WalkerClass(std::string(row.mAgent) + ".prop");
        // The key has to be in the class before the agent is created, since setting it later
        // builds nothing, as the end of this loop checks.
        bobClass.GetObject()->SetKeyValue(Symbol("Shadow Properties"), shadowSet);
        Ptr<Agent> bob = Bob(bobClass, row.mAgent);
        Ptr<Agent> shadow = Agent::FindAgent(row.mShadow);
        ASSERT_TRUE(shadow);
        EXPECT_EQ(Of(bob)->GetShadowAgent(), shadow);
        EXPECT_EQ(shadow->mpScene.Get(), mRoom);
        EXPECT_TRUE(IsTransient(*shadow));
        EXPECT_TRUE(shadow->GetRuntimeProps()->HasParent(shadowSet, true));
        EXPECT_EQ(shadow->mpNode->mpParent, bob->mpNode.Get());
        ExpectNear(shadow->mpNode->mLocalTransform.mTrans, row.mExpected);
        // For Ann this is (2, 0, 3) + (0.5, 0, -0.25) = (2.5, 0, 2.75).
        ExpectNear(shadow->mpNode->GetWorldTransform().mTrans, Vector3(2.0f, 0.0f, 3.0f) + row.mExpected);
        EXPECT_EQ(shadow->IsHidden(), bob->IsHidden());

        // Hiding Bob hides the shadow; showing Bob shows it.
        bob->SetVisible(false);
        EXPECT_TRUE(shadow->IsHidden());
        bob->SetVisible(true);
        EXPECT_FALSE(shadow->IsHidden());

        // A later key change rebuilds nothing.
        SetKey(bob, "Shadow Properties", MakeSet(std::string(row.mAgent) + "_other.prop"));
        EXPECT_EQ(Agent::FindAgent(row.mShadow), shadow);
        EXPECT_TRUE(shadow->GetRuntimeProps()->HasParent(shadowSet, true));
    }
}

TEST_F(WalkAnimatorCompanionsTest, AHiddenAgentsShadowStartsHidden)
{
    Handle<PropertySet> bobClass = WalkerClass("bob.prop");
    bobClass.GetObject()->SetKeyValue(Symbol("Shadow Properties"), mShadowSet);
    // Hidden through the class, with no SetVisible call, so the shadow has to pick up the state
    // when it is made, not from a later change.
    bobClass.GetObject()->SetKeyValue(AgentKeys::kRuntimeVisible, false);
    Ptr<Agent> bob = Bob(bobClass);
    Ptr<Agent> shadow = Agent::FindAgent("Bob_shadow");
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(bob->IsHidden());
    EXPECT_TRUE(shadow->IsHidden());
}

TEST_F(WalkAnimatorCompanionsTest, TheEyeLookAtCompanionSitsAtItsPositionInTheAgentsFrame)
{
    Handle<PropertySet> bobClass = WalkerClass("bob.prop");
    bobClass.GetObject()->SetKeyValue(Symbol("Eye Look-At Properties"), mLookSet);
    bobClass.GetObject()->SetKeyValue(Symbol("Eye Look-At Position"), Vector3(0.0f, 1.7f, 2.0f));
    // Created directly because Bob() gives no choice of position or rotation. The quaternion is 90
    // degrees about y, which turns the offset (0, 1.7, 2) into (2, 1.7, 0); adding the agent's (1,
    // 0, 0) gives (3, 1.7, 0).
    Ptr<Agent> bob = mRoom->CreateAgent(String("Bob"), bobClass, Vector3(1.0f, 0.0f, 0.0f),
                                        Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)), false);
    Ptr<Agent> look = Agent::FindAgent("obj_lookAtBob");
    ASSERT_TRUE(look);
    EXPECT_TRUE(IsTransient(*look));
    EXPECT_EQ(look->mpNode->mpParent, bob->mpNode.Get());
    ExpectNear(look->mpNode->mLocalTransform.mTrans, Vector3(0.0f, 1.7f, 2.0f));
    // A quarter turn about y carries the offset's z onto x.
    ExpectNear(look->mpNode->GetWorldTransform().mTrans, Vector3(3.0f, 1.7f, 0.0f));
    // No shadow without its key; an empty key makes no companion.
    EXPECT_FALSE(Agent::FindAgent("Bob_shadow"));
    SetKey(bob, "Eye Look-At Properties", Handle<PropertySet>(String("missing.prop")));
    // The companion made at creation stays in place when its key changes afterwards.
    EXPECT_EQ(Agent::FindAgent("obj_lookAtBob"), look);
}

TEST_F(WalkAnimatorCompanionsTest, TheLookAtTargetNodeNeedsASkeletonInstance)
{
    Ptr<Agent> bob = Walker("Bob");
    // Written while the node has no skeleton instance. The first row below writes the same value
    // again, once there is one, and expects the target node then.
    SetKey(bob, "Look-at Target Node Position", Vector3(0.0f, 1.6f, 0.1f));
    EXPECT_EQ(bob->mpNode->GetObject<SkeletonInstance>(Symbol(), false), nullptr);

    // Made through its type, as the node's owner deletes it through its type.
    auto* skeleton = static_cast<SkeletonInstance*>(GetMetaClassDescription<SkeletonInstance>()->New());
    ASSERT_NE(skeleton, nullptr);
    skeleton->mpAgent = bob.Get();
    bob->mpNode->AddObject<SkeletonInstance>(skeleton, Symbol());
    struct Row {
        const char* mName;  // null: the default name
        Vector3 mPosition;
    };
    // The rows build on each other: one agent and one skeleton serve all three, and a name stays
    // set once written.
    const Row rows[] = {
        {nullptr, Vector3(0.0f, 1.6f, 0.1f)},
        {nullptr, Vector3(0.0f, 1.4f, 0.0f)},  // the same node again
        {"Chin", Vector3(0.0f, 1.2f, 0.2f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mName != nullptr ? row.mName : "LookHere");
        // The name goes in before the position, so the position is written when the target is
        // already the named node.
        if (row.mName != nullptr)
            SetKey(bob, "Look-at Target Node Name", String(row.mName));
        SetKey(bob, "Look-at Target Node Position", row.mPosition);
        SkeletonInstance::AdditionalNode* extra =
            skeleton->GetAdditionalNode(Symbol(row.mName != nullptr ? row.mName : "LookHere"), false);
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->mNode->mpParent, bob->mpNode.Get());
        ExpectNear(extra->mNode->mLocalTransform.mTrans, row.mPosition);
    }
    // Three rows leave two nodes: the second row moves LookHere instead of adding another, and the
    // new name adds Chin while LookHere remains.
    EXPECT_EQ(skeleton->mAdditionalNodes.GetCount(), 2);
}

} // namespace
} // namespace scenetest
