// Every script function that turns a text into a file name, given one with a zero byte in it: cut
// there, the name would reach another file, so each refuses it with one line and reaches nothing.
// A name with a folder part where the function keeps only the file part says so at its line.
#include "EngineFixture.h"

#include "resources/SaveGame.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ScriptFileNamesTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        game.Write("Pack/default/cut", "the game's own file");
        game.Write("Pack/default/pic.png", "not a picture");
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
        user = UserFolder();
        std::ofstream(user + "/cut") << "the player's own file";
    }
    // Everything below the user-data folder and the game's folder, with each file's contents.
    std::string Everything() const
    {
        std::string all;
        for (const std::string& root : {user, game.Path()}) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                all += entry.path().string() + "\n";
                if (entry.is_regular_file() && entry.path().filename() != "prefs.prop")
                    all += ReadHost(entry.path().string()) + "\n";
            }
        }
        return all;
    }

    // Every line of the console, for a failure's message.
    std::string Lines() const
    {
        std::string all;
        for (const auto& line : console.Lines())
            all += line.text + "\n";
        return all;
    }

    std::string user;
};

}  // namespace

TEST_F(ScriptFileNamesTest, ANameWithAZeroByteIsRefusedWithALineWhereverItWouldBecomeAFile)
{
    // U is the user-data folder as scripts are given it.
    Run("U = FileGetUserDirectory()");
    const char* const calls[] = {
        "io.open(U .. 'cut\\0.txt', 'w')",
        "io.open(U .. 'cut\\0.txt', 'a')",
        "io.open(U .. 'cut\\0.txt', 'r')",
        "pcall(io.lines, U .. 'cut\\0.txt')",
        "pcall(io.input, U .. 'cut\\0.txt')",
        "pcall(io.output, U .. 'cut\\0.txt')",
        "AnimationCreate('cut\\0.anm')",
        "LanguageCreateDatabase('cut\\0x')",
        "SceneCreate('cut\\0.scene')",
        "TextureConvert('pic.png', 'cut\\0x')",
        "TextureConvert('pic.png\\0x', 'cut')",
        "ScreenShot('cut\\0.png')",
        "FileCopy('cut\\0x', 'copy')",
        "FileCopy('cut', 'cut\\0x')",
        "FileDelete('cut\\0x')",
        "FileMakeReadOnly('cut\\0x')",
        "FileMakeWriteable('cut\\0x')",
        "FileExists('cut\\0x')",
        "FileExistsGlobal(U .. 'cut\\0x')",
        "FileFindFirst('cut\\0x', '')",
        "FileFindFirst('*', U .. '\\0x')",
        "FileCompleteName('cut\\0x')",
        "FileSetCWD(U .. '\\0x')",
        "GetTextFileContents('cut\\0x')",
        "Create('cut\\0x.prop', true)",
        "ResourceExists('cut\\0x')",
        "ResourceDelete('cut\\0x')",
        "ResourceSaveManifest('cut\\0x')",
        "ResourceLoadManifest('cut\\0x')",
        "Load('cut\\0x.prop')",
        "PreLoad('cut\\0x.prop')",
        "DictionaryLoad('cut\\0x')",
        "Execute('cut\\0x')",
        "SaveGame('cut\\0x')",
        "SaveGameIncremental('cut\\0x')",
        "LoadGame('cut\\0x')",
        "NewGame('cut\\0x')",
        "AnimationGetName('cut\\0x.anm')",
    };
    const std::string before = Everything();
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        console.Clear();
        Run(call);
        EXPECT_EQ(console.Count("holds a zero byte"), 1u) << Lines();
        EXPECT_EQ(Everything(), before);
    }
    EXPECT_EQ(SaveGame::GetPendingRestore(), "");
}

// A file the engine makes beside its source or in the user-data folder under its file name alone
// says so when the name it was given had a folder part.
TEST_F(ScriptFileNamesTest, AFolderPartAFunctionDropsIsSaidAtTheScriptsLine)
{
    console.Clear();
    Run("FileCopy('cut', 'elsewhere\\\\copied')");
    EXPECT_EQ(console.Count("FileCopy: \"elsewhere\\copied\" names a folder, which this file cannot have; it is made as "
                            "\"copied\""),
              1u)
        << Lines();
    Run("SceneCreate('rooms/made.scene')");
    EXPECT_EQ(console.Count("SceneCreate: \"rooms/made.scene\" names a folder"), 1u) << Lines();
}
