/*
 * Builds small folder trees on disk and checks how os::PathIndex turns an engine name, in either
 * separator and in whatever case or Unicode form, into the spelling the disk holds. Resolve takes
 * a whole or relative name, ResolveIn keeps a name inside a given folder, and FindInFolders tries
 * a chain of folders in order. The index remembers folders it has read, so the later tests look a
 * name up first, change the disk behind its back and look again, with change reports and without.
 */
#include "TempFolder.h"

#include "os/EnginePath.h"
#include "os/PathIndex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using os::Lookup;
using os::OsError;

namespace {

// A small mixed-case tree: Data/Sub/File.TXT, Data/readme.md, Other/a.prop.
struct Tree {
    TempFolder root;
    Tree()
    {
        root.Write("Data/Sub/File.TXT", "file");
        root.Write("Data/readme.md", "readme");
        root.Write("Other/a.prop", "a");
    }
    // The root as the engine holds it: backslashes, lower-cased.
    std::string EngineRoot() const { return os::LowerAscii(os::ToEngineSeparators(root.Path())); }
};

}  // namespace

TEST(PathIndex, FindsEngineNamesWhateverTheirCase)
{
    Tree tree;
    os::PathIndex index;
    // For an existing name the host path carries the disk's spelling. ForCreate needs the parent
    // folder to exist: New.Txt is not there yet and keeps the caller's case, while FILE.txt
    // matches an entry and comes back as File.TXT, so a write does not make a second file
    // differing only in case.
    struct Case {
        const char* name;
        Lookup lookup;
        OsError expected;
        const char* host;  // below the root
    } cases[] = {
        {"\\data\\sub\\file.txt", Lookup::Existing, OsError::Ok, "Data/Sub/File.TXT"},
        {"/DATA/SUB/FILE.TXT", Lookup::Existing, OsError::Ok, "Data/Sub/File.TXT"},
        {"\\data\\\\sub\\.\\file.txt", Lookup::Existing, OsError::Ok, "Data/Sub/File.TXT"},
        {"\\data\\sub\\..\\README.MD", Lookup::Existing, OsError::Ok, "Data/readme.md"},
        {"\\data\\", Lookup::Existing, OsError::Ok, "Data"},
        {"\\data\\missing.txt", Lookup::Existing, OsError::NotFound, nullptr},
        {"\\data\\sub\\New.Txt", Lookup::ForCreate, OsError::Ok, "Data/Sub/New.Txt"},
        {"\\data\\sub\\FILE.txt", Lookup::ForCreate, OsError::Ok, "Data/Sub/File.TXT"},
        {"\\data\\nofolder\\new.txt", Lookup::ForCreate, OsError::NotFound, nullptr},
        {"\\data\\readme.md\\x", Lookup::Existing, OsError::NotAFolder, nullptr},
    };
    for (const Case& c : cases) {
        std::string host = "untouched";
        EXPECT_EQ(index.Resolve(tree.EngineRoot() + c.name, c.lookup, host), c.expected) << c.name;
        // Rows that expect an error have no host path to compare.
        if (c.host) {
            EXPECT_EQ(host, tree.root / c.host) << c.name;
        }
    }
    std::string host;
    // A drive letter is refused as a bad name, not reported as a missing file.
    EXPECT_EQ(index.Resolve("c:\\data\\a.txt", Lookup::Existing, host), OsError::BadName);
}

// Without regard to case for letters past ASCII too: folders and files named in UTF-8.
TEST(PathIndex, FindsNamesOfEveryScriptWhateverTheirCase)
{
    TempFolder root;
    root.Write("Ärger/ÉCOLE.txt", "e");
    root.Write("Ärger/ΟΔΥΣΣΕΥΣ.txt", "o");
    root.Write("Ärger/журнал.txt", "j");
    const std::string engineRoot = os::LowerAscii(os::ToEngineSeparators(root.Path()));
    os::PathIndex index;
    // The Greek row needs more than plain lower-casing: the name on disk ends in a capital sigma,
    // whose usual small form is σ, while the name asked for ends in the final form ς. Both have to
    // count as the same letter.
    const struct {
        const char* name;
        const char* host;
    } cases[] = {
        {"\\ärger\\école.txt", "Ärger/ÉCOLE.txt"},
        {"\\ÄRGER\\École.TXT", "Ärger/ÉCOLE.txt"},
        {"\\ärger\\οδυσσευς.txt", "Ärger/ΟΔΥΣΣΕΥΣ.txt"},
        {"\\ärger\\ЖУРНАЛ.txt", "Ärger/журнал.txt"},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(index.Resolve(engineRoot + c.name, Lookup::Existing, host), OsError::Ok) << c.name;
        EXPECT_EQ(host, root / c.host) << c.name;
    }
    std::string host;
    // Ignoring case must not drop accents: "arger" is another name than "Ärger".
    EXPECT_EQ(index.Resolve(engineRoot + "\\arger\\ecole.txt", Lookup::Existing, host), OsError::NotFound);
}

