// Rewriting an open archive: replacing, adding and removing files, rebuilding, merging a written
// file, failures that leave everything as it was, and the layout dump and access log.
#include "ArchiveTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "meta/KZArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace archive_test;

namespace {

// One row of the entry table a test expects. Offsets count from the start of the file data, so the
// first entry is at 0. The same rows serve plain and chunked archives, so offset and size are
// always those of the uncompressed bytes.
struct Expected {
    std::string name;
    int32_t offset;
    int32_t size;
    Bytes bytes;
};

// Source files are found along the chain in c:\src\; temporary files go to the tool directory
// c:\tool\ and the access log to the user directory c:\user\. The archive holds four files in
// this order: a 50, b 100, c 200 and d 300 bytes.
class ArchiveRewriteTest : public ::testing::Test {
public:
    ArchiveRewriteTest()
    {
        // The three host folders must exist before the directories below are opened on them.
        for (const char* sub : {"src", "tool", "user"})
            std::filesystem::create_directories(mFolder.Host(sub));
        mSources = std::make_unique<SourceFolder>(this);
        mTool = std::make_unique<DirectoryWin32>(String("c:\\tool\\"), mFolder.Path("tool"));
        mUser = std::make_unique<DirectoryWin32>(String("c:\\user\\"), mFolder.Path("user"));
        // Only the source and tool folders join the search chain. The user folder is known just as
        // a special directory, so source lookups never reach it.
        mFileSys.AddDirectory(mSources.get(), false);
        mFileSys.AddDirectory(mTool.get(), false);
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialTool, mTool.get());
        mFileSys.SetSpecialDirectory(FileSysBase::kSpecialUser, mUser.get());
    }

    // Writes the four original files afresh and opens the result in the same mArchive, so a test
    // can call it once per case and no case sees the changes of the one before.
    void Build(int dataMode)
    {
        BuildOptions options;
        options.dataMode = dataMode;
        options.chunkSizeKB = 1;  // several chunks even for these small files
        ASSERT_TRUE(BuildFromMemory(mFolder.Path("game.kzarch"), Originals(), options));
        mArchive.Open(mFolder.Path("game.kzarch"));
        ASSERT_TRUE(mArchive.IsOpen());
    }
    // Packed without gaps, these start at 0, 50, 150 and 350 and end at 650. The offsets in the
    // tests below are worked out from these numbers.
    static std::vector<SourceFile> Originals()
    {
        return {{"a.bin", NoiseBytes(50, 1)},
                {"b.bin", TextBytes(100, 2)},
                {"c.bin", NoiseBytes(200, 3)},
                {"d.bin", TextBytes(300, 4)}};
    }
    // A folder where the archive's new file is written first makes the last step fail.
    std::string Blocker() const { return mFolder.Host("game.kzarch.temp"); }
    void Source(const std::string& name, const Bytes& bytes) { WriteHost(mFolder.Host("src/" + name), bytes); }

