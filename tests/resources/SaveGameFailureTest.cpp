// Saves that cannot be written and save files that cannot be read: the player keeps the last good
// save and the game in hand.
#include "SaveGameTestUtil.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "os/PutInPlace.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace savetest;

namespace {

// The end of a save's last set, for a save written without a picture.
size_t EndOfSets(const std::string& save)
{
    // The filler is a fixed-size tail. With 255 bytes of it, a 1000-byte save ends its sets at
    // 745.
    return save.size() - SaveGame::kFillerBytes;
}

// The hook is a plain function without arguments, so the test passes it the folder through this
// global, set before the hook is installed.
std::string gSwapFolder;

// Another program exchanges the save's temporary with a link of its own just before the rename.
void ExchangeTheTemporary()
{
    for (auto& entry : std::filesystem::directory_iterator(gSwapFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp")) {
            const std::string temp = gSwapFolder + "/" + name;
            const std::string link = gSwapFolder + "/evil";
            // The exchange swaps both names in one step and needs both to exist, which is why the
            // test makes the link first. Afterwards the temporary's name is the link and "evil"
            // holds the bytes just written.
            renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            return;
        }
    }
}

} // namespace

TEST_F(SaveGameTest, ASaveWhoseTemporaryIsExchangedFailsAndTheOldSaveStays)
{
    RuntimeSet("inventory.prop", {{"Coins", 1}});
    ASSERT_TRUE(Save(String("slot"), false));
    const std::string old = SaveBytes("slot.save");
    mTree.File("victim.txt", "victim");
    // The link points at a file with known content, so a save that wrote through it would show up
    // in victim.txt.
    ASSERT_EQ(symlink(HostPath("victim.txt").c_str(), HostPath("evil").c_str()), 0);

    RuntimeSet("inventory.prop", {{"Coins", 2}});
    mCapture.Clear();
    gSwapFolder = mTree.Host();
    os::SetBeforePutHookForTests(ExchangeTheTemporary);
    EXPECT_FALSE(Save(String("slot"), false));
    // The hook is global and would otherwise run in later saves too.
    os::SetBeforePutHookForTests(nullptr);
    struct stat st {};
    // lstat looks at the name itself. Plain stat would follow a link to victim.txt and report a
    // regular file even if the link had taken the save's place.
    ASSERT_EQ(lstat(HostPath("slot.save").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(SaveBytes("slot.save"), old);
    EXPECT_EQ(SaveBytes("victim.txt"), "victim");
    EXPECT_FALSE(Saw("Created"));
    EXPECT_TRUE(Saw("another program exchanged the file while it was written"));
}

// A probe save of the same game state, picture included, is written first to learn the full
// length. The budgets are then chosen against that length, and each failed attempt must leave the
// old bytes, no temporary and a message saying so.
TEST_F(SaveGameTest, AWriteThatFailsAtAnyByteKeepsTheOldSave)
{
    RuntimeSet("inventory.prop", {{"Coins", 1}});
    ASSERT_TRUE(Save(String("slot"), false));
    const std::string old = SaveBytes("slot.save");

    RuntimeSet("inventory.prop", {{"Coins", 2}, {"Keys", 5}});
    CaptureImage({4, 4, 4, 4, 4, 4});
    ASSERT_TRUE(Save(String("probe"), true));
    const int whole = int(SaveBytes("probe.save").size());

    struct Case {
        int mBudget;
        bool mbFailClose;
    };
    // The budgets stop the write at the start, midway and near the end; whole - 9 ends one byte
    // before the last eight. In the last case every byte fits and only the close fails, which must
    // count as a failed save as well.
    const Case cases[] = {{0, false},         {1, false},         {4, false},          {100, false},
                          {whole / 2, false}, {whole - 9, false}, {whole - 1, false},  {whole, true}};
    for (const Case& c : cases) {
        mUser->mBudget = c.mBudget;
        mUser->mbFailClose = c.mbFailClose;
        mCapture.Clear();
        EXPECT_FALSE(Save(String("slot"), true)) << c.mBudget;
        EXPECT_EQ(SaveBytes("slot.save"), old) << c.mBudget;
        EXPECT_FALSE(mTree.Exists("slot.save.tmp")) << c.mBudget;
        EXPECT_FALSE(Saw("Created")) << c.mBudget;
        EXPECT_TRUE(Saw("the previous save stays")) << c.mBudget;
    }

    // Room for the whole save: it takes the old one's place.
    mUser->mBudget = whole;
    // The last case left this set, and the save would still fail with it.
    mUser->mbFailClose = false;
    EXPECT_TRUE(Save(String("slot"), true));
    // Equal bytes show that neither the save's name nor the failed attempts before it leave a
    // trace in the file.
    EXPECT_EQ(SaveBytes("slot.save"), SaveBytes("probe.save"));
}

// Only the part after the last slash or backslash names the save, so "saves\slot" and "saves/slot"
// both give "slot". When that part is empty, "." or "..", there is no name left.
TEST_F(SaveGameTest, NamesThatLeaveNothingToSaveUnderSaveNothing)
{
    const struct {
        const char* mpName;
        const char* mpFile;  // "" when nothing is saved
    } cases[] = {
        {"slot", "slot"},
        {"saves\\slot", "slot"},
        {"saves/slot", "slot"},
        {"a\\b/..\\slot", "slot"},
        {"a\\b/slot", "slot"},
        {"", ""},
        {".", ""},
        {"saves/..", ""},
        {"saves\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveGame::SaveFileName(String(c.mpName)), c.mpFile) << c.mpName;
    EXPECT_FALSE(Save(String("x\\.."), false));
    // With an empty name, the extension alone would have become the file's name.
    EXPECT_FALSE(mTree.Exists(".save"));
}

TEST_F(SaveGameTest, ASaveCutShortIsRefusedAndTheGameGoesOn)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}, {"Keys", 2}});
    RuntimeSet("doors.prop", {{"Front Door Open", 1}});
    World().AddAgent("Ada");
    ASSERT_TRUE(Save(String("good"), false));
    const std::string good = SaveBytes("good.save");
    // Now differs from the saved 12, so a restore that applied even the first set before refusing
    // would be seen.
    RuntimeSet("inventory.prop", {{"Coins", 40}});

    for (size_t cut = 0; cut < good.size(); ++cut) {
        WriteSaveBytes("cut.save", good.substr(0, cut));
        mCapture.Clear();
        EXPECT_FALSE(Restore("cut")) << cut;
        EXPECT_TRUE(Refused(SaveGameFile::Fault::Damaged, "cut.save")) << cut;
        EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40) << cut;
        EXPECT_EQ(KeyValue("doors.prop", "Front Door Open"), 1) << cut;
        // For a 1000-byte save with 255 bytes of filler, the cuts run from 0 to 745. Then cut
        // becomes 998, the loop's increment makes it 999, and that last cut, one byte short, ends
        // the loop.
        if (cut == EndOfSets(good))
            cut = good.size() - 2;  // the filler's own cuts need not each be tried
    }
    // The good save holds Ada, so an agent here would have come from a refused file.
    EXPECT_EQ(SaveGame::GetRestoredGame().mAgentInfo.GetSize(), 0);
}

