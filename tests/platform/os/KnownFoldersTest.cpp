#include "ScopedEnv.h"
#include "TempFolder.h"

#include "os/KnownFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using os::KnownFolder;
using os::OsError;

namespace {

// A home of its own, with every XDG value cleared.
struct FreshHome {
    TempFolder home;
    ScopedEnv env;
    FreshHome()
    {
        env.Set("HOME", home.Path());
        for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                 "XDG_DOCUMENTS_DIR", "TMPDIR"})
            env.Set(name, nullptr);
    }
};

}  // namespace

TEST(KnownFolders, BaseFoldersFollowXdgAndFallBackBelowHome)
{
    FreshHome fresh;
    TempFolder elsewhere;
    fresh.env.Set("XDG_DATA_HOME", elsewhere / "data");
    fresh.env.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    struct Case {
        KnownFolder folder;
        std::string expected;
    } cases[] = {
        {KnownFolder::Home, fresh.home.Path()},
        {KnownFolder::AppData, elsewhere / "data"},
        {KnownFolder::LocalAppData, fresh.home / ".local/state"},
        {KnownFolder::Config, fresh.home / ".config"},
    };
    for (const Case& c : cases) {
        std::string path;
        bool existed = std::filesystem::exists(c.expected);
        EXPECT_EQ(os::GetKnownFolder(c.folder, false, path), existed ? OsError::Ok : OsError::NotFound) << c.expected;
        ASSERT_EQ(os::GetKnownFolder(c.folder, true, path), OsError::Ok) << c.expected;
        EXPECT_EQ(path, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
}

TEST(KnownFolders, DocumentsComeFromTheUserDirsFileOrFallBackUnderTheDataFolder)
{
    FreshHome fresh;
    fresh.home.Write(".config/user-dirs.dirs",
                     "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    std::string path;
    std::string fallback = fresh.home / ".local/share/zarn/Documents";

    // Named but not there: the fallback, made only when asked.
    EXPECT_EQ(os::GetKnownFolder(KnownFolder::Documents, false, path), OsError::NotFound);
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Documents, true, path), OsError::Ok);
    EXPECT_EQ(path, fallback);

    fresh.home.MakeFolder("Papers");
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Documents, false, path), OsError::Ok);
    EXPECT_EQ(path, fresh.home / "Papers");

    // Documents set to the home folder itself means "none": nothing is put straight into home.
    fresh.env.Set("XDG_DOCUMENTS_DIR", fresh.home.Path() + "/");
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Documents, true, path), OsError::Ok);
    EXPECT_EQ(path, fallback);
}

TEST(KnownFolders, TheRuntimeFolderIsAlwaysPrivate)
{
    FreshHome fresh;
    TempFolder runtime;
    chmod(runtime.Path().c_str(), 0700);
    fresh.env.Set("XDG_RUNTIME_DIR", runtime.Path());
    std::string path;
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Runtime, false, path), OsError::Ok);
    EXPECT_EQ(path, runtime.Path());

    // Open to others, it is not used; a private fallback below the user's own state folder is,
    // never a name in the shared temporary folder.
    TempFolder temp;
    fresh.env.Set("TMPDIR", temp.Path());
    chmod(runtime.Path().c_str(), 0755);
    std::string fallback = fresh.home / ".local/state/zarn/runtime";
    EXPECT_EQ(os::GetKnownFolder(KnownFolder::Runtime, false, path), OsError::NotFound);
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Runtime, true, path), OsError::Ok);
    EXPECT_EQ(path, fallback);
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Unset, the same fallback; it follows the state folder.
    fresh.env.Set("XDG_RUNTIME_DIR", nullptr);
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Runtime, false, path), OsError::Ok);
    EXPECT_EQ(path, fallback);
    TempFolder state;
    fresh.env.Set("XDG_STATE_HOME", state.Path());
    ASSERT_EQ(os::GetKnownFolder(KnownFolder::Runtime, true, path), OsError::Ok);
    EXPECT_EQ(path, state / "zarn/runtime");

    // A fallback that is a link, or open to others, is refused.
    chmod(path.c_str(), 0755);
    EXPECT_EQ(os::GetKnownFolder(KnownFolder::Runtime, true, path), OsError::AccessDenied);
    std::filesystem::remove(state / "zarn/runtime");
    ASSERT_EQ(symlink(runtime.Path().c_str(), (state / "zarn/runtime").c_str()), 0);
    chmod(runtime.Path().c_str(), 0700);
    EXPECT_EQ(os::GetKnownFolder(KnownFolder::Runtime, true, path), OsError::ThroughLink);
}