    // The entries in order, and each one's bytes as the archive reads them, in memory and again
    // from the file.
    void Check(const std::vector<Expected>& expected)
    {
        // A second archive opened from disk shows whether the entries kept in memory after a
        // rewrite agree with what was really written.
        KZArchive reread;
        reread.Open(mFolder.Path("game.kzarch"));
        for (KZArchive* archive : {&mArchive, &reread}) {
            // Must be fatal: the loop below indexes the archive's entries by the expected count.
            ASSERT_EQ(archive->GetEntryCount(), int(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                const KZArchive::Entry& entry = archive->GetEntry(int(i));
                EXPECT_EQ(entry.mpName, expected[i].name);
                EXPECT_EQ(entry.mInfo.mOffset, expected[i].offset) << expected[i].name;
                EXPECT_EQ(entry.mInfo.mSize, expected[i].size) << expected[i].name;
                FileInterface* file = archive->OpenFile(entry.mpName, FileInterface::kModeRead);
                ASSERT_NE(file, nullptr);
                EXPECT_EQ(ReadRest(*file), expected[i].bytes) << expected[i].name;
                archive->CloseAndDeleteFile(file);
            }
        }
        // Each successful or failed change must also clear away its temporary files, so the tool
        // folder is expected to be empty whenever this is called.
        EXPECT_TRUE(std::filesystem::is_empty(mFolder.Host("tool")));
    }

    // c:\src\, which also notes what the archive answers while a source is being opened.
    class SourceFolder : public DirectoryWin32 {
    public:
        // The base class needs the path from the test's mFolder, so this can only be built once
        // that member exists. The constructor body of the test does so.
        explicit SourceFolder(ArchiveRewriteTest* test)
            : DirectoryWin32(String("c:\\src\\"), test->mFolder.Path("src")), mpTest(test)
        {
        }
        FileInterface* OpenFile(const String& name, int mode) override
        {
            // These run in the middle of WriteArchive, when it opens a source. Build has put b.bin
            // in the archive, so a null holder here means the lookup was refused and not that the
            // name is unknown. Only the last open is remembered.
            mpTest->mSeenUnavailable = mpTest->mArchive.IsUnavailable();
            mpTest->mSeenHolder = mpTest->mArchive.FindDirectoryForFile("b.bin");
            return DirectoryWin32::OpenFile(name, mode);
        }

    private:
        ArchiveRewriteTest* mpTest;
    };

    ConsoleCapture mConsole;
    TempFolder mFolder;
    FileSysBase mFileSys;
    std::unique_ptr<SourceFolder> mSources;
    std::unique_ptr<DirectoryWin32> mTool;
    std::unique_ptr<DirectoryWin32> mUser;
    // Declared after the folders and directories, so it is destroyed before them and they outlive
    // it.
    KZArchive mArchive;
    // Starts as false so that a true value proves a source was opened through the hook. The null
    // holder alone would not, since null is also its starting value.
    bool mSeenUnavailable = false;
    FileSys_Directory* mSeenHolder = nullptr;
};

TEST_F(ArchiveRewriteTest, RemovingReplacingAndAddingMoveTheOtherEntries)
{
    const std::vector<SourceFile> o = Originals();
    const Bytes bigger = NoiseBytes(150, 9), added = TextBytes(70, 8);
    const struct {
        const char* what;
        std::function<bool(KZArchive&)> change;
        std::vector<Expected> after;
        // The sum of the sizes after the change, for example 650 - 50 = 600 when a.bin goes. It is
        // compared only for plain archives.
        int32_t plainDataSize;
    } cases[] = {
        {"remove the first",
         [](KZArchive& a) { return a.RemoveFile("A.bin"); },
         {{"b.bin", 0, 100, o[1].bytes}, {"c.bin", 100, 200, o[2].bytes}, {"d.bin", 300, 300, o[3].bytes}},
         600},
        {"replace 100 bytes by 150",
         [](KZArchive& a) { return a.WriteArchive({{String("src\\B.bin"), String("B.BIN")}}); },
         {{"a.bin", 0, 50, o[0].bytes},
          {"b.bin", 50, 150, bigger},
          {"c.bin", 200, 200, o[2].bytes},
          {"d.bin", 400, 300, o[3].bytes}},
         700},
        {"add an unknown name",
         [](KZArchive& a) { return a.WriteArchive({{String("thing.bin"), String("New\\Thing.BIN")}}); },
         {{"a.bin", 0, 50, o[0].bytes},
          {"b.bin", 50, 100, o[1].bytes},
          {"c.bin", 150, 200, o[2].bytes},
          {"d.bin", 350, 300, o[3].bytes},
          {"thing.bin", 650, 70, added}},
         720},
    };
    // Every change runs in both data modes against one table. Replacing b.bin, 100 bytes by 150,
    // moves c from 150 to 200 and d from 350 to 400, while a stays at 0. The mixed case and folder
    // parts in the cases check that entries are matched without regard to case and stored as a
    // bare lower-case name.
    for (int mode : {KZArchive::kDataModePlain, KZArchive::kDataModeChunked}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == KZArchive::kDataModeChunked ? ", chunked" : ", plain"));
            Build(mode);
            Source("b.bin", bigger);
            Source("thing.bin", added);
            ASSERT_TRUE(c.change(mArchive));
            EXPECT_EQ(mArchive.GetDataMode(), mode);
            if (mode == KZArchive::kDataModePlain) {
                EXPECT_EQ(mArchive.GetDataSize(), c.plainDataSize);
            }
            Check(c.after);
        }
    }
}