TEST_F(SaveGameTest, AMissingSaveIsReportedAndNothingIsReset)
{
    EXPECT_FALSE(Restore("nowhere"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::NotFound, nullptr));
    EXPECT_EQ(std::string(SaveGameFile::FaultReason(mFault)), "the file was not found.");
    // A name that would leave the folders is found nowhere.
    EXPECT_FALSE(Restore("a\\b/../nowhere"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::NotFound, nullptr));
}

TEST_F(SaveGameTest, AStoredSetNamedEmptyIsADamagedSave)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    // Written by hand as the writer would, but for a set without a name.
    SaveGame game;
    // No script name is set either, yet the fault expected below is Damaged and not NoScript.
    game.mRuntimePropNames.insert(String());
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String("c:\\user\\empty-name.save"), MetaStream::eMode_Write));
    ASSERT_NE(Meta::PerformOperation(&game, GetMetaClassDescription<SaveGame>(), nullptr, eMetaOp_Serialize, &stream),
              eMetaOp_Fail);
    PropertySet set;
    PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &stream);
    // A save without a checksum is accepted only with zero filler. Other bytes would be refused as
    // damaged for their own sake, and the test would no longer show that the empty name is the
    // cause.
    const uint8_t filler[SaveGame::kFillerBytes] = {};
    stream.WriteData(filler, SaveGame::kFillerBytes);
    ASSERT_TRUE(stream.Close());
    EXPECT_FALSE(Restore("empty-name"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::Damaged, "empty-name.save"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 12);
}
