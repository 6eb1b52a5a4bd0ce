// A conversion a script asked for, still beside the frame when the run reaches a moment that lets
// go of what the script asked: the end of the run and a restart write it while the user-data
// folder is held; a restored game lets it finish, as the folder stays; a removal of the player's
// files drops it, and nothing comes back afterwards.
#include "EngineScriptFixture.h"

#include "image/ImageFile.h"
#include "render/textures/TextureConvertQueue.h"

#include "resources/SaveGame.h"
#include "shell/SaveGameRestore.h"

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TextureConvertMomentsTest : public EngineScriptFixture {
protected:
    std::string U() const { return UserFolder() + "/"; }
    void WritePicture(const std::string& name)
    {
        image::Image picture;
        picture.Allocate(gfx::Format::kX8R8G8B8, 64, 32);
        for (size_t i = 0; i < picture.mPixels.size(); ++i)
            picture.mPixels[i] = uint8_t(i * 13);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), png, error));
        std::ofstream(U() + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          std::streamsize(png.size()));
    }
    size_t Count(const std::string& fragment) const { return console.Count(fragment); }
};

TEST_F(TextureConvertMomentsTest, AConversionInFlightAtEachMoment)
{
    enum class Then { Quit, Restart, RemoveFiles, LoadGame };
    const struct {
        const char* name;
        Then then;
        bool written;
    } moments[] = {
        {"a restored game", Then::LoadGame, true},
        {"the end of the run", Then::Quit, true},
        {"a restart", Then::Restart, true},
        {"a removal of the player's files", Then::RemoveFiles, false},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        if (GameEngine::Get() == nullptr) {
            ASSERT_TRUE(GameEngine::Initialize(nullptr));
        }
        if (!ScriptManager::IsInitialized()) {
            ASSERT_TRUE(ScriptManager::CreateState());
        }
        const std::string target = std::string("moment-") + std::to_string(int(m.then));
        WritePicture("moment.png");
        console.Clear();
        ASSERT_EQ(Run("TextureConvert([[" + U() + "moment.png]], '" + target + ".png')" +
                      std::string(m.then == Then::RemoveFiles ? " SaveLoadRemoveUserFiles()" : "")),
                  "");
        if (m.then == Then::LoadGame) {
            // As after the boot script ran: a save names the script that a restore starts again.
            ScriptManager::SetCurrentScriptName(String("_boot.lua"));
            ASSERT_EQ(Run("return SaveGame('moment')"), "moment.save");
            SaveGame::SetPendingRestore(String("moment"));
            ASSERT_TRUE(SaveGameRestore::ProcessPendingRestore());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
            while (TextureConvertQueue::GetPendingCount() > 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversion stands still";
                TextureConvertQueue::HandOver();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (m.then == Then::RemoveFiles) {
            for (int frame = 0; frame < 50; ++frame)
                TextureConvertQueue::HandOver();
            EXPECT_TRUE(TextureConvertQueue::FinishAll(300.0));
            EXPECT_EQ(Count("dropped (the player's files were removed)"), 1u);
        } else {
            if (m.then == Then::Restart)
                EngineRestart::RequestRestart();
            GameEngine::Shutdown();
            EngineRestart::CancelRestart();
        }
        EXPECT_EQ(TextureConvertQueue::GetPendingCount(), 0u);
        EXPECT_EQ(std::filesystem::exists(U() + "Textures/" + target + ".d3dtx"), m.written);
        EXPECT_EQ(Count("Created \"" + U() + "Textures/" + target + ".d3dtx\"."), m.written ? 1u : 0u);
        if (std::filesystem::exists(U() + "Textures")) {
            for (const auto& entry : std::filesystem::directory_iterator(U() + "Textures"))
                EXPECT_EQ(entry.path().extension().string(), ".d3dtx") << "a temporary was left";
        }
    }
}

// A script that reads the texture right after asking for it gets the finished texture: the
// lookup of its name finishes the conversion first.
TEST_F(TextureConvertMomentsTest, AScriptReadsATextureItConvertedJustBefore)
{
    WritePicture("fresh.png");
    ASSERT_EQ(Run("TextureConvert([[" + U() + "fresh.png]])\n"
                  "return TextureGetMipMapping('fresh.d3dtx'), ResourceExists('fresh.d3dtx')"),
              "true,true");
    EXPECT_EQ(console.Count("Created \"" + U() + "Textures/fresh.d3dtx\"."), 1u);
    EXPECT_EQ(TextureConvertQueue::GetPendingCount(), 0u);
}

} // namespace
