// Saves checked whole before a restore touches the game: a flipped byte anywhere, a file cut
// anywhere, a file that is no save, a save without a script to start. Each is restored exactly as
// saved or refused with its fault, with the running game left as it was.
#include "SaveGameTestUtil.h"

#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "resources/SaveGameFile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace savetest;

namespace {

const Quaternion kIntegrityTurned(0.0f, 0.6f, 0.0f, 0.8f);

class SaveGameIntegrityTest : public SaveGameTest {
protected:
    // A small save: two sets, an agent that stands somewhere and one that hangs from its hand.
    void WriteGoodSave(bool withImage)
    {
        RuntimeSet("inventory.prop", {{"Coins", 12}, {"Keys", 2}});
        RuntimeSet("doors.prop", {{"Front Door Open", 1}});
        TestAgent& ada = World().AddAgent("Ada");
        ada.mState.mPosition = Vector3(1, 2, 3);
        ada.mState.mQuaternion = kIntegrityTurned;
        TestAgent& bo = World().AddAgent("Bo");
        bo.mState.mbHasParentNode = true;
        bo.mState.mParentAgentName = "Ada";
        bo.mState.mParentNodeName = Symbol("hand");
        if (withImage)
            CaptureImage({7, 7, 7});
        ASSERT_TRUE(Save(String("good"), withImage));
        mGood = SaveBytes("good.save");
    }

    // The game goes on after the save: other values, agents moved.
    void ChangeTheGame()
    {
        RuntimeSet("inventory.prop", {{"Coins", 40}});
        mCapture.Clear();
        SaveGame::GetRestoredGame() = SaveGame();
    }

    // Restores the bytes as "probe.save": either exactly the good save, or a refusal that names the
    // file, says nothing itself (the restore's one line is its caller's) and changes nothing of
    // the running game.
    void ExpectExactOrRefused(const std::string& bytes, const std::string& what)
    {
        ChangeTheGame();
        WriteSaveBytes("probe.save", bytes);
        if (Restore("probe")) {
            ++mRestored;
            EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 12) << what;
            EXPECT_EQ(KeyValue("inventory.prop", "Keys"), 2) << what;
            EXPECT_EQ(KeyValue("doors.prop", "Front Door Open"), 1) << what;
            const SaveGame& game = SaveGame::GetRestoredGame();
            EXPECT_EQ(game.mLuaDoFile, "_main.lua") << what;
            ASSERT_EQ(game.mAgentInfo.GetSize(), 2) << what;
            EXPECT_EQ(game.mAgentInfo[0].mAgentName, "Ada") << what;
            EXPECT_EQ(game.mAgentInfo[0].mPosition, Vector3(1, 2, 3)) << what;
            EXPECT_EQ(game.mAgentInfo[0].mQuaternion, kIntegrityTurned) << what;
            EXPECT_EQ(game.mAgentInfo[1].mAttachedToAgent, "Ada") << what;
            EXPECT_EQ(game.mAgentInfo[1].mAttachedToNode, Symbol("hand")) << what;
            return;
        }
        ++mRefused;
        EXPECT_NE(mFault, SaveGameFile::Fault::NotFound) << what;
        EXPECT_EQ(mFaultPath, HostPath("probe.save")) << what;
        EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40) << what;
        EXPECT_EQ(KeyValue("inventory.prop", "Keys"), 2) << what;
        EXPECT_EQ(SaveGame::GetRestoredGame().mAgentInfo.GetSize(), 0) << what;
        EXPECT_EQ(mCapture.Count("Cannot restore"), 0u) << what;
    }

    std::string mGood;
    int mRestored = 0;
    int mRefused = 0;
};

} // namespace

