// A preference write that fails is tried again each time one is owed: a fault that passes (a full
// disk freed, a folder back in place) lets the next write land. While the same failure repeats it
// is told once; the write that lands after it says so once, and a later failure is told again.
#include "EngineScriptFixture.h"

#include "app/preferences/PreferenceFile.h"
#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "meta/MetaTypeRegistration.h"
#include "platform/os/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>

namespace {

// Files may grow no further than this while it lives: writes past it fail as on a full disk,
// for root too.
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldSignal);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit mOld{};
    void (*mOldSignal)(int) = nullptr;
};

struct Fault {
    const char* what;
    const char* told;  // a part of the one line that tells it
    // Puts the fault in place for as long as what it returns lives (or until the call it returns
    // clears it).
    std::function<std::function<void()>(TempFolder& folder, DirectoryWin32& directory)> make;
};

// Every way the preference file's write fails that a player can clear while the game runs.
const Fault kFaults[] = {
    {"a full disk", "the old file stays",
     [](TempFolder&, DirectoryWin32&) {
         auto disk = std::make_shared<FullDisk>();
         return std::function<void()>([disk]() mutable { disk.reset(); });
     }},
    {"the folder taken away", "Cannot write",
     [](TempFolder& folder, DirectoryWin32&) {
         std::filesystem::rename(folder.Path(), folder.Path() + ".away");
         return std::function<void()>(
             [&folder] { std::filesystem::rename(folder.Path() + ".away", folder.Path()); });
     }},
    {"a folder at the file's name", "Cannot replace",
     [](TempFolder& folder, DirectoryWin32&) {
         std::filesystem::remove(folder / "prefs.prop");
         folder.MakeFolder("prefs.prop/kept");
         return std::function<void()>([&folder] { std::filesystem::remove_all(folder / "prefs.prop"); });
     }},
    {"a link at the file's name", "Cannot replace",
     [](TempFolder& folder, DirectoryWin32&) {
         std::filesystem::remove(folder / "prefs.prop");
         std::filesystem::create_symlink(folder / "elsewhere", folder / "prefs.prop");
         return std::function<void()>([&folder] { std::filesystem::remove(folder / "prefs.prop"); });
     }},
    {"a folder that takes no writes", "is not written",
     [](TempFolder&, DirectoryWin32& directory) {
         const uint32_t flags = directory.GetFlags();
         directory.SetRefusal("the folder is on a disk taken out");
         directory.SetFlags(flags | FileSys_Directory::kFlagReadOnly);
         return std::function<void()>([&directory, flags] {
             directory.SetFlags(flags);
             directory.SetRefusal(std::string());
         });
     }},
};

TEST(PreferenceWriteRetry, APassingFaultIsToldOnceAndTheNextWriteLands)
{
    Meta::InitializeTypes();
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        TempFolder folder;
        FileSysBase files;
        DirectoryWin32 directory(String("c:\\retry\\"), String(folder.Path().c_str()));
        files.AddDirectory(&directory, false);
        ConsoleCapture console;
        PreferenceSet set;
        set.SetValue("Volume Music", 0.5f);
        ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first fault" : "the fault again after a write landed");
            console.Clear();
            std::function<void()> clear = fault.make(folder, directory);
            for (float volume : {0.25f, 0.125f, 0.0625f}) {
                set.SetValue("Volume Music", volume + float(round));
                EXPECT_FALSE(PreferenceFile::Write(directory, "prefs.prop", set));
            }
            clear();
            size_t told = 0;
            for (const ConsoleCapture::Line& line : console.Lines())
                told += line.text.find("prefs.prop") != std::string::npos ? 1 : 0;
            EXPECT_EQ(told, 1u) << "three failed writes, one line";
            EXPECT_EQ(console.Count(fault.told), 1u);

            console.Clear();
            set.SetValue("Volume Music", 2.0f + float(round));
            ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
            EXPECT_EQ(console.Count("after all"), 1u);
            EXPECT_EQ(console.Lines().size(), 1u);
            PreferenceSet back;
            ASSERT_TRUE(
                PreferenceFile::Read(directory.OpenFile(String("prefs.prop"), FileInterface::kModeRead), back));
            EXPECT_EQ(back.Get<float>("Volume Music", -1.0f), 2.0f + float(round));

            console.Clear();
            set.SetValue("Volume Music", 4.0f + float(round));
            ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
            EXPECT_TRUE(console.Lines().empty()) << "a write after a landed one is quiet";
        }
        files.RemoveDirectoryA(&directory);
    }
}

// Two faults that differ are two lines; each again is none.
TEST(PreferenceWriteRetry, EachReasonIsToldOnce)
{
    Meta::InitializeTypes();
    TempFolder folder;
    FileSysBase files;
    DirectoryWin32 directory(String("c:\\reasons\\"), String(folder.Path().c_str()));
    files.AddDirectory(&directory, false);
    ConsoleCapture console;
    PreferenceSet set;
    set.SetValue("Windowed", true);
    ASSERT_TRUE(PreferenceFile::Write(directory, "prefs.prop", set));
    for (int turn = 0; turn < 4; ++turn) {
        const Fault& fault = kFaults[2 + turn % 2];
        std::function<void()> clear = fault.make(folder, directory);
        set.SetValue("Windowed", turn % 2 == 0);
        EXPECT_FALSE(PreferenceFile::Write(directory, "prefs.prop", set));
        clear();
    }
    EXPECT_EQ(console.Count("Cannot replace"), 2u);
    EXPECT_EQ(console.Count("is a folder") + console.Count("links"), 2u);
    files.RemoveDirectoryA(&directory);
}

// The engine's own writes: a save's preference write meets a passing fault, a later one meets it
// again, and the write at exit, after it has passed, holds the player's settings.
class PreferenceExitWrite : public EngineScriptFixture {};

TEST_F(PreferenceExitWrite, TheExitWriteLandsAfterAFaultHasPassed)
{
    const std::string file = UserFolder() + "/prefs.prop";
    ASSERT_TRUE(std::filesystem::exists(file));
    console.Clear();
    GameEngine::GetPrefs()->SetValue("Volume Music", 0.375f);
    {
        FullDisk full;
        EXPECT_EQ(Run("return SavePrefs()"), "false");
        GameEngine::GetPrefs()->SetValue("Volume Music", 0.25f);
        EXPECT_EQ(Run("return SavePrefs()"), "false");
    }
    EXPECT_EQ(console.Count("prefs.prop"), 1u) << "the same failure twice, one line";
    GameEngine::Shutdown();
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(file, written));
    EXPECT_EQ(written.Get<float>("Volume Music", -1.0f), 0.25f);
    EXPECT_EQ(console.Count("after all"), 1u);
}

} // namespace
