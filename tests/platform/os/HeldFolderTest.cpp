#include "LinkRival.h"
#include "TempFolder.h"

#include "os/AtomicFile.h"
#include "os/File.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using os::OsError;

namespace {

// A held user folder beside an outside folder holding a file worth protecting.
struct Stage {
    TempFolder root;
    std::string user = root.MakeFolder("user");
    std::string outside = root.MakeFolder("outside");
    std::string victim = root.Write("outside/victim.txt", "the player's own file");
    Stage() { EXPECT_EQ(os::HoldFolder(user), OsError::Ok); }
    ~Stage() { os::ReleaseFolder(user); }
};

bool WriteWholeFile(const std::string& path, os::FileMode mode)
{
    os::File file;
    if (file.Open(path, mode) != OsError::Ok)
        return false;
    return file.Write("written", 7) == 7;
}

}  // namespace

// Each writer, over and over, while a rival puts a link (symbolic or hard) to an outside file at
// the very name it writes and takes it away again: the outside file never changes, in contents
// or mode, whichever of them wins each time.
TEST(HeldFolder, NoWriterChangesAnOutsideFileWhileARivalLinksItAtTheName)
{
    const struct {
        const char* name;
        std::function<void(const std::string&)> write;
    } writers[] = {
        {"replace", [](const std::string& p) { WriteWholeFile(p, os::FileMode::CreateTruncate); }},
        {"append", [](const std::string& p) { WriteWholeFile(p, os::FileMode::OpenAlwaysAtEnd); }},
        {"in place", [](const std::string& p) { WriteWholeFile(p, os::FileMode::ReadWriteExisting); }},
        {"atomic", [](const std::string& p) { os::WriteFileAtomically(p, "new", 3); }},
        {"read-only", [](const std::string& p) { os::SetFileAccess(p, os::AccessRead); }},
        {"writable", [](const std::string& p) { os::SetFileAccess(p, os::AccessRead | os::AccessWrite); }},
        {"lock", [](const std::string& p) {
             int fd = -1;
             if (os::OpenFileForWriting(p, O_RDWR | O_CREAT | O_TRUNC, fd) == OsError::Ok)
                 close(fd);
         }},
    };
    for (const auto kind : {LinkRival::Kind::SymbolicLink, LinkRival::Kind::HardLink}) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + (kind == LinkRival::Kind::HardLink ? ", hard link" : ", link"));
            Stage stage;
            chmod(stage.victim.c_str(), writer.name == std::string("writable") ? 0444 : 0644);
            const std::string before = TreeSnapshot(stage.outside);
            const std::string target = stage.user + "/race.txt";
            {
                LinkRival rival(kind, target, stage.victim);
                for (int i = 0; i < 400; ++i) {
                    writer.write(target);
                    unlink(target.c_str());  // the rival's next link finds the name free
                }
            }
            EXPECT_EQ(TreeSnapshot(stage.outside), before);
        }
    }
}

// A folder of the user folder exchanged, again and again, with a link to an outside folder while
// files are written into it: nothing of the writes, temporaries included, ends up outside.
TEST(HeldFolder, AFolderExchangedWithALinkOutsideTakesNoWriteOutside)
{
    Stage stage;
    const std::string textures = stage.root.MakeFolder("user/Textures");
    const std::string link = stage.user + "/elsewhere";
    ASSERT_EQ(symlink(stage.outside.c_str(), link.c_str()), 0);
    const std::string before = TreeSnapshot(stage.outside);
    {
        LinkRival rival(LinkRival::Kind::Exchange, textures, link);
        for (int i = 0; i < 1000; ++i) {
            os::WriteFileAtomically(textures + "/tc.d3dtx", "texture", 7);
            WriteWholeFile(textures + "/plain.d3dtx", os::FileMode::CreateTruncate);
            os::CreateFolder(textures + "/sub", false);
        }
    }
    EXPECT_EQ(TreeSnapshot(stage.outside), before);
}

// The held folder is the one written, whatever now has its name: a link put in its place leads
// no write outside.
TEST(HeldFolder, WritesGoToTheFolderHeldNotToWhatTakesItsName)
{
    Stage stage;
    const std::string moved = stage.root / "moved";
    ASSERT_EQ(rename(stage.user.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(stage.outside.c_str(), stage.user.c_str()), 0);
    const std::string before = TreeSnapshot(stage.outside);
    EXPECT_EQ(os::WriteFileAtomically(stage.user + "/prefs.prop", "p", 1), OsError::Ok);
    EXPECT_TRUE(WriteWholeFile(stage.user + "/save.save", os::FileMode::CreateTruncate));
    EXPECT_EQ(TreeSnapshot(stage.outside), before);
    EXPECT_EQ(ReadAll(moved + "/prefs.prop"), "p");
    EXPECT_EQ(ReadAll(moved + "/save.save"), "written");
}

// A mode is the file's, not the name's: a file with another name is left as it is, whichever way
// the change goes, and the refusal says why.
TEST(HeldFolder, ModeChangesRefuseAFileWithOtherNames)
{
    const struct {
        mode_t start;
        int access;
    } cases[] = {{0644, os::AccessRead}, {0444, os::AccessRead | os::AccessWrite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Stage stage;
        chmod(stage.victim.c_str(), c.start);
        const std::string linked = stage.user + "/prefs.prop";
        ASSERT_EQ(link(stage.victim.c_str(), linked.c_str()), 0);
        EXPECT_EQ(os::SetFileAccess(linked, c.access), OsError::SharedFile);
        struct stat st {};
        stat(stage.victim.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.start);
        // A link is never followed either.
        const std::string symbolic = stage.user + "/link.prop";
        ASSERT_EQ(symlink(stage.victim.c_str(), symbolic.c_str()), 0);
        EXPECT_NE(os::SetFileAccess(symbolic, c.access), OsError::Ok);
        stat(stage.victim.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.start);
    }
}

// A temporary is made under a new random name each time, beside its target.
TEST(HeldFolder, TemporaryNamesAreFreshAndStayBesideTheirTarget)
{
    const std::string a = os::TemporaryNameFor("race.save");
    const std::string b = os::TemporaryNameFor("race.save");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find('/'), std::string::npos);
    EXPECT_EQ(a.rfind(".race.save.", 0), 0u);
    EXPECT_LE(os::TemporaryNameFor(std::string(250, 'n')).size(), 255u);
}

// Above the held folder a link is the player's own choice (a documents folder kept elsewhere) and
// a folder is made through it; inside, a link in a folder's place is refused.
TEST(HeldFolder, FoldersAreMadeThroughLinksAboveTheHeldFolderOnly)
{
    Stage stage;
    const std::string real = stage.root.MakeFolder("real-documents");
    const std::string documents = stage.root / "documents";
    ASSERT_EQ(symlink(real.c_str(), documents.c_str()), 0);
    EXPECT_EQ(os::CreateFolder(documents, false), OsError::Ok);
    EXPECT_EQ(os::CreateFolder(documents + "/Corvane Games", false), OsError::Ok);
    EXPECT_TRUE(std::filesystem::is_directory(real + "/Corvane Games"));

    const std::string inside = stage.user + "/Textures";
    ASSERT_EQ(symlink(stage.outside.c_str(), inside.c_str()), 0);
    EXPECT_EQ(os::CreateFolder(inside, false), OsError::ThroughLink);
    EXPECT_EQ(os::CreateFolder(inside + "/sub", true), OsError::ThroughLink);
    EXPECT_FALSE(std::filesystem::exists(stage.outside + "/sub"));
}