TEST_F(SaveGameIntegrityTest, EveryFlippedByteIsRestoredExactlyOrRefused)
{
    WriteGoodSave(false);
    for (size_t at = 0; at < mGood.size(); ++at) {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::string bytes = mGood;
            bytes[at] = char(uint8_t(bytes[at]) ^ mask);
            ExpectExactOrRefused(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        }
    }
    // The filler's zeros before the checksum are summed too: nearly every flip is caught.
    EXPECT_EQ(mRestored, 0);
}

TEST_F(SaveGameIntegrityTest, ASaveCutAnywhereIsRestoredExactlyOrRefused)
{
    WriteGoodSave(true);
    for (size_t cut = 0; cut <= mGood.size(); ++cut)
        ExpectExactOrRefused(mGood.substr(0, cut), "cut at " + std::to_string(cut));
    // The whole file, and the file without its picture, are whole saves.
    EXPECT_EQ(mRestored, 2);
}

TEST_F(SaveGameIntegrityTest, APictureFlippedAnywhereLeavesTheSaveRestorable)
{
    WriteGoodSave(true);
    const size_t pictureAt = LoadU32LE(reinterpret_cast<const uint8_t*>(mGood.data()) + mGood.size() - 8);
    ASSERT_LT(pictureAt, mGood.size());
    for (size_t at = pictureAt; at < mGood.size(); ++at) {
        std::string bytes = mGood;
        bytes[at] = char(uint8_t(bytes[at]) ^ 0x01);
        ExpectExactOrRefused(bytes, "picture byte " + std::to_string(at));
    }
    EXPECT_GT(mRestored, 0);
}

TEST_F(SaveGameIntegrityTest, AFileThatIsNoSaveIsRefusedAsSuch)
{
    WriteGoodSave(false);
    const struct {
        std::string mBytes;
        SaveGameFile::Fault mFault;
        const char* mpReason;
    } cases[] = {
        {"just some text, not a save game at all", SaveGameFile::Fault::NotASave, "the file is not a save game."},
        {std::string("\x01\x02", 2), SaveGameFile::Fault::Damaged, "the file is damaged."},
        {std::string(), SaveGameFile::Fault::Damaged, "the file is damaged."},
    };
    for (const auto& c : cases) {
        ChangeTheGame();
        WriteSaveBytes("other.save", c.mBytes);
        EXPECT_FALSE(Restore("other"));
        EXPECT_TRUE(mCapture.Lines().empty()) << c.mpReason;
        EXPECT_TRUE(Refused(c.mFault, "other.save")) << c.mpReason;
        EXPECT_EQ(std::string(SaveGameFile::FaultReason(mFault)), c.mpReason);
        EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40);
    }
    // A stream of something else: it reads as no save's objects.
    Handle<PropertySet> plain = PlainSet("plain.prop");
    plain->SetKeyValue<int>(Symbol("Gold"), 5);
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String("c:\\user\\prop.save"), MetaStream::eMode_Write));
    PropertySet::MetaOperation_Serialize(plain.GetObject(), GetMetaClassDescription<PropertySet>(), nullptr, &stream);
    ASSERT_TRUE(stream.Close());
    ChangeTheGame();
    EXPECT_FALSE(Restore("prop"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::Damaged, "prop.save"));
}

namespace {

// Written as the writer did before saves carried their checksum: the game's "inventory.prop",
// then 255 zero bytes of filler.
void WriteOlderSave(const char* path, const char* luaDoFile)
{
    SaveGame game;
    game.mLuaDoFile = luaDoFile;
    game.mRuntimePropNames.insert(String("inventory.prop"));
    MetaStream stream;
    ASSERT_TRUE(stream.Open(String(path), MetaStream::eMode_Write));
    ASSERT_NE(Meta::PerformOperation(&game, GetMetaClassDescription<SaveGame>(), nullptr, eMetaOp_Serialize, &stream),
              eMetaOp_Fail);
    Handle<PropertySet> inventory(String("inventory.prop"));
    PropertySet::MetaOperation_Serialize(inventory.GetObject(), GetMetaClassDescription<PropertySet>(), nullptr,
                                         &stream);
    const uint8_t filler[SaveGame::kFillerBytes] = {};
    stream.WriteData(filler, SaveGame::kFillerBytes);
    ASSERT_TRUE(stream.Close());
}

} // namespace

