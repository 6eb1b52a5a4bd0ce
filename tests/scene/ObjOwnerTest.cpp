/*
 * Exercises ObjOwner through three behaviours: lookup by type and name, entries that hold no
 * object, and the order of deletion. The tests tell modules apart by the tag set at creation. The
 * deletion test reads the tags back from a record kept outside the owner, so the checks still work
 * once the owner is gone.
 */
#include "SceneTestEnv.h"

namespace scenetest {
namespace {

class ObjOwnerTest : public SceneTest {
protected:
    static TestModule* Tagged(int tag)
    {
        auto* module = Make<TestModule>();
        module->mTag = tag;
        return module;
    }
};

TEST_F(ObjOwnerTest, FindsTheFirstObjectOfTheTypeAndName)
{
    ObjOwner owner;
    // With false as second argument a failed lookup gives null and adds no entry, so the count
    // stays 0.
    EXPECT_EQ(owner.GetObject<TestModule>(Symbol(), false), nullptr);
    EXPECT_EQ(owner.GetObjDataCount(), 0);

    owner.AddObject(Tagged(1), Symbol());
    owner.AddObject(Tagged(2), Symbol());
    owner.AddObject(Tagged(3), Symbol("named"));
    auto* other = Make<OtherModule>();
    owner.AddObject(other, Symbol());
    EXPECT_EQ(owner.GetObject<TestModule>(Symbol(), false)->mTag, 1);
    // Names compare without case; tags 1 and 2 have the type but not the name and are passed over.
    EXPECT_EQ(owner.GetObject<TestModule>(Symbol("NAMED"), false)->mTag, 3);
    // Same name, other type: told apart by their descriptions.
    EXPECT_EQ(owner.GetObject<OtherModule>(Symbol(), false), other);
    EXPECT_EQ(owner.GetObject<OtherModule>(Symbol("named"), false), nullptr);
}

TEST_F(ObjOwnerTest, AnEntryWithoutObjectCountsAsAbsent)
{
    ObjOwner owner;
    owner.AddObjData(nullptr, GetMetaClassDescription<TestModule>(), Symbol());
    owner.AddObject(Tagged(7), Symbol());
    // The first match has no object: the search ends there, and create appends a third entry.
    EXPECT_EQ(owner.GetObject<TestModule>(Symbol(), false), nullptr);
    EXPECT_EQ(owner.GetObjDataCount(), 2);
    TestModule* made = owner.GetObject<TestModule>(Symbol(), true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mTag, 0);
    EXPECT_EQ(owner.GetObjDataCount(), 3);
    EXPECT_EQ(owner.GetObjDataList().GetTail()->mpObject, made);
}

TEST_F(ObjOwnerTest, DeletesFromTheTail)
{
    {
        ObjOwner owner;
        for (int tag = 1; tag <= 3; ++tag)
            owner.AddObject(Tagged(tag), Symbol());
        owner.DeleteAllObjData();
        EXPECT_EQ(owner.GetObjDataCount(), 0);
        EXPECT_EQ(Modules().mDeletedTags, (std::vector<int>{3, 2, 1}));
        // The owner stays usable after the deletion, and its destructor deletes what was added
        // since.
        owner.AddObject(Tagged(4), Symbol());
    }
    EXPECT_EQ(Modules().mLive, 0);
    EXPECT_EQ(Modules().mDeletedTags.back(), 4);
}

} // namespace
} // namespace scenetest
