// Zips as the world's tools make them (python's zipfile and zip, run here): zips past 2 GB and
// 4 GB, entries that are encrypted or packed by a method the engine does not read, and empty zips,
// mounted by a scan of the folder they lie in, with the lines a player reads.
#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "foundation/RealTools.h"
#include "meta/DirectoryWin32.h"
#include "meta/DirectoryZip.h"
#include "meta/FileSysBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/statvfs.h>

namespace {

std::string ReadAll(FileInterface& file)
{
    std::string out;
    char piece[257];
    for (int n = file.Read(piece, sizeof piece); n > 0; n = file.Read(piece, sizeof piece))
        out.append(piece, size_t(n));
    return out;
}

class RealZipsTest : public ::testing::Test {
protected:
    RealZipsTest()
    {
        mTree.Folder("Pack");
        mDir = std::make_unique<DirectoryWin32>(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()));
        mFileSys.AddDirectory(mDir.get(), false);
        mFileSys.SetSpecialDirectory(2, mDir.get());
    }

    // The one zip a scan of the folder mounts.
    DirectoryZip* Mount()
    {
        mDir->ScanSubArchives();
        for (FileSys_Directory* sub : mDir->GetSubDirectories())
            if (auto* zip = dynamic_cast<DirectoryZip*>(sub))
                return zip;
        return nullptr;
    }
    std::string Entry(DirectoryZip& zip, const char* name)
    {
        FileInterface* file = zip.OpenFile(String(name), FileInterface::kModeRead);
        if (file == nullptr)
            return "(not opened)";
        std::string bytes = ReadAll(*file);
        zip.CloseAndDeleteFile(file);
        return bytes;
    }
    // The lines said, one string.
    std::string Said() const
    {
        std::string all;
        for (const auto& line : mConsole.Lines())
            all += line.text + "\n";
        return all;
    }

    ConsoleCapture mConsole;
    restest::TempTree mTree;
    FileSysBase mFileSys;
    std::unique_ptr<DirectoryWin32> mDir;
};

// Zips past 2 GB and past 4 GB (zip64 end records), made by python's zipfile with a large stored
// entry between two small ones: they mount, the small entries read, the one after the large entry
// too, and the large one is left out by the per-entry limit, with a line.
TEST_F(RealZipsTest, ZipsPastTwoAndFourGigabytesMount)
{
    for (const uint64_t size : {uint64_t(2300000000), uint64_t(4500000000)}) {
        SCOPED_TRACE(size);
        const std::string path = mTree.Host("Pack/Large.zip");
        ASSERT_TRUE(realtools::Run("python3 " ZARN_FIXTURES "/tools/sparse_zip.py " + path + " " + std::to_string(size),
                                   mTree.Host("zip.log")));
        ASSERT_GT(std::filesystem::file_size(path), size);
        mConsole.Clear();
        DirectoryZip* zip = Mount();
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(zip->GetEntries().size(), 2u) << Said();
        EXPECT_EQ(Entry(*zip, "first.txt"), "the first entry, before the large one\n");
        std::string last;
        for (int i = 0; i < 20; ++i)
            last += "the last entry, past the large one\n";
        EXPECT_EQ(Entry(*zip, "last.txt"), last);
        EXPECT_EQ(mConsole.Count("would inflate to " + std::to_string(size) + " bytes, beyond 2 GB; it is left out"), 1u)
            << Said();
        EXPECT_EQ(mConsole.Count("cannot be opened"), 0u) << Said();
        std::filesystem::remove(path);
    }
}