TEST_F(SaveGameIntegrityTest, ASaveWithoutAChecksumIsStillRead)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    WriteOlderSave("c:\\user\\older.save", "_main.lua");
    const std::string older = SaveBytes("older.save");

    RuntimeSet("inventory.prop", {{"Coins", 40}});
    EXPECT_TRUE(Restore("older"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 12);

    // Its filler must be the older writer's: anything else there is not that save.
    std::string odd = older;
    odd[odd.size() - 100] = 1;
    WriteSaveBytes("older.save", odd);
    RuntimeSet("inventory.prop", {{"Coins", 40}});
    EXPECT_FALSE(Restore("older"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::Damaged, "older.save"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40);
}

TEST_F(SaveGameIntegrityTest, ASaveThatCannotStartTheGameAgainIsRefused)
{
    // Taken, before saves named the script, while the boot script's top level ran: no script.
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    WriteOlderSave("c:\\user\\top.save", "");
    ChangeTheGame();
    EXPECT_FALSE(Restore("top"));
    EXPECT_TRUE(Refused(SaveGameFile::Fault::NoScript, "top.save"));
    EXPECT_EQ(std::string(SaveGameFile::FaultReason(mFault)), "it names no script to start the game with.");
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40);

    // A save that names a file of the game that is no script (a dialog, another save): starting it
    // would leave the reset game with nothing running.
    for (const char* notAScript : {"demo.dlg", "slot.save", "english.langdb", "_main"}) {
        SCOPED_TRACE(notAScript);
        WriteOlderSave("c:\\user\\odd.save", notAScript);
        ChangeTheGame();
        EXPECT_FALSE(Restore("odd"));
        EXPECT_TRUE(Refused(SaveGameFile::Fault::NotAScript, "odd.save"));
        EXPECT_EQ(std::string(SaveGameFile::FaultReason(mFault)), "the file it starts the game with is no script.");
        EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 40);
    }
    for (const char* script : {"_Main.LUA", "chapter two.lua"}) {
        SCOPED_TRACE(script);
        WriteOlderSave("c:\\user\\named.save", script);
        ChangeTheGame();
        EXPECT_TRUE(Restore("named"));
        EXPECT_EQ(SaveGame::GetRestoredGame().mLuaDoFile, script);
    }

    // Whether the game still has the script is for the restore that knows the scripts.
    WriteGoodSave(false);
    EXPECT_EQ(std::string(SaveGameFile::FaultReason(SaveGameFile::Fault::ScriptMissing)),
              "the script it starts the game with cannot be found.");

    // A save is not taken while no script runs that a restore could start: the old one stays.
    for (const char* running : {"", "demo.dlg"}) {
        SCOPED_TRACE(running);
        World().mCurrentScript = String(running);
        mCapture.Clear();
        EXPECT_FALSE(Save(String("good"), false));
        EXPECT_TRUE(Saw("Cannot save the game \"" + HostPath("good.save") +
                        "\": no script is running that a restore could start again."));
    }
    EXPECT_EQ(SaveBytes("good.save"), mGood);
}

// The save's file takes the name's case from a file of the same name already there.
TEST_F(SaveGameIntegrityTest, TheSaveIsNamedByItsHostPath)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    WriteSaveBytes("Chapter TWO.save", "old");
    ASSERT_TRUE(Save(String("chapter two"), false));
    EXPECT_TRUE(Saw("Created \"" + HostPath("Chapter TWO.save") + "\"."));
    EXPECT_TRUE(Restore("CHAPTER two"));
}

