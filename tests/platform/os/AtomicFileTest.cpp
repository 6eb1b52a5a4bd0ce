/*
 * These tests run os::AtomicFile and os::WriteFileAtomically on real files in a TempFolder, then
 * look at contents, mode and folder entries. Begin makes a temporary beside the target, writes
 * reach it through GetFile, and Commit puts it under the target's name. Counting entries shows
 * whether a temporary was left behind. The last test passes its settings to a hook through
 * globals, so they must be set before Commit runs the hook.
 */
#include "TempFolder.h"

#include "os/AtomicFile.h"
#include "os/PutInPlace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using os::OsError;

namespace {

size_t CountEntries(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so a failed stat yields mode 0 and the comparison fails instead of reading
    // garbage.
    struct stat st {};
    stat(path.c_str(), &st);
    // Drops the file type bits: 0100640 for a regular file becomes 0640.
    return st.st_mode & 07777;
}

}  // namespace

TEST(AtomicFile, CommitReplacesTheTargetAndKeepsItsPermissions)
{
    TempFolder root;
    std::string target = root.Write("prefs.prop", "old contents");
    // 0640 is neither the 0644 a new file commonly gets under umask 022 nor mkstemp's 0600, so a
    // mode that was not carried over shows.
    chmod(target.c_str(), 0640);
    os::AtomicFile file;
    ASSERT_EQ(file.Begin(target), OsError::Ok);
    EXPECT_EQ(CountEntries(root.Path()), 2u);  // the target and the temporary
    file.GetFile().Write("new", 3);
    EXPECT_EQ(ReadAll(target), "old contents");  // untouched until the commit
    ASSERT_EQ(file.Commit(), OsError::Ok);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(CountEntries(root.Path()), 1u);
}

TEST(AtomicFile, AnAbandonedOrRefusedWriteLeavesTheOldFileAndNoTemporary)
{
    TempFolder root;
    std::string target = root.Write("save.save", "old");
    {
        os::AtomicFile file;
        ASSERT_EQ(file.Begin(target), OsError::Ok);
        file.GetFile().Write("half", 4);
    }  // dropped without a commit, as when a writer fails part-way
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(CountEntries(root.Path()), 1u);

    os::AtomicFile file;
    ASSERT_EQ(file.Begin(target), OsError::Ok);
    file.GetFile().Write("other", 5);
    // False forbids replacing an existing target. The object is still alive when the entries are
    // counted below, so the refused commit itself must remove the temporary, not the destructor.
    EXPECT_EQ(file.Commit(false), OsError::AlreadyExists);
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(CountEntries(root.Path()), 1u);
}

TEST(AtomicFile, ALinkedTargetIsReplacedAndWhatItLedToIsUntouched)
{
    TempFolder root;
    std::string real = root.Write("real/prefs.prop", "old");
    std::string link = root / "prefs.prop";
    std::string dangling = root / "new.prop";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // Leads to a name that does not exist: a writer following the link would create
    // real/made.prop.
    ASSERT_EQ(symlink((root / "real/made.prop").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(os::WriteFileAtomically(link, "new", 3), OsError::Ok);
    ASSERT_EQ(os::WriteFileAtomically(dangling, "made", 4), OsError::Ok);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(link), "new");
    EXPECT_EQ(ReadAll(real), "old");
    EXPECT_EQ(ReadAll(dangling), "made");
    EXPECT_FALSE(std::filesystem::exists(root / "real/made.prop"));
    // No temporary was left beside what the links led to.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root / "real"))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(AtomicFile, AHardLinkedTargetGetsANewFileAndTheOtherNameKeepsTheOld)
{
    TempFolder root;
    std::string outside = root.Write("outside/secret.txt", "secret");
    std::string inside = root / "shot.png";
    // Both names now share one inode, so writing in place would change outside/secret.txt too;
    // only a new file under the inside name keeps them apart.
    ASSERT_EQ(link(outside.c_str(), inside.c_str()), 0);
    ASSERT_EQ(os::WriteFileAtomically(inside, "picture", 7), OsError::Ok);
    EXPECT_EQ(ReadAll(inside), "picture");
    EXPECT_EQ(ReadAll(outside), "secret");
}

TEST(AtomicFile, RefusesTargetsThatCannotBeReplaced)
{
    TempFolder root;
    root.MakeFolder("folder");
    EXPECT_EQ(os::WriteFileAtomically(root / "folder", "x", 1), OsError::IsAFolder);
    EXPECT_EQ(os::WriteFileAtomically(root / "missing/x.prop", "x", 1), OsError::NotFound);
    os::AtomicFile idle;
    EXPECT_EQ(idle.Commit(), OsError::NotOpen);
}

namespace {

// What another program does to the temporary between the write and the rename.
std::string gSwapFolder;
std::string gSwapWith;
bool gExchange = false;

// Finds the temporary by its ending, since the test does not know its name. It returns after the
// first match because the renaming changes the folder being iterated.
void SwapTheTemporary()
{
    for (auto& entry : std::filesystem::directory_iterator(gSwapFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.ends_with(".tmp")) {
            const std::string temp = gSwapFolder + "/" + name;
            const std::string other = gSwapFolder + "/" + gSwapWith;
            // An exchange keeps both names, leaving the written file under the other one; a plain
            // rename drops the written file's name. Neither call follows a link, so the link
            // itself moves.
            if (gExchange)
                renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            else
                rename(other.c_str(), temp.c_str());
            return;
        }
    }
}

}  // namespace

TEST(AtomicFile, ATemporaryExchangedBeforeTheRenameFailsAndTheOldFileStays)
{
    struct Case {
        bool exchange;  // swapped with a link, or a file of another program's moved over it
        bool link;
    };
    // In the third case a regular file takes the temporary's place, so a check for links alone
    // would not notice it.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        TempFolder root, outside;
        const std::string target = root.Write("s1.save", "old save");
        const std::string victim = outside.Write("victim.txt", "victim");
        if (c.link)
            ASSERT_EQ(symlink(victim.c_str(), (root.Path() + "/evil").c_str()), 0);
        else
            root.Write("evil", "another program's");
        gSwapFolder = root.Path();
        gSwapWith = "evil";
        gExchange = c.exchange;
        os::AtomicFile file;
        ASSERT_EQ(file.Begin(target), OsError::Ok);
        file.GetFile().Write("new save", 8);
        // Set only after Begin, when there is a temporary to find. The commit is checked with
        // EXPECT, so even a mismatch goes on to clear the hook before other commits run.
        os::SetBeforePutHookForTests(SwapTheTemporary);
        EXPECT_EQ(file.Commit(), OsError::Exchanged) << c.exchange << c.link;
        os::SetBeforePutHookForTests(nullptr);
        struct stat st {};
        // lstat, because stat would follow a link put at the target and report the victim's
        // regular file.
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadAll(target), "old save");
        EXPECT_EQ(ReadAll(victim), "victim");
        EXPECT_FALSE(file.IsActive());
    }
}