// A name written decomposed (as macOS writes "é": "e" and an accent) is found by its composed
// spelling and the other way round, in folder names too.
TEST(PathIndex, FindsNamesWhateverTheirUnicodeForm)
{
    TempFolder root;
    root.Write("A\xCC\x88rger/E\xCC\x81TE\xCC\x81.txt", "decomposed");  // "Ärger/ÉTÉ.txt", decomposed
    root.Write("Ölfeld/naïve.txt", "composed");
    const std::string engineRoot = os::LowerAscii(os::ToEngineSeparators(root.Path()));
    os::PathIndex index;
    // The rows cross the two forms: "é" is the bytes C3 A9 composed and 65 CC 81 decomposed, and
    // either must find the other. The host path has to keep the bytes on disk, since a file system
    // that compares names byte by byte would not open the other form.
    const struct {
        const char* name;
        const char* host;
    } cases[] = {
        {"\\ärger\\été.txt", "A\xCC\x88rger/E\xCC\x81TE\xCC\x81.txt"},
        {"\\ÄRGER\\ÉTÉ.TXT", "A\xCC\x88rger/E\xCC\x81TE\xCC\x81.txt"},
        {"\\a\xCC\x88rger\\e\xCC\x81te\xCC\x81.txt", "A\xCC\x88rger/E\xCC\x81TE\xCC\x81.txt"},
        {"\\o\xCC\x88lfeld\\nai\xCC\x88ve.txt", "Ölfeld/naïve.txt"},
        {"\\ÖLFELD\\NAI\xCC\x88VE.txt", "Ölfeld/naïve.txt"},
    };
    for (const auto& c : cases) {
        std::string host;
        EXPECT_EQ(index.Resolve(engineRoot + c.name, Lookup::Existing, host), OsError::Ok) << c.name;
        EXPECT_EQ(host, root / c.host) << c.name;
    }
    std::string host;
    // Only the form is evened out; a letter without its mark still does not match.
    EXPECT_EQ(index.Resolve(engineRoot + "\\arger\\ete.txt", Lookup::Existing, host), OsError::NotFound);
}

TEST(PathIndex, RelativeNamesResolveAgainstTheWorkingFolder)
{
    Tree tree;
    os::PathIndex index;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // The working folder belongs to the whole process, so it is changed just around the lookup.
    // The result is kept and checked after the old folder is back, so a failed expectation cannot
    // leave later tests in the wrong place.
    ASSERT_EQ(chdir((tree.root / "Data").c_str()), 0);
    std::string host;
    OsError error = index.Resolve("sub\\file.txt", Lookup::Existing, host);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(error, OsError::Ok);
    EXPECT_EQ(host, tree.root / "Data/Sub/File.TXT");
}

TEST(PathIndex, NamesFromDataNeverLeaveTheirFolder)
{
    Tree tree;
    TempFolder outside;
    outside.Write("secret.txt", "secret");
    std::string data = tree.root / "Data";
    // Five links inside Data: a folder outside, a file outside, a file outside that does not
    // exist, a folder within Data by its full path, and a file within Data by a relative one.
    ASSERT_EQ(symlink(outside.Path().c_str(), (data + "/Out").c_str()), 0);
    ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (data + "/leak.txt").c_str()), 0);
    ASSERT_EQ(symlink((outside / "nothing-yet.txt").c_str(), (data + "/dangling.txt").c_str()), 0);
    ASSERT_EQ(symlink((data + "/Sub").c_str(), (data + "/Inside").c_str()), 0);
    ASSERT_EQ(symlink("readme.md", (data + "/alias.md").c_str()), 0);

    os::PathIndex index;
    // Reading may follow a link as long as it ends inside the folder, so inside and alias.md are
    // found while out and leak.txt are not. Dots are counted along the way: "sub\..\.." goes one
    // down and two up, which ends above Data and is refused even though Other/a.prop exists.
    struct Case {
        const char* name;
        Lookup lookup;
        OsError expected;
    } cases[] = {
        {"sub\\file.txt", Lookup::Existing, OsError::Ok},
        {"inside\\file.txt", Lookup::Existing, OsError::Ok},
        {"alias.md", Lookup::Existing, OsError::Ok},
        {"..\\other\\a.prop", Lookup::Existing, OsError::OutsideFolder},
        {"sub\\..\\..\\other\\a.prop", Lookup::Existing, OsError::OutsideFolder},
        {"\\etc\\passwd", Lookup::Existing, OsError::BadName},
        {"c:\\boot.ini", Lookup::Existing, OsError::BadName},
        {"out\\secret.txt", Lookup::Existing, OsError::IsALink},
        {"leak.txt", Lookup::Existing, OsError::IsALink},
        {"dangling.txt", Lookup::Existing, OsError::IsALink},
        // Writes name their file directly: never through a link, wherever it leads.
        {"sub\\new.txt", Lookup::ForCreate, OsError::Ok},
        {"out\\new.txt", Lookup::ForCreate, OsError::ThroughLink},
        {"dangling.txt", Lookup::ForCreate, OsError::ThroughLink},
        {"inside\\new.txt", Lookup::ForCreate, OsError::ThroughLink},
        {"alias.md", Lookup::ForCreate, OsError::ThroughLink},
    };
    for (const Case& c : cases) {
        std::string host;
        // The folder itself is passed lower-cased, so its own path is matched without regard to
        // case too.
        EXPECT_EQ(index.ResolveIn(os::LowerAscii(data), c.name, c.lookup, host), c.expected) << c.name;
    }
}

