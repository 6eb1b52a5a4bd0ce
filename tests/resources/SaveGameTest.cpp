// Saves written and restored: what goes into them, the file's layout and the picture it carries.
#include "SaveGameTestUtil.h"

#include "foundation/ByteOrder.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

using namespace savetest;

namespace {

// This is a unit quaternion, since 0.36 + 0.64 is 1, and it is not the identity, so a rotation
// dropped on the way through the file fails the comparison.
const Quaternion kTurned(0.0f, 0.6f, 0.0f, 0.8f);

// Reads the save's object and sets and reports how many bytes follow the last set.
int BytesAfterSets(const char* file, SaveGame& game)
{
    // The order of reading is the order in the file: the object first, then its sets one after
    // another. A file that cannot be opened or read gives -1, which no byte count can equal.
    MetaStream stream;
    if (!stream.Open(String(file), MetaStream::eMode_Read) ||
        Meta::PerformOperation(&game, GetMetaClassDescription<SaveGame>(), nullptr, eMetaOp_Serialize, &stream) ==
            eMetaOp_Fail)
        return -1;
    // How many sets to read is known only from the two name lists of the object just read, so the
    // object has to be read first. With two run-time names and no additional ones the loop reads
    // two sets.
    for (size_t i = 0; i < game.mRuntimePropNames.size() + game.mAdditionalPropNames.size(); ++i) {
        PropertySet set;
        if (PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &stream) ==
            eMetaOp_Fail)
            return -1;
    }
    // A caller that expects kFillerBytes here proves that the file holds no set beyond the named
    // ones, and no picture.
    return stream.GetRemainingBytes();
}

} // namespace

// Ada stands in no scene and Bo is held by one, so both ways for an agent to be saved are taken.
// The sets are changed between the save and the restore, so values that were merely left alone
// would fail the checks.
TEST_F(SaveGameTest, ASaveOfTwoSetsAndTwoAgentsComesBackAsItWas)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}, {"Keys", 2}});
    RuntimeSet("doors.prop", {{"Front Door Open", 1}});
    TestAgent& ada = World().AddAgent("Ada");
    ada.mState.mPosition = Vector3(1, 2, 3);
    ada.mState.mQuaternion = kTurned;
    TestAgent& bo = World().AddAgent("Bo");
    bo.mState.mbInScene = bo.mState.mbSceneHoldsAgent = true;
    bo.mState.mbHasParentNode = true;
    bo.mState.mParentAgentName = "Ada";
    // A node name other than zero makes this an attachment to a named node. A zero symbol would
    // mean the root of the parent agent.
    bo.mState.mParentNodeName = Symbol("hand");

    ASSERT_TRUE(Save(String("Slot1"), false));
    EXPECT_TRUE(Saw("Created \"" + HostPath("Slot1.save") + "\"."));

    // The game goes on and changes what was saved.
    RuntimeSet("inventory.prop", {{"Coins", 99}, {"Map", 1}});
    // The live set now holds Coins 99, Keys 2 and Map 1. Restore empties it before the saved keys
    // are put in, so Coins goes back to 12 and Map has to be gone.
    ASSERT_TRUE(Restore("Slot1"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 12);
    EXPECT_EQ(KeyValue("inventory.prop", "Keys"), 2);
    // KeyValue answers -1 for a key it does not find, and Map was added after the save.
    EXPECT_EQ(KeyValue("inventory.prop", "Map"), -1);
    EXPECT_EQ(KeyValue("doors.prop", "Front Door Open"), 1);
    EXPECT_TRUE(Saw("Restored from save game:  inventory.prop"));
    // GetRuntimeProperties would make a set that is missing, so the key checks above, which look
    // only in the cache, are the ones that show the restore brought it back.
    Handle<PropertySet> inventory = SaveGame::GetRuntimeProperties(String("inventory.prop"));
    EXPECT_TRUE(inventory->mPropertyFlags.Test(PropertySet::eRuntimeSet));
    EXPECT_TRUE(inventory.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eNonPurgable));

    const SaveGame& restored = SaveGame::GetRestoredGame();
    EXPECT_EQ(restored.mLuaDoFile, "_main.lua");
    // Save walks the agents in the order they were added, so Ada's record is at index 0 and Bo's
    // at index 1.
    ASSERT_EQ(restored.mAgentInfo.GetSize(), 2);
    EXPECT_EQ(restored.mAgentInfo[0].mAgentName, "Ada");
    EXPECT_EQ(restored.mAgentInfo[0].mPosition, Vector3(1, 2, 3));
    EXPECT_EQ(restored.mAgentInfo[0].mQuaternion, kTurned);
    EXPECT_FALSE(restored.mAgentInfo[0].mbAttached);
    EXPECT_EQ(restored.mAgentInfo[1].mAgentName, "Bo");
    EXPECT_TRUE(restored.mAgentInfo[1].mbAttached);
    EXPECT_EQ(restored.mAgentInfo[1].mAttachedToAgent, "Ada");
    EXPECT_EQ(restored.mAgentInfo[1].mAttachedToNode, Symbol("hand"));
    // A restored record starts unapplied. Only a set-up pass marks it, and none has run here.
    EXPECT_EQ(restored.mAgentInfo[1].mApplied, 0u);
}