// A disk that takes no more than a few hundred bytes of any file (a file-size limit in a child
// process): the save cannot be written, and the last good one is still there, whole.
TEST_F(SaveGameIntegrityTest, ASaveThatTheDiskCannotHoldKeepsTheLastGoodSave)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    ASSERT_TRUE(Save(String("slot"), false));
    const std::string good = SaveBytes("slot.save");
    ASSERT_GT(good.size(), 200u);
    for (int k = 0; k < 200; ++k)
        RuntimeSet("inventory.prop", {{("Item " + std::to_string(k)).c_str(), k}});

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        mCapture.Clear();
        const bool saved = Save(String("slot"), false);
        const bool told = mCapture.Contains("Cannot write the save game \"" + HostPath("slot.save") + "\" (") &&
                          mCapture.Contains("); the previous save stays.");
        // A save that had nothing before it keeps nothing: the line does not say one stays.
        mCapture.Clear();
        const bool fresh = Save(String("new slot"), false);
        const bool toldFresh = mCapture.Contains("Cannot write the save game \"" + HostPath("new slot.save") + "\" (") &&
                               !mCapture.Contains("previous save");
        _exit(!saved && told && !fresh && toldFresh ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(SaveBytes("slot.save"), good);
    EXPECT_FALSE(mTree.Exists("slot.save.tmp"));
    EXPECT_FALSE(mTree.Exists("new slot.save"));
    RuntimeSet("inventory.prop", {{"Coins", 40}});
    EXPECT_TRUE(Restore("slot"));
    EXPECT_EQ(KeyValue("inventory.prop", "Coins"), 12);
}

// Names a player's file system takes are saved as they are, a colon and a tab among them; a name
// the console could not show on one line is refused with its reason, and nothing is written.
TEST_F(SaveGameIntegrityTest, ASaveNamedAsTheFileSystemTakesItIsSaved)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    for (const char* name : {"Chapter 1: The Shore", "tab\tseparated"}) {
        mCapture.Clear();
        ASSERT_TRUE(Save(String(name), false)) << name;
        EXPECT_TRUE(mTree.Exists(std::string(name) + ".save")) << name;
        EXPECT_TRUE(Restore(name)) << name;
    }
    mCapture.Clear();
    EXPECT_FALSE(Save(String("line\nbreak"), false));
    EXPECT_EQ(mCapture.Count("Cannot save the game as \"line?break.save\": a save's name cannot hold a line break"), 1u);
    EXPECT_FALSE(mTree.Exists("line\nbreak.save"));
    // A leading letter and colon read as a drive: refused for that reason, not as a control character.
    for (const char* name : {"A: New Beginning", "x:y"}) {
        mCapture.Clear();
        EXPECT_FALSE(Save(String(name), false)) << name;
        EXPECT_EQ(mCapture.Count("a save's name cannot start with a letter and a colon, which reads as a drive"), 1u)
            << name;
        EXPECT_FALSE(mCapture.Contains("control character")) << name;
    }
}

// A user-data folder that takes no writes: one line, naming the save the player asked for and the
// reason, not the temporary file the save is written through.
TEST_F(SaveGameIntegrityTest, ASaveIntoAFolderThatTakesNoWritesIsOneLineNamingTheSave)
{
    RuntimeSet("inventory.prop", {{"Coins", 12}});
    mUser->SetFlags(mUser->GetFlags() | FileSys_Directory::kFlagReadOnly);
    mUser->SetRefusal("the user-data folder cannot be used");
    mCapture.Clear();
    EXPECT_FALSE(Save(String("slot"), false));
    size_t told = 0;
    for (const auto& line : mCapture.Lines())
        told += line.level == 0 ? 1 : 0;
    EXPECT_EQ(told, 1u);
    EXPECT_TRUE(mCapture.Contains("\"" + HostPath("slot.save") + "\" is not written: the user-data folder cannot be used."));
    EXPECT_FALSE(mCapture.Contains(".tmp"));
    EXPECT_FALSE(mTree.Exists("slot.save"));
}