TEST(PathIndex, ExactCaseWinsWhenTwoNamesDifferOnlyInCase)
{
    TempFolder root;
    // The two names can only stand side by side on a file system that tells case apart.
    root.Write("Foo.txt", "upper");
    root.Write("foo.txt", "lower");
    os::PathIndex index;
    // FOO.TXT matches neither name exactly; the expected answer is then Foo.txt, the first of the
    // two in byte order.
    struct Case {
        const char* name;
        const char* host;
    } cases[] = {{"foo.txt", "foo.txt"}, {"Foo.txt", "Foo.txt"}, {"FOO.TXT", "Foo.txt"}};
    for (const Case& c : cases) {
        std::string host;
        ASSERT_EQ(index.ResolveIn(root.Path(), c.name, Lookup::Existing, host), OsError::Ok);
        EXPECT_EQ(host, root / c.host) << c.name;
    }
}

TEST(PathIndex, ChainSearchFindsTheFolderNearestTheHead)
{
    TempFolder root;
    root.Write("Head/Shared.prop", "head");
    root.Write("Middle/shared.prop", "middle");
    root.Write("Middle/Only.lua", "only");
    root.Write("Tail/deep/Name.txt", "deep");
    os::PathIndex index;
    // The chain holds views that own no text, so each path is kept in a named string that outlives
    // the lookups. The tail is given with backslashes and a trailing one, which must not matter.
    std::string head = root / "head", middle = root / "MIDDLE", missing = root / "Gone",
                tail = os::ToEngineSeparators(root / "tail\\");
    std::string_view chain[] = {missing, head, middle, tail};
    // The number is the place in the chain, counted from 0 with the missing folder included.
    // Shared.prop lies in both Head (1) and Middle (2), so 1 is expected. The last row would reach
    // Head/Shared.prop from Middle by going up, and must be found nowhere.
    struct Case {
        const char* name;
        int folder;
        const char* host;
    } cases[] = {
        {"shared.prop", 1, "Head/Shared.prop"},
        {"only.lua", 2, "Middle/Only.lua"},
        {"DEEP\\name.txt", 3, "Tail/deep/Name.txt"},
        {"absent.txt", -1, nullptr},
        {"..\\head\\shared.prop", -1, nullptr},
    };
    for (const Case& c : cases) {
        std::string host;
        EXPECT_EQ(index.FindInFolders(chain, c.name, &host), c.folder) << c.name;
        if (c.host) {
            EXPECT_EQ(host, root / c.host) << c.name;
        }
    }
}

TEST(PathIndex, RepeatedLookupsDoNotReadFoldersAgain)
{
    Tree tree;
    os::PathIndex index;
    // Without change reports a miss has to look at the disk again, so a steady scan count can only
    // be asked for when the index is watching.
    if (!index.IsWatching())
        GTEST_SKIP() << "no change reports on this host";
    std::string host;
    ASSERT_EQ(index.Resolve(tree.root / "data/sub/file.txt", Lookup::Existing, host), OsError::Ok);
    // Taken after the first lookup has read the folders on the way. From here on hits, misses and
    // lookups within a folder must all be answered from memory.
    uint64_t scans = index.GetScanCount();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(index.Resolve(tree.root / "data/sub/file.txt", Lookup::Existing, host), OsError::Ok);
        EXPECT_EQ(index.Resolve(tree.root / "data/sub/absent.txt", Lookup::Existing, host), OsError::NotFound);
        EXPECT_EQ(index.ResolveIn(tree.root / "data", "SUB\\FILE.TXT", Lookup::Existing, host), OsError::Ok);
    }
    EXPECT_EQ(index.GetScanCount(), scans);
}

