// The rule every writer keeps: a file is reached from a held folder or not at all; what is kept is
// written in place, a read-only file stays, a read opens no link and no pipe, and what a killed
// run left half-made is taken away.
#include "EngineRule.h"
#include "LinkRival.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

#include "os/AtomicFile.h"
#include "os/File.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/InstanceLock.h"
#include "os/OpenTemporaries.h"
#include "os/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <vector>
#include <memory>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using os::OsError;

namespace {

struct HeldStage {
    TempFolder root;
    std::string user = root.MakeFolder("user");
    std::string outside = root.MakeFolder("outside");
    std::string secret = root.Write("outside/secret.txt", "the player's own file");
    HeldStage() { EXPECT_EQ(os::HoldFolder(user), OsError::Ok); }
    ~HeldStage() { os::ReleaseFolder(user); }
};

OsError WriteWhole(const std::string& path, os::FileMode mode, const char* text = "written")
{
    os::File file;
    if (const OsError error = file.Open(path, mode); error != OsError::Ok)
        return error;
    return file.Write(text, std::strlen(text)) == std::strlen(text) ? OsError::Ok : file.GetError();
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// Every writer of the layer, given a name below no held folder, refuses it and changes nothing:
// there is no by-name way left to write.
TEST(HeldFolderRules, EveryWriterRefusesANameBelowNoHeldFolder)
{
    EngineRule rule;
    TempFolder loose;
    const std::string file = loose.Write("old.txt", "old");
    loose.MakeFolder("tree/inner");
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", loose.Path());
    const struct {
        const char* name;
        std::function<OsError()> write;
    } writers[] = {
        {"create", [&] { return WriteWhole(loose / "new.txt", os::FileMode::CreateTruncate); }},
        {"replace", [&] { return WriteWhole(file, os::FileMode::CreateTruncate); }},
        {"append", [&] { return WriteWhole(file, os::FileMode::OpenAlwaysAtEnd); }},
        {"in place", [&] { return WriteWhole(file, os::FileMode::ReadWriteExisting); }},
        {"atomic", [&] { return os::WriteFileAtomically(file, "new", 3); }},
        {"copy", [&] { return os::CopyFile(file, loose / "copy.txt", true); }},
        {"delete", [&] { return os::DeleteFile(file); }},
        {"rename", [&] { return os::RenameFile(file, loose / "renamed.txt", true); }},
        {"folder", [&] { return os::CreateFolder(loose / "made", false); }},
        {"folder tree", [&] { return os::DeleteFolderTree(loose / "tree"); }},
        {"mode", [&] { return os::SetFileAccess(file, os::AccessRead); }},
        {"opener", [&] {
             int fd = -1;
             return os::OpenFileForWriting(loose / "opened.txt", O_RDWR | O_CREAT, fd);
         }},
        {"lock", [&] {
             os::InstanceLock lock;
             return lock.AcquireIn(loose.Path(), "game");
         }},
        {"registry", [&] { return os::Registry(loose / "registry.cfg").WriteString(os::RegistryHive::CurrentUser, "K", "v", "t"); }},
    };
    const std::string before = TreeSnapshot(loose.Path());
    for (const auto& writer : writers) {
        EXPECT_EQ(writer.write(), OsError::NotHeld) << writer.name;
        EXPECT_EQ(TreeSnapshot(loose.Path()), before) << writer.name;
    }
    // Reads are no writes: they still open by name where no folder is held.
    os::File read;
    EXPECT_EQ(read.Open(file, os::FileMode::ReadExisting), OsError::Ok);
}

// An append opens the file in place and adds its bytes, nothing else: the file keeps its identity
// and every byte it had, however large, and a file with a second name is refused.
TEST(HeldFolderRules, AnAppendWritesOnlyWhatItAppendsInPlace)
{
    EngineRule rule;
    HeldStage stage;
    const std::string log = stage.user + "/log.txt";
    const std::string body(1 << 20, 'b');
    ASSERT_EQ(WriteWhole(log, os::FileMode::CreateTruncate, body.c_str()), OsError::Ok);
    const ino_t inode = InodeOf(log);
    ASSERT_EQ(WriteWhole(log, os::FileMode::OpenAlwaysAtEnd, "+line"), OsError::Ok);
    int fd = -1;
    ASSERT_EQ(os::OpenFileForWriting(log, O_WRONLY | O_CREAT | O_APPEND, fd), OsError::Ok);
    ASSERT_EQ(write(fd, "+more", 5), 5);
    close(fd);
    EXPECT_EQ(InodeOf(log), inode);
    EXPECT_EQ(ReadAll(log), body + "+line+more");

    // A file an earlier run made is copied once into one of this run's making, then appended to
    // in place.
    const std::string earlier = stage.root.Write("user/earlier.txt", "from before");
    const ino_t before = InodeOf(earlier);
    ASSERT_EQ(WriteWhole(earlier, os::FileMode::OpenAlwaysAtEnd, "+1"), OsError::Ok);
    const ino_t remade = InodeOf(earlier);
    EXPECT_NE(remade, before);
    ASSERT_EQ(WriteWhole(earlier, os::FileMode::OpenAlwaysAtEnd, "+2"), OsError::Ok);
    EXPECT_EQ(InodeOf(earlier), remade);
    EXPECT_EQ(ReadAll(earlier), "from before+1+2");

    const std::string shared = stage.user + "/shared.txt";
    ASSERT_EQ(link(stage.secret.c_str(), shared.c_str()), 0);
    EXPECT_EQ(WriteWhole(shared, os::FileMode::OpenAlwaysAtEnd), OsError::SharedFile);
    EXPECT_EQ(ReadAll(stage.secret), "the player's own file");
}

// The files a run made are counted until the layer removes or replaces them, so a long run that
// writes and rewrites its files keeps a short list; every way a file goes is here.
TEST(HeldFolderRules, AFileARunMadeIsForgottenWhenRemovedOrReplaced)
{
    EngineRule rule;
    HeldStage stage;
    const std::string file = stage.user + "/file.txt";
    const std::string other = stage.user + "/other.txt";
    const struct {
        const char* way;
        std::function<void()> make;  // makes the file anew, of this run's making
        std::function<OsError()> go;
        size_t left;  // files of this run's making left by one round
    } ways[] = {
        {"deleted", [&] { WriteWhole(file, os::FileMode::CreateTruncate); }, [&] { return os::DeleteFile(file); }, 0},
        {"written whole again", [&] { WriteWhole(file, os::FileMode::CreateTruncate); },
         [&] { return WriteWhole(file, os::FileMode::CreateTruncate); }, 1},
        {"replaced at once", [&] { WriteWhole(file, os::FileMode::CreateTruncate); },
         [&] { return os::WriteFileAtomically(file, "new", 3); }, 1},
        {"renamed over", [&] {
             WriteWhole(file, os::FileMode::CreateTruncate);
             WriteWhole(other, os::FileMode::CreateTruncate);
         },
         [&] { return os::RenameFile(other, file, true); }, 1},
        {"its folder removed", [&] {
             os::CreateFolder(stage.user + "/tree", false);
             WriteWhole(stage.user + "/tree/inner.txt", os::FileMode::CreateTruncate);
         },
         [&] { return os::DeleteFolderTree(stage.user + "/tree"); }, 0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        os::DeleteFile(file);
        os::DeleteFile(other);
        // Fewer at times: a file an earlier test removed without the layer may have its number
        // given to a new one, which then takes its entry.
        const size_t before = os::CountOwnFiles();
        for (int round = 0; round < 50; ++round) {
            way.make();
            ASSERT_EQ(way.go(), OsError::Ok);
            ASSERT_LE(os::CountOwnFiles(), before + way.left) << "round " << round;
        }
    }
    // A rewritten file is still the run's own: an append goes in place.
    WriteWhole(file, os::FileMode::CreateTruncate, "kept");
    const ino_t inode = InodeOf(file);
    ASSERT_EQ(WriteWhole(file, os::FileMode::OpenAlwaysAtEnd, "+1"), OsError::Ok);
    EXPECT_EQ(InodeOf(file), inode);
    EXPECT_EQ(ReadAll(file), "kept+1");
}

// Past its bound the list forgets its oldest files; the list never passes the bound. A file the
// engine made still carries its mark, so its next append goes in place; one without the mark (as on
// a file system that keeps none) is copied once more, keeps every byte, and is appended in place
// after that.
TEST(HeldFolderRules, AFileForgottenPastTheBoundIsKnownByItsMarkOrCopiedOnce)
{
    EngineRule rule;
    HeldStage stage;
    const std::string marked = stage.user + "/marked.txt";
    const std::string log = stage.user + "/log.txt";
    ASSERT_EQ(WriteWhole(marked, os::FileMode::CreateTruncate, "first"), OsError::Ok);
    ASSERT_EQ(WriteWhole(log, os::FileMode::CreateTruncate, "first"), OsError::Ok);
    const bool marks = removexattr(log.c_str(), "user.zarn.made") == 0;
    const ino_t made = InodeOf(log);
    const std::string many = stage.root.MakeFolder("user/many");
    for (size_t i = 0; i < os::kMaxOwnFiles; ++i) {
        ASSERT_EQ(WriteWhole(many + "/" + std::to_string(i), os::FileMode::CreateTruncate), OsError::Ok);
        ASSERT_LE(os::CountOwnFiles(), os::kMaxOwnFiles);
    }
    const ino_t markedMade = InodeOf(marked);
    ASSERT_EQ(WriteWhole(marked, os::FileMode::OpenAlwaysAtEnd, "+1"), OsError::Ok);
    if (marks) {
        EXPECT_EQ(InodeOf(marked), markedMade);
    }
    EXPECT_EQ(ReadAll(marked), "first+1");

    ASSERT_EQ(WriteWhole(log, os::FileMode::OpenAlwaysAtEnd, "+1"), OsError::Ok);
    const ino_t copied = InodeOf(log);
    EXPECT_NE(copied, made);
    ASSERT_EQ(WriteWhole(log, os::FileMode::OpenAlwaysAtEnd, "+2"), OsError::Ok);
    EXPECT_EQ(InodeOf(log), copied);
    EXPECT_EQ(ReadAll(log), "first+1+2");
    EXPECT_EQ(os::DeleteFolderTree(many), OsError::Ok);
}

// A writer that puts a new file in a read-only file's place refuses, as one writing in place
// does, and the file keeps its contents and its mode; whoever runs the engine, the superuser too.
TEST(HeldFolderRules, AReadOnlyFileIsNotReplaced)
{
    EngineRule rule;
    HeldStage stage;
    const std::string kept = stage.user + "/ro.save";
    const std::string fresh = stage.root.Write("user/fresh.save", "fresh");
    const struct {
        const char* name;
        std::function<OsError()> write;
    } writers[] = {
        {"atomic", [&] { return os::WriteFileAtomically(kept, "new", 3); }},
        {"rename over", [&] { return os::RenameFile(fresh, kept, true); }},
        {"copy over", [&] { return os::CopyFile(fresh, kept, true); }},
        {"truncate", [&] { return WriteWhole(kept, os::FileMode::CreateTruncate); }},
        {"append", [&] { return WriteWhole(kept, os::FileMode::OpenAlwaysAtEnd); }},
    };
    for (const auto& writer : writers) {
        std::filesystem::remove(kept);
        stage.root.Write("user/ro.save", "kept");
        ASSERT_EQ(os::SetFileAccess(kept, os::AccessRead), OsError::Ok);
        EXPECT_EQ(writer.write(), OsError::AccessDenied) << writer.name;
        EXPECT_EQ(ReadAll(kept), "kept") << writer.name;
        EXPECT_EQ(os::GetFileAccess(kept) & os::AccessWrite, 0) << writer.name;
        chmod(kept.c_str(), 0644);
    }
}

// A read below a held folder opens the name itself: a link (to a file outside or not) and a pipe
// are refused at once, also while a rival keeps putting them at the name a plain file had.
TEST(HeldFolderRules, AReadOpensNeitherALinkNorAPipe)
{
    EngineRule rule;
    HeldStage stage;
    const std::string plain = stage.root.Write("user/plain.txt", "plain");
    const std::string linked = stage.user + "/linked.txt";
    ASSERT_EQ(symlink(plain.c_str(), linked.c_str()), 0);
    const std::string pipe = stage.user + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    os::File file;
    EXPECT_EQ(file.Open(plain, os::FileMode::ReadExisting), OsError::Ok);
    EXPECT_EQ(file.Open(linked, os::FileMode::ReadExisting), OsError::IsALink);
    EXPECT_EQ(file.Open(pipe, os::FileMode::ReadExisting), OsError::IsAPipe);
    EXPECT_EQ(file.Open(stage.user + "/../outside/secret.txt", os::FileMode::ReadExisting), OsError::OutsideFolder);

    const std::string raced = stage.user + "/raced.txt";
    for (const auto kind : {LinkRival::Kind::SymbolicLink, LinkRival::Kind::Fifo}) {
        LinkRival rival(kind, raced, stage.secret);
        for (int i = 0; i < 2000; ++i) {
            os::File read;
            if (read.Open(raced, os::FileMode::ReadExisting) != OsError::Ok)
                continue;
            char text[64] = {};
            read.Read(text, sizeof text - 1);
            EXPECT_STREQ(text, "") << "read through what the rival put there";
        }
    }
}

// A read names what stands at a name in place of a plain file, below a held folder and outside
// every held folder alike, so every reader can say it truthfully.
TEST(HeldFolderRules, AReadNamesWhatStandsAtANameThatHoldsNoFile)
{
    EngineRule rule;
    HeldStage stage;
    const std::string plain = stage.root.Write("user/plain.txt", "plain");
    ASSERT_EQ(symlink(plain.c_str(), (stage.user + "/link").c_str()), 0);
    ASSERT_EQ(symlink(stage.outside.c_str(), (stage.user + "/out").c_str()), 0);
    ASSERT_EQ(mkdir((stage.user + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((stage.user + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((stage.outside + "/pipe").c_str(), 0600), 0);
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketName = stage.user + "/socket";
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
    const struct {
        std::string path;
        OsError expected;
    } cases[] = {
        {plain, OsError::Ok},
        {stage.user + "/link", OsError::IsALink},
        {stage.user + "/out/secret.txt", OsError::IsALink},
        {stage.user + "/folder", OsError::IsAFolder},
        {stage.user + "/pipe", OsError::IsAPipe},
        {socketName, OsError::IsASocket},
        {stage.outside + "/pipe", OsError::IsAPipe},
        {"/dev/null", OsError::IsADevice},
        {stage.user + "/missing", OsError::NotFound},
    };
    for (const auto& c : cases) {
        os::File file;
        EXPECT_EQ(file.Open(c.path, os::FileMode::ReadExisting), c.expected) << c.path;
    }
}

// What a killed run left behind under the engine's own temporary names goes at the next start;
// nothing else does, a file merely named alike included.
TEST(HeldFolderRules, LeftTemporariesAreRemovedAndNothingElse)
{
    HeldStage stage;
    const std::string left = os::TemporaryNameFor("slot1.save");
    ASSERT_TRUE(os::IsTemporaryName(left));
    stage.root.Write("user/" + left, "half a save");
    stage.root.Write("user/" + os::TemporaryNameFor("prefs.prop"), "half the preferences");
    for (const char* name : {"slot1.save", ".hidden.tmp", ".slot1.save.0123.tmp", ".x.0123456789ABCDEF01234567.tmp"})
        stage.root.Write(std::string("user/") + name, "kept");
    stage.root.MakeFolder("user/" + os::TemporaryNameFor("folder"));
    const std::string linkName = os::TemporaryNameFor("link");
    ASSERT_EQ(symlink(stage.secret.c_str(), (stage.user + "/" + linkName).c_str()), 0);

    EXPECT_EQ(os::RemoveLeftTemporaries(stage.user), 2);
    EXPECT_FALSE(std::filesystem::exists(stage.user + "/" + left));
    for (const char* name : {"slot1.save", ".hidden.tmp", ".slot1.save.0123.tmp", ".x.0123456789ABCDEF01234567.tmp"})
        EXPECT_TRUE(std::filesystem::exists(stage.user + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(stage.user + "/" + linkName));
    EXPECT_EQ(ReadAll(stage.secret), "the player's own file");
    // A folder no one holds is left alone.
    TempFolder loose;
    loose.Write(os::TemporaryNameFor("a"), "x");
    EXPECT_EQ(os::RemoveLeftTemporaries(loose.Path()), 0);
}

// The sweep reaches every folder below the held one the engine writes in (textures, saves, a
// script's own folders), never through a link to a folder elsewhere.
TEST(HeldFolderRules, LeftTemporariesAreRemovedFromEveryFolderBelow)
{
    HeldStage stage;
    stage.root.MakeFolder("user/Textures");
    stage.root.MakeFolder("user/Saves");
    stage.root.MakeFolder("user/Scripted");
    stage.root.MakeFolder("user/Scripted/Deeper");
    const std::vector<std::string> planted = {"Textures/" + os::TemporaryNameFor("wall.d3dtx"),
                                              "Saves/" + os::TemporaryNameFor("slot2.save"),
                                              "Scripted/" + os::TemporaryNameFor("notes.prop"),
                                              "Scripted/Deeper/" + os::TemporaryNameFor("log.txt")};
    for (const std::string& name : planted)
        stage.root.Write("user/" + name, "half written");
    stage.root.Write("user/Textures/wall.d3dtx", "kept");
    const std::string outsideLeft = stage.root.Write("outside/" + os::TemporaryNameFor("theirs"), "theirs");
    ASSERT_EQ(symlink(stage.outside.c_str(), (stage.user + "/Linked").c_str()), 0);

    EXPECT_EQ(os::RemoveLeftTemporaries(stage.user), int(planted.size()));
    for (const std::string& name : planted)
        EXPECT_FALSE(std::filesystem::exists(stage.user + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(stage.user + "/Textures/wall.d3dtx"));
    EXPECT_TRUE(std::filesystem::exists(outsideLeft)) << "swept through a link";
}

// A writer still in the middle of its temporary when the run ends (a thread not waited for) leaves
// nothing: the shut-down removes the temporary, the writer finds it gone and fails, and no new one
// is made after.
TEST(HeldFolderRules, WritesNotWaitedForLeaveNoTemporary)
{
    HeldStage stage;
    stage.root.MakeFolder("user/Textures");
    stage.root.MakeFolder("user/Saves");
    struct Writer {
        const char* what;
        const char* target;
        std::function<void(const std::string&)> begin;  // leaves a half-written temporary open
    };
    std::vector<std::unique_ptr<os::AtomicFile>> atomics;
    std::vector<int> fds;
    const std::vector<Writer> writers = {
        {"a replaced file (conversions, preferences)", "Textures/wall.d3dtx",
         [&](const std::string& target) {
             atomics.push_back(std::make_unique<os::AtomicFile>());
             ASSERT_EQ(atomics.back()->Begin(target), OsError::Ok);
             ASSERT_EQ(atomics.back()->GetFile().Write("half", 4), 4u);
         }},
        {"a temporary named by its writer (saves, streams)", "Saves/slot1.save",
         [&](const std::string& target) {
             os::ParentFolder folder;
             ASSERT_EQ(folder.Open(target), OsError::Ok);
             int fd = -1;
             ASSERT_EQ(os::OpenFileForWritingAt(folder.GetDescriptor(), os::TemporaryNameFor(folder.GetName()),
                                                O_CREAT | O_EXCL, fd),
                       OsError::Ok);
             ASSERT_EQ(write(fd, "half", 4), 4);
             fds.push_back(fd);
         }},
    };
    auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(stage.user))
            count += os::IsTemporaryName(entry.path().filename().string());
        return count;
    };
    for (const Writer& writer : writers)
        writer.begin(stage.user + "/" + writer.target);
    ASSERT_EQ(temporaries(), int(writers.size()));

    EXPECT_EQ(os::RemoveUnfinishedTemporaries(), int(writers.size()));
    EXPECT_EQ(temporaries(), 0);
    for (auto& atomic : atomics)
        EXPECT_NE(atomic->Commit(), OsError::Ok) << "put in place after the shut-down";
    for (const Writer& writer : writers)
        EXPECT_FALSE(std::filesystem::exists(stage.user + "/" + writer.target)) << writer.what;
    os::AtomicFile late;
    EXPECT_NE(late.Begin(stage.user + "/Textures/late.d3dtx"), OsError::Ok);
    EXPECT_EQ(temporaries(), 0);
    for (int fd : fds)
        close(fd);
    os::ReopenTemporaries();

    // A write finished or abandoned before is no longer listed, and nothing of it is removed.
    EXPECT_EQ(os::WriteFileAtomically(stage.user + "/Textures/done.d3dtx", "whole", 5), OsError::Ok);
    {
        os::AtomicFile abandoned;
        ASSERT_EQ(abandoned.Begin(stage.user + "/Saves/gone.save"), OsError::Ok);
    }
    EXPECT_EQ(os::RemoveUnfinishedTemporaries(), 0);
    EXPECT_TRUE(std::filesystem::exists(stage.user + "/Textures/done.d3dtx"));
    os::ReopenTemporaries();
}

// The engine-wide store is reached from the config folder held once: a link put at the engine's
// folder in it is refused, and the file it names is neither replaced nor given a lock beside it.
TEST(HeldFolderRules, TheEngineWideStoreGoesThroughNoLinkInTheConfigFolder)
{
    EngineRule rule;
    TempFolder root;
    const std::string config = root.MakeFolder("config");
    const std::string outside = root.MakeFolder("outside");
    root.Write("outside/registry.cfg", "someone else's");
    ASSERT_EQ(symlink(outside.c_str(), (config + "/zarn").c_str()), 0);
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config);
    const std::string before = TreeSnapshot(outside);
    os::Registry store = os::Registry::ForUser();
    EXPECT_EQ(store.WriteString(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\X\\", "v", "t"),
              OsError::ThroughLink);
    EXPECT_EQ(TreeSnapshot(outside), before);

    // Without the link the folder is made from the held config folder and written.
    ASSERT_EQ(unlink((config + "/zarn").c_str()), 0);
    EXPECT_EQ(store.WriteString(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\X\\", "v", "t"), OsError::Ok);
    std::string back;
    EXPECT_EQ(store.ReadString(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\X\\", "v", back), OsError::Ok);
    EXPECT_EQ(back, "t");
    EXPECT_TRUE(std::filesystem::is_regular_file(config + "/zarn/registry.cfg"));
}
