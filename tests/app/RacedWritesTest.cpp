// What the engine writes while another program races it with links at the names it writes, or a
// folder of the player's swapped with a link: nothing outside the user-data folder changes.
#include "EngineScriptFixture.h"

#include "image/ImageFile.h"
#include "os/PathIndex.h"
#include "platform/os/LinkRival.h"
#include "render/textures/TextureConvertQueue.h"

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class RacedWritesTest : public EngineScriptFixture {
protected:
    void SetUp() override
    {
        EngineScriptFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ScriptManager::SetCurrentScriptName(String("_boot.lua"));
        victim = outside.Write("victim.txt", "the player's own file");
    }
    // The user-data folder as scripts are given it.
    std::string U() const { return UserFolder() + "/"; }

    TempFolder outside;
    std::string victim;
};

// Each writer a script reaches, over and over, while a rival links the outside file at the name
// it writes (and at the name an earlier version used for its temporary) and takes the link away.
TEST_F(RacedWritesTest, NoScriptWriteReachesAnOutsideFileLinkedAtItsName)
{
    const struct {
        const char* name;   // the file the call writes
        std::string call;
        int times;
    } writers[] = {
        {"race.save", "SaveGame('race')", 150},
        {"prefs.prop", "SavePrefs()", 150},
        {"race.txt", "local f = io.open([[" + U() + "race.txt]], 'w') if f then f:write('x') f:close() end", 1500},
        {"race.txt", "local f = io.open([[" + U() + "race.txt]], 'a') if f then f:write('x') f:close() end", 1500},
        {"race.txt", "io.output([[" + U() + "race.txt]]) io.write('x') io.output():close()", 1500},
        {"race.txt", "FileMakeReadOnly('race.txt') FileMakeWriteable('race.txt')", 1500},
    };
    for (const auto kind : {LinkRival::Kind::SymbolicLink, LinkRival::Kind::HardLink}) {
        for (const auto& writer : writers) {
            SCOPED_TRACE(writer.call + (kind == LinkRival::Kind::HardLink ? " (hard link)" : " (link)"));
            const std::string before = TreeSnapshot(outside.Path());
            {
                LinkRival atName(kind, U() + writer.name, victim);
                LinkRival atTemporary(kind, U() + writer.name + ".tmp", victim);
                for (int i = 0; i < writer.times; ++i)
                    Run(writer.call);
            }
            EXPECT_EQ(TreeSnapshot(outside.Path()), before);
        }
    }
}

// A save and the preferences written again and again while another program trades the user-data
// folder, and the folders above it, for links to an outside folder: every write lands in the folder
// held, none fails, and nothing outside changes. Each folder of a set trades places at once.
TEST_F(RacedWritesTest, SavesSucceedWhileTheUserDataFolderAndThoseAboveItTradePlacesWithLinks)
{
    const std::string user = UserFolder();
    const std::string games = home.Path() + "/docs/Corvane Games";
    const std::string documents = home.Path() + "/docs";
    const struct {
        const char* name;
        std::vector<std::string> folders;
    } sets[] = {
        {"the user-data folder", {user}},
        {"the user-data folder and the folder above it", {user, games}},
        {"the user-data folder and the documents folder", {user, documents}},
        {"every folder from the documents folder down", {user, games, documents}},
    };
    ASSERT_EQ(Run("return SaveGame('race')"), "race.save");
    for (const auto& set : sets) {
        SCOPED_TRACE(set.name);
        std::vector<std::string> links;
        for (const std::string& folder : set.folders) {
            links.push_back(folder + "-elsewhere");
            ASSERT_EQ(symlink(outside.Path().c_str(), links.back().c_str()), 0);
        }
        const std::string before = TreeSnapshot(outside.Path());
        console.Clear();
        int saved = 0;
        {
            std::vector<std::unique_ptr<LinkRival>> rivals;
            for (size_t i = 0; i < set.folders.size(); ++i)
                rivals.push_back(std::make_unique<LinkRival>(LinkRival::Kind::Exchange, set.folders[i], links[i]));
            for (int i = 0; i < 100; ++i) {
                saved += Run("return SaveGame('race')") == "race.save" ? 1 : 0;
                Run("SavePrefs()");
            }
        }
        // The rivals are gone: each name holds its folder again or its link, which is put right,
        // the outermost folder first (the inner ones are reached through it).
        for (size_t i = set.folders.size(); i-- > 0;) {
            struct stat st {};
            if (lstat(set.folders[i].c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                renameat2(AT_FDCWD, set.folders[i].c_str(), AT_FDCWD, links[i].c_str(), RENAME_EXCHANGE);
        }
        for (const std::string& link : links)
            ASSERT_EQ(unlink(link.c_str()), 0) << link;
        EXPECT_EQ(saved, 100);
        EXPECT_EQ(console.Count("Cannot write"), 0u);
        EXPECT_EQ(TreeSnapshot(outside.Path()), before);
    }
}

// A texture converted again and again while the user-data "Textures" folder trades places with a
// link to an outside folder: neither the texture nor its temporary ever lands there.
TEST_F(RacedWritesTest, TextureConvertWritesNothingOutsideWhileItsFolderIsSwappedForALink)
{
    image::Image picture;
    picture.Allocate(gfx::Format::kX8R8G8B8, 4, 4);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(image::WriteImage(image::FileKind::kPng, picture.View(), png, error));
    std::ofstream(UserFolder() + "/tc.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                    std::streamsize(png.size()));
    ASSERT_EQ(Run("TextureConvert([[" + U() + "tc.png]])"), "");
    ASSERT_TRUE(TextureConvertQueue::FinishAll(300.0));
    ASSERT_TRUE(std::filesystem::exists(U() + "Textures/tc.d3dtx"));
    const std::string link = U() + "elsewhere";
    ASSERT_EQ(symlink(outside.Path().c_str(), link.c_str()), 0);
    const std::string before = TreeSnapshot(outside.Path());
    {
        LinkRival rival(LinkRival::Kind::Exchange, U() + "Textures", link);
        // Written by the frames that follow, as each one hands the finished conversions over.
        for (int i = 0; i < 300; ++i) {
            Run("TextureConvert([[" + U() + "tc.png]])");
            TextureConvertQueue::HandOver();
        }
        TextureConvertQueue::FinishAll(300.0);
    }
    EXPECT_EQ(TreeSnapshot(outside.Path()), before);
}

// A file with another name keeps its mode whichever way a script asks to change it, and the
// script's console hears why.
TEST_F(RacedWritesTest, ModeChangesRefuseAFileWithAnotherNameWithALine)
{
    const struct {
        mode_t start;
        const char* call;
    } cases[] = {{0644, "FileMakeReadOnly"}, {0444, "FileMakeWriteable"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        chmod(victim.c_str(), c.start);
        const std::string linked = U() + "linked.txt";
        std::filesystem::remove(linked);
        ASSERT_EQ(link(victim.c_str(), linked.c_str()), 0);
        os::GetPathIndex().NoteChanged(linked);  // made behind the engine's back
        console.Clear();
        Run(std::string(c.call) + "('linked.txt')");
        struct stat st {};
        stat(victim.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.start);
        EXPECT_EQ(console.Count("Cannot make \"" + linked + "\""), 1u);
        EXPECT_TRUE(console.Contains("other names (hard links)"));
    }
}

}  // namespace