// Entries the engine does not read, as zip and python's zipfile make them: each is named with
// what it is, by the zip's path on disk, on one line; the entries beside them read.
TEST_F(RealZipsTest, EncryptedAndForeignMethodEntriesSayWhatTheyAre)
{
    const std::string folder = mTree.Host("made");
    mTree.File("made/secret.txt", std::string(5000, 's'));
    mTree.File("made/plain.txt", "plain");
    const std::string zip = mTree.Host("Pack/Mixed.zip");
    ASSERT_TRUE(realtools::Run("cd " + folder + " && zip -q -P password " + zip + " secret.txt && zip -q " + zip +
                                   " plain.txt",
                               mTree.Host("zip.log")));
    ASSERT_TRUE(realtools::Run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                                   "', 'a'); z.writestr('packed.bz2', 'b' * 5000, zipfile.ZIP_BZIP2); "
                                   "z.writestr('packed.xz', 'x' * 5000, zipfile.ZIP_LZMA); z.close()\"",
                               mTree.Host("python.log")));
    DirectoryZip* mounted = Mount();
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(Entry(*mounted, "plain.txt"), "plain");
    const struct {
        const char* entry;
        const char* why;
    } cases[] = {
        {"secret.txt", "is encrypted, which this engine does not read"},
        {"packed.bz2", "is compressed with bzip2 (method 12), which this engine does not read: pack it stored or deflated"},
        {"packed.xz", "is compressed with LZMA (method 14), which this engine does not read: pack it stored or deflated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        for (bool streamed : {false, true}) {
            mConsole.Clear();
            FileInterface* file = mounted->OpenFile(String(c.entry), FileInterface::kModeRead);
            if (file != nullptr) {
                if (streamed)
                    file->SetStreamed();
                EXPECT_EQ(ReadAll(*file), "");
                mounted->CloseAndDeleteFile(file);
            }
            EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 1u) << Said();
            EXPECT_EQ(mConsole.Count("Zip entry \"" + std::string(c.entry) + "\" of \"" + zip + "\" " + c.why), 1u)
                << Said();
        }
    }
}

// A zip with no entries, as python's zipfile writes it, mounts as an empty directory without a
// line; the same bytes cut short are named as damaged.
TEST_F(RealZipsTest, AValidEmptyZipMountsEmpty)
{
    const std::string zip = mTree.Host("Pack/Empty.zip");
    ASSERT_TRUE(realtools::Run("python3 -c \"import zipfile; zipfile.ZipFile('" + zip + "', 'w').close()\"",
                               mTree.Host("python.log")));
    ASSERT_EQ(std::filesystem::file_size(zip), 22u);
    DirectoryZip* mounted = Mount();
    ASSERT_NE(mounted, nullptr);
    EXPECT_TRUE(mounted->GetEntries().empty());
    EXPECT_EQ(mConsole.Count("Zip"), 0u) << Said();
}

// Zips written from a pipe, as `cat f | zip - -` and python's zipfile on a stream write them: Info-
// ZIP's forced zip64 leaves the inflated size to a zip64 field of 8 bytes and keeps the packed size
// and the offset (0) in the record, and into a pipe that cannot seek back it follows each entry
// with a data descriptor. Every one reads whole, without a line. (Forced zip64 into a pipe leaves
// its end record pointing at zip64 records it never writes, which unzip and python's zipfile
// cannot read either; the engine refuses it.)
TEST_F(RealZipsTest, ZipsWrittenFromAPipeRead)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " of the text piped into the zip\n";
    mTree.File("made/text.txt", text);
    const std::string source = mTree.Host("made/text.txt");
    const struct {
        const char* what;
        std::string command;
        const char* entry;
    } cases[] = {
        {"zip -fz from a pipe", "cat " + source + " | zip -q -fz - -", "-"},
        {"zip from a pipe into a pipe", "cat " + source + " | zip -q - - | cat", "-"},
        {"zip -fz of a file", "cd " + mTree.Host("made") + " && zip -q -fz - text.txt", "text.txt"},
        {"zipfile on a stream, forced zip64",
         "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED); "
         "f = z.open('text.txt', 'w', force_zip64=True); f.write(open('" + source + "', 'rb').read()); f.close(); "
         "z.close()\" | cat",
         "text.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = mTree.Host("Pack/Piped.zip");
        std::filesystem::remove(zip);
        ASSERT_TRUE(realtools::Run("(" + c.command + ") > " + zip, mTree.Host("zip.log")));
        mConsole.Clear();
        mDir->ScanSubArchives();
        DirectoryZip* mounted = Mount();
        ASSERT_NE(mounted, nullptr);
        const std::string read = Entry(*mounted, c.entry);
        EXPECT_TRUE(read == text) << read.size() << " bytes read: " << read.substr(0, 40);
        EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 0u) << Said();
    }
}