// Each set differs from its neighbours in one respect, so the list of collected names shows which
// rule kept a set or dropped it.
TEST_F(SaveGameTest, WhichRunTimeSetsASaveHolds)
{
    Handle<PropertySet> parent = PlainSet("defaults.prop");
    parent->SetKeyValue<int>(Symbol("Health"), 10);
    parent->SetKeyValue<bool>(Symbol("Scene: Start Visibility"), true);
    parent->SetKeyValue<bool>(Symbol("Hidden Start"), false);

    RuntimeSet("changed.prop", {{"Gold", 3}});
    RuntimeSet("empty.prop", {});
    // Health is 10 here and 10 in the parent, so the set says nothing of its own and is left out.
    // The next set holds 7 against the same 10 and is saved.
    RuntimeSet("all-equal.prop", {{"Health", 10}}).AddParent(parent, false);
    RuntimeSet("one-differs.prop", {{"Health", 7}}).AddParent(parent, false);
    RuntimeSet("never.prop", {{"Gold", 1}}).mPropertyFlags.Set(PropertySet::eNeverInSaves);
    RuntimeSet("unstorable.prop", {{"Gold", 1}}).mPropertyFlags.Set(PropertySet::eNotSerializable);
    PropertySet& visible = RuntimeSet("visible-as-started.prop", {});
    visible.AddParent(parent, false);
    // The visibility equals the parent's start visibility, true against true, so this key alone
    // does not bring the set into a save. Further down, false against true does, and so does an
    // extra Gold key beside an equal visibility.
    visible.SetKeyValue<bool>(Symbol("Runtime: Visible"), true);
    PropertySet& hidden = RuntimeSet("visible-unlike-start.prop", {});
    hidden.AddParent(parent, false);
    hidden.SetKeyValue<bool>(Symbol("Runtime: Visible"), false);
    PropertySet& visibleAndMore = RuntimeSet("visible-and-more.prop", {{"Gold", 2}});
    visibleAndMore.AddParent(parent, false);
    visibleAndMore.SetKeyValue<bool>(Symbol("Runtime: Visible"), true);
    // This set holds a key of its own but is no run-time set, so it must not be collected.
    Handle<PropertySet> plain = PlainSet("plain.prop");
    plain->SetKeyValue<int>(Symbol("Gold"), 5);

    Set<String> names;
    SaveGame::CollectRuntimePropNames(names);
    // The expected names stand in sorted order, because the vector is filled by walking the Set.
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()),
              (std::vector<String>{"changed.prop", "one-differs.prop", "visible-and-more.prop",
                                   "visible-unlike-start.prop"}));

    // What a save leaves out is not in the file either, and the equal keys are gone from it.
    ASSERT_TRUE(Save(String("rules"), false));
    SaveGame game;
    EXPECT_EQ(BytesAfterSets("rules.save", game), SaveGame::kFillerBytes);
    EXPECT_EQ(game.mRuntimePropNames, names);
    PropertySet::ProcessAllModified();
    // The parent still holds Health, so the check concerns the set's own keys alone: the equal key
    // was taken out of the live set, not just left out of the file.
    EXPECT_FALSE(SaveGame::GetRuntimeProperties(String("all-equal.prop"))->ExistKey(Symbol("Health"), false));
}

TEST_F(SaveGameTest, WhichAgentsASaveHolds)
{
    struct Case {
        const char* mpWhat;
        bool mbInScene, mbHeld, mbTransient, mbExcluded;
        bool mbSaved;
    };
    // The transient and excluded flags count only for an agent in a scene: the second row sets
    // both and is still saved. In a scene, an agent must be held by it, not be transient, and the
    // scene must not be excluded.
    const Case cases[] = {
        {"no scene", false, false, false, false, true},
        {"no scene, transient", false, false, true, true, true},
        {"held by its scene", true, true, false, false, true},
        {"not held by its scene", true, false, false, false, false},
        {"transient", true, true, true, false, false},
        {"scene excluded from saves", true, true, false, true, false},
    };
    for (const Case& c : cases) {
        // A new state for each row keeps the flags of one case out of the next.
        SaveGame::AgentState agent;
        agent.mName = c.mpWhat;
        agent.mbInScene = c.mbInScene;
        agent.mbSceneHoldsAgent = c.mbHeld;
        agent.mbTransient = c.mbTransient;
        agent.mbSceneExcluded = c.mbExcluded;
        SaveGame::AgentInfo info;
        EXPECT_EQ(SaveGame::MakeAgentInfo(agent, info), c.mbSaved) << c.mpWhat;
    }

    SaveGame::AgentState child;
    child.mName = "Cup";
    child.mPosition = Vector3(0, 1, 0);
    // The parent node's name is left unset on purpose, so the record must carry a zero node
    // symbol, which PlaceRecord reads as the parent's root.
    child.mbHasParentNode = true;
    child.mParentAgentName = "Table";
    SaveGame::AgentInfo info;
    ASSERT_TRUE(SaveGame::MakeAgentInfo(child, info));
    EXPECT_TRUE(info.mbAttached);
    EXPECT_EQ(info.mAttachedToAgent, "Table");
    EXPECT_EQ(info.mAttachedToNode.mCrc64, 0u);  // the parent is that agent's root
    EXPECT_EQ(info.mPosition, Vector3(0, 1, 0));
}

