#include "SceneTestEnv.h"

namespace scenetest {
namespace {

// A module holding nodes of its own, as a skeleton instance holds its bones.
struct BoneHolder {
    std::vector<Ptr<Node>> mBones;
};

} // namespace
} // namespace scenetest

template <>
struct MetaType<scenetest::BoneHolder> {
    static const char* TypeInfoName() { return "class BoneHolder"; }
};

namespace scenetest {
namespace {

class NodePoolTest : public SceneTest {};

TEST_F(NodePoolTest, StartsWithOneBlockAndNothingInUse)
{
    NodePool& pool = *NodePool::Get();
    EXPECT_EQ(pool.GetCapacity(), 5120);
    EXPECT_EQ(pool.GetFreeCount(), 5120);
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_EQ(pool.DestroyAllNodes(), 0);
    EXPECT_TRUE(NodePool::Create());  // a second start-up keeps the pool
    EXPECT_EQ(NodePool::Get(), &pool);
}

TEST_F(NodePoolTest, AFullPoolGrowsAndThePeakStays)
{
    NodePool& pool = *NodePool::Get();
    std::vector<Ptr<Node>> nodes;
    for (int i = 0; i < 5121; ++i)
        nodes.push_back(Node::Create());
    ASSERT_TRUE(nodes.back());
    EXPECT_EQ(pool.GetCapacity(), 10240);
    EXPECT_EQ(pool.GetBlockCount(), 2);
    EXPECT_EQ(pool.GetInUseCount(), 5121);
    nodes.clear();
    EXPECT_EQ(pool.GetInUseCount(), 0);
    EXPECT_EQ(pool.GetPeakInUse(), 5121);
    EXPECT_EQ(pool.GetOperationCount(), 2u * 5121u);
}

TEST_F(NodePoolTest, DestroyAllNodesCountsTheNodesOfEveryBlock)
{
    NodePool& pool = *NodePool::Get();
    std::vector<Ptr<Node>> nodes;
    for (int i = 0; i < 5200; ++i)
        nodes.push_back(Node::Create());
    nodes[0]->AddObjData(Make<TestModule>(), Symbol());
    EXPECT_EQ(pool.DestroyAllNodes(), 5200);
    EXPECT_EQ(Modules().mLive, 0);
    EXPECT_EQ(pool.GetFreeCount(), pool.GetCapacity());
    // The holders' references now reach free records and change nothing.
    nodes.clear();
    EXPECT_EQ(pool.GetFreeCount(), pool.GetCapacity());
}

TEST_F(NodePoolTest, NodesLetGoWhileTheirOwnersAreDestroyedAreTakenOnce)
{
    // The owner's record comes after its bones' in the block, so they are destroyed first; the
    // holder then releases bones that are already back in the pool, and the second bone it
    // releases is destroyed by that release before the walk reaches it.
    NodePool& pool = *NodePool::Get();
    Ptr<Node> bone1 = Node::Create();
    Ptr<Node> owner = Node::Create();
    Ptr<Node> bone2 = Node::Create();
    auto* holder = Make<BoneHolder>();
    holder->mBones = {bone1, bone2};
    owner->AddObjData(holder, Symbol());
    bone2 = nullptr;
    EXPECT_EQ(pool.DestroyAllNodes(), 3);
    EXPECT_EQ(pool.GetFreeCount(), pool.GetCapacity());
    owner = nullptr;
    bone1 = nullptr;
    EXPECT_EQ(pool.GetFreeCount(), pool.GetCapacity());
    // Every record went back exactly once: three takes give three different nodes.
    Ptr<Node> a = Node::Create(), b = Node::Create(), c = Node::Create();
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(b.Get(), c.Get());
    EXPECT_NE(a.Get(), c.Get());
    EXPECT_EQ(pool.GetInUseCount(), 3);
}

} // namespace
} // namespace scenetest
