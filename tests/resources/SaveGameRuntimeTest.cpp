// Run-time property sets, agents put back as they appear, and the pending restore.
#include "SaveGameTestUtil.h"

#include "foundation/Function1.h"

using namespace savetest;

namespace {
void Ignore(const int&) {}
} // namespace

TEST_F(SaveGameTest, ARunTimeSetIsMadeOnceAndKeptFromPurges)
{
    Handle<PropertySet> made = SaveGame::GetRuntimeProperties(String("Game Logic.prop"));
    ASSERT_NE(made.GetObject(), nullptr);
    EXPECT_EQ(made.GetObjectName(), "game logic.prop");
    EXPECT_TRUE(made->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_TRUE(made.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    made->SetKeyValue<int>(Symbol("Turns"), 4);
    mCache->PurgeAll();
    EXPECT_EQ(SaveGame::GetRuntimeProperties(String("game logic.prop")).GetObject(), made.GetObject());
    EXPECT_EQ(KeyValue("game logic.prop", "Turns"), 4);

    // A set the cache holds already is the answer, run-time or not.
    Handle<PropertySet> plain = PlainSet("plain.prop");
    EXPECT_EQ(SaveGame::GetRuntimeProperties(String("plain.prop")).GetObject(), plain.GetObject());
    EXPECT_FALSE(plain->mPropertyFlags.Test(PropertySet::eRuntimeSet));

    // A name held by anything else is never used as a set.
    CaptureImage({1});
    EXPECT_TRUE(SaveGame::GetRuntimeProperties(String(SaveGame::kSaveImageName)).IsEmpty());
    EXPECT_TRUE(Saw("\"SaveLoadImage.d3dtx\" is named as a"));
    EXPECT_TRUE(SaveGame::GetRuntimeProperties(String()).IsEmpty());
}

TEST_F(SaveGameTest, ClearingEmptiesOnlyRunTimeSetsWithTheirCallbacks)
{
    PropertySet& runtime = RuntimeSet("runtime.prop", {{"Turns", 4}});
    runtime.AddKeyCallback(Symbol("Turns"), new Function1<int>(&Ignore));
    Handle<PropertySet> plain = PlainSet("plain.prop");
    plain->SetKeyValue<int>(Symbol("Turns"), 4);

    SaveGame::ClearRuntimeProperties(false);
    EXPECT_EQ(runtime.GetOwnKeyCount(), 0);
    EXPECT_FALSE(runtime.HasKeyCallback(Symbol("Turns")));
    EXPECT_EQ(KeyValue("plain.prop", "Turns"), 4);
    Handle<PropertySet> handle = SaveGame::GetRuntimeProperties(String("runtime.prop"));
    EXPECT_TRUE(handle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));

    SaveGame::ClearRuntimeProperties(true);
    EXPECT_FALSE(handle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));

    SaveGame::GetRuntimeProperties(String("runtime.prop"));
    handle.GetHandleObjectInfo()->SetLastUsedFrame(12);
    SaveGame::ReleaseRuntimeProperties(handle);
    EXPECT_FALSE(handle.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));
    EXPECT_EQ(handle.GetHandleObjectInfo()->GetLastUsedFrame(), 0);
}

TEST_F(SaveGameTest, RestoringASetDropsItsKeyCallbacks)
{
    PropertySet& set = RuntimeSet("runtime.prop", {{"Turns", 4}});
    ASSERT_TRUE(Save(String("slot"), false));
    set.AddKeyCallback(Symbol("Turns"), new Function1<int>(&Ignore));
    ASSERT_TRUE(Restore("slot"));
    EXPECT_FALSE(set.HasKeyCallback(Symbol("Turns")));
    EXPECT_EQ(KeyValue("runtime.prop", "Turns"), 4);
}

