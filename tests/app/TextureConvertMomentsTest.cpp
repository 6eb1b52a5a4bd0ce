// A conversion a script asked for, still beside the frame when the run reaches a moment that lets
// go of what the script asked: the end of the run and a restart write one already made while the
// user-data folder is held (and stop one still being made, see below); a restored game lets it
// finish, as the folder stays; a removal of the player's files drops it, and nothing comes back
// afterwards.
#include "EngineScriptFixture.h"
#include "../render/HeldConversions.h"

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
            // Made by the thread, not yet written: the end's moment for the conversions is enough
            // to write it, however the machine runs (a conversion that cannot be made within it is
            // dropped, below).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (TextureConvertQueue::GetFinishedCount() == 0)
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversion stands still";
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

// A script that reads the texture right after asking for it, while the conversion takes its
// time, gets what the folders hold (nothing yet) and one line, not a frame held for the conversion;
// once a later frame has written it, the same reads find it.
TEST_F(TextureConvertMomentsTest, AScriptReadingATextureBeingConvertedGetsItOnceItIsWritten)
{
    HeldConversions held;
    WritePicture("fresh-held.png");
    const std::string reads = "return TextureGetMipMapping('fresh-held.d3dtx')";
    ASSERT_EQ(Run("TextureConvert([[" + U() + "fresh-held.png]])\n" + reads), "nil");
    EXPECT_EQ(console.Count("\"fresh-held.d3dtx\" is still being converted beside the frame"), 1u);
    held.Release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (TextureConvertQueue::GetPendingCount() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversion stands still";
        TextureConvertQueue::HandOver();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(console.Count("Created \"" + U() + "Textures/fresh-held.d3dtx\"."), 1u);
    EXPECT_EQ(Run(reads), "true");
    EXPECT_EQ(console.Count("is still being converted"), 1u);
    for (const std::thread::id& thread : held.Threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "the frame converted the picture";
}

// Restarts and the end of the run while a conversion takes its time: the conversion stops where it
// is (nothing of it kept, nothing written), a restart keeps the one conversion thread for the next
// run, and the end of the run ends it.
TEST_F(TextureConvertMomentsTest, RestartsAndTheEndDuringAConversionLeaveNoThreadOrTextureBehind)
{
    const size_t before = TextureConvertQueue::GetThreadCount();
    WritePicture("long-held.png");
    for (int run = 0; run < 5; ++run) {
        const bool last = run == 4;
        SCOPED_TRACE(last ? "the end" : "restart " + std::to_string(run + 1));
        HeldConversions held;
        if (GameEngine::Get() == nullptr) {
            ASSERT_TRUE(GameEngine::Initialize(nullptr));
        }
        if (!ScriptManager::IsInitialized()) {
            ASSERT_TRUE(ScriptManager::CreateState());
        }
        console.Clear();
        ASSERT_EQ(Run("TextureConvert([[" + U() + "long-held.png]])"), "");
        ASSERT_TRUE(held.WaitUntilHeld());
        if (!last)
            EngineRestart::RequestRestart();
        GameEngine::Shutdown();
        EngineRestart::CancelRestart();
        EXPECT_EQ(console.Count("(the first into \"long-held.d3dtx\") not yet written were dropped (the game " +
                                std::string(last ? "quit" : "restarted") + ")"),
                  1u);
        EXPECT_EQ(console.Count("did not stop in time"), 0u);
        ASSERT_TRUE(held.WaitUntilLeft());
        EXPECT_EQ(held.Stopped(), 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (TextureConvertQueue::GetKeptCount() > 0)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the dropped conversion's texture is kept";
        EXPECT_EQ(TextureConvertQueue::GetThreadCount(), before + (last ? 0u : 1u));
        EXPECT_FALSE(std::filesystem::exists(U() + "Textures/long-held.d3dtx"));
    }
}

} // namespace
