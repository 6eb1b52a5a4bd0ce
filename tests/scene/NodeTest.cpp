/*
 * Checks a tree of nodes: how world transforms are built from local ones, how nodes are linked,
 * searched and turned, and what is left when one dies. A world transform is worked out when asked
 * for and then marked by kGlobalTransformValid; moving or attaching a node clears that mark down
 * its branch. Writing mLocalTransform directly does not clear it, so tests do so before the first
 * query, or follow it with an attach or InvalidateWorldTransform. Ptr holds the references that
 * keep a node alive, while the links of the tree do not.
 */
#include "SceneTestEnv.h"

#include <cmath>

namespace scenetest {
namespace {

constexpr float kPi = 3.14159265f;

class NodeTest : public SceneTest {
protected:
    // Takes the yaw in degrees and turns it into radians for the quaternion, so 90 becomes about
    // 1.5708. The axis is +Y.
    static Transform Place(const Vector3& position, float yawDegrees)
    {
        return Transform(Quaternion::FromAxisAngle(Vector3(0, 1, 0), yawDegrees * kPi / 180.0f), position);
    }
    // Collects the children in list order, so the tests can compare order as well as membership.
    // The raw pointers add no references and leave lifetimes alone.
    static std::vector<Node*> Children(Node& parent)
    {
        std::vector<Node*> out;
        for (Node* c = parent.mpFirstChild; c != nullptr; c = c->mpNextSibling)
            out.push_back(c);
        return out;
    }
};

// The child's offset (0, 0, 2) is turned to (2, 0, 0) by the root's rotation and then moved by
// (10, 0, 0), which gives (12, 0, 0). Multiplying the other way round would give a different
// place.
TEST_F(NodeTest, WorldTransformIsParentTimesLocalAndFollowsTheRoot)
{
    Ptr<Node> root = Node::Create(), child = Node::Create();
    root->mLocalTransform = Place(Vector3(10, 0, 0), 90);
    child->mLocalTransform = Place(Vector3(0, 0, 2), 0);
    ASSERT_TRUE(child->AttachTo(root.Get(), false));
    // Turned 90 degrees about +Y, the child's +Z offset points along +X.
    ExpectNear(child->GetWorldTransform().mTrans, Vector3(12, 0, 0));
    ExpectSameRotation(child->GetWorldTransform().mRot, root->mLocalTransform.mRot);

    // Replaces the position and keeps the rotation, so the child lands at (2, 0, 0) + (0, 5, 0).
    // The flag must be read before the next query, because that query sets it again.
    root->SetLocalPosition(Vector3(0, 5, 0));
    EXPECT_FALSE(child->mFlags & Node::kGlobalTransformValid);
    ExpectNear(child->GetWorldTransform().mTrans, Vector3(2, 5, 0));
}

TEST_F(NodeTest, InvalidationStopsAtANodeThatIsAlreadyInvalid)
{
    Ptr<Node> root = Node::Create(), child = Node::Create();
    child->AttachTo(root.Get(), false);
    // Asking the child also brings the root up to date, since the child's result is built on it;
    // the ASSERT that follows relies on this.
    child->GetWorldTransform();
    ASSERT_TRUE(root->mFlags & Node::kGlobalTransformValid);
    // A node that is already invalid is taken to have no valid descendants: its children are not
    // visited (here one is left valid on purpose to show it).
    root->mFlags &= ~Node::kGlobalTransformValid;
    root->InvalidateWorldTransform();
    EXPECT_TRUE(child->mFlags & Node::kGlobalTransformValid);
    // With the mark put back, the same call no longer stops at the root and reaches the child.
    root->mFlags |= Node::kGlobalTransformValid;
    root->InvalidateWorldTransform();
    EXPECT_FALSE(child->mFlags & Node::kGlobalTransformValid);
}

TEST_F(NodeTest, AttachingKeepsTheWorldPlaceOrTheLocalTransform)
{
    Ptr<Node> parent = Node::Create(), node = Node::Create();
    parent->mLocalTransform = Place(Vector3(3, 1, -2), 30);
    node->mLocalTransform = Place(Vector3(1, 2, 3), -45);
    // Kept as a copy, because the attach below changes the node's own transforms.
    const Transform before = node->GetWorldTransform();

    // With true the local transform is worked out anew against the parent, so the node does not
    // move in the world.
    ASSERT_TRUE(node->AttachTo(parent.Get(), true));
    ExpectNear(node->GetWorldTransform().mTrans, before.mTrans);
    ExpectSameRotation(node->GetWorldTransform().mRot, before.mRot);

    // Detaching with true writes the world place into the local transform, which for a root are
    // the same thing.
    node->DetachFromParent(true);
    ExpectNear(node->mLocalTransform.mTrans, before.mTrans);
    // The direct write bypasses the valid mark, so it has to be cleared by hand on the next line.
    node->mLocalTransform = Place(Vector3(1, 2, 3), -45);
    node->InvalidateWorldTransform();
    ASSERT_TRUE(node->AttachTo(parent.Get(), false));
    const Transform expected = parent->GetWorldTransform() * node->mLocalTransform;
    ExpectNear(node->GetWorldTransform().mTrans, expected.mTrans);
    ExpectSameRotation(node->GetWorldTransform().mRot, expected.mRot);
}

TEST_F(NodeTest, NewestChildFirstAndReattachingMovesToTheFront)
{
    Ptr<Node> parent = Node::Create(), a = Node::Create(), b = Node::Create();
    a->AttachTo(parent.Get(), false);
    b->AttachTo(parent.Get(), false);
    EXPECT_EQ(Children(*parent), (std::vector<Node*>{b.Get(), a.Get()}));
    // Attaching to the parent it already has is not a no-op: the node is unlinked and put in
    // front, so [b, a] becomes [a, b].
    a->AttachTo(parent.Get(), false);
    EXPECT_EQ(Children(*parent), (std::vector<Node*>{a.Get(), b.Get()}));
    EXPECT_EQ(b->mpPrevSibling, a.Get());

    a->DetachFromParent(false);
    EXPECT_EQ(Children(*parent), std::vector<Node*>{b.Get()});
    // With the first child gone, the next one becomes the head and must not point back to it. The
    // removed node's own links are cleared as well.
    EXPECT_EQ(b->mpPrevSibling, nullptr);
    EXPECT_EQ(a->mpParent, nullptr);
    EXPECT_EQ(a->mpNextSibling, nullptr);

    // A root stays as it is.
    a->mLocalTransform = Place(Vector3(4, 5, 6), 10);
    a->DetachFromParent(true);
    ExpectNear(a->mLocalTransform.mTrans, Vector3(4, 5, 6));
}

TEST_F(NodeTest, AttachingBelowItselfIsRefused)
{
    Ptr<Node> top = Node::Create(), middle = Node::Create(), leaf = Node::Create();
    middle->AttachTo(top.Get(), false);
    leaf->AttachTo(middle.Get(), false);
    // Tries the node itself, its child and its grandchild. The capture is cleared in each round,
    // so a message from an earlier refusal cannot satisfy the check.
    for (Node* below : {top.Get(), middle.Get(), leaf.Get()}) {
        mCapture.Clear();
        EXPECT_FALSE(top->AttachTo(below, true));
        EXPECT_TRUE(mCapture.Contains("cannot be attached below itself"));
    }
    // A null parent is refused too; becoming a root is the work of DetachFromParent.
    EXPECT_FALSE(top->AttachTo(nullptr, false));
    EXPECT_EQ(top->mpParent, nullptr);
    EXPECT_EQ(middle->mpParent, top.Get());
    EXPECT_EQ(leaf->mpParent, middle.Get());
    EXPECT_EQ(Children(*top), std::vector<Node*>{middle.Get()});
}

TEST_F(NodeTest, SearchCoversTheSubtreeAndTheLaterSiblings)
{
    // parent: [c2, c1]; c1 has child g. Started on c2, the walk reaches c1 and g.
    Ptr<Node> parent = Node::Create(), c1 = Node::Create(), c2 = Node::Create(), g = Node::Create();
    parent->mName = Symbol("parent");
    c1->mName = Symbol("c1");
    c2->mName = Symbol("c2");
    g->mName = Symbol("g");
    c1->AttachTo(parent.Get(), false);
    c2->AttachTo(parent.Get(), false);
    g->AttachTo(c1.Get(), false);

    // The name was given as "g" and is looked up as "G", so symbols compare without regard to
    // case.
    EXPECT_EQ(c2->FindNodeByName(Symbol("G")), g.Get());
    EXPECT_EQ(c2->FindNodeByName(Symbol("c2")), c2.Get());
    EXPECT_TRUE(c2->ContainsNode(g.Get()));
    // Earlier siblings and the parent are not covered.
    EXPECT_EQ(c1->FindNodeByName(Symbol("c2")), nullptr);
    EXPECT_EQ(c2->FindNodeByName(Symbol("parent")), nullptr);
    EXPECT_FALSE(g->ContainsNode(c1.Get()));
    EXPECT_EQ(parent->FindNodeByName(Symbol("nothing")), nullptr);

    // A node counts as its own ancestor here, and the walk goes up past the direct parent to the
    // top. A sibling of the parent is not on that path.
    EXPECT_FALSE(g->LacksAncestor(g.Get()));
    EXPECT_FALSE(g->LacksAncestor(parent.Get()));
    EXPECT_TRUE(g->LacksAncestor(c2.Get()));
}

TEST_F(NodeTest, InsertBelowPutsTheNodeBetweenParentAndChildren)
{
    Ptr<Node> parent = Node::Create(), a = Node::Create(), b = Node::Create(), inserted = Node::Create();
    a->AttachTo(parent.Get(), false);
    b->AttachTo(parent.Get(), false);
    ASSERT_TRUE(parent->InsertBelow(inserted.Get()));
    EXPECT_EQ(Children(*parent), std::vector<Node*>{inserted.Get()});
    // Only the number of moved children is checked, so their order below the inserted node is left
    // open.
    EXPECT_EQ(Children(*inserted).size(), 2u);
    EXPECT_EQ(a->mpParent, inserted.Get());
    EXPECT_EQ(b->mpParent, inserted.Get());

    // A node of the same branch would close a loop.
    EXPECT_FALSE(parent->InsertBelow(a.Get()));
    EXPECT_FALSE(a->InsertBelow(parent.Get()));
    EXPECT_FALSE(a->InsertBelow(a.Get()));
    EXPECT_EQ(a->mpParent, inserted.Get());
}

TEST_F(NodeTest, FacingAPosition)
{
    Ptr<Node> node = Node::Create();
    node->mLocalTransform = Place(Vector3(1, 2, 3), 70);
    // The target is the node's own position, which gives no direction. The result is the identity
    // rotation, and the earlier yaw of 70 degrees is dropped.
    node->FacePosition(Vector3(1, 2, 3));
    ExpectSameRotation(node->mLocalTransform.mRot, Quaternion());

    node->FacePosition(Vector3(1, 10, 3));
    Quaternion up;
    // The target is straight above, where a yaw has no meaning. The expected turn is a pitch of
    // -90 degrees, so a negative pitch looks up.
    up.SetEuler(-kPi / 2, 0, 0);
    ExpectSameRotation(node->mLocalTransform.mRot, up);
    ExpectNear(node->mLocalTransform.mTrans, Vector3(1, 2, 3));

    // Below a parent the target is taken into the parent's frame: facing world +X from a parent
    // turned 90 degrees about +Y is facing local +Z.
    Ptr<Node> parent = Node::Create();
    parent->mLocalTransform = Place(Vector3(0, 0, 0), 90);
    node->mLocalTransform = Transform();
    node->AttachTo(parent.Get(), false);
    node->FacePosition(Vector3(5, 0, 0));
    ExpectSameRotation(node->mLocalTransform.mRot, Quaternion());
}

TEST_F(NodeTest, ChainsAndFansDeeperThanTheStackStillWork)
{
    // More nodes than the first block holds, in one chain and in one fan of siblings.
    constexpr int kCount = 12000;
    std::vector<Ptr<Node>> chain;
    // Each node sits one unit along x from the one before it, so the last ends at x = 12000. The
    // check allows an error of 1 for the rounding of so many products.
    for (int i = 0; i < kCount; ++i) {
        chain.push_back(Node::Create());
        chain.back()->mLocalTransform.mTrans = Vector3(1, 0, 0);
        if (i > 0)
            chain.back()->AttachTo(chain[i - 1].Get(), false);
    }
    chain.back()->mName = Symbol("end");
    EXPECT_NEAR(chain.back()->GetWorldTransform().mTrans.x, float(kCount), 1.0f);
    EXPECT_EQ(chain.front()->FindNodeByName(Symbol("end")), chain.back().Get());
    // Moves the first node from x = 1 to 0, so the far end must follow to 11999. The invalidation
    // has to pass through the whole chain to get there.
    chain.front()->SetLocalPosition(Vector3(0, 0, 0));
    EXPECT_NEAR(chain.back()->GetWorldTransform().mTrans.x, float(kCount - 1), 1.0f);
    EXPECT_GT(NodePool::Get()->GetBlockCount(), 1);

    // Goes from the end to the front, so each node has already lost its child when it is detached
    // and no long branch hangs below it.
    for (int i = kCount - 1; i > 0; --i)
        chain[i]->DetachFromParent(false);
    for (int i = 1; i < kCount; ++i)
        chain[i]->AttachTo(chain[0].Get(), false);
    EXPECT_EQ(chain[1]->FindNodeByName(Symbol("end")), nullptr);  // the last one joined first
    // The newest child is the first in the list, so this search runs through all 11999 siblings
    // before it fails.
    EXPECT_EQ(chain.back()->FindNodeByName(Symbol("nothing")), nullptr);
    EXPECT_TRUE(chain.back()->ContainsNode(chain[1].Get()));
}

TEST_F(NodeTest, TheLastReferenceDeletesTheOwnedObjectsAndFreesTheRecord)
{
    NodePool& pool = *NodePool::Get();
    const int freeBefore = pool.GetFreeCount();
    Ptr<Node> node = Node::Create();
    node->AddObjData(Make<TestModule>(), Symbol());
    Ptr<Node> second = node;
    EXPECT_EQ(node->mRefCount, 2);
    // Dropping one of two references leaves the module alive; only the last one deletes it and
    // returns the record to the pool.
    second = nullptr;
    EXPECT_EQ(Modules().mLive, 1);
    node = nullptr;
    EXPECT_EQ(Modules().mLive, 0);
    EXPECT_EQ(pool.GetFreeCount(), freeBefore);
}

TEST_F(NodeTest, ADyingNodeLeavesItsTreeAndItsChildrenKeepTheirPlaces)
{
    Ptr<Node> parent = Node::Create(), dying = Node::Create(), child = Node::Create();
    dying->mLocalTransform = Place(Vector3(5, 0, 0), 0);
    child->mLocalTransform = Place(Vector3(0, 1, 0), 0);
    dying->AttachTo(parent.Get(), false);
    child->AttachTo(dying.Get(), false);
    // This is the only counted reference, so the node dies although it is still linked between
    // parent and child.
    dying = nullptr;
    EXPECT_EQ(parent->mpFirstChild, nullptr);
    EXPECT_EQ(child->mpParent, nullptr);
    // The child becomes a root and takes its world place as its local one: (5, 0, 0) + (0, 1, 0) =
    // (5, 1, 0).
    ExpectNear(child->GetWorldTransform().mTrans, Vector3(5, 1, 0));
}

} // namespace
} // namespace scenetest