TEST_F(SaveGameTest, AgentsArePutBackOnceWhenTheyAppear)
{
    World().AddAgent("Table");
    World().AddAgent("Ada");
    SaveGame& restored = SaveGame::GetRestoredGame();
    const struct {
        const char* mpName;
        const char* mpParent;  // null: not attached
        const char* mpNode;    // null: the parent's root
    } records[] = {
        {"Ada", nullptr, nullptr},
        {"Cup", "Table", nullptr},
        {"Key", "Ada", "hand"},
        {"Hat", "Nobody", nullptr},
        {"Pen", "Ada", "foot"},
    };
    for (const auto& r : records) {
        SaveGame::AgentInfo info;
        info.mAgentName = r.mpName;
        info.mPosition = Vector3(1, 0, 0);
        info.mbAttached = r.mpParent != nullptr;
        info.mAttachedToAgent = r.mpParent != nullptr ? r.mpParent : "";
        info.mAttachedToNode = r.mpNode != nullptr ? Symbol(r.mpNode) : Symbol();
        restored.mAgentInfo.AppendElement(info);
    }

    ApplyAgentInfo();
    EXPECT_EQ(World().Find("Ada")->mPlacements, 1);
    EXPECT_EQ(World().Find("Ada")->mState.mPosition, Vector3(1, 0, 0));
    EXPECT_EQ(World().Find("Ada")->mpAttachedTo, nullptr);

    // The others appear two frames later.
    ApplyAgentInfo();
    for (const char* name : {"Cup", "Key", "Hat", "Pen"})
        World().AddAgent(name);
    ApplyAgentInfo();
    ApplyAgentInfo();
    EXPECT_EQ(World().Find("Ada")->mPlacements, 1);
    EXPECT_EQ(World().Find("Cup")->mpAttachedTo, &World().Find("Table")->mRoot);
    EXPECT_EQ(World().Find("Key")->mpAttachedTo, &World().Find("Ada")->mHand);
    EXPECT_EQ(World().Find("Hat")->mpAttachedTo, nullptr);
    EXPECT_EQ(World().Find("Pen")->mpAttachedTo, nullptr);
    for (const char* name : {"Cup", "Key", "Hat", "Pen"})
        EXPECT_EQ(World().Find(name)->mPlacements, 1) << name;
    for (const SaveGame::AgentInfo& info : restored.mAgentInfo)
        EXPECT_EQ(info.mApplied, 1u) << info.mAgentName.c_str();
}

TEST_F(SaveGameTest, TheLastRequestOfAFrameWinsAndAnEmptyOneCancels)
{
    SaveGame::SetPendingRestore(String("first"));
    SaveGame::SetPendingRestore(String("second"));
    EXPECT_EQ(SaveGame::GetPendingRestore(), "second");
    SaveGame::SetPendingRestore(String());
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
    SaveGame::SetPendingRestore(String("first"));
    SaveGame::Shutdown();
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
}

// A restored game makes its agents again one at a time, each set up on its own: each pass is
// handed only the records of the agents named since the pass before, whatever the case of their
// names, so the lookups grow with the agents, not with the agents times the waiting records.
TEST_F(SaveGameTest, AgentsMadeOneByOneAreLookedUpInProportion)
{
    constexpr int kAgents = 300;
    SaveGame& restored = SaveGame::GetRestoredGame();
    for (int i = 0; i < kAgents; ++i) {
        SaveGame::AgentInfo info;
        info.mAgentName = ("Prop" + std::to_string(i)).c_str();
        info.mPosition = Vector3(float(i), 1, 0);
        restored.mAgentInfo.AppendElement(info);
    }
    ApplyAgentInfo();  // the first pass looks at every record
    EXPECT_EQ(World().mLookups, kAgents);
    for (int i = 0; i < kAgents; ++i) {
        World().AddAgent(i == 7 ? "PROP7" : ("Prop" + std::to_string(i)).c_str());
        ApplyAgentInfo();
    }
    for (int i = 0; i < kAgents; ++i)
        EXPECT_EQ(World().mAgents[i]->mPlacements, 1) << i;
    EXPECT_EQ(World().Find("PROP7")->mState.mPosition, Vector3(7, 1, 0));
    EXPECT_LE(World().mLookups, 3 * kAgents);
    // Nothing waits any more: a pass is handed nothing.
    World().AddAgent("Prop3");
    EXPECT_TRUE(SaveGame::BeginAgentPass().empty());
    SaveGame::EndAgentPass();
}

TEST_F(SaveGameTest, ASaveThatListsASetUnderAnotherTypesNameRestoresNothingThere)
{
    GetMetaClassDescription<restest::TestResource>();
    // Written by a game that could still make such a set; the restore must not make it again.
    auto* planted = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    planted->mPropertyFlags.Set(PropertySet::eRuntimeSet);
    planted->SetKeyValue<int>(Symbol("Turns"), 4);
    HandleObjectInfo* entry = mCache->AddCachedObject<PropertySet>(String("planted.tres"), planted).Get();
    PropertySet& kept = RuntimeSet("kept.prop", {{"Turns", 5}});
    ASSERT_TRUE(Save(String("slot"), false));
    ASSERT_TRUE(mCache->FlushCachedObject(entry));
    kept.SetKeyValue<int>(Symbol("Turns"), 6);

    mCapture.Clear();
    ASSERT_TRUE(Restore("slot"));
    EXPECT_EQ(mCapture.Count("\"planted.tres\" is named as a TestResource; no run-time properties"), 1u);
    EXPECT_FALSE(mCache->IsCached(String("planted.tres")));
    EXPECT_EQ(KeyValue("kept.prop", "Turns"), 5);
}