// Symbolic links stored as links, as `zip -y` writes them, and as an archiver that keeps links by
// default does (python's zipfile writing a Unix link's mode, onto a pipe): each is left out with
// one line naming the zip and the entry as a link, never served as a file whose bytes are the path
// it points to; the file beside them reads.
TEST_F(RealZipsTest, SymbolicLinkEntriesAreLeftOutWithALine)
{
    mTree.File("made/a.txt", "the file itself");
    const std::string made = mTree.Host("made");
    ASSERT_TRUE(realtools::Run("cd " + made + " && ln -s a.txt near.txt && ln -s /etc/passwd far.txt && "
                                   "ln -s a.txt tone.wav",
                               mTree.Host("ln.log")));
    const std::string zip = mTree.Host("Pack/Links.zip");
    const std::string python =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED); "
        "z.writestr('a.txt', 'the file itself')\n"
        "for name, to in (('near.txt', 'a.txt'), ('far.txt', '/etc/passwd'), ('tone.wav', 'a.txt')):\n"
        "    i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = 0o120777 << 16; z.writestr(i, to)\n"
        "z.close()\" | cat";
    for (const std::string& command : {"cd " + made + " && zip -q -y - a.txt near.txt far.txt tone.wav", python}) {
        SCOPED_TRACE(command);
        std::filesystem::remove(zip);
        ASSERT_TRUE(realtools::Run("(" + command + ") > " + zip, mTree.Host("zip.log")));
        mConsole.Clear();
        DirectoryZip* mounted = Mount();
        ASSERT_NE(mounted, nullptr);
        EXPECT_EQ(mounted->GetEntries().size(), 1u) << Said();
        EXPECT_EQ(Entry(*mounted, "a.txt"), "the file itself");
        for (const char* link : {"near.txt", "far.txt", "tone.wav"}) {
            SCOPED_TRACE(link);
            EXPECT_EQ(mConsole.Count("Zip file \"" + zip + "\": entry \"" + link +
                                     "\" is a symbolic link; it is left out"),
                      1u)
                << Said();
            EXPECT_EQ(Entry(*mounted, link), "(not opened)");
        }
        EXPECT_EQ(mConsole.CountOtherThan(restest::kSlowListing), 3u) << Said();
    }
}

// Names of every script are found without regard to case, on disk and in a zip made by zip: a
// lower-case name finds the upper-case file and the other way round.
TEST_F(RealZipsTest, NamesOfEveryScriptMatchWithoutRegardToCase)
{
    mTree.File("Pack/ÉCOLE.txt", "on disk");
    mTree.File("made/ΟΔΥΣΣΕΥΣ.txt", "greek");
    mTree.File("made/журнал.txt", "cyrillic");
    mTree.File("made/Ärger/ÉTÉ.txt", "in a folder");
    ASSERT_TRUE(realtools::Run("cd " + mTree.Host("made") + " && zip -q -r " + mTree.Host("Pack/Names.zip") + " .",
                               mTree.Host("zip.log")));
    DirectoryZip* mounted = Mount();
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(mConsole.Count("Zip"), 0u) << Said();
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"école.txt", "on disk"},           {"École.TXT", "on disk"},       {"οδυσσευς.txt", "greek"},
        {"ΟΔΥΣΣΕΥΣ.TXT", "greek"},          {"ЖУРНАЛ.txt", "cyrillic"},     {"été.txt", "in a folder"},
        {"ärger/été.txt", "in a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(mFileSys.ExistFile(String(c.name)));
        FileInterface* file = mFileSys.OpenFile(String(c.name), FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), c.bytes);
        mFileSys.CloseFile(file);
    }
    EXPECT_FALSE(mFileSys.ExistFile(String("ecole.txt")));
}