TEST_F(ArchiveRewriteTest, LookupsFailDuringARewriteAndFindTheNewEntriesAfter)
{
    Build(KZArchive::kDataModePlain);
    Source("thing.bin", TextBytes(70, 8));
    // Shows that b.bin is found before the rewrite, so the null seen during it comes from the
    // rewrite.
    ASSERT_EQ(mArchive.FindDirectoryForFile("b.bin"), &mArchive);
    ASSERT_TRUE(mArchive.WriteArchive({{String("thing.bin"), String("thing.bin")}}));
    EXPECT_TRUE(mSeenUnavailable);
    EXPECT_EQ(mSeenHolder, nullptr);
    EXPECT_FALSE(mArchive.IsUnavailable());
    EXPECT_EQ(mArchive.FindDirectoryForFile("thing.bin"), &mArchive);
    EXPECT_EQ(mArchive.FindDirectoryForFile("b.bin"), &mArchive);
}

TEST_F(ArchiveRewriteTest, AFailedRewriteLeavesTheArchiveAndItsEntriesAsTheyWere)
{
    // The two cases fail at opposite ends: the first when the source is opened, the second when
    // the source has been read and the finished file cannot be put in place.
    const struct {
        const char* what;
        const char* source;
        bool blocked;
        const char* line;
    } cases[] = {
        {"a source that does not open", "missing.bin", false, "\"missing.bin\" does not open"},
        {"an archive file that cannot be replaced", "b.bin", true, "Failed to write archive"},
    };
    for (int mode : {KZArchive::kDataModePlain, KZArchive::kDataModeChunked}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Build(mode);
            Source("b.bin", NoiseBytes(150, 9));
            const Bytes before = ReadHost(mFolder.Host("game.kzarch"));
            const std::vector<int32_t> chunks = mArchive.GetChunkSizes();
            // Drops the output of earlier cases, so the messages checked below come from this one.
            mConsole.Clear();
            // A replacement, then an addition.
            for (const char* entry : {"a.bin", "new.bin"}) {
                // Set up again before each attempt, so that the second is blocked whatever the
                // first did to the folder. Creating it when it is still there does no harm.
                if (c.blocked)
                    std::filesystem::create_directories(Blocker());
                EXPECT_FALSE(mArchive.WriteArchive({{String(c.source), String(entry)}})) << entry;
            }
            EXPECT_TRUE(mConsole.Contains(c.line));
            EXPECT_TRUE(mConsole.Contains("it is left as it was"));
            EXPECT_FALSE(mArchive.IsUnavailable());
            EXPECT_TRUE(mArchive.IsOpen());
            // The chunk table is compared as well as the file, because a half-done rewrite could
            // change the one in memory and leave the disk alone.
            EXPECT_EQ(mArchive.GetChunkSizes(), chunks);
            EXPECT_EQ(ReadHost(mFolder.Host("game.kzarch")), before);
            // Clears the way for the next case's Build. Where nothing was blocked there is nothing
            // to remove, which is not an error.
            std::filesystem::remove_all(Blocker());
            const std::vector<SourceFile> o = Originals();
            Check({{"a.bin", 0, 50, o[0].bytes},
                   {"b.bin", 50, 100, o[1].bytes},
                   {"c.bin", 150, 200, o[2].bytes},
                   {"d.bin", 350, 300, o[3].bytes}});
        }
    }
}

