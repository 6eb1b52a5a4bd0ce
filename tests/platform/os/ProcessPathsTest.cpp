/*
 * Checks how the os layer finds the running program, reads and changes the working folder, and
 * picks the engine's data folder from the executable's folder. The last test builds each layout in
 * a fresh temporary folder that stands in for the install.
 */
#include "TempFolder.h"

#include "os/ProcessPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using os::OsError;

TEST(ProcessPaths, TheExecutableIsFoundWithItsFolder)
{
    std::string path, folder;
    ASSERT_EQ(os::GetExecutablePath(path), OsError::Ok);
    ASSERT_EQ(os::GetExecutableFolder(folder), OsError::Ok);
    // Holds only while the test program is named test_platform.
    EXPECT_EQ(path, folder + "/test_platform");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ProcessPaths, TheWorkingFolderCanBeSetAndReadBack)
{
    TempFolder root;
    // The working folder is shared by the whole process, so it is saved here and put back before
    // the temporary folder goes.
    std::string saved, now;
    ASSERT_EQ(os::GetCurrentFolder(saved), OsError::Ok);
    ASSERT_EQ(os::SetCurrentFolder(root.Path()), OsError::Ok);
    EXPECT_EQ(os::GetCurrentFolder(now), OsError::Ok);
    EXPECT_EQ(os::SetCurrentFolder(root / "missing"), OsError::NotFound);
    ASSERT_EQ(os::SetCurrentFolder(saved), OsError::Ok);
    // The system reports the working folder with links resolved, so the expected path is resolved
    // as well.
    EXPECT_EQ(now, std::filesystem::canonical(root.Path()).string());
}

// The engine's data folder beside the executable (a build tree) wins over the installed one; a
// file of either name is not a folder; with neither there is none.
TEST(ProcessPaths, TheEngineDataFolderIsFoundFromTheExecutablesFolder)
{
    const std::string beside = "bin/" ZARN_DATA_FOLDER_NAME;
    const std::string installed = "bin/" ZARN_INSTALLED_DATA; // "bin/../share/zarn" by default
    const struct {
        std::vector<std::string> mFolders;
        std::vector<std::string> mFiles;
        std::string mFound; // below the root; empty for none
    } cases[] = {
        {{"bin", beside}, {}, beside},
        {{"bin", installed}, {}, installed},
        {{"bin", beside, installed}, {}, beside},
        {{"bin"}, {beside, installed}, ""},
        {{"bin"}, {}, ""},
    };
    for (const auto& c : cases) {
        TempFolder root;
        // bin is made in every case, as the installed name passes through it.
        for (const std::string& folder : c.mFolders)
            root.MakeFolder(folder);
        for (const std::string& file : c.mFiles)
            root.Write(file, "not a folder");
        std::string found;
        const OsError error = os::FindEngineDataFolder(root / "bin", found);
        if (c.mFound.empty()) {
            EXPECT_EQ(error, OsError::NotFound) << found;
        } else {
            EXPECT_EQ(error, OsError::Ok);
            // The installed name may contain "..": bin/../share/zarn has to come back as
            // share/zarn below the root.
            EXPECT_EQ(found, std::filesystem::canonical(root / c.mFound).string());
        }
    }
}