// The desktop's user-dirs file is read only as the small plain file it is: a pipe at its name is
// never waited on, a link to a device or a sparse terabyte is not read on, and a file past a
// settings file's size is not read; each gives the fallback. A link to a plain file is the
// player's own choice and is read.
TEST(KnownFolders, TheUserDirsFileIsReadOnlyAsASmallPlainFile)
{
    FreshHome fresh;
    const std::string papers = fresh.home.MakeFolder("Papers");
    const std::string setting = "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    const std::string dirs = fresh.home / ".config/user-dirs.dirs";
    const std::string kept = fresh.home.Write("dotfiles/user-dirs.dirs", setting);
    const std::string fallback = fresh.home / ".local/share/zarn/Documents";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string expected;
    } cases[] = {
        {"plain", [&] { fresh.home.Write(".config/user-dirs.dirs", setting); }, papers},
        {"link to a plain file", [&] { ASSERT_EQ(symlink(kept.c_str(), dirs.c_str()), 0); }, papers},
        {"pipe", [&] { ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0); }, fallback},
        {"link to a device", [&] { ASSERT_EQ(symlink("/dev/zero", dirs.c_str()), 0); }, fallback},
        {"sparse terabyte", [&] {
             fresh.home.Write(".config/user-dirs.dirs", setting);
             ASSERT_EQ(truncate(dirs.c_str(), int64_t(1) << 40), 0);
         }, fallback},
        {"past a settings file's size", [&] { fresh.home.Write(".config/user-dirs.dirs", std::string(70000, '#') + "\n" + setting); },
         fallback},
        {"a folder", [&] { fresh.home.MakeFolder(".config/user-dirs.dirs"); }, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dirs);
        std::filesystem::create_directories(fresh.home / ".config");
        c.plant();
        std::string path;
        ASSERT_EQ(os::GetKnownFolder(KnownFolder::Documents, true, path), OsError::Ok);
        EXPECT_EQ(path, c.expected);
    }
    std::filesystem::remove_all(dirs);
}

// The engine's own fallback folders are made one name at a time below the player's base folder:
// a link another program put at "zarn", or at the folder itself, is refused, and nothing is made
// where it leads.
TEST(KnownFolders, TheFallbackFoldersAreMadeThroughNoLink)
{
    const struct {
        const char* what;
        KnownFolder folder;
        const char* base;
        const char* leaf;
    } cases[] = {
        {"documents", KnownFolder::Documents, ".local/share", "Documents"},
        {"runtime", KnownFolder::Runtime, ".local/state", "runtime"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool atLeaf : {false, true}) {
            FreshHome fresh;
            TempFolder outside;
            const std::string base = fresh.home.MakeFolder(c.base);
            std::string link = base + "/zarn";
            if (atLeaf) {
                ASSERT_EQ(mkdir(link.c_str(), 0700), 0);
                link += std::string("/") + c.leaf;
            }
            ASSERT_EQ(symlink(outside.Path().c_str(), link.c_str()), 0);
            std::string path;
            EXPECT_EQ(os::GetKnownFolder(c.folder, true, path), OsError::ThroughLink);
            EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
        }
    }
}