// Changes made behind the index's back (another process, or the test here) are seen at the next
// lookup: at once where the system reports changes, and at a miss where it does not.
class PathIndexChanges : public testing::TestWithParam<bool> {};

TEST_P(PathIndexChanges, NewNamesAreFoundAfterAMiss)
{
    Tree tree;
    // The parameter chooses between an index that asks for change reports and one that does
    // without.
    os::PathIndex index(GetParam());
    std::string host;
    // This miss makes the index read Data before the file exists; the next lookup must not trust
    // that older listing.
    ASSERT_EQ(index.Resolve(tree.root / "data/later.txt", Lookup::Existing, host), OsError::NotFound);
    tree.root.Write("Data/Later.TXT", "later");
    ASSERT_EQ(index.Resolve(tree.root / "data/later.txt", Lookup::Existing, host), OsError::Ok);
    EXPECT_EQ(host, tree.root / "Data/Later.TXT");

    // A whole new folder is found as well, together with the file inside it.
    tree.root.Write("Data/NewSub/x.txt", "x");
    ASSERT_EQ(index.ResolveIn(tree.root / "data", "newsub\\X.TXT", Lookup::Existing, host), OsError::Ok);
    EXPECT_EQ(host, tree.root / "Data/NewSub/x.txt");
}

TEST_P(PathIndexChanges, RemovedAndRenamedNamesAreSeenOnceReported)
{
    Tree tree;
    os::PathIndex index(GetParam());
    std::string host;
    // Both old names are looked up first, so that the index has something outdated to forget.
    ASSERT_EQ(index.Resolve(tree.root / "data/readme.md", Lookup::Existing, host), OsError::Ok);
    ASSERT_EQ(index.Resolve(tree.root / "data/sub/file.txt", Lookup::Existing, host), OsError::Ok);

    std::filesystem::rename(tree.root / "Data/readme.md", tree.root / "Data/ReadMe.Old");
    std::filesystem::rename(tree.root / "Data/Sub", tree.root / "Data/Moved");
    if (!index.IsWatching()) {
        // Without change reports the layer learns of changes from its own file operations.
        index.NoteChanged(tree.root / "Data/readme.md");
        // Only the old names are noted, yet the lookups below must also find the new ones.
        index.NoteChanged(tree.root / "Data/Sub");
    }
    EXPECT_EQ(index.Resolve(tree.root / "data/readme.md", Lookup::Existing, host), OsError::NotFound);
    EXPECT_EQ(index.Resolve(tree.root / "data/readme.old", Lookup::Existing, host), OsError::Ok);
    // The file still exists under Moved, so an answer remembered for the old folder would show
    // here.
    EXPECT_EQ(index.Resolve(tree.root / "data/sub/file.txt", Lookup::Existing, host), OsError::NotFound);
    EXPECT_EQ(index.Resolve(tree.root / "data/moved/file.txt", Lookup::Existing, host), OsError::Ok);
    EXPECT_EQ(host, tree.root / "Data/Moved/File.TXT");

    // A folder removed and made again with another case.
    std::filesystem::remove_all(tree.root / "Data/Moved");
    // Folder and file both come back in another case: Moved/File.TXT is now MOVED/File.txt.
    // Lookups ignore case, so only the host path shows whether an old listing was used.
    tree.root.Write("Data/MOVED/File.txt", "again");
    if (!index.IsWatching())
        index.NoteChanged(tree.root / "Data/Moved");
    ASSERT_EQ(index.Resolve(tree.root / "data/moved/file.txt", Lookup::Existing, host), OsError::Ok);
    EXPECT_EQ(host, tree.root / "Data/MOVED/File.txt");
}

// Runs each test of the suite twice, once with false and once with true, and names the runs for
// the test report.
INSTANTIATE_TEST_SUITE_P(WatchedAndNot, PathIndexChanges, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Watched" : "Unwatched";
                         });

TEST(PathIndex, LookupsFromManyThreadsAgree)
{
    Tree tree;
    os::PathIndex index;
    std::vector<std::thread> threads;
    // Atomic because all four threads may count at once; they only count, and the check waits
    // until they are joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, since the loop variable changes while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::string host;
                if (index.ResolveIn(tree.root.Path(), "data\\sub\\file.txt", Lookup::Existing, host) != OsError::Ok ||
                    host != tree.root / "Data/Sub/File.TXT")
                    ++wrong;
                // The first thread also adds ten files, n0 to n450 in steps of 50, to the folder
                // being searched, so lookups run while its contents change.
                if (t == 0 && i % 50 == 0)
                    tree.root.Write("Data/Sub/n" + std::to_string(i), "");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