TEST_F(ArchiveRewriteTest, EntriesSharingBytesWithAChangedOneStopAPlainRewrite)
{
    ASSERT_TRUE(BuildFromMemory(mFolder.Path("game.kzarch"), {{"x.bin", TextBytes(10, 1)}, {"y.bin", TextBytes(10, 2)}},
                                {}));
    // y's entry is made to point at x's bytes, as a hand-made archive may.
    Bytes bytes = ReadHost(mFolder.Host("game.kzarch"));
    const std::string y = "y.bin";
    const auto at = std::search(bytes.begin(), bytes.end(), y.begin(), y.end()) - bytes.begin();
    // The byte four past the end of the five-letter name holds y's offset, which is 10 because x's
    // 10 bytes come first. Zero makes it equal to x's.
    bytes[size_t(at) + 5 + 4] = 0;
    WriteHost(mFolder.Host("game.kzarch"), bytes);
    mArchive.Open(mFolder.Path("game.kzarch"));
    Source("x.bin", TextBytes(30, 3));

    // Replacing or removing x would move or drop bytes that y still points at, so both are refused
    // and the file stays byte for byte the same.
    EXPECT_FALSE(mArchive.WriteArchive({{String("x.bin"), String("x.bin")}}));
    EXPECT_FALSE(mArchive.RemoveFile("x.bin"));
    EXPECT_TRUE(mConsole.Contains("\"y.bin\" shares its bytes with an entry being changed"));
    EXPECT_EQ(ReadHost(mFolder.Host("game.kzarch")), bytes);
    // Entry by entry each keeps its own copy.
    ASSERT_TRUE(mArchive.RebuildArchive({}));
    // y gets its own place at 10, but with the bytes it read through the shared offset, so both
    // entries hold the data made with seed 1.
    Check({{"x.bin", 0, 10, TextBytes(10, 1)}, {"y.bin", 10, 10, TextBytes(10, 1)}});
}

TEST_F(ArchiveRewriteTest, RemovingAnUnknownNameChangesNothing)
{
    Build(KZArchive::kDataModePlain);
    const Bytes before = ReadHost(mFolder.Host("game.kzarch"));
    EXPECT_FALSE(mArchive.DeleteFile("nothing.bin"));
    EXPECT_TRUE(mConsole.Contains("holds no \"nothing.bin\""));
    EXPECT_EQ(ReadHost(mFolder.Host("game.kzarch")), before);
    EXPECT_TRUE(mArchive.DeleteFile("C.BIN"));  // the file system's names carry any case
    EXPECT_EQ(mArchive.FindDirectoryForFile("c.bin"), nullptr);
}

TEST_F(ArchiveRewriteTest, RebuildingLeavesOutNamesAndRecompressesChunks)
{
    const std::vector<SourceFile> o = Originals();
    for (int mode : {KZArchive::kDataModePlain, KZArchive::kDataModeChunked}) {
        Build(mode);
        // Names to leave out match in any case, and one the archive does not hold is passed over.
        // DeleteFile, by contrast, fails on an unknown name.
        ASSERT_TRUE(mArchive.RebuildArchive({String("B.bin"), String("nothing.bin")}));
        EXPECT_EQ(mArchive.GetDataMode(), mode);
        // Chunk sizes exist only in a chunked archive, so an empty list is expected exactly in
        // plain mode.
        EXPECT_EQ(mArchive.GetChunkSizes().empty(), mode == KZArchive::kDataModePlain);
        Check({{"a.bin", 0, 50, o[0].bytes}, {"c.bin", 50, 200, o[2].bytes}, {"d.bin", 250, 300, o[3].bytes}});
    }
}

