#pragma once
// A game folder, a user's folders and a registry of the test's own, and the engine started on
// them in-process. Tests that need SDL video (the offscreen driver under ./test) skip without it.
// The render device draws through the recording driver unless a test starts the real one.

#include "app/host/EngineRestart.h"
#include "app/host/GameNames.h"
#include "shell/Application.h"
#include "shell/GameEngine.h"
#include "app/window/GameWindow.h"
#include "app/preferences/PreferenceFile.h"
#include "app/host/RegistrySettings.h"
#include "app/StepProbe.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "gfx/RecordingDriver.h"
#include "os/EnginePath.h"
#include "os/ProcessPaths.h"
#include "os/Registry.h"
#include "platform/os/ScopedEnv.h"
#include "platform/os/TempFolder.h"
#include "render/device/RenderDevice.h"
#include "services/EngineServices.h"
#include "services/EngineWiring.h"
#include "meta/FileInterface.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "script/ScriptManager.h"
#include "window/Display.h"
#include "window/VideoSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class EngineFixture : public ::testing::Test {
protected:
    // The game's wiring from the start, so that a test skipped before it boots still ends as one
    // that ran.
    EngineFixture() { JointWiring::Fill(); }

    void SetUp() override
    {
        std::string error;
        if (!platform::VideoSystem::Acquire(&error))
            GTEST_SKIP() << "no SDL video: " << error;
        platform::VideoSystem::Release();
        os::GetCurrentFolder(savedCwd);
        env.Set("XDG_DOCUMENTS_DIR", (home / "docs").c_str())
            .Set("XDG_CONFIG_HOME", (home / "config").c_str())
            .Set("XDG_DATA_HOME", (home / "data").c_str())
            .Set("XDG_RUNTIME_DIR", (home / "run").c_str())
            .Set("HOME", home.Path().c_str());
        home.MakeFolder("docs");
        // The engine's locks go into a runtime folder of the test's own, private as the system's.
        std::filesystem::permissions(home.MakeFolder("run"), std::filesystem::perms::owner_all);
        registry = std::make_unique<os::Registry>(home / "registry.cfg");
        SetRegistryForEngine(registry.get());
        game.Write("Pack/default/_boot.lua", "-- idle\n");
        GameNames::SetExecutablePath("/opt/game/zarn");
        GameEngine::SetStartFolderHost(game.Path());
        EngineRestart::CancelRestart();
        // The wiring the game runs; tests replace single joints after this.
        EngineServices::Install();
        RenderDevice::ResetState();
        auto driver = std::make_unique<gfx::RecordingDriver>();
        recordingDriver = driver.get();
        RenderDevice::SetDriver(std::move(driver));
    }
    void TearDown() override
    {
        // A test's observer may hold its locals: it goes before the shutdown reports any step.
        StepProbe::SetForTest(nullptr);
        // A run shut down for a restart keeps its window and device for the next run, and its
        // restart asked; no next run comes here, so that run ends for good as well.
        EngineRestart::CancelRestart();
        if (GameEngine::Get() || GameEngine::GetGameWindow())
            GameEngine::Shutdown();
        RenderDevice::ResetState();
        RenderDevice::SetDriver(nullptr);
        SetRegistryForEngine(nullptr);
        GameEngine::SetStartFolderHost(std::string());
        GameEngine::SetFrameLimit(0);
        // A run that ended at its frame limit leaves its frame count behind for the next run.
        GameEngine::ResetFrameClock();
        if (!savedCwd.empty())
            os::SetCurrentFolder(savedCwd);
    }

    // The user's save folder for this game.
    std::string UserFolder() const
    {
        return home.Path() + "/docs/Corvane Games/" + std::string(os::FileNamePart(game.Path()));
    }
    static std::string ReadHost(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The named file as the engine's chain finds it.
    static std::string ReadThroughChain(const char* name)
    {
        FileSysBase* fs = FileSysBase::Get();
        FileInterface* file = fs ? fs->LocateFile(name, FileInterface::kModeRead, 0) : nullptr;
        if (file == nullptr)
            return "<missing>";
        std::string text(size_t(file->GetSize()), '\0');
        file->Read(text.data(), file->GetSize());
        fs->CloseFile(file);
        return text;
    }
    void SetInstall(const char* name, const char* value)
    {
        registry->WriteString(os::RegistryHive::LocalMachine, "Software\\Corvane Games\\zarn", name, value);
    }
    static std::string Prefs(const PreferenceSet& set) { return PreferenceFile::Render(set); }
    // A file in the running game's data folder, written by the object's own writer.
    static String GamePath(const char* file)
    {
        String name = GameEngine::Get()->GetGameDataPath();
        name.Append(file);
        return name;
    }
    template <class T>
    static void WriteGameFile(const char* file, T& object)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(GamePath(file), MetaStream::eMode_Write)) << file;
        ASSERT_NE(Meta::PerformOperation(&object, GetMetaClassDescription<T>(), nullptr, eMetaOp_Serialize, &out),
                  eMetaOp_Fail)
            << file;
        ASSERT_TRUE(out.Close()) << file;
    }
    // A script command's results, each as tostring gives it, joined by commas.
    static std::string Run(const std::string& chunk)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(chunk.c_str()));
        std::string joined;
        for (const String& r : results) {
            if (&r != results.begin())
                joined += ',';
            joined += r.c_str();
        }
        return joined;
    }
    // A preference file in its stored form, made by the engine's writer from the text form the
    // tests write their fixtures in. Only before the engine starts: it brings its own file system.
    static void WriteStoredPrefs(const std::string& hostPath, const std::string& text)
    {
        PreferenceSet set;
        ASSERT_TRUE(PreferenceFile::Parse(text, set)) << text;
        const std::filesystem::path path(hostPath);
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(FileSysBase::Get(), nullptr) << "stored preferences are written before the engine starts";
        FileSysBase files;
        DirectoryWin32 folder(String("c:\\fixture\\"), String(path.parent_path().string().c_str()));
        files.AddDirectory(&folder, false);
        files.SetSpecialDirectory(2, &folder);
        EXPECT_TRUE(PreferenceFile::Write(folder, path.filename().string(), set));
        files.RemoveDirectoryA(&folder);
    }
    // Reads a stored preference file at any time.
    static bool ReadStoredPrefs(const std::string& hostPath, PreferenceSet& out)
    {
        const std::filesystem::path path(hostPath);
        DirectoryWin32 folder(String("c:\\fixture\\"), String(path.parent_path().string().c_str()));
        return PreferenceFile::Read(folder.OpenFile(String(path.filename().string().c_str()), FileInterface::kModeRead),
                                    out);
    }

    ScopedEnv env;
    TempFolder home;
    TempFolder game;
    std::unique_ptr<os::Registry> registry;
    std::string savedCwd;
    ConsoleCapture console;
    gfx::RecordingDriver* recordingDriver = nullptr;  // owned by the device code; gone after final shutdown
};
