#include "TempFolder.h"

#include "os/ProcessPaths.h"

#include <gtest/gtest.h>

using os::OsError;

TEST(ProcessPaths, TheExecutableIsFoundWithItsFolder)
{
    std::string path, folder;
    ASSERT_EQ(os::GetExecutablePath(path), OsError::Ok);
    ASSERT_EQ(os::GetExecutableFolder(folder), OsError::Ok);
    EXPECT_EQ(path, folder + "/test_platform");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(ProcessPaths, TheWorkingFolderCanBeSetAndReadBack)
{
    TempFolder root;
    std::string saved, now;
    ASSERT_EQ(os::GetCurrentFolder(saved), OsError::Ok);
    ASSERT_EQ(os::SetCurrentFolder(root.Path()), OsError::Ok);
    EXPECT_EQ(os::GetCurrentFolder(now), OsError::Ok);
    EXPECT_EQ(os::SetCurrentFolder(root / "missing"), OsError::NotFound);
    ASSERT_EQ(os::SetCurrentFolder(saved), OsError::Ok);
    EXPECT_EQ(now, std::filesystem::canonical(root.Path()).string());
}