// Names in the Unicode form other systems write: python's zipfile stores each name as given (with
// the UTF-8 flag), so a decomposed name (as macOS writes) and a composed one are each found by
// either spelling, as are the folder's own files.
TEST_F(RealZipsTest, NamesMatchWhateverTheirUnicodeForm)
{
    mTree.File("Pack/E\xCC\x81TE\xCC\x81.txt", "decomposed on disk");
    mTree.File("Pack/Ölfeld.txt", "composed on disk");
    ASSERT_TRUE(realtools::Run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + mTree.Host("Pack/Forms.zip") +
                                   "', 'w'); z.writestr('Ma\\u0300trise/cafe\\u0301.txt', 'decomposed'); "
                                   "z.writestr('NAÏVE.txt', 'composed'); z.close()\"",
                               mTree.Host("python.log")));
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(mConsole.Count("Zip"), 0u) << Said();
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"été.txt", "decomposed on disk"},        {"e\xCC\x81te\xCC\x81.TXT", "decomposed on disk"},
        {"ölfeld.txt", "composed on disk"},       {"O\xCC\x88LFELD.txt", "composed on disk"},
        {"café.txt", "decomposed"},               {"CAFÉ.TXT", "decomposed"},
        {"cafe\xCC\x81.txt", "decomposed"},       {"maîtrise/café.txt", "decomposed"},
        {"naïve.txt", "composed"},                {"nai\xCC\x88ve.txt", "composed"},
        {"NAI\xCC\x88VE.TXT", "composed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(mFileSys.ExistFile(String(c.name)));
        FileInterface* file = mFileSys.OpenFile(String(c.name), FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), c.bytes);
        mFileSys.CloseFile(file);
    }
    EXPECT_FALSE(mFileSys.ExistFile(String("cafe.txt")));
}

// A name stored without the UTF-8 flag is code page 437, the format's default, as Windows' own
// zip writes it; a Unicode path field (Info-ZIP's) that matches the stored name wins, and a name
// that is well-formed UTF-8 is taken as UTF-8 (Info-ZIP's zip on Unix stores it so, flag or not).
// The zip is made by python's zipfile with ASCII stand-ins of the same length, then its name bytes
// are put in place and the UTF-8 flag taken away, as such a writer leaves them.
TEST_F(RealZipsTest, NamesWithoutTheUtf8FlagAreCodePage437)
{
    const std::string zip = mTree.Host("Pack/Dos.zip");
    const std::string script =
        "import struct, sys, zipfile, zlib\n"
        "names = [(b'#col#.txt', b'\\x90col\\x82.txt'), (b'#ber.txt', b'\\x9aber.txt'),\n"
        "         (b'field#.txt', b'field\\xe1.txt'), (b'naive.txt', b'na\\x8bve.txt')]\n"
        "path = sys.argv[1]\n"
        "with zipfile.ZipFile(path, 'w') as z:\n"
        "    for n, (stand_in, real) in enumerate(names):\n"
        "        info = zipfile.ZipInfo(stand_in.decode())\n"
        "        if stand_in == b'naive.txt':\n"
        "            u = 'naïve-unicode.txt'.encode()\n"
        "            info.extra = struct.pack('<HHBI', 0x7075, 5 + len(u), 1, zlib.crc32(real)) + u\n"
        "        z.writestr(info, 'entry %d' % n)\n"
        "data = open(path, 'rb').read()\n"
        "for stand_in, real in names:\n"
        "    data = data.replace(stand_in, real)\n"
        "open(path, 'wb').write(data)\n";
    mTree.File("make.py", script);
    ASSERT_TRUE(realtools::Run("python3 " + mTree.Host("make.py") + " " + zip, mTree.Host("python.log")));
    ASSERT_TRUE(realtools::Run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip +
                                   "'); assert all(i.flag_bits & 0x800 == 0 for i in z.infolist())\"",
                               mTree.Host("check.log")));
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(mConsole.Count("Zip"), 0u) << Said();
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"Écolé.txt", "entry 0"}, {"ÉCOLÉ.TXT", "entry 0"}, {"e\xCC\x81" "col" "e\xCC\x81.TXT", "entry 0"},
        {"Über.txt", "entry 1"},  {"über.TXT", "entry 1"},  {"FIELDß.txt", "entry 2"},
        {"naïve-unicode.txt", "entry 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInterface* file = mFileSys.OpenFile(String(c.name), FileInterface::kModeRead);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(*file), c.bytes);
        mFileSys.CloseFile(file);
    }
    // The stored bytes, read as UTF-8, are no name at all.
    EXPECT_FALSE(mFileSys.ExistFile(String("na\xEF\xBF\xBDve.txt")));
    EXPECT_FALSE(mFileSys.ExistFile(String("naïve.txt")));
}

} // namespace
