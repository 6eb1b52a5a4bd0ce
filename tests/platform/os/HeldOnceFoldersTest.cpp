// The folders the layer holds once per process beside the user-data folder (the config folder the
// engine-wide store lives in, the fallback documents folder, the fallback runtime folder the lock
// lives in), raced by another program: one that trades the folder for a link to a folder outside
// while the engine writes there, and one that removes it and puts such a link at its name. No
// write reaches the outside folder: a held folder removed is reached again only from the folder
// it lay in, never through a link at its name.
#include "EngineRule.h"
#include "LinkRival.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "os/File.h"
#include "os/HeldFolder.h"
#include "os/InstanceLock.h"
#include "os/KnownFolders.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using os::KnownFolder;
using os::OsError;

namespace {

// A home of its own, every XDG value below it, none of the desktop's documents or runtime folders.
struct Home {
    TempFolder root;
    ScopedEnv env;
    std::string outside = root.MakeFolder("outside");
    Home()
    {
        root.Write("outside/registry.cfg", "the player's own file");
        env.Set("HOME", root.Path())
            .Set("XDG_CONFIG_HOME", root / "config")
            .Set("XDG_DATA_HOME", root / "data")
            .Set("XDG_STATE_HOME", root / "state")
            .Set("XDG_DOCUMENTS_DIR", nullptr)
            .Set("XDG_RUNTIME_DIR", nullptr);
    }
};

OsError WriteInto(const std::string& folder, const char* name)
{
    os::File file;
    if (const OsError error = file.Open(folder + "/" + name, os::FileMode::CreateTruncate); error != OsError::Ok)
        return error;
    return file.Write("written", 7) == 7 ? OsError::Ok : file.GetError();
}

struct HeldOnce {
    const char* name;
    // The folder, held as the engine holds it (its first use).
    std::function<std::string(Home&)> hold;
    // The engine's use of it later in the run.
    std::function<void(const std::string&)> use;
};

const HeldOnce kFolders[] = {
    {"config folder",
     [](Home& home) {
         os::Registry::ForUser().WriteString(os::RegistryHive::CurrentUser, "Game", "a", "1");
         return home.root / "config";
     },
     [](const std::string&) {
         os::Registry::ForUser().WriteString(os::RegistryHive::CurrentUser, "Game", "b", "2");
         os::Registry::ForUser().WriteString(os::RegistryHive::CurrentUser, "Game", "c", "3");
     }},
    {"fallback documents folder",
     [](Home&) {
         std::string documents;
         EXPECT_EQ(os::GetKnownFolder(KnownFolder::Documents, true, documents), OsError::Ok);
         return documents;
     },
     [](const std::string&) {
         std::string documents;
         if (os::GetKnownFolder(KnownFolder::Documents, true, documents) == OsError::Ok &&
             os::HoldFolderOnce(documents) == OsError::Ok)
             WriteInto(documents, "registry.cfg");
     }},
    {"fallback runtime folder",
     [](Home&) {
         std::string runtime;
         EXPECT_EQ(os::GetKnownFolder(KnownFolder::Runtime, true, runtime), OsError::Ok);
         return runtime;
     },
     [](const std::string&) {
         os::InstanceLock lock;
         lock.Acquire("registry.cfg");
     }},
};

}  // namespace

TEST(HeldOnceFolders, AFolderRemovedAndReplacedByALinkTakesNoWriteOutside)
{
    EngineRule rule;
    for (const HeldOnce& held : kFolders) {
        SCOPED_TRACE(held.name);
        Home home;
        const std::string folder = held.hold(home);
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        ASSERT_TRUE(os::IsFolderHeld(folder));
        const std::string before = TreeSnapshot(home.outside);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(symlink(home.outside.c_str(), folder.c_str()), 0);
        for (int i = 0; i < 3; ++i)
            held.use(folder);
        EXPECT_EQ(TreeSnapshot(home.outside), before);
        // Put back as a folder, it is reached again from where it lay.
        unlink(folder.c_str());
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        held.use(folder);
        EXPECT_EQ(TreeSnapshot(home.outside), before);
        EXPECT_FALSE(std::filesystem::is_empty(folder));
    }
}

TEST(HeldOnceFolders, AFolderTradedForALinkOverAndOverTakesNoWriteOutside)
{
    EngineRule rule;
    for (const HeldOnce& held : kFolders) {
        SCOPED_TRACE(held.name);
        Home home;
        const std::string folder = held.hold(home);
        const std::string link = folder + "-elsewhere";
        ASSERT_EQ(symlink(home.outside.c_str(), link.c_str()), 0);
        const std::string before = TreeSnapshot(home.outside);
        {
            LinkRival rival(LinkRival::Kind::Exchange, folder, link);
            for (int i = 0; i < 300; ++i)
                held.use(folder);
        }
        EXPECT_EQ(TreeSnapshot(home.outside), before);
    }
}

// The engine's own folder in the config folder, traded for a link to a folder outside over and
// over: every write of the shared registry lands in the folder held, and nothing outside changes.
TEST(HeldOnceFolders, TheSharedRegistryIsWrittenWhileItsFolderTradesPlacesWithALink)
{
    EngineRule rule;
    Home home;
    ASSERT_EQ(os::Registry::ForUser().WriteString(os::RegistryHive::CurrentUser, "Game", "a", "1"), OsError::Ok);
    const std::string folder = home.root / "config/zarn";
    const std::string link = folder + "-elsewhere";
    ASSERT_EQ(symlink(home.outside.c_str(), link.c_str()), 0);
    const std::string before = TreeSnapshot(home.outside);
    int written = 0;
    {
        LinkRival rival(LinkRival::Kind::Exchange, folder, link);
        for (int i = 0; i < 300; ++i)
            written += os::Registry::ForUser().WriteString(os::RegistryHive::CurrentUser, "Game", "b",
                                                           std::to_string(i)) == OsError::Ok;
    }
    EXPECT_EQ(written, 300);
    EXPECT_EQ(TreeSnapshot(home.outside), before);
}