TEST_F(SaveGameTest, ASaveWithoutAPictureEndsWithItsFiller)
{
    RuntimeSet("inventory.prop", {{"Coins", 1}});
    CaptureImage({});  // a picture that holds nothing is left out
    ASSERT_TRUE(Save(String("plain"), true));
    SaveGame game;
    // The picture was asked for, yet nothing may follow the sets except the filler, just as in a
    // save made without one.
    EXPECT_EQ(BytesAfterSets("plain.save", game), SaveGame::kFillerBytes);
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(LoadPicture("plain.save", pixels));
}

TEST_F(SaveGameTest, APictureFollowsThePlainSaveWithItsOffsetAndMagic)
{
    RuntimeSet("inventory.prop", {{"Coins", 1}});
    // The plain save is taken first from the same sets and agents, so its bytes can serve as the
    // expected beginning of the pictured one.
    ASSERT_TRUE(Save(String("plain"), false));
    CaptureImage({9, 8, 7, 6});
    ASSERT_TRUE(Save(String("pictured"), true));
    const std::string plain = SaveBytes("plain.save");
    const std::string pictured = SaveBytes("pictured.save");
    // The eight bytes are the trailer: a four-byte offset, then the four-byte magic. The assertion
    // also keeps the reads from the end of the string within it.
    ASSERT_GT(pictured.size(), plain.size() + 8);
    EXPECT_EQ(pictured.substr(pictured.size() - 4), "EVAS");
    const auto* trailer = reinterpret_cast<const uint8_t*>(pictured.data() + pictured.size() - 8);
    // The offset is little-endian and counts from the start of the file. The picture begins where
    // the plain save would have ended, so the two numbers are equal.
    EXPECT_EQ(LoadU32LE(trailer), plain.size());
    EXPECT_EQ(pictured.substr(0, plain.size()), plain);

    std::vector<uint8_t> pixels;
    // The capital letter differs from the name it was saved under, so this also checks that the
    // file is found whatever its case.
    ASSERT_TRUE(LoadPicture("Pictured.save", pixels));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{9, 8, 7, 6}));

    // The restore reads the sets and never the picture.
    ASSERT_TRUE(Restore("pictured"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 1);
}

TEST_F(SaveGameTest, APictureWhoseOffsetLeavesTheFileIsRefused)
{
    RuntimeSet("inventory.prop", {{"Coins", 1}});
    CaptureImage({1, 2, 3});
    ASSERT_TRUE(Save(String("pictured"), true));
    const std::string good = SaveBytes("pictured.save");
    // The trailer starts at size - 8, so size - 7 points one byte into it and size points just
    // past the file. 0xFFFFFFF0 would be negative as a signed 32-bit number and would wrap if a
    // small length were added to it.
    for (uint32_t offset : {uint32_t(0), uint32_t(good.size() - 7), uint32_t(good.size()), 0xFFFFFFF0u}) {
        std::string bad = good;
        // Only the offset is overwritten. The magic after it stays whole, so the file still claims
        // to carry a picture.
        StoreU32LE(reinterpret_cast<uint8_t*>(bad.data() + bad.size() - 8), offset);
        WriteSaveBytes("bad.save", bad);
        // The console is emptied for each offset, so a message left by an earlier one cannot
        // satisfy the check.
        mCapture.Clear();
        std::vector<uint8_t> pixels;
        EXPECT_FALSE(LoadPicture("bad.save", pixels)) << offset;
        EXPECT_TRUE(Saw("The picture of save game \"" + HostPath("bad.save") + "\" lies outside the file.")) << offset;
    }
    // An offset inside the file that is no picture's stream gives nothing either.
    std::string misplaced = good;
    // Offset 4 falls among the bytes of the save itself. No message is checked here, only that no
    // picture comes out.
    StoreU32LE(reinterpret_cast<uint8_t*>(misplaced.data() + misplaced.size() - 8), 4);
    WriteSaveBytes("misplaced.save", misplaced);
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(LoadPicture("misplaced.save", pixels));
}