TEST_F(ArchiveRewriteTest, AClosedWrittenFileIsMergedAndDeleted)
{
    const struct {
        const char* writeName;  // null: none set
        const char* entry;
    } cases[] = {{nullptr, "save.bin"}, {"Slot1.save", "slot1.save"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Build(KZArchive::kDataModePlain);
        // The file is written in the tool folder, which Check later expects to be empty. That is
        // how the deletion after the merge is tested.
        FileInterface* file = mTool->OpenFile("save.bin", FileInterface::kModeWrite);
        ASSERT_NE(file, nullptr);
        const Bytes saved = TextBytes(90, 5);
        ASSERT_EQ(file->Write(saved.data(), int(saved.size())), 90);
        if (c.writeName != nullptr)
            mArchive.SetWriteName(file->GetName(), c.writeName);
        // Handed to the archive as its own: the file system closes it through the archive.
        file->SetDirectory(&mArchive);
        // Closing is what starts the merge. Without a write name the entry takes the file's own
        // name, save.bin; otherwise it takes the set name in lower case. It is appended at 650,
        // right after d.bin.
        EXPECT_TRUE(mFileSys.CloseFile(file));
        const std::vector<SourceFile> o = Originals();
        Check({{"a.bin", 0, 50, o[0].bytes},
               {"b.bin", 50, 100, o[1].bytes},
               {"c.bin", 150, 200, o[2].bytes},
               {"d.bin", 350, 300, o[3].bytes},
               {c.entry, 650, 90, saved}});
    }
}

TEST_F(ArchiveRewriteTest, FilesOpenBeforeARewriteReadNothingAfterIt)
{
    Build(KZArchive::kDataModePlain);
    FileInterface* file = mArchive.OpenFile("d.bin", FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    // Removing a.bin moves d.bin from 350 to 300, so the open file's old position no longer fits.
    // It must read 0 bytes instead of wrong ones, and closing it must still work.
    ASSERT_TRUE(mArchive.RemoveFile("a.bin"));
    uint8_t byte;
    EXPECT_EQ(file->Read(&byte, 1), 0);
    mArchive.CloseAndDeleteFile(file);
}

TEST_F(ArchiveRewriteTest, TheDumpListsEachOffsetOnceAndTheDataSize)
{
    ASSERT_TRUE(BuildFromMemory(mFolder.Path("dup.kzarch"),
                                {{"x.bin", TextBytes(10, 1)}, {"y.bin", TextBytes(20, 2)}}, {}));
    KZArchive archive;
    archive.Open(mFolder.Path("dup.kzarch"));
    // The total is the sum of the sizes, 10 + 20 = 30. GetLayoutText returns this text, while
    // DumpArchive below sends the listing to the console.
    EXPECT_EQ(archive.GetLayoutText(), "ARCHIVE DUMP\noffset: 0\nsize: 10\noffset: 10\nsize: 20\nTotal DataSize = 30\n");
    mConsole.Clear();
    archive.DumpArchive();
    EXPECT_TRUE(mConsole.Contains("Total DataSize = 30"));
    EXPECT_EQ(mConsole.Count("offset: "), 2u);
}

TEST_F(ArchiveRewriteTest, TheAccessLogNamesEveryOpenedFile)
{
    Build(KZArchive::kDataModePlain);
    ASSERT_TRUE(mArchive.StartAccessLog());
    // The log name carries the archive's own folder, yet the file itself is found in the user
    // folder, as the read below shows.
    EXPECT_EQ(mArchive.GetLogName(), mFolder.Path("game_1.txt"));
    for (const char* name : {"B.bin", "missing.bin", "c.bin"}) {
        // missing.bin gives null, so there is nothing to close, and a failed open must leave no
        // line in the log.
        if (FileInterface* file = mArchive.OpenFile(name, FileInterface::kModeRead))
            mArchive.CloseAndDeleteFile(file);
    }
    mArchive.StopAccessLog();
    // Names are logged as the caller spelled them, so B.bin keeps its capital, and each ends in a
    // single newline byte.
    EXPECT_EQ(ReadHost(mFolder.Host("user/game_1.txt")), Bytes({'B', '.', 'b', 'i', 'n', '\n', 'c', '.', 'b', 'i', 'n', '\n'}));
    // A second start moves on to the next number, game_2.txt.
    ASSERT_TRUE(mArchive.StartAccessLog());
    mArchive.StopAccessLog();
    EXPECT_TRUE(std::filesystem::exists(mFolder.Host("user/game_2.txt")));
}

} // namespace
